// Reduces a painted picture to the 8-bit palette picture a GIF file holds, with the key colour
// reserved.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "raster.h"

struct SRgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const SRgb&) const = default;
};

struct SIndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;     // width x height, rows top to bottom
  std::array<SRgb, 256> palette{};  // all 256 entries are written, unused ones black
};

constexpr uint8_t keyIndex = 0;

// Pixels where keyMask is non-zero become index 0, which holds the key colour; the others share
// the remaining 255 entries (median cut when there are more colours). No other entry equals the
// key, so a keyed blit leaves out exactly the masked pixels.
SIndexedPicture quantizeWithKey(const CImage& image, const std::vector<uint8_t>& keyMask,
                                const SRgb& key);

// Heights as palette indices: the palette is the grey ramp, entry i = (i, i, i).
SIndexedPicture greyIndexed(const CPlane& heights);
