#include "wavfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace soundkit {

namespace {

constexpr int headerBytes = 44;
constexpr int frameBytes = 4;
// A RIFF file holds at most 4 GiB: a longer recording keeps its first 6.7 hours (at 44.1 kHz)
// with a header that still describes them, rather than a size that wrapped around.
constexpr std::uint32_t dataLimit = (0xFFFFFFFFu - 36) / frameBytes * frameBytes;

void putLittleEndian(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// False with errno set; a short write is reported as the disk being full, as the next would.
// `written` (unless null) receives how many bytes went out either way.
bool writeAll(int fd, const void* bytes, std::size_t count, off_t offset,
              std::size_t* written = nullptr) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  std::size_t total = 0;
  bool whole = true;
  while (count > 0) {
    ssize_t done = pwrite(fd, at, count, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = ENOSPC;
      whole = false;
      break;
    }
    at += done, count -= static_cast<std::size_t>(done), offset += done;
    total += static_cast<std::size_t>(done);
  }
  if (written != nullptr) *written = total;
  return whole;
}

}  // namespace

bool WavRecording::fail(const char* what, const char* why, std::string* problem) {
  if (problem != nullptr) *problem = std::string(what) + " " + where + ": " + why;
  if (fd >= 0) ::close(fd);
  fd = -1;
  return false;
}

bool WavRecording::failWriting(int error, std::string* problem) {
  std::string why = std::string(std::strerror(error)) + " after " + std::to_string(dataBytes) +
                    " bytes of sound; the recording stops there";
  return fail("Unable to write file", why.c_str(), problem);
}

bool WavRecording::open(const char* path, const char* setting, int mixRate, std::string* problem) {
  close();
  where = std::string(1, '"') + path;
  where += "\" given by ";
  where += setting;
  rate = mixRate;
  dataBytes = 0;
  held.clear();
  flushBytes =
      std::max<std::size_t>(static_cast<std::size_t>(std::max(rate, 0)) / 16, 1) * frameBytes;
  held.reserve(flushBytes + 4096 * frameBytes);
  // The header is rewritten in place, which a pipe or a device cannot take; and opening a FIFO
  // for writing would wait for a reader.
  struct stat info {};
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode))
    return fail("Unable to open file", "not a regular file", problem);
  fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return fail("Unable to open file", std::strerror(errno), problem);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return fail("Unable to open file", "not a regular file", problem);
  if (!writeHeader()) return failWriting(errno, problem);
  return true;
}

bool WavRecording::writeHeader() {
  unsigned char header[headerBytes];
  std::memcpy(header, "RIFF", 4);
  putLittleEndian(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittleEndian(header + 16, 16, 4);
  putLittleEndian(header + 20, 1, 2);  // PCM
  putLittleEndian(header + 22, 2, 2);  // stereo
  putLittleEndian(header + 24, static_cast<std::uint32_t>(rate), 4);
  putLittleEndian(header + 28, static_cast<std::uint32_t>(rate) * frameBytes, 4);
  putLittleEndian(header + 32, frameBytes, 2);
  putLittleEndian(header + 34, 16, 2);
  std::memcpy(header + 36, "data", 4);
  putLittleEndian(header + 40, dataBytes, 4);
  return writeAll(fd, header, headerBytes, 0);
}

bool WavRecording::append(const std::int16_t* frames, std::size_t count, std::string* problem) {
  if (fd < 0) return true;
  std::size_t room = (dataLimit - dataBytes - held.size()) / frameBytes;
  std::size_t kept = std::min(count, room);
  const auto* bytes = reinterpret_cast<const unsigned char*>(frames);
  held.insert(held.end(), bytes, bytes + kept * frameBytes);
  // At the size limit nothing more will come: what is held is written at once.
  if (held.size() < flushBytes && kept == count) return true;
  return flush(problem);
}

bool WavRecording::flush(std::string* problem) {
  if (fd < 0 || held.empty()) return true;
  // The data first, then the header that counts it: whenever the run ends, the header is true.
  std::size_t written = 0;
  bool whole = writeAll(fd, held.data(), held.size(), off_t{headerBytes} + dataBytes, &written);
  int error = errno;
  // Of a piece not written whole the frames that were are kept; a partial frame goes.
  dataBytes += static_cast<std::uint32_t>(written / frameBytes * frameBytes);
  held.clear();
  if (!whole) {
    // The header is rewritten in place, which can succeed where the data could not.
    if (ftruncate(fd, off_t{headerBytes} + dataBytes) != 0) {
    }
    writeHeader();
    return failWriting(error, problem);
  }
  if (!writeHeader()) return failWriting(errno, problem);
  return true;
}

bool WavRecording::close(std::string* problem) {
  if (fd < 0) return true;
  if (!flush(problem)) return false;
  int result = ::close(fd);
  fd = -1;
  if (result != 0 && errno != EINTR)
    return fail("Unable to close file", std::strerror(errno), problem);
  return true;
}

}  // namespace soundkit
