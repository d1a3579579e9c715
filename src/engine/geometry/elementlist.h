// The four element lists of a mesh and the passes the mesh runs over them every frame.
// Each list owns its elements; a pass walks the list's cursor in index order.
#pragma once

#include <cstdint>

#include "engine/containers/array.h"
#include "engine/geometry/frustum.h"
#include "engine/geometry/geometry.h"
#include "engine/math/matrix.h"

// Visits the elements in index order as a walk with the list's cursor does (up to the first
// null) and leaves the cursor where that walk leaves it. The index and the items stay in
// registers, where the cursor's fields would be reloaded after every store into an element.
template <class T, class Visit>
void forEachElement(bsTIteratedArray<T>& list, Visit visit) {
  T* const* items = list.items;
  const uint32_t count = list.count;
  uint32_t index = 0;
  while (index < count) {
    T* element = items[index++];
    if (element == nullptr) break;
    visit(element);
  }
  list.cursor.curIndex = static_cast<int32_t>(index);
}

class dvkVertexList : public bsTIteratedArray<dvkVertex> {
 public:
  ~dvkVertexList() override = default;

  // eye = position x m, for every vertex.
  void transform(const mthMatrix& m);
  void clearFlags();
  // Outcodes against the frustum's planes, which must be in object space. A vertex up to
  // 0.0001 behind a plane still counts as inside it.
  void classify(const dvkFrustum& frustum);
};

class dvkFaceList : public bsTIteratedArray<dvkFace> {
 public:
  ~dvkFaceList() override = default;

  // The face normal and the three corner normals of every face not culled, each normal
  // once per frame; m has no translation. Either m keeps lengths (unit rows), or toUnit
  // scales every result to unit length.
  void transformNormals(const mthMatrix& m, bool toUnit = false);
  // normalsToo false leaves the face normals' flags to a caller that clears every normal.
  void clearFrame(bool normalsToo = true);
  // Culls a face when its three vertices lie outside one common plane.
  void cullOutside();
};

class dvkNormalList : public bsTIteratedArray<dvkNormal> {
 public:
  ~dvkNormalList() override = default;

  void clearFlags();
};

class dvkNodeList : public bsTIteratedArray<dvkNode> {
 public:
  ~dvkNodeList() override = default;

  // normalsToo as for the faces.
  void clearFrame(bool normalsToo = true);
};
