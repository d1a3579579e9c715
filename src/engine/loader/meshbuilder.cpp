/*
 * Gathers the chunks of a tri-mesh in one shared record, `meshWork`, and turns it into a mesh. The
 * vertex reader starts the record, the mapping and matrix readers change its vertices, and the
 * face reader takes the face normals, walks its children for materials and smoothing, then runs
 * `assignCorners` and `buildLists`. Each face has four normal slots, three for its corners and one
 * for itself, and `shareNormals` folds slots of equal direction into one normal. A matrix has to
 * come before the faces, because face normals are taken from the positions as they stand then.
 */
#include "engine/loader/meshbuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/loader/chunkreader.h"
#include "engine/loader/chunkwalker.h"
#include "engine/material/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene.h"

// One record serves all the readers, so a single tri-mesh can be in work at a time.
SMeshWork meshWork;

namespace {

// Sizes of one list entry in the file. The readers divide the bytes left in a chunk by them, so a
// count larger than the chunk can hold does not size the arrays.
constexpr int vertexBytes = 12;
constexpr int mappingBytes = 8;
constexpr int faceBytes = 8;
// Flags of a face list entry: the edges drawn in the editor, and the texture wrapping in u and v.
constexpr unsigned faceEdgeCA = 0x0001, faceEdgeBC = 0x0002, faceEdgeAB = 0x0004;
constexpr unsigned faceWrapU = 0x0008, faceWrapV = 0x0800;

// False while a face list walks its children: a vertex list there would replace the arrays that
// FaceListReader still has to finish.
bool acceptsMeshChunks() { return meshWork.inTriMesh && !meshWork.faceListOpen; }

// Face normal: ((C - B) x (B - A)), unit; zero when the face has no area.
mthVector faceNormal(const float* a, const float* b, const float* c) {
  // Swapping y and z mirrors space, and taking C - B before B - A makes up for it. File corners
  // (0,0,0), (1,0,0), (0,1,0) are stored as (0,0,0), (1,0,0), (0,0,1); cb is (-1,0,1), ba is
  // (1,0,0), and the result (0,1,0) is the file's upward z.
  double cb[3], ba[3];
  for (int i = 0; i < 3; ++i) {
    cb[i] = double(c[i]) - b[i];
    ba[i] = double(b[i]) - a[i];
  }
  double n[3] = {cb[1] * ba[2] - cb[2] * ba[1], cb[2] * ba[0] - cb[0] * ba[2],
                 cb[0] * ba[1] - cb[1] * ba[0]};
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Dividing by zero would give NaN; a zero normal instead adds nothing to a smooth sum.
  if (length == 0) return {0, 0, 0};
  return {n[0] / length, n[1] / length, n[2] / length};
}

double squaredDistance(const mthVector& a, const mthVector& b) {
  double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// One bit for each positive component, so (1, 0, -2) gives 1. Zero counts as not positive, and two
// nearly equal vectors on either side of an axis plane land in different octants and are not
// shared.
int octantOf(const mthVector& v) {
  return (v.x > 0 ? 1 : 0) | (v.y > 0 ? 2 : 0) | (v.z > 0 ? 4 : 0);
}

bool sameDirection(const mthVector& a, const mthVector& b) {
  double d = mthVector::dot(a, b);
  // Compares squared cosines, which needs no square root and lets the vectors have any length, as
  // smooth sums do. The test d > 0 keeps opposite vectors apart, since squaring loses the sign.
  return d > 0 && d * d > 0.99999999999 * mthVector::dot(a, a) * mthVector::dot(b, b);
}

// The normal each slot ends on: the kept slots in order, and every slot's index among them.
struct SSlotSharing {
  std::vector<int> normalIndex;  // -1 for the slots of a dropped face
  std::vector<int> kept;
};

// Kept slots by the direction of their vector. Two equal slots differ by less than 3.2e-6 in
// every component of their unit vectors (the angle whose squared cosine is 1 - 1e-11), so a
// search looks only at the cells within `reach` of a direction: nearly always its own cell.
// Comparing every slot with every earlier one of its octant would be quadratic in the faces.
class SDirectionGrid {
 public:
  static constexpr double cellsPerUnit = 1e4;
  // Must stay above the 3.2e-6 bound, or an equal slot just across a cell border would be missed.
  static constexpr double reach = 4e-6;

  struct Cell {
    int first, last;  // kept slots, chained in increasing order through `after`
  };

  explicit SDirectionGrid(size_t slots) : after(slots, -1) { cells.reserve(slots / 2 + 1); }

  // False for a vector that can equal none (zero, or not finite).
  static bool unit(const mthVector& v, double u[3]) {
    double length = v.length();
    // Written as a negation so that a NaN length is refused as well.
    if (!(length > 0) || !std::isfinite(length)) return false;
    u[0] = v.x / length;
    u[1] = v.y / length;
    u[2] = v.z / length;
    return true;
  }

  static int cellOf(double component) {
    // Rounds down rather than towards zero, which would make the cell around zero twice as wide:
    // -0.00005 goes to cell -1, 0.00005 to cell 0.
    return static_cast<int>(std::floor(component * cellsPerUnit));
  }

  static uint64_t key(int octant, int x, int y, int z) {
    // The bias makes every index positive and keeps it within its 16 bits, so the fields of the
    // key cannot overlap: -10000 becomes 22768 and 10000 becomes 42768.
    constexpr int bias = 1 << 15;  // cells run from -10000 to 10000
    return static_cast<uint64_t>(octant) << 48 | static_cast<uint64_t>(x + bias) << 32 |
           static_cast<uint64_t>(y + bias) << 16 | static_cast<uint64_t>(z + bias);
  }

  // The earliest kept slot equal to `a` (unit vector u), or -1.
  int find(const std::vector<mthVector>& slots, const mthVector& a, const double u[3],
           int octant) const {
    // The span of 8e-6 is narrower than a cell, so an axis covers one cell or two. A component of
    // 0.123402 reaches from 0.123398 to 0.123406 and so needs cells 1233 and 1234.
    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      lo[i] = cellOf(u[i] - reach);
      hi[i] = cellOf(u[i] + reach);
    }
    int match = -1;
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z) {
          auto cell = cells.find(key(octant, x, y, z));
          if (cell == cells.end()) continue;
          // Equality within a tolerance is not transitive, so which slot is found matters. Chains
          // run upwards, so a walk can stop at its first match or on passing the best one so far;
          // the result is the one a plain scan from the first slot would give.
          for (int t = cell->second.first; t >= 0 && (match < 0 || t < match); t = after[t])
            if (sameDirection(a, slots[t])) {
              match = t;
              break;
            }
        }
    return match;
  }

