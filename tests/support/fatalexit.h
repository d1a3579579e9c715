// FatalError never returns. A test program that must see it defines it as
//   void FatalError(const char* message, int code) { throw SFatalExit(message, code); }
// and either expects SFatalExit or leaves it to GoogleTest, which fails the test with the text.
#pragma once

#include <stdexcept>
#include <string>

struct SFatalExit : std::runtime_error {
  SFatalExit(const char* message, int code)
      : std::runtime_error("FatalError " + std::string(message) + " " + std::to_string(code)),
        code(code) {}

  int code;
};
