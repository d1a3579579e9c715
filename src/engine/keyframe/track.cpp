#include "track.h"

#include <cmath>
#include <numbers>

kfrTrack::kfrTrack(kfrTrackType type) : trkType(type) { cursor.attach(this); }

kfrTrack::~kfrTrack() = default;

void kfrTrack::restartCursor() {
  cursor.rewind();
  curKey = cursor.next();
  nextKey = cursor.next();
}

void kfrTrack::prepare() {
  uint32_t n = count;
  if (n == 0) {
    // Keys deleted since an earlier prepare must not stay reachable through the cursor.
    lastKey = prevKey = curKey = nextKey = nullptr;
    return;
  }
  kfrKey** keys = items;
  lastKey = keys[n - 1];
  int lastFrame = lastKey->frame;
  if (n > 2) {
    for (uint32_t i = 1; i + 1 < n; ++i)
      keys[i]->tangentsInner(keys[i - 1], keys[i], keys[i + 1], lastFrame);
    if (loopMode == loopLoop) {
      // The last key is the same moment as the first: both take the second-to-last key as
      // predecessor and the second key as successor.
      keys[0]->tangentsInner(keys[n - 2], keys[0], keys[1], lastFrame);
      keys[n - 1]->tangentsInner(keys[n - 2], keys[n - 1], keys[1], lastFrame);
    } else {
      keys[0]->tangentsFirst(keys[0], keys[1], keys[2]);
      keys[0]->tangentsLast(keys[n - 3], keys[n - 2], keys[n - 1]);
    }
  } else if (n == 2) {
    keys[0]->tangentsFirstOfTwo(keys[0], keys[1]);
    keys[0]->tangentsLastOfTwo(keys[0], keys[1]);
  }
  prevKey = nullptr;
  restartCursor();
}

double kfrTrack::findSegment(double time, double secondsPerFrame) {
  if (curKey == nullptr) return -1.0;
  double t = time / secondsPerFrame;
  // A track of length 0 has nothing to wrap over (no remainder modulo 0): it clamps.
  if (loopMode != loopSingle && length != 0) {
    t = std::fmod(t, length);
  } else if (t > length) {
    t = length;
  }
  if (curKey->frame > t) restartCursor();
  while (nextKey != nullptr && nextKey->frame < t) {
    prevKey = curKey;
    curKey = nextKey;
    nextKey = cursor.next();
  }
  return nextKey != nullptr ? t : -1.0;
}

double kfrTrack::segmentParameter(double t) const {
  double span = double(nextKey->frame) - curKey->frame;
  // Two keys on one frame: the segment has no length, and its end key holds.
  double u = span != 0 ? (t - curKey->frame) / span : 1.0;
  return kfrEase(u, curKey->easeFrom, nextKey->easeTo);
}

namespace {

struct Hermite {
  explicit Hermite(double s) {
    double s2 = s * s, s3 = s2 * s;
    h00 = 2 * s3 - 3 * s2 + 1;
    h01 = 3 * s2 - 2 * s3;
    h10 = s3 - 2 * s2 + s;
    h11 = s3 - s2;
  }
  double operator()(double a, double b, double outA, double inB) const {
    return h00 * a + h01 * b + h10 * outA + h11 * inB;
  }
  double h00, h01, h10, h11;
};

}  // namespace

void kfrTrack::evaluateVector(double time, double secondsPerFrame, mthVector* out) {
  if (curKey == nullptr) return;
  double t = count < 2 ? -1.0 : findSegment(time, secondsPerFrame);
  auto* a = static_cast<kfrVectorKey*>(curKey);
  if (t <= 0) {
    *out = a->value;
    return;
  }
  auto* b = static_cast<kfrVectorKey*>(nextKey);
  Hermite h(segmentParameter(t));
  *out = {h(a->value.x, b->value.x, a->tangentOut.x, b->tangentIn.x),
          h(a->value.y, b->value.y, a->tangentOut.y, b->tangentIn.y),
          h(a->value.z, b->value.z, a->tangentOut.z, b->tangentIn.z)};
}

void kfrTrack::evaluateDouble(double time, double secondsPerFrame, double* out) {
  if (curKey == nullptr) return;
  double t = count < 2 ? -1.0 : findSegment(time, secondsPerFrame);
  auto* a = static_cast<kfrDoubleKey*>(curKey);
  if (t < 0) {
    *out = a->value;
    return;
  }
  auto* b = static_cast<kfrDoubleKey*>(nextKey);
  *out = Hermite(segmentParameter(t))(a->value, b->value, a->tangentOut, b->tangentIn);
}

void kfrTrack::evaluateQuaternion(double time, double secondsPerFrame, mthQuaternion* out) {
  if (curKey == nullptr) return;
  double t = count < 2 ? -1.0 : findSegment(time, secondsPerFrame);
  auto* a = static_cast<kfrQuaternionKey*>(curKey);
  if (t < 0) {
    *out = a->rotation;
    return;
  }
  auto* b = static_cast<kfrQuaternionKey*>(nextKey);
  double s = segmentParameter(t);
  // Whole extra turns between the keys' steps, truncated toward zero.
  double spins = std::trunc((double(b->angleAxis[0]) - a->angleAxis[0]) / (2 * std::numbers::pi));
  mthQuaternion q1 = mthQuaternion::slerp(a->rotation, b->rotation, s, spins);
  mthQuaternion q2 = mthQuaternion::slerp(a->innerOut, b->innerIn, s, spins);
  mthQuaternion q = mthQuaternion::slerp(q1, q2, 2 * s * (1 - s), 0);
  q.normalize();
  *out = q;
}

void kfrTrack::evaluateBool(double time, double secondsPerFrame, uint8_t* out) {
  if (curKey == nullptr) return;
  if (count >= 2) findSegment(time, secondsPerFrame);
  *out = static_cast<kfrBoolKey*>(curKey)->value;
}

double kfrEase(double u, double easeFrom, double easeTo) {
  double a = easeFrom, b = easeTo;
  double sum = a + b;
  if (sum == 0) return u;
  if (sum > 1) {
    a /= sum;
    b /= sum;
  }
  double k = 1 / (2 - a - b);
  // Without easeFrom only a time before the segment (u < 0) gets here: the linear part
  // continues backwards instead of dividing by zero.
  if (u < a) return a != 0 ? k / a * u * u : k * 2 * u;
  if (u < 1 - b) return k * (2 * u - a);
  // Without easeTo only the segment's end (u = 1) gets here, where the curve is exactly 1.
  if (b == 0) return 1;
  double v = 1 - u;
  return 1 - k / b * v * v;
}
