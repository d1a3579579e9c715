#include "engine/material/texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reduces a log2 side while one pixel step would cover more than one texel, never below 2 texels:
// the largest side at most log2Size with 2^side * step <= 1, read off the step's exponent.
// step = m * 2^e (1 <= m < 2) is at most 2^-side exactly when side <= -e, or side <= -e - 1
// when m > 1; no loop, so no branch that the face sizes make unpredictable.
int reducedSide(int log2Size, double step) {
  if (log2Size <= 1) return log2Size;
  constexpr uint64_t mantissa = (uint64_t{1} << 52) - 1;
  auto bits = std::bit_cast<uint64_t>(step);
  int biased = static_cast<int>(bits >> 52 & 0x7FF);
  bool fraction = (bits & mantissa) != 0;
  if (biased == 0) return log2Size;  // zero or subnormal: far below a texel
  // A NaN compares as no larger than a texel; infinity reduces all the way.
  if (biased == 0x7FF) return fraction ? log2Size : 1;
  int largest = 1023 - biased - (fraction ? 1 : 0);
  return std::clamp(largest, 1, log2Size);
}

// A map holding a copy of the picture's texels (and, for 8-bit texels, its palette), or null when
// memory for it cannot be had.
dvkMap* copyLevel(const CBitmap& picture, int log2Width, int log2Height) {
  std::size_t bytes = static_cast<std::size_t>(picture.pixelCount) * picture.bytesPerPixel;
  void* pixels = std::malloc(bytes);
  unsigned char* palette = nullptr;
  if (picture.bitsPerPixel == 8)
    palette = static_cast<unsigned char*>(std::malloc(256 * sizeof(CColor)));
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
  auto* picture = new CBitmap(1 << map->log2Width, 1 << map->log2Height, map->bitsPerPixel,
                              map->pixels, map->palette);
  if (picture->status != 0 || !picture->pixels) {
    delete picture;
    return nullptr;
  }
  return picture;
}

}  // namespace

dvkTexture::dvkTexture(const char* name, void* pixels, unsigned char* palette, int log2Width,
                       int log2Height, int bitsPerPixel, bool buildLevels)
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
  // Only mirror writes the fields: the map already chosen needs no reading (its record is seldom
  // in the cache by the time the next face is drawn).
  if (chosen != currentMap) mirror(chosen);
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
