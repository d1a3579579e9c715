# Reads every #include under ROOT's src/, tests/, bench/ and tools/ and fails on one that the
# layering forbids:
#   demo -> engine (its facade, engine/core), pictures, platform, soundkit
#   engine -> pictures, platform
#   pictures -> platform
#   platform -> pc, soundkit
#   pc, soundkit -> nothing of the system above them (soundkit -> pc)
#   inside the engine: core -> loader -> scene -> raster, geometry, material -> keyframe -> math
#   -> containers, each folder using only folders after it (raster, geometry and material not
#   each other)
# Engine tests keep to the rule of the folder they mirror. Only src/pc, src/soundkit and their
# tests include SDL or libopenmpt, and the end-to-end tests, which time the song with libopenmpt
# as a peer.
# Run: cmake -DROOT=<tree> -P includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "includes.cmake: ROOT is not set")
endif()

set(engine_order core loader scene raster geometry material keyframe math containers)
set(engine_peers raster geometry material)

# The folders below that layer (its own excepted) whose headers it may include.
function(allowed_for layer out)
  if(layer STREQUAL "demo")
    set(allowed engine/core pictures platform soundkit)
  elseif(layer MATCHES "^engine/(.*)$")
    set(folder ${CMAKE_MATCH_1})
    list(FIND engine_order ${folder} position)
    set(allowed pictures platform)
    if(position GREATER_EQUAL 0)
      list(LENGTH engine_order count)
      math(EXPR first "${position} + 1")
      foreach(index RANGE ${first} ${count})
        if(index LESS count)
          list(GET engine_order ${index} below)
          if(NOT (folder IN_LIST engine_peers AND below IN_LIST engine_peers))
            list(APPEND allowed engine/${below})
          endif()
        endif()
      endforeach()
    endif()
  elseif(layer STREQUAL "pictures")
    set(allowed platform)
  elseif(layer STREQUAL "platform")
    set(allowed pc soundkit)
  elseif(layer STREQUAL "soundkit")
    set(allowed pc)
  else()
    set(allowed "")
  endif()
  list(APPEND allowed ${layer})
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# The layer a project path (src/... or an include's name) belongs to, or "".
function(layer_of path out)
  if(path MATCHES "^(engine/[a-z]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^(demo|pictures|platform|pc|soundkit)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/src/*.S ${ROOT}/src/*.inc
     ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
     ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
     ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
# This check's own fixture breaks the rules on purpose.
list(FILTER files EXCLUDE REGEX "^tests/layout/")

set(faults "")
foreach(file IN LISTS files)
  set(layer "")
  if(file MATCHES "^src/(.*)$")
    layer_of(${CMAKE_MATCH_1} layer)
  elseif(file MATCHES "^tests/(engine/.*)$")
    layer_of(${CMAKE_MATCH_1} layer)
  endif()
  set(host FALSE)
  if(file MATCHES "^(src|tests)/(pc|soundkit)/" OR file MATCHES "^tests/e2e/")
    set(host TRUE)
  endif()
  if(layer)
    allowed_for(${layer} allowed)
  endif()

  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    # A relative path could reach any layer unseen: includes name their folder from src/.
    if(name MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND faults "  ${file}: includes ${name} (a path with .. hides the folder it reaches)\n")
      continue()
    endif()
    if(NOT host AND name MATCHES "(^|/)(SDL[^/]*\\.h|SDL2/|libopenmpt/)")
      string(APPEND faults "  ${file}: includes ${name} (only src/pc and src/soundkit call SDL and libopenmpt)\n")
    endif()
    if(layer)
      layer_of(${name} target)
      if(target AND NOT target IN_LIST allowed)
        list(JOIN allowed ", " names)
        string(APPEND faults "  ${file}: includes ${name} (${layer} may include only ${names})\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that the layout forbids:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "includes.cmake: ${count} files keep to the layout")
