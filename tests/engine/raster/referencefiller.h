// What the fillers draw, computed pixel by pixel in plain C++: the same edge walk, fill rule,
// chunks, divisions and fixed-point conversions, with every pixel's values worked out from its
// chunk's start and step, the shade table from its formula and no patched code. The tests compare
// the fillers with it; the benchmark measures it beside them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/raster/raster.h"

namespace referencefill {

// The pixels are borrowed. The pitch counts pixels, not bytes, because it offsets a uint32_t
// pointer.
struct STarget {
  uint32_t* pixels;
  int pitch;
  int left, right, top, bottom;  // right and bottom exclusive
};

// Rounds a 16.16 value up to an integer: 0x18000 (1.5) gives 2 and 0x10000 gives 1. The sum is
// 64-bit so that values near the int32_t maximum do not overflow.
inline int ceilLine(int32_t v) {
  return static_cast<int>((static_cast<int64_t>(v) + 0xFFFF) >> 16);
}

inline uint32_t lowBits(double d) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(d)); }
// The constant is 1.5 * 2^20, which puts the sum's lowest bit at 2^-32, so the low word is the
// fraction of t: 0.25 and 1.25 both give 0x40000000. This holds for t from -524288 up to 524288.
inline uint32_t fixedUV(double t) { return lowBits(t + 1572864.0); }
// 1.5 * 2^36 puts the lowest bit at 2^-16, which gives signed 16.16: 2.5 becomes 0x28000.
inline int32_t fixedColor(double c) { return static_cast<int32_t>(lowBits(c + 103079215104.0)); }

// NaN fails both comparisons and comes out as 1.0.
inline double limit(double c) {
  if (c > 254.0) return 254.0;
  if (c >= 1.0) return c;
  return 1.0;
}

inline int shade(int light, int channel) {
  if (light < 192) return light * channel / 192;
  // At light 255 the sum reaches 256 for any channel, hence the cap below.
  int value = static_cast<int>(channel + (256 - channel) * 0.015625 * (light - 191));
  return std::min(value, 255);
}

inline int channelOf(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); }

// combine must return 0 to 255, or its bits spill into the next channel. The top byte of the
// result is zero.
inline uint32_t perChannel(uint32_t a, uint32_t b, int (*combine)(int, int, const void*),
                           const void* context) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    out |= static_cast<uint32_t>(combine(channelOf(a, shift), channelOf(b, shift), context))
           << shift;
  }
  return out;
}

// x on every scan line of one edge chain from the top vertex to the bottom one, in walking order.
struct SChainLine {
  int y;
  int32_t x;
};

inline std::vector<SChainLine> chain(const SPolyParm& p, int top, int bottom, int direction) {
  std::vector<SChainLine> lines;
  int n = p.numPoints;
  for (int from = top; from != bottom;) {
    int to = (from + direction + n) % n;
    const SPolyPoint a = p.points[from];
    const SPolyPoint b = p.points[to];
    int first = ceilLine(a.y);
    int count = ceilLine(b.y) - first;
    if (count > 0) {
      int64_t dx = static_cast<int64_t>(b.x) - a.x;
      int64_t dy = static_cast<int64_t>(b.y) - a.y;
      // An edge that covers one line goes through a truncated reciprocal, which can round
      // differently from the direct division, so the two cases cannot be merged without changing
      // x.
      int32_t slope = count >= 2 ? static_cast<int32_t>(dx * 65536 / dy)
                                 : static_cast<int32_t>((dx * ((int64_t{1} << 30) / dy)) >> 14);
      uint32_t x =
          static_cast<uint32_t>(a.x) +
          static_cast<uint32_t>(((static_cast<int64_t>(first) * 65536 - a.y) * slope) >> 16);
      for (int k = 0; k < count; ++k) {
        lines.push_back({first + k, static_cast<int32_t>(x)});
        x += static_cast<uint32_t>(slope);
      }
    }
    from = to;
  }
  return lines;
}

