#include "engine/loader/kfchunks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/containers/alist.h"
#include "engine/keyframe/key.h"
#include "engine/keyframe/track.h"
#include "engine/loader/chunkreader.h"
#include "engine/loader/chunkwalker.h"
#include "engine/scene/dummy.h"
#include "engine/scene/scene.h"

SKeyframerState keyframerState;

namespace {

// The objects by name and by node number for the length of one load, answering as the
// scene's getObject and findByNodeId do (the first match in the scene's order; a number
// matches a node or a target node number) without walking every object for every node.
class dvkNodeIndex {
 public:
  void open(dvkScene* indexed) {
    close();
    scene = indexed;
  }
  void close() {
    scene = nullptr;
    last = nullptr;
    seen = 0;
    ordinals.clear();
    holders.clear();
    named.clear();
  }
  bool covers(const dvkScene* asked) const { return scene != nullptr && scene == asked; }

  dvkObject* find(int id) {
    catchUp();
    auto found = holders.find(id);
    return found == holders.end() || found->second.empty() ? nullptr
                                                           : found->second.begin()->second;
  }

  dvkObject* find(const char* name) {
    catchUp();
    auto found = named.find(key(name));
    return found == named.end() ? nullptr : found->second;
  }

  // Call after one of object's numbers changed from `was`.
  void renumbered(dvkObject* object, int was) {
    catchUp();
    uint32_t ordinal = ordinals[object];
    if (object->nodeId != was && object->targetNodeId != was) holders[was].erase(ordinal);
    hold(object, ordinal);
  }

 private:
  // Names agree on their first 256 characters.
  static std::string key(const char* name) {
    return std::string(name, strnlen(name, dvkObject::nameLength));
  }

  void hold(dvkObject* object, uint32_t ordinal) {
    holders[object->nodeId][ordinal] = object;
    holders[object->targetNodeId][ordinal] = object;
  }

  // Objects are only ever appended, so the ones added since the last look follow `last`.
  void catchUp() {
    const bsAList& objects = scene->objects;
    while (seen < objects.count) {
      last = last == nullptr ? objects.tail->next : last->next;
      auto* object = static_cast<dvkObject*>(last->data);
      ordinals[object] = seen;
      hold(object, seen);
      named.emplace(key(object->name), object);  // an earlier object of the name stays
      ++seen;
    }
  }

