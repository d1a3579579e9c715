#include "engine/geometry/clipper.h"

namespace {

// The crossing at t from p toward q, rounded as the renderer has always rounded it: the
// difference, the step along it and the sum each to single precision.
float crossing(float p, float q, double t) {
  float difference = q - p;
  float step = static_cast<float>(t * difference);
  return p + step;
}

}  // namespace

void clipToPlane(SClipPoly& output, const SClipPoly& input, dvkVertex*& poolNext,
                 const dvkVertex* poolEnd, const mthPlane& plane) {
  output.count = 0;
  if (input.count <= 0 || input.count > SClipPoly::maxCorners) return;

  int count = 0;
  auto append = [&](dvkVertex* vertex) {
    if (count == SClipPoly::maxCorners) return false;
    output.v[count++] = vertex;
    return true;
  };
  auto appendCrossing = [&](const dvkVertex* p, const dvkVertex* q, double dP, double dQ) {
    if (poolNext >= poolEnd) return false;
    dvkVertex* fresh = poolNext++;
    double t = dP / (dP - dQ);
    fresh->eye.x = crossing(p->eye.x, q->eye.x, t);
    fresh->eye.y = crossing(p->eye.y, q->eye.y, t);
    fresh->eye.z = crossing(p->eye.z, q->eye.z, t);
    fresh->frameFlags = 0;
    return append(fresh);
  };

  // The first edge runs from the last corner to the first.
  const dvkVertex* p = input.v[input.count - 1];
  double dP = plane.signedDistance(p->eye);
  for (int i = 0; i < input.count; ++i) {
    dvkVertex* q = input.v[i];
    double dQ = plane.signedDistance(q->eye);
    bool pInside = dP > 0;
    bool qInside = dQ > 0;
    bool kept = true;
    if (pInside != qInside) kept = appendCrossing(p, q, dP, dQ);
    if (kept && qInside) kept = append(q);
    if (!kept) return;
    p = q;
    dP = dQ;
  }
  output.count = count;
}
