// Checks that a file is a FastTracker 2 XM module that holds every byte its headers promise.
#pragma once

#include <cstddef>

namespace soundkit {

// errOK, errInvalidModule (not XM, or inconsistent headers) or errTruncatedModule.
int checkXmModule(const unsigned char* file, std::size_t size);

// The first 17 bytes of every XM module.
constexpr char kXmSignature[] = "Extended Module: ";

}  // namespace soundkit
