// A stream that serves another stream's reads and writes through one memory buffer.
// The inner stream stays its opener's: the cache never opens, closes or deletes it.
#pragma once

#include "binfile.h"

class binfilecache : public binfile {
 public:
  // Like every cache owner, call close() before destruction: the destructor neither flushes nor
  // frees.
  ~binfilecache() override = default;
  void close() override;
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  int seek(int target) override;
  int setSize(int newSize) override;

  int open(binfile* innerStream, int cacheSize);
  // Passes the written bytes the buffer holds to the inner stream and empties the buffer. 1 when
  // every byte written since the last flush reached the inner stream, 0 when some were lost: the
  // inner stream took fewer here, or in the write-back of an earlier seek, read or setSize. After a
  // loss the size is the inner stream's and the position where its data ends. close() cannot say:
  // flush first when it matters.
  int flush();

  binfile* inner = nullptr;
  unsigned char* buffer = nullptr;
  int capacity = 0;
  int cursor = 0;
  int held = 0;
  int bufferStart = 0;
  int dirty = 0;
  int innerPosition = 0;
  int writeLost = 0;  // bytes lost since the last flush() reported

 private:
  // The write-back itself; the number of held bytes the inner stream did not take.
  int writeBack();
  // read beyond the buffered bytes: tops up or refills the buffer, or bypasses it.
  [[gnu::noinline]] int readThrough(void* destination, int length);
  void seekInner(int offset);
};
