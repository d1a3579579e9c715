#include "engine/scene/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/material/material.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"

dvkMesh::dvkMesh(const char* objectName) : dvkDummy(objectName, objMesh) {}

dvkMesh::~dvkMesh() = default;

void dvkMesh::resetFrame() {
  pipeline.empty();
  if (frameFlags & frameTransformed) {
    // Faces and nodes point only into the mesh's own normals, which the first pass clears all.
    normals.clearFlags();
    faces.clearFrame(false);
    vertices.clearFlags();
    nodes.clearFrame(false);
  }
  frameFlags = 0;
}

bool dvkMesh::isVisible(dvkCamera* camera) {
  if (frameFlags & frameHidden) return false;
  mthMatrix unpivot;
  unpivot.setIdentity();
  unpivot.setTranslation(-pivot);
  cameraMatrix = unpivot.product(worldMatrix.product(camera->matrix));
  mthMatrix toObject = cameraMatrix.inverse();
  // The planes go to object space once, so that no vertex is transformed just to be culled.
  dvkFrustum frustum = camera->frustum;
  frustum.transform(&toObject);
  if (!frustum.sphereVisible(&bounds.centre, bounds.radius)) {
    frameFlags |= frameHidden;
    return false;
  }
  frameFlags &= ~frameHidden;
  vertices.classify(frustum);
  faces.cullOutside();
  return true;
}

void dvkMesh::toCameraSpace(dvkCamera*) {
  frameFlags |= frameTransformed;
  vertices.transform(cameraMatrix);
  bool toUnit;
  mthMatrix normals = cameraMatrix.normalMatrix(&toUnit);
  faces.transformNormals(normals, toUnit);
}

namespace {

bool needsEyeVectors(const dvkMaterial* material) {
  return material->shading == dvkMaterial::shadeGouraud ||
         material->shading == dvkMaterial::shadePhong ||
         material->mapping == dvkMaterial::mapReflection;
}

}  // namespace

void dvkMesh::cullAndProject(dvkCamera* camera) {
  const double cx = camera->centreX, cy = camera->centreY;
  const double sx = camera->scaleX, sy = camera->scaleY;
  forEachElement(faces, [&](dvkFace* face) {
    if (face->flags & dvkFace::culled) return;
    double d = mthVector::dot(face->faceNode.normal->eye, face->vertices[0]->eye);
    if (d > 0 && (face->mapFlags & dvkFace::twoSided)) {
      face->flags |= dvkFace::mirrored;
      d = -d;
    }
    // Edge-on (d = 0) is dropped as well.
    if (!(d < 0)) return;
    if (needsEyeVectors(face->material)) {
      for (dvkVertex* vertex : face->vertices) {
        if (vertex->frameFlags & dvkVertex::toEyeValid) continue;
        double length = vertex->eye.length();
        // A vertex in the eye has no direction to it.
        vertex->toEye = length > 0 ? vertex->eye * (-1 / length) : mthVector(0, 0, 0);
        vertex->frameFlags |= dvkVertex::toEyeValid;
      }
    }
    // Vertices behind the eye are projected too; the face drawing clips such faces and
    // projects the clipped vertices itself.
    for (dvkVertex* vertex : face->vertices) {
      if (vertex->frameFlags & dvkVertex::screenValid) continue;
      const mthVector& a = vertex->eye;
      double w = 1 / double(a.z);
      vertex->screenX = static_cast<float>(a.x * sx * w + cx);
      vertex->screenY = static_cast<float>(cy - a.y * sy * w);
      vertex->frameFlags |= dvkVertex::screenValid;
    }
    pipeline.add(face);
  });
}

void dvkMesh::sortFaces() {
  bool nan = false;
  pipeline.rewind();
  while (dvkFace* face = pipeline.next()) {
    float depth = face->vertices[0]->eye.z;
    if (!(depth >= face->vertices[1]->eye.z)) depth = face->vertices[1]->eye.z;
    if (!(depth >= face->vertices[2]->eye.z)) depth = face->vertices[2]->eye.z;
    face->depth = depth;
    nan |= std::isnan(depth);
  }
  pipeline.sort(nan);
}