  dvkScene* scene = nullptr;
  const bsAItem* last = nullptr;  // the record of the last object indexed
  uint32_t seen = 0;
  std::unordered_map<dvkObject*, uint32_t> ordinals;                // place in the scene
  std::unordered_map<int, std::map<uint32_t, dvkObject*>> holders;  // by place
  std::unordered_map<std::string, dvkObject*> named;
};

dvkNodeIndex nodeIndex;

dvkObject* findNode(dvkScene* scene, int id) {
  return nodeIndex.covers(scene) ? nodeIndex.find(id) : scene->findByNodeId(id, nullptr);
}

dvkObject* findNamed(dvkScene* scene, const char* name) {
  return nodeIndex.covers(scene) ? nodeIndex.find(name) : scene->getObject(name);
}

void setNodeNumber(dvkScene* scene, dvkObject* object, int* number, int value) {
  int was = *number;
  *number = value;
  if (nodeIndex.covers(scene)) nodeIndex.renumbered(object, was);
}

constexpr unsigned noParent = 0xFFFF;
constexpr int keyHeaderBytes = 6;  // frame, its high half, spline flags (hide keys: one word)

enum SKeyValue { valuePosition, valueRotation, valueScale, valueFov, valueRoll, valueColour };

int valueFloats(SKeyValue value) {
  switch (value) {
    case valueRotation:
      return 4;
    case valueFov:
    case valueRoll:
      return 1;
    default:
      return 3;
  }
}

void dumpKeyCount(SKeyValue value, int indent, unsigned count) {
  switch (value) {
    case valuePosition:
      dump("%*sPosition keys: %d\n", indent, "", count);
      break;
    case valueRotation:
      dump("%*sRotation keys: %d\n", indent, "", count);
      break;
    case valueScale:
      dump("%*sScale keys: %d\n", indent, "", count);
      break;
    case valueFov:
      dump("%*sFOV keys: %d\n", indent, "", count);
      break;
    case valueRoll:
      dump("%*sRoll keys: %d\n", indent, "", count);
      break;
    case valueColour:
      dump("%*sColor keys: %d\n", indent, "", count);
      break;
  }
}

// flags u16, 8 bytes not used, key count u32 of which the low 16 bits count.
bool readTrackHeader(dvkChunkReader& reader, unsigned* flags, unsigned* count) {
  unsigned headerFlags;
  uint32_t unused, keys;
  if (!(reader.word(&headerFlags) && reader.dword(&unused) && reader.dword(&unused) &&
        reader.dword(&keys)))
    return false;
  *flags = headerFlags;
  *count = keys & 0xFFFF;
  return true;
}

// The file gives each rotation key as a step from the previous key; the key stores the
// orientation after all steps so far: step x accumulated, the step on the left.
kfrKey* makeRotationKey(const float* v, int frame, const SSplineParams& s,
                        mthQuaternion* accumulated, int indent) {
  float angle = v[0];
  float axis[3] = {v[1], v[3], v[2]};
  double half = angle / 2.0;
  double sine = std::sin(half);
  mthQuaternion step(std::cos(half), axis[0] * sine, axis[1] * sine, axis[2] * sine);
  *accumulated = step * *accumulated;
  const float angleAxis[4] = {angle, axis[0], axis[1], axis[2]};
  dump("%*s             Angle: %f\xA7, X: %f, Y: %f, Z: %f\n", indent, "",
       angle * 180 / std::numbers::pi, axis[0], axis[1], axis[2]);
  return new kfrQuaternionKey(angleAxis, *accumulated, frame, s.tension, s.continuity, s.bias,
                              s.easeTo, s.easeFrom);
}

kfrKey* makeKey(SKeyValue value, const float* v, int frame, const SSplineParams& s,
                mthQuaternion* accumulated, int indent) {
  switch (value) {
    case valuePosition:
      dump("%*s             X: %f, Y: %f, Z: %f\n", indent, "", v[0], v[2], v[1]);
      return new kfrVectorKey(v[0], v[2], v[1], frame, s.tension, s.continuity, s.bias, s.easeTo,
                              s.easeFrom);
    case valueScale:
      dump("%*s            X: %f, Y: %f, Z: %f\n", indent, "", v[0], v[2], v[1]);
      return new kfrVectorKey(v[0], v[2], v[1], frame, s.tension, s.continuity, s.bias, s.easeTo,
                              s.easeFrom);
    case valueColour:
      dump("%*s             R: %f, G: %f, B: %f\n", indent, "", v[0], v[1], v[2]);
      return new kfrVectorKey(v[0], v[1], v[2], frame, s.tension, s.continuity, s.bias, s.easeTo,
                              s.easeFrom);
    case valueFov:
      dump("%*s            FOV: %f\n", indent, "", v[0]);
      return new kfrDoubleKey(v[0], frame, s.tension, s.continuity, s.bias, s.easeTo, s.easeFrom);
    case valueRoll:
      dump("%*s            Roll: %f\n", indent, "", v[0]);
      return new kfrDoubleKey(v[0], frame, s.tension, s.continuity, s.bias, s.easeTo, s.easeFrom);
    case valueRotation:
      break;
  }
  return makeRotationKey(v, frame, s, accumulated, indent);
}

// The track a track chunk fills, or null when the chunk is to be passed over.
kfrTrack* trackFor(SKeyValue value) {
  // The ambient node animates the ambient colour and nothing else: any other track would go
  // to whatever object the node's name matched.
  if (keyframerState.ambient)
    return value == valueColour ? loaderState.scene->getAmbientTrack() : nullptr;
  dvkObject* object = loaderState.currentObject;
  if (object == nullptr) return nullptr;
  kfrTrackType type = trkPosition;
  switch (value) {
    case valuePosition:
      // Track kind 2 (the ambient node's, left behind by it) would make a rotation track of
      // vector keys.
      if (loaderState.nodeTrackKind == 0)
        type = trkPosition;
      else if (loaderState.nodeTrackKind == 1)
        type = trkTarget;
      else
        return nullptr;
      break;
    case valueRotation:
      type = trkRotation;
      break;
    case valueScale:
      type = trkScale;
      break;
    case valueFov:
      type = trkFov;
      break;
    case valueRoll:
      type = trkRoll;
      break;
    case valueColour:
      type = trkColor;
      break;
  }
  auto* track = new kfrTrack(type);
  object->addTrack(track);
  return track;
}

int readSplineTrack(binfile* file, int indent, long end, SKeyValue value) {
  kfrTrack* track = trackFor(value);
  if (track == nullptr) return 0;
  track->setLoopMode(kfrTrack::loopSingle);
  dvkChunkReader reader(file, end);
  unsigned flags, count;
  if (!readTrackHeader(reader, &flags, &count)) return 1;
  track->setLoopMode(loopModeOf(flags));
  dumpKeyCount(value, indent, count);

  int floats = valueFloats(value);
  // No more keys than the chunk can hold, even without spline data.
  long held = std::min<long>(count, reader.left() / (keyHeaderBytes + 4 * floats));
  mthQuaternion accumulated(1, 0, 0, 0);
  int lastFrame = 0;
  int result = 0;
  for (long i = 0; i < held; ++i) {
    unsigned frame, high, splineFlags;
    SSplineParams params;
    float v[4];
    if (!(reader.word(&frame) && reader.word(&high) && reader.word(&splineFlags))) {
      result = 1;
      break;
    }
    dump("%*s  Frame %3d: Flags 0x%X\n", indent, "", frame, splineFlags);
    if (!readSplineParams(reader, indent, splineFlags, &params) || !reader.reals(v, floats)) {
      result = 1;
      break;
    }
    track->add(makeKey(value, v, static_cast<int>(frame), params, &accumulated, indent));
    lastFrame = static_cast<int>(frame);
  }
  // Also after a key that broke off: the keys read so far keep their timing.
  track->setLength(lastFrame);
  return result;
}

}  // namespace

