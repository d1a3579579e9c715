/*
 * Builds keyframer nodes and tracks: the helpers fill the fields a kind of node needs and leave
 * the rest at their defaults, and dummyNode adds to what transformNode returns.
 */
#include "animation.h"

STrack<SVec3> alternatingTrack(int last, int step, const SVec3& even, const SVec3& odd) {
  // With step 125, frames 0 and 250 get `even` and frame 125 `odd`; the loop closes on its first
  // value if last / step is even.
  return sampledTrack<SVec3>(
      0, last, step, [&](int frame) { return frame % (2 * step) == 0 ? even : odd; },
      TrackLoop::loop);
}

SNode transformNode(const std::string& name, const SVec3& position, int parent) {
  SNode node;
  node.kind = NodeKind::object;
  node.name = name;
  node.parent = parent;
  node.position = constantTrack(position);
  node.rotation = constantTrack(SQuat{});
  node.scale = constantTrack(SVec3{1, 1, 1});
  return node;
}

SNode dummyNode(const std::string& instance, const SVec3& position, int parent) {
  SNode node = transformNode(dummyName, position, parent);
  node.instance = instance;
  return node;
}

SNode cameraNode(const std::string& camera, NodeKind kind) {
  SNode node;
  node.kind = kind;
  node.name = camera;
  return node;
}

SNode lightNode(const std::string& light, NodeKind kind, const SVec3& position) {
  SNode node;
  node.kind = kind;
  node.name = light;
  node.position = constantTrack(position);
  return node;
}
