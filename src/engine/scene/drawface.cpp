#include "engine/scene/drawface.h"

#include <bit>
#include <cmath>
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

// All working state lives here, face after face: nothing is allocated per face.
int vertexOrder[3];
dvkRGB_Float cornerColors[3];  // in drawing order; flat faces use only the first
double faceU[3], faceV[3];
dvkTexture* faceTexture;
SClipPoly clipPolys[2];
int currentClipPoly;
dvkVertex clipPool[clipPoolSize];
dvkVertex* clipPoolNext;
dvkVertex* nearestVertex;

// Rounds to the nearest 1/65536: the low 32 bits of the sum, where the mantissa's last bit is
// worth exactly 2^-16.
int32_t roundToFixed16(double coordinate) {
  double biased = coordinate + toFixed16;
  return static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(biased)));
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

void chooseTexture(const dvkFace& face, const dvkMaterial& material) {
  faceTexture = nullptr;
  if (material.mapping == dvkMaterial::mapReflection) {
    faceTexture = material.maps.reflection;
    for (int k = 0; k < 3; ++k) {
      faceU[k] = face.corners[vertexOrder[k]]->envU;
      faceV[k] = face.corners[vertexOrder[k]]->envV;
    }
  } else if (material.mapping == dvkMaterial::mapTexture) {
    faceTexture = material.maps.texture;
    for (int k = 0; k < 3; ++k) {
      faceU[k] = face.vertices[vertexOrder[k]]->u;
      faceV[k] = face.vertices[vertexOrder[k]]->v;
    }
    if (face.mapFlags & dvkFace::wrapU) fixWrap(faceU);
    if (face.mapFlags & dvkFace::wrapV) fixWrap(faceV);
  }
  if (polyType & polyTextured) {
    if (faceTexture == nullptr)
      polyType &= ~polyTextured;
    else if (faceTexture->bitsPerPixel == 8)
      polyType &= ~poly32BitTexels;
  }
}

// Textured faces get rows of the shade table: full diffuse light is row 191, and specular light
// climbs the 64 rows above it toward white. Untextured faces get the colour itself, 0 to 255.
dvkRGB_Float cornerColor(const dvkRGB_Float& ambient, const dvkNode& light,
                         const dvkShadingData& shading) {
  const double ambientLight[3] = {ambient.r, ambient.g, ambient.b};
  const uint8_t ambientColor[3] = {shading.ambient.red, shading.ambient.green,
                                   shading.ambient.blue};
  const uint8_t diffuseColor[3] = {shading.diffuse.red, shading.diffuse.green,
                                   shading.diffuse.blue};
  const uint8_t specularColor[3] = {shading.specular.red, shading.specular.green,
                                    shading.specular.blue};
  double value[3];
  for (int ch = 0; ch < 3; ++ch) {
    double specular = light.specular[ch] * shading.strength;
    if (polyType & polyTextured) {
      value[ch] = (light.diffuse[ch] + ambientLight[ch]) * 191.0;
      if (value[ch] > 191.0) value[ch] = 191.0;
      value[ch] += specular * 64.0;
    } else {
      double diffuse = light.diffuse[ch] * diffuseColor[ch];
      if (diffuse > diffuseColor[ch]) diffuse = diffuseColor[ch];
      value[ch] = ambientLight[ch] * ambientColor[ch] + diffuse + specular * specularColor[ch];
    }
    if (value[ch] > 255.0) value[ch] = 255.0;
  }
  return {value[0], value[1], value[2]};
}

void computeCornerColors(const dvkScene& scene, const dvkFace& face,
                         const dvkShadingData& shading) {
  if (!(polyType & polyGouraud)) {
    cornerColors[0] = cornerColor(scene.ambient, face.faceNode, shading);
    return;
  }
  for (int k = 0; k < 3; ++k)
    cornerColors[k] = cornerColor(scene.ambient, *face.corners[vertexOrder[k]], shading);
}

