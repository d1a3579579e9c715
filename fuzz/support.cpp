// The fatal exits. libjpeg's standard error exit ends the process, as the program expects for a
// bad picture; for a fuzzer that is an outcome like any other, so the error manager that the
// readers take from jpeg_std_error gets an exit that unwinds to the fuzzer instead.
#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "fuzzsupport.h"
#include "platform/fatal.h"

namespace {

std::jmp_buf* unwind = nullptr;

void quiet(j_common_ptr) {}

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  jpeg_destroy(cinfo);
  if (unwind == nullptr) std::abort();
  std::longjmp(*unwind, 1);
}

}  // namespace

// Takes the place of the library's own; the readers call it, the library never does.
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* errors) {
  using Original = jpeg_error_mgr* (*)(jpeg_error_mgr*);
  static auto original = reinterpret_cast<Original>(dlsym(RTLD_NEXT, "jpeg_std_error"));
  if (original == nullptr) std::abort();
  original(errors);
  errors->error_exit = errorExit;
  errors->output_message = quiet;
  return errors;
}

bool runDecoder(void (*decode)(void* context), void* context) {
  std::jmp_buf here;
  unwind = &here;
  bool finished = setjmp(here) == 0;
  if (finished) decode(context);
  unwind = nullptr;
  return finished;
}

// The system's own fatal errors are faults for a fuzzer to report.
void FatalError(const char* message, int code) {
  std::fprintf(stderr, "FatalError %s %d\n", message, code);
  std::abort();
}
