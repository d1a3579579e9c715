// The DOS run-time's low-level file I/O, hosted on POSIX descriptors.
// Flag values are those of the DOS run-time; paths are DOS paths (".\data\x.gif"),
// taken relative to the working directory with backslashes turned into slashes.
#pragma once

namespace pc {

constexpr int dosOpenReadOnly = 0x000;
constexpr int dosOpenWriteOnly = 0x001;
constexpr int dosOpenReadWrite = 0x002;
constexpr int dosOpenAppend = 0x010;
constexpr int dosOpenCreate = 0x020;
constexpr int dosOpenTruncate = 0x040;
constexpr int dosOpenBinary = 0x200;
constexpr int dosOpenExclusive = 0x400;

constexpr int dosPermitWrite = 0x080;
constexpr int dosPermitRead = 0x100;

constexpr int dosSeekSet = 0;
constexpr int dosSeekCurrent = 1;
constexpr int dosSeekEnd = 2;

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
