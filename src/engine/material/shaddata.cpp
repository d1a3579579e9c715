/*
 * Holds a material's lighting values and, for a transparent one, a 256 by 256 table that gives the
 * blend of a source and a destination channel value in one lookup.
 */
#include "engine/material/shaddata.h"

#include <algorithm>
#include <new>

namespace {

// Source weight at t = k / 20, k = 0 .. 20.
constexpr double transparencyCurve[21] = {1.0,   0.973, 0.949, 0.918, 0.886, 0.855, 0.824,
                                          0.788, 0.753, 0.722, 0.682, 0.643, 0.604, 0.557,
                                          0.514, 0.467, 0.412, 0.349, 0.278, 0.192, 0.039};

}  // namespace

dvkShadingData::dvkShadingData(const dvkColorRec& ambient, const dvkColorRec& diffuse,
                               const dvkColorRec& specular, double shininess, double strength,
                               double transparency)
    : ambient(ambient),
      diffuse(diffuse),
      specular(specular),
      exponent(shininess * 20 + 1),
      strength(strength) {
  if (transparency != 0.0) buildBlendTable(transparency);
}

dvkShadingData::~dvkShadingData() { delete[] blendTable; }

int dvkShadingData::buildBlendTable(double t) {
  // Written so that a NaN fails it too.
  if (!(t > 0.0 && t <= 1.0)) return 1;
  auto* table = new (std::nothrow) unsigned char[blendTableSize];
  if (!table) return 1;
  // Changed only after the checks and the allocation succeed, so a failed call keeps the old table
  // and transparency.
  transparency = t;
  delete[] blendTable;
  blendTable = table;

  // At t = 0.5 the destination weight is 137.5 / 255, about 0.539, and the source weight 0.682:
  // source 200 over destination 100 gives 190, stored at 100 * 256 + 200.
  double destinationWeight = (235 * t + 20) / 255;
  int k = static_cast<int>(20 * t);
  double f = 20 * t - k;
  // At t = 1, k is 20 and f 0: the entry past the curve is never read.
  double sourceWeight =
      k < 20 ? transparencyCurve[k] + f * (transparencyCurve[k + 1] - transparencyCurve[k])
             : transparencyCurve[20];
  for (int d = 0; d < 256; ++d) {
    for (int s = 0; s < 256; ++s) {
      int blended = static_cast<int>(s * sourceWeight + d * destinationWeight);
      // The two weights can add up to more than 1, so bright pairs are capped at 255 instead of
      // wrapping round.
      blendTable[d * 256 + s] = static_cast<unsigned char>(std::min(255, blended));
    }
  }
  return 0;
}