  void insert(int slot, const double u[3], int octant) {
    // Appending at the tail keeps a chain in increasing order only because shareNormals inserts
    // slots in increasing order; `find` relies on that.
    auto [cell, fresh] =
        cells.try_emplace(key(octant, cellOf(u[0]), cellOf(u[1]), cellOf(u[2])), Cell{slot, slot});
    if (fresh) return;
    after[cell->second.last] = slot;
    cell->second.last = slot;
  }

 private:
  std::unordered_map<uint64_t, Cell> cells;
  std::vector<int> after;
};

SSlotSharing shareNormals(const std::vector<mthVector>& slots, const std::vector<uint8_t>& used) {
  SSlotSharing sharing;
  sharing.normalIndex.assign(slots.size(), -1);
  // Only slots that start a new normal enter the grid. If slots 0, 3 and 4 are used and 4 equals
  // 0, `kept` is {0, 3} and the indices of 0, 3 and 4 are 0, 1 and 0.
  SDirectionGrid grid(slots.size());
  for (size_t s = 0; s < slots.size(); ++s) {
    if (!used[s]) continue;
    const mthVector& a = slots[s];
    int octant = octantOf(a);
    double u[3];
    bool comparable = SDirectionGrid::unit(a, u);
    int match = comparable ? grid.find(slots, a, u, octant) : -1;
    if (match >= 0) {
      sharing.normalIndex[s] = sharing.normalIndex[match];
      continue;
    }
    // A zero or non-finite vector also comes here and gets a normal of its own, so every used slot
    // ends with a valid index.
    sharing.normalIndex[s] = static_cast<int>(sharing.kept.size());
    sharing.kept.push_back(static_cast<int>(s));
    if (comparable) grid.insert(static_cast<int>(s), u, octant);
  }
  return sharing;
}

