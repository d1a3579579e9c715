// Linked into every program of a build with AddressSanitizer. SDL and D-Bus keep a little memory
// for the life of the process once the window opens, which is not ours to free. LeakSanitizer
// drops a leak if any frame of its stack lies in a library named here, so a leak of ours made
// in a callback that SDL calls (the sound's, on SDL's audio thread) goes unreported too: only
// the tests that drive the mixer from threads of their own see those.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\nleak:libdbus-1\n"; }

// Without a table of the suppressed leaks on stderr at the end of every window run
// (LSAN_OPTIONS=print_suppressions=1 brings it back).
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
