// The mesh builder: the chunks of one "Tri-Mesh" build one dvkMesh. The vertex list makes the
// mesh, the mapping list and the matrix change the vertices read so far, and the face list,
// whose "Face material" and "Smoothings" children it walks first, completes the mesh: face
// normals, corner nodes by smoothing group, normals shared by octant, then the four lists.
//
// Every position is stored in engine order (x, z, y). The chunks act only on the mesh of the
// tri-mesh they are in: work arrays live from the vertex list to the end of the face list (or
// of the tri-mesh), and mesh chunks elsewhere, or inside a face list, are passed over.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"

class binfile;
class dvkMaterial;
class dvkMesh;

struct SMeshWork {
  static constexpr int maxVertexFaces = 100;

  struct Vertex {
    float position[3] = {0, 0, 0};
    float u = 0, v = 0;
    uint16_t faces[maxVertexFaces] = {};  // the faces using it, in reading order
    uint16_t faceCount = 0;
  };

  struct FaceRecord {
    dvkMaterial* material = nullptr;
    int cornerSlots[3] = {0, 0, 0};  // normal slots 4f, 4f+1, 4f+2
    int vertices[3] = {0, 0, 0};
    int cornerNodes[3] = {-1, -1, -1};
    int faceSlot = 0;        // 4f+3
    uint32_t smoothing = 0;  // bit i: group i+1
    uint16_t flags = 0;
    bool valid = false;  // every vertex index below the vertex count
  };

  dvkMesh* mesh = nullptr;  // made by the current tri-mesh's vertex list; null once built
  bool inTriMesh = false;
  bool faceListOpen = false;  // a face list is walking its children
  int vertexCount = 0;
  std::vector<Vertex> vertices;
  int faceCount = 0;
  std::vector<FaceRecord> faces;
  std::vector<mthVector> slots;  // 4 per face
  mthMatrix matrix;              // keeps its value until the next matrix chunk
  mthVector origin;
};

extern SMeshWork meshWork;

// The mesh builder's work belongs to one tri-mesh: clean at its start, dropped at its end.
void beginTriMesh();
void endTriMesh();
// Frees the work arrays, zeroes their counts and forgets the mesh.
void dropMeshWork();

// "Tri-Mesh": walks the children between beginTriMesh and endTriMesh.
int TriMeshReader(binfile* file, int indent, long end);
int VertexListReader(binfile* file, int indent, long end);
int MappingsReader(binfile* file, int indent, long end);
int MatrixReader(binfile* file, int indent, long end);
int FaceListReader(binfile* file, int indent, long end);
int FaceMaterialReader(binfile* file, int indent, long end);
int SmoothingsReader(binfile* file, int indent, long end);
