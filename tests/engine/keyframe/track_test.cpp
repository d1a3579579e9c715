/*
 * Checks keyframe tracks from the easing curve up to evaluated scalars, vectors, rotations and
 * flags. The tests fill a track with keys, set its length and call prepare() before they evaluate
 * it; two of them change the length again afterwards. Times are written as frames and turned into
 * seconds on the way in. A track keeps a cursor that evaluation moves, so the order of the sampled
 * frames is part of what is tested, and tests that need an untouched cursor build a second track.
 */
#include "engine/keyframe/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double spf = 0.1;  // seconds per frame in these tests

double at(double frame) { return frame * spf; }

// The caller owns the returned track. The frame list must not be empty, because its last entry
// becomes the length, and there must be at least as many values as frames. The one ease figure is
// used for both ends of the keys.
kfrTrack* scalarTrack(const std::vector<int>& frames, const std::vector<double>& values,
                      uint8_t loopMode = kfrTrack::loopSingle, double ease = 0) {
  auto* track = new kfrTrack(trkFov);
  track->setLoopMode(loopMode);
  for (size_t i = 0; i < frames.size(); ++i)
    track->add(new kfrDoubleKey(values[i], frames[i], 0, 0, 0, ease, ease));
  track->setLength(frames.back());
  track->prepare();
  return track;
}

double scalarAt(kfrTrack& track, double frame) {
  // An unlikely start value: an evaluation that writes nothing returns -999 and fails the
  // comparison instead of passing by luck.
  double out = -999;
  track.evaluateDouble(at(frame), spf, &out);
  return out;
}

TEST(Ease, FiguresAndCorners) {
  // With a = from, b = to and k = 1 / (2 - a - b), the expected figures are k * u * u / a below a,
  // k * (2u - a) in the middle and 1 - k * (1 - u) * (1 - u) / b above 1 - b. For u = 0.25 and a =
  // b = 0.5, k is 1 and the result 0.0625 / 0.5 = 0.125. The cases with a zero at one end check
  // that the division by that zero is never reached.
  struct {
    double u, from, to, expected;
    const char* name;
  } cases[] = {
      {0.25, 0.5, 0.5, 0.125, "ease in"},
      {0.5, 0.5, 0.5, 0.5, "middle"},
      {0.75, 0.5, 0.5, 0.875, "ease out"},
      {0.3, 0, 0, 0.3, "no ease"},
      {0.3, 0.4, -0.4, 0.3, "sum exactly 0"},
      // A sum above 1 is scaled down to 1: 1.5 and 0.5 act as 0.75 and 0.25.
      {0.5, 1.5, 0.5, 1.0 / 0.75 * 0.25, "sum above 1"},
      {1.0, 0.5, 0, 1.0, "end of segment without easeTo"},
      {-0.5, 0, 0.5, (1 / 1.5) * 2 * -0.5, "before the segment without easeFrom"},
      {0.0, 0.3, 0.3, 0.0, "start"},
      {1.0, 0.3, 0.3, 1.0, "end"},
  };
  for (auto& c : cases) EXPECT_NEAR(kfrEase(c.u, c.from, c.to), c.expected, 1e-12) << c.name;

  // Continuous where the pieces meet.
  for (double a : {0.2, 0.5}) {
    double b = 0.3;
    // Steps over both joints, at u = a and u = 1 - b. The slope here stays below 2, so a step of
    // 1e-9 moves the result by less than the tolerance, while a jump between the pieces would
    // exceed it.
    EXPECT_NEAR(kfrEase(a - 1e-9, a, b), kfrEase(a, a, b), 1e-8);
    EXPECT_NEAR(kfrEase(1 - b - 1e-9, a, b), kfrEase(1 - b, a, b), 1e-8);
  }
}

TEST(Track, ANewTrackHasNoCursorAndAnEmptyTrackChangesNothing) {
  kfrTrack track(trkPosition);
  EXPECT_EQ(track.capacity, 4u);
  EXPECT_EQ(track.cursor.array, &track);
  EXPECT_EQ(track.lastKey, nullptr);
  EXPECT_EQ(track.curKey, nullptr);
  EXPECT_EQ(track.nextKey, nullptr);
  // Length 0 in a looping mode with no keys: neither preparing nor searching may divide by the
  // length or touch a missing key.
  track.setLength(0);
  track.setLoopMode(kfrTrack::loopLoop);
  track.prepare();
  EXPECT_EQ(track.curKey, nullptr);
  // -1 is the answer for "no segment"; a time past the last key gets the same one.
  EXPECT_EQ(track.findSegment(1.0, spf), -1.0);

  // Recognisable values, so that a write to any checked output shows up below.
  mthVector v(1, 2, 3);
  double d = 4;
  mthQuaternion q(0, 1, 0, 0);
  uint8_t flag = 7;
  track.evaluateVector(1.0, spf, &v);
  track.evaluateDouble(1.0, spf, &d);
  track.evaluateQuaternion(1.0, spf, &q);
  track.evaluateBool(1.0, spf, &flag);
  EXPECT_EQ(v.z, 3);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(q.x, 1);
  EXPECT_EQ(flag, 7);
}

