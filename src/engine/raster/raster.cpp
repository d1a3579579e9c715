/*
 * Holds the state the polygon fillers share and, before main, prepares what they depend on. The
 * patch sets are constructed first, each over the machine code of one pixel routine. The last
 * definition then runs an initialiser that makes that code writable, fills the reciprocal and
 * shade tables, has each set search for its markers, and stops the program if a site is missing.
 * When drawing, polyType indexes polyFillers, and the chosen filler works on an SPolyParm within
 * the target and clip rectangle that setRenderTarget stored.
 */
#include "engine/raster/raster.h"

#include <cerrno>
#include <cstdio>

#include "engine/raster/fillers.h"
#include "engine/raster/spanloops.h"
#include "platform/fatal.h"

SPolyParm polyParm;
uint8_t polyType;

// The index is the sum of the polyType bits: shaded 1 + textured 4 + transparent 8 + 32-bit texels
// 16 = 29 picks FTPTD32Poly. Gouraud counts only together with shaded, so every index that leaves
// 2 when divided by 4 is illegal.
const SPolyFiller polyFillers[32] = {
    badPolyType, badPolyType, badPolyType, badPolyType,  // 0-3
    NTPOP32Poly, FTPOP32Poly, badPolyType, GTPOP32Poly,  // 4-7
    badPolyType, badPolyType, badPolyType, badPolyType,  // 8-11
    NTPTP32Poly, FTPTP32Poly, badPolyType, GTPTP32Poly,  // 12-15
    badPolyType, FO32Poly,    badPolyType, GO32Poly,     // 16-19
    NTPOD32Poly, FTPOD32Poly, badPolyType, GTPOD32Poly,  // 20-23
    badPolyType, FT32Poly,    badPolyType, GT32Poly,     // 24-27
    NTPTD32Poly, FTPTD32Poly, badPolyType, GTPTD32Poly,  // 28-31
};

void badPolyType(SPolyParm&) { std::fputs("Error : illegal poly type\n", stdout); }

// Until setRenderTarget runs these are all zero: a null buffer and an empty clip rectangle.
uint32_t* targetBuffer;
int32_t targetPitch;
int32_t targetHeight;
int32_t clipLeft;
int32_t clipRight;
int32_t clipTop;
int32_t clipBottom;

// Only the pointer is kept, so the buffer must outlive the drawing. Rows are width pixels apart,
// without padding. A narrower clip rectangle has to be set after this call, which resets it.
void setRenderTarget(int width, int height, uint32_t* buffer) {
  targetPitch = width;
  targetHeight = height;
  targetBuffer = buffer;
  clipLeft = 0;
  clipRight = width;
  clipTop = 0;
  clipBottom = height;
}

double reciprocalTable[1024];
uint8_t shadeTable[65536];

int STextureSMData::assignSites() {
  // Must list the members in the order of texValues in initRasterTables, because sites are matched
  // by position alone.
  void** members[8] = {&shiftU1, &shiftV1, &shiftU2, &shiftV2, &mask1, &mask2, &base, &texels8};
  int found = 0;
  for (int i = 0; i < count && i < 8; ++i) {
    *members[i] = sites[i];
    if (sites[i] != nullptr) ++found;
  }
  return found;
}

int STransparentSMData::assignSites() {
  void** members[3] = {&redSite, &greenSite, &blueSite};
  int found = 0;
  for (int i = 0; i < count && i < 3; ++i) {
    *members[i] = sites[i];
    if (sites[i] != nullptr) ++found;
  }
  return found;
}

namespace {

template <class Routine>
const void* codeOf(Routine routine) {
  return reinterpret_cast<const void*>(routine);
}

}  // namespace

// Built in this order by the run-time before main; each set's code is its filler's routine.
STextureSMData smTexNTPOP32Poly(codeOf(NTPOP32Loop), NTPOP32LoopEnd, 8);
STextureSMData smTexFTPOP32Poly(codeOf(FTPOP32Loop), FTPOP32LoopEnd, 8);
STextureSMData smTexGTPOP32Poly(codeOf(GTPOP32Loop), GTPOP32LoopEnd, 8);
// Seven sites, not eight: 32-bit texels are read directly, so the last marker, the byte fetch, is
// left out.
STextureSMData smTexNTPOD32Poly(codeOf(NTPOD32Loop), NTPOD32LoopEnd, 7);
STextureSMData smTexFTPOD32Poly(codeOf(FTPOD32Loop), FTPOD32LoopEnd, 7);
STextureSMData smTexGTPOD32Poly(codeOf(GTPOD32Loop), GTPOD32LoopEnd, 7);
STextureSMData smTexNTPTP32Poly(codeOf(NTPTP32Loop), NTPTP32LoopEnd, 8);
STextureSMData smTexFTPTP32Poly(codeOf(FTPTP32Loop), FTPTP32LoopEnd, 8);
STextureSMData smTexGTPTP32Poly(codeOf(GTPTP32Loop), GTPTP32LoopEnd, 8);
// The same routine as smTexNTPTP32Poly, covered by a second set that looks for the blend markers
// instead of the texture ones.
STransparentSMData smTransNTPTP32Poly(codeOf(NTPTP32Loop), NTPTP32LoopEnd, 3);
STransparentSMData smTransFTPTP32Poly(codeOf(FTPTP32Loop), FTPTP32LoopEnd, 3);
STransparentSMData smTransGTPTP32Poly(codeOf(GTPTP32Loop), GTPTP32LoopEnd, 3);
STextureSMData smTexNTPTD32Poly(codeOf(NTPTD32Loop), NTPTD32LoopEnd, 7);
STextureSMData smTexFTPTD32Poly(codeOf(FTPTD32Loop), FTPTD32LoopEnd, 7);
STextureSMData smTexGTPTD32Poly(codeOf(GTPTD32Loop), GTPTD32LoopEnd, 7);
STransparentSMData smTransFT32Poly(codeOf(FT32Loop), FT32LoopEnd, 3);
STransparentSMData smTransGT32Poly(codeOf(GT32Loop), GT32LoopEnd, 3);
STransparentSMData smTransNTPTD32Poly(codeOf(NTPTD32Loop), NTPTD32LoopEnd, 3);
STransparentSMData smTransFTPTD32Poly(codeOf(FTPTD32Loop), FTPTD32LoopEnd, 3);
STransparentSMData smTransGTPTD32Poly(codeOf(GTPTD32Loop), GTPTD32LoopEnd, 3);

