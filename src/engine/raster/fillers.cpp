#include "engine/raster/fillers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

#include "engine/raster/spanloops.h"

uint32_t texelBuffer[16];
uint32_t lightBuffer[16];
uint32_t spanBuffer[1024];

namespace {

// The values of the chunk being drawn, read by the routines of spanloops.S. Its address goes to
// every routine, so whatever is stored here is stored before the routine runs.
SSpanChunk spanChunk = {nullptr, texelBuffer, lightBuffer, spanBuffer, shadeTable, 0, 0, 0,
                        0,       0,           0,           0,          0,          0, 0, 0};

uint32_t lowWord(double sum) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(sum)); }

// 1.0 .. 254.0; a NaN (a plane evaluated where invZ is 0) counts as below.
double limitChannel(double c) { return std::min(254.0, std::max(1.0, c)); }

// A double read through the low word of its bits, as the flat fillers keep their channels.
struct _dint {
  double d;
  int32_t low() const { return static_cast<int32_t>(lowWord(d)); }
};

// The flat light word: each channel limited to 1 .. 254 and rounded to the nearest integer, ties
// to even.
uint32_t flatLightWord(const SPolyParm& parm, _dint& r, _dint& g, _dint& b) {
  r.d = limitChannel(parm.rOverZ.a) + toFixed0;
  g.d = limitChannel(parm.gOverZ.a) + toFixed0;
  b.d = limitChannel(parm.bOverZ.a) + toFixed0;
  return static_cast<uint32_t>(r.low()) * 65536 + static_cast<uint32_t>(g.low()) * 256 +
         static_cast<uint32_t>(b.low());
}

// (v + 0xFFFF) >> 16: the first scan line or column at or after a 16.16 value. In 64 bits, so that
// no coordinate overflows.
int32_t ceil16(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 0xFFFF) >> 16); }

struct SEdge {
  int vertex;     // the end of the current segment
  int direction;  // -1 walks the right edge, +1 the left
  int lines;      // scan lines left on the segment
  int32_t x;      // 16.16 on the current scan line
  int32_t slope;  // 16.16 per scan line
};

class SPolygonWalk {
 public:
  SPolygonWalk(const SPolyParm& parm, int bottom)
      : points(parm.points), count(parm.numPoints), bottom(bottom) {}

  // Moves the edge on to its next segment that covers a scan line; false when it reaches the
  // bottom vertex first, which ends the polygon.
  bool nextSegment(SEdge& edge) const {
    for (;;) {
      if (edge.vertex == bottom) return false;
      const SPolyPoint& from = points[edge.vertex];
      edge.vertex += edge.direction;
      if (edge.vertex < 0) edge.vertex = count - 1;
      if (edge.vertex == count) edge.vertex = 0;
      const SPolyPoint& to = points[edge.vertex];
      int32_t firstLine = ceil16(from.y);
      int lines = ceil16(to.y) - firstLine;
      if (lines <= 0) continue;
      int64_t dx = static_cast<int64_t>(to.x) - from.x;
      int64_t dy = static_cast<int64_t>(to.y) - from.y;
      if (lines >= 2) {
        edge.slope = static_cast<int32_t>(dx * 65536 / dy);
      } else {
        // A segment less than a line high: 2^30 / dy cannot overflow however small dy is.
        int64_t q = (int64_t{1} << 30) / dy;
        edge.slope = static_cast<int32_t>((dx * q) >> 14);
      }
      int64_t prestep = static_cast<int64_t>(firstLine) * 65536 - from.y;
      edge.x = static_cast<int32_t>(static_cast<uint32_t>(from.x) +
                                    static_cast<uint32_t>((prestep * edge.slope) >> 16));
      edge.lines = lines;
      return true;
    }
  }

  bool step(SEdge& edge) const {
    if (--edge.lines > 0) {
      edge.x =
          static_cast<int32_t>(static_cast<uint32_t>(edge.x) + static_cast<uint32_t>(edge.slope));
      return true;
    }
    return nextSegment(edge);
  }

