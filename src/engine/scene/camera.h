// The camera: looks from its position at its target, rolled about the view direction, with a
// horizontal field of view. Once per frame `update` rebuilds the world-to-camera matrix (the
// object's `matrix`), the projection and the view frustum, which every later stage reads.
// Camera space: x right, y up, z along the view; (x, y, z) is drawn at
// (centreX + x * scaleX / z, centreY - y * scaleY / z).
#pragma once

#include "engine/scene/object.h"
#include "engine/scene/projector.h"

class dvkCamera : public dvkObject, public dvkProjector {
 public:
  // Fields of view are kept inside this range, where the projection stays finite.
  static constexpr double minFov = 0.01;
  static constexpr double maxFov = 179.99;

  dvkCamera(const char* objectName, double positionX, double positionY, double positionZ,
            double targetX, double targetY, double targetZ, double rollDegrees, double fovDegrees);
  ~dvkCamera() override;

  void setViewport(double width, double height, double viewAspect);
  void update();

  void toCameraSpace(dvkCamera* camera) override;
  void resetFrame() override;
  bool isVisible(dvkCamera* camera) override;
  void applyTrack(kfrTrack* track, double time, double secondsPerFrame) override;
  // A position link moves the child by this camera's position (not by a matrix).
  void linkChild(dvkChild* child, const mthMatrix* parentMatrix) override;

  double viewWidth = 0, viewHeight = 0;
  double centreX = 0, centreY = 0;
  double scaleX = 0, scaleY = 0;
  double invScaleX = 0, invScaleY = 0;
  double tanHalfFov = 0;
  double yaw = 0, pitch = 0, bank = 0;  // radians, of the last update
};