void openNodeIndex(dvkScene* scene) { nodeIndex.open(scene); }

void closeNodeIndex() { nodeIndex.close(); }

bool readSplineParams(dvkChunkReader& reader, int indent, unsigned flags, SSplineParams* params) {
  static constexpr const char* names[5] = {"Tension", "Continuity", "Bias", "Ease To", "Ease From"};
  float* kept[5] = {&params->tension, &params->continuity, &params->bias, &params->easeTo,
                    &params->easeFrom};
  *params = SSplineParams();
  for (int b = 0; b < 16; ++b) {
    if (!(flags & (1u << b))) continue;
    float value;
    if (!reader.real(&value)) return false;
    if (b >= 5) continue;
    *kept[b] = value;
    dump("%*s             %-15s = %f\n", indent, "", names[b], value);
  }
  return true;
}

uint8_t loopModeOf(unsigned flags) {
  switch (flags & 3) {
    case 2:
      return kfrTrack::loopRepeat;
    case 3:
      return kfrTrack::loopLoop;
    default:
      return kfrTrack::loopSingle;
  }
}

bool closesLoop(dvkObject* parent, dvkObject* child) {
  std::vector<dvkObject*> pending{child};
  std::unordered_set<dvkObject*> seen{child};
  while (!pending.empty()) {
    dvkObject* object = pending.back();
    pending.pop_back();
    if (object == parent) return true;
    object->children.rewind();
    while (dvkChild* link = object->children.next())
      if (seen.insert(link->object).second) pending.push_back(link->object);
  }
  return false;
}

int FramesReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  uint32_t start, last;
  if (!(reader.dword(&start) && reader.dword(&last))) return 1;
  loaderState.scene->setSegment(static_cast<int>(start), static_cast<int>(last));
  dump("%*s    Start: %ld, End: %ld\n", indent, "", static_cast<long>(start),
       static_cast<long>(last));
  return 0;
}

int ObjectNumberReader(binfile* file, int indent, long end) {
  dvkChunkReader reader(file, end);
  unsigned number;
  if (!reader.word(&number)) return 1;
  keyframerState.objectNumber = static_cast<int>(number);
  dump("%*sObject number: %d\n", indent, "", number);
  return 0;
}