namespace {

// The order is tied to the markers array in initRasterTables; a set moved here must move there
// too.
SSMData* const patchSets[20] = {
    &smTexNTPOP32Poly, &smTexFTPOP32Poly,   &smTexGTPOP32Poly,   &smTexNTPOD32Poly,
    &smTexFTPOD32Poly, &smTexGTPOD32Poly,   &smTexNTPTP32Poly,   &smTexFTPTP32Poly,
    &smTexGTPTP32Poly, &smTransNTPTP32Poly, &smTransFTPTP32Poly, &smTransGTPTP32Poly,
    &smTexNTPTD32Poly, &smTexFTPTD32Poly,   &smTexGTPTD32Poly,   &smTransFT32Poly,
    &smTransGT32Poly,  &smTransNTPTD32Poly, &smTransFTPTD32Poly, &smTransGTPTD32Poly,
};

}  // namespace

void initRasterTables() {
  // In the order of assignSites' members; the four shifts are byte sites.
  static const int texValues[8] = {MARKER_SHIFT_U1, MARKER_SHIFT_V1, MARKER_SHIFT_U2,
                                   MARKER_SHIFT_V2, MARKER_MASK1,    MARKER_MASK2,
                                   MARKER_BASE,     MARKER_TEXELS8};
  static const char texKinds[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  static const int blendValues[3] = {MARKER_RED, MARKER_GREEN, MARKER_BLUE};
  static const char blendKinds[3] = {0, 0, 0};
  static SValueData texMarkers8(8, texValues, texKinds);
  static SValueData texMarkers7(7, texValues, texKinds);
  static SValueData blendMarkers(3, blendValues, blendKinds);

  // Starts at 1 to avoid dividing by zero; entry 0 keeps its static 0.0.
  for (int n = 1; n < 1024; ++n) reciprocalTable[n] = static_cast<double>(1.0L / n);

  for (int row = 0; row < 256; ++row) {
    for (int col = 0; col < 256; ++col) {
      // Level 96 turns channel 200 into 96 * 200 / 192 = 100. Level 224 lifts channel 100 by 156 *
      // 33 / 64, giving 180. Level 255 yields 256 for every channel, which would wrap to 0 in a
      // byte without the clamp below.
      int value = row < 192 ? row * col / 192
                            : static_cast<int>(col + (256 - col) * 0.015625 * (row - 191));
      shadeTable[row * 256 + col] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }

  // The marker set of each entry of patchSets.
  const SValueData* const markers[20] = {
      &texMarkers8,  &texMarkers8,  &texMarkers8,  &texMarkers7,  &texMarkers7,
      &texMarkers7,  &texMarkers8,  &texMarkers8,  &texMarkers8,  &blendMarkers,
      &blendMarkers, &blendMarkers, &texMarkers7,  &texMarkers7,  &texMarkers7,
      &blendMarkers, &blendMarkers, &blendMarkers, &blendMarkers, &blendMarkers,
  };
  for (int i = 0; i < 20; ++i) patchSets[i]->findSites(*markers[i]);
}

namespace {

// The module's static initialiser, after the twenty sets above are built: the routines' pages are
// opened for writing once, then the tables are filled and the sites located. A site missing from
// its routine would be patched through a null pointer at the first face: stop at start-up instead.
int initPatchSets() {
  if (!MakeCodeWritable(spanLoopsBegin, spanLoopsEnd))
    FatalError("Can't make the span fillers' code writable", errno);
  initRasterTables();
  for (int i = 0; i < 20; ++i) {
    const SSMData* set = patchSets[i];
    for (int site = 0; site < set->count; ++site) {
      // The number passed on identifies the site: 146 is set 9, marker 2. Sets have at most 8
      // sites, so the two parts can't overlap.
      if (set->sites[site] == nullptr) FatalError("Span filler patch site missing", i * 16 + site);
    }
  }
  return 0;
}

// Exists for its initialiser's side effects. It must stay below the patch sets, since objects in
// one source file are initialised in order of definition; static initialisers in other files can't
// count on it having run.
const int patchSetsReady = initPatchSets();

}  // namespace
