/*
 * Turns raw stream bytes into little-endian integers, floats and strings. Every read ends in
 * bytes(), which compares the size with left() before touching the stream. The wider readers build
 * on the narrower ones and assign their result only after a complete read.
 */
#include "engine/loader/chunkreader.h"

#include <cstdio>
#include <cstring>

#include "platform/binfile.h"

long dvkChunkReader::left() const {
  long position = file->getPosition();
  return position < end ? end - position : 0;
}

bool dvkChunkReader::bytes(unsigned char* out, int count) {
  if (left() < count) return false;
  return file->readExact(out, count) != 0;
}

bool dvkChunkReader::byte(unsigned* out) {
  unsigned char data[1];
  if (!bytes(data, 1)) return false;
  *out = data[0];
  return true;
}

// Low byte first: the bytes 02 B0 give 0xB002.
bool dvkChunkReader::word(unsigned* out) {
  unsigned char data[2];
  if (!bytes(data, 2)) return false;
  *out = data[0] | unsigned{data[1]} << 8;
  return true;
}

bool dvkChunkReader::dword(uint32_t* out) {
  unsigned char data[4];
  if (!bytes(data, 4)) return false;
  *out = data[0] | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
  return true;
}

bool dvkChunkReader::real(float* out) {
  uint32_t bits;
  if (!dword(&bits)) return false;
  std::memcpy(out, &bits, sizeof *out);
  return true;
}

bool dvkChunkReader::reals(float* out, int count) {
  // Values gather here first, so a failure halfway leaves out untouched; this also limits count to
  // 16.
  float values[16];
  if (count > 16 || left() < 4L * count) return false;
  for (int i = 0; i < count; ++i)
    if (!real(&values[i])) return false;
  std::memcpy(out, values, sizeof(float) * count);
  return true;
}

bool dvkChunkReader::string(char* buffer, int capacity, bool echo) {
  int length = 0;
  bool readAny = false;
  unsigned c;
  while (byte(&c)) {
    readAny = true;
    if (c == 0) break;
    // One place stays free for the terminator: with capacity 4, "abcdef" is kept as "abc".
    if (length < capacity - 1) {
      buffer[length++] = static_cast<char>(c);
      if (echo) std::putchar(static_cast<int>(c));
    }
  }
  buffer[length] = 0;
  return readAny;
}