// The callers pass a face taken from the vertex's own list, so the vertex is found. A face that
// names it twice answers with the first of the two corners.
int firstCornerAt(const SMeshWork::FaceRecord& face, int vertex) {
  for (int k = 0; k < 3; ++k)
    if (face.vertices[k] == vertex) return k;
  return 0;
}

// For every entry of every vertex's face list: whether an earlier face of that list has (all
// but) the same face normal, which then must not count twice in a smooth normal.
std::vector<uint8_t> repeatedNormals(const SMeshWork& work, std::vector<int>* listStart) {
  // Running totals place all the lists in one flat array: face counts 3, 0, 2 give starts 0, 3, 3
  // and a total of 5, and entry i of vertex v is at listStart[v] + i.
  listStart->assign(work.vertexCount + 1, 0);
  for (int v = 0; v < work.vertexCount; ++v)
    (*listStart)[v + 1] = (*listStart)[v] + work.vertices[v].faceCount;
  std::vector<uint8_t> repeated((*listStart)[work.vertexCount], 0);
  for (int v = 0; v < work.vertexCount; ++v) {
    const SMeshWork::Vertex& vertex = work.vertices[v];
    // The first entry has nothing before it and is never a repeat. maxVertexFaces bounds this
    // pairwise search to 4950 comparisons per vertex.
    for (int i = 1; i < vertex.faceCount; ++i) {
      const mthVector& n = work.slots[work.faces[vertex.faces[i]].faceSlot];
      for (int j = 0; j < i; ++j)
        if (squaredDistance(work.slots[work.faces[vertex.faces[j]].faceSlot], n) < 1e-9) {
          repeated[(*listStart)[v] + i] = 1;
          break;
        }
    }
  }
  return repeated;
}

// Gives every corner of the kept faces its node and its normal slot's vector; the node count.
int assignCorners(SMeshWork& work) {
  // The repeat table is read only for corners with a smoothing mask, so a mesh without any can
  // leave it empty.
  bool smoothed = std::any_of(work.faces.begin(), work.faces.end(),
                              [](const SMeshWork::FaceRecord& f) { return f.smoothing != 0; });
  std::vector<int> listStart;
  std::vector<uint8_t> repeated;
  if (smoothed) repeated = repeatedNormals(work, &listStart);

  int nodeCount = 0;
  for (SMeshWork::FaceRecord& face : work.faces) {
    if (!face.valid) continue;
    for (int k = 0; k < 3; ++k) {
      uint32_t mask = face.smoothing;
      mthVector& slot = work.slots[face.cornerSlots[k]];
      // A face in no smoothing group is flat: its corners get nodes of their own that carry the
      // face normal.
      if (mask == 0) {
        face.cornerNodes[k] = nodeCount++;
        slot = work.slots[face.faceSlot];
        continue;
      }
      int v = face.vertices[k];
      const SMeshWork::Vertex& vertex = work.vertices[v];
      bool shared = false;
      // Looks for the first face at this vertex that has a group in common and already has a node
      // there. Sharing can chain: with masks 1, 3 and 2 in reading order, the second face takes
      // the node of the first and the third takes it from the second, although 1 and 2 have no
      // common group.
      for (int i = 0; i < vertex.faceCount && !shared; ++i) {
        const SMeshWork::FaceRecord& other = work.faces[vertex.faces[i]];
        if ((other.smoothing & mask) == 0) continue;
        int corner = firstCornerAt(other, v);
        // Still -1 means the corner has not been reached yet, as for a later face or for this very
        // corner.
        if (other.cornerNodes[corner] < 0) continue;
        face.cornerNodes[k] = other.cornerNodes[corner];
        // The vector is copied along with the node, because buildLists sets the node's normal
        // again for every corner that uses it and those corners have to agree.
        slot = work.slots[other.cornerSlots[corner]];
        shared = true;
      }
      if (shared) continue;
      face.cornerNodes[k] = nodeCount++;
      // The first corner to need a node sums the face normals of its groups, unweighted by area.
      // Leaving out repeats stops a flat side made of two triangles from counting twice: (1,0,0),
      // (1,0,0) and (0,1,0) give (1,1,0).
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < vertex.faceCount; ++i) {
        const SMeshWork::FaceRecord& other = work.faces[vertex.faces[i]];
        if ((other.smoothing & mask) == 0 || repeated[listStart[v] + i]) continue;
        const mthVector& n = work.slots[other.faceSlot];
        sum[0] += n.x;
        sum[1] += n.y;
        sum[2] += n.z;
      }
      slot = mthVector(sum[0], sum[1], sum[2]);
    }
  }
  return nodeCount;
}

