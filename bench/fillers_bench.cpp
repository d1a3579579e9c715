// Each of the sixteen fillers drawing one 320 x 240 frame of random perspective triangles (400 of
// about 500 pixels, 4000 of about 50, 40 of about 5000), beside the plain per-pixel rendering of
// the tests (referencefiller.h) on the same triangles, and beside Mesa's llvmpipe on one thread
// (LP_NUM_THREADS=0) drawing them through OpenGL vertex arrays, textured and Gouraud,
// perspective-correct, opaque and blended. The peer is skipped with a message where OSMesa is
// missing. Counter time/pixel is the time per drawn pixel; the pixels are those the fillers draw.
// Each filler and the peer also draw each set alone (names ending in /500, /50 and /5000).
//
// Instructions per pixel: bench/filler_instructions runs each filler's frame under callgrind and
// splits the count into the pixel routine and the frame around it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/raster/fillers.h"
#include "engine/raster/raster.h"
#include "engine/raster/referencefiller.h"

#ifdef VDEMO_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int logSize = 8;  // 256 x 256 textures

struct SVertex {
  double x, y;  // screen
  double z;     // camera depth
  double u, v;
  double r, g, b;
};

struct STriangle {
  SVertex corners[3];
};

// The plane a * (x - centerX) + b * (centerY - y) + c through three values at the corners.
SScreenPlane planeThrough(const STriangle& t, double cx, double cy,
                          double (*value)(const SVertex&)) {
  double x[3], y[3], q[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = t.corners[i].x - cx;
    y[i] = cy - t.corners[i].y;
    q[i] = value(t.corners[i]);
  }
  double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  double a = ((q[1] - q[0]) * (y[2] - y[0]) - (q[2] - q[0]) * (y[1] - y[0])) / det;
  double b = ((x[1] - x[0]) * (q[2] - q[0]) - (x[2] - x[0]) * (q[1] - q[0])) / det;
  return {a, b, q[0] - a * x[0] - b * y[0]};
}

struct SScene {
  SScene()
      : frame(width * height), words(1 << (2 * logSize)), bytes(1 << (2 * logSize)), blend(65536) {
    std::mt19937 random(20240611);
    auto uniform = [&](double from, double to) {
      return std::uniform_real_distribution<double>(from, to)(random);
    };
    for (auto& w : words) w = random() & 0xFFFFFF;
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (auto& c : colors) c = random() & 0xFFFFFF;
    // A half-transparent material's table: frame weight 0.539, source weight 0.682.
    for (int d = 0; d < 256; ++d) {
      for (int s = 0; s < 256; ++s)
        blend[d * 256 + s] = static_cast<uint8_t>(std::min(255.0, s * 0.682 + d * 0.539));
    }
    const std::array<std::pair<int, double>, 3> sizes = {{{400, 500}, {4000, 50}, {40, 5000}}};
    for (auto [count, area] : sizes) {
      setStart.push_back(triangles.size());
      for (int n = 0; n < count; ++n) {
        // A near-equilateral triangle of the area, counter-clockwise on the screen, inside it.
        double side = std::sqrt(4 * area / std::sqrt(3.0)) * uniform(0.9, 1.1);
        double radius = side / std::sqrt(3.0);
        double cx = uniform(radius, width - radius), cy = uniform(radius, height - radius);
        double angle = uniform(0, 2 * std::numbers::pi);
        // Mapped as a mip level would be chosen, about one texel per pixel, turned and tilted.
        double depth = uniform(1, 4);
        double scale = uniform(0.6, 1.2) / (1 << logSize);
        double turn = uniform(0, 2 * std::numbers::pi);
        double u0 = uniform(0, 1), v0 = uniform(0, 1);
        STriangle t;
        for (SVertex& c : t.corners) {
          double x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
          c = {x,
               y,
               depth * uniform(0.85, 1.15),
               u0 + scale * (std::cos(turn) * x + std::sin(turn) * y),
               v0 + scale * (std::cos(turn) * y - std::sin(turn) * x),
               uniform(40, 250),
               uniform(40, 250),
               uniform(40, 250)};
          angle -= 2 * std::numbers::pi / 3;
        }
        triangles.push_back(t);
      }
    }
    setStart.push_back(triangles.size());
    for (const STriangle& t : triangles) {
      parms.push_back(parmOf(t));
      colorPlanes.push_back({parms.back().rOverZ.a, parms.back().gOverZ.a, parms.back().bOverZ.a});
    }
    // The pixels that the fillers draw, triangle by triangle.
    setRenderTarget(width, height, frame.data());
    setPixels.assign(sizes.size(), 0);
    for (size_t i = 0; i < parms.size(); ++i) {
      std::fill(frame.begin(), frame.end(), 0);
      FO32Poly(parms[i]);
      long drawn =
          std::count_if(frame.begin(), frame.end(), [](uint32_t pixel) { return pixel != 0; });
      pixels += drawn;
      setPixels[setOf(i)] += drawn;
    }
  }

