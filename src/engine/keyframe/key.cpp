/*
 * Computes the tangents of vector and scalar keys, and the squad control points of rotation keys,
 * from the values, frames and tension, continuity and bias of neighbouring keys. Each key type has
 * the same five entry points: a key between two others, the first and last of three, and the first
 * and last of only two. They take base pointers, cast them to their own type and write the result
 * into a single key. No call reads a tangent or control point that another has written, so values
 * and frames must be set beforehand but the calls may run in any order.
 */
#include "key.h"

#include <cmath>
#include <numbers>

kfrKey::~kfrKey() = default;

namespace {

// Frames of predecessor, key and successor, moved across the seam of a looping track: a first
// key's predecessor is the second-to-last key, a last key's successor the second key.
struct Placement {
  double f0, f1, f2;
};

Placement placeFrames(const kfrKey* prev, const kfrKey* key, const kfrKey* next, int lastFrame) {
  Placement p{double(prev->frame), double(key->frame), double(next->frame)};
  // With lastFrame 100 and keys at 0, 20, 90 and 100, the first key sees 90, 0, 20 and the last
  // sees 90, 100, 20. Both become 90, 100, 120, so the two sides of the seam get the same spacing.
  // Frames already in ascending order are left alone.
  if (p.f0 > p.f1) {
    p.f1 += lastFrame;
    p.f2 += lastFrame;
  } else if (p.f1 > p.f2) {
    p.f2 += lastFrame;
  }
  return p;
}

// a1 and a2 weigh the chords before and after the key for the incoming tangent, a3 and a4 the same
// chords for the outgoing one. w1 and w2 are the shares of the span before and after the key, and
// sum to 1.
struct InnerWeights {
  double a1, a2, a3, a4, w1, w2;
};

InnerWeights innerWeights(const kfrKey* prev, const kfrKey* key, const kfrKey* next,
                          int lastFrame) {
  // t is one minus the tension, so tension 1 makes all four chord weights, and with them both
  // tangents, zero.
  double t = 1 - key->tension, cn = key->continuity, b = key->bias;
  InnerWeights w{t * (1 - cn) * (1 + b),
                 t * (1 + cn) * (1 - b),
                 t * (1 + cn) * (1 + b),
                 t * (1 - cn) * (1 - b),
                 0.5,
                 0.5};
  Placement p = placeFrames(prev, key, next, lastFrame);
  double span = p.f2 - p.f0;
  // Neighbours on one frame leave no spacing to weigh by: take them as evenly spaced.
  if (span != 0) {
    // Frames 0, 10, 40 give w1 = 0.25 and w2 = 0.75. With values 0, 10, 40 and neutral settings
    // the tangents are 0.25 * 40 = 10 and 0.75 * 40 = 30, each the chord of its own segment, so
    // even motion stays even across uneven spacing.
    w.w1 = (p.f1 - p.f0) / span;
    w.w2 = (p.f2 - p.f1) / span;
  }
  return w;
}

double innerIn(const InnerWeights& w, double p0, double p1, double p2) {
  return w.w1 * (w.a1 * (p1 - p0) + w.a2 * (p2 - p1));
}

double innerOut(const InnerWeights& w, double p0, double p1, double p2) {
  return w.w2 * (w.a3 * (p1 - p0) + w.a4 * (p2 - p1));
}

// 1.5 times the chord to the neighbour minus half of the neighbour's plain inner tangent.
// `near` is the spacing to the neighbour, `far` to the key beyond it.
double endRatio(const kfrKey* key, const kfrKey* neighbour, const kfrKey* beyond) {
  // For a last key both differences are negative, and their signs cancel in the ratio.
  double near = double(neighbour->frame) - key->frame;
  double far = double(beyond->frame) - key->frame;
  // 0.25 is what even spacing gives, near being half of far; it also avoids dividing by zero.
  return far != 0 ? near / (2 * far) : 0.25;
}

// Frames and values 0, 10, 40 give the first key a ratio of 10 / 80 = 0.125 and, at tension 0, a
// tangent of 1.5 * 10 - 0.125 * 40 = 10, the plain chord. Continuity and bias play no part at an
// end.
double endTangent(double tension, double ratio, double chord, double span) {
  return (1 - tension) * (1.5 * chord - ratio * span);
}

// Lets one loop run over the components, with the differences taken in double.
float mthVector::*const axes[3] = {&mthVector::x, &mthVector::y, &mthVector::z};

}  // namespace

void kfrVectorKey::tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) {
  auto* p = static_cast<kfrVectorKey*>(prev);
  auto* k = static_cast<kfrVectorKey*>(key);
  auto* n = static_cast<kfrVectorKey*>(next);
  InnerWeights w = innerWeights(prev, key, next, lastFrame);
  double in[3], out[3];
  for (int i = 0; i < 3; ++i) {
    double p0 = p->value.*axes[i], p1 = k->value.*axes[i], p2 = n->value.*axes[i];
    in[i] = innerIn(w, p0, p1, p2);
    out[i] = innerOut(w, p0, p1, p2);
  }
  k->tangentIn = {in[0], in[1], in[2]};
  k->tangentOut = {out[0], out[1], out[2]};
}

