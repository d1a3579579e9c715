// The program's fatal-error exit, which the platform code calls and the program supplies. It
// never returns: a test that must see it throws or jumps out of its own.
#pragma once

[[noreturn]] void FatalError(const char* message, int code);
