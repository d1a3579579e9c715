// The part that cameras and spot lights share: a target point with its camera-space image,
// roll and field of view with their tracks, and a view frustum. Its three operations have
// the names and arguments of dvkObject's, so that one override serves both bases.
#pragma once

#include "engine/geometry/frustum.h"
#include "engine/keyframe/track.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "engine/scene/child.h"

class dvkCamera;

class dvkProjector {
 public:
  dvkProjector(double targetX, double targetY, double targetZ, double rollDegrees,
               double fovDegrees);
  dvkProjector(const mthVector* targetPoint, double rollDegrees, double fovDegrees);
  virtual ~dvkProjector();

  virtual void toCameraSpace(dvkCamera* camera);
  // A target link moves the child's target by m.
  virtual void linkChild(dvkChild* child, const mthMatrix* parentMatrix);
  // Target, roll and field-of-view tracks.
  virtual void applyTrack(kfrTrack* track, double time, double secondsPerFrame);

  mthVector target;  // world space, after the parent links of the frame
  mthVector eyeTarget;
  double roll;  // degrees
  double fov;   // horizontal, degrees
  double distance = 0;
  double aspect = 0;
  dvkFrustum frustum;
  // The target of the object's own data (constructor or target track), from which a target
  // link derives `target` anew every frame.
  mthVector localTarget;
};
