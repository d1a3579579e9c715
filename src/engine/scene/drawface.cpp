#include "engine/scene/drawface.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "engine/geometry/clipper.h"
#include "engine/geometry/geometry.h"
#include "engine/material/material.h"
#include "engine/material/rgbfloat.h"
#include "engine/material/texture.h"
#include "engine/raster/raster.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"

namespace {

constexpr int clipPoolSize = 16;

// All working state lives here or in drawFace's locals, face after face: nothing is allocated per
// face.
SClipPoly clipPolys[2];
int currentClipPoly;
dvkVertex clipPool[clipPoolSize];

// Two doubles in one register: red and green, u and v. The vector type's + - * / and every
// operation below are the scalar ones lane by lane, rounding included, so the pairs give the very
// bits the scalar code gives.
using SPair = __m128d;

inline SPair pair(double a, double b) { return _mm_set_pd(b, a); }
inline SPair both(double a) { return _mm_set1_pd(a); }
inline SPair negate(SPair a) { return _mm_xor_pd(a, both(-0.0)); }
// minpd is (a < b ? a : b): "if (v > limit) v = limit" is lowest(limit, v), a NaN v kept.
inline SPair lowest(SPair limit, SPair v) { return _mm_min_pd(limit, v); }
// Through single precision and back, as a float member would hold it.
inline SPair toFloat(SPair a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }
inline double low(SPair a) { return _mm_cvtsd_f64(a); }
inline double high(SPair a) { return _mm_cvtsd_f64(_mm_unpackhi_pd(a, a)); }
inline bool sameBits(SPair a, SPair b) { return _mm_movemask_pd(_mm_cmpeq_pd(a, b)) == 3; }

// Two floats side by side, widened to a pair in one 64-bit load.
SPair widen(const float* first) {
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first))));
}
static_assert(offsetof(dvkVertex, screenY) == offsetof(dvkVertex, screenX) + sizeof(float));
static_assert(offsetof(dvkVertex, v) == offsetof(dvkVertex, u) + sizeof(float));
static_assert(offsetof(dvkNode, envV) == offsetof(dvkNode, envU) + sizeof(float));
static_assert(offsetof(SPolyPoint, y) == offsetof(SPolyPoint, x) + sizeof(int32_t));

// Both screen coordinates of a vertex to 16.16 at once, rounded to the nearest 1/65536: the low
// 32 bits of each lane's sum, where the mantissa's last bit is worth exactly 2^-16.
void setPoint(int i, const dvkVertex& vertex) {
  __m128i biased = _mm_castpd_si128(widen(&vertex.screenX) + both(toFixed16));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&polyParm.points[i]),
                   _mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 1, 2, 0)));
}

uint8_t materialPolyType(const dvkMaterial& material) {
  uint8_t type = poly32BitTexels;
  if (material.mapping != dvkMaterial::mapNone) type |= polyTextured;
  if (material.shading != dvkMaterial::shadeNone) {
    type |= polyShaded;
    if (material.shading != dvkMaterial::shadeFlat) type |= polyGouraud;
  }
  // A blended filler reads the table without testing it: without one the face is drawn opaque.
  if ((material.flags & dvkMaterial::transparent) && material.shadingData.blendTable != nullptr) {
    type |= polyTransparent;
    polyParm.blendTable = material.shadingData.blendTable;
  }
  return type;
}

// The texture and the corners' (u, v) in drawing order; null when the mapping has none.
dvkTexture* chooseTexture(const dvkFace& face, const int* order, const dvkMaterial& material,
                          SPair* uv) {
  if (material.mapping == dvkMaterial::mapReflection) {
    for (int k = 0; k < 3; ++k) uv[k] = widen(&face.corners[order[k]]->envU);
    return material.maps.reflection;
  }
  if (material.mapping != dvkMaterial::mapTexture) return nullptr;
  if (!(face.mapFlags & (dvkFace::wrapU | dvkFace::wrapV))) {
    for (int k = 0; k < 3; ++k) uv[k] = widen(&face.vertices[order[k]]->u);
    return material.maps.texture;
  }
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = face.vertices[order[k]]->u;
    v[k] = face.vertices[order[k]]->v;
  }
  if (face.mapFlags & dvkFace::wrapU) fixWrap(u);
  if (face.mapFlags & dvkFace::wrapV) fixWrap(v);
  for (int k = 0; k < 3; ++k) uv[k] = pair(u[k], v[k]);
  return material.maps.texture;
}

