// Point lights. An omni light has a colour, an intensity multiplier and an optional range
// (attenuation between an inner and an outer distance, and culling by its outer sphere). A
// spot light adds a target, hotspot and falloff, which the lighting does not use: it shines
// like an omni light.
#pragma once

#include "engine/material/rgbfloat.h"
#include "engine/scene/object.h"
#include "engine/scene/projector.h"

class dvkOmniLight : public dvkObject {
 public:
  dvkOmniLight(const char* objectName, const mthVector* lightPosition,
               const dvkRGB_Float* lightColour, double lightMultiplier, bool attenuate,
               double inner, double outer);
  ~dvkOmniLight() override;

  // Without range always true. With range: false, and marked hidden, when the outer sphere
  // lies outside the view frustum.
  bool isVisible(dvkCamera* camera) override;
  // Colour tracks, kept within 0..255; then the position track.
  void applyTrack(kfrTrack* track, double time, double secondsPerFrame) override;

  bool attenuates() const { return (flags & flagAttenuate) != 0; }

  double innerRange;
  double outerRange;
  double outerRangeSquared;
  double multiplier;
  // 0 when the ranges are equal (or inverted): the light then ends in a hard cut-off at the
  // outer range instead of fading over no width.
  double inverseRangeWidth;
  dvkRGB_Float colour;
};

class dvkSpotLight : public dvkOmniLight, public dvkProjector {
 public:
  dvkSpotLight(const char* objectName, const mthVector* lightPosition, const mthVector* targetPoint,
               const dvkRGB_Float* lightColour, double lightMultiplier, bool attenuate,
               double inner, double outer, double hotspotAngle, double falloffAngle);
  ~dvkSpotLight() override;

  void applyTrack(kfrTrack* track, double time, double secondsPerFrame) override;
  void toCameraSpace(dvkCamera* camera) override;
  void linkChild(dvkChild* child, const mthMatrix* parentMatrix) override;

  double hotspot;
  double falloff;
};
