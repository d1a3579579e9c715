// Points, directions and orientations of the scenes, in the engine's axes: x right, y up, z away
// from a camera that looks along +z. The project writer turns them into 3D Studio's z-up order.
#pragma once

#include <cmath>

struct SVec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

inline SVec3 operator+(const SVec3& a, const SVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline SVec3 operator-(const SVec3& a, const SVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline SVec3 operator-(const SVec3& a) { return {-a.x, -a.y, -a.z}; }
inline SVec3 operator*(const SVec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline SVec3 operator*(double s, const SVec3& a) { return a * s; }
inline double dot(const SVec3& a, const SVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline SVec3 cross(const SVec3& a, const SVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const SVec3& a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero.
SVec3 normalized(const SVec3& a);
SVec3 lerp(const SVec3& a, const SVec3& b, double t);

// The normal the engine gives a face with corners a, b, c: (c - b) x (b - a). The face is drawn
// only from the side this normal points to.
inline SVec3 frontNormal(const SVec3& a, const SVec3& b, const SVec3& c) {
  return cross(c - b, b - a);
}

// A rotation as a unit quaternion; it turns a point p into q p q*, the way the engine's
// rotation matrices do.
struct SQuat {
  double w = 1;
  double x = 0;
  double y = 0;
  double z = 0;
};

SQuat axisAngle(const SVec3& axis, double radians);
// a after b: rotates by b first, then by a.
SQuat operator*(const SQuat& a, const SQuat& b);
SQuat conjugate(const SQuat& q);
SVec3 rotate(const SQuat& q, const SVec3& p);
