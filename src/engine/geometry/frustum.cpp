#include "engine/geometry/frustum.h"

#include <cmath>
#include <numbers>

dvkFrustum::dvkFrustum(double fovDegrees, double aspect) { setup(fovDegrees, aspect); }

void dvkFrustum::setup(double fovDegrees, double aspect) {
  double half = fovDegrees * 0.5 * 0.005555555555555555 * std::numbers::pi;
  double ch = std::cos(half);
  // Widened by 1% so that a face along a screen edge is never lost to rounding.
  double sh = std::sin(half) * 1.01;
  const mthVector eye(0, 0, 0);
  mthVector normals[4] = {{ch, 0, sh}, {-ch, 0, sh}, {0, -ch, aspect * sh}, {0, ch, aspect * sh}};
  for (int i = 0; i < 4; ++i) {
    normals[i].normalize();
    planes[i].set(normals[i], eye);
  }
  planes[4].set(mthVector(0, 0, 1), mthVector(0, 0, 0.1f));
}

bool dvkFrustum::sphereVisible(const mthVector* centre, double radius) const {
  for (int i = 0; i < planeCount; ++i)
    if (planes[i].signedDistance(*centre) < -radius) return false;
  return true;
}

void dvkFrustum::transform(const mthMatrix* m) {
  // Under one scale the normals take m's unit rows, the rule such meshes have always been
  // culled by, to the bit; within the tolerance of that test the rule of the inverse transpose
  // agrees far inside the 1% by which the side planes are widened. A mesh flattened onto a
  // line or a point gets zero normals: planes that keep everything.
  bool toUnit;
  mthMatrix normals = m->normalMatrix(&toUnit);
  for (int i = 0; i < planeCount; ++i) {
    mthPlane& plane = planes[i];
    mthVector point = m->transform(mthVector(plane.point[0], plane.point[1], plane.point[2]));
    mthVector normal = normals.rotate(mthVector(plane.normal[0], plane.normal[1], plane.normal[2]));
    if (toUnit) normal.normalize();
    plane.set(normal, point);
  }
}
