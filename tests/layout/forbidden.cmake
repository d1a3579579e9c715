# The include check on a tree that breaks each rule once: it must fail and name every fault,
# and none of the includes the rules allow.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/forbidden
                -P ${CMAKE_CURRENT_LIST_DIR}/includes.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with forbidden includes:\n${output}")
endif()
set(expected
    "src/engine/raster/upward.h: includes engine/scene/scene.h"
    "src/engine/geometry/peer.h: includes engine/material/material.h"
    "src/platform/window.h: includes SDL.h"
    "src/pictures/upward.h: includes engine/core/iface.h"
    "src/demo/inner.h: includes engine/scene/scene.h"
    "src/soundkit/upward.h: includes platform/binfile.h"
    "tests/engine/math/upward.h: includes engine/keyframe/track.h"
    "tests/demo/sound.h: includes libopenmpt/libopenmpt.h"
    "src/engine/math/relative.h: includes ../../demo/run.h")
foreach(fault IN LISTS expected)
  string(FIND "${output}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check missed \"${fault}\":\n${output}")
  endif()
endforeach()
foreach(clean IN ITEMS src/engine/core/allowed.h src/pc/window.h)
  string(FIND "${output}" "${clean}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check refused ${clean}, which keeps to the rules:\n${output}")
  endif()
endforeach()