TEST(Track, OneKeyHoldsItsValueAtEveryTime) {
  kfrTrack vectors(trkScale), rotations(trkRotation), flags(trkHide);
  vectors.add(new kfrVectorKey(1, 2, 3, 10, 0, 0, 0, 0, 0));
  // Angle first, then the axis. This step is deliberately unrelated to the key's rotation {0.6, 0,
  // 0.8, 0}, and the latter is what evaluation must return.
  const float angleAxis[4] = {1, 0, 0, 1};
  rotations.add(new kfrQuaternionKey(angleAxis, {0.6, 0, 0.8, 0}, 10, 0, 0, 0, 0, 0));
  flags.add(new kfrBoolKey(1, 10));
  for (kfrTrack* t : {&vectors, &rotations, &flags}) {
    t->setLength(10);
    t->prepare();
  }
  for (double frame : {-5.0, 0.0, 10.0, 50.0}) {
    mthVector v;
    mthQuaternion q;
    uint8_t flag = 0;
    vectors.evaluateVector(at(frame), spf, &v);
    rotations.evaluateQuaternion(at(frame), spf, &q);
    flags.evaluateBool(at(frame), spf, &flag);
    EXPECT_EQ(v.y, 2);
    EXPECT_FLOAT_EQ(q.y, 0.8f);
    EXPECT_EQ(flag, 1);
  }
}

TEST(Track, TwoKeysMakeAStraightLine) {
  kfrTrack track(trkPosition);
  track.add(new kfrVectorKey(0, 0, 0, 0, 0, 0, 0, 0, 0));
  track.add(new kfrVectorKey(10, 20, -10, 10, 0, 0, 0, 0, 0));
  track.setLength(10);
  track.prepare();
  for (double frame : {1.0, 2.5, 5.0, 9.0, 10.0}) {
    mthVector v;
    track.evaluateVector(at(frame), spf, &v);
    EXPECT_NEAR(v.x, frame, 1e-5);
    EXPECT_NEAR(v.y, 2 * frame, 1e-5);
    EXPECT_NEAR(v.z, -frame, 1e-5);
  }
  // Easing both ends of the line keeps the ends and the middle and slows the start.
  std::unique_ptr<kfrTrack> eased(scalarTrack({0, 10}, {0, 10}, kfrTrack::loopSingle, 0.5));
  EXPECT_NEAR(scalarAt(*eased, 5), 5, 1e-9);
  // Ease 0.5 at both ends turns u = 0.25 into 0.125, so the value is about 1.25 where the plain
  // line has 2.5.
  EXPECT_LT(scalarAt(*eased, 2.5), 2.5);
  EXPECT_NEAR(scalarAt(*eased, 10), 10, 1e-9);
}

TEST(Track, TimesOutsideTheTrackClampOrWrap) {
  const std::vector<int> frames{0, 10, 20};
  const std::vector<double> values{0, 10, 40};
  struct {
    uint8_t mode;
    double frame, sameAs;
    const char* name;
  } cases[] = {
      {kfrTrack::loopSingle, 23, 20, "single clamps to the length"},
      {kfrTrack::loopSingle, 500, 20, "single, far past"},
      {kfrTrack::loopRepeat, 23, 3, "repeat wraps"},
      {kfrTrack::loopLoop, 23, 3, "loop wraps"},
      {kfrTrack::loopRepeat, 63, 3, "repeat, third pass"},
      {kfrTrack::loopLoop, 20, 0, "loop: the length is frame 0"},
  };
  for (auto& c : cases) {
    // Two identical tracks, so that neither sees the other's cursor and the comparison depends
    // only on how the time is mapped: 63 in a track of length 20 is 63 - 3 * 20 = 3.
    std::unique_ptr<kfrTrack> track(scalarTrack(frames, values, c.mode));
    std::unique_ptr<kfrTrack> reference(scalarTrack(frames, values, c.mode));
    EXPECT_NEAR(scalarAt(*track, c.frame), scalarAt(*reference, c.sameAs), 1e-9) << c.name;
  }
  std::unique_ptr<kfrTrack> single(scalarTrack(frames, values));
  // The counterpart of the last case above: without looping, the length itself still gives the
  // last key's value.
  EXPECT_NEAR(scalarAt(*single, 20), 40, 1e-9);
}

