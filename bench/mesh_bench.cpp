// One mesh's frame as the scene runs it: reset, animate, sphere and outcode culling, camera
// space, back-face culling and projection, depth sort, and lighting by 4 lights (two of them
// ranged), on a 5000-face mesh. Reports microseconds per frame and the time per face.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/containers/balist.h"
#include "engine/material/material.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh.h"

namespace {

constexpr int segments = 50;
constexpr int rings = 50;  // segments x rings x 2 = 5000 faces

// Row-major lookup of the shared vertices and nodes while the faces are made. A row holds segments
// + 1 = 51 entries, so vertex(2, 3) is element 2 * 51 + 3 = 105. The pointers are the same ones
// the mesh's lists hold.
struct Grid {
  int columns;
  std::vector<dvkVertex*> vertices;
  std::vector<dvkNode*> nodes;
  dvkVertex* vertex(int ring, int segment) const { return vertices[ring * columns + segment]; }
  dvkNode* node(int ring, int segment) const { return nodes[ring * columns + segment]; }
};

// Swapping b and c negates the cross product, so addFace can flip a normal without computing it
// again.
mthVector faceNormal(const mthVector& a, const mthVector& b, const mthVector& c) {
  mthVector n = mthVector::cross(c - b, b - a);
  n.normalize();
  return n;
}

// A face on shared vertices and smooth nodes, wound so that its normal points away from
// `inside`.
void addFace(dvkMesh* mesh, const Grid& grid, int r0, int s0, int r1, int s1, int r2, int s2,
             const mthVector& inside, dvkMaterial* material) {
  dvkVertex* v[3] = {grid.vertex(r0, s0), grid.vertex(r1, s1), grid.vertex(r2, s2)};
  dvkNode* n[3] = {grid.node(r0, s0), grid.node(r1, s1), grid.node(r2, s2)};
  mthVector normal = faceNormal(v[0]->position, v[1]->position, v[2]->position);
  mthVector centroid = (v[0]->position + v[1]->position + v[2]->position) * (1.0 / 3);
  // A negative dot product means the normal points back towards `inside`. Two corners then trade
  // places, each node along with its vertex, or the corners would get each other's smooth normals.
  if (mthVector::dot(normal, centroid - inside) < 0) {
    std::swap(v[1], v[2]);
    std::swap(n[1], n[2]);
    normal = -normal;
  }
  // Each face has a normal record of its own besides its nodes' smooth ones, so the mesh ends with
  // 51 * 51 + 5000 = 7601 normals.
  auto* record = new dvkNormal();
  record->normal = normal;
  mesh->normals.add(record);
  auto* face = new dvkFace(v[0], v[1], v[2], n[0], n[1], n[2], record);
  face->material = material;
  mesh->faces.add(face);
}

// A sphere (about half its faces turned away) or a wavy sheet facing the camera (all in view).
std::unique_ptr<dvkMesh> makeMesh(bool sphere, dvkMaterial* material) {
  auto mesh = std::make_unique<dvkMesh>("bench");
  mesh->scale = mthVector(1, 1, 1);
  mesh->localPosition = mthVector(0, 0, 12);
  Grid grid{segments + 1, {}, {}};
  // Both bounds are inclusive, as 50 cells need 51 points. The sphere's first and last columns
  // meet at the seam but stay separate vertices, because u is 0 at one and 1 at the other.
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s <= segments; ++s) {
      double u = double(s) / segments, v = double(r) / rings;
      mthVector p, n;
      if (sphere) {
        double theta = u * 2 * std::numbers::pi, phi = v * std::numbers::pi;
        n = mthVector(std::sin(phi) * std::cos(theta), std::cos(phi),
                      std::sin(phi) * std::sin(theta));
        p = n * 4;
      } else {
        p = mthVector((u - 0.5) * 12, (v - 0.5) * 9, std::sin(u * 9) * std::cos(v * 7));
        // The smooth normals ignore the wave; the face normals from addFace follow it.
        n = mthVector(0, 0, -1);
      }
      auto* vertex = new dvkVertex(p);
      vertex->u = static_cast<float>(u);
      vertex->v = static_cast<float>(v);
      mesh->vertices.add(vertex);
      grid.vertices.push_back(vertex);
      auto* normal = new dvkNormal();
      n.normalize();
      normal->normal = n;
      mesh->normals.add(normal);
      auto* node = new dvkNode(normal);
      mesh->nodes.add(node);
      grid.nodes.push_back(node);
    }
  // The sheet's own z stays within -1 to 1, so a point at z = 100 turns its face normals towards
  // -z, the side its smooth normals point to.
  mthVector inside = sphere ? mthVector(0, 0, 0) : mthVector(0, 0, 100);
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      addFace(mesh.get(), grid, r, s, r + 1, s, r, s + 1, inside, material);
      addFace(mesh.get(), grid, r + 1, s, r + 1, s + 1, r, s + 1, inside, material);
    }
  mesh->bounds.fit(&mesh->vertices);
  return mesh;
}

void meshFrame(benchmark::State& state, bool sphere, signed char shading) {
  // Declared before the mesh, whose faces point to it, so that it is destroyed after them.
  dvkMaterial material("bench", shading, 0, 0);
  material.shadingData.strength = 0.7;
  material.shadingData.exponent = 11;
  std::unique_ptr<dvkMesh> mesh = makeMesh(sphere, &material);
  mesh->pipeline.reserve(static_cast<int>(mesh->faces.count));  // as the scene prepares it

  dvkCamera camera("camera", 0, 3, -4, 0, 0, 12, 0, 60);
  camera.setViewport(320, 240, 0.75);
  camera.update();
  // `lights` gets plain pointers to the lights that `owned` keeps alive. Growth of the vector
  // moves the unique_ptrs and not the lights, so those pointers stay valid.
  std::vector<std::unique_ptr<dvkOmniLight>> owned;
  bsTBAIteratedList<dvkOmniLight> lights;
  lights.reinit(4);
  const dvkRGB_Float colour(200, 180, 160);
  const mthVector places[4] = {{0, 10, 0}, {-8, 2, 4}, {6, -3, 6}, {0, 0, 30}};
  for (int i = 0; i < 4; ++i) {
    bool ranged = i >= 2;
    owned.push_back(std::make_unique<dvkOmniLight>("light", &places[i], &colour, 1, ranged, 5, 25));
    // Done once, outside the timed loop, since the camera stays put between frames.
    owned.back()->toCameraSpace(&camera);
    lights.add(owned.back().get());
  }

  int drawnFaces = 0;
  for (auto _ : state) {
    mesh->resetFrame();
    mesh->animate(0, 1);
    if (mesh->isVisible(&camera)) {
      mesh->toCameraSpace(&camera);
      mesh->cullAndProject(&camera);
      mesh->sortFaces();
      mesh->light(&lights);
    }
    drawnFaces = mesh->pipeline.count;
    benchmark::DoNotOptimize(mesh->pipeline.tail);
  }
  const double faces = mesh->faces.count;
  state.counters["faces"] = faces;
  state.counters["kept"] = drawnFaces;
  // The two flags give time / (faces * iterations). A frame of 1 ms would show as 0.001 s / 5000 =
  // 200 ns, with the culled faces counted in the divisor too.
  state.counters["per_face"] = benchmark::Counter(
      faces, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GouraudSphere(benchmark::State& state) { meshFrame(state, true, 2); }
void BM_GouraudSheet(benchmark::State& state) { meshFrame(state, false, 2); }
void BM_FlatSheet(benchmark::State& state) { meshFrame(state, false, 1); }

BENCHMARK(BM_GouraudSphere)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudSheet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatSheet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
