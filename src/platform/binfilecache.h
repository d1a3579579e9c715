// A stream that serves another stream's reads and writes through one memory buffer.
// The inner stream stays its opener's: the cache never opens, closes or deletes it.
#pragma once

#include "binfile.h"

class binfilecache : public binfile {
 public:
  // Like every cache owner, call close() before destruction: the destructor neither flushes nor frees.
  ~binfilecache() override = default;
  void close() override;
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  int seek(int target) override;
  int setSize(int newSize) override;

  int open(binfile* innerStream, int cacheSize);
  void flush();

  binfile* inner = nullptr;
  unsigned char* buffer = nullptr;
  int capacity = 0;
  int cursor = 0;
  int held = 0;
  int bufferStart = 0;
  int dirty = 0;
  int innerPosition = 0;

 private:
  // read beyond the buffered bytes: tops up or refills the buffer, or bypasses it.
  [[gnu::noinline]] int readThrough(void* destination, int length);
  void seekInner(int offset);
};
