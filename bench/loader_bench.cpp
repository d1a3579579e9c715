// Loading the show's four scenes as the demo does: through the 64 KB cache over each file's
// gzip stream, with the demo's texture loader (pictures decoded, levels built) and with a
// 1 x 1 stand-in texture (the loader alone). The data set's goal: all four under 1 s. A
// smooth sphere built in memory measures the mesh builder on its own. Many keyframer nodes
// measure the lookups of their objects and parents, which took quadratic time while each was
// a walk of all objects: 40,000 dummies in a chain (1.4 MB) 4.7 s, 40,000 lights named by
// their nodes (2.8 MB) 20 s; both should stay well under a second. initRender is timed on
// its own over 40,000 dummies, half of them parents: its trim of the hierarchy took 2.7 s
// while it started its walk again after each removal, and should stay near the load's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "demo/textures.h"
#include "engine/core/iface.h"
#include "engine/loader/chunkwriter.h"
#include "engine/scene/scene.h"
#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "support/memorystream.h"
#include "datadir.h"

namespace {

struct SceneFile {
  const char* file;
  const char* scene;
};

constexpr SceneFile sceneFiles[] = {{"ts24.prj", "TunnelScene"},
                                    {"creds16.prj", "CreditScene"},
                                    {"flow28.prj", "FlowerScene"},
                                    {"scne320.prj", "CityScene"}};

int stubTexture(const char*, void** pixels, unsigned char** palette, int* log2Width,
                int* log2Height, int* bitsPerPixel, char*) {
  *pixels = std::calloc(1, 4);
  *palette = nullptr;
  *log2Width = *log2Height = 0;
  *bitsPerPixel = 32;
  return 0;
}

// One scene through the cache; false when its file is not there.
bool loadScene(binfiledir& data, const SceneFile& s, dvkTextureLoader loader) {
  binfile* stream = data.open(s.file);
  if (stream == nullptr) return false;
  binfilecache cache;
  cache.open(stream, 65536);
  dvkSceneHandle handle(s.scene, loader);
  handle.load(&cache, false);
  benchmark::DoNotOptimize(handle.scene->objects.count);
  cache.close();
  delete stream;
  return true;
}

void BM_LoadScene(benchmark::State& state, const SceneFile& s, bool textures) {
  binfiledir data(benchDataDirectory().c_str());
  textureDirectory = &data;
  for (auto _ : state) {
    if (!loadScene(data, s, textures ? LoadTexture : stubTexture)) {
      state.SkipWithError((std::string(s.file) + " is not in " + benchDataDirectory()).c_str());
      break;
    }
  }
}

void BM_LoadDataSet(benchmark::State& state) {
  binfiledir data(benchDataDirectory().c_str());
  textureDirectory = &data;
  for (auto _ : state) {
    for (const SceneFile& s : sceneFiles) {
      if (!loadScene(data, s, LoadTexture)) {
        state.SkipWithError((std::string(s.file) + " is not in " + benchDataDirectory()).c_str());
        return;
      }
    }
  }
}

// A sphere of `rings` x `rings` quads, all in smoothing group 1.
std::vector<unsigned char> sphereProject(int rings) {
  projectkit::MeshData sphere;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= rings; ++j) {
      double theta = std::numbers::pi * i / rings, phi = 2 * std::numbers::pi * j / rings;
      sphere.vertices.push_back({float(std::sin(theta) * std::cos(phi)),
                                 float(std::sin(theta) * std::sin(phi)), float(std::cos(theta))});
    }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < rings; ++j) {
      unsigned a = i * (rings + 1) + j, b = a + 1, c = a + rings + 1, d = c + 1;
      sphere.faces.push_back({a, c, d, 0});
      sphere.faces.push_back({a, d, b, 0});
    }
  sphere.smoothing.assign(sphere.faces.size(), 1);
  return projectkit::project(
      [&](projectkit::ChunkWriter& w) { projectkit::writeMeshObject(w, "sphere", sphere); });
}

void BM_SmoothSphere(benchmark::State& state) {
  std::vector<unsigned char> bytes = sphereProject(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MemoryStream stream(bytes);
    dvkSceneHandle handle("Sphere", stubTexture);
    handle.load(&stream, false);
    benchmark::DoNotOptimize(handle.scene->meshes.count);
  }
  state.counters["faces"] = 2.0 * state.range(0) * state.range(0);
}

// Dummy nodes, each the child of the node before it, so that every parent is looked up by a
// number given many nodes earlier.
std::vector<unsigned char> dummyChain(int nodes) {
  projectkit::ChunkWriter w;
  w.open(0x4D4D).open(0xB000);
  for (int i = 0; i < nodes; ++i)
    projectkit::node(w, 0xB002, i, "$$$DUMMY", i == 0 ? 0xFFFF : i - 1).close();
  w.close().close();
  return w.bytes;
}

// Dummy nodes, the first half in a chain and the second half leaves under node 0: half of
// them parents, in the hierarchy in node order, the leaves after them.
std::vector<unsigned char> dummyTree(int nodes) {
  projectkit::ChunkWriter w;
  w.open(0x4D4D).open(0xB000);
  for (int i = 0; i < nodes; ++i) {
    unsigned parent = i == 0 ? 0xFFFF : i < nodes / 2 ? i - 1 : 0;
    projectkit::node(w, 0xB002, i, "$$$DUMMY", parent).close();
  }
  w.close().close();
  return w.bytes;
}

// Lights, each named by a node of its own.
std::vector<unsigned char> namedLights(int lights) {
  projectkit::ChunkWriter w;
  w.open(0x4D4D).open(0x3D3D);
  for (int i = 0; i < lights; ++i)
    w.open(0x4000).name("lamp" + std::to_string(i)).open(0x4600).reals({0, 0, 0}).close().close();
  w.close().open(0xB000);
  for (int i = 0; i < lights; ++i)
    projectkit::node(w, 0xB005, i, "lamp" + std::to_string(i)).close();
  w.close().close();
  return w.bytes;
}

void BM_Nodes(benchmark::State& state, std::vector<unsigned char> (*make)(int)) {
  std::vector<unsigned char> bytes = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MemoryStream stream(bytes);
    dvkSceneHandle handle("Nodes", stubTexture);
    handle.load(&stream, false);
    benchmark::DoNotOptimize(handle.scene->objects.count);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

// initRender alone, on a scene loaded afresh for every run (its trim is done once).
void BM_InitRender(benchmark::State& state) {
  std::vector<unsigned char> bytes = dummyTree(static_cast<int>(state.range(0)));
  std::unique_ptr<dvkSceneHandle> handle;
  for (auto _ : state) {
    state.PauseTiming();
    handle = std::make_unique<dvkSceneHandle>("Nodes", stubTexture);
    MemoryStream stream(bytes);
    handle->load(&stream, false);
    state.ResumeTiming();
    handle->initRender(320, 240, nullptr);
    benchmark::DoNotOptimize(handle->scene->hierarchy.count);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoadScene, ts24_textures, sceneFiles[0], true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, ts24_stub, sceneFiles[0], false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, creds16_textures, sceneFiles[1], true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, creds16_stub, sceneFiles[1], false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, flow28_textures, sceneFiles[2], true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, flow28_stub, sceneFiles[2], false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, scne320_textures, sceneFiles[3], true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, scne320_stub, sceneFiles[3], false)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDataSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothSphere)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nodes, dummy_chain, dummyChain)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nodes, named_lights, namedLights)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Nodes, dummy_tree, dummyTree)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitRender)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