void buildLists(SMeshWork& work, int nodeCount) {
  dvkMesh* mesh = work.mesh;
  // Slots of dropped faces are left unmarked; otherwise their zero vectors would become normals of
  // the mesh.
  std::vector<uint8_t> used(work.slots.size(), 0);
  int keptFaces = 0;
  for (const SMeshWork::FaceRecord& face : work.faces) {
    if (!face.valid) continue;
    ++keptFaces;
    for (int k = 0; k < 3; ++k) used[face.cornerSlots[k]] = 1;
    used[face.faceSlot] = 1;
  }
  SSlotSharing sharing = shareNormals(work.slots, used);

  // Nodes, normals and vertices are filled before the faces, which take pointers to them by index.
  // The vertex list keeps unused vertices too, so that the file's indices still fit.
  mesh->nodes.reset(nodeCount + 10);
  for (int i = 0; i < nodeCount; ++i) mesh->nodes.add(new dvkNode());
  mesh->normals.reset(static_cast<uint32_t>(sharing.kept.size()) + 10);
  for (int s : sharing.kept) {
    auto* normal = new dvkNormal();
    normal->normal = work.slots[s];
    // Corner slots can hold sums of any length, so the unit length is made here, on the copy.
    normal->normal.normalize();
    mesh->normals.add(normal);
  }
  mesh->vertices.reset(work.vertexCount + 10);
  for (const SMeshWork::Vertex& v : work.vertices) {
    auto* vertex = new dvkVertex(mthVector(v.position[0], v.position[1], v.position[2]));
    vertex->u = v.u;
    vertex->v = v.v;
    mesh->vertices.add(vertex);
  }
  mesh->faces.reset(keptFaces + 10);
  for (const SMeshWork::FaceRecord& record : work.faces) {
    if (!record.valid) continue;
    dvkNode* corners[3];
    for (int k = 0; k < 3; ++k) {
      corners[k] = mesh->nodes.items[record.cornerNodes[k]];
      corners[k]->normal = mesh->normals.items[sharing.normalIndex[record.cornerSlots[k]]];
    }
    dvkNormal* normal = mesh->normals.items[sharing.normalIndex[record.faceSlot]];
    auto* face = new dvkFace(
        mesh->vertices.items[record.vertices[0]], mesh->vertices.items[record.vertices[1]],
        mesh->vertices.items[record.vertices[2]], corners[0], corners[1], corners[2], normal);
    // A face of a two-sided material shows its back too.
    bool twoSided =
        record.material != nullptr && (record.material->flags & dvkMaterial::twoSided) != 0;
    // The wrap bits are translated one by one because the file's v bit, 0x0800, does not fit in
    // the 8 bits of mapFlags.
    face->mapFlags = static_cast<uint8_t>(((record.flags & faceWrapU) ? dvkFace::wrapU : 0) |
                                          ((record.flags & faceWrapV) ? dvkFace::wrapV : 0) |
                                          (twoSided ? dvkFace::twoSided : 0));
    face->material = record.material;
    mesh->faces.add(face);
  }
}

}  // namespace

