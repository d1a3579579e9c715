#include "engine/geometry/elementlist.h"

#include <emmintrin.h>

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

void dvkVertexList::classify(const dvkFrustum& frustum) {
  // Two planes a step, in the two lanes of a register: each lane takes the sum as
  // mthPlane::signedDistance does, in the same order, so the bits are the same. Missing planes
  // are zero and give no bit (a zero sum is not below the limit, nor is a NaN).
  constexpr int most = sizeof(dvkFrustum::planes) / sizeof(dvkFrustum::planes[0]);
  static_assert(most == 6);
  const int count = std::clamp(frustum.planeCount, 0, most);
  alignas(16) double nx[most] = {}, ny[most] = {}, nz[most] = {}, d[most] = {};
  for (int i = 0; i < count; ++i) {
    nx[i] = frustum.planes[i].normal[0];
    ny[i] = frustum.planes[i].normal[1];
    nz[i] = frustum.planes[i].normal[2];
    d[i] = frustum.planes[i].distance;
  }
  __m128d ax[3], ay[3], az[3], ad[3];
  for (int k = 0; k < 3; ++k) {
    ax[k] = _mm_load_pd(nx + 2 * k);
    ay[k] = _mm_load_pd(ny + 2 * k);
    az[k] = _mm_load_pd(nz + 2 * k);
    ad[k] = _mm_load_pd(d + 2 * k);
  }
  const __m128d limit = _mm_set1_pd(-0.0001);
  forEachElement(*this, [&](dvkVertex* vertex) {
    const __m128d x = _mm_set1_pd(vertex->position.x);
    const __m128d y = _mm_set1_pd(vertex->position.y);
    const __m128d z = _mm_set1_pd(vertex->position.z);
    int code = 0;
    for (int k = 0; k < 3; ++k) {
      __m128d sum = _mm_add_pd(_mm_mul_pd(ax[k], x), _mm_mul_pd(ay[k], y));
      sum = _mm_add_pd(_mm_add_pd(sum, _mm_mul_pd(az[k], z)), ad[k]);
      code |= _mm_movemask_pd(_mm_cmplt_pd(sum, limit)) << (2 * k);
    }
    vertex->outcode = code;
  });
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
