// The bounding sphere of a mesh, object space, fitted once after the mesh is built.
#pragma once

#include "engine/math/vector.h"

class dvkVertexList;

class dvkBounds {
 public:
  // Starts at the mean of the positions and walks toward the farthest vertex in halving
  // steps while the radius shrinks. No vertices: centre 0, radius 0. A position that is not
  // finite gives centre 0 and an infinite radius (never culled).
  void fit(dvkVertexList* vertices);

  mthVector centre;
  double radius = 0;
};