 private:
  const SPolyPoint* points;
  int count;
  int bottom;
};

// Walks the polygon down the clip rectangle: span.startRows(y) at the first scan line inside it,
// span.draw(row, xs, xe) for each non-empty span, span.nextRow() after every scan line.
template <class Span>
void walkPolygon(const SPolyParm& parm, Span& span) {
  int count = parm.numPoints;
  // The clipper hands over at most 12 vertices; a count past the 16 slots is not a polygon.
  if (count > 16) return;
  int top = 0;
  int bottom = 0;
  for (int i = 1; i < count; ++i) {
    if (parm.points[i].y < parm.points[top].y) {
      top = i;
    } else if (parm.points[i].y > parm.points[bottom].y) {
      bottom = i;
    }
  }
  if (top == bottom) return;
  SPolygonWalk walk(parm, bottom);
  SEdge right = {top, -1, 0, 0, 0};
  SEdge left = {top, 1, 0, 0, 0};
  if (!walk.nextSegment(right) || !walk.nextSegment(left)) return;
  int y = ceil16(parm.points[top].y);
  for (; y < clipTop; ++y) {
    if (!walk.step(right) || !walk.step(left)) return;
  }
  // Read once per call (the clip columns are read per row as memory operands).
  const int bottom0 = clipBottom;
  const ptrdiff_t pitch = targetPitch;
  if (y >= bottom0) return;
  span.startRows(y);
  uint32_t* row = targetBuffer + static_cast<ptrdiff_t>(y) * pitch;
  for (;;) {
    // The scan lines down to the next vertex of either edge, or to the clip bottom: one count for
    // both edges.
    int run = std::min({right.lines, left.lines, bottom0 - y});
    right.lines -= run;
    left.lines -= run;
    y += run;
    for (;;) {
      int xs = std::max(ceil16(left.x), clipLeft);
      int xe = std::min(ceil16(right.x), clipRight);
      if (xs < xe) span.draw(row, xs, xe);
      span.nextRow();
      row += pitch;
      if (--run == 0) break;
      right.x =
          static_cast<int32_t>(static_cast<uint32_t>(right.x) + static_cast<uint32_t>(right.slope));
      left.x =
          static_cast<int32_t>(static_cast<uint32_t>(left.x) + static_cast<uint32_t>(left.slope));
    }
    if (y >= bottom0) return;
    // One line more, as step() goes: the edges whose segment ended move on.
    ++right.lines;
    ++left.lines;
    if (!walk.step(right) || !walk.step(left)) return;
  }
}

// Two doubles side by side: two attribute planes evaluated at once (u and v, red and green), or one
// plane at the two ends of a chunk. Lane by lane the arithmetic is that of plain doubles.
using SPair = __m128d;

SPair both(double value) { return _mm_set1_pd(value); }
SPair lowOf(SPair p) { return _mm_unpacklo_pd(p, p); }
SPair highOf(SPair p) { return _mm_unpackhi_pd(p, p); }

// Constants in both lanes, read from memory so that they are operands, not built per span.
struct alignas(16) SConstPair {
  double low, high;
  operator SPair() const { return _mm_load_pd(&low); }
};
constexpr SConstPair ones = {1.0, 1.0};
constexpr SConstPair maxChannel = {254.0, 254.0};
constexpr SConstPair sixteenth = {0.0625, 0.0625};
constexpr SConstPair toFixed16Pair = {toFixed16, toFixed16};
constexpr SConstPair toFixed32Pair = {toFixed32, toFixed32};
constexpr SConstPair negativeZero = {-0.0, -0.0};

// limitChannel lane by lane: maxpd gives its second operand for a NaN.
SPair limitChannels(SPair c) { return _mm_min_pd(_mm_max_pd(c, ones), maxChannel); }

// The quad stores below write dr and the word after db: the padding at the end.
static_assert(sizeof(SSpanChunk) >= offsetof(SSpanChunk, db) + 8);