// The colour of one corner: red and green in a pair, blue on its own.
struct SColor {
  SPair rg;
  double b;
};

// What the corners of one face share: textured, the ambient light; untextured, the ambient
// term and the material's diffuse and specular channels, as doubles.
struct SLightTerms {
  SPair ambientRG, diffuseRG, specularRG;
  double ambientB, diffuseB, specularB;
  double strength;
};

SLightTerms lightTerms(const dvkRGB_Float& ambient, const dvkShadingData& shading, bool textured) {
  SLightTerms t;
  t.strength = shading.strength;
  if (textured) {
    t.ambientRG = pair(ambient.r, ambient.g);
    t.ambientB = ambient.b;
    t.diffuseRG = t.specularRG = both(0);
    t.diffuseB = t.specularB = 0;
    return t;
  }
  t.ambientRG = pair(ambient.r, ambient.g) * pair(shading.ambient.red, shading.ambient.green);
  t.ambientB = ambient.b * shading.ambient.blue;
  t.diffuseRG = pair(shading.diffuse.red, shading.diffuse.green);
  t.diffuseB = shading.diffuse.blue;
  t.specularRG = pair(shading.specular.red, shading.specular.green);
  t.specularB = shading.specular.blue;
  return t;
}

// Textured faces get rows of the shade table: full diffuse light is row 191, and specular light
// climbs the 64 rows above it toward white. Untextured faces get the colour itself, 0 to 255.
template <bool textured>
SColor cornerColor(const SLightTerms& t, const dvkNode& light) {
  const SPair diffuse = _mm_loadu_pd(&light.diffuse[0]);
  const SPair specular = _mm_loadu_pd(&light.specular[0]) * both(t.strength);
  const double specularB = light.specular[2] * t.strength;
  SColor c;
  if (textured) {
    c.rg = lowest(both(191.0), (diffuse + t.ambientRG) * both(191.0)) + specular * both(64.0);
    c.b = (light.diffuse[2] + t.ambientB) * 191.0;
    if (c.b > 191.0) c.b = 191.0;
    c.b += specularB * 64.0;
  } else {
    c.rg = t.ambientRG + lowest(t.diffuseRG, diffuse * t.diffuseRG) + specular * t.specularRG;
    double diffuseB = light.diffuse[2] * t.diffuseB;
    if (diffuseB > t.diffuseB) diffuseB = t.diffuseB;
    c.b = t.ambientB + diffuseB + specularB * t.specularB;
  }
  c.rg = lowest(both(255.0), c.rg);
  if (c.b > 255.0) c.b = 255.0;
  return c;
}

template <bool textured>
void cornerColors(const SLightTerms& t, const dvkFace& face, const int* order, bool gouraud,
                  SColor* colors) {
  if (!gouraud) {
    colors[0] = cornerColor<textured>(t, face.faceNode);
    return;
  }
  for (int k = 0; k < 3; ++k) colors[k] = cornerColor<textured>(t, *face.corners[order[k]]);
}

bool sameColor(const SColor& a, const SColor& b) { return sameBits(a.rg, b.rg) && a.b == b.b; }

// A Gouraud face of one colour is drawn flat. Textured, a red at the ends of the shade table's
// range would leave the texture black or white: the flat filler draws that colour itself, and row
// 191 is close enough to the texture as it is to need no shading at all.
uint8_t demoteGouraud(uint8_t type, const SColor* colors) {
  if ((type & (polyShaded | polyGouraud)) != (polyShaded | polyGouraud)) return type;
  if (!sameColor(colors[1], colors[0]) || !sameColor(colors[2], colors[0])) return type;
  type &= ~polyGouraud;
  if (!(type & polyTextured)) return type;
  double red = low(colors[0].rg);
  if (red == 0.0 || red == 255.0)
    type = polyShaded | poly32BitTexels | (type & polyTransparent);
  else if (red == 191.0)
    type &= ~polyShaded;
  return type;
}

