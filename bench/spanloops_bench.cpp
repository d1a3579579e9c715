// The fillers' pixel routines alone, without the edge walk and the span set-up around them: each
// routine over one fixed set of 4000 chunks spread over a 320 x 240 frame, a 256 x 256 texture,
// with chunk lengths drawn evenly from 1 to 2, 1 to 6 or 1 to 16 (names ending in /2, /6, /16:
// the shows' spans are mostly a chunk of a few pixels, so the per-chunk set-up counts as much as
// the pixels). Counter time/pixel is the time per pixel of the chunks.
//
// Two builds' routines compare best by running this in each, in turn, several times.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/raster/raster.h"
#include "engine/raster/spanloops.h"

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int logSize = 8;

struct SRoutine {
  const char* name;
  SSpanLoop loop;
  STextureSMData* texture;    // null for the untextured routines
  STransparentSMData* blend;  // null for the opaque ones
  bool bytes8;
};

const SRoutine routines[] = {
    {"NTPOP32Loop", NTPOP32Loop, &smTexNTPOP32Poly, nullptr, true},
    {"FTPOP32Loop", FTPOP32Loop, &smTexFTPOP32Poly, nullptr, true},
    {"GTPOP32Loop", GTPOP32Loop, &smTexGTPOP32Poly, nullptr, true},
    {"NTPTP32Loop", NTPTP32Loop, &smTexNTPTP32Poly, &smTransNTPTP32Poly, true},
    {"FTPTP32Loop", FTPTP32Loop, &smTexFTPTP32Poly, &smTransFTPTP32Poly, true},
    {"GTPTP32Loop", GTPTP32Loop, &smTexGTPTP32Poly, &smTransGTPTP32Poly, true},
    {"GO32Loop", GO32Loop, nullptr, nullptr, false},
    {"NTPOD32Loop", NTPOD32Loop, &smTexNTPOD32Poly, nullptr, false},
    {"FTPOD32Loop", FTPOD32Loop, &smTexFTPOD32Poly, nullptr, false},
    {"GTPOD32Loop", GTPOD32Loop, &smTexGTPOD32Poly, nullptr, false},
    {"FT32Loop", FT32Loop, nullptr, &smTransFT32Poly, false},
    {"GT32Loop", GT32Loop, nullptr, &smTransGT32Poly, false},
    {"NTPTD32Loop", NTPTD32Loop, &smTexNTPTD32Poly, &smTransNTPTD32Poly, false},
    {"FTPTD32Loop", FTPTD32Loop, &smTexFTPTD32Poly, &smTransFTPTD32Poly, false},
    {"GTPTD32Loop", GTPTD32Loop, &smTexGTPTD32Poly, &smTransGTPTD32Poly, false},
};

struct SScene {
  SScene() : frame(width * height), words(1 << (2 * logSize)), bytes(words.size()), blend(65536) {
    std::mt19937 random(11);
    for (auto& w : frame) w = random() & 0xFFFFFF;
    for (auto& w : words) w = random() & 0xFFFFFF;
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (auto& c : colors) c = random() & 0xFFFFFF;
    for (auto& b : blend) b = static_cast<uint8_t>(random());
    for (auto& l : lights) l = 0x605040;
  }

  // count pixels from 1 to maxCount each; u and v and the colour channels within their ranges.
  void makeChunks(int maxCount) {
    std::mt19937 random(static_cast<uint32_t>(maxCount));
    chunks.assign(4000, SSpanChunk{});
    pixels = 0;
    for (SSpanChunk& c : chunks) {
      c.count = 1 + static_cast<int>(random() % maxCount);
      pixels += c.count;
      c.dest = frame.data() + random() % height * width + random() % (width - 16);
      c.texels = texels;
      c.lights = lights;
      c.span = span;
      c.shade = shadeTable;
      c.u = random();
      c.v = random();
      c.du = static_cast<uint32_t>(static_cast<int32_t>(random() % (1 << 24)) - (1 << 23));
      c.dv = static_cast<uint32_t>(static_cast<int32_t>(random() % (1 << 24)) - (1 << 23));
      int32_t* start[3] = {&c.r, &c.g, &c.b};
      int32_t* step[3] = {&c.dr, &c.dg, &c.db};
      for (int k = 0; k < 3; ++k) {
        auto from = static_cast<int32_t>(1 + random() % 253) << 16;
        auto to = static_cast<int32_t>(1 + random() % 253) << 16;
        *start[k] = from;
        *step[k] = (to - from) >> 4;
      }
    }
    for (int i = 0; i < 1024; ++i) span[i] = random() & 0xFFFFFF;
  }

  std::vector<uint32_t> frame;
  std::vector<uint32_t> words;
  std::vector<uint8_t> bytes;
  uint32_t colors[256];
  std::vector<uint8_t> blend;
  uint32_t texels[16];
  uint32_t lights[16];
  uint32_t span[1024];
  std::vector<SSpanChunk> chunks;
  long pixels = 0;
};

SScene& scene() {
  static SScene s;
  return s;
}

template <class Value>
void patch(void* site, Value value) {
  if (site != nullptr) WritePatchSite(site, &value, sizeof value);
}

// The constants a filler writes for a 256 x 256 texture and the scene's blend table.
void patchRoutine(const SRoutine& r, SScene& s) {
  if (r.texture != nullptr) {
    STextureSMData& t = *r.texture;
    auto shiftU = static_cast<uint8_t>(32 - logSize);
    auto shiftV = static_cast<uint8_t>(32 - 2 * logSize);
    uint32_t mask = ((1u << logSize) - 1) << logSize;
    for (void* site : {t.shiftU1, t.shiftU2}) patch(site, shiftU);
    for (void* site : {t.shiftV1, t.shiftV2}) patch(site, shiftV);
    for (void* site : {t.mask1, t.mask2}) patch(site, mask);
    patch(t.base, r.bytes8 ? static_cast<const void*>(s.colors) : s.words.data());
    patch(t.texels8, static_cast<const void*>(s.bytes.data()));
  }
  if (r.blend != nullptr) {
    for (void* site : {r.blend->redSite, r.blend->greenSite, r.blend->blueSite})
      patch(site, static_cast<const void*>(s.blend.data()));
  }
}

void SpanLoop(benchmark::State& state, const SRoutine* r, int maxCount) {
  SScene& s = scene();
  s.makeChunks(maxCount);
  patchRoutine(*r, s);
  for (auto _ : state) {
    for (const SSpanChunk& c : s.chunks) r->loop(&c);
    benchmark::ClobberMemory();
  }
  auto pixels = static_cast<double>(s.pixels);
  state.counters["time/pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int registerAll() {
  for (int maxCount : {2, 6, 16}) {
    for (const SRoutine& r : routines) {
      benchmark::RegisterBenchmark(
          (std::string("SpanLoop/") + r.name + "/" + std::to_string(maxCount)).c_str(), SpanLoop,
          &r, maxCount)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
