/*
 * Checks what kfrTrack::prepare works out for its keys: Kochanek-Bartels tangents on vector and
 * scalar keys, and squad control points on rotation keys. Tracks builds a vector and a scalar
 * track from the same frames and values and prepares both, and expectTangents holds them against
 * one set of expected numbers. The rotation tests fill a track through rotationKey, prepare it and
 * compare its control points with squadPoint or with the key's own rotation. Preparation comes
 * last, because a key's results depend on its neighbours, their spacing and the loop mode.
 */
#include "engine/keyframe/key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/keyframe/track.h"

namespace {

constexpr double pi = std::numbers::pi;

// Left at zero, the three parameters give the plain average of the two chords around a key.
struct Spline {
  double tension = 0, continuity = 0, bias = 0;
};

// A vector track (values along x, with y and z derived so that every component is checked)
// and a scalar track over the same keys.
struct Tracks {
  // The last frame becomes the length, so frames must not be empty, and values needs an entry for
  // each frame. The loop mode has to be set before prepare, which treats the end keys differently
  // under loopLoop.
  Tracks(const std::vector<int>& frames, const std::vector<double>& values, Spline spline,
         uint8_t loopMode = kfrTrack::loopSingle) {
    vectors.setLoopMode(loopMode);
    scalars.setLoopMode(loopMode);
    for (size_t i = 0; i < frames.size(); ++i) {
      vectors.add(new kfrVectorKey(values[i], 2 * values[i], -values[i], frames[i], spline.tension,
                                   spline.continuity, spline.bias, 0, 0));
      scalars.add(new kfrDoubleKey(values[i], frames[i], spline.tension, spline.continuity,
                                   spline.bias, 0, 0));
    }
    vectors.setLength(frames.back());
    scalars.setLength(frames.back());
    vectors.prepare();
    scalars.prepare();
  }
  // The casts hold because the constructor adds only vector keys to the one track and only scalar
  // keys to the other.
  kfrVectorKey* vectorKey(int i) { return static_cast<kfrVectorKey*>(vectors.items[i]); }
  kfrDoubleKey* scalarKey(int i) { return static_cast<kfrDoubleKey*>(scalars.items[i]); }

  // Checks the incoming and outgoing tangent of key i on both tracks.
  void expectTangents(int i, double in, double out, const char* what) {
    SCOPED_TRACE(what);
    // The scalar bound is much tighter than the vector bounds below, which leave room for
    // single-precision components.
    EXPECT_NEAR(scalarKey(i)->tangentIn, in, 1e-9) << "key " << i;
    EXPECT_NEAR(scalarKey(i)->tangentOut, out, 1e-9) << "key " << i;
    const mthVector& vin = vectorKey(i)->tangentIn;
    const mthVector& vout = vectorKey(i)->tangentOut;
    EXPECT_NEAR(vin.x, in, 1e-5) << "key " << i;
    EXPECT_NEAR(vin.y, 2 * in, 1e-5) << "key " << i;
    EXPECT_NEAR(vin.z, -in, 1e-5) << "key " << i;
    EXPECT_NEAR(vout.x, out, 1e-5) << "key " << i;
    EXPECT_NEAR(vout.y, 2 * out, 1e-5) << "key " << i;
    EXPECT_NEAR(vout.z, -out, 1e-5) << "key " << i;
  }

