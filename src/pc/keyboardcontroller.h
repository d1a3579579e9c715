// The keyboard controller with the keyboard behind it. Scan codes of set 1 come from the
// monitor's window, from standard input (a terminal or a pipe) and from a key script
// (keyscript.h). Each byte is latched on data port 0x60 and raised as interrupt 9 on a thread of
// the controller, asynchronously to the program and one interrupt at a time; the next byte
// comes only after an end of interrupt on port 0x20. Under the virtual clock the script's
// presses that come due with a frame are raised inside that frame's display-start call, so a
// run stays deterministic.
//
// The window and standard input are read, and the script played, only while the program's own
// handler is on vector 9 (anything but the BIOS routine it starts with). A window key stays
// down at least windowHold, so that a quick tap is still seen (closing the window holds Escape
// down); a typed character holds its key down for terminalHold, longer when the terminal
// repeats it.
#pragma once

#include <cstdint>
#include <string>

#include "pc/interrupts.h"

namespace pc {

constexpr double windowHold = 0.1;    // seconds of host time
constexpr double terminalHold = 0.5;  // seconds of host time

struct KeyboardSettings {
  std::string script;    // keyscript.h
  bool terminal = true;  // read standard input for keys
};

// VDEMO_KEYS and VDEMO_TERMINAL_KEYS ("on" or "off"); a bad value is reported on stderr and
// left out.
KeyboardSettings keyboardSettingsFromEnvironment();
// Replaces the settings (read from the environment otherwise); a script that does not parse is
// refused with the reason in `error`. The terminal setting applies from the next time the
// program's handler goes on vector 9.
bool keyboardConfigure(const KeyboardSettings& settings, std::string* error);

// For a program that reads keys as characters before the keyboard handler is installed (the
// sound kit's set-up screen): the next due press of the script, taken out of it, as a character
// ('\r' for Enter, 0x1B for Escape, letters in lower case); -1 when none is due.
int keyboardScriptCharacter();

// Bytes as the keyboard sends them, raised in order and never split by bytes from elsewhere.
void keyboardSend(const std::uint8_t* bytes, int count);
// Waits until every byte sent or due has been raised and its end of interrupt has come; false
// when that has not happened within `seconds`.
bool keyboardWaitIdle(double seconds);

// The device's side of the ports (ports.h) and of vector 9 (interrupts.h).
unsigned keyboardReadData();
void keyboardEndOfInterrupt();
InterruptVector keyboardVector();
void keyboardSetVector(InterruptVector vector);

}  // namespace pc
