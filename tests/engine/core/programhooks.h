// What a program supplies to the engine's libraries (the fatal-error exit that the rasteriser
// calls), for test programs that link the scene. Include it in one file per test program.
#pragma once

#include <cstdio>
#include <cstdlib>

void FatalError(const char* message, int code) {
  std::fprintf(stderr, "FatalError %s %d\n", message, code);
  std::abort();
}