// Only the outgoing tangent is written; tangentIn keeps what it held.
void kfrVectorKey::tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) {
  auto* a = static_cast<kfrVectorKey*>(k0);
  auto* b = static_cast<kfrVectorKey*>(k1);
  auto* c = static_cast<kfrVectorKey*>(k2);
  double ratio = endRatio(k0, k1, k2), out[3];
  for (int i = 0; i < 3; ++i) {
    double p0 = a->value.*axes[i], p1 = b->value.*axes[i], p2 = c->value.*axes[i];
    out[i] = endTangent(a->tension, ratio, p1 - p0, p2 - p0);
  }
  a->tangentOut = {out[0], out[1], out[2]};
}

void kfrVectorKey::tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) {
  auto* a = static_cast<kfrVectorKey*>(ka);
  auto* b = static_cast<kfrVectorKey*>(kb);
  auto* c = static_cast<kfrVectorKey*>(kc);
  // Keys are passed from the end backwards, so kb is the neighbour and ka the key beyond it.
  double ratio = endRatio(kc, kb, ka), in[3];
  for (int i = 0; i < 3; ++i) {
    double pa = a->value.*axes[i], pb = b->value.*axes[i], pc = c->value.*axes[i];
    in[i] = endTangent(c->tension, ratio, pc - pb, pc - pa);
  }
  c->tangentIn = {in[0], in[1], in[2]};
}

// With no third key to bend toward, the tangent is the chord scaled by one minus the tension.
void kfrVectorKey::tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) {
  auto* a = static_cast<kfrVectorKey*>(k0);
  auto* b = static_cast<kfrVectorKey*>(k1);
  a->tangentOut = (b->value - a->value) * (1 - a->tension);
}

void kfrVectorKey::tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) {
  auto* a = static_cast<kfrVectorKey*>(k0);
  auto* b = static_cast<kfrVectorKey*>(k1);
  b->tangentIn = (b->value - a->value) * (1 - b->tension);
}

void kfrDoubleKey::tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) {
  auto* k = static_cast<kfrDoubleKey*>(key);
  double p0 = static_cast<kfrDoubleKey*>(prev)->value, p1 = k->value;
  double p2 = static_cast<kfrDoubleKey*>(next)->value;
  InnerWeights w = innerWeights(prev, key, next, lastFrame);
  k->tangentIn = innerIn(w, p0, p1, p2);
  k->tangentOut = innerOut(w, p0, p1, p2);
}

void kfrDoubleKey::tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) {
  auto* a = static_cast<kfrDoubleKey*>(k0);
  double p0 = a->value, p1 = static_cast<kfrDoubleKey*>(k1)->value;
  double p2 = static_cast<kfrDoubleKey*>(k2)->value;
  a->tangentOut = endTangent(a->tension, endRatio(k0, k1, k2), p1 - p0, p2 - p0);
}

void kfrDoubleKey::tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) {
  auto* c = static_cast<kfrDoubleKey*>(kc);
  double pa = static_cast<kfrDoubleKey*>(ka)->value, pb = static_cast<kfrDoubleKey*>(kb)->value;
  double pc = c->value;
  c->tangentIn = endTangent(c->tension, endRatio(kc, kb, ka), pc - pb, pc - pa);
}

void kfrDoubleKey::tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) {
  auto* a = static_cast<kfrDoubleKey*>(k0);
  a->tangentOut = (1 - a->tension) * (static_cast<kfrDoubleKey*>(k1)->value - a->value);
}

void kfrDoubleKey::tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) {
  auto* b = static_cast<kfrDoubleKey*>(k1);
  b->tangentIn = (1 - b->tension) * (b->value - static_cast<kfrDoubleKey*>(k0)->value);
}

// The rotation is stored as given, not derived from the step, so the caller must keep the two
// consistent. angleAxis holds the angle first, then the axis.
kfrQuaternionKey::kfrQuaternionKey(const float stepAngleAxis[4], const mthQuaternion& keyRotation,
                                   int32_t keyFrame, double t, double cn, double b, double to,
                                   double from)
    : kfrKey(keyFrame, t, cn, b, to, from),
      rotation(keyRotation),
      angleAxis{stepAngleAxis[0], stepAngleAxis[1], stepAngleAxis[2], stepAngleAxis[3]} {}

