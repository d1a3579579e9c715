// Keyframer nodes and tracks for the scenes: tracks sampled from a function of the frame, and
// nodes that hold an object still.
#pragma once

#include <string>

#include "project.h"

// Keys at first, first + step, ... and always one at last, each holding valueAt(frame).
template <class T, class F>
STrack<T> sampledTrack(int first, int last, int step, F valueAt, TrackLoop loop = TrackLoop::single,
                       SSpline spline = {}) {
  STrack<T> track;
  track.loop = loop;
  for (int frame = first;; frame += step) {
    if (frame > last) frame = last;
    track.keys.push_back({frame, static_cast<T>(valueAt(frame)), spline});
    if (frame == last) break;
  }
  return track;
}

// Looped keys every step from 0 to last (a multiple of step): `even` at every other key from the
// first, `odd` between them.
STrack<SVec3> alternatingTrack(int last, int step, const SVec3& even, const SVec3& odd);

// A mesh or dummy node at position, unturned and at full size.
SNode transformNode(const std::string& name, const SVec3& position, int parent = -1);
// A dummy: it carries the transform of the nodes below it and draws nothing.
SNode dummyNode(const std::string& instance, const SVec3& position, int parent = -1);
SNode cameraNode(const std::string& camera, NodeKind kind);
SNode lightNode(const std::string& light, NodeKind kind, const SVec3& position);