// The plane of one attribute over the face, two attributes at a time.
struct SPlanePair {
  SPair a, b, c;
};

// What the planes of one face share.
struct SPlaneSetup {
  SPair e1p, e2p, e1q, e2q;  // the edge components that the gradient's two free terms use
  SPair invDet;
  SPair pax, pay, paz;
  SPair nx, ny, nz;
  SPair d, sx, sy;
};

// Q over the face's plane as Q(P) = Q(first) + G . (P - Pa), solved with the dominant axis's
// component of G fixed at 0: of the other two, one is term p and one minus term q, held as
// floats. At a pixel invZ is D / z and each attribute plane D * Q / z.
template <int axis>
SPlanePair attributePlanes(const SPlaneSetup& s, SPair q0, SPair q1, SPair q2) {
  const SPair dQ1 = q0 - q1, dQ2 = q0 - q2;
  const SPair gp = toFloat((s.e2p * dQ2 - s.e1p * dQ1) * s.invDet);
  const SPair gq = toFloat(negate((s.e2q * dQ2 - s.e1q * dQ1) * s.invDet));
  const SPair zero = both(0);
  const SPair gx = axis == 0 ? zero : axis == 1 ? gp : gq;
  const SPair gy = axis == 0 ? gp : axis == 1 ? zero : gp;
  const SPair gz = axis == 2 ? zero : gq;
  // The zero component takes part like the others: 0 * x is -0 or NaN for some x.
  const SPair k = gx * s.pax + gy * s.pay + gz * s.paz - q0;
  return {s.sx * (gx * s.d - k * s.nx), s.sy * (gy * s.d - k * s.ny), gz * s.d - k * s.nz};
}

// Two planes that lie side by side in polyParm.
static_assert(offsetof(SPolyParm, vOverZ) == offsetof(SPolyParm, uOverZ) + sizeof(SScreenPlane));
static_assert(offsetof(SPolyParm, gOverZ) == offsetof(SPolyParm, rOverZ) + sizeof(SScreenPlane));
void storePlanes(SScreenPlane& first, const SPlanePair& p) {
  double* out = &first.a;
  _mm_storeu_pd(out, _mm_unpacklo_pd(p.a, p.b));
  _mm_storeu_pd(out + 2, _mm_shuffle_pd(p.c, p.a, 2));
  _mm_storeu_pd(out + 4, _mm_unpackhi_pd(p.b, p.c));
}

void storePlane(SScreenPlane& plane, const SPlanePair& p) {
  plane = {low(p.a), low(p.b), low(p.c)};
}

template <int axis>
void buildAttributePlanes(const SPlaneSetup& s, uint8_t type, const SPair* uv, const SColor* colors,
                          SPlanePair& uvPlanes) {
  if (type & polyTextured) {
    uvPlanes = attributePlanes<axis>(s, uv[0], uv[1], uv[2]);
    storePlanes(polyParm.uOverZ, uvPlanes);
  }
  if (type & polyGouraud) {
    storePlanes(polyParm.rOverZ,
                attributePlanes<axis>(s, colors[0].rg, colors[1].rg, colors[2].rg));
    storePlane(polyParm.bOverZ,
               attributePlanes<axis>(s, both(colors[0].b), both(colors[1].b), both(colors[2].b)));
  }
}

