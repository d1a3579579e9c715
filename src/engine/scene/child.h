// The link from a parent object to one child, and what of the child it moves.
#pragma once

#include <cstdint>

class dvkObject;

enum dvkChildType : uint8_t {
  chldFull = 0,      // the child's whole matrix: meshes and dummies
  chldPosition = 1,  // only its position: cameras and lights
  chldTarget = 2,    // its target point: cameras and spot lights
};

class dvkChild {
 public:
  dvkChild(dvkObject* child, dvkChildType type) : object(child), chldType(type) {}

  // Whether the child's class has what the link moves; the parent refuses other links.
  bool fits() const;

  dvkObject* object;  // not owned
  dvkChildType chldType;
};