// A value linear in screen x: row is its constant part on the current scan line, and step carries
// row to the next line.
struct SPlane {
  double a, row, step;
  double at(double x) const { return a * x + row; }
};

// Draws polygon p as the filler of the given poly type does into the target.
inline void fill(int type, const SPolyParm& p, const STarget& target) {
  bool shaded = type & 1, gouraud = type & 2, textured = type & 4, blended = type & 8,
       words = type & 16;
  if (!shaded && !textured) return;
  if (gouraud && !shaded) return;
  if (!words && !textured) return;

  uint32_t flat = 0;
  if (shaded && !gouraud) {
    // For flat shading the plane's a coefficient holds the colour itself, not a gradient.
    auto round = [](double c) { return static_cast<uint32_t>(std::nearbyint(limit(c))); };
    flat = round(p.rOverZ.a) << 16 | round(p.gOverZ.a) << 8 | round(p.bOverZ.a);
  }
  int lw = p.logWidth, lh = p.logHeight;
  if (textured) {
    // With lw + lh above 32 the shift that places v in the texel index would be negative.
    if (p.texels == nullptr || lw < 0 || lh < 0 || lw + lh > 32) return;
    if (words ? p.bitsPerPixel != 32 : (p.bitsPerPixel != 8 || p.colorTable == nullptr)) return;
  }
  if (p.numPoints > 16) return;

  int top = 0, bottom = 0;
  for (int i = 1; i < p.numPoints; ++i) {
    if (p.points[i].y < p.points[top].y) {
      top = i;
    } else if (p.points[i].y > p.points[bottom].y) {
      bottom = i;
    }
  }
  if (top == bottom) return;
  // Walking backwards from the top must give the right side. Both chains begin on the top vertex's
  // first line, so one index serves both.
  std::vector<SChainLine> right = chain(p, top, bottom, -1);
  std::vector<SChainLine> left = chain(p, top, bottom, 1);
  size_t lines = std::min(right.size(), left.size());

  bool planes = textured || gouraud;
  SPlane w{}, u{}, v{}, r{}, g{}, b{};
  bool rowsStarted = false;
  auto startPlane = [&](SPlane& plane, const SScreenPlane& s, int y) {
    plane = {s.a, s.c + s.b * (p.centerY - y), -s.b};
  };

  for (size_t line = 0; line < lines; ++line) {
    int y = left[line].y;
    if (y < target.top) continue;
    if (y >= target.bottom) break;
    // The planes are evaluated once, on the first visible line, and then advanced by addition,
    // even past empty spans. Evaluating them afresh on each line could round differently.
    if (planes && !rowsStarted) {
      startPlane(w, p.invZ, y);
      startPlane(u, p.uOverZ, y);
      startPlane(v, p.vOverZ, y);
      startPlane(r, p.rOverZ, y);
      startPlane(g, p.gOverZ, y);
      startPlane(b, p.bOverZ, y);
      rowsStarted = true;
    }
    int xs = std::max(ceilLine(left[line].x), target.left);
    int xe = std::min(ceilLine(right[line].x), target.right);
    uint32_t* row = target.pixels + static_cast<ptrdiff_t>(y) * target.pitch;

    // The boundaries: the short chunk first, then chunks of 16.
    std::vector<int> bounds;
    if (xs < xe) {
      // For xs 3 and xe 40, 37 % 16 is 5 and the bounds become 3, 8, 24, 40.
      int first = (xe - xs) % 16 == 0 ? 16 : (xe - xs) % 16;
      for (int x = xs; x < xe; x += (x == xs ? first : 16)) bounds.push_back(x);
      bounds.push_back(xe);
    }
    struct SAt {
      double u, v, r, g, b;
    };
    std::vector<SAt> at;
    for (int x : bounds) {
      double X = x - p.centerX;
      // The perspective division happens only at chunk boundaries; the pixels between them are
      // interpolated linearly.
      double z = planes ? 1.0 / w.at(X) : 0.0;
      at.push_back({u.at(X) * z, v.at(X) * z, r.at(X) * z, g.at(X) * z, b.at(X) * z});
    }
    int32_t colorStart[3] = {0, 0, 0};
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
      int length = bounds[k + 1] - bounds[k];
      uint32_t u0 = fixedUV(at[k].u), v0 = fixedUV(at[k].v);
      double scale = k == 0 ? 1.0 / length : 0.0625;
      uint32_t du = fixedUV((at[k + 1].u - at[k].u) * scale);
      uint32_t dv = fixedUV((at[k + 1].v - at[k].v) * scale);
      int32_t colorStep[3];
      double startValues[3] = {at[k].r, at[k].g, at[k].b};
      double endValues[3] = {at[k + 1].r, at[k + 1].g, at[k + 1].b};
      for (int c = 0; c < 3; ++c) {
        // The first chunk limits the doubles and derives its step from them. Later chunks clamp
        // after conversion and step from the carried start: from 0xA0000 to 0x1A0000 the step is
        // 0x10000, one level per pixel.
        if (k == 0) {
          double c0 = limit(startValues[c]), c1 = limit(endValues[c]);
          colorStart[c] = fixedColor(c0);
          colorStep[c] = fixedColor((c1 - c0) * scale);
        } else {
          int32_t end = std::clamp<int32_t>(fixedColor(endValues[c]), 0x10000, 0xFE0000);
          colorStep[c] = (end - colorStart[c]) >> 4;
        }
      }
      for (int i = 0; i < length; ++i) {
        uint32_t& pixel = row[bounds[k] + i];
        uint32_t light = flat;
        if (gouraud) {
          light = 0;
          for (int c = 0; c < 3; ++c)
            light |= static_cast<uint32_t>((colorStart[c] + i * colorStep[c]) >> 16)
                     << (16 - 8 * c);
        }
        uint32_t source = light;
        if (textured) {
          uint32_t uu = u0 + static_cast<uint32_t>(i) * du, vv = v0 + static_cast<uint32_t>(i) * dv;
          // With lw and lh both 3, u 0.5 gives column 4, and v 0.25 shifted by 26 gives 16, which
          // is row 2 already times 8, so the index is 20. The 64-bit type keeps the shift by 32
          // defined when lw is 0.
          uint64_t column = static_cast<uint64_t>(uu) >> (32 - lw);
          uint64_t mask = ((uint64_t{1} << lh) - 1) << lw;
          uint64_t index = column + ((static_cast<uint64_t>(vv) >> (32 - lw - lh)) & mask);
          uint32_t texel = words ? static_cast<const uint32_t*>(p.texels)[index]
                                 : p.colorTable[static_cast<const uint8_t*>(p.texels)[index]];
          source = texel & 0xFFFFFF;
          if (shaded) {
            source = perChannel(
                light, texel, [](int l, int t, const void*) { return shade(l, t); }, nullptr);
          }
        }
        if (blended) {
          // The pixel already in the frame selects the table row and the new colour the column, so
          // the table needs 65536 entries.
          source = perChannel(
              pixel, source,
              [](int frame, int s, const void* table) {
                return static_cast<int>(static_cast<const uint8_t*>(table)[frame * 256 + s]);
              },
              p.blendTable);
        }
        pixel = source;
      }
      // The next chunk starts from this chunk's end, converted exactly.
      for (int c = 0; c < 3; ++c) {
        // Adding 16 steps instead would lose the remainder dropped by the shift by 4. Each branch
        // matches the one that set this chunk's end value.
        colorStart[c] = k == 0 ? fixedColor(limit(endValues[c]))
                               : std::clamp<int32_t>(fixedColor(endValues[c]), 0x10000, 0xFE0000);
      }
    }
    for (SPlane* plane : {&w, &u, &v, &r, &g, &b}) plane->row += plane->step;
  }
}

}  // namespace referencefill
