// A read-only stream over another stream that inflates gzip data (one member or several in a row)
// on the fly, or passes plain data through unchanged.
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
  // closed. The size is the trailer's length when the compressed bytes could code it and no other
  // member follows the first; otherwise (a file cut short ends in deflate data, padding in another
  // word, several members in the last one's length) open inflates the data once and the size is
  // what it holds. Compressed bytes that look like a member's header are inflated to find out.
  int open(binfile* sourceStream);

  binfile* source = nullptr;
  z_stream_s* inflater = nullptr;
  unsigned char passThrough = 0;
  int sourceSize = 0;
  // The last member has ended and no other follows it.
  unsigned char dataEnded = 0;
  // A member after the first has been started.
  unsigned char laterMemberRead = 0;
  unsigned char inputBuffer[4096];

 private:
  int startInflater();
  // Whether the compressed bytes after the first header hold what may be another member's header:
  // a file of several members ends in the last one's length, not in the whole's.
  bool laterMemberPossible();
  // Back to the first byte of the data, as freshly opened.
  void restart();
  // After a member's deflate data: skips its trailer and starts on the member that follows, if
  // one does (false at the end of the data or before bytes that are no member).
  bool nextMember();
  // The next compressed byte, from the input buffer or the source; 0 at the end of the data.
  unsigned inputByte();
};

// 1: a gzip member header was read and the source stands at the deflate data;
// 2: the data is not gzip; 0: gzip magic with a bad method or reserved flags.
int checkGzipHeader(binfile* source);
