#include "binfile.h"

#include <climits>
#include <cstdint>

#include "pc/dosfile.h"

namespace {

// Relative seeks saturate: a delta far past either end still means that end, never an overflow.
int offsetBy(int base, int delta) {
  long long target = static_cast<long long>(base) + delta;
  if (target > INT_MAX) return INT_MAX;
  return target < INT_MIN ? INT_MIN : static_cast<int>(target);
}

int clampTo(int target, int size) {
  if (target < 0) return 0;
  return target > size ? size : target;
}

void storeLittleEndian(unsigned char* bytes, int count, int value) {
  // Unsigned bits make the shifts well defined for negative values. 0x1234 in two bytes is stored
  // as 34 12, and bits beyond count bytes are dropped.
  auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Loads byte by byte: a wider load right after the narrow stores of a read stalls store forwarding.
template <int Count>
unsigned loadLittleEndian(const unsigned char* bytes) {
  unsigned value = 0;
  for (int i = 0; i < Count; ++i) value |= unsigned{bytes[i]} << (8 * i);
  return value;
}

}  // namespace

// The destructor runs the base close only: derived streams close themselves first where they must.
binfile::~binfile() { binfile::close(); }

void binfile::close() {
  flags = 0;
  position = 0;
  size = 0;
}

int binfile::read(void*, int) { return 0; }
int binfile::write(const void*, int) { return 0; }
int binfile::seek(int) { return position; }
int binfile::setSize(int) { return size; }

int binfile::readExact(void* buffer, int length) { return read(buffer, length) == length ? 1 : 0; }
int binfile::writeExact(const void* buffer, int length) {
  return write(buffer, length) == length ? 1 : 0;
}

int binfile::seekRelative(int delta) { return seek(offsetBy(position, delta)); }
// With a size of 100, a delta of -10 asks for position 90; keeping the target within the stream is
// left to seek.
int binfile::seekFromEnd(int delta) { return seek(offsetBy(size, delta)); }
int binfile::getPosition() { return position; }
int binfile::getSize() { return size; }
int binfile::atEnd() { return position == size ? 1 : 0; }

// A short read leaves the bytes that did arrive in the low-order positions.
template <int Count>
unsigned binfile::getValue() {
  // Zeroed first because the count read is not checked: if just 34 12 remain, a four-byte get
  // returns 0x1234, and at the end of the stream it returns 0.
  unsigned char data[Count] = {};
  read(data, Count);
  return loadLittleEndian<Count>(data);
}

template <int Count>
unsigned binfile::readValue(int* ok) {
  unsigned char data[Count] = {};
  *ok = readExact(data, Count);
  return loadLittleEndian<Count>(data);
}

unsigned binfile::getByte() { return getValue<1>(); }
unsigned binfile::getWord() { return getValue<2>(); }
unsigned binfile::getDword() { return getValue<4>(); }
unsigned binfile::readByte(int* ok) { return readValue<1>(ok); }
unsigned binfile::readWord(int* ok) { return readValue<2>(ok); }
unsigned binfile::readDword(int* ok) { return readValue<4>(ok); }

// The put calls return the stream so they can be chained, and drop the write's result; writeByte
// and its siblings report it.
binfile& binfile::putByte(int value) {
  writeByte(value);
  return *this;
}
binfile& binfile::putWord(int value) {
  writeWord(value);
  return *this;
}
binfile& binfile::putDword(int value) {
  writeDword(value);
  return *this;
}

int binfile::writeByte(int value) {
  unsigned char data[1];
  storeLittleEndian(data, 1, value);
  return writeExact(data, 1);
}
int binfile::writeWord(int value) {
  unsigned char data[2];
  storeLittleEndian(data, 2, value);
  return writeExact(data, 2);
}
int binfile::writeDword(int value) {
  unsigned char data[4];
  storeLittleEndian(data, 4, value);
  return writeExact(data, 4);
}

sbinfile::~sbinfile() { sbinfile::close(); }

int sbinfile::open(const char* path, int mode) {
  static constexpr struct {
    int dosFlags, permission, streamFlags;
  } modes[4] = {
      {pc::dosOpenBinary | pc::dosOpenReadOnly, 0, readable | seekable},
      {pc::dosOpenBinary | pc::dosOpenReadWrite, 0, readable | writable | seekable | resizable},
      {pc::dosOpenBinary | pc::dosOpenReadWrite | pc::dosOpenCreate | pc::dosOpenTruncate,
       pc::dosPermitRead | pc::dosPermitWrite, readable | writable | seekable | resizable},
      {pc::dosOpenBinary | pc::dosOpenReadWrite | pc::dosOpenCreate | pc::dosOpenTruncate |
           pc::dosOpenExclusive,
       pc::dosPermitRead | pc::dosPermitWrite, readable | writable | seekable | resizable},
  };
  close();
  if (mode < 0 || mode > 3) return 0;
  int opened = pc::dosOpen(path, modes[mode].dosFlags, modes[mode].permission);
  if (opened < 0) return 0;
  long length = pc::dosFileLength(opened);
  // The stream's positions are ints: a file it cannot address is refused.
  if (length < 0 || length > INT32_MAX) {
    pc::dosClose(opened);
    return 0;
  }
  handle = opened;
  position = 0;
  size = static_cast<int>(length);
  flags = modes[mode].streamFlags;
  return 1;
}

void sbinfile::close() {
  if (flags != 0) pc::dosClose(handle);
  handle = -1;
  binfile::close();
}

int sbinfile::read(void* buffer, int length) {
  if (!(flags & readable)) return 0;
  int count = pc::dosRead(handle, buffer, length);
  // A zero or negative result is passed on to the caller and leaves the position alone.
  if (count > 0) position += count;
  if (position > size) size = position;  // the file grew under us
  return count;
}

int sbinfile::write(const void* buffer, int length) {
  if (!(flags & writable)) return 0;
  if (!(flags & resizable) && length > size - position) length = size - position;
  int count = pc::dosWrite(handle, buffer, length);
  if (count > 0) position += count;
  if (position > size) size = position;
  return count;
}

int sbinfile::seek(int target) {
  if (!(flags & seekable)) return position;
  target = clampTo(target, size);
  if (target == position) return position;
  position = target;
  pc::dosSeek(handle, target, pc::dosSeekSet);
  return position;
}

int sbinfile::setSize(int newSize) {
  if (!(flags & resizable)) return size;
  pc::dosChangeSize(handle, newSize);
  long length = pc::dosFileLength(handle);
  long at = pc::dosSeek(handle, 0, pc::dosSeekCurrent);
  if (length >= 0 && length <= INT32_MAX) size = static_cast<int>(length);
  // A file cut below the position leaves the handle past its end: bring both back to the end.
  if (at > size) at = pc::dosSeek(handle, size, pc::dosSeekSet);
  if (at >= 0) position = static_cast<int>(at);
  return size;
}

int abinfile::read(void* buffer, int length) {
  if (!(flags & readable)) return 0;
  if (length > size - position) length = size - position;
  if (length <= 0) return 0;
  // The parent has one position that its other users may move, so it is set before each transfer.
  // With start 1000 and position 20 the parent is sent to 1020.
  parent->seek(start + position);
  int count = parent->read(buffer, length);
  if (count > 0) position += count;
  return count;
}

int abinfile::write(const void* buffer, int length) {
  if (!(flags & writable)) return 0;
  // The stretch cannot grow: a write is cut at its end, so the parent's bytes beyond it stay
  // untouched, and the caller sees a short count.
  if (length > size - position) length = size - position;
  if (length <= 0) return 0;
  parent->seek(start + position);
  int count = parent->write(buffer, length);
  if (count > 0) position += count;
  return count;
}

int abinfile::seek(int target) {
  if (!(flags & seekable)) return position;
  // The parent is not moved here; the next read or write does that.
  position = clampTo(target, size);
  return position;
}
