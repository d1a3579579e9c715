/*
 * Checks a camera and its view frustum against projections worked out by hand and against
 * properties that must hold for random input. A camera test builds a camera from a position and a
 * target, gives it a viewport and calls update, then sends world points through the matrix and
 * looks at where they land. The frustum tests work on the planes directly: which points and
 * spheres count as visible, and what moving the planes with a matrix does to them. The random
 * generators have fixed seeds, so a failing iteration comes back with the same values.
 */
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/geometry/frustum.h"
#include "engine/keyframe/key.h"

namespace {

constexpr double pi = 3.141592653589793;

dvkCamera makeCamera(const mthVector& position, const mthVector& target, double roll = 0,
                     double fov = 60) {
  return dvkCamera("cam", position.x, position.y, position.z, target.x, target.y, target.z, roll,
                   fov);
}

// The viewport is set before update, so that the scales and the centre read by the tests belong to
// 320 by 240. A test that changes the camera later has to call update again.
void prepare(dvkCamera& camera) {
  camera.setViewport(320, 240, 0.75);
  camera.update();
}

// The camera-space image of a world point.
mthVector view(const dvkCamera& camera, const mthVector& p) { return camera.matrix.transform(p); }

// The perspective divide is done by hand here, so eye.z must not be 0.
double screenX(const dvkCamera& camera, const mthVector& eye) {
  return camera.centreX + eye.x * camera.scaleX / eye.z;
}

// Half the width over the tangent is 160 / 0.57735 = 277.128, and half the height over the tangent
// times the aspect, 120 / (0.57735 * 0.75), is the same number. The centre is (320 - 1) / 2 =
// 159.5 because pixels count from 0.
TEST(Camera, SixtyDegreesOnTheFullTargetGivesSquarePixels) {
  dvkCamera camera = makeCamera({0, 0, 0}, {0, 0, 1});
  prepare(camera);
  EXPECT_NEAR(camera.tanHalfFov, 0.57735, 1e-5);
  EXPECT_NEAR(camera.scaleX, 277.128, 1e-3);
  EXPECT_NEAR(camera.scaleY, 277.128, 1e-3);
  EXPECT_NEAR(camera.invScaleX, 1 / 277.128, 1e-8);
  EXPECT_DOUBLE_EQ(camera.centreX, 159.5);
  EXPECT_DOUBLE_EQ(camera.centreY, 119.5);
}

TEST(Camera, AtTheOriginLookingDownZTheViewIsTheIdentity) {
  dvkCamera camera = makeCamera({0, 0, 0}, {0, 0, 5});
  prepare(camera);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(camera.matrix.m[r][c], r == c ? 1 : 0) << r << c;
  mthVector eye = view(camera, {1, 0, 10});
  // 159.5 + 1 * 277.128 / 10 = 187.213.
  EXPECT_NEAR(screenX(camera, eye), 187.213, 1e-3);
  EXPECT_DOUBLE_EQ(camera.distance, 5);
}

TEST(Camera, AnyDirectionGivesAnOrthonormalViewThatTakesTheDirectionToZ) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-50, 50);
  std::uniform_real_distribution<double> angle(-180, 180);
  for (int i = 0; i < 200; ++i) {
    mthVector position(coordinate(random), coordinate(random), coordinate(random));
    mthVector target(coordinate(random), coordinate(random), coordinate(random));
    dvkCamera camera = makeCamera(position, target, angle(random));
    prepare(camera);
    const auto& m = camera.matrix.m;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        // The elements are floats and are widened before they are multiplied, so the error left
        // over is that of the stored matrix, which 1e-5 allows for.
        double dot =
            double(m[a][0]) * m[b][0] + double(m[a][1]) * m[b][1] + double(m[a][2]) * m[b][2];
        ASSERT_NEAR(dot, a == b ? 1 : 0, 1e-5) << i;
      }
    // Orthonormal rows alone would accept a turn in the wrong direction, so the target must also
    // land on the z axis at the camera's distance, and the position at the origin.
    mthVector eye = view(camera, target);
    ASSERT_NEAR(eye.x, 0, 1e-3) << i;
    ASSERT_NEAR(eye.y, 0, 1e-3) << i;
    ASSERT_NEAR(eye.z, camera.distance, 1e-3) << i;
    mthVector origin = view(camera, position);
    ASSERT_NEAR(origin.length(), 0, 1e-3) << i;
  }
}

