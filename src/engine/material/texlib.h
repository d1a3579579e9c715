// The scene's textures, by file name; it owns and deletes them.
#pragma once

#include "engine/containers/list.h"
#include "engine/material/texture.h"

class dvkTexLibrary : public bsTIteratedList<dvkTexture> {
 public:
  ~dvkTexLibrary() override = default;  // the list deletes every texture

  // The first texture whose name agrees with the given one on 12 characters, or null.
  dvkTexture* find(const char* name);
  // Takes over both buffers. Null pixels, a log2 size outside 0..10, a depth other than 8 or 32,
  // or 8-bit texels without a palette make no texture: the buffers are freed and null returned.
  dvkTexture* add(const char* name, void* pixels, unsigned char* palette, int log2Width,
                  int log2Height, int bitsPerPixel, bool buildLevels);
};
