// The polygon clipper: Sutherland-Hodgman against one plane, on camera-space positions only.
// Every other attribute of a face travels in its screen planes, which are built from the
// unclipped triangle, so a new corner needs nothing but its position.
#pragma once

#include <cstdint>

#include "engine/geometry/geometry.h"
#include "engine/math/plane.h"

// A convex polygon as corners in order; the vertices are not owned.
struct SClipPoly {
  static constexpr int maxCorners = 12;

  dvkVertex* v[maxCorners];
  int32_t count;
};

// Writes into output the part of input on the plane's positive side: a corner is inside only when
// its distance is greater than 0. Surviving corners are passed on as the same pointers; each
// crossing takes the record at poolNext (which advances) and gets its eye position and frameFlags
// 0. A polygon that would need more than maxCorners corners, or records at or past poolEnd, comes
// out empty (count 0), so the face is dropped instead of overrunning either.
void clipToPlane(SClipPoly& output, const SClipPoly& input, dvkVertex*& poolNext,
                 const dvkVertex* poolEnd, const mthPlane& plane);
