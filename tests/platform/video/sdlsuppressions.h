// Include in one file of each program that opens the monitor's window in the sanitizer build:
// SDL and D-Bus keep a little memory for the life of the process, which is not ours to free.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\n"; }
