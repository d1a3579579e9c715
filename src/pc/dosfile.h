// The DOS run-time's low-level file I/O, hosted on POSIX descriptors.
// Flag values are those of the DOS run-time; paths are DOS paths (".\data\x.gif"),
// taken relative to the working directory with backslashes turned into slashes.
#pragma once

namespace pc {

constexpr int DOS_O_RDONLY = 0x000;
constexpr int DOS_O_WRONLY = 0x001;
constexpr int DOS_O_RDWR = 0x002;
constexpr int DOS_O_APPEND = 0x010;
constexpr int DOS_O_CREAT = 0x020;
constexpr int DOS_O_TRUNC = 0x040;
constexpr int DOS_O_BINARY = 0x200;
constexpr int DOS_O_EXCL = 0x400;

constexpr int DOS_S_IWRITE = 0x080;
constexpr int DOS_S_IREAD = 0x100;

constexpr int DOS_SEEK_SET = 0;
constexpr int DOS_SEEK_CUR = 1;
constexpr int DOS_SEEK_END = 2;

// Each returns what the DOS run-time returns: a handle or count, -1 on failure.
int dosOpen(const char* path, int flags, int permission);
int dosClose(int handle);
int dosRead(int handle, void* buffer, int length);
int dosWrite(int handle, const void* buffer, int length);
long dosSeek(int handle, long offset, int origin);
long dosFileLength(int handle);
int dosChangeSize(int handle, long size);

// The host path a DOS path names (at most `room` bytes with the terminator); 0 when it does not
// fit.
int dosHostPath(const char* dosPath, char* hostPath, int room);

// Number of run-time calls made so far, for tests that check a call was avoided.
struct DosCallCounts {
  long opens, closes, reads, writes, seeks;
};
DosCallCounts dosCallCounts();

}  // namespace pc
