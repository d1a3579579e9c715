#include "engine/geometry/bounds.h"

#include <cmath>
#include <limits>

#include "engine/geometry/elementlist.h"

namespace {

struct Farthest {
  double radius;
  const dvkVertex* vertex;
};

Farthest farthestFrom(dvkVertexList* vertices, const mthVector& m) {
  Farthest far{0, nullptr};
  double best = -1;
  vertices->rewind();
  while (const dvkVertex* vertex = vertices->next()) {
    // In double: the float difference of two extreme positions can overflow.
    const mthVector& p = vertex->position;
    double dx = double(p.x) - m.x, dy = double(p.y) - m.y, dz = double(p.z) - m.z;
    double squared = dx * dx + dy * dy + dz * dz;
    if (squared > best) {
      best = squared;
      far.vertex = vertex;
    }
  }
  far.radius = std::sqrt(best);
  return far;
}

}  // namespace

void dvkBounds::fit(dvkVertexList* vertices) {
  centre = mthVector(0, 0, 0);
  radius = 0;
  if (vertices->count == 0) return;

  double sum[3] = {0, 0, 0};
  vertices->rewind();
  while (const dvkVertex* vertex = vertices->next()) {
    const mthVector& p = vertex->position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      radius = std::numeric_limits<double>::infinity();
      return;
    }
    sum[0] += p.x;
    sum[1] += p.y;
    sum[2] += p.z;
  }
  double inverseCount = 1.0 / vertices->count;
  mthVector m(sum[0] * inverseCount, sum[1] * inverseCount, sum[2] * inverseCount);
  mthVector step(0, 0, 0);
  double best = 3.4e38;
  bool improved = true;
  // Meshes of the data set need under 3000 passes. Coordinates far beyond their neighbours (a
  // damaged file) can shrink the radius a little each cycle for hours: the search then stops with
  // the sphere it has, which still holds every vertex.
  for (int passes = 0; passes < 20000; ++passes) {
    m += step;
    Farthest far = farthestFrom(vertices, m);
    // Only a strictly smaller radius counts: equal radii (all vertices at one point, or a
    // move lost to float rounding) would otherwise repeat forever.
    if (far.radius < best) {
      best = far.radius;
      improved = true;
    } else {
      m -= step;
      step *= 0.5;
    }
    if (mthVector::dot(step, step) < 0.1) {
      if (!improved) break;
      const mthVector& p = far.vertex->position;
      step = mthVector(0.5 * (double(p.x) - m.x), 0.5 * (double(p.y) - m.y),
                       0.5 * (double(p.z) - m.z));
      improved = false;
    }
  }
  centre = m;
  radius = best;
}
