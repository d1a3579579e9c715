// Where a benchmark finds the data set: VDEMO_DATA_DIR from the environment, else the build's own.
#pragma once

#include <cstdlib>
#include <string>

inline std::string benchDataDirectory() {
  if (const char* set = std::getenv("VDEMO_DATA_DIR")) return std::string(set) + "/";
#ifdef VDEMO_DATA_DIR
  return VDEMO_DATA_DIR "/";
#else
  return "data/";
#endif
}