TEST(Camera, LookingStraightUpOrDownHasNoYaw) {
  // A vertical direction has no horizontal part to take a yaw from, so 0 is the agreed value and
  // pitch carries the whole turn. A point 3 units along the direction must then lie at depth 3.
  for (double up : {1.0, -1.0}) {
    dvkCamera camera = makeCamera({0, 0, 0}, {0, 10 * up, 0});
    prepare(camera);
    EXPECT_DOUBLE_EQ(camera.yaw, 0);
    EXPECT_NEAR(camera.pitch, up * pi / 2, 1e-12);
    EXPECT_NEAR(view(camera, {0, 3 * up, 0}).z, 3, 1e-5);
  }
}

// Roll is given in degrees and kept as bank in radians with the opposite sign, so 90 becomes -pi /
// 2. A point one unit to the right then appears one unit up; its depth stays 10 because the turn
// is about the viewing axis.
TEST(Camera, RollTurnsTheImageAgainstItsSign) {
  dvkCamera camera = makeCamera({0, 0, 0}, {0, 0, 1}, 90);
  prepare(camera);
  EXPECT_NEAR(camera.bank, -pi / 2, 1e-12);
  mthVector eye = view(camera, {1, 0, 10});
  EXPECT_NEAR(eye.x, 0, 1e-6);
  EXPECT_NEAR(eye.y, 1, 1e-6);
  EXPECT_NEAR(eye.z, 10, 1e-6);
}

// The camera starts with roll 0 and a field of view of 60, so the values 90 and -pi / 4 have to
// come from the keys. The update comes after animate, so that the tangent is taken from the
// animated angle.
TEST(Camera, RollAndFieldOfViewTracksDriveTheProjection) {
  dvkCamera camera = makeCamera({0, 0, 0}, {0, 0, 1});
  auto* fovTrack = new kfrTrack(trkFov);
  fovTrack->add(new kfrDoubleKey(90, 0, 0, 0, 0, 0, 0));
  camera.addTrack(fovTrack);
  auto* rollTrack = new kfrTrack(trkRoll);
  rollTrack->add(new kfrDoubleKey(45, 0, 0, 0, 0, 0, 0));
  camera.addTrack(rollTrack);
  camera.prepareTracks();
  camera.animate(0, 1);
  prepare(camera);
  EXPECT_DOUBLE_EQ(camera.fov, 90);
  EXPECT_NEAR(camera.tanHalfFov, 1, 1e-12);
  EXPECT_NEAR(camera.bank, -pi / 4, 1e-12);
}

