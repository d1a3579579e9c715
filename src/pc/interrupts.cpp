#include "pc/interrupts.h"

#include "pc/dpmi.h"
#include "pc/keyboardcontroller.h"

namespace pc {

int dpmiGetProtectedModeVector(int vector, InterruptVector* handler) {
  if (vector != keyboardInterrupt) return dpmiInvalidValue;
  *handler = keyboardVector();
  return 0;
}

int dpmiSetProtectedModeVector(int vector, InterruptVector handler) {
  if (vector != keyboardInterrupt || !handler.offset) return dpmiInvalidValue;
  if (handler.selector != programCodeSelector && handler.selector != hostCodeSelector)
    return dpmiInvalidSelector;
  keyboardSetVector(handler);
  return 0;
}

}  // namespace pc
