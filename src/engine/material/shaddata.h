// A material's shading data: its three colours, the specular terms and, when transparent, the table
// that blends a polygon's channel values into the frame's.
#pragma once

#include "engine/material/colorrec.h"

class dvkShadingData {
 public:
  static constexpr int blendTableSize = 256 * 256;

  // exponent = 1 + 20 * shininess; a transparency other than zero builds the blend table.
  dvkShadingData(const dvkColorRec& ambient, const dvkColorRec& diffuse,
                 const dvkColorRec& specular, double shininess, double strength,
                 double transparency);
  dvkShadingData(const dvkShadingData&) = delete;
  dvkShadingData& operator=(const dvkShadingData&) = delete;
  ~dvkShadingData();

  // 0 built; 1 refused (t outside (0, 1], NaN, or no memory), the previous table kept.
  int buildBlendTable(double t);

  dvkColorRec ambient;
  dvkColorRec diffuse;
  dvkColorRec specular;
  double exponent;
  double strength;            // 0 switches the specular term off
  double transparency = 0.0;  // the t of the last table built
  // Row = destination (frame) channel, column = source (polygon) channel; null when opaque.
  unsigned char* blendTable = nullptr;
};
