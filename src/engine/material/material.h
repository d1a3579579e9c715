// A material: shading and texture modes, flags, shading data and the maps it draws with.
#pragma once

#include <cstdint>

#include "engine/containers/list.h"
#include "engine/material/shaddata.h"
#include "engine/material/texture.h"

// Not owned: the textures belong to the texture library.
class dvkMapSet {
 public:
  dvkMapSet(dvkTexture* texture, dvkTexture* reflection, dvkTexture* bump)
      : texture(texture), reflection(reflection), bump(bump) {}

  dvkTexture* texture;
  dvkTexture* reflection;
  dvkTexture* bump;  // loaded and attached, never drawn
};

class dvkMaterial : public bsItem {
 public:
  // Names hold at most this many characters and are always zero-terminated.
  static constexpr int nameLength = 255;

  dvkMaterial(const char* name, signed char shading, signed char mapping, std::uint32_t flags);
  ~dvkMaterial() override = default;

  char name[nameLength + 1];
  signed char shading;  // 0 none, 1 flat, 2 Gouraud, 3 Phong
  signed char mapping;  // 0 none, 2 texture map (maps.texture), 3 reflection map (maps.reflection)
  std::uint32_t flags;  // bit 0 two-sided, bit 1 transparent (shadingData.blendTable in use)
  dvkShadingData shadingData;
  dvkMapSet maps;
};
