// Protected-mode interrupt vectors of the DOS extender: DPMI functions 0204h (get) and 0205h
// (set). Vector 9, the keyboard interrupt, is the one wired to a device here: the keyboard
// controller raises it for each byte. It starts out holding the BIOS keyboard routine behind
// the DPMI host's selector, which takes the byte and sends the end of interrupt but keeps
// nothing, since the program never reads the BIOS keyboard.
#pragma once

#include <cstdint>

namespace pc {

// An interrupt handler; it ends by sending the end of interrupt to port 0x20 itself.
using InterruptHandler = void (*)();

// A far pointer to a handler: the code selector and the code's address.
struct InterruptVector {
  std::uint16_t selector;
  InterruptHandler offset;
};

constexpr int keyboardInterrupt = 9;
// What CS holds in the program's flat model, and the DPMI host's own code selector.
constexpr std::uint16_t programCodeSelector = 0x0010;
constexpr std::uint16_t hostCodeSelector = 0x0008;

// 0 on success; dpmiInvalidValue (dpmi.h) for a vector other than 9 or a null address,
// dpmiInvalidSelector for a selector that is neither of the two code selectors. Setting
// waits until a handler that is running has returned, and must not be called from a handler.
int dpmiGetProtectedModeVector(int vector, InterruptVector* handler);
int dpmiSetProtectedModeVector(int vector, InterruptVector handler);

}  // namespace pc