// Four values at once, in the order low, high of the first sum, low, high of the second: the low
// words of value + magic each (see toFixed0). The fourth may land in a slot stored again later.
void storeFixedQuad(void* to, SPair first, SPair second, SPair magic) {
  __m128 low = _mm_castpd_ps(_mm_add_pd(first, magic));
  __m128 high = _mm_castpd_ps(_mm_add_pd(second, magic));
  _mm_storeu_ps(static_cast<float*>(to), _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
}

// x - centerX for two columns at once.
SPair columnsFrom(int low, int high, SPair centerX) {
  __m128i columns = _mm_unpacklo_epi32(_mm_cvtsi32_si128(low), _mm_cvtsi32_si128(high));
  return _mm_sub_pd(_mm_cvtepi32_pd(columns), centerX);
}

// Planes along the current scan line: a * X + row, X being x - centerX.
struct SPlanePair {
  void start(const SScreenPlane& low, const SScreenPlane& high, double centerY, int y) {
    a = _mm_set_pd(high.a, low.a);
    SPair b = _mm_set_pd(high.b, low.b);
    row = _mm_add_pd(_mm_set_pd(high.c, low.c), _mm_mul_pd(b, both(centerY - y)));
    step = _mm_xor_pd(b, negativeZero);
  }
  void nextRow() { row = _mm_add_pd(row, step); }
  SPair at(SPair x) const { return _mm_add_pd(_mm_mul_pd(a, x), row); }

  SPair a, row, step;
};

// Spans of the types that interpolate u and v, or the colour channels, or both: each boundary's
// values are the planes divided by invZ there, the pixels between two boundaries linear. invZ and
// blue sit in both lanes of their pairs, so that the first chunk evaluates both its ends at once;
// u with v and red with green share one pair.
template <bool textured, bool gouraud>
class SInterpolatedSpan {
 public:
  SInterpolatedSpan(const SPolyParm& parm, SSpanLoop loop)
      : parm(parm), loop(loop), centerX(both(parm.centerX)) {}

  void startRows(int y) {
    invZ.start(parm.invZ, parm.invZ, parm.centerY, y);
    if constexpr (textured) uv.start(parm.uOverZ, parm.vOverZ, parm.centerY, y);
    if constexpr (gouraud) {
      rg.start(parm.rOverZ, parm.gOverZ, parm.centerY, y);
      b.start(parm.bOverZ, parm.bOverZ, parm.centerY, y);
    }
  }

  void nextRow() {
    invZ.nextRow();
    if constexpr (textured) uv.nextRow();
    if constexpr (gouraud) {
      rg.nextRow();
      b.nextRow();
    }
  }

  // The first chunk, both of its ends divided by one instruction. Most spans are this chunk
  // alone, so the later chunks are set up out of line. Each span's last chunk is drawn only once
  // the next span's first division is under way (or by finish()): a span of a few pixels would
  // otherwise wait on its division, then on the values behind it, on every scan line.
  void draw(uint32_t* row, int xs, int xe) {
    int length = ((xe - xs - 1) & 15) + 1;  // n mod 16, or 16
    int xEnd = xs + length;
    SPair ends = columnsFrom(xs, xEnd, centerX);
    SPair z = _mm_div_pd(ones, invZ.at(ends));
    // Issued before the waiting chunk's pixels, not sunk below their call.
    asm volatile("" : "+x"(z));
    if (waiting) runSpanLoop(loop, &spanChunk);
    waiting = true;
    SPair start = lowOf(ends), end = highOf(ends);
    SPair zStart = lowOf(z), zEnd = highOf(z);
    SPair scale = both(reciprocalTable[length]);
    spanChunk.dest = row + xs;
    spanChunk.count = length;
    SPair uvEnd = _mm_setzero_pd(), rgEnd = _mm_setzero_pd(), blue = _mm_setzero_pd();
    if constexpr (textured) {
      SPair uvStart = _mm_mul_pd(uv.at(start), zStart);
      uvEnd = _mm_mul_pd(uv.at(end), zEnd);
      // u, v, du, dv
      storeFixedQuad(&spanChunk.u, uvStart, _mm_mul_pd(_mm_sub_pd(uvEnd, uvStart), scale),
                     toFixed32Pair);
    }
    if constexpr (gouraud) {
      // Both ends limited as doubles; the end's conversion starts the next chunk.
      SPair rgStart = limitChannels(_mm_mul_pd(rg.at(start), zStart));
      rgEnd = limitChannels(_mm_mul_pd(rg.at(end), zEnd));
      blue = limitChannels(_mm_mul_pd(b.at(ends), z));
      // r, g, b and the blue end in the slot of dr; then dr, dg, db and a word of padding.
      storeFixedQuad(&spanChunk.r, rgStart, blue, toFixed16Pair);
      storeFixedQuad(&spanChunk.dr, _mm_mul_pd(_mm_sub_pd(rgEnd, rgStart), scale),
                     _mm_mul_pd(_mm_sub_pd(highOf(blue), blue), scale), toFixed16Pair);
    }
    if (xEnd >= xe) return;
    drawLater(row, xEnd, xe, uvEnd, rgEnd, blue);
  }

  // The last span's last chunk.
  void finish() {
    if (waiting) runSpanLoop(loop, &spanChunk);
    waiting = false;
  }

 private:
  // The chunks of 16 after the first, each from the exact values at the previous end (given as
  // doubles in registers: u and v, red and green, blue in the high lane). The division for a
  // chunk's end is issued before the chunk ahead of it is drawn.
  [[gnu::noinline]] void drawLater(uint32_t* row, int xEnd, int xe, SPair uvEnd, SPair rgEnd,
                                   SPair blue) {
    // Red, green, blue and a copy of blue, as 16.16 words.
    __m128i channels = _mm_setzero_si128();
    if constexpr (gouraud) channels = fixedChannels(rgEnd, highOf(blue));
    for (;;) {
      SPair next = _mm_sub_pd(both(xEnd + 16), centerX);
      double ahead = 1.0 / _mm_cvtsd_f64(invZ.at(next));
      // Issued before the routine runs beside it, not sunk below the call.
      asm volatile("" : "+x"(ahead));
      runSpanLoop(loop, &spanChunk);
      SPair zNext = both(ahead);
      spanChunk.dest = row + xEnd;
      spanChunk.count = 16;
      if constexpr (textured) {
        SPair uvNext = _mm_mul_pd(uv.at(next), zNext);
        storeFixedQuad(&spanChunk.u, uvEnd, _mm_mul_pd(_mm_sub_pd(uvNext, uvEnd), sixteenth),
                       toFixed32Pair);
        uvEnd = uvNext;
      }
      if constexpr (gouraud) {
        // From the previous end to this end, limited after conversion, stepped by a 16th of the
        // difference rounded towards minus infinity. The copy of blue lands in the slot of dr and
        // in the padding after db, both stored again or unread.
        __m128i end = limitFixedChannels(
            fixedChannels(_mm_mul_pd(rg.at(next), zNext), _mm_mul_pd(b.at(next), zNext)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&spanChunk.r), channels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&spanChunk.dr),
                         _mm_srai_epi32(_mm_sub_epi32(end, channels), 4));
        channels = end;
      }
      xEnd += 16;
      if (xEnd >= xe) return;  // left waiting for the next span's division
    }
  }

  // The low words of rg + magic and blue + magic: red, green, blue, blue.
  static __m128i fixedChannels(SPair rg, SPair blue) {
    __m128 low = _mm_castpd_ps(_mm_add_pd(rg, toFixed16Pair));
    __m128 high = _mm_castpd_ps(_mm_add_pd(blue, toFixed16Pair));
    return _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(0, 0, 2, 0)));
  }

  // Each word limited to 0x10000 .. 0xFE0000 (1.0 .. 254.0).
  static __m128i limitFixedChannels(__m128i c) {
    const __m128i low = _mm_set1_epi32(0x10000), high = _mm_set1_epi32(0xFE0000);
    __m128i above = _mm_cmpgt_epi32(c, low);
    c = _mm_or_si128(_mm_and_si128(above, c), _mm_andnot_si128(above, low));
    __m128i over = _mm_cmpgt_epi32(c, high);
    return _mm_or_si128(_mm_andnot_si128(over, c), _mm_and_si128(over, high));
  }

  const SPolyParm& parm;
  SSpanLoop loop;
  SPair centerX;
  SPlanePair invZ, uv, rg, b;
  bool waiting = false;  // spanChunk holds a chunk not yet drawn
};

