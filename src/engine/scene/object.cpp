/*
 * Carries an object's placement through the frame: tracks write localPosition, position starts as
 * its copy, a parent's position link may replace that, and toCameraSpace derives eyePosition from
 * the result. The calls must keep that order. Lists hold their own cursor, so each walk rewinds
 * first.
 */
#include "engine/scene/object.h"

#include <cstring>

#include "engine/scene/camera.h"

dvkObject::dvkObject(const char* objectName, const mthVector* objectPosition,
                     dvkObjectType objectType)
    : type(objectType), position(*objectPosition), localPosition(*objectPosition) {
  std::strncpy(name, objectName, nameLength);
  // strncpy adds no terminator when the source fills the limit: of a 300-character name, 256 are
  // copied and index 256 gets the zero.
  name[nameLength] = 0;
}

dvkObject::dvkObject(const char* objectName, double x, double y, double z, dvkObjectType objectType)
    : type(objectType), position(x, y, z), localPosition(x, y, z) {
  std::strncpy(name, objectName, nameLength);
  name[nameLength] = 0;
}

dvkObject::~dvkObject() {
  children.rewind();
  while (dvkChild* child = children.next()) delete child;
  tracks.rewind();
  while (kfrTrack* track = tracks.next()) delete track;
}

void dvkObject::prepareTracks() {
  tracks.rewind();
  while (kfrTrack* track = tracks.next()) track->prepare();
}

void dvkObject::animate(double time, double secondsPerFrame) {
  // Lets a localPosition set by hand take effect even without a position track.
  position = localPosition;
  tracks.rewind();
  while (kfrTrack* track = tracks.next()) applyTrack(track, time, secondsPerFrame);
}

void dvkObject::updateChildren() {
  children.rewind();
  while (dvkChild* child = children.next()) linkChild(child, &matrix);
}

void dvkObject::toCameraSpace(dvkCamera* camera) {
  eyePosition = camera->matrix.transform(position);
}

void dvkObject::resetFrame() { frameFlags = 0; }

void dvkObject::addToPipeline(dvkPipeline*) {}

void dvkObject::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  if (track->trkType != trkPosition) return;
  track->evaluateVector(time, secondsPerFrame, &localPosition);
  position = localPosition;
}

void dvkObject::linkChild(dvkChild* child, const mthMatrix* parentMatrix) {
  if (child->chldType != chldPosition) return;
  dvkObject* object = child->object;
  // Starting from localPosition keeps the link from accumulating: x = 5 under a parent shift of 10
  // gives 15 in every frame, not 25 in the second. With several position links to one object, the
  // last one applied wins.
  object->position = parentMatrix->transform(object->localPosition);
}

// After a false result the caller must not touch the link again, as it has already been deleted.
bool dvkObject::add(dvkChild* child) {
  if (child == nullptr) return false;
  if (!child->fits()) {
    delete child;
    return false;
  }
  children.add(child);
  return true;
}

// The destructor deletes the track, so it must belong to one object and be added once.
void dvkObject::addTrack(kfrTrack* track) { tracks.add(track); }
