#include "pc/univbe.h"

namespace pc {

namespace {

int installResult = uvVbe2BiosKept;
bool installed = false;

}  // namespace

int UV_install(const char*, int, int) {
  // Only a result the caller goes on with leaves something installed to remove.
  installed = installResult <= uvDriverMissing;
  return installResult;
}

void UV_exit() { installed = false; }

void univbeSetInstallResult(int result) { installResult = result; }

bool univbeInstalled() { return installed; }

}  // namespace pc
