/*
 * Sets up a material with black colours, no maps and no blend table.
 */
#include "engine/material/material.h"

#include <cstring>

dvkMaterial::dvkMaterial(const char* name, signed char shading, signed char mapping,
                         std::uint32_t flags)
    : name(),
      shading(shading),
      mapping(mapping),
      flags(flags),
      shadingData(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.0),
      maps(nullptr, nullptr, nullptr) {
  // `name()` zeroed the whole array, so a cut name still ends.
  std::strncpy(this->name, name, nameLength);
}