TEST(Track, ABackwardJumpEqualsAFreshTrack) {
  const std::vector<int> frames{0, 7, 15, 30, 42};
  const std::vector<double> values{3, -1, 8, 2, 5};
  for (uint8_t mode : {kfrTrack::loopSingle, kfrTrack::loopLoop}) {
    std::unique_ptr<kfrTrack> walked(scalarTrack(frames, values, mode));
    // Called only to move the cursor into the segment from 30 to 42. The frames that follow then
    // go back to 5, forward to 20 and back to 0.5.
    scalarAt(*walked, 35);
    for (double frame : {5.0, 20.0, 0.5}) {
      std::unique_ptr<kfrTrack> fresh(scalarTrack(frames, values, mode));
      // Compared exactly, without a tolerance: the path the cursor took must not leave even a
      // rounding difference.
      EXPECT_EQ(scalarAt(*walked, frame), scalarAt(*fresh, frame)) << frame;
    }
  }
}

TEST(Track, TheCursorWalksForwardAndStopsPastTheLastKey) {
  std::unique_ptr<kfrTrack> track(scalarTrack({0, 10, 20, 30}, {0, 1, 2, 3}));
  // A time exactly on a key stays on the segment that ends there.
  EXPECT_EQ(track->findSegment(at(10), spf), 10);
  // curKey is the key that starts the segment and nextKey the one that ends it, so at frame 10 the
  // cursor is still on the key at 0.
  EXPECT_EQ(track->curKey->frame, 0);
  EXPECT_EQ(track->findSegment(at(10.5), spf), 10.5);
  EXPECT_EQ(track->curKey->frame, 10);
  EXPECT_EQ(track->prevKey->frame, 0);
  // Without the longer length, frame 35 would be clamped to 30 and never get past the last key.
  track->setLength(40);
  EXPECT_EQ(track->findSegment(at(35), spf), -1.0);
  EXPECT_EQ(track->curKey->frame, 30);
  EXPECT_EQ(track->nextKey, nullptr);
  // Although no segment is found, evaluation still gives the last key's value.
  EXPECT_EQ(scalarAt(*track, 35), 3);
}

TEST(Track, HideTracksSwitchJustAfterTheirKeys) {
  kfrTrack track(trkHide);
  track.add(new kfrBoolKey(0, 0));
  track.add(new kfrBoolKey(1, 10));
  track.add(new kfrBoolKey(0, 20));
  track.setLength(20);
  track.prepare();
  struct {
    double frame;
    uint8_t expected;
  } cases[] = {{0, 0}, {5, 0}, {10, 0}, {10.5, 1}, {15, 1}, {20, 1}, {25, 1}, {4, 0}};
  for (auto c : cases) {
    uint8_t flag = 9;
    track.evaluateBool(at(c.frame), spf, &flag);
    EXPECT_EQ(flag, c.expected) << c.frame;
  }
}

mthQuaternion aboutAxis(double angle, double x, double y, double z) {
  mthQuaternion q;
  q.setAngleAxis(angle, x, y, z);
  return q;
}

// One turn relative to the key before it: angle in radians, then the axis. The angle may exceed a
// full turn.
struct RotationStep {
  int frame;
  double angle, x, y, z;
  double tension, continuity, bias;
};

// Builds the keys as the loader does: each key's rotation is its step after all earlier ones.
kfrTrack* rotationTrack(const std::vector<RotationStep>& steps, uint8_t loopMode) {
  auto* track = new kfrTrack(trkRotation);
  track->setLoopMode(loopMode);
  // The first key's rotation equals its own step only if a new mthQuaternion is the identity.
  mthQuaternion absolute;
  for (const RotationStep& s : steps) {
    // The new step is the left factor; quaternion products do not commute, so swapping the factors
    // would give other key rotations.
    absolute = aboutAxis(s.angle, s.x, s.y, s.z) * absolute;
    // The key gets the step as well as the absolute rotation, because a quaternion cannot tell 7
    // radians from 7 - 2 * pi.
    const float angleAxis[4] = {float(s.angle), float(s.x), float(s.y), float(s.z)};
    track->add(
        new kfrQuaternionKey(angleAxis, absolute, s.frame, s.tension, s.continuity, s.bias, 0, 0));
  }
  track->setLength(steps.back().frame);
  track->prepare();
  return track;
}

