// An in-memory stream that counts the calls made to it, for tests of streams layered on others.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/binfile.h"

// Keeps the contents in one vector, with read, write and seek sharing a position and size updated
// to match the vector's length whenever write or setSize changes it. The three count refused calls
// too; setSize is not counted.
class MemoryStream : public binfile {
 public:
  explicit MemoryStream(std::vector<unsigned char> contents,
                        int streamFlags = readable | writable | seekable | resizable)
      : bytes(std::move(contents)) {
    flags = streamFlags;
    size = static_cast<int>(bytes.size());
  }

  int read(void* buffer, int length) override {
    ++reads;
    // Logs the length asked for, even when less or nothing is returned.
    readLengths.push_back(length);
    if (!(flags & readable) || length <= 0) return 0;
    // With size 10 and position 8, a request for 5 copies 2 bytes and the next returns 0.
    int count = std::min(length, size - position);
    if (count <= 0) return 0;
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    return count;
  }

  int write(const void* buffer, int length) override {
    ++writes;
    if (!(flags & writable) || length <= 0) return 0;
    // Writing 4 bytes at position 8 of 10 grows the vector to 12.
    if (position + length > size) bytes.resize(position + length);
    std::memcpy(bytes.data() + position, buffer, length);
    position += length;
    size = std::max(size, position);
    return length;
  }

  int seek(int target) override {
    ++seeks;
    if (!(flags & seekable)) return position;
    // Targets outside the contents land on the nearest end.
    position = std::clamp(target, 0, size);
    return position;
  }

  int setSize(int newSize) override {
    if (!(flags & resizable)) return size;
    bytes.resize(std::max(newSize, 0));
    size = static_cast<int>(bytes.size());
    // Shrinking below the position pulls it back to the new end.
    position = std::min(position, size);
    return size;
  }

  std::vector<unsigned char> bytes;
  std::vector<int> readLengths;
  int reads = 0;
  int writes = 0;
  int seeks = 0;
};

// Bytes 0, 1, 2, ... taken modulo 251, so that no two nearby offsets hold the same value.
inline std::vector<unsigned char> countingBytes(int count) {
  std::vector<unsigned char> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
  return bytes;
}
