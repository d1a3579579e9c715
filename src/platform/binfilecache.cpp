#include "binfilecache.h"

#include <cstring>
#include <new>

void binfilecache::seekInner(int offset) {
  if (innerPosition != offset) innerPosition = inner->seek(offset);
}

int binfilecache::open(binfile* innerStream, int cacheSize) {
  close();
  if (innerStream == nullptr || innerStream->flags == 0) return 0;
  inner = innerStream;
  int innerFlags = inner->flags;
  if ((innerFlags & readable) && (innerFlags & writable) && !(innerFlags & seekable)) return 0;
  if (cacheSize <= 0) return 0;
  buffer = new (std::nothrow) unsigned char[cacheSize];
  if (buffer == nullptr) return 0;
  size = inner->getSize();
  cursor = held = dirty = position = 0;
  capacity = cacheSize;
  bufferStart = innerPosition = inner->getPosition();
  flags = innerFlags;
  return 1;
}

int binfilecache::writeBack() {
  int lost = 0;
  if (dirty) {
    seekInner(bufferStart);
    int accepted = inner->write(buffer, held);
    if (accepted < 0) accepted = 0;
    lost = held - accepted;
    held = accepted;
    dirty = 0;
    innerPosition = bufferStart + held;
  }
  cursor = 0;
  bufferStart += held;
  held = 0;
  if (lost > 0) {
    // The bytes written past what the inner stream took are not there: nor is the size they made.
    writeLost = 1;
    size = inner->getSize();
    position = bufferStart;
  }
  return lost;
}

int binfilecache::flush() {
  writeBack();
  int whole = writeLost ? 0 : 1;
  writeLost = 0;
  return whole;
}

void binfilecache::close() {
  if (flags != 0) {
    writeBack();
    writeLost = 0;
    delete[] buffer;
    buffer = nullptr;
  }
  binfile::close();
}

int binfilecache::read(void* destination, int length) {
  if (!(flags & readable) || length <= 0) return 0;
  // The typed reads ask for 1, 2 or 4 bytes from the buffer: keep that path short, without memcpy
  // and without the registers that the refill needs.
  if (length <= 4 && length <= held - cursor) [[likely]] {
    auto* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = buffer + cursor;
    for (int i = 0; i < length; ++i) out[i] = in[i];
    cursor += length;
    position = bufferStart + cursor;
    return length;
  }
  return readThrough(destination, length);
}

int binfilecache::readThrough(void* destination, int length) {
  auto* out = static_cast<unsigned char*>(destination);
  int first = length < held - cursor ? length : held - cursor;
  std::memcpy(out, buffer + cursor, first);
  cursor += first;
  position = bufferStart + cursor;
  if (first == length) return first;

  int rem = length - first;
  int second;
  if (capacity - held > rem) {
    // Top up the free room after the held bytes.
    seekInner(bufferStart + held);
    int got = inner->read(buffer + held, capacity - held);
    if (got < 0) got = 0;
    second = rem < got ? rem : got;
    std::memcpy(out + first, buffer + held, second);
    cursor += second;
    held += got;
  } else {
    // Reading on from where a lost write-back left the data would hand out the wrong offset's
    // bytes.
    if (writeBack() > 0) return first;
    if (rem >= capacity) {
      // Large requests bypass the buffer so their bytes are copied once.
      seekInner(bufferStart);
      int got = inner->read(out + first, rem);
      if (got < 0) got = 0;
      bufferStart += got;
      second = got;
    } else {
      seekInner(bufferStart);
      int got = inner->read(buffer, capacity);
      if (got < 0) got = 0;
      held = got;
      second = rem < got ? rem : got;
      std::memcpy(out + first, buffer, second);
      cursor = second;
    }
  }
  innerPosition = bufferStart + held;
  position = bufferStart + cursor;
  return first + second;
}

int binfilecache::write(const void* source, int length) {
  if (!(flags & writable)) return 0;
  if (!(flags & resizable) && length > size - position) length = size - position;
  if (length <= 0) return 0;
  auto* in = static_cast<const unsigned char*>(source);
  int first = length < capacity - cursor ? length : capacity - cursor;
  std::memcpy(buffer + cursor, in, first);
  if (first > 0) dirty = 1;
  cursor += first;
  if (held < cursor) held = cursor;
  position = bufferStart + cursor;
  if (size < position) size = position;
  if (first == length) return first;

  int rem = length - first;
  int second;
  // This call's bytes end the full buffer: a short write-back loses them first.
  if (int lost = writeBack(); lost > 0) return first > lost ? first - lost : 0;
  if (rem >= capacity) {
    seekInner(bufferStart);
    int accepted = inner->write(in + first, rem);
    if (accepted < 0) accepted = 0;
    bufferStart += accepted;
    innerPosition = bufferStart;
    second = accepted;
  } else {
    std::memcpy(buffer, in + first, rem);
    held = cursor = rem;
    dirty = 1;
    second = rem;
  }
  position = bufferStart + cursor;
  if (size < position) size = position;
  return first + second;
}

int binfilecache::seek(int target) {
  if (!(flags & seekable)) return position;
  if (target < 0) target = 0;
  if (target > size) target = size;
  if (target >= bufferStart && target <= bufferStart + held) {
    cursor = target - bufferStart;
    position = target;
  } else {
    writeBack();
    if (target > size) target = size;  // a lost write-back can shorten the stream
    bufferStart = position = target;
  }
  return target;
}

int binfilecache::setSize(int newSize) {
  if (!(flags & resizable)) return size;
  writeBack();
  size = inner->setSize(newSize);
  bufferStart = position = inner->getPosition();
  innerPosition = bufferStart;
  return size;
}
