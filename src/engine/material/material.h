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

  // shading: Phong is lit per corner like Gouraud.
  enum : signed char { shadeNone = 0, shadeFlat = 1, shadeGouraud = 2, shadePhong = 3 };
  // mapping
  enum : signed char { mapNone = 0, mapTexture = 2, mapReflection = 3 };
  // flags: transparent means shadingData.blendTable is in use.
  enum : std::uint32_t { twoSided = 1, transparent = 2 };

  char name[nameLength + 1];
  signed char shading;
  signed char mapping;  // mapTexture draws maps.texture, mapReflection maps.reflection
  std::uint32_t flags;
  dvkShadingData shadingData;
  dvkMapSet maps;
};
