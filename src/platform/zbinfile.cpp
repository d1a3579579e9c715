#include "zbinfile.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

// Deflate codes at most 258 bytes in 2 bits.
constexpr long long mostInflatedPerByte = 1032;

enum : unsigned {
  gzipHeaderCrc = 2,
  gzipExtra = 4,
  gzipName = 8,
  gzipComment = 0x10,
  gzipReserved = 0xE0
};

// Whether the trailer's word can be the length of a member with this many deflate bytes: an int,
// at most what deflate can code in them, and not far below them (encoders store what does not
// compress, at a few bytes a block). Anything else is counted, so a wrong guess only costs time.
bool trailerFits(unsigned trailerSize, long long deflated) {
  return trailerSize <= INT_MAX && trailerSize <= mostInflatedPerByte * deflated &&
         deflated <= 2LL * trailerSize + 64;
}

void zeroStreamRecord(z_stream* record) {
  record->next_in = nullptr;
  record->avail_in = 0;
  record->next_out = nullptr;
  record->avail_out = 0;
  record->msg = nullptr;
  record->zalloc = nullptr;
  record->zfree = nullptr;
  record->opaque = nullptr;
}

// The end of the data reads as 0, so a missing terminator cannot loop forever.
template <class NextByte>
void skipZeroTerminated(NextByte nextByte) {
  while (nextByte() != 0) {
  }
}

// The header of a member, read through `nextByte` (0 at the end of the data) and `skip`.
template <class NextByte, class Skip>
int readGzipHeader(NextByte nextByte, Skip skip) {
  unsigned magic0 = nextByte();
  unsigned magic1 = nextByte();
  if (magic0 != 0x1F || magic1 != 0x8B) return 2;
  unsigned method = nextByte();
  unsigned headerFlags = nextByte();
  if (method != 8 || (headerFlags & gzipReserved) != 0) return 0;
  for (int i = 0; i < 6; ++i) nextByte();
  if (headerFlags & gzipExtra) {
    unsigned length = nextByte();
    length |= nextByte() << 8;
    skip(length);
  }
  if (headerFlags & gzipName) skipZeroTerminated(nextByte);
  if (headerFlags & gzipComment) skipZeroTerminated(nextByte);
  if (headerFlags & gzipHeaderCrc) {
    nextByte();
    nextByte();
  }
  return 1;
}

}  // namespace

int checkGzipHeader(binfile* source) {
  return readGzipHeader(
      [source] { return source->getByte(); },
      [source](unsigned length) { source->seekRelative(static_cast<int>(length)); });
}

zbinfile::~zbinfile() { zbinfile::close(); }

int zbinfile::startInflater() {
  zeroStreamRecord(inflater);
  // inflateInit2 passes the installed zlib's version, which the library checks.
  return inflateInit2(inflater, -15);
}

int zbinfile::open(binfile* sourceStream) {
  close();
  flags = readable | seekable;
  source = sourceStream;
  // A failed open leaves the stream closed, with the source deleted: nothing half-made can be read.
  auto fail = [this] {
    close();
    return 0;
  };
  if (source == nullptr) return fail();

  source->seekFromEnd(-4);
  unsigned char trailer[4] = {0, 0, 0, 0};
  if (source->read(trailer, 4) <= 0) return fail();
  unsigned trailerSize =
      trailer[0] | trailer[1] << 8 | trailer[2] << 16 | unsigned{trailer[3]} << 24;
  sourceSize = source->getSize();

  inflater = new (std::nothrow) z_stream{};
  if (inflater == nullptr) return fail();
  zeroStreamRecord(inflater);
  position = 0;
  source->seek(0);

  switch (checkGzipHeader(source)) {
    case 1: {
      passThrough = 0;
      if (startInflater() != Z_OK) return fail();
      long long deflated = static_cast<long long>(sourceSize) - source->getPosition() - 8;
      bool fits = trailerFits(trailerSize, deflated);
      if (fits && !laterMemberPossible()) {
        size = static_cast<int>(trailerSize);
        return 1;
      }
      // The last word is no length of this data (the file was cut short, or it ends in padding),
      // or it may be a later member's. The length is counted once, so that callers get it from
      // the start. Header bytes inside the deflate data (stored blocks, a gzip file stored
      // within) start no member: then the trailer is the one member's and is believed.
      size = INT_MAX;
      int counted = seek(INT_MAX);
      bool severalMembers = laterMemberRead != 0;
      restart();
      size = fits && !severalMembers ? static_cast<int>(trailerSize) : counted;
      return 1;
    }
    case 2:
      size = sourceSize;
      passThrough = 1;
      source->seek(0);
      delete inflater;
      inflater = nullptr;
      return 1;
    default:
      return fail();
  }
}

