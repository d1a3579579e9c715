// The view frustum: four side planes through the eye and the near plane z = 0.1, inside being
// the side where normal . p + distance >= 0. There is no far plane.
#pragma once

#include "engine/math/matrix.h"
#include "engine/math/plane.h"
#include "engine/math/vector.h"

class dvkFrustum {
 public:
  dvkFrustum(double fovDegrees, double aspect);

  // aspect: the vertical extent of the view relative to the horizontal one.
  void setup(double fovDegrees, double aspect);
  // False only when the sphere lies wholly outside one plane; touching counts as inside.
  bool sphereVisible(const mthVector* centre, double radius) const;
  // Moves the planes by m: points with translation, normals by the inverse transpose of m,
  // then to unit length.
  void transform(const mthMatrix* m);

  mthPlane planes[6];
  int planeCount = 5;  // the sixth plane is never filled
};
