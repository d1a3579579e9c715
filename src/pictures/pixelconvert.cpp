/*
 * Expands each palette index to a 32-bit colour word and packs that word to 16 or 15 bits, one
 * table lookup per pixel.
 */
#include "pictures/pixelconvert.h"

#include "pictures/bitmap.h"

namespace {

std::uint32_t paletteWord(const CColor& color) {
  return color.blue | color.green << 8 | color.red << 16 | std::uint32_t{color.alpha} << 24;
}

// Masking first keeps the top bits of each channel; the shifts then only place the fields.
std::uint16_t pack565(std::uint32_t pixel) {
  pixel &= 0xF8FCF8;
  // Red FF, green 80, blue 40 are masked to F88040 and give F800 | 0400 | 0008 = FC08; the mask
  // has already dropped the alpha byte.
  return static_cast<std::uint16_t>((pixel >> 3 & 0x1F) | (pixel >> 5 & 0x7E0) |
                                    (pixel >> 8 & 0xF800));
}

std::uint16_t pack555(std::uint32_t pixel) {
  pixel &= 0xF8F8F8;
  // The same F88040 gives 7C00 | 0200 | 0008 = 7E08, with bit 15 left clear.
  return static_cast<std::uint16_t>((pixel >> 3 & 0x1F) | (pixel >> 6 & 0x3E0) |
                                    (pixel >> 9 & 0x7C00));
}

}  // namespace

void convert8To16(std::uint16_t* target, const unsigned char* indices, int count,
                  const CColor* palette) {
  for (int i = 0; i < count; ++i) target[i] = pack565(paletteWord(palette[indices[i]]));
}

void convert8To15(std::uint16_t* target, const unsigned char* indices, int count,
                  const CColor* palette) {
  for (int i = 0; i < count; ++i) target[i] = pack555(paletteWord(palette[indices[i]]));
}
