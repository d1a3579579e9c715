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
  // A normal goes by the inverse transpose of m. Under one scale that is, once normalised,
  // just m's unit rows, which stay the rule there so that such meshes cull to the bit as they
  // always have. Within the tolerance of that test the two rules agree far inside the 1% by
  // which the side planes are widened.
  if (m->scalesUniformly()) {
    mthMatrix rotation = *m;
    rotation.setTranslation(mthVector(0, 0, 0));
    rotation.normalizeRows();
    for (int i = 0; i < planeCount; ++i) {
      mthPlane& plane = planes[i];
      mthVector point = m->transform(mthVector(plane.point[0], plane.point[1], plane.point[2]));
      mthVector normal =
          rotation.rotate(mthVector(plane.normal[0], plane.normal[1], plane.normal[2]));
      plane.set(normal, point);
    }
    return;
  }
  // A mesh flattened onto a plane or a line makes m of rank 1 or 0, whose inverse comes out
  // zero: zero normals, planes that keep everything, as does a normal that cannot be measured.
  mthMatrix inverse = m->inverse();
  for (int i = 0; i < planeCount; ++i) {
    mthPlane& plane = planes[i];
    mthVector point = m->transform(mthVector(plane.point[0], plane.point[1], plane.point[2]));
    double normal[3];
    for (int j = 0; j < 3; ++j)
      normal[j] = double(plane.normal[0]) * inverse.m[j][0] +
                  double(plane.normal[1]) * inverse.m[j][1] +
                  double(plane.normal[2]) * inverse.m[j][2];
    double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    mthVector unit;
    if (length > 0 && std::isfinite(length))
      unit = mthVector(normal[0] / length, normal[1] / length, normal[2] / length);
    plane.set(unit, point);
  }
}