bool sameColor(const dvkRGB_Float& a, const dvkRGB_Float& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A Gouraud face of one colour is drawn flat. Textured, a red at the ends of the shade table's
// range would leave the texture black or white: the flat filler draws that colour itself, and row
// 191 is close enough to the texture as it is to need no shading at all.
void demoteGouraud() {
  if ((polyType & (polyShaded | polyGouraud)) != (polyShaded | polyGouraud)) return;
  if (!sameColor(cornerColors[1], cornerColors[0]) || !sameColor(cornerColors[2], cornerColors[0]))
    return;
  polyType &= ~polyGouraud;
  if (!(polyType & polyTextured)) return;
  double red = cornerColors[0].r;
  if (red == 0.0 || red == 255.0)
    polyType = polyShaded | poly32BitTexels | (polyType & polyTransparent);
  else if (red == 191.0)
    polyType &= ~polyShaded;
}

struct SGradient {
  float x, y, z;
};

// Q over the face's plane as Q(P) = Q(first) + G . (P - Pa), solved with the dominant axis's
// component of G fixed at 0.
SGradient gradient(int axis, const float* e1, const float* e2, double dQ1, double dQ2,
                   double invDet) {
  auto term = [&](int i) { return (e2[i] * dQ2 - e1[i] * dQ1) * invDet; };
  switch (axis) {
    case 0:
      return {0.0f, static_cast<float>(term(2)), static_cast<float>(-term(1))};
    case 1:
      return {static_cast<float>(term(2)), 0.0f, static_cast<float>(-term(0))};
    default:
      return {static_cast<float>(-term(1)), static_cast<float>(term(0)), 0.0f};
  }
}

// The planes of every attribute over the screen, from the unclipped triangle in camera space.
// False for a face of zero area, whose planes cannot be solved.
bool buildPlanes(const dvkFace& face) {
  const mthVector& pa = face.vertices[vertexOrder[0]]->eye;
  const mthVector& pb = face.vertices[vertexOrder[1]]->eye;
  const mthVector& pc = face.vertices[vertexOrder[2]]->eye;
  const float e1[3] = {pa.x - pc.x, pa.y - pc.y, pa.z - pc.z};
  const float e2[3] = {pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
  const mthVector& n = face.faceNode.normal->eye;

  int axis = 0;
  float largest = std::fabs(n.x);
  if (std::fabs(n.y) > largest) {
    axis = 1;
    largest = std::fabs(n.y);
  }
  if (std::fabs(n.z) > largest) axis = 2;

  double det;
  switch (axis) {
    case 0:
      det = double(e2[2]) * e1[1] - double(e1[2]) * e2[1];
      break;
    case 1:
      det = double(e2[2]) * e1[0] - double(e1[2]) * e2[0];
      break;
    default:
      det = double(e2[0]) * e1[1] - double(e1[0]) * e2[1];
      break;
  }
  if (det == 0.0) return false;
  const double invDet = 1.0 / det;

  const double sx = polyParm.invScaleX, sy = polyParm.invScaleY;
  const double d = mthVector::dot(n, pa);
  polyParm.invZ = {sx * n.x, sy * n.y, n.z};
  // At a pixel invZ is D / z and each attribute plane D * Q / z.
  auto attributePlane = [&](SScreenPlane& plane, double q0, double q1, double q2) {
    SGradient g = gradient(axis, e1, e2, q0 - q1, q0 - q2, invDet);
    double k = double(g.x) * pa.x + double(g.y) * pa.y + double(g.z) * pa.z - q0;
    plane = {sx * (g.x * d - k * n.x), sy * (g.y * d - k * n.y), g.z * d - k * n.z};
  };
  if (polyType & polyTextured) {
    attributePlane(polyParm.uOverZ, faceU[0], faceU[1], faceU[2]);
    attributePlane(polyParm.vOverZ, faceV[0], faceV[1], faceV[2]);
  }
  if (polyType & polyGouraud) {
    attributePlane(polyParm.rOverZ, cornerColors[0].r, cornerColors[1].r, cornerColors[2].r);
    attributePlane(polyParm.gOverZ, cornerColors[0].g, cornerColors[1].g, cornerColors[2].g);
    attributePlane(polyParm.bOverZ, cornerColors[0].b, cornerColors[1].b, cornerColors[2].b);
  }
  return true;
}

void setPoint(int i, const dvkVertex& vertex) {
  polyParm.points[i] = {roundToFixed16(vertex.screenX), roundToFixed16(vertex.screenY)};
}

// A face wholly inside the frustum keeps the screen positions the mesh stage projected; only the
// corners that clipping creates are projected here.
void clipAndProject(const dvkCamera& camera, const dvkFace& face) {
  dvkVertex* va = face.vertices[vertexOrder[0]];
  dvkVertex* vb = face.vertices[vertexOrder[1]];
  dvkVertex* vc = face.vertices[vertexOrder[2]];
  if ((va->outcode | vb->outcode | vc->outcode) == 0) {
    setPoint(0, *va);
    setPoint(1, *vb);
    setPoint(2, *vc);
    polyParm.numPoints = 3;
    nearestVertex = va;
    if (vb->eye.z < nearestVertex->eye.z) nearestVertex = vb;
    if (vc->eye.z < nearestVertex->eye.z) nearestVertex = vc;
    return;
  }

  clipPoolNext = clipPool;
  SClipPoly* current = &clipPolys[currentClipPoly];
  current->v[0] = va;
  current->v[1] = vb;
  current->v[2] = vc;
  current->count = 3;
  for (int i = 0; i < 5; ++i) {
    currentClipPoly ^= 1;
    SClipPoly* next = &clipPolys[currentClipPoly];
    clipToPlane(*next, *current, clipPoolNext, clipPool + clipPoolSize, camera.frustum.planes[i]);
    current = next;
  }

  nearestVertex = current->count > 0 ? current->v[0] : nullptr;
  for (int i = 0; i < current->count; ++i) {
    dvkVertex* vertex = current->v[i];
    if (vertex->eye.z < nearestVertex->eye.z) nearestVertex = vertex;
    if (!(vertex->frameFlags & dvkVertex::screenValid)) {
      double w = 1 / double(vertex->eye.z);
      vertex->screenX = static_cast<float>(vertex->eye.x * camera.scaleX * w + camera.centreX);
      vertex->screenY = static_cast<float>(camera.centreY - vertex->eye.y * camera.scaleY * w);
      vertex->frameFlags |= dvkVertex::screenValid;
    }
    setPoint(i, *vertex);
  }
  polyParm.numPoints = current->count;
}

double planeAt(const SScreenPlane& plane, double x, double y) {
  return plane.a * x + plane.b * y + plane.c;
}

// The level whose texels come closest to one per pixel where the face is nearest, judged by the
// texture steps one pixel right and one pixel up from there.
void chooseLevel() {
  const double x = nearestVertex->screenX - polyParm.centerX;
  const double y = polyParm.centerY - nearestVertex->screenY;
  // u in the low lane, v in the high: one divpd is the two divisions, lane by lane the same.
  auto at = [](double px, double py) {
    __m128d planes = _mm_set_pd(planeAt(polyParm.vOverZ, px, py), planeAt(polyParm.uOverZ, px, py));
    return _mm_div_pd(planes, _mm_set1_pd(planeAt(polyParm.invZ, px, py)));
  };
  const __m128d sign = _mm_set1_pd(-0.0);
  __m128d here = at(x, y);
  __m128d across = _mm_andnot_pd(sign, _mm_sub_pd(at(x + 1, y), here));
  __m128d up = _mm_andnot_pd(sign, _mm_sub_pd(at(x, y + 1), here));
  // maxpd is across > up ? across : up, a NaN included.
  __m128d step = _mm_max_pd(across, up);
  float du = static_cast<float>(_mm_cvtsd_f64(step));
  float dv = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(step, step)));
  faceTexture->selectMap(0.8 * du, 0.8 * dv);
}

