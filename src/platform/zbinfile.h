// A read-only stream over another stream that inflates a gzip member on the fly,
// or passes plain data through unchanged.
#pragma once

#include "binfile.h"

struct z_stream_s;

class zbinfile : public binfile {
 public:
  ~zbinfile() override;
  void close() override;
  int read(void* buffer, int length) override;
  int write(const void* buffer, int length) override;
  int seek(int target) override;

  // Takes ownership of the source in every case: a failed open deletes it and leaves the stream
  // closed. A gzip trailer whose length the compressed bytes could never inflate to (a file cut
  // short ends in deflate data, not in its length) leaves the size unknown: getSize() is then the
  // largest int until a read or seek meets the end of the data, which becomes the size.
  int open(binfile* sourceStream);

  binfile* source = nullptr;
  z_stream_s* inflater = nullptr;
  unsigned char passThrough = 0;
  int sourceSize = 0;
  unsigned char sizeUnknown = 0;
  unsigned char inputBuffer[4096];

 private:
  int startInflater();
};

// 1: a gzip member header was read and the source stands at the deflate data;
// 2: the data is not gzip; 0: gzip magic with a bad method or reserved flags.
int checkGzipHeader(binfile* source);
