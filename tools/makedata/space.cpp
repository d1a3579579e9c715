/*
 * Vector and quaternion arithmetic: axisAngle builds a rotation, operator* chains rotations and
 * rotate applies them to points.
 */
#include "space.h"

SVec3 normalized(const SVec3& a) {
  double size = length(a);
  return size > 0 ? a * (1.0 / size) : a;
}

SVec3 lerp(const SVec3& a, const SVec3& b, double t) { return a + (b - a) * t; }

SQuat axisAngle(const SVec3& axis, double radians) {
  SVec3 unit = normalized(axis);
  // Half the angle, because rotate multiplies by the quaternion on both sides.
  double s = std::sin(radians * 0.5);
  return {std::cos(radians * 0.5), unit.x * s, unit.y * s, unit.z * s};
}

SQuat operator*(const SQuat& a, const SQuat& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

SQuat conjugate(const SQuat& q) { return {q.w, -q.x, -q.y, -q.z}; }

SVec3 rotate(const SQuat& q, const SVec3& p) {
  // For a unit q the conjugate is the inverse, so lengths are kept.
  SQuat turned = q * SQuat{0, p.x, p.y, p.z} * conjugate(q);
  return {turned.x, turned.y, turned.z};
}
