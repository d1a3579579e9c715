/*
 * Joins prefix and name, opens that path for reading and layers a zbinfile over it, giving null at
 * the first step that fails.
 */
#include "binfiledir.h"

#include <cstring>
#include <new>

#include "zbinfile.h"

binfiledir::binfiledir(const char* directoryPrefix) {
  prefixFits = std::strlen(directoryPrefix) < sizeof prefix;
  prefix[0] = 0;
  if (prefixFits) std::strcpy(prefix, directoryPrefix);
}

binfile* binfiledir::open(const char* name) {
  char path[256];
  if (!prefixFits) return nullptr;
  std::size_t prefixLength = std::strlen(prefix);
  std::size_t nameLength = std::strlen(name);
  // Refuse a path that does not fit rather than open a cut one.
  if (prefixLength + nameLength >= sizeof path) return nullptr;
  std::memcpy(path, prefix, prefixLength);
  // The extra byte is the name's terminating zero: 255 joined characters just fit, 256 were
  // refused above.
  std::memcpy(path + prefixLength, name, nameLength + 1);

  auto* disk = new (std::nothrow) sbinfile;
  if (disk == nullptr) return nullptr;
  if (!disk->open(path, 0)) {
    delete disk;
    return nullptr;
  }
  auto* stream = new (std::nothrow) zbinfile;
  if (stream == nullptr) {
    // No zbinfile exists to take the disk file over, so it is freed here.
    delete disk;
    return nullptr;
  }
  if (!stream->open(disk)) {
    delete stream;
    return nullptr;
  }
  return stream;
}
