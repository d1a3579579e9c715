// The fatal exit that the system's libraries call, for the test and benchmark programs that do not
// watch for it themselves. Weak: a program that defines its own FatalError gets that one.
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

[[gnu::weak]] void FatalError(const char* message, int code) {
  std::fprintf(stderr, "FatalError %s %d\n", message, code);
  std::abort();
}
