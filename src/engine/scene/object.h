// The base of every scene object: name, keyframer node numbers, placement, child links and
// keyframe tracks, and the ten operations through which the scene drives all objects.
#pragma once

#include <cstdint>

#include "engine/containers/alist.h"
#include "engine/keyframe/track.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "engine/scene/child.h"

class dvkCamera;
class dvkPipeline;

enum dvkObjectType : uint8_t { objMesh = 0, objCamera = 2, objLight = 3, objDummy = 5 };

class dvkObject {
 public:
  enum : uint32_t { flagAttenuate = 0x40 };
  enum : uint32_t { frameTransformed = 1, frameHidden = 2 };
  static constexpr int nameLength = 256;

  dvkObject(const char* objectName, const mthVector* objectPosition, dvkObjectType objectType);
  dvkObject(const char* objectName, double x, double y, double z, dvkObjectType objectType);
  dvkObject(const dvkObject&) = delete;
  dvkObject& operator=(const dvkObject&) = delete;
  // Deletes the child links (not the children) and the tracks.
  virtual ~dvkObject();

  virtual void prepareTracks();
  virtual void animate(double time, double secondsPerFrame);
  virtual void updateChildren();
  virtual void toCameraSpace(dvkCamera* camera);
  virtual void resetFrame();
  virtual bool isVisible(dvkCamera* camera) = 0;
  virtual void addToPipeline(dvkPipeline* pipeline);
  virtual void applyTrack(kfrTrack* track, double time, double secondsPerFrame);
  virtual void linkChild(dvkChild* child, const mthMatrix* parentMatrix);

  // Takes the link over. A link whose kind the child's class cannot follow (see
  // dvkChild::fits) is deleted and false returned.
  bool add(dvkChild* child);
  void addTrack(kfrTrack* track);

  char name[nameLength + 1];  // at most 256 characters, always terminated
  int nodeId = -10;
  int targetNodeId = -10;
  int parentId = -1;
  int targetParentId = -1;
  dvkObjectType type;
  uint32_t flags = 0;
  uint32_t frameFlags = 0;
  // What the frame works with: the placement after the parent links of the frame.
  mthVector position;
  mthVector eyePosition;
  mthMatrix matrix;  // the camera's world-to-camera matrix; blank for the other classes
  bsTAIteratedList<dvkChild> children;
  bsTAIteratedList<kfrTrack> tracks;
  // The object's own position: the constructor's, or the position track's last value. Links
  // derive `position` from it anew every frame, so that a child without a position track is
  // not moved again by the same link in every frame. Place an object by hand through this.
  mthVector localPosition;
};
