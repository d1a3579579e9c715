// Typed reads of a gzip-compressed file through the data directory and a 64 KB cache,
// against zlib's gzread of the whole file into memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "support/tempdir.h"

namespace {

// 4 MiB of uncompressed data, a multiple of 4, so reads of 1, 2 or 4 bytes all end exactly at its
// end.
constexpr int bytes = 4 << 20;

struct Fixture {
  Fixture() {
    std::mt19937 random(3);
    std::vector<unsigned char> data(bytes);
    // Runs of five bytes share a base of 0 to 16, and noise of 0 to 3 is added, so the data
    // compresses but not to almost nothing. The fixed seed repeats it on every run.
    for (int i = 0; i < bytes; ++i)
      data[i] = static_cast<unsigned char>((i / 5) % 17 + random() % 4);
    path = temp.file("data.gz");
    gzFile out = gzopen(path.c_str(), "wb6");
    gzwrite(out, data.data(), bytes);
    // Closing flushes the pending output and writes the gzip trailer; before that the file is
    // incomplete.
    gzclose(out);
    prefix = temp.path().string() + "/";
  }
  TempDir temp;
  std::string path;
  std::string prefix;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// `if constexpr` leaves a single kind of read in each instantiation, so the timed loop has no test
// of Width.
template <int Width>
void typedReads(benchmark::State& state) {
  binfiledir dir(fixture().prefix.c_str());
  for (auto _ : state) {
    // Opening is timed too, and each iteration inflates the file from its start.
    binfile* file = dir.open("data.gz");
    binfilecache cache;
    cache.open(file, 65536);
    unsigned sum = 0;
    for (int i = 0; i < bytes / Width; ++i) {
      if constexpr (Width == 1) sum += cache.getByte();
      if constexpr (Width == 2) sum += cache.getWord();
      if constexpr (Width == 4) sum += cache.getDword();
    }
    benchmark::DoNotOptimize(sum);
    // The cache is closed while its file still exists; the file remains the caller's to delete.
    cache.close();
    delete file;
  }
  // iterations() is 64 bits wide; an int product would overflow at 512 iterations.
  state.SetBytesProcessed(state.iterations() * bytes);
}

void gzreadWhole(benchmark::State& state) {
  std::vector<unsigned char> data(bytes);
  for (auto _ : state) {
    gzFile in = gzopen(fixture().path.c_str(), "rb");
    benchmark::DoNotOptimize(gzread(in, data.data(), bytes));
    gzclose(in);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Inflation alone, in 64 KB reads straight from the gzip stream.
void wholeReads(benchmark::State& state) {
  binfiledir dir(fixture().prefix.c_str());
  std::vector<unsigned char> data(65536);
  for (auto _ : state) {
    binfile* file = dir.open("data.gz");
    while (file->read(data.data(), 65536) > 0) {
    }
    delete file;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

#define VDEMO_STREAM_BENCH(...) \
  BENCHMARK(__VA_ARGS__)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true)
// Registered first so that RatioReporter has its baseline before the other medians arrive.
VDEMO_STREAM_BENCH(gzreadWhole);
VDEMO_STREAM_BENCH(wholeReads);
VDEMO_STREAM_BENCH(typedReads<1>)->Name("cachedGetByte");
VDEMO_STREAM_BENCH(typedReads<2>)->Name("cachedGetWord");
VDEMO_STREAM_BENCH(typedReads<4>)->Name("cachedGetDword");

// Prints each median time as a multiple of gzread's median.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name != "median") continue;
      // The value is in the run's time unit, milliseconds for all of these, which cancels out in
      // the ratio.
      double seconds = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "gzreadWhole") {
        baseline = seconds;
      } else if (baseline > 0) {
        ratios.push_back(run.run_name.function_name +
                         " / gzread = " + std::to_string(seconds / baseline));
      }
    }
  }
  // The ratios wait until here so that they follow the whole table.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const std::string& line : ratios) std::printf("%s\n", line.c_str());
  }

 private:
  double baseline = 0;
  std::vector<std::string> ratios;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  fixture();  // the file is written before any timing starts
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
