/*
 * Turns a loader's buffers into a texture image, keeping the pixels, copying the palette and
 * deriving a colour table from it for 8-bit texels.
 */
#include "engine/material/map.h"

#include <cstdlib>
#include <cstring>

dvkMap::dvkMap(void* pixels, unsigned char* palette, int log2Width, int log2Height,
               int bitsPerPixel)
    : pixels(pixels), bitsPerPixel(bitsPerPixel), log2Width(log2Width), log2Height(log2Height) {
  if (palette) {
    this->palette = new CColor[256];
    std::memcpy(this->palette, palette, 256 * sizeof(CColor));
  }
  if (bitsPerPixel == 8) {
    // Without a palette every index is black, so a filler never looks up a missing table.
    xrgbTable = new std::uint32_t[256]();
    for (int i = 0; this->palette && i < 256; ++i) {
      const CColor& entry = this->palette[i];
      // Red 255, green 128, blue 0 packs to 0x00FF8000.
      xrgbTable[i] = static_cast<std::uint32_t>(entry.red) << 16 |
                     static_cast<std::uint32_t>(entry.green) << 8 | entry.blue;
    }
  }
  std::free(palette);
}

dvkMap::~dvkMap() {
  // The pixels came from malloc and need free; the arrays made here need delete[].
  delete[] xrgbTable;
  std::free(pixels);
  delete[] palette;
}