int TrackObjNameReader(binfile* file, int indent, long end) {
  dvkScene* scene = loaderState.scene;
  dvkChunkReader reader(file, end);
  dump("%*sTrack object name \"", indent, "");
  bool named = readName(reader);
  dump("\"\n");
  if (!named) {
    // A node without a name has no object: its tracks must not go to the previous node's.
    loaderState.currentObject = nullptr;
    return 1;
  }
  if (std::strcmp(loaderState.name, "$$$DUMMY") == 0) {
    auto* dummy = new dvkDummy("$$$DUMMY", objDummy);
    loaderState.currentObject = dummy;
    scene->addObject(dummy);
  } else {
    loaderState.currentObject = findNamed(scene, loaderState.name);
  }

  unsigned flags1, flags2, parentNumber;
  if (!(reader.word(&flags1) && reader.word(&flags2) && reader.word(&parentNumber))) return 1;
  dump("%*sObject name data: Flags 0x%X, 0x%X, Parent %d\n", indent, "", flags1, flags2,
       parentNumber);
  dvkObject* object = loaderState.currentObject;
  if (object == nullptr) return 2;
  if (loaderState.nodeTrackKind != 1) scene->addHierarhy(object);

  dvkObject* parent = nullptr;
  if (parentNumber != noParent) {
    parent = findNode(scene, static_cast<int>(parentNumber));
    // A parent that is the object itself or hangs below it is no parent: the link would
    // close a loop.
    if (parent == nullptr || closesLoop(parent, object)) return 2;
  }
  if (loaderState.nodeLinkKind == 2) {
    setNodeNumber(scene, object, &object->targetNodeId, keyframerState.objectNumber);
    if (parent != nullptr) object->targetParentId = static_cast<int>(parentNumber);
  } else {
    setNodeNumber(scene, object, &object->nodeId, keyframerState.objectNumber);
    if (parent != nullptr) object->parentId = static_cast<int>(parentNumber);
  }
  // The parent refuses a link the child's class cannot follow (dvkChild::fits).
  if (parent != nullptr)
    parent->add(new dvkChild(object, static_cast<dvkChildType>(loaderState.nodeLinkKind)));
  return 0;
}

int PivotReader(binfile* file, int indent, long end) {
  // Only dummies and meshes have a pivot.
  auto* dummy = dynamic_cast<dvkDummy*>(loaderState.currentObject);
  if (dummy == nullptr) return 0;
  dvkChunkReader reader(file, end);
  float p[3];
  if (!reader.reals(p, 3)) return 1;
  dummy->pivot = mthVector(p[0], p[2], p[1]);
  dump("%*s  Pivot at X: %f, Y: %f, Z: %f\n", indent, "", dummy->pivot.x, dummy->pivot.y,
       dummy->pivot.z);
  return 0;
}

int AmbientKeyReader(binfile* file, int indent, long end) {
  keyframerState.ambient = 1;
  loaderState.scene->setAmbientTrack(new kfrTrack(trkColor));
  readChunks(file, indent, end);
  keyframerState.ambient = 0;
  return 0;
}

int PositionKeysReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valuePosition);
}

int RotationKeysReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valueRotation);
}

int ScaleKeysReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valueScale);
}

int FovTrackReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valueFov);
}

int RollTrackReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valueRoll);
}

int ColorTrackReader(binfile* file, int indent, long end) {
  return readSplineTrack(file, indent, end, valueColour);
}

int HideKeysReader(binfile* file, int indent, long end) {
  dvkObject* object = loaderState.currentObject;
  if (keyframerState.ambient || object == nullptr) return 0;
  auto* track = new kfrTrack(trkHide);
  object->addTrack(track);
  track->add(new kfrBoolKey(0, 0));
  track->setLoopMode(kfrTrack::loopSingle);
  dvkChunkReader reader(file, end);
  unsigned flags, count;
  int result = 0;
  if (readTrackHeader(reader, &flags, &count)) {
    track->setLoopMode(loopModeOf(flags));
    dump("%*sHide keys: %d\n", indent, "", count);
    long held = std::min<long>(count, reader.left() / keyHeaderBytes);
    // The first key hides the object, the next shows it again, and so on.
    int value = 1;
    for (long i = 0; i < held; ++i) {
      unsigned frame, unknown[2];
      if (!(reader.word(&frame) && reader.word(&unknown[0]) && reader.word(&unknown[1]))) {
        result = 1;
        break;
      }
      dump("%*sFrame: %d\n", indent + 2, "", frame);
      for (int w = 0; w < 2; ++w) dump("%*s  Unknown #%d: 0x%x\n", indent + 2, "", w, unknown[w]);
      track->add(new kfrBoolKey(value, static_cast<int>(frame)));
      value = 1 - value;
    }
  } else {
    result = 1;
  }
  track->setLength(loaderState.scene->getSegmentEnd());
  return result;
}