namespace {

// A neighbour in the other hemisphere is taken as its conjugate over its length.
mthQuaternion facing(const mthQuaternion& neighbour, const mthQuaternion& own) {
  if (mthQuaternion::dot(neighbour, own) >= 0) return neighbour;
  double len = neighbour.length();
  double f = len != 0 ? 1 / len : 1;
  return {neighbour.w * f, -neighbour.x * f, -neighbour.y * f, -neighbour.z * f};
}

// A step of two pi or more has no usable logarithm: a quarter turn about the step's axis.
mthQuaternion quarterTurnLog(const float angleAxis[4]) {
  constexpr float halfPi = 1.5707964f;
  return {0, angleAxis[1] * halfPi, angleAxis[2] * halfPi, angleAxis[3] * halfPi};
}

bool stepWithinTurn(const kfrQuaternionKey* from, const kfrQuaternionKey* to) {
  return std::fabs(double(to->angleAxis[0]) - from->angleAxis[0]) <= 2 * std::numbers::pi - 0.00001;
}

// The squad control points of k from its optional neighbours.
void controlPoints(const kfrQuaternionKey* p, kfrQuaternionKey* k, const kfrQuaternionKey* n,
                   int lastFrame) {
  mthQuaternion gIn(0, 0, 0, 0), gOut(0, 0, 0, 0);
  if (p != nullptr) {
    gIn = stepWithinTurn(p, k)
              ? mthQuaternion::logDifference(facing(p->rotation, k->rotation), k->rotation)
              : quarterTurnLog(k->angleAxis);
  }
  if (n != nullptr) {
    gOut = stepWithinTurn(k, n)
               ? mthQuaternion::logDifference(k->rotation, facing(n->rotation, k->rotation))
               : quarterTurnLog(n->angleAxis);
  }
  // An end key has one neighbour, whose step then stands for both sides.
  if (p == nullptr) gIn = gOut;
  if (n == nullptr) gOut = gIn;

  double fp = 1, fn = 1;
  if (p != nullptr && n != nullptr) {
    Placement f = placeFrames(p, k, n, lastFrame);
    // Half the span, so even spacing gives factors of 1. Frames 0, 10, 40 give dt = 20, fp = 0.5
    // and fn = 1.5.
    double dt = 0.5 * (f.f2 - f.f0);
    // Neighbours on one frame: keep the factors of even spacing.
    if (dt != 0) {
      fp = (f.f1 - f.f0) / dt;
      fn = (f.f2 - f.f1) / dt;
    }
    // Continuity of either sign draws both factors toward 1: at 0.5 the pair 0.5 and 1.5 becomes
    // 0.75 and 1.25, and at 1 spacing no longer counts.
    double ac = std::fabs(k->continuity);
    fp = fp + ac - ac * fp;
    fn = fn + ac - ac * fn;
  }

  // With neutral settings and even spacing, ksm and kdm are 0.5, ksp and kdp are -0.5, and a and b
  // both come to a quarter of gIn - gOut. Equal steps on both sides then cancel and leave the
  // control points at the key's rotation.
  double tm = 0.5 * (1 - k->tension);
  double cm = 1 - k->continuity, cp = 2 - cm;
  double bm = 1 - k->bias, bp = 2 - bm;
  double tmcm = tm * cm, tmcp = tm * cp;
  double ksm = 1 - tmcm * bp * fp, ksp = -tmcp * bm * fp;
  double kdm = tmcp * bp * fn, kdp = tmcm * bm * fn - 1;
  mthQuaternion a(0, 0.5 * (kdp * gOut.x + kdm * gIn.x), 0.5 * (kdp * gOut.y + kdm * gIn.y),
                  0.5 * (kdp * gOut.z + kdm * gIn.z));
  mthQuaternion b(0, 0.5 * (ksp * gOut.x + ksm * gIn.x), 0.5 * (ksp * gOut.y + ksm * gIn.y),
                  0.5 * (ksp * gOut.z + ksm * gIn.z));
  k->innerIn = k->rotation * mthQuaternion::exp(a);
  k->innerOut = k->rotation * mthQuaternion::exp(b);
}

// The cast is unchecked: the key must really be a kfrQuaternionKey.
kfrQuaternionKey* rotationKey(kfrKey* key) { return static_cast<kfrQuaternionKey*>(key); }

}  // namespace

void kfrQuaternionKey::tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) {
  controlPoints(rotationKey(prev), rotationKey(key), rotationKey(next), lastFrame);
}

// The third key is ignored, as one neighbour is enough here. Frame 0 is never read, because frames
// are placed only when both neighbours exist. Unlike the other key types, this writes both control
// points.
void kfrQuaternionKey::tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey*) {
  controlPoints(nullptr, rotationKey(k0), rotationKey(k1), 0);
}

void kfrQuaternionKey::tangentsLast(kfrKey*, kfrKey* kb, kfrKey* kc) {
  controlPoints(rotationKey(kb), rotationKey(kc), nullptr, 0);
}

void kfrQuaternionKey::tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) {
  controlPoints(nullptr, rotationKey(k0), rotationKey(k1), 0);
}

void kfrQuaternionKey::tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) {
  controlPoints(rotationKey(k0), rotationKey(k1), nullptr, 0);
}
