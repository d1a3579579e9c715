/*
 * Checks that a plane measures signed distance as normal · p + distance, and that the vector
 * helpers follow the right hand and leave a zero vector alone.
 */
#include "engine/math/plane.h"

#include <gtest/gtest.h>

namespace {

TEST(Plane, DefaultAndSignedDistance) {
  mthPlane plane;
  EXPECT_EQ(plane.normal[2], 1);
  EXPECT_EQ(plane.normal[0], 0);
  EXPECT_EQ(plane.distance, 0);
  EXPECT_EQ(plane.signedDistance({4, 5, -2}), -2);

  plane.set({0, 1, 0}, {7, 3, 1});
  // The point lies on the plane, so distance is -(0 * 7 + 1 * 3 + 0 * 1) = -3.
  EXPECT_EQ(plane.distance, -3);
  EXPECT_EQ(plane.point[0], 7);
  EXPECT_EQ(plane.signedDistance({0, 5, 0}), 2);
  EXPECT_EQ(plane.signedDistance({0, 3, 9}), 0);
}

TEST(Vector, CrossFollowsTheRightHandAndNormalizeKeepsZero) {
  mthVector z = mthVector::cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(z.z, 1);
  EXPECT_EQ(z.x, 0);
  mthVector v(0, 3, 4);
  EXPECT_EQ(v.length(), 5);
  v.normalize();
  EXPECT_FLOAT_EQ(v.y, 0.6f);
  mthVector zero;
  zero.normalize();
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.length(), 0);
}

}  // namespace
