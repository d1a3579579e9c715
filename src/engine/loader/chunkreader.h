// The fields of one chunk's payload. Every read checks that the field lies inside the chunk
// and that the stream delivers all of it, so that no handler reads into its neighbour or
// takes a short read for a value.
#pragma once

#include <cstdint>

class binfile;

class dvkChunkReader {
 public:
  dvkChunkReader(binfile* stream, long chunkEnd) : file(stream), end(chunkEnd) {}

  // Bytes of the chunk after the stream's position; 0 once the position is at or past the end.
  long left() const;

  // Each is false, with *out unchanged, when the field does not fit or the stream runs dry.
  bool byte(unsigned* out);
  bool word(unsigned* out);
  bool dword(uint32_t* out);
  bool real(float* out);
  bool reals(float* out, int count);
  // Reads a zero-terminated string into buffer (capacity bytes, at least 1), stopping at the
  // chunk's end. A string that does not fit is cut to capacity - 1 characters and the rest
  // of it, up to its zero byte, is passed over. With echo each kept character goes to stdout.
  // False when not even the first byte could be read (the buffer then holds "").
  bool string(char* buffer, int capacity, bool echo);

  binfile* file;
  long end;

 private:
  bool bytes(unsigned char* out, int count);
};