void setTextureFields() {
  polyParm.texels = faceTexture->pixels;
  polyParm.colorTable = faceTexture->xrgbTable;
  polyParm.logWidth = faceTexture->log2Width;
  polyParm.logHeight = faceTexture->log2Height;
  polyParm.bitsPerPixel = faceTexture->bitsPerPixel;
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
  // a front face.
  bool mirrored = face->flags & dvkFace::mirrored;
  for (int k = 0; k < 3; ++k) vertexOrder[k] = mirrored ? 2 - k : k;

  polyType = materialPolyType(material);
  chooseTexture(*face, material);
  if (polyType & polyShaded) computeCornerColors(*scene, *face, material.shadingData);
  demoteGouraud();

  bool drawable = true;
  if (polyType & (polyGouraud | polyTextured)) drawable = buildPlanes(*face);
  if (drawable) {
    clipAndProject(camera, *face);
    if ((polyType & polyShaded) && !(polyType & polyGouraud)) {
      polyParm.rOverZ.a = cornerColors[0].r;
      polyParm.gOverZ.a = cornerColors[0].g;
      polyParm.bOverZ.a = cornerColors[0].b;
    }
    if (polyType & polyTextured) {
      if (nearestVertex != nullptr) chooseLevel();
      setTextureFields();
    }
    polyFillers[polyType](polyParm);
  }
  resetFace(*face);
}
