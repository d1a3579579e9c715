#include "engine/material/texture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Reduces a log2 side while one pixel step would cover more than one texel, never below 2 texels.
int reducedSide(int log2Size, double step) {
  int side = log2Size;
  // Scaling by a power of two is exact (the sides are at most 2^10, far from overflow), so this
  // is 2^side * step at every test.
  if (side <= 1) return side;
  double scale = side < 31 ? static_cast<double>(1 << side) : std::ldexp(1.0, side);
  for (double texels = step * scale; side > 1 && texels > 1.0; texels *= 0.5) --side;
  return side;
}

// A map holding a copy of the picture's texels (and, for 8-bit texels, its palette), or null when
// memory for it cannot be had.
dvkMap* copyLevel(const CBitmap& picture, int log2Width, int log2Height) {
  std::size_t bytes = static_cast<std::size_t>(picture.pixelCount) * picture.bytesPerPixel;
  void* pixels = std::malloc(bytes);
  unsigned char* palette = nullptr;
  if (picture.bitsPerPixel == 8) palette = static_cast<unsigned char*>(std::malloc(256 * sizeof(CColor)));
  if (!pixels || (picture.bitsPerPixel == 8 && !palette)) {
    std::free(pixels);
    std::free(palette);
    return nullptr;
  }
  std::memcpy(pixels, picture.pixels, bytes);
  if (palette) std::memcpy(palette, picture.palette.entries, 256 * sizeof(CColor));
  return new dvkMap(pixels, palette, log2Width, log2Height, picture.bitsPerPixel);
}

// A picture of the map's texels, or null when it cannot be made.
CBitmap* pictureOf(const dvkMap* map) {
  auto* picture = new CBitmap(1 << map->log2Width, 1 << map->log2Height, map->bitsPerPixel, map->pixels, map->palette);
  if (picture->status != 0 || !picture->pixels) {
    delete picture;
    return nullptr;
  }
  return picture;
}

}  // namespace

dvkTexture::dvkTexture(const char* name, void* pixels, unsigned char* palette, int log2Width, int log2Height,
                       int bitsPerPixel, bool buildLevels)
    : name(), levels() {
  std::strncpy(this->name, name, 12);
  baseMap = new dvkMap(pixels, palette, log2Width, log2Height, bitsPerPixel);
  selectMap(0.0, 0.0);
  if (buildLevels) buildMaps();
  mirror(baseMap);
}

dvkTexture::~dvkTexture() {
  // The mirrored fields borrow from the current map: the map part must not free them.
  pixels = nullptr;
  xrgbTable = nullptr;
  for (auto& column : levels) {
    for (dvkMap* level : column) delete level;
  }
  delete baseMap;
}

void dvkTexture::selectMap(double du, double dv) {
  dvkMap* chosen = baseMap;
  if (levelsBuilt) {
    int width = reducedSide(baseMap->log2Width, std::fabs(du));
    int height = reducedSide(baseMap->log2Height, std::fabs(dv));
    // A base one texel high has no levels at all and a failed build leaves gaps: an empty slot
    // keeps the base map.
    if ((width != baseMap->log2Width || height != baseMap->log2Height) && levels[width][height]) {
      chosen = levels[width][height];
    }
  }
  mirror(chosen);
}

void dvkTexture::buildMaps() {
  const int fullWidth = baseMap->log2Width;
  const int fullHeight = baseMap->log2Height;
  // Columns first: each full-width level is scaled from the one above it. A step that fails leaves
  // its slot and the rest of the pass empty, and selectMap then keeps the base map.
  if (CBitmap* picture = pictureOf(baseMap)) {
    for (int height = fullHeight; height >= 1; --height) {
      if (picture->resize(1 << fullWidth, 1 << height) != 0) break;
      levels[fullWidth][height] = copyLevel(*picture, fullWidth, height);
      if (!levels[fullWidth][height]) break;
    }
    delete picture;
  }
  // Then each row, narrowed step by step from its full-width level.
  for (int height = fullHeight; height >= 1; --height) {
    if (!levels[fullWidth][height]) continue;
    CBitmap* picture = pictureOf(levels[fullWidth][height]);
    if (!picture) continue;
    for (int width = fullWidth - 1; width >= 1; --width) {
      if (picture->resize(1 << width, 1 << height) != 0) break;
      levels[width][height] = copyLevel(*picture, width, height);
      if (!levels[width][height]) break;
    }
    delete picture;
  }
  levelsBuilt = 1;
}

void dvkTexture::mirror(dvkMap* map) {
  currentMap = map;
  pixels = map->pixels;
  xrgbTable = map->xrgbTable;
  bitsPerPixel = map->bitsPerPixel;
  log2Width = map->log2Width;
  log2Height = map->log2Height;
}
