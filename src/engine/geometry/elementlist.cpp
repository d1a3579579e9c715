#include "engine/geometry/elementlist.h"

#include <algorithm>

void dvkVertexList::transform(const mthMatrix& m) {
  // A copy that no vertex store can alias, so its elements stay in registers.
  const mthMatrix local = m;
  forEachElement(*this,
                 [&](dvkVertex* vertex) { vertex->eye = local.transform(vertex->position); });
}

void dvkVertexList::clearFlags() {
  forEachElement(*this, [](dvkVertex* vertex) { vertex->frameFlags = 0; });
}

namespace {

// The outcode against `planes` planes, a compile-time count for the usual five so that the
// loop unrolls with the planes in registers; the sums as mthPlane::signedDistance takes them.
template <int fixedCount>
void classifyAll(dvkVertexList& list, const mthPlane* planes, int planeCount) {
  const int count = fixedCount > 0 ? fixedCount : planeCount;
  constexpr int most = sizeof(dvkFrustum::planes) / sizeof(dvkFrustum::planes[0]);
  double nx[most], ny[most], nz[most], d[most];
  for (int i = 0; i < count; ++i) {
    nx[i] = planes[i].normal[0];
    ny[i] = planes[i].normal[1];
    nz[i] = planes[i].normal[2];
    d[i] = planes[i].distance;
  }
  forEachElement(list, [&](dvkVertex* vertex) {
    const double x = vertex->position.x, y = vertex->position.y, z = vertex->position.z;
    int code = 0;
    for (int i = 0; i < count; ++i)
      if (nx[i] * x + ny[i] * y + nz[i] * z + d[i] < -0.0001) code |= 1 << i;
    vertex->outcode = code;
  });
}

}  // namespace

void dvkVertexList::classify(const dvkFrustum& frustum) {
  constexpr int most = sizeof(dvkFrustum::planes) / sizeof(dvkFrustum::planes[0]);
  const int count = std::clamp(frustum.planeCount, 0, most);
  if (count == 5)
    classifyAll<5>(*this, frustum.planes, count);
  else
    classifyAll<0>(*this, frustum.planes, count);
}

namespace {

void transformOnce(dvkNormal* normal, const mthMatrix& m, bool toUnit) {
  if (normal == nullptr || normal->transformed) return;
  normal->eye = m.transform(normal->normal);
  if (toUnit) normal->eye.normalize();
  normal->transformed = 1;
}

}  // namespace

void dvkFaceList::transformNormals(const mthMatrix& m, bool toUnit) {
  const mthMatrix local = m;  // out of reach of the normals' stores
  forEachElement(*this, [&](dvkFace* face) {
    if (face->flags & dvkFace::culled) return;
    transformOnce(face->faceNode.normal, local, toUnit);
    for (dvkNode* corner : face->corners) transformOnce(corner->normal, local, toUnit);
  });
}

void dvkFaceList::clearFrame(bool normalsToo) {
  forEachElement(*this, [&](dvkFace* face) {
    face->flags = 0;
    face->depth = 0;
    face->faceNode.clearLight();
    if (normalsToo && face->faceNode.normal != nullptr) face->faceNode.normal->transformed = 0;
  });
}

void dvkFaceList::cullOutside() {
  forEachElement(*this, [](dvkFace* face) {
    int common =
        face->vertices[0]->outcode & face->vertices[1]->outcode & face->vertices[2]->outcode;
    if (common != 0)
      face->flags |= dvkFace::culled;
    else
      face->flags &= ~dvkFace::culled;
  });
}

void dvkNormalList::clearFlags() {
  forEachElement(*this, [](dvkNormal* normal) { normal->transformed = 0; });
}

void dvkNodeList::clearFrame(bool normalsToo) {
  forEachElement(*this, [&](dvkNode* node) {
    node->clearLight();
    if (normalsToo && node->normal != nullptr) node->normal->transformed = 0;
  });
}
