// A triangle mesh: a dummy with a bounding sphere, its object-to-camera matrix of the frame,
// its own face pipeline and the four element lists. The scene runs its stages in a fixed
// order every frame: resetFrame, animate, isVisible, toCameraSpace, cullAndProject, sortFaces,
// light, addToPipeline. What they leave in the records is what the face drawing reads.
#pragma once

#include "engine/containers/balist.h"
#include "engine/geometry/bounds.h"
#include "engine/geometry/elementlist.h"
#include "engine/geometry/pipeline.h"
#include "engine/scene/dummy.h"

class dvkOmniLight;

class dvkMesh : public dvkDummy {
 public:
  explicit dvkMesh(const char* objectName);
  ~dvkMesh() override;

  // Empties the pipeline and, after a frame in which the mesh was transformed, clears the
  // frame state of its elements.
  void resetFrame() override;
  // Builds cameraMatrix, tests the bounding sphere against the frustum moved into object
  // space, then gives every vertex its outcode and culls faces wholly outside one plane.
  bool isVisible(dvkCamera* camera) override;
  // Vertices and the normals of faces not culled, to camera space.
  void toCameraSpace(dvkCamera* camera) override;
  // Back faces dropped (a two-sided face is kept, mirrored), eye vectors where the material
  // needs them, projection; the faces left join the mesh pipeline in index order.
  void cullAndProject(dvkCamera* camera);
  // Depth = largest camera-space z of a face; largest first.
  void sortFaces();
  // Reflection coordinates of reflection-mapped faces, then the diffuse and specular sums of
  // flat faces at their centroid and of Gouraud corners (each shared corner once a frame).
  void light(bsTBAIteratedList<dvkOmniLight>* lights);
  void addToPipeline(dvkPipeline* scenePipeline) override;

  dvkBounds bounds;
  mthMatrix cameraMatrix;
  dvkPipeline pipeline;
  dvkVertexList vertices;
  dvkFaceList faces;
  dvkNormalList normals;
  dvkNodeList nodes;
};
