/*
 * Stores a plane's normal and point as given, without normalising, and derives its distance.
 */
#include "plane.h"

void mthPlane::set(const mthVector& unitNormal, const mthVector& onPlane) {
  normal[0] = unitNormal.x;
  normal[1] = unitNormal.y;
  normal[2] = unitNormal.z;
  point[0] = onPlane.x;
  point[1] = onPlane.y;
  point[2] = onPlane.z;
  distance = -mthVector::dot(unitNormal, onPlane);
}