  kfrTrack vectors{trkPosition};
  kfrTrack scalars{trkRoll};
};

// A middle key averages its two chords and scales each side by twice that side's spacing over both
// spacings together. In the uneven case chords 10 and 30 average 20, and spacings 10 and 30 give
// 20 * 20 / 40 = 10 in and 20 * 60 / 40 = 30 out.
TEST(Keys, KochanekBartelsTangentsOfThreeKeys) {
  // The first key's incoming and the last key's outgoing tangents are never written: 0.
  struct Case {
    const char* name;
    std::vector<int> frames;
    Spline spline;
    double firstOut, middleIn, middleOut, lastIn;
  };
  // An end key takes 1.5 times its chord less half the neighbour's tangent as it stands without
  // bias and continuity. With even spacing the first key gets 1.5 * 10 - 20 / 2 = 5 and the last
  // 1.5 * 30 - 20 / 2 = 35, and the bias and continuity rows keep those figures.
  const Case cases[] = {
      {"even spacing", {0, 10, 20}, {}, 5, 20, 20, 35},
      {"uneven spacing", {0, 10, 40}, {}, 10, 10, 30, 30},
      {"tension 1", {0, 10, 20}, {1, 0, 0}, 0, 0, 0, 0},
      // Bias +1 counts only the incoming chord (10), bias -1 only the outgoing one (30);
      // the end keys ignore bias.
      {"bias +1", {0, 10, 20}, {0, 0, 1}, 5, 10, 10, 35},
      {"bias -1", {0, 10, 20}, {0, 0, -1}, 5, 30, 30, 35},
      {"bias +1, uneven", {0, 10, 40}, {0, 0, 1}, 10, 5, 15, 30},
      // Continuity +1 takes the outgoing chord in and the incoming chord out.
      {"continuity +1", {0, 10, 20}, {0, 1, 0}, 5, 30, 10, 35},
  };
  for (const Case& c : cases) {
    Tracks tracks(c.frames, {0, 10, 40}, c.spline);
    tracks.expectTangents(0, 0, c.firstOut, c.name);
    tracks.expectTangents(1, c.middleIn, c.middleOut, c.name);
    tracks.expectTangents(2, c.lastIn, 0, c.name);
  }
}

// With two keys there is no neighbour to blend in, so continuity and bias drop out: the chord 6 -
// 2 = 4 times 1 - 0.25 gives 3 on both sides.
TEST(Keys, TwoKeysTakeTheChordScaledByTheirOwnTension) {
  Tracks plain({0, 10}, {0, 10}, {});
  plain.expectTangents(0, 0, 10, "tension 0");
  plain.expectTangents(1, 10, 0, "tension 0");
  Tracks tense({0, 10}, {2, 6}, {0.25, 0.5, 0.5});
  tense.expectTangents(0, 0, 3, "tension 0.25");
  tense.expectTangents(1, 3, 0, "tension 0.25");
}

TEST(Keys, LoopingTracksTakeInnerTangentsAcrossTheSeam) {
  // Last key at 30: the first key sits at 30, its predecessor (key 2) at 20 and its successor
  // at 5 + 30. Both seam keys see the chord from key 2 (40) to key 1 (10) over spacings 10 and
  // 5 of 15.
  Tracks loop({0, 5, 20, 30}, {0, 10, 40, 0}, {}, kfrTrack::loopLoop);
  loop.expectTangents(0, -20, -10, "first key");
  loop.expectTangents(3, -20, -10, "last key");
  // loopRepeat wraps time but not tangents. Key 1's plain incoming tangent is 20 * 10 / 20 = 10,
  // so the first key gets 1.5 * 10 - 5 = 10 and its incoming side stays 0.
  Tracks repeat({0, 5, 20, 30}, {0, 10, 40, 0}, {}, kfrTrack::loopRepeat);
  repeat.expectTangents(0, 0, 1.5 * 10 - 5.0 / 40 * 40, "repeat keeps the end formula");
}

// Keys on one frame have a spacing of 0, alone or on both sides, so a scale by spacing could turn
// into a division by zero.
TEST(Keys, KeysOnOneFrameGiveFiniteTangents) {
  const std::vector<int> frameSets[] = {
      {0, 0}, {0, 0, 0}, {0, 10, 10, 20}, {0, 0, 10}, {5, 5, 5, 5}};
  for (uint8_t mode : {kfrTrack::loopSingle, kfrTrack::loopLoop}) {
    for (const auto& frames : frameSets) {
      std::vector<double> values;
      // Squares keep neighbouring values apart, so a chord is nonzero even where its spacing is 0.
      for (size_t i = 0; i < frames.size(); ++i) values.push_back(double(i * i));
      Tracks tracks(frames, values, {0.2, 0.3, -0.4}, mode);
      for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(std::isfinite(tracks.scalarKey(i)->tangentIn));
        EXPECT_TRUE(std::isfinite(tracks.scalarKey(i)->tangentOut));
        EXPECT_TRUE(std::isfinite(tracks.vectorKey(i)->tangentIn.x));
        EXPECT_TRUE(std::isfinite(tracks.vectorKey(i)->tangentOut.z));
      }
    }
  }
}

mthQuaternion aboutZ(double angle) {
  mthQuaternion q;
  q.setAngleAxis(angle, 0, 0, 1);
  return q;
}

// The angle and axis of the step and the resulting rotation are passed separately and need not
// agree, which lets a test change the step angle while the rotations stay as they are.
kfrQuaternionKey* rotationKey(double stepAngle, const float axis[3], const mthQuaternion& r,
                              int frame, Spline spline = {}) {
  const float angleAxis[4] = {float(stepAngle), axis[0], axis[1], axis[2]};
  return new kfrQuaternionKey(angleAxis, r, frame, spline.tension, spline.continuity, spline.bias,
                              0, 0);
}

