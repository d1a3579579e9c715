// A keyframe track: the keys of one animated property, in ascending frame order (owned through
// the key array), with a cursor on the current segment so that evaluating at increasing times
// walks forward without a search. Times are in seconds; frame = time / secondsPerFrame.
#pragma once

#include <cstdint>

#include "engine/containers/array.h"
#include "engine/keyframe/key.h"
#include "engine/math/quat.h"
#include "engine/math/vector.h"

// What a track animates; the type fixes the key class (vector, rotation, on/off, scalar).
enum kfrTrackType : uint8_t {
  trkPosition = 0,  // kfrVectorKey
  trkTarget = 1,    // kfrVectorKey
  trkRotation = 2,  // kfrQuaternionKey
  trkScale = 3,     // kfrVectorKey
  trkHide = 5,      // kfrBoolKey
  trkRoll = 6,      // kfrDoubleKey
  trkFov = 7,       // kfrDoubleKey
  trkColor = 10,    // kfrVectorKey
};

class kfrTrack : public bsTArray<kfrKey> {
 public:
  enum : uint8_t { loopSingle = 0, loopRepeat = 1, loopLoop = 2 };

  explicit kfrTrack(kfrTrackType type);
  ~kfrTrack() override;

  void setLength(int frames) { length = frames; }
  void setLoopMode(uint8_t mode) { loopMode = mode; }

  // Tangents or control points of every key, then the cursor on the first segment.
  void prepare();
  // Moves the cursor to the segment holding the time; the time in frames, or -1.0 past the
  // last key. A track without keys reads nothing and returns -1.0.
  double findSegment(double time, double secondsPerFrame);

  // A track without keys leaves *out unchanged.
  void evaluateVector(double time, double secondsPerFrame, mthVector* out);
  void evaluateDouble(double time, double secondsPerFrame, double* out);
  void evaluateQuaternion(double time, double secondsPerFrame, mthQuaternion* out);
  // Changes state just after a key's frame: on the frame itself the previous key still holds.
  void evaluateBool(double time, double secondsPerFrame, uint8_t* out);

  kfrTrackType trkType;
  uint8_t loopMode = loopSingle;
  bsTArrayIterator<kfrKey> cursor;
  double length = 0;
  kfrKey* lastKey = nullptr;
  kfrKey* prevKey = nullptr;
  kfrKey* curKey = nullptr;   // first key of the current segment
  kfrKey* nextKey = nullptr;  // second key of the current segment; null past the last key

 private:
  void restartCursor();
  // Eased parameter of time t (frames) on the current segment.
  double segmentParameter(double t) const;
};

// The ease time warp of one segment: quadratic, linear, quadratic, at unit average speed.
double kfrEase(double u, double easeFrom, double easeTo);
