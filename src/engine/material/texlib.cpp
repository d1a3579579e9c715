#include "engine/material/texlib.h"

#include <cstdlib>
#include <cstring>

namespace {

// What the fillers and the level builder rely on: the table has 11 sizes per axis, and 8-bit
// texels are only ever read through a palette.
bool deliverable(const void* pixels, const unsigned char* palette, int log2Width, int log2Height,
                 int bitsPerPixel) {
  bool sizes = log2Width >= 0 && log2Width <= dvkTexture::maxLog2Size && log2Height >= 0 &&
               log2Height <= dvkTexture::maxLog2Size;
  bool depth = bitsPerPixel == 32 || (bitsPerPixel == 8 && palette);
  return pixels && sizes && depth;
}

}  // namespace

dvkTexture* dvkTexLibrary::find(const char* name) {
  rewind();
  while (dvkTexture* texture = next()) {
    if (std::strncmp(texture->name, name, 12) == 0) return texture;
  }
  return nullptr;
}

dvkTexture* dvkTexLibrary::add(const char* name, void* pixels, unsigned char* palette,
                               int log2Width, int log2Height, int bitsPerPixel, bool buildLevels) {
  if (!deliverable(pixels, palette, log2Width, log2Height, bitsPerPixel)) {
    std::free(pixels);
    std::free(palette);
    return nullptr;
  }
  auto* texture =
      new dvkTexture(name, pixels, palette, log2Width, log2Height, bitsPerPixel, buildLevels);
  bsTIteratedList<dvkTexture>::add(texture);
  return texture;
}
