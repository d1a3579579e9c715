// The program's fatal-error exit, which the platform code calls and the program supplies.
#pragma once

void FatalError(const char* message, int code);
