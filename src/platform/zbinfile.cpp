#include "zbinfile.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

namespace {

// Deflate codes at most 258 bytes in 2 bits.
constexpr long long kMostInflatedPerByte = 1032;

enum : unsigned {
  gzipHeaderCrc = 2,
  gzipExtra = 4,
  gzipName = 8,
  gzipComment = 0x10,
  gzipReserved = 0xE0
};

void skipZeroTerminated(binfile* source) {
  // getByte gives 0 at the end of data, so a missing terminator cannot loop forever.
  while (source->getByte() != 0) {
  }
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

}  // namespace

int checkGzipHeader(binfile* source) {
  unsigned magic0 = source->getByte();
  unsigned magic1 = source->getByte();
  if (magic0 != 0x1F || magic1 != 0x8B) return 2;
  unsigned method = source->getByte();
  unsigned headerFlags = source->getByte();
  if (method != 8 || (headerFlags & gzipReserved) != 0) return 0;
  for (int i = 0; i < 6; ++i) source->getByte();
  if (headerFlags & gzipExtra) {
    unsigned length = source->getByte();
    length |= source->getByte() << 8;
    source->seekRelative(static_cast<int>(length));
  }
  if (headerFlags & gzipName) skipZeroTerminated(source);
  if (headerFlags & gzipComment) skipZeroTerminated(source);
  if (headerFlags & gzipHeaderCrc) {
    source->getByte();
    source->getByte();
  }
  return 1;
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
    case 1:
      sizeUnknown = trailerSize > INT_MAX || trailerSize > kMostInflatedPerByte * sourceSize;
      size = sizeUnknown ? INT_MAX : static_cast<int>(trailerSize);
      passThrough = 0;
      return startInflater() == Z_OK ? 1 : fail();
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
  sizeUnknown = 0;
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
  bool dataEnded = false;
  while (inflater->avail_out > 0 || atStreamEnd) {
    if (inflater->avail_in == 0 && !atStreamEnd) {
      int got = source->read(inputBuffer, sizeof inputBuffer);
      inflater->next_in = inputBuffer;
      inflater->avail_in = got > 0 ? static_cast<uInt>(got) : 0;
    }
    // The end of the member, damage, or no input left to make progress with.
    if (inflate(inflater, Z_NO_FLUSH) != Z_OK) {
      dataEnded = true;
      break;
    }
    if (atStreamEnd) break;
  }
  int count = length - static_cast<int>(inflater->avail_out);
  position += count;
  if (dataEnded && sizeUnknown) {
    size = position;
    sizeUnknown = 0;
  }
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
  if (target < position) {
    inflateEnd(inflater);
    startInflater();
    inflateReset(inflater);
    position = 0;
    source->seek(0);
    checkGzipHeader(source);
  }
  unsigned char scratch[4096];
  while (position < target) {
    int want = target - position < 4096 ? target - position : 4096;
    if (read(scratch, want) <= 0) break;
  }
  return position;
}