TEST(Track, RotationsMeetTheirKeysAndStayUnit) {
  const std::vector<RotationStep> steps{
      {0, 0, 0, 0, 1, 0, 0, 0},        {10, 1.0, 0, 0, 1, 0.2, 0, 0},
      {25, 2.0, 0, 1, 0, 0, 0.5, 0.3}, {30, 0.5, 0.6, 0.8, 0, -0.3, 0, -0.5},
      {50, 7.0, 1, 0, 0, 0, 0, 0},     {60, 0.2, 0, 0, 1, 0, 0, 0}};
  for (uint8_t mode : {kfrTrack::loopSingle, kfrTrack::loopLoop}) {
    std::unique_ptr<kfrTrack> track(rotationTrack(steps, mode));
    // In a loop the last key's frame wraps to frame 0, where the first key rules.
    uint32_t checked = mode == kfrTrack::loopLoop ? track->count - 1 : track->count;
    for (uint32_t i = 0; i < checked; ++i) {
      auto* key = static_cast<kfrQuaternionKey*>(track->items[i]);
      mthQuaternion q;
      track->evaluateQuaternion(at(key->frame), spf, &q);
      // q and -q are the same rotation, so the sign of the dot product is ignored.
      EXPECT_NEAR(std::fabs(mthQuaternion::dot(q, key->rotation)), 1, 1e-5) << key->frame;
    }
    for (double frame = 0; frame <= 60; frame += 0.25) {
      mthQuaternion q;
      track->evaluateQuaternion(at(frame), spf, &q);
      EXPECT_NEAR(q.length(), 1, 1e-5) << frame;
    }
  }
}

TEST(Track, RotationSpinsCountWholeTurnsOfTheStepDifference) {
  // Two keys with plain control points: halfway, the result lies on the slerp of the keys with
  // the spin count, at (omega + spins * pi) / 2 from the first key (omega = pi/4 here).
  struct {
    // In radians. Whole turns are cut toward zero: 3 * pi is 1.5 turns and counts as 1, -3 * pi as
    // -1 and not -2, 300 degrees as 0, 4.5 * pi as 2.
    double angleDifference;
    int spins;
  } cases[] = {{3 * pi, 1}, {-3 * pi, -1}, {300 * pi / 180, 0}, {0, 0}, {4.5 * pi, 2}};
  for (auto& c : cases) {
    kfrTrack track(trkRotation);
    const float first[4] = {1, 0, 0, 1};
    // The first key's own angle is 1, so adding it here leaves exactly the wanted difference
    // between the two.
    const float second[4] = {float(1 + c.angleDifference), 0, 0, 1};
    track.add(new kfrQuaternionKey(first, {1, 0, 0, 0}, 0, 0, 0, 0, 0, 0));
    track.add(new kfrQuaternionKey(second, aboutAxis(pi / 2, 0, 0, 1), 10, 0, 0, 0, 0, 0));
    track.setLength(10);
    track.prepare();
    mthQuaternion q;
    track.evaluateQuaternion(at(5), spf, &q);
    // For one spin this is (pi/4 + pi) / 2 = 5 * pi / 8, so w is about -0.383 and z about 0.924.
    // The signs are compared too, unlike in the test above, since they tell the spin counts apart.
    double halfAngle = (pi / 4 + c.spins * pi) / 2;
    EXPECT_NEAR(q.w, std::cos(halfAngle), 1e-5) << c.angleDifference;
    EXPECT_NEAR(q.z, std::sin(halfAngle), 1e-5) << c.angleDifference;
  }
}

