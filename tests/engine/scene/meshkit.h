// Meshes built by hand, as the mesh builder would leave them, and the mesh stages of one
// frame run without a scene.
#pragma once

#include <vector>

#include "engine/containers/balist.h"
#include "engine/material/material.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"

namespace meshkit {

// A mesh of unit scale (a mesh without a scale track would collapse onto its position).
inline dvkMesh* makeMesh(const char* name = "mesh") {
  auto* mesh = new dvkMesh(name);
  mesh->scale = mthVector(1, 1, 1);
  return mesh;
}

inline dvkVertex* addVertex(dvkMesh* mesh, const mthVector& position) {
  auto* vertex = new dvkVertex(position);
  mesh->vertices.add(vertex);
  return vertex;
}

inline dvkNormal* addNormal(dvkMesh* mesh, mthVector direction) {
  auto* normal = new dvkNormal();
  direction.normalize();
  normal->normal = direction;
  mesh->normals.add(normal);
  return normal;
}

inline dvkNode* addNode(dvkMesh* mesh, dvkNormal* normal) {
  auto* node = new dvkNode(normal);
  mesh->nodes.add(node);
  return node;
}

// The builder's face normal: (C - B) x (B - A), unit.
inline mthVector faceNormal(const mthVector& a, const mthVector& b, const mthVector& c) {
  mthVector n = mthVector::cross(c - b, b - a);
  n.normalize();
  return n;
}

inline dvkFace* addFace(dvkMesh* mesh, dvkVertex* a, dvkVertex* b, dvkVertex* c, dvkNode* na,
                        dvkNode* nb, dvkNode* nc, dvkNormal* normal, dvkMaterial* material) {
  auto* face = new dvkFace(a, b, c, na, nb, nc, normal);
  face->material = material;
  mesh->faces.add(face);
  return face;
}

// A triangle of its own vertices, each corner a node of its own on the face normal.
inline dvkFace* addTriangle(dvkMesh* mesh, const mthVector& a, const mthVector& b,
                            const mthVector& c, dvkMaterial* material) {
  dvkNormal* normal = addNormal(mesh, faceNormal(a, b, c));
  return addFace(mesh, addVertex(mesh, a), addVertex(mesh, b), addVertex(mesh, c),
                 addNode(mesh, normal), addNode(mesh, normal), addNode(mesh, normal), normal,
                 material);
}

// A camera on the 320 x 240 target looking from `position` at `target`, updated.
inline dvkCamera* makeCamera(const mthVector& position, const mthVector& target, double fov = 60) {
  auto* camera = new dvkCamera("camera", position.x, position.y, position.z, target.x, target.y,
                               target.z, 0, fov);
  camera->setViewport(320, 240, 0.75);
  camera->update();
  return camera;
}

// The lights in view, in camera space.
struct Lights {
  explicit Lights(dvkCamera* viewer) : camera(viewer) { inView.reinit(16); }
  ~Lights() {
    for (dvkOmniLight* light : owned) delete light;
  }
  dvkOmniLight* add(dvkOmniLight* light) {
    owned.push_back(light);
    light->toCameraSpace(camera);
    inView.add(light);
    return light;
  }
  dvkOmniLight* omni(const mthVector& position, double multiplier = 1, bool ranged = false,
                     double inner = 0, double outer = 0, dvkRGB_Float colour = {100, 150, 200}) {
    return add(new dvkOmniLight("light", &position, &colour, multiplier, ranged, inner, outer));
  }

  dvkCamera* camera;
  std::vector<dvkOmniLight*> owned;
  bsTBAIteratedList<dvkOmniLight> inView;
};

// One frame of the mesh stages, in the scene's order; false when the mesh is not in view.
inline bool runFrame(dvkMesh* mesh, dvkCamera* camera, bsTBAIteratedList<dvkOmniLight>* lights) {
  mesh->resetFrame();
  mesh->animate(0, 1);
  if (!mesh->isVisible(camera)) return false;
  mesh->toCameraSpace(camera);
  mesh->cullAndProject(camera);
  mesh->sortFaces();
  mesh->light(lights);
  return true;
}

}  // namespace meshkit