// The planes of every attribute over the screen, from the unclipped triangle in camera space.
// False for a face of zero area, whose planes cannot be solved.
bool buildPlanes(const dvkVertex* const* corners, const mthVector& n, uint8_t type, const SPair* uv,
                 const SColor* colors, SPlanePair& uvPlanes) {
  const mthVector& pa = corners[0]->eye;
  const mthVector& pb = corners[1]->eye;
  const mthVector& pc = corners[2]->eye;
  const float e1[3] = {pa.x - pc.x, pa.y - pc.y, pa.z - pc.z};
  const float e2[3] = {pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};

  int axis = 0;
  float largest = std::fabs(n.x);
  if (std::fabs(n.y) > largest) {
    axis = 1;
    largest = std::fabs(n.y);
  }
  if (std::fabs(n.z) > largest) axis = 2;

  // The determinant, and the two edge components that each free term of the gradient uses.
  double det;
  int p, q;
  switch (axis) {
    case 0:
      det = double(e2[2]) * e1[1] - double(e1[2]) * e2[1];
      p = 2, q = 1;
      break;
    case 1:
      det = double(e2[2]) * e1[0] - double(e1[2]) * e2[0];
      p = 2, q = 0;
      break;
    default:
      det = double(e2[0]) * e1[1] - double(e1[0]) * e2[1];
      p = 0, q = 1;
      break;
  }
  if (det == 0.0) return false;

  const double sx = polyParm.invScaleX, sy = polyParm.invScaleY;
  SPlaneSetup s;
  s.e1p = both(e1[p]), s.e2p = both(e2[p]), s.e1q = both(e1[q]), s.e2q = both(e2[q]);
  s.invDet = both(1.0 / det);
  s.pax = both(pa.x), s.pay = both(pa.y), s.paz = both(pa.z);
  s.nx = both(n.x), s.ny = both(n.y), s.nz = both(n.z);
  s.d = both(mthVector::dot(n, pa));
  s.sx = both(sx), s.sy = both(sy);
  polyParm.invZ = {sx * n.x, sy * n.y, n.z};
  switch (axis) {
    case 0:
      buildAttributePlanes<0>(s, type, uv, colors, uvPlanes);
      break;
    case 1:
      buildAttributePlanes<1>(s, type, uv, colors, uvPlanes);
      break;
    default:
      buildAttributePlanes<2>(s, type, uv, colors, uvPlanes);
      break;
  }
  return true;
}

// A face wholly inside the frustum keeps the screen positions the mesh stage projected; only the
// corners that clipping creates are projected here. Gives the vertex of the polygon nearest to
// the eye, null when nothing is left of it.
dvkVertex* clipAndProject(const dvkCamera& camera, dvkVertex* const* corners) {
  dvkVertex* va = corners[0];
  dvkVertex* vb = corners[1];
  dvkVertex* vc = corners[2];
  if ((va->outcode | vb->outcode | vc->outcode) == 0) {
    setPoint(0, *va);
    setPoint(1, *vb);
    setPoint(2, *vc);
    polyParm.numPoints = 3;
    dvkVertex* nearest = va;
    if (vb->eye.z < nearest->eye.z) nearest = vb;
    if (vc->eye.z < nearest->eye.z) nearest = vc;
    return nearest;
  }

  dvkVertex* poolNext = clipPool;
  SClipPoly* current = &clipPolys[currentClipPoly];
  current->v[0] = va;
  current->v[1] = vb;
  current->v[2] = vc;
  current->count = 3;
  for (int i = 0; i < 5; ++i) {
    currentClipPoly ^= 1;
    SClipPoly* next = &clipPolys[currentClipPoly];
    clipToPlane(*next, *current, poolNext, clipPool + clipPoolSize, camera.frustum.planes[i]);
    current = next;
  }

  const int count = current->count;
  dvkVertex* nearest = count > 0 ? current->v[0] : nullptr;
  for (int i = 0; i < count; ++i) {
    dvkVertex* vertex = current->v[i];
    if (vertex->eye.z < nearest->eye.z) nearest = vertex;
    if (!(vertex->frameFlags & dvkVertex::screenValid)) {
      double w = 1 / double(vertex->eye.z);
      vertex->screenX = static_cast<float>(vertex->eye.x * camera.scaleX * w + camera.centreX);
      vertex->screenY = static_cast<float>(camera.centreY - vertex->eye.y * camera.scaleY * w);
      vertex->frameFlags |= dvkVertex::screenValid;
    }
    setPoint(i, *vertex);
  }
  polyParm.numPoints = count;
  return nearest;
}