  size_t setOf(size_t triangle) const {
    size_t set = 0;
    while (triangle >= setStart[set + 1]) ++set;
    return set;
  }

  // The triangles of a set (1 to 3: the sizes above), or all of them (0).
  size_t first(int set) const { return set == 0 ? 0 : setStart[set - 1]; }
  size_t last(int set) const { return set == 0 ? triangles.size() : setStart[set]; }
  long pixelsOf(int set) const { return set == 0 ? pixels : setPixels[set - 1]; }

  SPolyParm parmOf(const STriangle& t) const {
    SPolyParm parm{};
    parm.numPoints = 3;
    for (int i = 0; i < 3; ++i) {
      parm.points[i] = {static_cast<int32_t>(std::lround(t.corners[i].x * 65536)),
                        static_cast<int32_t>(std::lround(t.corners[i].y * 65536))};
    }
    parm.centerX = width / 2.0;
    parm.centerY = height / 2.0;
    auto plane = [&](double (*value)(const SVertex&)) {
      return planeThrough(t, parm.centerX, parm.centerY, value);
    };
    parm.invZ = plane([](const SVertex& c) { return 1 / c.z; });
    parm.uOverZ = plane([](const SVertex& c) { return c.u / c.z; });
    parm.vOverZ = plane([](const SVertex& c) { return c.v / c.z; });
    parm.rOverZ = plane([](const SVertex& c) { return c.r / c.z; });
    parm.gOverZ = plane([](const SVertex& c) { return c.g / c.z; });
    parm.bOverZ = plane([](const SVertex& c) { return c.b / c.z; });
    return parm;
  }

  // The texture fields and, for flat types, the face colour.
  void prepare(int type) {
    for (size_t i = 0; i < parms.size(); ++i) {
      SPolyParm& parm = parms[i];
      bool words32 = type & 16;
      parm.texels = words32 ? static_cast<const void*>(words.data()) : bytes.data();
      parm.colorTable = colors;
      parm.blendTable = blend.data();
      parm.logWidth = logSize;
      parm.logHeight = logSize;
      parm.bitsPerPixel = words32 ? 32 : 8;
      const SVertex& c = triangles[i].corners[0];
      bool flat = (type & 3) == 1;
      parm.rOverZ.a = flat ? c.r : colorPlanes[i][0];
      parm.gOverZ.a = flat ? c.g : colorPlanes[i][1];
      parm.bOverZ.a = flat ? c.b : colorPlanes[i][2];
    }
  }

  std::vector<uint32_t> frame;
  std::vector<uint32_t> words;
  std::vector<uint8_t> bytes;
  uint32_t colors[256];
  std::vector<uint8_t> blend;
  std::vector<STriangle> triangles;
  std::vector<SPolyParm> parms;
  std::vector<std::array<double, 3>> colorPlanes;  // the `a` of the Gouraud planes
  std::vector<size_t> setStart;                    // the first triangle of each set, then the end
  long pixels = 0;
  std::vector<long> setPixels;
};

SScene& scene() {
  static SScene s;
  return s;
}

