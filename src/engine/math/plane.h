// A plane as the frustum builds it and the clipper reads it: unit normal, a point on it, and
// distance = -normal . point, so that normal . v + distance is positive on the normal's side.
#pragma once

#include "engine/math/vector.h"

class mthPlane {
 public:
  mthPlane() = default;
  mthPlane(const mthVector& unitNormal, const mthVector& onPlane) { set(unitNormal, onPlane); }

  void set(const mthVector& unitNormal, const mthVector& onPlane);
  // Evaluated in double: the clipper's inside test depends on its sign.
  double signedDistance(const mthVector& v) const {
    return double(normal[0]) * v.x + double(normal[1]) * v.y + double(normal[2]) * v.z + distance;
  }

  float normal[3] = {0, 0, 1};
  float point[3] = {0, 0, 0};
  double distance = 0;
};
