/*
 * Takes a target point from its own data through a parent's target link into camera space, as
 * localTarget, target and eyeTarget. Tracks must be applied before links, and links before
 * toCameraSpace, or a later stage works from an outdated point.
 */
#include "engine/scene/projector.h"

#include "engine/scene/camera.h"

// localTarget copies target, which works because target is declared earlier in the class and so is
// initialised first.
dvkProjector::dvkProjector(double targetX, double targetY, double targetZ, double rollDegrees,
                           double fovDegrees)
    : target(targetX, targetY, targetZ),
      roll(rollDegrees),
      fov(fovDegrees),
      frustum(0, 0),
      localTarget(target) {}

dvkProjector::dvkProjector(const mthVector* targetPoint, double rollDegrees, double fovDegrees)
    : target(*targetPoint),
      roll(rollDegrees),
      fov(fovDegrees),
      frustum(0, 0),
      localTarget(target) {}

dvkProjector::~dvkProjector() = default;

void dvkProjector::toCameraSpace(dvkCamera* camera) {
  eyeTarget = camera->matrix.transform(target);
}

void dvkProjector::linkChild(dvkChild* child, const mthMatrix* parentMatrix) {
  if (child->chldType != chldTarget) return;
  // The link holds a dvkObject, which is unrelated to dvkProjector, so only a runtime cast can
  // cross over; it gives null for an object without a target, such as a mesh.
  auto* projector = dynamic_cast<dvkProjector*>(child->object);
  if (projector == nullptr) return;
  projector->target = parentMatrix->transform(projector->localTarget);
}

void dvkProjector::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  switch (track->trkType) {
    case trkTarget:
      track->evaluateVector(time, secondsPerFrame, &localTarget);
      target = localTarget;
      break;
    case trkRoll:
      track->evaluateDouble(time, secondsPerFrame, &roll);
      break;
    case trkFov:
      track->evaluateDouble(time, secondsPerFrame, &fov);
      break;
    // Other types are ignored because a spot light offers every track to this base as well.
    default:
      break;
  }
}