template <bool textured, bool gouraud>
void fillInterpolated(const SPolyParm& parm, SSpanLoop loop) {
  SInterpolatedSpan<textured, gouraud> span(parm, loop);
  walkPolygon(parm, span);
  span.finish();
}

// Flat untextured spans evaluate no plane.
struct SFlatSpan {
  void startRows(int) {}
  void nextRow() {}
  void draw(uint32_t* row, int xs, int xe) { fillDwords(row + xs, light, xe - xs); }

  uint32_t light;
};

// A whole span through the span buffer, in pieces that fit it when the target is wider.
struct SFlatBlendSpan {
  void startRows(int) {}
  void nextRow() {}
  void draw(uint32_t* row, int xs, int xe) {
    for (int x = xs; x < xe; x += 1024) {
      int count = std::min(xe - x, 1024);
      fillDwords(spanBuffer, light, count);
      spanChunk.dest = row + x;
      spanChunk.count = count;
      runSpanLoop(FT32Loop, &spanChunk);
    }
  }

  uint32_t light;
};

template <class Value>
void patch(void* site, Value value) {
  WritePatchSite(site, &value, sizeof value);
}

void patchByte(void* site, int value) { patch(site, static_cast<uint8_t>(value)); }

void patchWord(void* site, uint32_t value) { patch(site, value); }

