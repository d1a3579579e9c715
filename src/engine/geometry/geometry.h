// The records of a mesh: vertices, unit normals, lit corners (nodes) and triangular faces.
// Vertices, normals and nodes are shared between faces; per-frame flags on them make the work
// on a shared element happen once per frame.
#pragma once

#include <cstdint>

#include "engine/math/vector.h"

class dvkMaterial;

class dvkVertex {
 public:
  enum : int { screenValid = 1, toEyeValid = 2 };

  dvkVertex() = default;
  explicit dvkVertex(const mthVector& objectPosition) : position(objectPosition) {}

  mthVector eye;       // camera space, this frame
  mthVector position;  // object space
  mthVector toEye;     // unit vector toward the eye, camera space, when toEyeValid
  float screenX = 0, screenY = 0;
  float u = 0, v = 0;
  int outcode = 0;  // bit i: outside frustum plane i
  int frameFlags = 0;
};

class dvkNormal {
 public:
  mthVector eye;     // camera space, this frame, once transformed is 1
  mthVector normal;  // object space, unit
  uint8_t transformed = 0;
};

// One lit corner: the light reaching a vertex through one normal.
class dvkNode {
 public:
  enum : uint8_t { lit = 4 };

  explicit dvkNode(dvkNormal* cornerNormal = nullptr) : normal(cornerNormal) {}

  void clearLight() {
    litFlags = 0;
    for (int c = 0; c < 3; ++c) diffuse[c] = specular[c] = 0;
  }

  float envU = 0, envV = 0;  // reflection-map coordinates
  dvkNormal* normal;
  uint8_t litFlags = 0;
  double diffuse[3] = {0, 0, 0};  // red, green, blue sums of the frame
  double specular[3] = {0, 0, 0};
};

class dvkFace {
 public:
  enum : int { mirrored = 1, culled = 2 };
  enum : uint8_t { wrapU = 1, wrapV = 2, twoSided = 4 };

  dvkFace() : corners{}, vertices{} {}
  dvkFace(dvkVertex* a, dvkVertex* b, dvkVertex* c, dvkNode* cornerA, dvkNode* cornerB,
          dvkNode* cornerC, dvkNormal* faceNormal)
      : corners{cornerA, cornerB, cornerC}, faceNode(faceNormal), vertices{a, b, c} {
    faceNormal->transformed = 0;
  }

  dvkNode* corners[3];
  dvkNode faceNode;  // flat light; its normal is the face normal
  dvkVertex* vertices[3];
  dvkMaterial* material = nullptr;  // never null once the mesh is built
  float depth = 0;                  // largest camera-space z of the three vertices
  dvkFace* next = nullptr;          // pipeline link
  int flags = 0;
  uint8_t mapFlags = 0;
};
