// The terminal in raw mode (no line editing, no echo; Ctrl+C still interrupts) while the
// keyboard reads it, and its settings back on every way out: terminalRestore, `exit` from any
// library (an atexit handler) and fatal signals (restored, then the signal goes on to whatever
// handled it before). _exit and SIGKILL leave no chance to restore anything. Stopped (Ctrl+Z),
// the program gives the terminal its settings back, and takes raw mode again when it goes on in
// the foreground.
#pragma once

namespace pc {

// False when `fd` is no terminal or the program runs in the background of its terminal
// (where touching or reading it would stop the program); the terminal is left alone then.
bool terminalEnterRaw(int fd);
// Puts back the settings found by terminalEnterRaw; does nothing when they are back already.
void terminalRestore();
// True while the terminal is raw and the program in its foreground, where the keyboard may read
// it. After a stop (Ctrl+Z, then `bg`) it is false until the program is in the foreground again;
// then it takes raw mode back first (`fg` of a program that runs sends no signal).
bool terminalReadable();

}  // namespace pc
