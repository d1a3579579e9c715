#include "engine/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

void expectQuat(const mthQuaternion& got, double w, double x, double y, double z, const char* what,
                double tolerance = 1e-6) {
  EXPECT_NEAR(got.w, w, tolerance) << what;
  EXPECT_NEAR(got.x, x, tolerance) << what;
  EXPECT_NEAR(got.y, y, tolerance) << what;
  EXPECT_NEAR(got.z, z, tolerance) << what;
}

mthQuaternion aboutZ(double angle) {
  mthQuaternion q;
  q.setAngleAxis(angle, 0, 0, 1);
  return q;
}

TEST(Quaternion, HamiltonProductsOfTheUnits) {
  const mthQuaternion one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
  struct {
    mthQuaternion a, b;
    double w, x, y, z;
    const char* name;
  } cases[] = {
      {i, j, 0, 0, 0, 1, "ij = k"}, {j, i, 0, 0, 0, -1, "ji = -k"}, {j, k, 0, 1, 0, 0, "jk = i"},
      {k, i, 0, 0, 1, 0, "ki = j"}, {i, i, -1, 0, 0, 0, "ii = -1"}, {one, k, 0, 0, 0, 1, "1k = k"},
  };
  for (auto& c : cases) {
    mthQuaternion product = c.a;
    product.multiply(c.b);
    expectQuat(product, c.w, c.x, c.y, c.z, c.name, 0);
  }
  // Composing two quarter turns makes a half turn.
  mthQuaternion q = aboutZ(pi / 2);
  q.multiply(aboutZ(pi / 2));
  expectQuat(q, 0, 0, 0, 1, "two quarter turns");
}

TEST(Quaternion, AngleAxisKeepsTheAxisLength) {
  mthQuaternion q;
  q.setAngleAxis(pi, 0, 2, 0);
  expectQuat(q, 0, 0, 2, 0, "axis of length 2");
}

TEST(Quaternion, SlerpEndsSpinsAndFallback) {
  mthQuaternion a = aboutZ(0), b = aboutZ(pi / 2);
  double c8 = std::cos(pi / 8), s8 = std::sin(pi / 8);
  struct {
    double t, spins, w, z;
    const char* name;
  } cases[] = {
      {0, 0, 1, 0, "t 0 is a"},
      {1, 0, std::cos(pi / 4), std::sin(pi / 4), "t 1 is b"},
      {0.5, 0, c8, s8, "halfway"},
      // One spin adds half a turn of the quaternion: the path runs the other way round,
      // through the opposite of the halfway point, and ends on -b (the same rotation).
      {0.5, 1, std::cos(5 * pi / 8), std::sin(5 * pi / 8), "halfway, one spin"},
      {1, 1, -std::cos(pi / 4), -std::sin(pi / 4), "end, one spin"},
      {0.5, -1, std::cos(-3 * pi / 8), std::sin(-3 * pi / 8), "halfway, minus one spin"},
  };
  for (auto& c : cases)
    expectQuat(mthQuaternion::slerp(a, b, c.t, c.spins), c.w, 0, 0, c.z, c.name);

  // Equal or opposite inputs blend linearly: no division by sin(0).
  mthQuaternion q = aboutZ(1.0);
  expectQuat(mthQuaternion::slerp(q, q, 0.3, 2), q.w, 0, 0, q.z, "equal inputs");
  mthQuaternion minus(-q.w, 0, 0, -q.z);
  expectQuat(mthQuaternion::slerp(q, minus, 0.5, 0), 0, 0, 0, 0, "opposite inputs");
  // No hemisphere flip: a negative dot product takes the long way.
  mthQuaternion far = mthQuaternion::slerp(a, aboutZ(1.5 * pi), 0.5, 0);
  EXPECT_NEAR(std::atan2(far.z, far.w), 3 * pi / 8, 1e-6);
}

TEST(Quaternion, LogDifferenceAndExp) {
  mthQuaternion q = aboutZ(0.7);
  q.multiply(mthQuaternion(std::cos(0.2), std::sin(0.2), 0, 0));
  expectQuat(mthQuaternion::logDifference(q, q), 0, 0, 0, 0, "log(q^-1 q)");

  mthQuaternion a = aboutZ(0), b = aboutZ(pi / 2);
  expectQuat(mthQuaternion::logDifference(a, b), 0, 0, 0, pi / 4, "quarter turn");
  // b and -b are one rotation; the plain atan gives both the short logarithm.
  mthQuaternion minusB(-b.w, -b.x, -b.y, -b.z);
  expectQuat(mthQuaternion::logDifference(a, minusB), 0, 0, 0, pi / 4, "other hemisphere");
  // Perpendicular: d = 0 takes pi/2.
  expectQuat(mthQuaternion::logDifference(a, mthQuaternion(0, 0, 1, 0)), 0, 0, pi / 2, 0,
             "perpendicular");

  expectQuat(mthQuaternion::exp({0, 0, 0, pi / 4}), b.w, 0, 0, b.z, "exp");
  expectQuat(mthQuaternion::exp({5, 0, 0, 0}), 1, 0, 0, 0, "exp of zero ignores w", 0);
  mthQuaternion round = mthQuaternion::exp(mthQuaternion::logDifference(mthQuaternion(), q));
  expectQuat(round, q.w, q.x, q.y, q.z, "exp(log q)");
}

TEST(Quaternion, NormalizeMapsZeroToTheIdentity) {
  mthQuaternion q(0, 3, 0, 4);
  q.normalize();
  expectQuat(q, 0, 0.6, 0, 0.8, "3-4-5");
  mthQuaternion zero(0, 0, 0, 0);
  zero.normalize();
  expectQuat(zero, 1, 0, 0, 0, "zero", 0);
}

}  // namespace