void dropMeshWork() {
  // The mesh is forgotten, not deleted: VertexListReader has already added it to the scene. The
  // matrix, the origin and the two state flags are left alone.
  meshWork.mesh = nullptr;
  meshWork.vertexCount = 0;
  meshWork.faceCount = 0;
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<SMeshWork::Vertex>().swap(meshWork.vertices);
  std::vector<SMeshWork::FaceRecord>().swap(meshWork.faces);
  std::vector<mthVector>().swap(meshWork.slots);
}

void beginTriMesh() {
  // Inside a face list a nested tri-mesh must not touch the record, as FaceListReader goes on
  // using it after its children.
  if (meshWork.faceListOpen) return;
  dropMeshWork();
  meshWork.inTriMesh = true;
}

void endTriMesh() {
  if (meshWork.faceListOpen) return;
  dropMeshWork();
  meshWork.inTriMesh = false;
}

int TriMeshReader(binfile* file, int indent, long end) {
  beginTriMesh();
  readChunks(file, indent, end);
  endTriMesh();
  return 0;
}

int VertexListReader(binfile* file, int indent, long end) {
  if (!acceptsMeshChunks()) return 0;
  // A second vertex list in the same tri-mesh starts over with a new mesh. The mesh joins the
  // scene before any vertex is read, so a failed read leaves it there.
  dropMeshWork();
  auto* mesh = new dvkMesh(loaderState.name);
  meshWork.mesh = mesh;
  loaderState.currentObject = mesh;
  loaderState.scene->addObject(mesh);

  dvkChunkReader reader(file, end);
  unsigned count;
  if (!reader.word(&count)) return 1;
  dump("%*sVertices: %d\n", indent, "", count);
  // The smaller of the stated count and what fits: a count of 100 with 60 bytes left gives 5
  // vertices.
  int held = static_cast<int>(std::min<long>(count, reader.left() / vertexBytes));
  meshWork.vertexCount = held;
  meshWork.vertices.assign(held, SMeshWork::Vertex());
  for (SMeshWork::Vertex& vertex : meshWork.vertices) {
    float p[3];
    if (!reader.reals(p, 3)) return 1;
    vertex.position[0] = p[0];
    // The file's y and z change places here, so later steps work in engine axes only.
    vertex.position[1] = p[2];
    vertex.position[2] = p[1];
    dump("%*s    X: %f, Y: %f, Z: %f\n", indent, "", vertex.position[0], vertex.position[1],
         vertex.position[2]);
  }
  return 0;
}

int MappingsReader(binfile* file, int indent, long end) {
  // Pairs go to vertices by position in the list, so the vertex list has to come first; with no
  // vertices the pairs are read and dropped.
  if (!acceptsMeshChunks()) return 0;
  dvkChunkReader reader(file, end);
  unsigned count;
  if (!reader.word(&count)) return 1;
  dump("%*sVertices: %d\n", indent, "", count);
  long held = std::min<long>(count, reader.left() / mappingBytes);
  for (long i = 0; i < held; ++i) {
    float uv[2];
    if (!reader.reals(uv, 2)) return 1;
    dump("%*s    U: %f, V: %f\n", indent, "", uv[0], uv[1]);
    // Pairs beyond the vertex list have no vertex to go to.
    if (i >= meshWork.vertexCount) continue;
    meshWork.vertices[i].u = uv[0];
    // The v axis is turned round: 0.25 in the file is stored as -0.25. Vertices without a pair
    // keep 0, 0.
    meshWork.vertices[i].v = -uv[1];
  }
  return 0;
}

