/*
 * Checks the raster module's lookup tables, its render target globals, the table that maps a poly
 * type to its filler, and the patch sets that record where immediates sit inside the span loops'
 * machine code. The patch set tests walk two tables of cases, downcast each set to its kind and
 * read the x86-64 opcode bytes just before each recorded site, without running or altering the
 * loops. Failures are labelled with the filler and the member. The last test builds two sets by
 * hand and checks how numbered sites reach the named members.
 */
#include "engine/raster/raster.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/raster/fillers.h"
#include "engine/raster/spanloops.h"

namespace {

TEST(ShadeTable, HoldsTheWorkedValues) {
  struct SEntry {
    int row, col, value;
  };
  // The row is the light level and the column the colour channel. Up to row 191 the value is row *
  // col / 192 truncated, so (191, 255) gives 253. From row 192 on it climbs towards white: (200,
  // 100) gives 100 + 156 * 9 / 64 = 121.9, stored as 121.
  const SEntry entries[] = {
      {0, 0, 0},       {0, 255, 0},     {191, 0, 0},    {100, 0, 0},
      {191, 255, 253}, {191, 128, 127}, {192, 0, 4},    {192, 128, 130},
      {192, 255, 255}, {200, 100, 121}, {223, 0, 128},  {254, 0, 252},
      {96, 200, 100},  {255, 0, 255},   {255, 77, 255}, {255, 255, 255},
  };
  for (const SEntry& e : entries)
    EXPECT_EQ(shadeTable[e.row * 256 + e.col], e.value) << e.row << ", " << e.col;
  // Row 191 may fall short of the channel value by at most 2, which is reached at column 255 with
  // 253.
  for (int col = 0; col < 256; ++col) {
    EXPECT_EQ(shadeTable[col], 0) << col;
    EXPECT_EQ(shadeTable[255 * 256 + col], 255) << col;
    EXPECT_LE(col - shadeTable[191 * 256 + col], 2) << col;
  }
}

TEST(ReciprocalTable, HoldsOneOverN) {
  // Entry 0 has no reciprocal and holds 0.0 rather than infinity. The comparisons are exact, so an
  // entry one rounding step away from 1.0 / n fails.
  EXPECT_EQ(reciprocalTable[0], 0.0);
  EXPECT_EQ(reciprocalTable[1], 1.0);
  for (int n = 2; n < 1024; ++n) EXPECT_EQ(reciprocalTable[n], 1.0 / n) << n;
}

TEST(RenderTarget, TheClipRectangleIsTheWholeTarget) {
  // targetBuffer points into this vector, which dies with the test, so a test that draws has to
  // set its own target first.
  std::vector<uint32_t> frame(320 * 240);
  setRenderTarget(320, 240, frame.data());
  EXPECT_EQ(targetBuffer, frame.data());
  EXPECT_EQ(targetPitch, 320);
  EXPECT_EQ(targetHeight, 240);
  EXPECT_EQ(clipLeft, 0);
  EXPECT_EQ(clipRight, 320);
  EXPECT_EQ(clipTop, 0);
  EXPECT_EQ(clipBottom, 240);
}

TEST(PolyFillers, EachValidTypeHasItsFillerTheOthersBadPolyType) {
  // The index is a set of bits: 1 for shading, 2 for Gouraud, 4 for texture, 8 for blending and 16
  // for 32-bit texels. GTPTD32Poly has all five and sits at 31; FT32Poly has 1 + 8 + 16 and sits
  // at 25.
  const SPolyFiller fillers[32] = {
      nullptr, nullptr,  nullptr, nullptr,  NTPOP32Poly, FTPOP32Poly, nullptr, GTPOP32Poly,
      nullptr, nullptr,  nullptr, nullptr,  NTPTP32Poly, FTPTP32Poly, nullptr, GTPTP32Poly,
      nullptr, FO32Poly, nullptr, GO32Poly, NTPOD32Poly, FTPOD32Poly, nullptr, GTPOD32Poly,
      nullptr, FT32Poly, nullptr, GT32Poly, NTPTD32Poly, FTPTD32Poly, nullptr, GTPTD32Poly,
  };
  for (int type = 0; type < 32; ++type) {
    EXPECT_EQ(polyFillers[type], fillers[type] != nullptr ? fillers[type] : badPolyType) << type;
  }
}

TEST(PolyFillers, FacesWithNeitherColourNorTextureAreReportedAndNotDrawn) {
  std::vector<uint32_t> frame(16 * 16, 0x123456);
  setRenderTarget(16, 16, frame.data());
  SPolyParm parm{};
  // Point 0 stays at (0, 0) from the value initialisation. The three points enclose a real area,
  // so an unchanged frame means the call refused to draw, not that there was nothing to fill.
  parm.numPoints = 3;
  parm.points[1] = {0, 8 << 16};
  parm.points[2] = {8 << 16, 8 << 16};
  for (int type : {16, 24}) {
    testing::internal::CaptureStdout();
    polyFillers[type](parm);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error : illegal poly type\n") << type;
  }
  EXPECT_EQ(frame, std::vector<uint32_t>(16 * 16, 0x123456));
}

// Pairs a patch set with the address range of the loop it belongs to; end is exclusive. In the
// texture cases the name is more than a label, as its fifth letter tells the texel depth.
struct SPatchSetCase {
  const char* name;
  const SSMData* set;
  const void* code;
  const unsigned char* end;
};

// Turns a routine into a plain address that can be compared with sites, a conversion C++ supports
// only conditionally.
const void* code(void (*routine)(const SSpanChunk*)) {
  return reinterpret_cast<const void*>(routine);
}

const SPatchSetCase textureSets[] = {
    {"NTPOP32Poly", &smTexNTPOP32Poly, code(NTPOP32Loop), NTPOP32LoopEnd},
    {"FTPOP32Poly", &smTexFTPOP32Poly, code(FTPOP32Loop), FTPOP32LoopEnd},
    {"GTPOP32Poly", &smTexGTPOP32Poly, code(GTPOP32Loop), GTPOP32LoopEnd},
    {"NTPOD32Poly", &smTexNTPOD32Poly, code(NTPOD32Loop), NTPOD32LoopEnd},
    {"FTPOD32Poly", &smTexFTPOD32Poly, code(FTPOD32Loop), FTPOD32LoopEnd},
    {"GTPOD32Poly", &smTexGTPOD32Poly, code(GTPOD32Loop), GTPOD32LoopEnd},
    {"NTPTP32Poly", &smTexNTPTP32Poly, code(NTPTP32Loop), NTPTP32LoopEnd},
    {"FTPTP32Poly", &smTexFTPTP32Poly, code(FTPTP32Loop), FTPTP32LoopEnd},
    {"GTPTP32Poly", &smTexGTPTP32Poly, code(GTPTP32Loop), GTPTP32LoopEnd},
    {"NTPTD32Poly", &smTexNTPTD32Poly, code(NTPTD32Loop), NTPTD32LoopEnd},
    {"FTPTD32Poly", &smTexFTPTD32Poly, code(FTPTD32Loop), FTPTD32LoopEnd},
    {"GTPTD32Poly", &smTexGTPTD32Poly, code(GTPTD32Loop), GTPTD32LoopEnd},
};

const SPatchSetCase blendSets[] = {
    {"NTPTP32Poly", &smTransNTPTP32Poly, code(NTPTP32Loop), NTPTP32LoopEnd},
    {"FTPTP32Poly", &smTransFTPTP32Poly, code(FTPTP32Loop), FTPTP32LoopEnd},
    {"GTPTP32Poly", &smTransGTPTP32Poly, code(GTPTP32Loop), GTPTP32LoopEnd},
    {"FT32Poly", &smTransFT32Poly, code(FT32Loop), FT32LoopEnd},
    {"GT32Poly", &smTransGT32Poly, code(GT32Loop), GT32LoopEnd},
    {"NTPTD32Poly", &smTransNTPTD32Poly, code(NTPTD32Loop), NTPTD32LoopEnd},
    {"FTPTD32Poly", &smTransFTPTD32Poly, code(FTPTD32Loop), FTPTD32LoopEnd},
    {"GTPTD32Poly", &smTransGTPTD32Poly, code(GTPTD32Loop), GTPTD32LoopEnd},
};

const unsigned char* bytes(const void* site) { return static_cast<const unsigned char*>(site); }

// Four bytes from the site must lie within the loop, enough for a 32-bit immediate or the low half
// of a 64-bit one. ASSERT_NE requires the function to return void.
void expectInside(const SPatchSetCase& c, const void* site, const char* member) {
  ASSERT_NE(site, nullptr) << c.name << " " << member;
  EXPECT_GE(bytes(site), bytes(c.code)) << c.name << " " << member;
  EXPECT_LE(bytes(site) + 4, c.end) << c.name << " " << member;
}

// shr of a 64-bit register by an immediate: REX.W C1 /5 ib, the site being the count.
void expectShiftCount(const SPatchSetCase& c, const void* site, const char* member) {
  expectInside(c, site, member);
  const unsigned char* at = bytes(site);
  // The masks leave the register open: 0x48 to 0x4F all carry REX.W, and 0xE8 to 0xEF are /5 with
  // a register operand.
  EXPECT_TRUE((at[-3] & 0xF8) == 0x48 && at[-2] == 0xC1 && (at[-1] & 0xF8) == 0xE8)
      << c.name << " " << member;
}

// and of a 32-bit register with a 32-bit immediate: 81 /4 id.
void expectMask(const SPatchSetCase& c, const void* site, const char* member) {
  expectInside(c, site, member);
  const unsigned char* at = bytes(site);
  // The short form for eax, opcode 25, has no ModRM byte and does not match, so the loops need the
  // 81 form here.
  EXPECT_TRUE(at[-2] == 0x81 && (at[-1] & 0xF8) == 0xE0) << c.name << " " << member;
}

// movabs: REX.W B8+r io, the site being the low half of the 64-bit immediate.
void expectAddress(const SPatchSetCase& c, const void* site, const char* member) {
  expectInside(c, site, member);
  const unsigned char* at = bytes(site);
  // 0x48 and 0x49 differ only in the bit that selects r8 to r15.
  EXPECT_TRUE((at[-2] & 0xFE) == 0x48 && (at[-1] & 0xF8) == 0xB8) << c.name << " " << member;
}

TEST(PatchSets, TextureSitesAreTheImmediatesOfTheirOwnFillersLoop) {
  for (const SPatchSetCase& c : textureSets) {
    // The cast is unchecked, so textureSets may list only STextureSMData objects.
    const auto& set = static_cast<const STextureSMData&>(*c.set);
    // A P here marks 8-bit texels, whose loop has an eighth site, texels8; the D fillers have
    // seven.
    bool eightBit = c.name[4] == 'P';
    EXPECT_EQ(set.code, c.code) << c.name;
    EXPECT_EQ(set.count, eightBit ? 8 : 7) << c.name;
    expectShiftCount(c, set.shiftU1, "shiftU1");
    expectShiftCount(c, set.shiftV1, "shiftV1");
    expectShiftCount(c, set.shiftU2, "shiftU2");
    expectShiftCount(c, set.shiftV2, "shiftV2");
    expectMask(c, set.mask1, "mask1");
    expectMask(c, set.mask2, "mask2");
    expectAddress(c, set.base, "base");
    if (eightBit) {
      expectAddress(c, set.texels8, "texels8");
    } else {
      EXPECT_EQ(set.texels8, nullptr) << c.name;
    }
    // The first pixel's index comes before the loop that computes all the others.
    EXPECT_LT(bytes(set.shiftU1), bytes(set.shiftU2)) << c.name;
    EXPECT_LT(bytes(set.shiftV1), bytes(set.shiftU2)) << c.name;
    EXPECT_LT(bytes(set.mask1), bytes(set.shiftU2)) << c.name;
    EXPECT_LT(bytes(set.shiftV2), bytes(set.mask2)) << c.name;
  }
}

TEST(PatchSets, BlendSitesAreTheImmediatesOfTheirOwnFillersLoop) {
  for (const SPatchSetCase& c : blendSets) {
    const auto& set = static_cast<const STransparentSMData&>(*c.set);
    EXPECT_EQ(set.code, c.code) << c.name;
    EXPECT_EQ(set.count, 3) << c.name;
    expectAddress(c, set.redSite, "redSite");
    expectAddress(c, set.greenSite, "greenSite");
    expectAddress(c, set.blueSite, "blueSite");
  }
}

TEST(PatchSets, TheUntexturedOpaqueFillersHaveNone) {
  for (const SPatchSetCase& c : textureSets) EXPECT_NE(c.set->code, code(GO32Loop)) << c.name;
  for (const SPatchSetCase& c : blendSets) EXPECT_NE(c.set->code, code(GO32Loop)) << c.name;
}

TEST(PatchSets, AssignSitesCopiesTheSitesInMarkerOrder) {
  unsigned char code[16] = {};
  STextureSMData texture(code, code + 16, 7);
  STransparentSMData blend(code, code + 16, 3);
  // Only the addresses matter, not the bytes. The blend sites start at 10 so that they cannot be
  // mistaken for the texture's 0 to 6.
  for (int i = 0; i < 7; ++i) texture.sites[i] = code + i;
  for (int i = 0; i < 3; ++i) blend.sites[i] = code + 10 + i;
  EXPECT_EQ(texture.assignSites(), 7);
  EXPECT_EQ(blend.assignSites(), 3);
  void* expected[8] = {texture.shiftU1, texture.shiftV1, texture.shiftU2, texture.shiftV2,
                       texture.mask1,   texture.mask2,   texture.base,    texture.texels8};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(expected[i], code + i) << i;
  EXPECT_EQ(texture.texels8, nullptr);
  EXPECT_EQ(blend.redSite, code + 10);
  EXPECT_EQ(blend.greenSite, code + 11);
  EXPECT_EQ(blend.blueSite, code + 12);
}

}  // namespace