// Address sites are the low half of a 64-bit immediate: the whole address goes there.
void patchAddress(void* site, const void* address) { patch(site, address); }

// Draws only with a texture whose addressing the shifts can express.
bool textureSizeUsable(const SPolyParm& parm) {
  return parm.logWidth >= 0 && parm.logHeight >= 0 && parm.logWidth + parm.logHeight <= 32;
}

bool words32Usable(const SPolyParm& parm) {
  return parm.bitsPerPixel == 32 && parm.texels != nullptr && textureSizeUsable(parm);
}

bool bytes8Usable(const SPolyParm& parm) {
  return parm.bitsPerPixel == 8 && parm.texels != nullptr && parm.colorTable != nullptr &&
         textureSizeUsable(parm);
}

// column = u >> (32 - logWidth); row offset = (v >> (32 - logWidth - logHeight)) & mask.
// Every call writes every site: WritePatchSite leaves a site that holds its value already alone.
void patchTexture(STextureSMData& set, const SPolyParm& parm, const void* words) {
  int shiftU = 32 - parm.logWidth;
  int shiftV = 32 - parm.logWidth - parm.logHeight;
  auto mask = static_cast<uint32_t>(((uint64_t{1} << parm.logHeight) - 1) << parm.logWidth);
  patchByte(set.shiftU1, shiftU);
  patchByte(set.shiftU2, shiftU);
  patchByte(set.shiftV1, shiftV);
  patchByte(set.shiftV2, shiftV);
  patchWord(set.mask1, mask);
  patchWord(set.mask2, mask);
  patchAddress(set.base, words);
  if (set.texels8 != nullptr) patchAddress(set.texels8, parm.texels);
}

// A run of faces of one material writes the blend sites once.
void patchBlend(STransparentSMData& set, const uint8_t*& smTransparency,
                const uint8_t* blendTable) {
  if (blendTable == smTransparency) return;
  patchAddress(set.redSite, blendTable);
  patchAddress(set.greenSite, blendTable);
  patchAddress(set.blueSite, blendTable);
  smTransparency = blendTable;
}

// The flat light word, and 16 copies of it in the light buffer for the modulation pass.
void flatTexturedLight(const SPolyParm& parm, _dint& r, _dint& g, _dint& b) {
  fillDwords(lightBuffer, flatLightWord(parm, r, g, b), 16);
}

}  // namespace

