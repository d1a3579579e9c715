// The bump map's three pixel passes on one 320 x 240 frame, with the data set's height picture,
// at show times spread over the stage (lights and ripples at other places in each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/bump.h"
#include "demo/run.h"
#include "platform/binfiledir.h"
#include "datadir.h"

namespace {

bool setUp() {
  static bool done = false;
  if (!done) {
    binfiledir data(benchDataDirectory().c_str());
    SetupBump(&data);
    done = true;
  }
  return bumpHeightPicture.pixels != nullptr;
}

// The times of 64 frames spread over the stage's 30 seconds.
double frameTime(long frame) { return 120.0 + static_cast<double>(frame % 64) * 30.0 / 64; }

void BM_DrawBump(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError(("no bump picture in " + benchDataDirectory()).c_str());
  std::vector<std::uint32_t> frame(framePixels);
  long n = 0;
  for (auto _ : state) {
    DrawBump(frameTime(n++), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_DrawBump);

void BM_ShadeBump(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError(("no bump picture in " + benchDataDirectory()).c_str());
  std::vector<std::uint32_t> frame(framePixels);
  BuildBumpHeights(100, 60, 200, 150);
  BuildBumpGradients();
  long n = 0;
  for (auto _ : state) {
    // Light positions as the stage moves them: across the frame and beyond its edges.
    int k = static_cast<int>(n++ % 64);
    int lightX[3] = {5 * k, 320 - 5 * k, 160 + 2 * k};
    int lightY[3] = {4 * k, 240 - 3 * k, 120 - k};
    ShadeBump(frame.data(), lightX, lightY);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_ShadeBump);

void BM_BuildBumpHeights(benchmark::State& state) {
  if (!setUp()) return state.SkipWithError(("no bump picture in " + benchDataDirectory()).c_str());
  int n = 0;
  for (auto _ : state) {
    int k = n++ % 64;
    BuildBumpHeights(5 * k, 3 * k, 320 - 5 * k, 240 - 3 * k);
    benchmark::DoNotOptimize(bumpBlock);
  }
}
BENCHMARK(BM_BuildBumpHeights);

}  // namespace

BENCHMARK_MAIN();
