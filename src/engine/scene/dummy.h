// A transform node: pivot, scale, rotation and the object-to-world matrix that it rebuilds
// from its tracks every frame and that its parent's full link then composes with its own.
#pragma once

#include "engine/math/quat.h"
#include "engine/scene/object.h"

class dvkDummy : public dvkObject {
 public:
  dvkDummy(const char* objectName, dvkObjectType objectType);
  ~dvkDummy() override;

  // Tracks, then worldMatrix = scale x rotation, moved to position.
  void animate(double time, double secondsPerFrame) override;
  bool isVisible(dvkCamera* camera) override;
  void applyTrack(kfrTrack* track, double time, double secondsPerFrame) override;
  // Uses the dummy's worldMatrix as the parent matrix, not the argument.
  void linkChild(dvkChild* child, const mthMatrix* parentMatrix) override;

  mthVector pivot;
  mthVector scale;  // (0, 0, 0) without a scale track: every point collapses onto position
  mthQuaternion rotation;
  mthMatrix worldMatrix;
  uint8_t hidden = 0;  // the hide track's value
};