// The level whose texels come closest to one per pixel where the face is nearest, judged by the
// texture steps one pixel right and one pixel up from there. u in the low lane, v in the high.
void chooseLevel(dvkTexture* texture, const dvkVertex& nearest, const SPlanePair& uvPlanes) {
  const SScreenPlane invZ = polyParm.invZ;
  const double x = nearest.screenX - polyParm.centerX;
  const double y = polyParm.centerY - nearest.screenY;
  auto at = [&](double px, double py) {
    return (uvPlanes.a * both(px) + uvPlanes.b * both(py) + uvPlanes.c) /
           both(invZ.a * px + invZ.b * py + invZ.c);
  };
  const SPair sign = both(-0.0);
  SPair here = at(x, y);
  SPair across = _mm_andnot_pd(sign, at(x + 1, y) - here);
  SPair up = _mm_andnot_pd(sign, at(x, y + 1) - here);
  // maxpd is across > up ? across : up, a NaN included.
  SPair step = _mm_max_pd(across, up);
  float du = static_cast<float>(low(step));
  float dv = static_cast<float>(high(step));
  texture->selectMap(0.8 * du, 0.8 * dv);
}

void setTextureFields(const dvkTexture& texture) {
  polyParm.texels = texture.pixels;
  polyParm.colorTable = texture.xrgbTable;
  polyParm.logWidth = texture.log2Width;
  polyParm.logHeight = texture.log2Height;
  polyParm.bitsPerPixel = texture.bitsPerPixel;
}

// Clears what culling, sorting and lighting wrote into the face this frame.
void resetFace(dvkFace& face) {
  face.flags = 0;
  face.depth = 0;
  face.faceNode.clearLight();
  face.faceNode.normal->transformed = 0;
}

}  // namespace

void fixWrap(double* t) {
  double highest = t[0], lowest = t[0];
  for (int i = 1; i < 3; ++i) {
    if (t[i] > highest) highest = t[i];
    if (t[i] < lowest) lowest = t[i];
  }
  if (!(highest - lowest > 0.8)) return;
  float wraps = static_cast<float>(std::ceil(highest - lowest));
  for (int i = 0; i < 3; ++i)
    if (t[i] < 0.5) t[i] += wraps;
}

void drawFace(dvkScene* scene, dvkFace* face) {
  const dvkCamera& camera = *scene->camera;
  const dvkMaterial& material = *face->material;
  polyParm.centerX = camera.centreX;
  polyParm.centerY = camera.centreY;
  polyParm.invScaleX = camera.invScaleX;
  polyParm.invScaleY = camera.invScaleY;

  // A mirrored face is the back of a two-sided one: reversed, it keeps the screen orientation of
  // a front face. Corner k of the drawing order is face corner order[k].
  const bool mirrored = face->flags & dvkFace::mirrored;
  const int order[3] = {mirrored ? 2 : 0, 1, mirrored ? 0 : 2};
  dvkVertex* const corners[3] = {face->vertices[order[0]], face->vertices[1],
                                 face->vertices[order[2]]};

  uint8_t type = materialPolyType(material);
  SPair uv[3];
  dvkTexture* texture = chooseTexture(*face, order, material, uv);
  if (type & polyTextured) {
    if (texture == nullptr)
      type &= ~polyTextured;
    else if (texture->bitsPerPixel == 8)
      type &= ~poly32BitTexels;
  }
  SColor colors[3];
  if (type & polyShaded) {
    const bool textured = type & polyTextured;
    const SLightTerms terms = lightTerms(scene->ambient, material.shadingData, textured);
    if (textured)
      cornerColors<true>(terms, *face, order, type & polyGouraud, colors);
    else
      cornerColors<false>(terms, *face, order, type & polyGouraud, colors);
  }
  type = demoteGouraud(type, colors);
  polyType = type;

  SPlanePair uvPlanes{};
  if ((type & (polyGouraud | polyTextured)) &&
      !buildPlanes(corners, face->faceNode.normal->eye, type, uv, colors, uvPlanes)) {
    resetFace(*face);
    return;
  }
  dvkVertex* nearest = clipAndProject(camera, corners);
  if ((type & polyShaded) && !(type & polyGouraud)) {
    polyParm.rOverZ.a = low(colors[0].rg);
    polyParm.gOverZ.a = high(colors[0].rg);
    polyParm.bOverZ.a = colors[0].b;
  }
  if (type & polyTextured) {
    if (nearest != nullptr) chooseLevel(texture, *nearest, uvPlanes);
    setTextureFields(*texture);
  }
  polyFillers[type](polyParm);
  resetFace(*face);
}
