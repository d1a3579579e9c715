/*
 * Builds a node's object-to-world matrix from its animated scale, rotation and position, then
 * multiplies it into those of fully linked dummies and meshes. Every object must be animated
 * before linking starts, and a parent must receive its own parent's matrix before it passes its
 * matrix on.
 */
#include "engine/scene/dummy.h"

dvkDummy::dvkDummy(const char* objectName, dvkObjectType objectType)
    : dvkObject(objectName, 0, 0, 0, objectType), scale(0, 0, 0) {}

dvkDummy::~dvkDummy() = default;

void dvkDummy::animate(double time, double secondsPerFrame) {
  dvkObject::animate(time, secondsPerFrame);
  mthMatrix scaling;
  scaling.setDiagonal(scale);
  mthMatrix placement;
  placement.setRotation(rotation);
  placement.setTranslation(position);
  worldMatrix = scaling.product(placement);
}

// Keeps a plain dummy off the scene's visible list, so it gets no camera-space step.
bool dvkDummy::isVisible(dvkCamera*) { return false; }

void dvkDummy::applyTrack(kfrTrack* track, double time, double secondsPerFrame) {
  switch (track->trkType) {
    case trkRotation:
      track->evaluateQuaternion(time, secondsPerFrame, &rotation);
      break;
    case trkScale:
      track->evaluateVector(time, secondsPerFrame, &scale);
      break;
    case trkHide:
      track->evaluateBool(time, secondsPerFrame, &hidden);
      // The frame reset clears frameFlags before animation, so the flag has to be set again every
      // frame.
      frameFlags = hidden ? frameFlags | frameHidden : frameFlags & ~frameHidden;
      break;
    default:
      dvkObject::applyTrack(track, time, secondsPerFrame);
      break;
  }
}

void dvkDummy::linkChild(dvkChild* child, const mthMatrix*) {
  if (child->chldType == chldFull) {
    // add() admits full links only for dummies and meshes.
    auto* dummy = static_cast<dvkDummy*>(child->object);
    // Multiplies in place: a second call in the same frame would apply the parent twice.
    dummy->worldMatrix.multiply(worldMatrix);
    return;
  }
  dvkObject::linkChild(child, &worldMatrix);
}
