#include "engine/geometry/elementlist.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>

namespace {

// mthMatrix::transform with columns 0 and 1 in the two lanes of one register and column 2 in
// another: each lane takes the same products and sums in the same order, and the packed
// conversion to float rounds as the scalar one does, so the bits are the same. The matrix in
// registers, where a float store into a vertex could have changed it.
class dvkPackedTransform {
 public:
  explicit dvkPackedTransform(const mthMatrix& m) {
    for (int r = 0; r < 4; ++r) {
      xy[r] = _mm_set_pd(m.m[r][1], m.m[r][0]);
      z[r] = _mm_set_pd(0, m.m[r][2]);
    }
  }

  void apply(const mthVector& p, mthVector* out) const {
    const __m128d px = _mm_set1_pd(p.x), py = _mm_set1_pd(p.y), pz = _mm_set1_pd(p.z);
    const __m128 lo = _mm_cvtpd_ps(sum(xy, px, py, pz));
    const __m128 hi = _mm_cvtpd_ps(sum(z, px, py, pz));
    _mm_store_ss(&out->x, lo);
    _mm_store_ss(&out->y, _mm_shuffle_ps(lo, lo, 1));
    _mm_store_ss(&out->z, hi);
  }

 private:
  static __m128d sum(const __m128d* rows, __m128d px, __m128d py, __m128d pz) {
    __m128d total = _mm_add_pd(_mm_mul_pd(px, rows[0]), _mm_mul_pd(py, rows[1]));
    return _mm_add_pd(_mm_add_pd(total, _mm_mul_pd(pz, rows[2])), rows[3]);
  }

  __m128d xy[4], z[4];
};

}  // namespace

void dvkVertexList::transform(const mthMatrix& m) {
  const dvkPackedTransform packed(m);
  forEachElement(*this, [&](dvkVertex* vertex) { packed.apply(vertex->position, &vertex->eye); });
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

void transformOnce(dvkNormal* normal, const dvkPackedTransform& m, bool toUnit) {
  if (normal == nullptr || normal->transformed) return;
  m.apply(normal->normal, &normal->eye);
  if (toUnit) normal->eye.normalize();
  normal->transformed = 1;
}

}  // namespace

void dvkFaceList::transformNormals(const mthMatrix& m, bool toUnit) {
  const dvkPackedTransform local(m);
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
