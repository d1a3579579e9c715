// The rotation quaternion (w, x, y, z), scalar part first. Floats stored, arithmetic in double.
#pragma once

#include <cmath>

class mthQuaternion {
 public:
  mthQuaternion() = default;
  mthQuaternion(double qw, double qx, double qy, double qz)
      : w(static_cast<float>(qw)),
        x(static_cast<float>(qx)),
        y(static_cast<float>(qy)),
        z(static_cast<float>(qz)) {}

  // The axis is not normalised: a non-unit axis gives a non-unit quaternion.
  void setAngleAxis(double angle, double ax, double ay, double az);
  // this = this * b (Hamilton product).
  void multiply(const mthQuaternion& b);

  // Spherical interpolation with `spins` extra half turns of the quaternion. No hemisphere
  // flip, and the result is not normalised.
  static mthQuaternion slerp(const mthQuaternion& a, const mthQuaternion& b, double t,
                             double spins);
  // log(a^-1 b) as a pure quaternion. The angle comes from a plain atan, so it lies in
  // (-pi/2, pi/2): opposite hemispheres give the logarithm of the shorter path.
  static mthQuaternion logDifference(const mthQuaternion& a, const mthQuaternion& b);

  // exp of the pure quaternion (0, x, y, z); the w of v is ignored.
  static mthQuaternion exp(const mthQuaternion& v) {
    double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (!(len > 0)) return {1, v.x, v.y, v.z};
    double f = std::sin(len) / len;
    return {std::cos(len), f * v.x, f * v.y, f * v.z};
  }

  static double dot(const mthQuaternion& a, const mthQuaternion& b) {
    return double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  }

  double length() const { return std::sqrt(dot(*this, *this)); }

  // A quaternion of length exactly 0 becomes the identity.
  void normalize() {
    double len = length();
    if (len == 0) {
      *this = {1, 0, 0, 0};
      return;
    }
    double f = 1.0 / len;
    *this = {w * f, x * f, y * f, z * f};
  }

  friend mthQuaternion operator*(const mthQuaternion& a, const mthQuaternion& b) {
    double aw = a.w, ax = a.x, ay = a.y, az = a.z;
    double bw = b.w, bx = b.x, by = b.y, bz = b.z;
    return {aw * bw - (ax * bx + ay * by + az * bz), aw * bx + ax * bw + ay * bz - az * by,
            aw * by + ay * bw + az * bx - ax * bz, aw * bz + az * bw + ax * by - ay * bx};
  }

  float w = 1, x = 0, y = 0, z = 0;
};