// Key rotations and control points all about z, so each slerp moves the angle in proportion:
// the curve between the keys (0 to 1 rad) and the one between the control points (0.6 to 0.2)
// are blended by 2s(1 - s).
TEST(Track, RotationsBetweenKeysBlendTowardTheControlPoints) {
  kfrTrack track(trkRotation);
  const float first[4] = {0, 0, 0, 1}, second[4] = {1, 0, 0, 1};
  track.add(new kfrQuaternionKey(first, aboutAxis(0, 0, 0, 1), 0, 0, 0, 0, 0, 0));
  track.add(new kfrQuaternionKey(second, aboutAxis(1, 0, 0, 1), 10, 0, 0, 0, 0, 0));
  track.setLength(10);
  track.prepare();
  // Set after prepare(), so that evaluation uses these control points and not the ones in place
  // once the track is prepared.
  static_cast<kfrQuaternionKey*>(track.items[0])->innerOut = aboutAxis(0.6, 0, 0, 1);
  static_cast<kfrQuaternionKey*>(track.items[1])->innerIn = aboutAxis(0.2, 0, 0, 1);
  for (double s : {0.25, 0.5, 0.75}) {
    double keys = s, controls = 0.6 + s * (0.2 - 0.6);
    // For s = 0.25 the keys give 0.25, the controls 0.5 and the weight is 0.375, so the angle is
    // 0.25 + 0.375 * 0.25 = 0.34375. At s = 0.5 it is 0.45.
    double angle = keys + 2 * s * (1 - s) * (controls - keys);
    mthQuaternion q;
    track.evaluateQuaternion(at(10 * s), spf, &q);
    EXPECT_NEAR(q.w, std::cos(angle / 2), 1e-6) << s;
    EXPECT_NEAR(q.z, std::sin(angle / 2), 1e-6) << s;
    EXPECT_NEAR(q.x, 0, 1e-6) << s;
    EXPECT_NEAR(q.y, 0, 1e-6) << s;
  }
}

bool finite(const mthVector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const mthQuaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Keys that share a frame make segments of zero frames, and lengths of 0 or less leave nothing to
// wrap by; a division by either would show up as an infinity or NaN.
TEST(Track, DegenerateTracksEvaluateToFiniteValues) {
  struct Case {
    std::vector<int> frames;
    int length;
    const char* name;
  };
  const Case cases[] = {
      {{0, 0}, 0, "two keys on frame 0"},
      {{5, 5}, 5, "two keys on frame 5"},
      {{0, 10, 10, 20}, 20, "a shared middle frame"},
      {{3, 3, 3}, 3, "three keys on one frame"},
      {{0, 10}, 0, "length 0"},
      {{0, 10}, -5, "negative length"},
  };
  for (const Case& c : cases) {
    for (uint8_t mode : {kfrTrack::loopSingle, kfrTrack::loopRepeat, kfrTrack::loopLoop}) {
      kfrTrack vectors(trkPosition), scalars(trkRoll), rotations(trkRotation);
      for (size_t i = 0; i < c.frames.size(); ++i) {
        int f = c.frames[i];
        // Gives -1, 2, 5, 8: keys on the same frame still differ in value, so a zero-length
        // segment has a real change to cover.
        double value = double(i) * 3 - 1;
        vectors.add(new kfrVectorKey(value, -value, 1, f, 0.1, 0.2, 0.3, 0.4, 0.6));
        scalars.add(new kfrDoubleKey(value, f, 0.1, 0.2, 0.3, 0.6, 0));
        const float angleAxis[4] = {float(value), 0, 1, 0};
        rotations.add(
            new kfrQuaternionKey(angleAxis, aboutAxis(value, 0, 1, 0), f, 0.1, 0.2, 0.3, 0, 0.6));
      }
      for (kfrTrack* t : {&vectors, &scalars, &rotations}) {
        t->setLoopMode(mode);
        t->setLength(c.length);
        t->prepare();
      }
      // Runs from before the start to past the longest length, then jumps back to 1 to take the
      // cursor through the degenerate segments again.
      for (double frame : {-3.0, 0.0, 2.0, 3.0, 5.0, 10.0, 15.0, 20.0, 33.0, 1.0}) {
        mthVector v;
        double d = 0;
        mthQuaternion q;
        vectors.evaluateVector(at(frame), spf, &v);
        scalars.evaluateDouble(at(frame), spf, &d);
        rotations.evaluateQuaternion(at(frame), spf, &q);
        EXPECT_TRUE(finite(v)) << c.name << " mode " << int(mode) << " frame " << frame;
        EXPECT_TRUE(std::isfinite(d)) << c.name << " mode " << int(mode) << " frame " << frame;
        EXPECT_TRUE(finite(q)) << c.name << " mode " << int(mode) << " frame " << frame;
        // A zero quaternion would pass the finite check, so the length is checked as well.
        EXPECT_NEAR(q.length(), 1, 1e-5) << c.name;
      }
    }
  }
}

TEST(Track, LengthZeroLoopsDoNotWrap) {
  std::unique_ptr<kfrTrack> track(scalarTrack({0, 10}, {4, 14}, kfrTrack::loopLoop));
  track->setLength(0);
  // A remainder by length 0 would be NaN. The time is held at frame 0 instead, which gives the
  // first key's value, 4.
  EXPECT_EQ(track->findSegment(at(7), spf), 0);
  EXPECT_EQ(scalarAt(*track, 7), 4);
}

}  // namespace
