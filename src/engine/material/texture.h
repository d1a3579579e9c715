// A texture: the base map as loaded and, on request, reduced levels whose two sides are halved
// independently down to 2 texels. selectMap points the texture's own image fields at the map that
// suits a polygon; the fillers read those fields.
#pragma once

#include "engine/containers/list.h"
#include "engine/material/map.h"

class dvkTexture : public bsItem, public dvkMap {
 public:
  static constexpr int maxLog2Size = 10;

  // Sizes must lie in 0..maxLog2Size; the texture library refuses others before it gets here.
  dvkTexture(const char* name, void* pixels, unsigned char* palette, int log2Width, int log2Height,
             int bitsPerPixel, bool buildLevels);
  ~dvkTexture() override;

  // du, dv: texture coordinate change (0..1 over the map) per screen pixel along each axis.
  void selectMap(double du, double dv);
  void buildMaps();

  char name[16];
  unsigned char levelsBuilt = 0;
  dvkMap* baseMap = nullptr;
  dvkMap* currentMap = nullptr;
  dvkMap* levels[maxLog2Size + 1][maxLog2Size + 1];  // [log2 width][log2 height]

 private:
  void mirror(dvkMap* map);
};
