// Converts one 320 x 240 frame with every row converter, beside a plain C++ loop doing the same
// packing and a memcpy of the frame's bytes, then prints each converter's time against them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/vidcolor.h"

namespace {

// 320 * 240 gives 76800 pixels, the count passed to each converter and the divisor behind the
// items-per-second figure.
constexpr unsigned pixels = 320 * 240;

// The fixed seed 7 gives every run the same pixels and palette. The page holds 32-bit words, so it
// has room for the widest output here, and a 16-bit packer fills only its first half.
struct Buffers {
  Buffers() : frame(pixels), page(pixels), palette(256) {
    std::mt19937 random(7);
    for (auto& pixel : frame) pixel = random();
    for (auto& entry : palette) entry = random() & 0xFFFFFF;
  }
  std::vector<std::uint32_t> frame;
  std::vector<std::uint32_t> page;
  std::vector<std::uint32_t> palette;
};

// Built on the first call, which convertFrame makes before its timed loop, so filling the buffers
// is never measured.
Buffers& buffers() {
  static Buffers b;
  return b;
}

void plain16(void* destination, const void* source, unsigned count, const void*) {
  auto* out = static_cast<std::uint16_t*>(destination);
  auto* in = static_cast<const std::uint32_t*>(source);
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t p = in[i];
    // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 0xF800 | 0x0400 |
    // 0x0008 = 0xFC08. Bits 24 to 31, which are random in the frame, are masked away.
    out[i] =
        static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
  }
}

void plain15(void* destination, const void* source, unsigned count, const void*) {
  auto* out = static_cast<std::uint16_t*>(destination);
  auto* in = static_cast<const std::uint32_t*>(source);
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t p = in[i];
    // Green keeps 5 bits here, so red lands one bit lower: 0xFF8040 becomes 0x7C00 | 0x0200 |
    // 0x0008 = 0x7E08.
    out[i] =
        static_cast<std::uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
  }
}

// Takes the converters' parameters so that convertFrame can time it too. It copies 4 bytes per
// pixel, 307200 per frame, whatever depth the converter compared with it has.
void frameMemcpy(void* destination, const void* source, unsigned count, const void*) {
  std::memcpy(destination, source, std::size_t{count} * 4);
}

void convertFrame(benchmark::State& state, PixelConverter converter) {
  Buffers& b = buffers();
  for (auto _ : state) {
    converter(b.page.data(), b.frame.data(), pixels, b.palette.data());
    // Together with the clobber below, this makes the page's contents count as used, so the
    // compiler can't drop the plain loops' stores.
    benchmark::DoNotOptimize(b.page.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

// The second argument becomes the name after "convertFrame/", which printRatio looks up as text.
// If the two spellings differ, that ratio is silently left out.
BENCHMARK_CAPTURE(convertFrame, convert32To16, convert32To16);
BENCHMARK_CAPTURE(convertFrame, plain16, plain16);
BENCHMARK_CAPTURE(convertFrame, convert32To15, convert32To15);
BENCHMARK_CAPTURE(convertFrame, plain15, plain15);
BENCHMARK_CAPTURE(convertFrame, convert32To24, convert32To24);
BENCHMARK_CAPTURE(convertFrame, convert32To32, convert32To32);
BENCHMARK_CAPTURE(convertFrame, convert24To24, convert24To24);
BENCHMARK_CAPTURE(convertFrame, convert16To16, convert16To16);
BENCHMARK_CAPTURE(convertFrame, convert8To32, convert8To32);
BENCHMARK_CAPTURE(convertFrame, memcpy, frameMemcpy);

// Keeps the fastest time of each benchmark for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips aggregates such as the mean of repeated runs, and runs without iterations, which
      // have no time to compare.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      std::string name = run.benchmark_name();
      double time = run.GetAdjustedRealTime();
      auto found = fastest.find(name);
      // With repetitions of 5, 4 and 6 ns, 4 is kept, the one least disturbed by other work.
      if (found == fastest.end() || time < found->second) fastest[name] = time;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const char* converter, const char* baseline) const {
    auto a = fastest.find(std::string("convertFrame/") + converter);
    auto b = fastest.find(std::string("convertFrame/") + baseline);
    // A run narrowed by a benchmark filter may lack either side, and then no line is printed.
    if (a == fastest.end() || b == fastest.end()) return;
    std::printf("%-14s / %-8s %6.2f\n", converter, baseline, a->second / b->second);
  }

 private:
  std::map<std::string, double> fastest;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios have to wait until the run is over, because ReportRuns fills the map while the
  // benchmarks execute.
  std::printf("\ntime ratios (below 1: the converter is faster)\n");
  reporter.printRatio("convert32To16", "plain16");
  reporter.printRatio("convert32To15", "plain15");
  for (const char* converter : {"convert32To16", "convert32To15", "convert32To24", "convert32To32",
                                "convert24To24", "convert16To16", "convert8To32"}) {
    reporter.printRatio(converter, "memcpy");
  }
  benchmark::Shutdown();
  return 0;
}
