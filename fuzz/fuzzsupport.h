// What every fuzzer shares: the input as a stream, and the fatal exits of the libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/memorystream.h"

// The input as a read-only, seekable stream.
inline MemoryStream inputStream(const std::uint8_t* data, std::size_t size) {
  return MemoryStream(std::vector<unsigned char>(data, data + size),
                      binfile::readable | binfile::seekable);
}

// Runs a picture decoder; false when libjpeg's error exit ended it (for the program that ends
// the run; here the decoder's memory is freed and the next input goes on).
bool runDecoder(void (*decode)(void* context), void* context);
