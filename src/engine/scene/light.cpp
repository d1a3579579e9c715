/*
 * Prepares lights for the mesh lighting, which reads their camera-space position, colour and
 * precomputed range values. A light with a range is first tested against the view frustum. A spot
 * light passes tracks, links and the camera transform to both of its bases, each of which acts
 * only on the kinds it knows.
 */
#include "engine/scene/light.h"

#include "engine/scene/camera.h"

// With an inner range of 100 and an outer of 300 the inverse width is 0.005, so at distance 250
// the mesh lighting scales by 1 - 150 * 0.005 = 0.25. The squared and inverse values are computed
// only here and do not follow later changes to the ranges.
dvkOmniLight::dvkOmniLight(const char* objectName, const mthVector* lightPosition,
                           const dvkRGB_Float* lightColour, double lightMultiplier, bool attenuate,
                           double inner, double outer)
    : dvkObject(objectName, lightPosition, objLight),
      innerRange(inner),
      outerRange(outer),
      outerRangeSquared(outer * outer),
      multiplier(lightMultiplier),
      inverseRangeWidth(outer > inner ? 1 / (outer - inner) : 0),
      colour(*lightColour) {
  if (attenuate) flags |= flagAttenuate;
}

dvkOmniLight::~dvkOmniLight() = default;

bool dvkOmniLight::isVisible(dvkCamera* camera) {
  if (!attenuates()) return true;
  // Transformed here because eyePosition is not set for this frame until after the visibility
  // pass.
  mthVector centre = camera->matrix.transform(position);
  if (camera->frustum.sphereVisible(&centre, outerRange))
    frameFlags &= ~frameHidden;
  else
    frameFlags |= frameHidden;
  // The scene picks its lights by the flag and its camera-space objects by this result, so the two
  // must agree.
  return (frameFlags & frameHidden) == 0;
}

namespace {

double clampChannel(double value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return value;
}

}  // namespace

void dvkOmniLight::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  if (track->trkType != trkColor) {
    dvkObject::applyTrack(track, time, secondsPerFrame);
    return;
  }
  mthVector value(0, 0, 0);
  track->evaluateVector(time, secondsPerFrame, &value);
  // Channels are clamped separately: (300, 128, -5) becomes (255, 128, 0).
  colour = dvkRGB_Float(clampChannel(value.x), clampChannel(value.y), clampChannel(value.z));
}

dvkSpotLight::dvkSpotLight(const char* objectName, const mthVector* lightPosition,
                           const mthVector* targetPoint, const dvkRGB_Float* lightColour,
                           double lightMultiplier, bool attenuate, double inner, double outer,
                           double hotspotAngle, double falloffAngle)
    : dvkOmniLight(objectName, lightPosition, lightColour, lightMultiplier, attenuate, inner,
                   outer),
      dvkProjector(targetPoint, 0, 0),
      hotspot(hotspotAngle),
      falloff(falloffAngle) {}

dvkSpotLight::~dvkSpotLight() = default;

// No track type is handled by both bases, so the order of the two calls does not matter.
void dvkSpotLight::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  dvkProjector::applyTrack(track, time, secondsPerFrame);
  dvkOmniLight::applyTrack(track, time, secondsPerFrame);
}

void dvkSpotLight::toCameraSpace(dvkCamera* camera) {
  dvkObject::toCameraSpace(camera);
  dvkProjector::toCameraSpace(camera);
}

void dvkSpotLight::linkChild(dvkChild* child, const mthMatrix* parentMatrix) {
  dvkObject::linkChild(child, parentMatrix);
  dvkProjector::linkChild(child, parentMatrix);
}
