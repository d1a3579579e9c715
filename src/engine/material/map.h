// One texture image: texels, an optional palette and, for 8-bit texels, the colour lookup table.
#pragma once

#include <cstdint>

#include "pictures/bitmap.h"

class dvkMap {
 public:
  dvkMap() = default;
  // Takes over the malloc'ed pixels. The palette (1024 bytes of blue, green, red, unused, or null)
  // is copied and then freed: the caller hands it over either way.
  dvkMap(void* pixels, unsigned char* palette, int log2Width, int log2Height, int bitsPerPixel);
  dvkMap(const dvkMap&) = delete;
  dvkMap& operator=(const dvkMap&) = delete;
  virtual ~dvkMap();

  void* pixels = nullptr;
  CColor* palette = nullptr;           // 256 entries
  std::uint32_t* xrgbTable = nullptr;  // 256 x 0x00RRGGBB, 8-bit maps only
  int bitsPerPixel = 0;
  int log2Width = 0;
  int log2Height = 0;
};