int MatrixReader(binfile* file, int indent, long end) {
  if (!acceptsMeshChunks()) return 0;
  dvkChunkReader reader(file, end);
  // All twelve numbers are read before anything changes, so a short chunk leaves the matrix and
  // the vertices as they were.
  float m[12];
  if (!reader.reals(m, 12)) return 1;
  // Engine axes 0, 1, 2 are the file's rows X, Z, Y, each in engine order (c0, c2, c1).
  static constexpr int fileRow[3] = {0, 2, 1};
  double axes[3][3];
  for (int j = 0; j < 3; ++j) {
    const float* row = &m[3 * fileRow[j]];
    axes[j][0] = row[0];
    axes[j][1] = row[2];
    axes[j][2] = row[1];
  }
  // The last three numbers are the origin, with y and z swapped like a vertex position.
  double origin[3] = {m[9], m[11], m[10]};
  dump("%*sRotation matrix:\n", indent, "");
  for (const double* axis : axes)
    dump("%*s    %f, %f, %f\n", indent, "", axis[0], axis[1], axis[2]);
  dump("%*sTranslation matrix: %f, %f, %f\n", indent, "", origin[0], origin[1], origin[2]);

  // Column j of the matrix is axis j; each scaled to unit length.
  bool degenerate = false;
  for (double* axis : axes) {
    double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // An axis without length has no direction to scale, so the identity replaces the whole matrix
    // and the vertices are only moved by the origin.
    if (length == 0) {
      degenerate = true;
      break;
    }
    for (int i = 0; i < 3; ++i) axis[i] /= length;
  }
  mthMatrix& matrix = meshWork.matrix;
  if (degenerate) {
    matrix.setIdentity();
  } else {
    matrix.set12(axes[0][0], axes[1][0], axes[2][0], axes[0][1], axes[1][1], axes[2][1], axes[0][2],
                 axes[1][2], axes[2][2], 0, 0, 0);
  }
  meshWork.origin = mthVector(origin[0], origin[1], origin[2]);

  // Into the object's frame: p' = (p - origin) x matrix, as a row vector.
  for (SMeshWork::Vertex& vertex : meshWork.vertices) {
    // Worked on a copy, since each new component needs all three old ones. With the identity and
    // origin (10,0,0), a vertex (12,3,4) becomes (2,3,4). A second matrix chunk would move the
    // already moved vertices again.
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = double(vertex.position[i]) - origin[i];
    for (int j = 0; j < 3; ++j)
      vertex.position[j] =
          static_cast<float>(p[0] * matrix.m[0][j] + p[1] * matrix.m[1][j] + p[2] * matrix.m[2][j]);
  }
  return 0;
}

