#include "engine/scene/camera.h"

#include <cmath>

namespace {

constexpr double degrees = 0.017453292519943295;

}  // namespace

dvkCamera::dvkCamera(const char* objectName, double positionX, double positionY, double positionZ,
                     double targetX, double targetY, double targetZ, double rollDegrees,
                     double fovDegrees)
    : dvkObject(objectName, positionX, positionY, positionZ, objCamera),
      dvkProjector(targetX, targetY, targetZ, rollDegrees, fovDegrees) {}

dvkCamera::~dvkCamera() = default;

void dvkCamera::setViewport(double width, double height, double viewAspect) {
  aspect = viewAspect;
  viewWidth = width;
  viewHeight = height;
  centreX = width * 0.5 - 0.5;
  centreY = height * 0.5 - 0.5;
}

void dvkCamera::update() {
  mthVector dir = target - position;
  distance = dir.length();
  // A lens or a key can give 0 or 180 degrees and beyond, where the tangent is 0 or infinite.
  double angle = fov;
  if (!(angle >= minFov))
    angle = minFov;
  else if (angle > maxFov)
    angle = maxFov;
  tanHalfFov = std::tan(angle * 0.5 * degrees);
  scaleX = viewWidth / (2 * tanHalfFov);
  scaleY = viewHeight / (2 * tanHalfFov * aspect);
  invScaleX = 1 / scaleX;
  invScaleY = 1 / scaleY;

  // A target on the position gives no direction: the camera keeps looking the way it did
  // (along +z before any direction was known).
  if (distance > 0 && std::isfinite(distance)) {
    yaw = -std::atan2(dir.x, dir.z);
    // Rounding can take the ratio just past 1, where arcsin has no value.
    pitch = std::asin(std::fmin(1.0, std::fmax(-1.0, dir.y / distance)));
  }
  if (std::isfinite(roll)) bank = -roll * degrees;

  double ca = std::cos(yaw), sa = std::sin(yaw);
  double cb = std::cos(pitch), sb = std::sin(pitch);
  double cr = std::cos(bank), sr = std::sin(bank);
  const double rows[3][3] = {{ca * cr + sa * sb * sr, sa * sb * cr - ca * sr, -sa * cb},
                             {cb * sr, cb * cr, sb},
                             {sa * cr - ca * sb * sr, -ca * sb * cr - sa * sr, ca * cb}};
  double moved[3];
  for (int j = 0; j < 3; ++j)
    moved[j] = -(position.x * rows[0][j] + position.y * rows[1][j] + position.z * rows[2][j]);
  matrix.set12(rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2], rows[2][0],
               rows[2][1], rows[2][2], moved[0], moved[1], moved[2]);
  frustum.setup(angle, aspect);
}

void dvkCamera::toCameraSpace(dvkCamera*) {}

void dvkCamera::resetFrame() {}

bool dvkCamera::isVisible(dvkCamera*) { return true; }

void dvkCamera::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  dvkObject::applyTrack(track, time, secondsPerFrame);
  dvkProjector::applyTrack(track, time, secondsPerFrame);
}

void dvkCamera::linkChild(dvkChild* child, const mthMatrix* parentMatrix) {
  if (child->chldType == chldPosition) {
    dvkObject* object = child->object;
    object->position = object->localPosition + position;
  }
  dvkProjector::linkChild(child, parentMatrix);
}