// Compares component by component, so a quaternion with all signs flipped fails although it stands
// for the same rotation.
void expectQuat(const mthQuaternion& got, const mthQuaternion& want, const char* what) {
  EXPECT_NEAR(got.w, want.w, 1e-6) << what;
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.z, want.z, 1e-6) << what;
}

// R(K) exp((gIn - gOut) / 4): the classic squad control point.
mthQuaternion squadPoint(const mthQuaternion& r, const mthQuaternion& gIn,
                         const mthQuaternion& gOut) {
  // Equal logarithms on both sides cancel to zero, and the control point is then the key's own
  // rotation.
  mthQuaternion half(0, (gIn.x - gOut.x) / 4, (gIn.y - gOut.y) / 4, (gIn.z - gOut.z) / 4);
  return r * mthQuaternion::exp(half);
}

TEST(Keys, RotationControlPoints) {
  const float z[3] = {0, 0, 1};
  mthQuaternion r0 = aboutZ(0), r1 = aboutZ(0.5), r2 = aboutZ(1.5);
  kfrTrack track(trkRotation);
  track.add(rotationKey(0, z, r0, 0));
  track.add(rotationKey(0.5, z, r1, 10));
  track.add(rotationKey(1.0, z, r2, 20));
  track.prepare();
  auto* k = static_cast<kfrQuaternionKey*>(track.items[1]);
  mthQuaternion inner =
      squadPoint(r1, mthQuaternion::logDifference(r0, r1), mthQuaternion::logDifference(r1, r2));
  expectQuat(k->innerIn, inner, "middle in");
  expectQuat(k->innerOut, inner, "middle out");
  // An end key lacks a neighbour on one side, so both its control points are its own rotation.
  for (int end : {0, 2}) {
    auto* e = static_cast<kfrQuaternionKey*>(track.items[end]);
    expectQuat(e->innerIn, e->rotation, "end key in");
    expectQuat(e->innerOut, e->rotation, "end key out");
  }
}

// What counts is the difference between neighbouring step angles, not a key's own angle. In the
// first case key 2 also has 2 * pi, but its difference from key 1 is 0, so the outgoing side keeps
// the ordinary logarithm while the incoming side takes the quarter turn about y.
TEST(Keys, RotationStepsOfAFullTurnTakeAQuarterTurnLogarithm) {
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
  mthQuaternion r0 = aboutZ(0), r1 = aboutZ(0.5), r2 = aboutZ(1.0);
  const mthQuaternion quarterY(0, 0, pi / 2, 0), quarterX(0, pi / 2, 0, 0);
  struct {
    double a0, a1, a2;
    const float* axis1;
    const float* axis2;
    mthQuaternion gIn, gOut;
    const char* name;
  } cases[] = {
      // Incoming side: the key's own axis; outgoing side: the successor's axis.
      {0, 2 * pi, 2 * pi, y, z, quarterY, mthQuaternion::logDifference(r1, r2), "incoming"},
      {0, 0, 7, z, x, mthQuaternion::logDifference(r0, r1), quarterX, "outgoing"},
      {0, 2 * pi - 0.001, 2 * pi - 0.001, z, z, mthQuaternion::logDifference(r0, r1),
       mthQuaternion::logDifference(r1, r2), "just under a turn"},
  };
  for (auto& c : cases) {
    kfrTrack track(trkRotation);
    track.add(rotationKey(c.a0, z, r0, 0));
    track.add(rotationKey(c.a1, c.axis1, r1, 10));
    track.add(rotationKey(c.a2, c.axis2, r2, 20));
    track.prepare();
    auto* k = static_cast<kfrQuaternionKey*>(track.items[1]);
    expectQuat(k->innerIn, squadPoint(r1, c.gIn, c.gOut), c.name);
  }
}

// The value comes before the frame in the constructor: 5 at frame 3 is stored as 1.
TEST(Keys, OnOffKeysStoreOneBitAndNoSplineParameters) {
  kfrBoolKey on(5, 3), off(0, 4);
  EXPECT_EQ(on.value, 1);
  EXPECT_EQ(off.value, 0);
  EXPECT_EQ(on.frame, 3);
  EXPECT_EQ(on.tension, 0);
  EXPECT_EQ(on.easeFrom, 0);
}

}  // namespace