void setCounters(benchmark::State& state, int set) {
  auto pixels = static_cast<double>(scene().pixelsOf(set));
  state.counters["pixels"] = pixels;
  state.counters["time/pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

[[gnu::noinline]] void drawFrame(SPolyFiller filler, SPolyParm* first, SPolyParm* last) {
  for (SPolyParm* parm = first; parm != last; ++parm) filler(*parm);
}

void Filler(benchmark::State& state, int type, int set) {
  SScene& s = scene();
  s.prepare(type);
  setRenderTarget(width, height, s.frame.data());
  for (auto _ : state) {
    drawFrame(polyFillers[type], s.parms.data() + s.first(set), s.parms.data() + s.last(set));
    benchmark::ClobberMemory();
  }
  setCounters(state, set);
}

void Reference(benchmark::State& state, int type) {
  SScene& s = scene();
  s.prepare(type);
  referencefill::STarget target = {s.frame.data(), width, 0, width, 0, height};
  for (auto _ : state) {
    for (const SPolyParm& parm : s.parms) referencefill::fill(type, parm, target);
    benchmark::ClobberMemory();
  }
  setCounters(state, 0);
}

#ifdef VDEMO_HAVE_OSMESA
void Llvmpipe(benchmark::State& state, bool blended, int set) {
  setenv("LP_NUM_THREADS", "0", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  SScene& s = scene();
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
  std::vector<uint32_t> buffer(width * height);
  if (context == nullptr ||
      !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
    state.SkipWithError("OSMesa could not make a 320 x 240 context");
    return;
  }
  // Clip coordinates with w = depth, so that the attributes are interpolated perspective-correctly.
  std::vector<float> positions, coordinates, colors;
  for (const STriangle& t : s.triangles) {
    for (const SVertex& c : t.corners) {
      float w = static_cast<float>(c.z);
      positions.insert(positions.end(),
                       {static_cast<float>(c.x / (width / 2.0) - 1) * w,
                        static_cast<float>(1 - c.y / (height / 2.0)) * w, 0.0f, w});
      coordinates.insert(coordinates.end(), {static_cast<float>(c.u), static_cast<float>(c.v)});
      colors.insert(colors.end(), {static_cast<float>(c.r / 255), static_cast<float>(c.g / 255),
                                   static_cast<float>(c.b / 255), 0.5f});
    }
  }
  std::vector<uint32_t> rgba(s.words.size());
  for (size_t i = 0; i < rgba.size(); ++i) {
    uint32_t w = s.words[i];
    rgba[i] = (w >> 16 & 0xFF) | (w & 0xFF00) | (w & 0xFF) << 16 | 0xFF000000;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1 << logSize, 1 << logSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_SMOOTH);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  if (blended) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glViewport(0, 0, width, height);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(4, GL_FLOAT, 0, positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, coordinates.data());
  glColorPointer(4, GL_FLOAT, 0, colors.data());
  auto firstVertex = static_cast<GLint>(s.first(set) * 3);
  auto vertices = static_cast<GLsizei>((s.last(set) - s.first(set)) * 3);
  glDrawArrays(GL_TRIANGLES, firstVertex, vertices);
  glFinish();
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLES, firstVertex, vertices);
    glFinish();
  }
  glDeleteTextures(1, &texture);
  OSMesaDestroyContext(context);
  setCounters(state, set);
}
#else
void Llvmpipe(benchmark::State& state, bool, int) {
  state.SkipWithError("OSMesa is missing (Debian package libosmesa6-dev): llvmpipe not measured");
}
#endif

const std::pair<const char*, int> fillers[16] = {
    {"NTPOP32Poly", 4},  {"FTPOP32Poly", 5},  {"GTPOP32Poly", 7},  {"NTPTP32Poly", 12},
    {"FTPTP32Poly", 13}, {"GTPTP32Poly", 15}, {"FO32Poly", 17},    {"GO32Poly", 19},
    {"NTPOD32Poly", 20}, {"FTPOD32Poly", 21}, {"GTPOD32Poly", 23}, {"FT32Poly", 25},
    {"GT32Poly", 27},    {"NTPTD32Poly", 28}, {"FTPTD32Poly", 29}, {"GTPTD32Poly", 31},
};

// Besides the whole frame, each triangle set alone: "/500", "/50" and "/5000" after the name.
const char* const setNames[4] = {"", "/500", "/50", "/5000"};

int registerAll() {
  for (int set = 0; set < 4; ++set) {
    for (auto [name, type] : fillers) {
      benchmark::RegisterBenchmark((std::string("Filler/") + name + setNames[set]).c_str(), Filler,
                                   type, set)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(
        (std::string("Llvmpipe/TexturedGouraudOpaque") + setNames[set]).c_str(), Llvmpipe, false,
        set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("Llvmpipe/TexturedGouraudBlended") + setNames[set]).c_str(), Llvmpipe, true,
        set)
        ->Unit(benchmark::kMillisecond);
  }
  for (auto [name, type] : fillers) {
    benchmark::RegisterBenchmark((std::string("Reference/") + name).c_str(), Reference, type)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
