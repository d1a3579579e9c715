// The keyboard handler on interrupt 9: which keys are down, by scan code of set 1, and whether
// Escape is. The handler runs asynchronously to the program (here on the keyboard controller's
// thread) and is the only writer of these while installed; the program only reads them.
#pragma once

#include <atomic>
#include <cstdint>

// Entry n (0 to 127) is 1 while the key with scan code n is down; 128 + n the same for the
// key sent after 0xE0.
extern std::atomic<std::uint8_t> keyState[256];
// 1 while Escape (scan code 1) is down.
extern std::atomic<std::uint8_t> escapePressed;

// Clears keyState and puts KeyboardHandler on vector 9; does nothing when already installed.
void InstallKeyboard();
// Puts the vector found by InstallKeyboard back, then clears keyState; does nothing when not
// installed. escapePressed is left as it is by both.
void RemoveKeyboard();
// The interrupt handler: one byte from port 0x60 per interrupt. The keyboard controller calls
// it as the interrupt: an ordinary function here, with no registers or segments to save.
void KeyboardHandler();
