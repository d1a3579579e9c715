// The face drawing on a frame of small faces: a grid of 40 x 30 quads (2400 triangles of about 32
// pixels) at depth 5 drawn into a 320 x 240 target, flat untextured (type 17) and Gouraud with
// 32-bit texels (type 23), once wholly inside the view and once 1.5 times wider and higher, where
// the faces across the view's edges are clipped and those wholly beyond one edge are left out, as
// the mesh stage leaves them out. Counter time/face is the time per face drawn, set-up and filler
// together. The set-up cases shrink the grid to 8 x 6 pixels: the fillers then find next to nothing
// to fill, and the time is that of the face drawing itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/geometry/geometry.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/raster/raster.h"
#include "engine/scene/camera.h"
#include "engine/scene/drawface.h"
#include "engine/scene/scene.h"

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int columns = 40;
constexpr int rows = 30;

struct SGridFrame {
  SGridFrame(bool textured, double spread)
      : scene("bench", nullptr),
        camera("camera", 0, 0, 0, 0, 0, 1, 0, 60),
        material("bench", textured ? 2 : 1, textured ? 2 : 0, 0),
        frame(width * height) {
    camera.setViewport(width, height, 0.75);
    camera.update();
    scene.camera = &camera;
    material.shadingData.diffuse = dvkColorRec(200, 150, 100);
    auto* texels = static_cast<uint32_t*>(std::malloc(256 * 256 * 4));
    for (int i = 0; i < 256 * 256; ++i)
      texels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    texture = std::make_unique<dvkTexture>("bench", texels, nullptr, 8, 8, 32, true);
    material.maps.texture = texture.get();

    // Half the view's extent at depth 5, times the spread.
    const float z = 5;
    const double halfWidth = z * (width / 2.0) / camera.scaleX * spread;
    const double halfHeight = z * (height / 2.0) / camera.scaleY * spread;
    vertices.resize((columns + 1) * (rows + 1));
    for (int r = 0; r <= rows; ++r) {
      for (int c = 0; c <= columns; ++c) {
        dvkVertex& vertex = vertices[r * (columns + 1) + c];
        vertex.eye = mthVector(-halfWidth + 2 * halfWidth * c / columns,
                               halfHeight - 2 * halfHeight * r / rows, z);
        double w = 1 / double(vertex.eye.z);
        vertex.screenX = static_cast<float>(vertex.eye.x * camera.scaleX * w + camera.centreX);
        vertex.screenY = static_cast<float>(camera.centreY - vertex.eye.y * camera.scaleY * w);
        vertex.frameFlags = dvkVertex::screenValid;
        for (int i = 0; i < 5; ++i)
          if (camera.frustum.planes[i].signedDistance(vertex.eye) < -0.0001)
            vertex.outcode |= 1 << i;
        vertex.u = static_cast<float>(c) / columns;
        vertex.v = static_cast<float>(r) / rows;
      }
    }
    normal.eye = mthVector(0, 0, -1);
    nodes.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      nodes.emplace_back(&normal);
      // Corner lights differ, so that Gouraud faces stay Gouraud.
      for (int ch = 0; ch < 3; ++ch)
        nodes.back().diffuse[ch] = 0.3 + 0.5 * static_cast<double>(i % 7) / 7;
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        int tl = r * (columns + 1) + c, tr = tl + 1, bl = tl + columns + 1, br = bl + 1;
        addFace(tl, bl, tr);
        addFace(tr, bl, br);
      }
    }
  }

  // Counter-clockwise on the screen, as the mesh stage leaves front faces.
  void addFace(int a, int b, int c) {
    if (vertices[a].outcode & vertices[b].outcode & vertices[c].outcode) return;
    auto face = std::make_unique<dvkFace>(&vertices[a], &vertices[b], &vertices[c], &nodes[a],
                                          &nodes[b], &nodes[c], &normal);
    face->material = &material;
    faces.push_back(std::move(face));
  }

  void draw() {
    setRenderTarget(width, height, frame.data());
    for (auto& face : faces) drawFace(&scene, face.get());
  }

  dvkScene scene;
  dvkCamera camera;
  dvkMaterial material;
  std::unique_ptr<dvkTexture> texture;
  std::vector<uint32_t> frame;
  dvkNormal normal;
  std::vector<dvkVertex> vertices;
  std::vector<dvkNode> nodes;
  std::vector<std::unique_ptr<dvkFace>> faces;
};

void drawGrid(benchmark::State& state, bool textured, double spread) {
  SGridFrame grid(textured, spread);
  grid.draw();
  if (polyType != (textured ? 23 : 17)) {
    state.SkipWithError("the grid's faces did not get the intended poly type");
    return;
  }
  for (auto _ : state) {
    grid.draw();
    benchmark::DoNotOptimize(grid.frame.data());
  }
  grid.scene.camera = nullptr;
  state.counters["time/face"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * grid.faces.size(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlatInside(benchmark::State& state) { drawGrid(state, false, 1.0); }
void BM_FlatClipped(benchmark::State& state) { drawGrid(state, false, 1.5); }
void BM_GouraudTexturedInside(benchmark::State& state) { drawGrid(state, true, 1.0); }
void BM_GouraudTexturedClipped(benchmark::State& state) { drawGrid(state, true, 1.5); }

void BM_FlatSetUp(benchmark::State& state) { drawGrid(state, false, 1.0 / 40); }
void BM_GouraudTexturedSetUp(benchmark::State& state) { drawGrid(state, true, 1.0 / 40); }

BENCHMARK(BM_FlatInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudTexturedInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudTexturedClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatSetUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudTexturedSetUp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
