/*
 * Draws small polygons into a frame in memory and compares the pixels that changed, and their
 * colours, with values worked out by hand or by a plain reference renderer. A test usually builds
 * an SFrame, which makes itself the render target, fills a parameter block with polygon() and
 * affine(), calls a filler and reads the frame back. The render target, the clip limits, the patch
 * sites and the light and span buffers are global state that outlives a call, so order matters:
 * first the frame, then the clip limits, then the filler. Some tests rely on that leftover state
 * to see what a filler rewrites and what it leaves.
 */
#include "engine/raster/fillers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "engine/raster/raster.h"
#include "engine/raster/referencefiller.h"
#include "engine/raster/spanloops.h"

namespace {

// Marks a pixel as not drawn. A filler that produced exactly this word would go unnoticed, so the
// colours chosen in the tests differ from it.
constexpr uint32_t untouched = 0xDEADBEEF;

using Pixel = std::pair<int, int>;
using Pixels = std::set<Pixel>;

// The newest SFrame is the one being drawn into, because its constructor redirects the global
// target to its own vector. That vector must not be reallocated, and the frame must outlive the
// calls that draw into it.
struct SFrame {
  SFrame(int width, int height)
      : width(width), pixels(static_cast<size_t>(width) * height, untouched) {
    // Has to come before a test sets a clip limit. Tests change the limits and do not restore
    // them, so they count on this call to open the clip to the whole new target.
    setRenderTarget(width, height, pixels.data());
  }
  // There is no range check: an x of width or more reads from a following row.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  Pixels drawn() const {
    Pixels set;
    for (size_t i = 0; i < pixels.size(); ++i) {
      // The whole word is compared, byte 3 included. Index 10 in a frame 8 wide becomes pixel (2,
      // 1).
      if (pixels[i] != untouched)
        set.insert({static_cast<int>(i % width), static_cast<int>(i / width)});
    }
    return set;
  }

  int width;
  std::vector<uint32_t> pixels;
};

// Converts to 16.16 and rounds to the nearest step: 0.5 becomes 32768. The magnitude must stay
// below 32768 to fit 32 bits; the largest coordinate used here, 30000, gives 1966080000.
int32_t fixed16(double v) { return static_cast<int32_t>(std::lround(v * 65536)); }

// A parameter block with the given corners, affine planes (invZ 1 everywhere) about the origin
// and nothing else set.
SPolyParm polygon(std::initializer_list<std::pair<double, double>> corners) {
  // Zeroing the block matters beyond tidiness: numPoints counts up from 0 below, and a test that
  // sets no texture size gets logarithms of 0, a 1 x 1 texture.
  SPolyParm parm{};
  for (auto [x, y] : corners) {
    parm.points[parm.numPoints].x = fixed16(x);
    parm.points[parm.numPoints].y = fixed16(y);
    ++parm.numPoints;
  }
  // With an invZ of 1 everywhere the perspective division changes nothing, so the planes given by
  // affine() are the final values at a pixel.
  parm.invZ = {0, 0, 1};
  return parm;
}

// value = dx * x + dy * y + c at pixel (x, y) when invZ is 1.
SScreenPlane affine(double c, double dx = 0, double dy = 0) { return {dx, -dy, c}; }

// Flat fillers take their colour from the field a of the colour planes, which Gouraud fillers use
// as a plane coefficient. A block prepared for one kind therefore needs its colour planes set
// again before it serves the other.
void flatColor(SPolyParm& parm, double r, double g, double b) {
  parm.rOverZ.a = r;
  parm.gOverZ.a = g;
  parm.bOverZ.a = b;
}

// The block is taken by value, so the caller's polygon keeps its own colour planes and can be used
// again.
Pixels flatDrawn(SPolyParm parm, int width = 16, int height = 16) {
  SFrame frame(width, height);
  flatColor(parm, 10, 20, 30);
  FO32Poly(parm);
  return frame.drawn();
}

