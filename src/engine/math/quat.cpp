/*
 * Turns an angle and axis into a rotation quaternion, blends two quaternions along an arc, and
 * takes the logarithm of the step from one to another. Results are not normalised here, and slerp
 * and logDifference expect unit inputs, since they read the dot product as a cosine.
 */
#include "quat.h"

#include <numbers>

void mthQuaternion::setAngleAxis(double angle, double ax, double ay, double az) {
  double s = std::sin(angle / 2);
  w = static_cast<float>(std::cos(angle / 2));
  x = static_cast<float>(static_cast<float>(ax) * s);
  y = static_cast<float>(static_cast<float>(ay) * s);
  z = static_cast<float>(static_cast<float>(az) * s);
}

void mthQuaternion::multiply(const mthQuaternion& b) { *this = *this * b; }

mthQuaternion mthQuaternion::slerp(const mthQuaternion& a, const mthQuaternion& b, double t,
                                   double spins) {
  double d = dot(a, b);
  double s0, s1;
  if (1 - std::fabs(d) >= 1e-6) {
    double omega = std::acos(d);
    // Whole spins still end on b or its negative: at t = 1, s0 comes to 0 and s1 to 1 or -1.
    double phi = omega + spins * std::numbers::pi;
    double sinOmega = std::sin(omega);
    s0 = std::sin(omega - t * phi) / sinOmega;
    s1 = std::sin(t * phi) / sinOmega;
  } else {
    // Nearly equal or opposite: sin(omega) is too small to divide by.
    s0 = 1 - t;
    s1 = t;
  }
  return {s0 * a.w + s1 * b.w, s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z};
}

mthQuaternion mthQuaternion::logDifference(const mthQuaternion& a, const mthQuaternion& b) {
  double len = a.length();
  double f = len == 0 ? 1.0 : 1.0 / len;
  mthQuaternion inverse(a.w * f, -a.x * f, -a.y * f, -a.z * f);
  mthQuaternion p = inverse * b;
  double s = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
  double d = dot(a, b);
  // A negative d gives a negative theta: 120 degrees comes out as -60.
  double theta = d != 0 ? std::atan(s / d) : std::numbers::pi / 2;
  double scale = s != 0 ? theta / s : theta;
  return {0, scale * p.x, scale * p.y, scale * p.z};
}