int FaceListReader(binfile* file, int indent, long end) {
  SMeshWork& work = meshWork;
  if (!acceptsMeshChunks() || work.mesh == nullptr) return 0;
  dvkChunkReader reader(file, end);
  unsigned count;
  if (!reader.word(&count)) {
    dropMeshWork();
    return 1;
  }
  dump("%*sFaces: %d\n", indent, "", count);
  int held = static_cast<int>(std::min<long>(count, reader.left() / faceBytes));
  work.faceCount = held;
  work.faces.assign(held, SMeshWork::FaceRecord());
  // Face f owns slots 4f to 4f + 3, so face 2 has corner slots 8, 9, 10 and face slot 11.
  work.slots.assign(4 * static_cast<size_t>(held), mthVector(0, 0, 0));
  for (int f = 0; f < held; ++f) {
    unsigned a, b, c, flags;
    if (!(reader.word(&a) && reader.word(&b) && reader.word(&c) && reader.word(&flags))) {
      dropMeshWork();
      return 1;
    }
    SMeshWork::FaceRecord& face = work.faces[f];
    face.vertices[0] = static_cast<int>(a);
    face.vertices[1] = static_cast<int>(b);
    face.vertices[2] = static_cast<int>(c);
    for (int k = 0; k < 3; ++k) face.cornerSlots[k] = 4 * f + k;
    face.faceSlot = 4 * f + 3;
    face.flags = static_cast<uint16_t>(flags);
    // A corner past the vertex list would read and write outside it: such a face is dropped.
    int vertices = work.vertexCount;
    face.valid =
        face.vertices[0] < vertices && face.vertices[1] < vertices && face.vertices[2] < vertices;
    dump("%*s  A %d, B %d, C %d, 0x%X:", indent, "", a, b, c, flags);
    dump(" AB %d BC %d CA %d UWrap %d VWrap %d\n", (flags & faceEdgeAB) != 0,
         (flags & faceEdgeBC) != 0, (flags & faceEdgeCA) != 0, (flags & faceWrapU) != 0,
         (flags & faceWrapV) != 0);
  }

  dvkMaterial* standard = loaderState.scene->findMaterial("$$DEFAULT");
  for (int f = 0; f < held; ++f) {
    SMeshWork::FaceRecord& face = work.faces[f];
    // Faces that no material chunk names keep this material.
    face.material = standard;
    if (!face.valid) continue;
    for (int vertex : face.vertices) {
      SMeshWork::Vertex& v = work.vertices[vertex];
      // A face that finds the list full is still built, but its normal does not enter the smooth
      // sums at that vertex.
      if (v.faceCount < SMeshWork::maxVertexFaces)
        v.faces[v.faceCount++] = static_cast<uint16_t>(f);
      else
        std::printf("tooo many faces per vertex\n");
    }
    work.slots[face.faceSlot] = faceNormal(work.vertices[face.vertices[0]].position,
                                           work.vertices[face.vertices[1]].position,
                                           work.vertices[face.vertices[2]].position);
  }

  // Raised only once the face records exist, because the material and smoothing readers write into
  // them. The corners wait until after the walk, as they depend on the smoothing masks.
  work.faceListOpen = true;
  readChunks(file, indent, end);
  work.faceListOpen = false;

  int nodeCount = assignCorners(work);
  buildLists(work, nodeCount);
  // Kept aside because dropMeshWork clears the pointer, while the bounds are still to be fitted to
  // the mesh's own vertices.
  dvkMesh* mesh = work.mesh;
  dropMeshWork();
  mesh->bounds.fit(&mesh->vertices);
  return 0;
}

int FaceMaterialReader(binfile* file, int indent, long end) {
  if (!meshWork.faceListOpen) return 0;
  dvkChunkReader reader(file, end);
  dump("%*sMaterial name for faces: \"", indent, "");
  bool named = readName(reader);
  dump("\"\n");
  if (!named) return 1;
  // readName leaves the name in loaderState.name, where it is picked up here.
  dvkMaterial* material = loaderState.scene->findMaterial(loaderState.name);
  unsigned count;
  if (!reader.word(&count)) return 1;
  dump("%*sFaces with this material: %d\n", indent, "", count);
  for (unsigned i = 0; i < count; ++i) {
    unsigned face;
    if (!reader.word(&face)) return 1;
    dump("%*s    Face %d\n", indent, "", face);
    // Numbers past the face list are skipped. A face named by several material chunks ends with
    // the last one.
    if (face < static_cast<unsigned>(meshWork.faceCount)) meshWork.faces[face].material = material;
  }
  return 0;
}

int SmoothingsReader(binfile* file, int indent, long end) {
  if (!meshWork.faceListOpen) return 0;
  dvkChunkReader reader(file, end);
  // The chunk has no count: there is one mask per face in reading order. Dropped faces take theirs
  // too, or the later masks would shift to the wrong faces.
  for (SMeshWork::FaceRecord& face : meshWork.faces) {
    uint32_t mask;
    // A chunk that ends early is accepted, and the faces left over keep mask 0 and stay flat.
    if (!reader.dword(&mask)) break;
    face.smoothing = mask;
    dump("%*sSmoothing groups: ", indent, "");
    // Group numbers start at 1, so a mask of 5 prints 1 and 3.
    for (int b = 0; b < 32; ++b)
      if (mask & (uint32_t{1} << b)) dump("%d, ", b + 1);
    dump("\n");
  }
  return 0;
}
