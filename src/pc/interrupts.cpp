/*
 * Lets callers read and replace the keyboard vector, checking arguments here while the keyboard
 * controller holds the vector.
 */
#include "pc/interrupts.h"

#include "pc/dpmi.h"
#include "pc/keyboardcontroller.h"

namespace pc {

int dpmiGetProtectedModeVector(int vector, InterruptVector* handler) {
  if (vector != KEYBOARD_VECTOR) return DPMI_INVALID_VALUE;
  *handler = keyboardVector();
  return 0;
}

int dpmiSetProtectedModeVector(int vector, InterruptVector handler) {
  if (vector != KEYBOARD_VECTOR || !handler.offset) return DPMI_INVALID_VALUE;
  // The host's selector is accepted too, so the initial vector can be put back.
  if (handler.selector != PROGRAM_CODE_SELECTOR && handler.selector != HOST_CODE_SELECTOR)
    return DPMI_INVALID_SELECTOR;
  keyboardSetVector(handler);
  return 0;
}

}  // namespace pc
