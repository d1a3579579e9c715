/*
 * Keeps one owned pixel buffer in step with the size, depth and palette that describe it. A depth
 * set on an empty picture is only remembered; load then decodes in the format's own depth and
 * hands over to setDepth to reach the remembered one. setDepth and resize build their result in a
 * separate buffer and swap it in once no step can fail any more. Drawing reads 32-bit pixels only,
 * so a picture of another depth must go through setDepth first, or the blits draw nothing.
 */
#include "pictures/bitmap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "pictures/gifreader.h"
#include "pictures/jpegreader.h"
#include "pictures/pixelconvert.h"
#include "pictures/rescaler.h"
#include "platform/binfile.h"
#include "platform/vidcolor.h"

namespace {

// An unlisted depth gives 0 bytes, so the constructor allocates nothing for it but still records
// the size and pixel count.
int bytesFor(int depth) {
  switch (depth) {
    case 8:
      return 1;
    case 15:
    case 16:
      return 2;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// Null for no bytes, or when memory cannot be had.
unsigned char* allocatePixels(std::size_t bytes) {
  // The trailing parentheses zero the buffer; resize relies on this for the fourth byte, which it
  // never writes.
  return bytes ? new (std::nothrow) unsigned char[bytes]() : nullptr;
}

// The top byte of each word becomes alpha: 0x00FF8000 gives red 255, green 128, blue 0, alpha 0.
void wordsToPalette(const std::uint32_t* words, CPalette& palette) {
  for (int i = 0; i < 256; ++i) {
    palette.entries[i].set(words[i] >> 16 & 0xFF, words[i] >> 8 & 0xFF, words[i] & 0xFF,
                           words[i] >> 24);
  }
}

}  // namespace

// The casts keep only the low 8 bits, so 256 is stored as 0, not as 255.
int CColor::set(int r, int g, int b, int a) {
  blue = static_cast<unsigned char>(b);
  green = static_cast<unsigned char>(g);
  red = static_cast<unsigned char>(r);
  alpha = static_cast<unsigned char>(a);
  return 0;
}

// An index of 300 yields entry 255. The error flag is set here but not reset by a later good
// index.
CColor& CPalette::getColor(int index) {
  int clamped = std::clamp(index, 0, 255);
  if (clamped != index) error = 1;
  return entries[clamped];
}

CBitmap::CBitmap(int width, int height, int bitsPerPixel, const void* pixels, const void* palette)
    : width(width),
      height(height),
      bitsPerPixel(bitsPerPixel),
      bytesPerPixel(bytesFor(bitsPerPixel)) {
  // Sizes are refused whose 32-bit form, the deepest a picture converts to, an int could not count.
  long long count = width > 0 && height > 0 ? static_cast<long long>(width) * height : 0;
  std::size_t bytes = static_cast<std::size_t>(count) * bytesPerPixel;
  this->pixels = count * 4 <= INT_MAX ? allocatePixels(bytes) : nullptr;
  if (count * 4 > INT_MAX || (bytes && !this->pixels)) {
    status = 1;
    this->width = this->height = 0;
  } else {
    pixelCount = static_cast<int>(count);
    if (this->pixels && pixels) std::memcpy(this->pixels, pixels, bytes);
  }
  if (palette) {
    const auto* bytesIn = static_cast<const unsigned char*>(palette);
    for (int i = 0; i < 256; ++i) {
      const unsigned char* entry = bytesIn + 4 * i;
      this->palette.entries[i].set(entry[2], entry[1], entry[0], entry[3]);
    }
  }
}

CBitmap::~CBitmap() { freePixels(); }

// Size and count are left as they were, so a caller that goes on using the picture must set them
// to match its new buffer. The null pointer makes a second call harmless.
void CBitmap::freePixels() {
  delete[] pixels;
  pixels = nullptr;
}

int CBitmap::load(binfile* file) {
  status = 0;
  freePixels();
  width = height = pixelCount = 0;
  if (bitsPerPixel == 0) {
    bitsPerPixel = 8;
    bytesPerPixel = 1;
  }
  // Decoding overwrites bitsPerPixel with the format's own depth, so the requested one is saved
  // first.
  int wanted = bitsPerPixel;

  // Zeros fill what a short stream does not supply, so it cannot match by leftover bytes.
  unsigned char signature[32] = {};
  file->seek(0);
  file->read(signature, sizeof signature);
  file->seek(0);

  status = 1;
  // In a JFIF file the tag follows the 2-byte start marker, the 2-byte APP0 marker and the 2-byte
  // segment length, hence offset 6.
  if (std::memcmp(signature + 6, "JFIF", 4) == 0) {
    status = ReadJpeg(this, file);
    if (status == 0) {
      bitsPerPixel = 32;
      bytesPerPixel = 4;
    }
  } else if (std::memcmp(signature, "GIF", 3) == 0) {
    status = ReadGif(this, file);
    bitsPerPixel = 8;
    bytesPerPixel = 1;
  }
  if (status != 0) return status;
  // setDepth stores its outcome in status, which the return below passes on. If it fails, the
  // decoded picture remains in its own depth.
  if (wanted != bitsPerPixel) setDepth(wanted);
  return status;
}

int CBitmap::setDepth(int depth) {
  if (bitsPerPixel == 0) {
    bitsPerPixel = depth;
    bytesPerPixel = bytesFor(depth);
    status = 0;
    return 0;
  }
  if (depth == bitsPerPixel) {
    status = 0;
    return 0;
  }
  status = 1;
  // 8-bit pictures go to 15, 16 or 32 bits and 32-bit ones to 8, 15 or 16. Nothing leads out of 15
  // or 16 bits.
  bool from8 = bitsPerPixel == 8 && (depth == 32 || depth == 16 || depth == 15);
  bool from32 = bitsPerPixel == 32 && (depth == 16 || depth == 15 || depth == 8);
  // A sized picture built without a depth has no pixels to convert.
  if ((!from8 && !from32) || (pixelCount > 0 && !pixels)) return status;

  int newBytes = bytesFor(depth);
  unsigned char* converted = allocatePixels(static_cast<std::size_t>(pixelCount) * newBytes);
  if (pixelCount > 0 && !converted) return status;
  auto* words = reinterpret_cast<std::uint32_t*>(pixels);
  auto* halfWords = reinterpret_cast<std::uint16_t*>(converted);
  if (from8) {
    if (depth == 32)
      convert8To32(converted, pixels, static_cast<unsigned>(pixelCount), palette.entries);
    if (depth == 16) convert8To16(halfWords, pixels, pixelCount, palette.entries);
    if (depth == 15) convert8To15(halfWords, pixels, pixelCount, palette.entries);
  } else if (depth == 16) {
    convert32To16(halfWords, words, static_cast<unsigned>(pixelCount), nullptr);
  } else if (depth == 15) {
    convert32To15(halfWords, words, static_cast<unsigned>(pixelCount), nullptr);
  } else {
    // The new palette is gathered aside, so a failed reduction leaves the current one matching the
    // old pixels.
    std::uint32_t newPalette[256];
    if (convert32To8(converted, words, pixelCount, newPalette, width, height) != 0) {
      delete[] converted;
      return status;
    }
    wordsToPalette(newPalette, palette);
  }
  // The converters read the old buffer, so it is freed only now.
  freePixels();
  pixels = converted;
  bitsPerPixel = depth;
  bytesPerPixel = newBytes;
  status = 0;
  return status;
}

int CBitmap::resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return 0;
  // The filter needs samples on both sides and a size to scale to; other depths are never prepared.
  if ((bitsPerPixel != 8 && bitsPerPixel != 32) || pixelCount == 0 || !pixels || newWidth <= 0 ||
      newHeight <= 0 || static_cast<long long>(newWidth) * newHeight > INT_MAX / 4) {
    return 1;
  }
  int newCount = newWidth * newHeight;
  std::unique_ptr<unsigned char[]> expanded;
  const unsigned char* source = pixels;
  std::uint32_t paletteWords[256];
  // Palette indices cannot be blended, since the value between two indices may be an unrelated
  // colour. The picture is therefore scaled as 32-bit colour and reduced to a new palette
  // afterwards.
  if (bitsPerPixel == 8) {
    expanded.reset(allocatePixels(static_cast<std::size_t>(pixelCount) * 4));
    if (!expanded) return 1;
    convert8To32(expanded.get(), pixels, static_cast<unsigned>(pixelCount), palette.entries);
    source = expanded.get();
  }
  std::unique_ptr<unsigned char[]> result(allocatePixels(static_cast<std::size_t>(newCount) * 4));
  SPlane* from = newPlane(width, height);
  SPlane* to = newPlane(newWidth, newHeight);
  bool done = result && from && to;
  // Blue, green, red one plane at a time; the fourth byte is not rescaled and stays 0.
  for (int channel = 0; done && channel < 3; ++channel) {
    // Pixels are interleaved four bytes apart: green (channel 1) of pixel 5 is byte 21.
    for (int i = 0; i < pixelCount; ++i) from->data[i] = source[4 * i + channel];
    done = zoomPlane(to, from) == 0;
    for (int i = 0; done && i < newCount; ++i) result[4 * i + channel] = to->data[i];
  }
  freePlane(from);
  freePlane(to);
  if (!done) return 1;

  if (bitsPerPixel == 8) {
    std::unique_ptr<unsigned char[]> indices(allocatePixels(newCount));
    if (!indices || convert32To8(indices.get(), reinterpret_cast<std::uint32_t*>(result.get()),
                                 newCount, paletteWords, newWidth, newHeight) != 0) {
      return 1;
    }
    wordsToPalette(paletteWords, palette);
    result = std::move(indices);
  }
  // Every failure has returned before this point, so size, count and pixels change together.
  freePixels();
  pixels = result.release();
  width = newWidth;
  height = newHeight;
  pixelCount = newCount;
  return status;
}

void CBitmap::blitOpaque(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight) {
  drawClipped(target, x, y, targetWidth, targetHeight, false, 0);
}

void CBitmap::blitKeyed(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight,
                        std::uint32_t key) {
  drawClipped(target, x, y, targetWidth, targetHeight, true, key);
}

void CBitmap::blit(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight,
                   int key) {
  if (key == -1) {
    blitOpaque(target, x, y, targetWidth, targetHeight);
  } else {
    blitKeyed(target, x, y, targetWidth, targetHeight, static_cast<std::uint32_t>(key));
  }
}

// The visible part is worked out once; each row is then a plain copy (or keyed copy) of that span.
void CBitmap::drawClipped(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight,
                          bool keyed, std::uint32_t key) {
  if (bitsPerPixel != 32 || !pixels) return;
  // Rejects pictures wholly outside the target; one that ends exactly at the left or top edge
  // counts as outside.
  if (x >= targetWidth || y >= targetHeight || x <= -width || y <= -height) return;
  // For a picture 100 wide at x = -30 in a target 640 wide, columns 30 to 99 are visible: the span
  // is 70 and lands at target column 0.
  int firstColumn = std::max(0, -x);
  int endColumn = std::min(width, targetWidth - x);
  int firstRow = std::max(0, -y);
  int endRow = std::min(height, targetHeight - y);
  if (endColumn <= firstColumn || endRow <= firstRow) return;
  const auto* source = reinterpret_cast<const std::uint32_t*>(pixels);
  int span = endColumn - firstColumn;
  for (int row = firstRow; row < endRow; ++row) {
    const std::uint32_t* from = source + static_cast<std::ptrdiff_t>(row) * width + firstColumn;
    // Target rows are taken to be exactly targetWidth pixels apart, without padding.
    std::uint32_t* to =
        target + static_cast<std::ptrdiff_t>(y + row) * targetWidth + x + firstColumn;
    if (!keyed) {
      std::memcpy(to, from, sizeof(std::uint32_t) * span);
      continue;
    }
    for (int column = 0; column < span; ++column) {
      // The whole word is compared, top byte included: key 0x00FF00FF does not match a pixel
      // 0xFFFF00FF.
      if (from[column] != key) to[column] = from[column];
    }
  }
}