bool zbinfile::laterMemberPossible() {
  int from = source->getPosition();
  // The buffer's first bytes carry the end of the previous read, so a header across two reads
  // is seen.
  constexpr int carried = 3;
  unsigned char* bytes = inputBuffer;
  int held = 0;
  bool found = false;
  for (int got; !found && (got = source->read(bytes + held, sizeof inputBuffer - held)) > 0;) {
    held += got;
    const unsigned char* end = bytes + held;
    for (const unsigned char* at = bytes; !found && end - at > carried; ++at) {
      at = static_cast<const unsigned char*>(std::memchr(at, 0x1F, end - at - carried));
      if (at == nullptr) break;
      found = at[1] == 0x8B && at[2] == 8 && (at[3] & gzipReserved) == 0;
    }
    int keep = held < carried ? held : carried;
    std::memmove(bytes, end - keep, keep);
    held = keep;
  }
  source->seek(from);
  return found;
}

void zbinfile::restart() {
  inflateEnd(inflater);
  startInflater();
  inflateReset(inflater);
  position = 0;
  dataEnded = 0;
  laterMemberRead = 0;
  source->seek(0);
  checkGzipHeader(source);
}

unsigned zbinfile::inputByte() {
  if (inflater->avail_in == 0) {
    int got = source->read(inputBuffer, sizeof inputBuffer);
    if (got <= 0) return 0;
    inflater->next_in = inputBuffer;
    inflater->avail_in = static_cast<uInt>(got);
  }
  --inflater->avail_in;
  return *inflater->next_in++;
}

bool zbinfile::nextMember() {
  // The bytes after the deflate data are mostly in the input buffer already.
  for (int i = 0; i < 8; ++i) inputByte();
  auto nextByte = [this] { return inputByte(); };
  auto skip = [this](unsigned length) {
    while (length-- > 0) inputByte();
  };
  if (readGzipHeader(nextByte, skip) != 1) {
    dataEnded = 1;
    return false;
  }
  inflateReset(inflater);
  laterMemberRead = 1;
  return true;
}

void zbinfile::close() {
  if (inflater != nullptr) {
    // A record that failed before inflateInit2 holds no zlib state; inflateEnd refuses it
    // harmlessly.
    inflateEnd(inflater);
    delete inflater;
    inflater = nullptr;
  }
  if (source != nullptr) {
    delete source;
    source = nullptr;
  }
  passThrough = 0;
  dataEnded = 0;
  laterMemberRead = 0;
  binfile::close();
}

int zbinfile::read(void* destination, int length) {
  if (length <= 0 || flags == 0) return 0;
  if (passThrough) {
    int count = source->read(destination, length);
    if (count > 0) position += count;
    return count;
  }
  // A trailer that understates the data must not carry the position past the size.
  if (length > size - position) length = size - position;
  bool atStreamEnd = position == size;
  inflater->next_out = static_cast<Bytef*>(destination);
  inflater->avail_out = length > 0 ? static_cast<uInt>(length) : 0;
  while ((inflater->avail_out > 0 || atStreamEnd) && !dataEnded) {
    if (inflater->avail_in == 0 && !atStreamEnd) {
      int got = source->read(inputBuffer, sizeof inputBuffer);
      inflater->next_in = inputBuffer;
      inflater->avail_in = got > 0 ? static_cast<uInt>(got) : 0;
    }
    int result = inflate(inflater, Z_NO_FLUSH);
    if (atStreamEnd) break;
    // A file may hold several members, one after the other: their data is one stream.
    if (result == Z_STREAM_END && nextMember()) continue;
    // The end of the data, damage, or no input left to make progress with.
    if (result != Z_OK) break;
  }
  int count = length - static_cast<int>(inflater->avail_out);
  position += count;
  return count;
}

int zbinfile::write(const void*, int) { return 0; }

int zbinfile::seek(int target) {
  if (flags == 0) return position;
  if (passThrough) {
    position = source->seek(target);
    return position;
  }
  if (target < 0) target = 0;
  if (target > size) target = size;
  if (target < position) restart();
  unsigned char scratch[4096];
  while (position < target) {
    int want = target - position < 4096 ? target - position : 4096;
    if (read(scratch, want) <= 0) break;
  }
  return position;
}