TEST(FillRule, TheTwoBySquareAndItsVariants) {
  // A pixel belongs to the polygon when its integer coordinates lie inside, with the left and top
  // edges included and the right and bottom ones left out: 0 to 2 covers columns 0 and 1.
  EXPECT_EQ(flatDrawn(polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}})),
            (Pixels{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // The same square with its corners in the opposite order faces away and is not drawn.
  EXPECT_EQ(flatDrawn(polygon({{2, 0}, {2, 2}, {0, 2}, {0, 0}})), Pixels{});
  // Both ends round up: 0.5 becomes 1 and 2.5 becomes 3, which is excluded, leaving 1 and 2.
  EXPECT_EQ(flatDrawn(polygon({{0.5, 0.5}, {0.5, 2.5}, {2.5, 2.5}, {2.5, 0.5}})),
            (Pixels{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  // Row 0 runs from 2 to 2 and is empty. Row 1 runs from 1.5 to 2.5, which is pixel 2; row 2 from
  // 1 to 3, pixels 1 and 2; row 3 from 0.5 to 3.5, pixels 1 to 3. Row 4 is the excluded bottom.
  EXPECT_EQ(flatDrawn(polygon({{2, 0}, {0, 4}, {4, 4}})),
            (Pixels{{2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST(FillRule, DegeneratePolygonsDrawNothing) {
  EXPECT_EQ(flatDrawn(polygon({})), Pixels{});
  EXPECT_EQ(flatDrawn(polygon({{1, 1}})), Pixels{});
  EXPECT_EQ(flatDrawn(polygon({{0, 3}, {5, 3}, {9, 3}})), Pixels{});  // all y equal
  // All three heights round up to 4, so the first row and the excluded end row are the same.
  EXPECT_EQ(flatDrawn(polygon({{0, 3.2}, {4, 3.9}, {8, 3.5}})),
            Pixels{});  // between two scan lines
  // Only the count is out of range. The four corners alone would fill a square of 64 pixels, so an
  // empty result shows that the whole polygon was refused because of its count.
  SPolyParm tooMany = polygon({{0, 0}, {0, 8}, {8, 8}, {8, 0}});
  tooMany.numPoints = 17;
  EXPECT_EQ(flatDrawn(tooMany), Pixels{});
}

// Two polygons on either side of a shared edge: every pixel of their union once.
void expectSharedEdgeTiles(const SPolyParm& whole, const SPolyParm& first,
                           const SPolyParm& second) {
  Pixels a = flatDrawn(first, 48, 48);
  Pixels b = flatDrawn(second, 48, 48);
  Pixels both;
  for (const Pixel& p : a) {
    if (b.count(p)) both.insert(p);
  }
  // An empty intersection rules out pixels drawn twice; the comparison of the union with the whole
  // polygon below rules out gaps along the cut. Both checks are needed, since either fault can
  // occur without the other.
  EXPECT_TRUE(both.empty()) << both.size() << " pixels drawn twice";
  Pixels joined = a;
  joined.insert(b.begin(), b.end());
  EXPECT_EQ(joined, flatDrawn(whole, 48, 48));
}

TEST(FillRule, TrianglesSharingAnEdgeDrawEachPixelOnce) {
  expectSharedEdgeTiles(polygon({{0, 0}, {0, 8}, {8, 8}, {8, 0}}),
                        polygon({{0, 0}, {0, 8}, {8, 8}}), polygon({{0, 0}, {8, 8}, {8, 0}}));
  // The fixed seed repeats the same polygons from run to run, so a round number in a failure
  // message can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 47.0);
  for (int round = 0; round < 200; ++round) {
    // A convex quadrilateral, counter-clockwise on the screen, cut along a diagonal.
    double cx = coordinate(random), cy = coordinate(random);
    std::uniform_real_distribution<double> radius(0.3, 20.0);
    std::uniform_real_distribution<double> turn(0.2, 1.5);
    double angle = turn(random) * 4;
    std::pair<double, double> q[4];
    for (auto& corner : q) {
      double r = radius(random);
      corner = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
      // Each step is at most 1.5, so the three steps between four corners add up to no more than
      // 4.5, less than a full turn. The corners thus stay in order around the centre, though
      // different radii can still dent the outline.
      angle -= turn(random);
    }
    SPolyParm whole = polygon({q[0], q[1], q[2], q[3]});
    // The quadrilateral must be convex for the cut to tile it.
    bool convex = true;
    for (int i = 0; i < 4; ++i) {
      auto [ax, ay] = q[i];
      auto [bx, by] = q[(i + 1) % 4];
      auto [ex, ey] = q[(i + 2) % 4];
      // The cross product of two successive edges is negative for a counter-clockwise turn with y
      // growing downwards: (0, 0), (0, 8), (8, 8) gives 0 * 0 - 8 * 8 = -64. Zero, a straight
      // corner or a repeated point, is rejected as well.
      if ((bx - ax) * (ey - by) - (by - ay) * (ex - bx) >= 0) convex = false;
    }
    if (!convex) continue;
    SCOPED_TRACE(round);
    // The first triangle closes along the diagonal from q[2] to q[0] and the second opens along it
    // from q[0] to q[2]. The edge is thus a right side in one and a left side in the other, which
    // is where the fill rule has to agree with itself.
    expectSharedEdgeTiles(whole, polygon({q[0], q[1], q[2]}), polygon({q[0], q[2], q[3]}));
  }
}

TEST(Clipping, PolygonsOutsideEachSideDrawNothing) {
  SFrame frame(32, 32);
  clipLeft = 8;
  clipRight = 24;
  clipTop = 4;
  clipBottom = 28;
  struct SCase {
    const char* side;
    SPolyParm parm;
  };
  // Each polygon touches its clip side exactly. The one on the left ends at x = 8, an excluded
  // right edge, and the one on the right starts at x = 24, the excluded clipRight, so being off by
  // one on any side would draw pixels.
  SCase cases[] = {
      {"above", polygon({{10, -20}, {10, 4}, {20, 4}, {20, -20}})},
      {"below", polygon({{10, 28}, {10, 40}, {20, 40}, {20, 28}})},
      {"left", polygon({{-5, 10}, {-5, 20}, {8, 20}, {8, 10}})},
      {"right", polygon({{24, 10}, {24, 20}, {40, 20}, {40, 10}})},
  };
  for (SCase& c : cases) {
    flatColor(c.parm, 10, 20, 30);
    FO32Poly(c.parm);
    // The cases share one frame without clearing it. That works because none may draw, and the
    // large polygon below needs the frame still untouched.
    EXPECT_EQ(frame.drawn(), Pixels{}) << c.side;
  }
  // Far larger than the target on every side: exactly the clip rectangle.
  SPolyParm huge = polygon({{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}});
  // The corners fit 16.16 but their distance does not: 60000 * 65536 is about 3.9e9, beyond a
  // signed 32-bit word. Edge setup that subtracts in 32 bits would overflow here.
  flatColor(huge, 10, 20, 30);
  FO32Poly(huge);
  Pixels inside;
  for (int y = 4; y < 28; ++y) {
    for (int x = 8; x < 24; ++x) inside.insert({x, y});
  }
  EXPECT_EQ(frame.drawn(), inside);
}

TEST(Clipping, ASpanCutByClipLeftStartsWithItsValuesThere) {
  SFrame frame(32, 4);
  clipLeft = 10;
  // Red = 10 + 5x; the texture's column is x.
  SPolyParm parm = polygon({{0, 0}, {0, 2}, {30, 2}, {30, 0}});
  parm.rOverZ = affine(10, 5);
  parm.gOverZ = affine(50);
  parm.bOverZ = affine(56);
  GO32Poly(parm);
  EXPECT_EQ(frame.at(9, 0), untouched);
  // Red at column 10 is 10 + 5 * 10 = 60, or 0x3C, and 65, or 0x41, one column on. A span that
  // began at the clip edge with the values of the polygon's left edge would show 10 instead.
  EXPECT_EQ(frame.at(10, 0), 0x3C3238u);
  EXPECT_EQ(frame.at(11, 1), 0x413238u);

  std::vector<uint32_t> texels(32);
  // Each texel holds its own column number in the second byte, so a wrong colour tells which
  // column was read.
  for (int i = 0; i < 32; ++i) texels[i] = 0x100 * i;
  parm.texels = texels.data();
  parm.bitsPerPixel = 32;
  parm.logWidth = 5;
  parm.logHeight = 0;
  // Texture coordinates count whole textures, not texels: at x = 10 this gives 10.5 / 32, half a
  // texel away from both neighbours, so small rounding errors cannot change the column.
  parm.uOverZ = affine(0.5 / 32, 1.0 / 32);  // the middle of column x at pixel x
  parm.vOverZ = affine(0);
  NTPOD32Poly(parm);
  for (int x = 10; x < 30; ++x) EXPECT_EQ(frame.at(x, 1), 0x100u * x) << x;
}

// Red is (10 + 2x) / (1 + 0.02x): exact at chunk boundaries, linear between them.
TEST(Chunks, SpansAreCutShortChunkFirst) {
  struct SCase {
    int length;
    std::vector<std::pair<int, int>> expected;  // column, red
  };
  auto red = [](double x) { return static_cast<int>((10 + 2 * x) / (1 + 0.02 * x)); };
  // What a chunk shows between its ends. For the chunk from 5 to 21, column 16 is 18.18 + (36.62 -
  // 18.18) * 11 / 16 = 30.86, so 30, while the exact quotient is 31.8. The expected values can
  // therefore tell interpolation from a division at every pixel.
  auto linear = [&](double from, double to, double x) {
    double a = (10 + 2 * from) / (1 + 0.02 * from), b = (10 + 2 * to) / (1 + 0.02 * to);
    return static_cast<int>(a + (b - a) * (x - from) / (to - from));
  };
  // Chunks are 16 pixels long except that the remainder comes first: 37 is cut into 5, 16 and 16,
  // with ends at 5, 21 and 37. A length of 32 has no remainder and starts with a full chunk.
  SCase cases[] = {
      {37,
       {{0, red(0)},
        {5, red(5)},
        {16, linear(5, 21, 16)},
        {21, red(21)},
        {30, linear(21, 37, 30)}}},
      {32, {{0, red(0)}, {8, linear(0, 16, 8)}, {16, red(16)}, {24, linear(16, 32, 24)}}},
      {1, {{0, red(0)}}},
  };
  for (const SCase& c : cases) {
    SFrame frame(40, 1);
    SPolyParm parm = polygon(
        {{0, 0}, {0, 1}, {static_cast<double>(c.length), 1}, {static_cast<double>(c.length), 0}});
    parm.invZ = affine(1, 0.02);
    parm.rOverZ = affine(10, 2);
    parm.gOverZ = affine(1);
    parm.bOverZ = affine(1);
    GO32Poly(parm);
    for (auto [x, value] : c.expected)
      EXPECT_EQ(static_cast<int>(frame.at(x, 0) >> 16 & 0xFF), value) << c.length << " at " << x;
    // The frame is wider than each span, so a chunk that overruns its end lands on a pixel that
    // can be checked.
    EXPECT_EQ(frame.at(c.length, 0), untouched);
  }
}

// Each span's last chunk is drawn late, once the next span is under way: the last span of a
// polygon must still be drawn before the filler returns, and not by the next call.
TEST(Chunks, TheLastSpanIsDrawnBeforeTheFillerReturns) {
  struct SCase {
    const char* name;
    SPolyParm parm;
    int clipBottom;
  };
  SCase cases[] = {
      {"one pixel", polygon({{3, 3}, {3, 4}, {4, 4}, {4, 3}}), 32},
      {"a point at the bottom", polygon({{10, 0}, {0, 12}, {10, 20}, {20, 12}}), 32},
      {"three chunks on the last line", polygon({{0, 2}, {0, 9}, {37, 9}, {37, 2}}), 32},
      {"cut by the clip bottom", polygon({{2, 1}, {0, 30}, {39, 30}, {30, 1}}), 11},
      {"one line in the clip", polygon({{2, 1}, {0, 30}, {39, 30}, {30, 1}}), 2},
  };
  // Indices into polyFillers. The bit of value 16 selects 32-bit texels and is tested below to set
  // bitsPerPixel; a mismatch would make a textured filler refuse the polygon.
  const int types[] = {4, 5, 7, 12, 13, 15, 19, 20, 21, 23, 27, 28, 29, 31};
  // One word serves both texel sizes: read as a byte it is index 0x80, and the colour table holds
  // the same grey in all its entries.
  uint32_t texel = 0x808080;
  uint32_t colors[256];
  std::fill(std::begin(colors), std::end(colors), 0x808080);
  // make_unique zeroes the table, so a blended pixel becomes black, which still differs from the
  // untouched marker.
  auto blend = std::make_unique<uint8_t[]>(65536);
  for (const SCase& c : cases) {
    SPolyParm parm = c.parm;
    parm.logWidth = parm.logHeight = 0;
    parm.colorTable = colors;
    parm.blendTable = blend.get();
    parm.rOverZ = parm.gOverZ = parm.bOverZ = affine(100);
    parm.texels = &texel;
    SFrame flat(40, 32);
    // Set again for each frame, since constructing one resets the limits. The flat frame has to be
    // clipped like the others for its pixels to serve as the expected set.
    clipBottom = c.clipBottom;
    SPolyParm flatParm = parm;
    flatColor(flatParm, 10, 20, 30);
    FO32Poly(flatParm);
    Pixels expected = flat.drawn();
    // Two empty sets would compare equal and the case would prove nothing.
    ASSERT_FALSE(expected.empty()) << c.name;
    for (int type : types) {
      SFrame frame(40, 32);
      clipBottom = c.clipBottom;
      parm.bitsPerPixel = type & 16 ? 32 : 8;
      polyFillers[type](parm);
      // Only coverage is compared, because the colours differ by type. A last span left pending
      // would be missing from the set.
      EXPECT_EQ(frame.drawn(), expected) << c.name << ", type " << type;
      // A flat fill over it right after: nothing of the first polygon may come later.
      FO32Poly(flatParm);
      // If the earlier polygon's last chunk were drawn only during this call, its grey or black
      // would cover the flat colour 10, 20, 30.
      for (const Pixel& p : expected)
        ASSERT_EQ(frame.at(p.first, p.second) & 0xFFFFFF, 0x0A141Eu) << c.name << ", type " << type;
    }
  }
}

TEST(Texels, CoordinatesWrapAroundTheTexture) {
  const uint32_t texels[4] = {0x111111, 0x222222, 0x333333, 0x444444};
  // All three have the fractional part 0.25 when rounded down, -0.75 being -1 + 0.25, so each
  // selects column 1 of 4. Truncating towards zero would go wrong on the negative one.
  for (double u : {1.25, 0.25, -0.75}) {
    SFrame frame(8, 8);
    SPolyParm parm = polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
    parm.texels = texels;
    parm.bitsPerPixel = 32;
    parm.logWidth = 2;
    parm.logHeight = 0;
    parm.uOverZ = affine(u);
    parm.vOverZ = affine(0.7);
    NTPOD32Poly(parm);
    EXPECT_EQ(frame.drawn().size(), 16u);
    EXPECT_EQ(frame.at(3, 3), 0x222222u) << u;
  }
}

TEST(Texels, OneTexelWideTexturesAddressColumnZero) {
  const uint32_t texels[4] = {0x010101, 0x020202, 0x030303, 0x040404};  // 1 x 4
  SFrame frame(8, 8);
  SPolyParm parm = polygon({{0, 0}, {0, 4}, {4, 4}, {4, 0}});
  parm.texels = texels;
  parm.bitsPerPixel = 32;
  parm.logWidth = 0;
  parm.logHeight = 2;
  // The coordinate passes 1 between x = 0 and x = 1 (0.9, then 1.2). With a single column this
  // must neither move along the row nor carry into the row number, which stays at 0.6 * 4 = 2.4,
  // row 2.
  parm.uOverZ = affine(0.9, 0.3);
  parm.vOverZ = affine(0.6);
  NTPOD32Poly(parm);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(frame.at(x, 2), 0x030303u) << x;
}

TEST(Texels, UnshadedFillersWriteTheTexelsColour) {
  const uint32_t texels[2] = {0x00A1B2C3, 0x00D4E5F6};
  // Index 200 is above 127, so it reaches the right entry only when the byte is widened without
  // its sign.
  const uint8_t indices[2] = {7, 200};
  std::vector<uint32_t> colors(256, 0);
  colors[7] = 0x00123456;
  colors[200] = 0x00654321;
  SFrame frame(8, 2);
  SPolyParm parm = polygon({{0, 0}, {0, 1}, {8, 1}, {8, 0}});
  parm.logWidth = 1;
  parm.logHeight = 0;
  parm.uOverZ = affine(1.0 / 16, 1.0 / 8);  // column 0 left of x = 4, 1 from there on
  parm.vOverZ = affine(0);
  parm.texels = texels;
  parm.bitsPerPixel = 32;
  NTPOD32Poly(parm);
  EXPECT_EQ(frame.at(1, 0), 0x00A1B2C3u);
  EXPECT_EQ(frame.at(6, 0), 0x00D4E5F6u);
  parm.texels = indices;
  parm.colorTable = colors.data();
  parm.bitsPerPixel = 8;
  // Draws over the pixels of the 32-bit pass in the same frame; the indexed colours differ from
  // the earlier ones, so a call that drew nothing would be caught.
  NTPOP32Poly(parm);
  EXPECT_EQ(frame.at(1, 0), 0x00123456u);
  EXPECT_EQ(frame.at(6, 0), 0x00654321u);
}

TEST(Light, GouraudChannelsStayWithin1And254) {
  SFrame frame(64, 2);
  SPolyParm parm = polygon({{0, 0}, {0, 1}, {40, 1}, {40, 0}});
  parm.rOverZ = affine(300);
  parm.gOverZ = affine(-20);
  parm.bOverZ = affine(100);
  GO32Poly(parm);
  // 300 is held at 254 (0xFE), -20 is raised to 1, and 100 (0x64) passes unchanged.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(frame.at(x, 0) & 0xFFFFFF, 0xFE0164u) << x;
}

// A later chunk limits its end after the 16.16 conversion, which keeps only the low 32 bits: a
// channel of 65536 + 100 is 100 there, one of 50 - 65536 is 50. The first chunk limits its ends
// as doubles, so the span of 40 (chunks of 8, 16 and 16) starts at 254 and 1.
TEST(Light, LaterChunksLimitTheirChannelsAfterConversion) {
  SFrame frame(64, 1);
  SPolyParm parm = polygon({{0, 0}, {0, 1}, {40, 1}, {40, 0}});
  parm.rOverZ = affine(65536 + 100);
  parm.gOverZ = affine(50 - 65536);
  // 1e9 leaves 51712, or 0xCA00, modulo 65536, so the converted word is 0xCA000000. Its top bit
  // makes it negative, and the lower limit turns it into 1 in later chunks, whereas the first
  // chunk sees a huge double and gives 254.
  parm.bOverZ = affine(1e9);
  GO32Poly(parm);
  // 1e9 * 65536 modulo 2^32, as a signed word, is below 0x10000.
  EXPECT_EQ(frame.at(0, 0) & 0xFFFFFF, 0xFE01FEu);
  // Pixels 8 to 23 lead from the first chunk's limited end to the second's converted one and so
  // change along the way. From 24 on both ends are converted values and the colour is constant.
  for (int x = 24; x < 40; ++x) EXPECT_EQ(frame.at(x, 0) & 0xFFFFFF, 0x643201u) << x;
  EXPECT_EQ(frame.at(40, 0), untouched);
}

TEST(Light, FlatColoursAreLimitedAndRoundedToEven) {
  struct SCase {
    double r, g, b;
    uint32_t word;
  };
  // Halves go to the even neighbour: 100.5 gives 100 (0x64), 101.5 gives 102 (0x66) and 2.5 gives
  // 2. The limits turn 0.2 into 1 and 300 into 254, and a NaN channel comes out as 1.
  for (SCase c : {SCase{0.2, 100.5, 300.0, 0x0164FE}, SCase{0, 0, 0, 0x010101},
                  SCase{255, 255, 255, 0xFEFEFE}, SCase{NAN, 101.5, 2.5, 0x016602}}) {
    SFrame frame(4, 4);
    SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    flatColor(parm, c.r, c.g, c.b);
    FO32Poly(parm);
    EXPECT_EQ(frame.at(1, 1), c.word) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(frame.drawn().size(), 4u);
  }
}

TEST(Light, ModulationGoesThroughTheShadeTable) {
  const uint32_t texel[1] = {0x00C8FFC8};  // 200, 255, 200
  SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  parm.texels = texel;
  parm.bitsPerPixel = 32;
  parm.uOverZ = affine(0.5);
  parm.vOverZ = affine(0.5);
  // Light 96 over 200 gives 100, 191 over 255 gives 253.
  SFrame frame(4, 4);
  flatColor(parm, 96, 191, 96);
  FTPOD32Poly(parm);
  EXPECT_EQ(frame.at(1, 1), 0x64FD64u);
  // Takes over as the render target, so the flat result has to be checked before this point or
  // read from its own frame.
  SFrame gouraud(4, 4);
  // The fractions of the interpolated light are dropped before the table lookup, so 96.5 and
  // 191.25 must give the same pixel as the flat 96 and 191.
  parm.rOverZ = affine(96.5);
  parm.gOverZ = affine(191.25);
  parm.bOverZ = affine(96);
  GTPOD32Poly(parm);
  EXPECT_EQ(gouraud.at(1, 1), 0x64FD64u);
}

TEST(Edges, ASegmentOf1Over65536LineIsSetUpWithoutOverflow) {
  SFrame frame(16, 4);
  SPolyParm parm = polygon({{0, 1}, {5, 1}, {10, 1}, {10, 1}});
  // Moves two corners down by the smallest 16.16 step. Rounding up, the polygon covers only row 1,
  // yet its left edge runs 5 pixels sideways in 1/65536 of a line: a slope of 327680 pixels per
  // line, too large for a 32-bit 16.16 value.
  parm.points[1].y += 1;
  parm.points[2].y += 1;
  flatColor(parm, 10, 20, 30);
  FO32Poly(parm);
  Pixels row;
  for (int x = 0; x < 10; ++x) row.insert({x, 1});
  EXPECT_EQ(frame.drawn(), row);
}

TEST(Guards, TexturedFillersRefuseTexturesThatAreNotTheirs) {
  const uint32_t words[4] = {1, 2, 3, 4};
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const uint32_t colors[256] = {};
  SPolyParm base = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  base.logWidth = 1;
  base.logHeight = 1;
  struct SCase {
    SPolyFiller filler;
    int bitsPerPixel;
    const void* texels;
    const uint32_t* colorTable;
    int logWidth;
    bool draws;
  };
  // Each row that must not draw breaks one condition: the wrong texel size, no texels, no colour
  // table for indexed texels, or a width logarithm of -1 or 32. The last row shows that an
  // untextured filler ignores these fields, and the first that 32-bit texels need no colour table.
  const SCase cases[] = {
      {NTPOD32Poly, 32, words, nullptr, 1, true},   {NTPOD32Poly, 8, words, colors, 1, false},
      {NTPOD32Poly, 32, nullptr, colors, 1, false}, {GTPTD32Poly, 32, nullptr, colors, 1, false},
      {NTPOP32Poly, 8, bytes, colors, 1, true},     {NTPOP32Poly, 8, bytes, nullptr, 1, false},
      {NTPOP32Poly, 8, nullptr, colors, 1, false},  {FTPOP32Poly, 32, bytes, colors, 1, false},
      {NTPOD32Poly, 32, words, nullptr, -1, false}, {NTPOD32Poly, 32, words, nullptr, 32, false},
      {GO32Poly, 8, nullptr, nullptr, 1, true},
  };
  for (const SCase& c : cases) {
    SFrame frame(4, 4);
    SPolyParm parm = base;
    parm.bitsPerPixel = c.bitsPerPixel;
    parm.texels = c.texels;
    parm.colorTable = c.colorTable;
    parm.logWidth = c.logWidth;
    parm.rOverZ = parm.gOverZ = parm.bOverZ = affine(100);
    c.filler(parm);
    EXPECT_EQ(frame.drawn().size(), c.draws ? 4u : 0u) << &c - cases;
  }
}

// Copies the bytes now stored at a patch site, so a later copy can be compared with them. The
// count must match the operand there: one byte for a shift, eight for an address.
std::vector<unsigned char> bytesAt(void* site, size_t count) {
  auto* at = static_cast<unsigned char*>(site);
  return {at, at + count};
}

TEST(Patching, AFailedGuardPatchesNothing) {
  const uint32_t words[4] = {1, 2, 3, 4};
  SFrame frame(4, 4);
  SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  parm.texels = words;
  parm.bitsPerPixel = 32;
  parm.logWidth = 1;
  parm.logHeight = 1;
  NTPOD32Poly(parm);
  auto shift = bytesAt(smTexNTPOD32Poly.shiftU1, 1);
  auto base = bytesAt(smTexNTPOD32Poly.base, 8);
  // The shift is 32 minus the width's logarithm: 31 for two columns. The refused call asks for
  // four columns, which would need 30, so a site written before the guards had passed would show.
  EXPECT_EQ(shift[0], 31);
  parm.logWidth = 2;
  parm.bitsPerPixel = 8;
  NTPOD32Poly(parm);
  EXPECT_EQ(bytesAt(smTexNTPOD32Poly.shiftU1, 1), shift);
  EXPECT_EQ(bytesAt(smTexNTPOD32Poly.base, 8), base);
}

// Each call after the first changes one thing about the texture, or nothing: the pixel must
// come from the texture of that call.
TEST(Patching, EachCallDrawsWithItsOwnTexture) {
  const uint32_t first[4] = {0x01, 0x02, 0x03, 0x04};
  const uint32_t second[4] = {0x11, 0x12, 0x13, 0x14};
  const uint8_t bytes[4] = {1, 2, 3, 0};
  const uint8_t otherBytes[4] = {3, 0, 1, 2};
  std::vector<uint32_t> colors(256), otherColors(256);
  for (int i = 0; i < 256; ++i) {
    colors[i] = 0x100 + i;
    otherColors[i] = 0x200 + i;
  }
  // The cases build on each other, since each call meets the sites left by the one before. The
  // repeated first case covers a call with nothing to rewrite; the following ones change the
  // texels, the size or the colour table, mostly one at a time.
  struct SCase {
    const void* texels;
    const uint32_t* colorTable;  // null for 32-bit texels
    int logWidth, logHeight;
    uint32_t expected;
  };
  // u 0.6 and v 0.6: column 1 of 2 or 2 of 4, row 1 of 2 or 0 of 1.
  const SCase cases[] = {
      {first, nullptr, 1, 1, 0x04},
      {first, nullptr, 1, 1, 0x04},
      {second, nullptr, 1, 1, 0x14},
      {second, nullptr, 2, 0, 0x13},
      {second, nullptr, 1, 0, 0x12},
      {first, nullptr, 1, 0, 0x02},
      {bytes, colors.data(), 1, 1, 0x100},
      {otherBytes, colors.data(), 1, 1, 0x102},
      {otherBytes, otherColors.data(), 1, 1, 0x202},
  };
  for (const SCase& c : cases) {
    SFrame frame(4, 4);
    SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    parm.texels = c.texels;
    parm.colorTable = c.colorTable;
    parm.bitsPerPixel = c.colorTable != nullptr ? 8 : 32;
    parm.logWidth = c.logWidth;
    parm.logHeight = c.logHeight;
    parm.uOverZ = affine(0.6);
    parm.vOverZ = affine(0.6);
    // The two texel sizes go to different fillers with their own patch sites, so the indexed cases
    // do not disturb the sites of the 32-bit ones.
    if (c.colorTable != nullptr) {
      NTPOP32Poly(parm);
    } else {
      NTPOD32Poly(parm);
    }
    EXPECT_EQ(frame.at(1, 1), c.expected) << &c - cases;
  }
}

TEST(Patching, BlendSitesAreRewrittenOnlyForANewTable) {
  // Table a keeps the frame, b takes the source, c gives 0x11 everywhere.
  std::vector<uint8_t> a(65536), b(65536), c(65536, 0x11);
  for (int frameValue = 0; frameValue < 256; ++frameValue) {
    for (int source = 0; source < 256; ++source) {
      // The frame's channel selects a row of 256 entries and the source colour an entry in it.
      // Swapping the two would exchange the meanings of tables a and b.
      a[frameValue * 256 + source] = static_cast<uint8_t>(frameValue);
      b[frameValue * 256 + source] = static_cast<uint8_t>(source);
    }
  }
  SFrame frame(4, 4);
  SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  flatColor(parm, 40, 50, 60);
  parm.blendTable = a.data();
  FT32Poly(parm);
  EXPECT_EQ(frame.at(1, 1), 0xADBEEFu);  // the frame's own channels, byte 3 cleared
  // Puts c into the sites behind the filler's back. If the next call rewrote them although its own
  // table is unchanged, table a would return and the pixel would keep its old colour instead of
  // becoming 0x111111.
  const uint8_t* table = c.data();
  for (void* site :
       {smTransFT32Poly.redSite, smTransFT32Poly.greenSite, smTransFT32Poly.blueSite}) {
    std::memcpy(site, &table, sizeof table);
  }
  FT32Poly(parm);  // the same table as before: the sites keep c
  EXPECT_EQ(frame.at(1, 1), 0x111111u);
  parm.blendTable = b.data();
  FT32Poly(parm);
  // Table b passes the source through: 40, 50, 60 is 0x28323C. The sites held c before this call,
  // so the colour also shows that all three were rewritten.
  EXPECT_EQ(frame.at(1, 1), 0x28323Cu);
  for (void* site :
       {smTransFT32Poly.redSite, smTransFT32Poly.greenSite, smTransFT32Poly.blueSite}) {
    const uint8_t* written = nullptr;
    std::memcpy(&written, site, sizeof written);
    EXPECT_EQ(written, b.data());
  }
}

TEST(Buffers, FlatBlendedSpansGoWholeThroughTheSpanBufferGouraudOnesByChunks) {
  std::vector<uint8_t> source(65536);
  // The low byte of the index is the source channel, so blending gives back the source colour
  // whatever the frame holds.
  for (int i = 0; i < 65536; ++i) source[i] = static_cast<uint8_t>(i);
  SFrame frame(320, 2);
  SPolyParm parm = polygon({{0, 0}, {0, 1}, {320, 1}, {320, 0}});
  parm.blendTable = source.data();
  flatColor(parm, 1, 2, 3);
  fillDwords(spanBuffer, untouched, 1024);
  FT32Poly(parm);
  // One entry for each pixel of the line shows that the flat span went through the buffer whole;
  // by chunks, only the first 16 entries would have changed.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(spanBuffer[x], 0x010203u) << x;
  EXPECT_EQ(spanBuffer[320], untouched);
  EXPECT_EQ(frame.at(319, 0), 0x010203u);

  fillDwords(spanBuffer, untouched, 1024);
  parm.rOverZ = affine(7, 0.5);
  parm.gOverZ = affine(8);
  parm.bOverZ = affine(9);
  GT32Poly(parm);
  // The buffer is reused from its start by each chunk of 16. Since 320 is 20 whole chunks, what
  // remains in it is the last one, pixels 304 to 319, and entry 16 keeps the marker.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(spanBuffer[i], frame.at(304 + i, 0)) << i;
  EXPECT_EQ(spanBuffer[16], untouched);
  // Red at column 100 is 7 + 0.5 * 100 = 57, or 0x39.
  EXPECT_EQ(frame.at(100, 0), 0x390809u);
}

TEST(Buffers, FlatBlendedSpansWiderThanTheSpanBufferGoThroughItInPieces) {
  std::vector<uint8_t> source(65536);
  for (int i = 0; i < 65536; ++i) source[i] = static_cast<uint8_t>(i);
  SFrame frame(1500, 2);
  SPolyParm parm = polygon({{0, 0}, {0, 1}, {1500, 1}, {1500, 0}});
  parm.blendTable = source.data();
  flatColor(parm, 9, 8, 7);
  FT32Poly(parm);
  for (int x = 0; x < 1500; ++x) ASSERT_EQ(frame.at(x, 0), 0x090807u) << x;
  // The target is exactly as wide as the span, so a last piece that ran too far would spill into
  // the first pixel of the next row.
  EXPECT_EQ(frame.at(0, 1), untouched);
}

TEST(Buffers, FlatTexturedFillersSpreadTheirLightBeforeTheGuards) {
  fillDwords(lightBuffer, 0, 16);
  SFrame frame(4, 4);
  SPolyParm parm = polygon({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  flatColor(parm, 3, 4, 5);
  // This filler wants 32-bit texels, so it refuses the polygon. The light must be in the buffer
  // all the same, while the frame stays empty.
  parm.bitsPerPixel = 8;
  FTPTD32Poly(parm);
  for (uint32_t light : lightBuffer) EXPECT_EQ(light, 0x030405u);
  EXPECT_EQ(frame.drawn(), Pixels{});
}

TEST(FillDwords, StoresExactlyTheCount) {
  uint32_t words[20];
  fillDwords(words, untouched, 20);
  // The two starts are 8 bytes apart, so they cannot both be aligned to 16 bytes. The two words
  // left on either side catch a store outside the range.
  fillDwords(words + 2, 0x12345678, 16);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(words[i], i >= 2 && i < 18 ? 0x12345678u : untouched) << i;
}

// The fillers' call, with rbx, rbp, r12-r14 and xmm12-xmm15 loaded with keptPatterns before it;
// what those and r15 hold after it. The routine's address has to go in a register that the call
// keeps, and r15 is the one left, so after the call r15 must still hold that address. Without a
// frame pointer, so that rbp can be loaded too.
struct SKept {
  // In the order rbx, rbp, r12, r13, r14, r15, which the expected values and the names in the test
  // below follow.
  uint64_t words[6];
  __m128i vectors[4];
};

// The first five go to the general registers and the last four to the vector ones. They all
// differ, so a routine that swaps two registers is caught as well as one that loses a value.
constexpr uint64_t keptPatterns[9] = {0x5A5A0000000000B0, 0x5A5A0000000000B1, 0x5A5A0000000000C2,
                                      0x5A5A0000000000D3, 0x5A5A0000000000E4, 0xA5A50000000000C0,
                                      0xA5A50000000000D1, 0xA5A50000000000E2, 0xA5A50000000000F3};

[[gnu::optimize("omit-frame-pointer")]] SKept runKeeping(SSpanLoop loop, const SSpanChunk* chunk) {
  register uint64_t rbx asm("rbx") = keptPatterns[0];
  register uint64_t rbp asm("rbp") = keptPatterns[1];
  register uint64_t r12 asm("r12") = keptPatterns[2];
  register uint64_t r13 asm("r13") = keptPatterns[3];
  register uint64_t r14 asm("r14") = keptPatterns[4];
  register __m128i xmm12 asm("xmm12") = _mm_set1_epi64x(static_cast<int64_t>(keptPatterns[5]));
  register __m128i xmm13 asm("xmm13") = _mm_set1_epi64x(static_cast<int64_t>(keptPatterns[6]));
  register __m128i xmm14 asm("xmm14") = _mm_set1_epi64x(static_cast<int64_t>(keptPatterns[7]));
  register __m128i xmm15 asm("xmm15") = _mm_set1_epi64x(static_cast<int64_t>(keptPatterns[8]));
  // Emits no instruction, but its read-write operands make the compiler hold each pattern in its
  // named register at this point. GCC guarantees a register variable's place only where it is an
  // operand of such a statement.
  asm volatile(""
               : "+r"(rbx), "+r"(rbp), "+r"(r12), "+r"(r13), "+r"(r14), "+x"(xmm12), "+x"(xmm13),
                 "+x"(xmm14), "+x"(xmm15));
  runSpanLoop(loop, chunk);
  // Left without a value on purpose: the statement below declares it as an output, so it takes
  // whatever r15 holds after the call.
  register uint64_t r15 asm("r15");
  asm volatile(""
               : "=r"(r15), "+r"(rbx), "+r"(rbp), "+r"(r12), "+r"(r13), "+r"(r14), "+x"(xmm12),
                 "+x"(xmm13), "+x"(xmm14), "+x"(xmm15));
  return {{rbx, rbp, r12, r13, r14, r15}, {xmm12, xmm13, xmm14, xmm15}};
}

// The number of bytes written is the size of the argument's type, so callers have to spell the
// type out. A plain 32 for a shift would be an int and overwrite the three bytes after the site.
template <class Value>
void writeSite(void* site, Value value) {
  WritePatchSite(site, &value, sizeof value);
}

// Every pixel routine, run through the fillers' call with its sites written for a 1 x 1 texture
// and a blend table (as its filler would, but without running the routine before the check).
TEST(CallContract, EveryRoutineKeepsTheRegistersItsCallLeavesToTheCaller) {
  const struct {
    const char* name;
    SSpanLoop loop;
    STextureSMData* texture;
    STransparentSMData* blend;
  } routines[] = {
      {"NTPOP32Loop", NTPOP32Loop, &smTexNTPOP32Poly, nullptr},
      {"FTPOP32Loop", FTPOP32Loop, &smTexFTPOP32Poly, nullptr},
      {"GTPOP32Loop", GTPOP32Loop, &smTexGTPOP32Poly, nullptr},
      {"NTPTP32Loop", NTPTP32Loop, &smTexNTPTP32Poly, &smTransNTPTP32Poly},
      {"FTPTP32Loop", FTPTP32Loop, &smTexFTPTP32Poly, &smTransFTPTP32Poly},
      {"GTPTP32Loop", GTPTP32Loop, &smTexGTPTP32Poly, &smTransGTPTP32Poly},
      {"GO32Loop", GO32Loop, nullptr, nullptr},
      {"NTPOD32Loop", NTPOD32Loop, &smTexNTPOD32Poly, nullptr},
      {"FTPOD32Loop", FTPOD32Loop, &smTexFTPOD32Poly, nullptr},
      {"GTPOD32Loop", GTPOD32Loop, &smTexGTPOD32Poly, nullptr},
      {"FT32Loop", FT32Loop, nullptr, &smTransFT32Poly},
      {"GT32Loop", GT32Loop, nullptr, &smTransGT32Poly},
      {"NTPTD32Loop", NTPTD32Loop, &smTexNTPTD32Poly, &smTransNTPTD32Poly},
      {"FTPTD32Loop", FTPTD32Loop, &smTexFTPTD32Poly, &smTransFTPTD32Poly},
      {"GTPTD32Loop", GTPTD32Loop, &smTexGTPTD32Poly, &smTransGTPTD32Poly},
  };
  const char* names[10] = {"rbx", "rbp",   "r12",   "r13",   "r14",
                           "r15", "xmm12", "xmm13", "xmm14", "xmm15"};
  const uint8_t texel8 = 0;
  const uint32_t texel32 = 0x405060;
  std::vector<uint32_t> colors(256, 0x405060);
  std::vector<uint8_t> blend(65536, 0x22);
  for (const auto& r : routines) {
    if (STextureSMData* t = r.texture) {
      for (void* site : {t->shiftU1, t->shiftU2, t->shiftV1, t->shiftV2})
        writeSite(site, uint8_t{32});
      for (void* site : {t->mask1, t->mask2}) writeSite(site, uint32_t{0});
      // A site for 8-bit texels marks an indexed routine. There the base site takes the colour
      // table and the indices have a site of their own; otherwise the base site takes the texels
      // themselves.
      bool bytes8 = t->texels8 != nullptr;
      writeSite(t->base, bytes8 ? static_cast<const void*>(colors.data()) : &texel32);
      if (bytes8) writeSite(t->texels8, static_cast<const void*>(&texel8));
    }
    if (r.blend != nullptr) {
      for (void* site : {r.blend->redSite, r.blend->greenSite, r.blend->blueSite})
        writeSite(site, static_cast<const void*>(blend.data()));
    }
    uint64_t expected[6] = {keptPatterns[0], keptPatterns[1], keptPatterns[2],
                            keptPatterns[3], keptPatterns[4], reinterpret_cast<uint64_t>(r.loop)};
    // A single pixel, a partial chunk and a full one of 16, so that the ways out of a loop are
    // taken with different amounts of work left.
    for (int count : {1, 7, 16}) {
      uint32_t dest[16];
      fillDwords(dest, untouched, 16);
      // The light levels are 100 in 16.16. The sites hold shifts of 32 and masks of 0 for the one
      // texel.
      SSpanChunk chunk = {dest, texelBuffer, lightBuffer, spanBuffer, shadeTable, count, 0, 0,
                          0,    0,           100 << 16,   100 << 16,  100 << 16,  0,     0, 0};
      SKept kept = runKeeping(r.loop, &chunk);
      // Unchanged registers would mean little if the routine had returned early, so its last pixel
      // must have been written.
      EXPECT_NE(dest[count - 1], untouched) << r.name << " drew nothing";
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kept.words[i], expected[i]) << r.name << " count " << count << " " << names[i];
      for (int i = 0; i < 4; ++i) {
        uint64_t lanes[2];
        std::memcpy(lanes, &kept.vectors[i], sizeof lanes);
        // Both halves are compared, since a routine could save only the low 64 bits. The names are
        // offset by 6 and the patterns by 5 because r15 has a name but no pattern.
        EXPECT_TRUE(lanes[0] == keptPatterns[5 + i] && lanes[1] == keptPatterns[5 + i])
            << r.name << " count " << count << " " << names[6 + i];
      }
    }
  }
}

// Random convex polygons of every type, against the plain rendering: identical pixels.
struct SRandomScene {
  // One generator feeds all the types in turn, so a type's polygons depend on the draws made
  // before it. Changing the list of types or the number of rounds changes the scenes that follow.
  explicit SRandomScene(uint32_t seed) : random(seed) {}

  double uniform(double from, double to) {
    return std::uniform_real_distribution<double>(from, to)(random);
  }
  int integer(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); }

  SScreenPlane plane(double slope, double from, double to) {
    return {uniform(-slope, slope), uniform(-slope, slope), uniform(from, to)};
  }

  // Attribute planes are k * q / z: a plane of q times the invZ plane's value, here linear in
  // screen space, which is what a tilted face gives.
  void makeTexture() {
    parm.logWidth = integer(0, 7);
    parm.logHeight = integer(0, 7);
    size_t count = size_t{1} << (parm.logWidth + parm.logHeight);
    // Both texel arrays get the full size, up to 128 x 128, so the same scene serves either texel
    // size. Resizing can move them, and parm.texels has to be set again afterwards.
    words.resize(count);
    bytes.resize(count);
    for (auto& w : words) w = static_cast<uint32_t>(random());
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (auto& c : colors) c = static_cast<uint32_t>(random());
    for (auto& b : blend) b = static_cast<uint8_t>(random());
  }

  void makePolygon(int width, int height) {
    parm.numPoints = integer(3, 10);
    // Centres reach 20 pixels beyond the target on each side, so some polygons are cut by its
    // borders and some miss it altogether.
    double cx = uniform(-20, width + 20), cy = uniform(-20, height + 20);
    double radius = uniform(0.2, 1.0) * (integer(0, 3) == 0 ? 60 : 12);
    // About one polygon in ten faces away, to check that both renderings treat it alike.
    bool clockwise = integer(0, 9) == 0;
    // Decreasing angles go counter-clockwise on a screen whose y grows downwards.
    double angles[16];
    for (int i = 0; i < parm.numPoints; ++i) angles[i] = uniform(0, 2 * std::numbers::pi);
    // The corners lie on one circle, so sorting them by angle gives a convex outline whatever
    // angles were drawn.
    std::sort(angles, angles + parm.numPoints,
              [&](double x, double y) { return clockwise ? x < y : x > y; });
    for (int i = 0; i < parm.numPoints; ++i) {
      parm.points[i].x = fixed16(cx + radius * std::cos(angles[i]));
      parm.points[i].y = fixed16(cy + radius * std::sin(angles[i]));
    }
    parm.centerX = uniform(0, width);
    parm.centerY = uniform(0, height);
    // Stays positive over the target: with the centre inside 96 x 64, the slopes take off at most
    // 0.003 * (96 + 64) = 0.48 from a value of at least 1, so the division does not meet zero.
    parm.invZ = plane(0.003, 1.0, 2.0);
    parm.uOverZ = plane(0.2, -4, 4);
    parm.vOverZ = plane(0.2, -4, 4);
    // The range runs past both ends of a channel, so the limiting of light is exercised too.
    parm.rOverZ = plane(3, -40, 300);
    parm.gOverZ = plane(3, -40, 300);
    parm.bOverZ = plane(3, -40, 300);
  }

  std::mt19937 random;
  SPolyParm parm{};
  std::vector<uint32_t> words;
  std::vector<uint8_t> bytes;
  uint32_t colors[256];
  uint8_t blend[65536];
};

TEST(Reference, EveryFillerDrawsWhatThePlainRenderingDraws) {
  constexpr int width = 96, height = 64;
  const int types[16] = {4, 5, 7, 12, 13, 15, 17, 19, 20, 21, 23, 25, 27, 28, 29, 31};
  // On the heap because the blend table alone takes 64 KB.
  auto scene = std::make_unique<SRandomScene>(1234);
  std::vector<uint32_t> background(width * height);
  for (int type : types) {
    int drawnPixels = 0;
    for (int round = 0; round < 150; ++round) {
      // A texture is kept for ten rounds, so a filler is also called repeatedly with its sites
      // already right for it.
      if (round % 10 == 0) scene->makeTexture();
      scene->makePolygon(width, height);
      SPolyParm& parm = scene->parm;
      bool words = type & 16;
      parm.texels = words ? static_cast<const void*>(scene->words.data()) : scene->bytes.data();
      parm.bitsPerPixel = words ? 32 : 8;
      parm.colorTable = scene->colors;
      parm.blendTable = scene->blend;
      flatColor(parm, scene->uniform(-10, 270), scene->uniform(-10, 270), scene->uniform(-10, 270));
      // flatColor has just put values up to 270 into the field a. Types with both low bits set
      // interpolate their light and use a as a slope, so it is drawn again from the range of
      // plane(3, ...) to keep the channels from racing past their limits.
      if ((type & 3) == 3) {
        parm.rOverZ.a = scene->uniform(-3, 3);
        parm.gOverZ.a = scene->uniform(-3, 3);
        parm.bOverZ.a = scene->uniform(-3, 3);
      }
      for (auto& pixel : background) pixel = static_cast<uint32_t>(scene->random());
      std::vector<uint32_t> expected = background;
      referencefill::STarget target = {expected.data(), width, 0, width, 0, height};
      // Every third round uses a smaller, uneven rectangle, so that mixing up two sides changes
      // the picture.
      if (round % 3 == 0) target = {expected.data(), width, 5, width - 7, 3, height - 9};
      referencefill::fill(type, parm, target);

      SFrame frame(width, height);
      frame.pixels = background;
      // The assignment above replaced the vector's contents, so the target is set again from its
      // current address. This must precede the clip limits, which it would otherwise reset.
      setRenderTarget(width, height, frame.pixels.data());
      clipLeft = target.left;
      clipRight = target.right;
      clipTop = target.top;
      clipBottom = target.bottom;
      polyFillers[type](parm);
      for (int i = 0; i < width * height; ++i) {
        // Byte 3 is left out: the fillers and the plain rendering need to agree only on the three
        // colour channels.
        if ((frame.pixels[i] ^ expected[i]) & 0xFFFFFF) {
          ADD_FAILURE() << "type " << type << " round " << round << " pixel " << i % width << ", "
                        << i / width << ": " << std::hex << frame.pixels[i] << " expected "
                        << expected[i];
          return;
        }
        if (frame.pixels[i] != background[i]) ++drawnPixels;
      }
    }
    // Guards against an agreement of two blank pictures. A pixel drawn in the colour it already
    // had is not counted, so the number is a lower bound.
    EXPECT_GT(drawnPixels, 10000) << type;
  }
}

}  // namespace
