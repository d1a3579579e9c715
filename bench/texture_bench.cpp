// Texture levels as a scene load builds them: every level of a 512 x 256 and a 256 x 256 32-bit
// texture (the sizes the show's loader delivers), timed from the texture's construction to its
// end; the copy of the texels handed over is not timed. Then selectMap as face drawing calls it,
// once per textured polygon, over a spread of texel steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/material/texture.h"

namespace {

std::vector<std::uint32_t> pattern(int log2Width, int log2Height) {
  std::vector<std::uint32_t> texels(std::size_t{1} << (log2Width + log2Height));
  std::uint32_t state = 12345;
  for (std::uint32_t& texel : texels) {
    state = state * 1664525u + 1013904223u;
    texel = state >> 8;
  }
  return texels;
}

void* handOver(const std::vector<std::uint32_t>& texels) {
  void* copy = std::malloc(texels.size() * 4);
  std::copy(texels.begin(), texels.end(), static_cast<std::uint32_t*>(copy));
  return copy;
}

void BM_BuildLevels(benchmark::State& state) {
  const int log2Width = static_cast<int>(state.range(0));
  const int log2Height = static_cast<int>(state.range(1));
  const std::vector<std::uint32_t> texels = pattern(log2Width, log2Height);
  for (auto _ : state) {
    state.PauseTiming();
    void* pixels = handOver(texels);
    state.ResumeTiming();
    dvkTexture texture("bench", pixels, nullptr, log2Width, log2Height, 32, true);
    benchmark::DoNotOptimize(texture.levels[1][1]);
  }
}
BENCHMARK(BM_BuildLevels)->Args({9, 8})->Args({8, 8})->Unit(benchmark::kMillisecond);

void BM_SelectMap(benchmark::State& state) {
  const std::vector<std::uint32_t> texels = pattern(8, 8);
  dvkTexture texture("bench", handOver(texels), nullptr, 8, 8, 32, true);
  // Steps from magnified (below one texel per pixel) to heavily minified, both signs.
  std::vector<double> steps;
  for (int i = 0; i < 64; ++i) steps.push_back((i % 2 ? -1.0 : 1.0) * (i + 1) / 512.0);
  std::size_t at = 0;
  for (auto _ : state) {
    texture.selectMap(steps[at], steps[(at + 17) % steps.size()]);
    benchmark::DoNotOptimize(texture.pixels);
    at = (at + 1) % steps.size();
  }
}
BENCHMARK(BM_SelectMap);

}  // namespace

BENCHMARK_MAIN();
