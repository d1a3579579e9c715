/*
 * Builds a complete PNG in memory, then writes it to disk. pngWrite lays the pixels out as raw
 * rows, deflates them and wraps header, rows and end marker as chunks through putChunk and
 * putBig32. The path is opened only once the bytes are complete, so a failed compression leaves
 * the disk untouched.
 */
#include "pc/png.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

namespace pc {

namespace {

// Most significant byte first, as PNG requires: 320 (0x140) goes out as 00 00 01 40.
void putBig32(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(value >> shift));
}

void putChunk(std::vector<unsigned char>& out, const char* type,
              const std::vector<unsigned char>& data) {
  putBig32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The checksum covers type and data but not the length, hence the start at typeAt.
  uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  putBig32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

int pngWrite(const char* path, int width, int height, const std::uint32_t* pixels) {
  if (width <= 0 || height <= 0) return EINVAL;
  // Each row: filter type 0, then red, green, blue per pixel.
  std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
  std::vector<unsigned char> raw(static_cast<std::size_t>(height) * rowBytes);
  for (int y = 0; y < height; ++y) {
    unsigned char* out = raw.data() + static_cast<std::size_t>(y) * rowBytes;
    const std::uint32_t* row =
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    *out++ = 0;
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<unsigned char>(row[x] >> 16);
      *out++ = static_cast<unsigned char>(row[x] >> 8);
      *out++ = static_cast<unsigned char>(row[x]);
    }
  }
  // packedSize goes in as the room available and comes back as the length used; without the resize
  // below, IDAT would carry trailing bytes.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_SPEED) != Z_OK)
    return ENOMEM;
  packed.resize(packedSize);

  std::vector<unsigned char> header;
  putBig32(header, static_cast<std::uint32_t>(width));
  putBig32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace

  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putChunk(file, "IHDR", header);
  putChunk(file, "IDAT", packed);
  putChunk(file, "IEND", {});

  int out;
  do {
    out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (out < 0 && errno == EINTR);
  if (out < 0) return errno;
  int error = 0;
  // write may take only part of the bytes, so done advances by what was taken; an interrupted call
  // changes neither done nor error and is repeated.
  for (std::size_t done = 0; done < file.size() && error == 0;) {
    ssize_t put = ::write(out, file.data() + done, file.size() - done);
    if (put > 0)
      done += static_cast<std::size_t>(put);
    else if (put == 0)
      error = EIO;
    else if (errno != EINTR)
      error = errno;
  }
  // A full disk may only show at close (network file systems).
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  // A path that could not be opened has returned earlier and is not unlinked.
  if (error != 0) ::unlink(path);
  return error;
}

}  // namespace pc
