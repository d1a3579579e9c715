#include "engine/geometry/elementlist.h"

void dvkVertexList::transform(const mthMatrix& m) {
  rewind();
  while (dvkVertex* vertex = next()) vertex->eye = m.transform(vertex->position);
}

void dvkVertexList::clearFlags() {
  rewind();
  while (dvkVertex* vertex = next()) vertex->frameFlags = 0;
}

void dvkVertexList::classify(const dvkFrustum& frustum) {
  rewind();
  while (dvkVertex* vertex = next()) {
    int code = 0;
    for (int i = 0; i < frustum.planeCount; ++i)
      if (frustum.planes[i].signedDistance(vertex->position) < -0.0001) code |= 1 << i;
    vertex->outcode = code;
  }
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
  rewind();
  while (dvkFace* face = next()) {
    if (face->flags & dvkFace::culled) continue;
    transformOnce(face->faceNode.normal, m, toUnit);
    for (dvkNode* corner : face->corners) transformOnce(corner->normal, m, toUnit);
  }
}

void dvkFaceList::clearFrame() {
  rewind();
  while (dvkFace* face = next()) {
    face->flags = 0;
    face->depth = 0;
    face->faceNode.clearLight();
    if (face->faceNode.normal != nullptr) face->faceNode.normal->transformed = 0;
  }
}

void dvkFaceList::cullOutside() {
  rewind();
  while (dvkFace* face = next()) {
    int common =
        face->vertices[0]->outcode & face->vertices[1]->outcode & face->vertices[2]->outcode;
    if (common != 0)
      face->flags |= dvkFace::culled;
    else
      face->flags &= ~dvkFace::culled;
  }
}

void dvkNormalList::clearFlags() {
  rewind();
  while (dvkNormal* normal = next()) normal->transformed = 0;
}

void dvkNodeList::clearFrame() {
  rewind();
  while (dvkNode* node = next()) {
    node->clearLight();
    if (node->normal != nullptr) node->normal->transformed = 0;
  }
}