void fillDwords(void* destination, uint32_t value, int count) {
  auto* word = static_cast<uint32_t*>(destination);
  for (int i = 0; i < count; ++i) word[i] = value;
}

void NTPOP32Poly(SPolyParm& parm) {
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexNTPOP32Poly, parm, parm.colorTable);
  fillInterpolated<true, false>(parm, NTPOP32Loop);
}

void FTPOP32Poly(SPolyParm& parm) {
  static _dint r, g, b;
  flatTexturedLight(parm, r, g, b);
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexFTPOP32Poly, parm, parm.colorTable);
  fillInterpolated<true, false>(parm, FTPOP32Loop);
}

void GTPOP32Poly(SPolyParm& parm) {
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexGTPOP32Poly, parm, parm.colorTable);
  fillInterpolated<true, true>(parm, GTPOP32Loop);
}

void NTPTP32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexNTPTP32Poly, parm, parm.colorTable);
  patchBlend(smTransNTPTP32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, false>(parm, NTPTP32Loop);
}

void FTPTP32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  static _dint r, g, b;
  flatTexturedLight(parm, r, g, b);
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexFTPTP32Poly, parm, parm.colorTable);
  patchBlend(smTransFTPTP32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, false>(parm, FTPTP32Loop);
}

void GTPTP32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  if (!bytes8Usable(parm)) return;
  patchTexture(smTexGTPTP32Poly, parm, parm.colorTable);
  patchBlend(smTransGTPTP32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, true>(parm, GTPTP32Loop);
}

void FO32Poly(SPolyParm& parm) {
  static _dint r, g, b;
  SFlatSpan span = {flatLightWord(parm, r, g, b)};
  walkPolygon(parm, span);
}

void GO32Poly(SPolyParm& parm) { fillInterpolated<false, true>(parm, GO32Loop); }

void NTPOD32Poly(SPolyParm& parm) {
  if (!words32Usable(parm)) return;
  patchTexture(smTexNTPOD32Poly, parm, parm.texels);
  fillInterpolated<true, false>(parm, NTPOD32Loop);
}

void FTPOD32Poly(SPolyParm& parm) {
  static _dint r, g, b;
  flatTexturedLight(parm, r, g, b);
  if (!words32Usable(parm)) return;
  patchTexture(smTexFTPOD32Poly, parm, parm.texels);
  fillInterpolated<true, false>(parm, FTPOD32Loop);
}

void GTPOD32Poly(SPolyParm& parm) {
  if (!words32Usable(parm)) return;
  patchTexture(smTexGTPOD32Poly, parm, parm.texels);
  fillInterpolated<true, true>(parm, GTPOD32Loop);
}

void FT32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  static _dint r, g, b;
  SFlatBlendSpan span = {flatLightWord(parm, r, g, b)};
  patchBlend(smTransFT32Poly, smTransparency, parm.blendTable);
  walkPolygon(parm, span);
}

void GT32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  patchBlend(smTransGT32Poly, smTransparency, parm.blendTable);
  fillInterpolated<false, true>(parm, GT32Loop);
}

void NTPTD32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  if (!words32Usable(parm)) return;
  patchTexture(smTexNTPTD32Poly, parm, parm.texels);
  patchBlend(smTransNTPTD32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, false>(parm, NTPTD32Loop);
}

void FTPTD32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  static _dint r, g, b;
  flatTexturedLight(parm, r, g, b);
  if (!words32Usable(parm)) return;
  patchTexture(smTexFTPTD32Poly, parm, parm.texels);
  patchBlend(smTransFTPTD32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, false>(parm, FTPTD32Loop);
}

void GTPTD32Poly(SPolyParm& parm) {
  static const uint8_t* smTransparency = nullptr;
  if (!words32Usable(parm)) return;
  patchTexture(smTexGTPTD32Poly, parm, parm.texels);
  patchBlend(smTransGTPTD32Poly, smTransparency, parm.blendTable);
  fillInterpolated<true, true>(parm, GTPTD32Loop);
}
