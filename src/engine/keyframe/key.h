// The keys of a keyframe track: a frame, the Kochanek-Bartels parameters, and the operations
// that give a key its tangents (vector, scalar) or squad control points (rotation) from its
// neighbours. The operation is called on any key of the track, whose class picks the formula;
// all keys of one track are of one class.
#pragma once

#include <cstdint>

#include "engine/containers/list.h"
#include "engine/math/quat.h"
#include "engine/math/vector.h"

class kfrKey : public bsItem {
 public:
  kfrKey(int32_t keyFrame, double t, double cn, double b, double to, double from)
      : frame(keyFrame), tension(t), continuity(cn), bias(b), easeTo(to), easeFrom(from) {}
  ~kfrKey() override;

  // Both tangents of `key`. lastFrame (the frame of the track's last key) places the
  // neighbours across the seam of a looping track.
  virtual void tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) = 0;
  // Outgoing tangent of k0, the first of three or more keys.
  virtual void tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) = 0;
  // Incoming tangent of kc, the last of three or more keys.
  virtual void tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) = 0;
  // Outgoing tangent of k0 and incoming tangent of k1 of a two-key track.
  virtual void tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) = 0;
  virtual void tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) = 0;

  int32_t frame;
  double tension;
  double continuity;
  double bias;
  double easeTo;    // into this key, where it ends a segment
  double easeFrom;  // out of this key, where it starts a segment
};

class kfrVectorKey : public kfrKey {
 public:
  kfrVectorKey(double x, double y, double z, int32_t keyFrame, double t, double cn, double b,
               double to, double from)
      : kfrKey(keyFrame, t, cn, b, to, from), value(x, y, z) {}

  void tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) override;
  void tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) override;
  void tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) override;
  void tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) override;
  void tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) override;

  mthVector value;
  mthVector tangentIn;   // derivative arriving at the key
  mthVector tangentOut;  // derivative leaving it
};

class kfrDoubleKey : public kfrKey {
 public:
  kfrDoubleKey(double v, int32_t keyFrame, double t, double cn, double b, double to, double from)
      : kfrKey(keyFrame, t, cn, b, to, from), value(v) {}

  void tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) override;
  void tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) override;
  void tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) override;
  void tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) override;
  void tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) override;

  double value;
  double tangentIn = 0;
  double tangentOut = 0;
};

class kfrQuaternionKey : public kfrKey {
 public:
  // stepAngleAxis: angle in radians, then the axis, of the key's own step from the previous
  // key; keyRotation: the absolute orientation at the key.
  kfrQuaternionKey(const float stepAngleAxis[4], const mthQuaternion& keyRotation, int32_t keyFrame,
                   double t, double cn, double b, double to, double from);

  // Every operation computes the control points of one key; a missing neighbour is absent.
  void tangentsInner(kfrKey* prev, kfrKey* key, kfrKey* next, int lastFrame) override;
  void tangentsFirst(kfrKey* k0, kfrKey* k1, kfrKey* k2) override;
  void tangentsLast(kfrKey* ka, kfrKey* kb, kfrKey* kc) override;
  void tangentsFirstOfTwo(kfrKey* k0, kfrKey* k1) override;
  void tangentsLastOfTwo(kfrKey* k0, kfrKey* k1) override;

  mthQuaternion rotation;
  float angleAxis[4];
  mthQuaternion innerIn;   // incoming squad control point
  mthQuaternion innerOut;  // outgoing squad control point
};

class kfrBoolKey : public kfrKey {
 public:
  // Any non-zero value is stored as 1; on/off keys have no spline parameters.
  kfrBoolKey(int v, int32_t keyFrame) : kfrKey(keyFrame, 0, 0, 0, 0, 0), value(v != 0) {}

  // On/off keys have no tangents: every operation does nothing.
  void tangentsInner(kfrKey*, kfrKey*, kfrKey*, int) override {}
  void tangentsFirst(kfrKey*, kfrKey*, kfrKey*) override {}
  void tangentsLast(kfrKey*, kfrKey*, kfrKey*) override {}
  void tangentsFirstOfTwo(kfrKey*, kfrKey*) override {}
  void tangentsLastOfTwo(kfrKey*, kfrKey*) override {}

  uint8_t value;
};