namespace {

struct Vec {
  Vec(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
  explicit Vec(const mthVector& v) : x(v.x), y(v.y), z(v.z) {}

  Vec operator-(const Vec& b) const { return {x - b.x, y - b.y, z - b.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const Vec& b) const { return x * b.x + y * b.y + z * b.z; }

  double x, y, z;
};

// Adds the light of every light in view that reaches surface point p with normal n, seen from
// direction toEye, to the record's sums. The list's records are walked directly, without an
// out-of-line iterator step per light, and its cursor is left where that walk would leave it.
void lightRecord(dvkNode* record, const Vec& p, const Vec& toEye, const Vec& n,
                 const dvkShadingData& shading, bsTBAIteratedList<dvkOmniLight>* lights) {
  bsAItem* const last = lights->tail;
  bsAItem* item = last != nullptr ? last->next : nullptr;
  while (item != nullptr) {
    const auto* light = static_cast<const dvkOmniLight*>(item->data);
    item = item != last ? item->next : nullptr;
    if (light == nullptr) break;  // the list's own walk ends there too
    Vec l = Vec(light->eyePosition) - p;
    double distanceSquared = l.dot(l);
    bool ranged = light->attenuates();
    if (ranged && distanceSquared > light->outerRangeSquared) continue;
    double nl = n.dot(l);
    if (nl <= 0) continue;
    double distance = std::sqrt(distanceSquared);
    double s = 0;
    if (shading.strength > 0) {
      Vec mirrored = n * (2 * nl) - l;
      // The cosine between the mirrored light and the eye, from [-1, 1] to [0, 1].
      s = 0.5 + 0.5 * mirrored.dot(toEye) / distance;
      if (s < 0)
        s = 0;
      else if (s >= 1)
        s = 1;
      else
        s = std::pow(s, shading.exponent);
    }
    double f = light->multiplier * nl / distance;
    s *= light->multiplier;
    if (ranged && distance > light->innerRange) {
      double k = 1 - (distance - light->innerRange) * light->inverseRangeWidth;
      f *= k;
      s *= k;
    }
    const dvkRGB_Float& c = light->colour;
    record->diffuse[0] += f * c.r;
    record->diffuse[1] += f * c.g;
    record->diffuse[2] += f * c.b;
    record->specular[0] += s * c.r;
    record->specular[1] += s * c.g;
    record->specular[2] += s * c.b;
  }
  lights->cursor.current = item;
}

// Reflection coordinates from the eye vector mirrored about each corner normal.
void reflect(dvkFace* face) {
  for (int i = 0; i < 3; ++i) {
    dvkNode* corner = face->corners[i];
    Vec n(corner->normal->eye);
    Vec e(face->vertices[i]->toEye);
    Vec r = n * (2 * n.dot(e)) - e;
    corner->envU = static_cast<float>(0.5 * r.x + 0.5);
    corner->envV = static_cast<float>(0.5 * r.y + 0.5);
  }
}

}  // namespace

void dvkMesh::light(bsTBAIteratedList<dvkOmniLight>* lights) {
  pipeline.rewind();
  while (dvkFace* face = pipeline.next()) {
    const dvkMaterial* material = face->material;
    // Before the shading test: a reflection-mapped face needs its coordinates even unlit.
    if (material->mapping == dvkMaterial::mapReflection) reflect(face);
    double side = face->flags & dvkFace::mirrored ? -1 : 1;
    if (material->shading == dvkMaterial::shadeFlat) {
      const mthVector& a0 = face->vertices[0]->eye;
      const mthVector& a1 = face->vertices[1]->eye;
      const mthVector& a2 = face->vertices[2]->eye;
      const double third = 0.33333334f;
      Vec p((double(a0.x) + a1.x + a2.x) * third, (double(a0.y) + a1.y + a2.y) * third,
            (double(a0.z) + a1.z + a2.z) * third);
      double length = std::sqrt(p.dot(p));
      Vec toEye = length > 0 ? p * (-1 / length) : Vec(0, 0, 0);
      lightRecord(&face->faceNode, p, toEye, Vec(face->faceNode.normal->eye) * side,
                  material->shadingData, lights);
    } else if (material->shading == dvkMaterial::shadeGouraud ||
               material->shading == dvkMaterial::shadePhong) {
      for (int i = 0; i < 3; ++i) {
        dvkNode* corner = face->corners[i];
        if (corner->litFlags & dvkNode::lit) continue;
        corner->litFlags |= dvkNode::lit;
        const dvkVertex* vertex = face->vertices[i];
        lightRecord(corner, Vec(vertex->eye), Vec(vertex->toEye), Vec(corner->normal->eye) * side,
                    material->shadingData, lights);
      }
    }
  }
}

void dvkMesh::addToPipeline(dvkPipeline* scenePipeline) { scenePipeline->merge(&pipeline); }
