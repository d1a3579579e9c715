#include "dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

namespace {

DosCallCounts counts{};

int hostFlags(int dosFlags) {
  int flags = 0;
  switch (dosFlags & 3) {
    case dosOpenWriteOnly:
      flags = O_WRONLY;
      break;
    case dosOpenReadWrite:
      flags = O_RDWR;
      break;
    default:
      flags = O_RDONLY;
      break;
  }
  if (dosFlags & dosOpenAppend) flags |= O_APPEND;
  if (dosFlags & dosOpenCreate) flags |= O_CREAT;
  if (dosFlags & dosOpenTruncate) flags |= O_TRUNC;
  if (dosFlags & dosOpenExclusive) flags |= O_EXCL;
  return flags | O_CLOEXEC;
}

mode_t hostPermission(int dosPermission) {
  mode_t mode = 0;
  if (dosPermission & dosPermitRead) mode |= S_IRUSR;
  if (dosPermission & dosPermitWrite) mode |= S_IWUSR;
  return mode;
}

}  // namespace

int dosHostPath(const char* dosPath, char* hostPath, int room) {
  int i = 0;
  for (; dosPath[i] != 0; ++i) {
    if (i + 1 >= room) return 0;
    hostPath[i] = dosPath[i] == '\\' ? '/' : dosPath[i];
  }
  if (room < 1) return 0;
  hostPath[i] = 0;
  return 1;
}

int dosOpen(const char* path, int flags, int permission) {
  ++counts.opens;
  char hostPath[4096];
  if (!dosHostPath(path, hostPath, sizeof hostPath)) return -1;
  // DOS opens files only. A FIFO would block in open until someone else opens its other end,
  // and a device or a directory is no data file: each is a file that is not there.
  struct stat info;
  if (::stat(hostPath, &info) == 0 && !S_ISREG(info.st_mode)) return -1;
  // Non-blocking, for a FIFO put there after the check; a regular file takes no notice.
  int handle;
  do {
    handle = ::open(hostPath, hostFlags(flags) | O_NONBLOCK, hostPermission(permission));
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return -1;
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(handle);
    return -1;
  }
  return handle;
}

int dosClose(int handle) {
  ++counts.closes;
  return ::close(handle) == 0 ? 0 : -1;
}

int dosRead(int handle, void* buffer, int length) {
  ++counts.reads;
  if (length <= 0) return 0;
  // A DOS read returns the whole count unless the file ends: gather short host reads.
  int total = 0;
  while (total < length) {
    ssize_t got = ::read(handle, static_cast<char*>(buffer) + total, length - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return total > 0 ? total : -1;
    if (got == 0) break;
    total += static_cast<int>(got);
  }
  return total;
}

int dosWrite(int handle, const void* buffer, int length) {
  ++counts.writes;
  if (length <= 0) return 0;
  int total = 0;
  while (total < length) {
    ssize_t put = ::write(handle, static_cast<const char*>(buffer) + total, length - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return total > 0 ? total : -1;
    total += static_cast<int>(put);
  }
  return total;
}

long dosSeek(int handle, long offset, int origin) {
  ++counts.seeks;
  int whence = origin == dosSeekCurrent ? SEEK_CUR : origin == dosSeekEnd ? SEEK_END : SEEK_SET;
  off_t at = ::lseek(handle, offset, whence);
  return at < 0 ? -1 : static_cast<long>(at);
}

long dosFileLength(int handle) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

int dosChangeSize(int handle, long size) {
  if (size < 0) return -1;
  return ::ftruncate(handle, size) == 0 ? 0 : -1;
}

DosCallCounts dosCallCounts() { return counts; }

}  // namespace pc
