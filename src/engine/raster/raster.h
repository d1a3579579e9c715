// The rasteriser's shared set-up: the fixed-point rounding constants, the parameter block one face
// travels in to its filler, the poly type that picks the filler, the render target and clip
// rectangle, the reciprocal and shade tables, and the fillers' patch sets, located before main.
#pragma once

#include <cstdint>

#include "platform/patch.h"

// a * (x - centerX) + b * (centerY - y) + c at pixel (x, y): b grows upwards.
struct SScreenPlane {
  double a;
  double b;
  double c;
};

// Adding 1.5 * 2^k puts the value's bits at a fixed place in the mantissa, rounded to nearest:
// the low word of the sum is the value times 2^(52 - k), modulo 2^32.
constexpr double toFixed0 = 6755399441055744.0;  // 1.5 * 2^52: integers
constexpr double toFixed16 = 103079215104.0;     // 1.5 * 2^36: 16.16
constexpr double toFixed32 = 1572864.0;          // 1.5 * 2^20: 0.32, exact while below 2^19

struct SPolyPoint {
  int32_t x;  // 16.16 pixels
  int32_t y;  // 16.16 pixels, growing downwards
};

// One face on its way to a filler. A filler reads only the fields its type needs; the others keep
// whatever an earlier face left. Each attribute is its plane divided by invZ (u = uOverZ / invZ).
struct SPolyParm {
  SPolyPoint points[16];  // counter-clockwise on the screen; at most 12 are used
  int32_t numPoints;
  const void* texels;          // 32-bit 0x00RRGGBB texels or 8-bit indices, rows of 2^logWidth
  const uint32_t* colorTable;  // 0x00RRGGBB of each 8-bit index
  const uint8_t* blendTable;   // 256 x 256: [frame channel][source channel]
  int32_t logWidth;
  int32_t logHeight;
  int32_t bitsPerPixel;  // 8 or 32
  double centerX;
  double centerY;
  double invScaleX;
  double invScaleY;
  SScreenPlane invZ;
  SScreenPlane uOverZ;  // u in repeats of the texture width
  SScreenPlane vOverZ;
  SScreenPlane rOverZ;  // 0..255; for flat faces `a` holds the flat red
  SScreenPlane gOverZ;
  SScreenPlane bOverZ;
};

// Bits of polyType.
enum {
  polyShaded = 1,
  polyGouraud = 2,
  polyTextured = 4,
  polyTransparent = 8,
  poly32BitTexels = 16,  // also set on every untextured type
};

using SPolyFiller = void (*)(SPolyParm&);

extern SPolyParm polyParm;
extern uint8_t polyType;
// Indexed by polyType: sixteen fillers, and badPolyType for the sixteen types that have none.
extern const SPolyFiller polyFillers[32];

// Prints "Error : illegal poly type\n" and draws nothing.
void badPolyType(SPolyParm& parm);

// The render target: 0x00RRGGBB pixels, rows top to bottom. The fillers write only inside
// [clipLeft, clipRight) x [clipTop, clipBottom).
extern uint32_t* targetBuffer;
extern int32_t targetPitch;
extern int32_t targetHeight;
extern int32_t clipLeft;
extern int32_t clipRight;
extern int32_t clipTop;
extern int32_t clipBottom;

// The clip rectangle becomes the whole target.
void setRenderTarget(int width, int height, uint32_t* buffer);

// Entry n is 1.0 / n; entry 0 is 0.0.
extern double reciprocalTable[1024];
// [light level][channel]: the lit channel. Rows 0..191 scale towards black (row 191 is nearly the
// identity), rows 192..255 climb towards white.
extern uint8_t shadeTable[65536];

// The texture constants of a textured filler's pixel loops: the index of the first pixel
// (shiftU1, shiftV1, mask1) is computed before the loop, the others inside it (shiftU2, shiftV2,
// mask2). Shift sites take one byte, masks 4 bytes, base and texels8 a whole 64-bit address.
class STextureSMData : public SSMData {
 public:
  using SSMData::SSMData;
  // The sites in marker order; sites that the set has no marker for stay null. The number of sites
  // that were found.
  int assignSites() override;

  void* shiftU1 = nullptr;
  void* shiftU2 = nullptr;
  void* shiftV1 = nullptr;
  void* shiftV2 = nullptr;
  void* mask1 = nullptr;
  void* mask2 = nullptr;
  void* base = nullptr;     // the word fetch: texels, or the colour table of 8-bit texels
  void* texels8 = nullptr;  // the byte fetch of 8-bit texels
};

// The blend table's address in a blended filler's loop, once per channel.
class STransparentSMData : public SSMData {
 public:
  using SSMData::SSMData;
  int assignSites() override;

  void* redSite = nullptr;
  void* greenSite = nullptr;
  void* blueSite = nullptr;
};

extern STextureSMData smTexNTPOP32Poly;
extern STextureSMData smTexFTPOP32Poly;
extern STextureSMData smTexGTPOP32Poly;
extern STextureSMData smTexNTPOD32Poly;
extern STextureSMData smTexFTPOD32Poly;
extern STextureSMData smTexGTPOD32Poly;
extern STextureSMData smTexNTPTP32Poly;
extern STextureSMData smTexFTPTP32Poly;
extern STextureSMData smTexGTPTP32Poly;
extern STransparentSMData smTransNTPTP32Poly;
extern STransparentSMData smTransFTPTP32Poly;
extern STransparentSMData smTransGTPTP32Poly;
extern STextureSMData smTexNTPTD32Poly;
extern STextureSMData smTexFTPTD32Poly;
extern STextureSMData smTexGTPTD32Poly;
extern STransparentSMData smTransFT32Poly;
extern STransparentSMData smTransGT32Poly;
extern STransparentSMData smTransNTPTD32Poly;
extern STransparentSMData smTransFTPTD32Poly;
extern STransparentSMData smTransGTPTD32Poly;

// Builds the marker sets (first call only), fills both tables and locates every patch set's
// sites. Run once before main, after the patch sets are built.
void initRasterTables();