TEST(Camera, ATargetOnThePositionKeepsTheLastDirection) {
  dvkCamera camera = makeCamera({0, 0, 0}, {10, 0, 0});
  prepare(camera);
  mthMatrix before = camera.matrix;
  // The difference of target and position is now zero and gives no direction, so the matrix has to
  // stay as it was, while distance still drops to 0.
  camera.target = camera.position;
  camera.update();
  EXPECT_EQ(camera.distance, 0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(camera.matrix.m[r][c], before.m[r][c]);

  // Never given a direction: it looks along +z from where it stands.
  dvkCamera fresh = makeCamera({1, 2, 3}, {1, 2, 3});
  prepare(fresh);
  mthVector eye = view(fresh, {1, 2, 13});
  EXPECT_NEAR(eye.x, 0, 1e-6);
  EXPECT_NEAR(eye.y, 0, 1e-6);
  EXPECT_NEAR(eye.z, 10, 1e-6);
}

TEST(Camera, FieldsOfViewOutsideTheOpenRangeStayFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Half of these angles have a tangent that is zero, negative or enormous, and NaN fails every
  // ordered comparison. Used as they are, they would give infinite or reversed scales, hence the
  // test for both finite and positive.
  for (double fov : {0.0, -5.0, 180.0, 200.0, 360.0, nan}) {
    dvkCamera camera = makeCamera({0, 0, 0}, {0, 0, 1}, 0, fov);
    prepare(camera);
    for (double value :
         {camera.tanHalfFov, camera.scaleX, camera.scaleY, camera.invScaleX, camera.invScaleY})
      EXPECT_TRUE(std::isfinite(value) && value > 0) << fov;
    for (int i = 0; i < camera.frustum.planeCount; ++i)
      for (float n : camera.frustum.planes[i].normal) EXPECT_TRUE(std::isfinite(n)) << fov;
  }
}

TEST(Frustum, SixtyDegreesAtAspectThreeQuarters) {
  dvkFrustum frustum(60, 0.75);
  // The side planes are one percent wider than the screen: 0.50374 / 0.86386 = 0.58313 = 1.01 *
  // tan(30 degrees), and 0.4007 / 0.91621 is 0.75 times that. The normals point inward, in the
  // order left, right, top, bottom, near.
  const float expected[5][3] = {{0.86386f, 0, 0.50374f},
                                {-0.86386f, 0, 0.50374f},
                                {0, -0.91621f, 0.4007f},
                                {0, 0.91621f, 0.4007f},
                                {0, 0, 1}};
  for (int i = 0; i < 5; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(frustum.planes[i].normal[c], expected[i][c], 1e-4);
  // The side planes pass through the eye, so their distance is 0. The near plane's -0.1 makes its
  // signed distance z - 0.1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frustum.planes[i].distance, 0);
  EXPECT_NEAR(frustum.planes[4].distance, -0.1, 1e-8);
  EXPECT_EQ(frustum.planeCount, 5);
}

TEST(Frustum, InsideReachesTheNearPlaneAndOnePercentPastTheEdges) {
  dvkFrustum frustum(60, 0.75);
  // With a radius of 0 the sphere test becomes a point test.
  auto inside = [&](const mthVector& p) { return frustum.sphereVisible(&p, 0); };
  EXPECT_TRUE(inside({0, 0, 0.1f}));
  EXPECT_FALSE(inside({0, 0, 0.09f}));
  double edge = std::tan(pi / 6) * 10;  // the screen's right edge at z = 10
  EXPECT_TRUE(inside({edge * 1.009, 0, 10}));
  EXPECT_FALSE(inside({edge * 1.02, 0, 10}));
  EXPECT_TRUE(inside({0, -edge * 0.75 * 1.009, 10}));
  EXPECT_FALSE(inside({0, -edge * 0.75 * 1.02, 10}));
}

TEST(Frustum, ASphereTouchingAPlaneFromOutsideIsVisible) {
  dvkFrustum frustum(60, 0.75);
  mthVector behind(0, 0, -1.9f);
  // The near plane lies at 0.1, so a centre at -1.9 is 2 units behind it and gap is 2. A radius of
  // exactly that still counts as visible.
  double gap = -frustum.planes[4].signedDistance(behind);
  EXPECT_TRUE(frustum.sphereVisible(&behind, gap));
  EXPECT_FALSE(frustum.sphereVisible(&behind, gap * 0.999));
}

TEST(Frustum, TransformMovesThePlanesWithAMatrix) {
  // Planes moved by a pure translation of +5 in z: the near plane lies at z = 5.1.
  dvkFrustum frustum(60, 0.75);
  mthMatrix shift;
  shift.setIdentity();
  shift.setTranslation(mthVector(0, 0, 5));
  frustum.transform(&shift);
  mthVector justIn(0, 0, 5.11f), justOut(0, 0, 5.09f);
  EXPECT_TRUE(frustum.sphereVisible(&justIn, 0));
  EXPECT_FALSE(frustum.sphereVisible(&justOut, 0));
  EXPECT_NEAR(frustum.planes[0].normal[0], 0.86386, 1e-4);
}

// A scale (one for all axes and a mirror, or one per axis and a shear), a turn, then a move;
// `back` gets its inverse.
mthMatrix affine(std::mt19937& rng, bool uniform, mthMatrix* back) {
  std::uniform_real_distribution<double> unit(-1, 1), size(0.05, 20);
  // Dividing by the length makes a unit quaternion, so the turn brings in no scale of its own.
  double w = unit(rng), x = unit(rng), y = unit(rng), z = unit(rng);
  double length = std::sqrt(w * w + x * x + y * y + z * z);
  mthQuaternion q(w / length, x / length, y / length, z / length);
  mthMatrix turn;
  turn.setRotation(q);
  mthMatrix scale;
  double s = size(rng);
  // The negated axis flips handedness, which checks that mirrored planes keep their inner side.
  scale.setDiagonal(uniform ? mthVector(s, s, -s) : mthVector(s, size(rng), size(rng)));
  if (!uniform) scale.m[1][0] = static_cast<float>(unit(rng));
  mthMatrix m = scale.product(turn);
  m.setTranslation(mthVector(20 * unit(rng), 20 * unit(rng), 20 * unit(rng)));
  *back = m.inverse();
  return m;
}

// Odd trials use unequal scales and a shear. Under those, a normal moved like an ordinary
// direction would no longer stand perpendicular to its plane, and points near the plane would
// change sides.
TEST(Frustum, TransformedPlanesKeepEveryPointOnItsSide) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  const dvkFrustum view(60, 0.75);
  for (int trial = 0; trial < 200; ++trial) {
    // toView takes object points to the view; the planes go the other way.
    mthMatrix toObject;
    mthMatrix toView = affine(rng, trial % 2 == 0, &toObject);
    dvkFrustum moved = view;
    moved.transform(&toObject);
    for (int i = 0; i < moved.planeCount; ++i) {
      const mthPlane& plane = moved.planes[i];
      // signedDistance is a true length only while the normal is a unit vector, and sphere radii
      // are compared with it.
      double length = std::hypot(plane.normal[0], plane.normal[1], plane.normal[2]);
      EXPECT_NEAR(length, 1, 1e-6) << trial;
    }
    for (int k = 0; k < 50; ++k) {
      mthVector object(50 * unit(rng), 50 * unit(rng), 50 * unit(rng));
      mthVector seen = toView.transform(object);
      for (int i = 0; i < view.planeCount; ++i) {
        double there = view.planes[i].signedDistance(seen);
        // Far enough from the plane for rounding not to decide.
        if (std::abs(there) < 1e-3 * (1 + seen.length())) continue;
        EXPECT_EQ(moved.planes[i].signedDistance(object) > 0, there > 0)
            << "trial " << trial << " plane " << i;
      }
    }
  }
}

// Under one scale the rows of the matrix share one length, so normalizing them leaves a pure turn,
// perhaps mirrored, that can be applied to the normals directly. The comparison is exact:
// reordering the arithmetic on either side can change the last bit.
TEST(Frustum, UnderOneScaleTheNormalsAreTheUnitRowsToTheBit) {
  std::mt19937 rng(11);
  const dvkFrustum view(60, 0.75);
  for (int trial = 0; trial < 50; ++trial) {
    mthMatrix toObject;
    affine(rng, true, &toObject);
    dvkFrustum moved = view;
    moved.transform(&toObject);
    mthMatrix rows = toObject;
    rows.setTranslation(mthVector(0, 0, 0));
    rows.normalizeRows();
    for (int i = 0; i < view.planeCount; ++i) {
      const mthPlane& plane = view.planes[i];
      mthVector normal = rows.rotate(mthVector(plane.normal[0], plane.normal[1], plane.normal[2]));
      mthVector point =
          toObject.transform(mthVector(plane.point[0], plane.point[1], plane.point[2]));
      const mthPlane expected(normal, point);
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(moved.planes[i].normal[c], expected.normal[c]) << trial;
        EXPECT_EQ(moved.planes[i].point[c], expected.point[c]) << trial;
      }
      EXPECT_EQ(moved.planes[i].distance, expected.distance) << trial;
    }
  }
}

}  // namespace
