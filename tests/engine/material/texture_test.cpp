/*
 * Builds small textures from hand-made texel buffers and checks which map they present for
 * drawing. The tests hand malloc'd texels and palettes to a dvkMap, a dvkTexture or
 * dvkTexLibrary::add and do not free them afterwards. For textures with levels, they compare the
 * table levels[log2Width][log2Height] with the sizes that should exist, then call selectMap and
 * check that the texture's own pixels and sizes mirror currentMap. The last tests cover lookup by
 * name and which deliveries the library refuses.
 */
#include "engine/material/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "engine/material/texlib.h"

namespace {

// Buffers handed over to a map come from malloc, as a texture loader's do.
void* solidTexels(int log2Width, int log2Height, std::uint32_t colour) {
  // Sizes are powers of two, so the exponents add up: 8 and 8 give 1 << 16 = 65536 texels, or
  // 262144 bytes.
  std::size_t count = std::size_t{1} << (log2Width + log2Height);
  auto* texels = static_cast<std::uint32_t*>(std::malloc(count * 4));
  for (std::size_t i = 0; i < count; ++i) texels[i] = colour;
  return texels;
}

// All three colour bytes of an entry are equal, so a test using this palette does not depend on
// the order of the channels. The caller hands the 1024 bytes on to a map or to the library.
unsigned char* greyPalette() {
  auto* palette = static_cast<unsigned char*>(std::malloc(1024));
  for (int i = 0; i < 256; ++i) {
    std::memset(palette + 4 * i, i, 3);
    palette[4 * i + 3] = 0;
  }
  return palette;
}

// Counts the filled slots of the whole table; a size for which no level was built is a null
// pointer.
int levelCount(const dvkTexture& texture) {
  int count = 0;
  for (const auto& column : texture.levels) {
    for (const dvkMap* level : column) count += level != nullptr;
  }
  return count;
}

TEST(Map, XrgbTableReadsBlueGreenRedPalettes) {
  auto* palette = static_cast<unsigned char*>(std::calloc(1024, 1));
  const unsigned char entry5[4] = {0x10, 0x20, 0x30, 0x00};
  // Byte 20 is the start of entry 5, at four bytes an entry. calloc leaves the others zero, which
  // is why entry 4 must read as 0 below: an offset error of one entry would show.
  std::memcpy(palette + 20, entry5, 4);
  dvkMap map(std::calloc(4, 1), palette, 1, 1, 8);
  ASSERT_NE(map.xrgbTable, nullptr);
  // The bytes 10 20 30 are blue, green and red in memory, and red moves to bits 16 to 23 of the
  // word.
  EXPECT_EQ(map.xrgbTable[5], 0x00302010u);
  EXPECT_EQ(map.xrgbTable[4], 0u);
  ASSERT_NE(map.palette, nullptr);
  EXPECT_EQ(map.palette[5].red, 0x30);
  EXPECT_EQ(map.palette[5].blue, 0x10);
}

TEST(Map, LookupTableOnlyForEightBitTexels) {
  // With 32-bit texels the palette is still kept, but no lookup table is made from it.
  dvkMap trueColour(solidTexels(1, 1, 0x123456), greyPalette(), 1, 1, 32);
  EXPECT_EQ(trueColour.xrgbTable, nullptr);
  EXPECT_NE(trueColour.palette, nullptr);
  // No colours to look up: every index reads black rather than through a null table.
  dvkMap unpaletted(std::calloc(4, 1), nullptr, 1, 1, 8);
  ASSERT_NE(unpaletted.xrgbTable, nullptr);
  EXPECT_EQ(unpaletted.xrgbTable[200], 0u);
}

TEST(Texture, KeepsTwelveCharactersOfTheName) {
  // The name has 20 characters and the first 12 stay, so the extension is lost as well.
  dvkTexture texture("ABCDEFGHIJKLMNOP.JPG", solidTexels(1, 1, 0), nullptr, 1, 1, 32, false);
  EXPECT_STREQ(texture.name, "ABCDEFGHIJKL");
  // The bytes after the twelfth character must be zero up to the end of the field, not just the
  // terminator.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(texture.name[i], 0);
}

TEST(Texture, WithoutLevelsTheBaseMapStaysCurrent) {
  dvkTexture texture("plain", solidTexels(8, 8, 0x00FF00), nullptr, 8, 8, 32, false);
  EXPECT_EQ(texture.levelsBuilt, 0);
  EXPECT_EQ(levelCount(texture), 0);
  // With levels, a step of 1/64 would take this 256 x 256 texture down to 64 x 64, because 2^6 /
  // 64 is the first product not above 1. Without levels the same call must leave everything at the
  // base map.
  for (double step : {0.0, 1.0 / 64, -0.5, 1e9}) {
    texture.selectMap(step, step);
    EXPECT_EQ(texture.currentMap, texture.baseMap);
    EXPECT_EQ(texture.pixels, texture.baseMap->pixels);
    EXPECT_EQ(texture.log2Width, 8);
  }
  EXPECT_EQ(texture.palette, nullptr);
}

// One call of selectMap and the level it must choose. width and height are exponents that index
// the level table, not texel counts; when width is -1, height is not looked at.
struct Selection {
  double du, dv;
  int width, height;  // -1: the base map
};

TEST(Texture, SelectMapTakesTheLargestLevelAtMostOneTexelPerStep) {
  dvkTexture texture("levels", solidTexels(8, 8, 0x404040), nullptr, 8, 8, 32, true);
  ASSERT_EQ(texture.levelsBuilt, 1);
  // A comparison with NaN is false, so the halving condition fails at once and the side keeps its
  // full size.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Selection cases[] = {
      {1.0 / 256, 1.0 / 64, 8, 6},     // 2^8 * 1/256 is exactly 1: not reduced
      {-1.0 / 256, -1.0 / 64, 8, 6},   // signs do not matter
      {0.0, 0.0, -1, -1},              // the full-size slot is never current
      {1.0 / 256, 1.0 / 256, -1, -1},  //
      {0.01, 0.0, 6, 8},               // 2^7 * 0.01 > 1, 2^6 * 0.01 <= 1
      {1e9, 1e9, 1, 1},                // never below 2 texels
      {nan, nan, -1, -1},
  };
  for (const Selection& c : cases) {
    texture.selectMap(c.du, c.dv);
    const dvkMap* expected = c.width < 0 ? texture.baseMap : texture.levels[c.width][c.height];
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(texture.currentMap, expected) << c.du << ", " << c.dv;
    EXPECT_EQ(texture.pixels, expected->pixels);
    // The texture carries its own copy of the sizes, and these must change together with the pixel
    // pointer: old sizes with new pixels would address texels outside the level.
    EXPECT_EQ(texture.log2Width, expected->log2Width);
    EXPECT_EQ(texture.log2Height, expected->log2Height);
    EXPECT_EQ(texture.bitsPerPixel, 32);
  }
}

// Every step against the rule as written: halve while 2^side * step > 1, down to 2 texels. Steps
// at, just above and just below each power of two, and the ends of the double range.
TEST(Texture, SelectMapFollowsTheHalvingRuleAtEveryPowerOfTwo) {
  // 256 x 8 texels, so the two axes start from different sizes and one step can reduce them by
  // different amounts.
  dvkTexture texture("edges", solidTexels(8, 3, 0x404040), nullptr, 8, 3, 32, true);
  // The reference for one axis. For side 8 and step 0.01 the products are 2.56, 1.28 and 0.64, so
  // it returns 6. Infinity goes down to 1, NaN stays at the full side, and a side of 0 or 1 is
  // returned unchanged.
  auto rule = [](int side, double step) {
    while (side > 1 && std::ldexp(step, side) > 1.0) --side;
    return side;
  };
  std::vector<double> steps = {0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               0.01,
                               0.8 * 0.3f,
                               3.0};
  // The thresholds for side 8 lie at 2^-8 up to 2^-2, so this range goes past them at both ends.
  for (int k = -12; k <= 3; ++k) {
    double power = std::ldexp(1.0, k);
    // The neighbouring doubles catch a comparison that is off by one rounding step, such as >= in
    // place of >. Both are needed, since the exact power must not reduce and the next value up
    // must.
    steps.insert(steps.end(),
                 {power, std::nextafter(power, 0.0), std::nextafter(power, 1e9), power * 1.5});
  }
  for (double du : steps) {
    texture.selectMap(du, du);
    int width = rule(8, std::fabs(du)), height = rule(3, std::fabs(du));
    // A full-size result means the base map, although levels[8][3] is filled as well.
    const dvkMap* expected =
        width == 8 && height == 3 ? texture.baseMap : texture.levels[width][height];
    EXPECT_EQ(texture.currentMap, expected) << du;
  }
}

TEST(Texture, LevelsCoverEveryReducedSizeDownToTwoTexels) {
  dvkTexture texture("square", solidTexels(6, 6, 0x00C08040), nullptr, 6, 6, 32, true);
  // Six widths times six heights, from 2 to 64 texels on each axis; the full size has a slot of
  // its own.
  EXPECT_EQ(levelCount(texture), 36);
  // Goes through the whole table, bounds included, so that a level stored outside the expected
  // block is found too.
  for (int l = 0; l <= dvkTexture::maxLog2Size; ++l) {
    for (int m = 0; m <= dvkTexture::maxLog2Size; ++m) {
      const dvkMap* level = texture.levels[l][m];
      bool expected = l >= 1 && l <= 6 && m >= 1 && m <= 6;
      ASSERT_EQ(level != nullptr, expected) << l << ", " << m;
      // The assertion above has established that this slot should be empty, so there is nothing to
      // look into.
      if (!level) continue;
      EXPECT_EQ(level->log2Width, l);
      EXPECT_EQ(level->log2Height, m);
      EXPECT_EQ(level->xrgbTable, nullptr);
      // A plain colour scales to itself: each level holds its own whole image.
      const auto* texels = static_cast<const std::uint32_t*>(level->pixels);
      for (int i = 0; i < 1 << (l + m); ++i)
        ASSERT_EQ(texels[i], 0x00C08040u) << l << ", " << m << " @" << i;
    }
  }
  // The texture mirrors the base map again after building.
  EXPECT_EQ(texture.currentMap, texture.baseMap);
  EXPECT_EQ(texture.pixels, texture.baseMap->pixels);
}

TEST(Texture, NarrowTexturesGetOnlyTheLevelsThatExist) {
  dvkTexture wide("4x2", solidTexels(2, 1, 0x111111), nullptr, 2, 1, 32, true);
  // The widths 4 and 2 combine with the only height, 2.
  EXPECT_EQ(levelCount(wide), 2);
  EXPECT_NE(wide.levels[2][1], nullptr);
  EXPECT_NE(wide.levels[1][1], nullptr);
  // A step of 100 asks for the smallest level on both axes, here 2 x 2.
  wide.selectMap(100.0, 100.0);
  EXPECT_EQ(wide.currentMap, wide.levels[1][1]);

  // One texel wide: only the full-width column, which selection can reach.
  dvkTexture column("1x8", solidTexels(0, 3, 0x222222), nullptr, 0, 3, 32, true);
  // The heights 8, 4 and 2 at width 1. Halving leaves a side of one texel alone, so selection
  // keeps width index 0 and finds these levels.
  EXPECT_EQ(levelCount(column), 3);
  column.selectMap(100.0, 100.0);
  EXPECT_EQ(column.currentMap, column.levels[0][1]);

  // One texel high: no level at all, so a reduced width falls back to the base map.
  dvkTexture row("8x1", solidTexels(3, 0, 0x333333), nullptr, 3, 0, 32, true);
  EXPECT_EQ(levelCount(row), 0);
  row.selectMap(100.0, 100.0);
  EXPECT_EQ(row.currentMap, row.baseMap);
  // Must stay 3 although the step asked for a width of 2: the sizes describe the map in use, not
  // the one wanted.
  EXPECT_EQ(row.log2Width, 3);
}

TEST(Texture, EightBitLevelsCarryTheirOwnPaletteAndTable) {
  auto* indices = static_cast<unsigned char*>(std::malloc(16 * 16));
  std::memset(indices, 7, 16 * 16);
  auto* palette = static_cast<unsigned char*>(std::calloc(1024, 1));
  const unsigned char entry7[4] = {0x40, 0x80, 0xC0, 0x00};
  // Byte 28 is entry 7, the one index used by all 256 texels. Its bytes are blue 0x40, green 0x80
  // and red 0xC0.
  std::memcpy(palette + 28, entry7, 4);
  dvkTexture texture("indexed", indices, palette, 4, 4, 8, true);
  EXPECT_EQ(levelCount(texture), 16);
  // 16 * 0.25 is 4, 8 * 0.25 is 2 and 4 * 0.25 is 1, so both axes stop at 4 texels. That makes the
  // 16 texels read at the end of this test.
  texture.selectMap(0.25, 0.25);
  ASSERT_EQ(texture.currentMap, texture.levels[2][2]);
  ASSERT_NE(texture.xrgbTable, nullptr);
  ASSERT_NE(texture.currentMap->palette, nullptr);
  const CColor* levelPalette = texture.currentMap->palette;
  // The table and the palette of a level are two forms of the same colours and must agree in all
  // 256 entries, including those no texel uses.
  for (int i = 0; i < 256; ++i) {
    std::uint32_t fromPalette =
        levelPalette[i].red << 16 | levelPalette[i].green << 8 | levelPalette[i].blue;
    ASSERT_EQ(texture.xrgbTable[i], fromPalette) << i;
  }
  // Requantising keeps the colour close, not exact.
  const auto* texels = static_cast<const unsigned char*>(texture.pixels);
  for (int i = 0; i < 16; ++i) {
    std::uint32_t colour = texture.xrgbTable[texels[i]];
    EXPECT_NEAR(colour >> 16 & 0xFF, 0xC0, 8) << i;
    EXPECT_NEAR(colour >> 8 & 0xFF, 0x80, 8) << i;
    EXPECT_NEAR(colour & 0xFF, 0x40, 8) << i;
  }
}

// The libraries delete textures through either base. Under AddressSanitizer the deletes also
// show that the whole object and its texels go.
TEST(Texture, DeletesWholeThroughEitherBase) {
  // Deleting through a base pointer is undefined without a virtual destructor, so this is settled
  // at compile time before the deletes run.
  static_assert(std::has_virtual_destructor_v<dvkMap> && std::has_virtual_destructor_v<bsItem>);
  dvkMap* asMap = new dvkTexture("map", solidTexels(3, 3, 0), nullptr, 3, 3, 32, true);
  delete asMap;
  bsItem* asItem = new dvkTexture("item", solidTexels(3, 3, 0), nullptr, 3, 3, 32, true);
  delete asItem;
}

TEST(TexLibrary, FindsOnTwelveCharactersCaseSensitive) {
  dvkTexLibrary library;
  dvkTexture* first =
      library.add("WOODPANEL001.JPG", solidTexels(1, 1, 0), nullptr, 1, 1, 32, false);
  dvkTexture* second = library.add("stone.gif", solidTexels(1, 1, 0), nullptr, 1, 1, 32, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(library.count, 2u);
  // "WOODPANEL001" is exactly 12 characters long, so any extension after it is cut off on both
  // sides of the comparison. The shorter "WOODPANEL" must not match: a common beginning is not
  // enough.
  EXPECT_EQ(library.find("WOODPANEL001.GIF"), first);
  EXPECT_EQ(library.find("WOODPANEL001"), first);
  EXPECT_EQ(library.find("stone.gif"), second);
  EXPECT_EQ(library.find("STONE.GIF"), nullptr);
  EXPECT_EQ(library.find("WOODPANEL"), nullptr);
  // No check for duplicates: the first of the same name wins.
  library.add("stone.gif", solidTexels(1, 1, 0), nullptr, 1, 1, 32, false);
  EXPECT_EQ(library.count, 3u);
  EXPECT_EQ(library.find("stone.gif"), second);
}

// One call of add. pixels and palette say whether a buffer is passed at all, and accepted whether
// a texture must come back.
struct Delivery {
  const char* what;
  bool pixels, palette;
  int log2Width, log2Height, bitsPerPixel;
  bool accepted;
};

TEST(TexLibrary, RefusesWhatTheLevelTableAndFillersCannotHold) {
  const Delivery cases[] = {
      {"32-bit", true, false, 3, 2, 32, true},
      {"32-bit with palette", true, true, 3, 2, 32, true},
      {"8-bit with palette", true, true, 3, 2, 8, true},
      {"largest", true, false, 10, 0, 32, true},
      {"no pixels", false, false, 3, 2, 32, false},
      {"8-bit without palette", true, false, 3, 2, 8, false},
      {"16-bit", true, false, 3, 2, 16, false},
      {"depth 0", true, false, 3, 2, 0, false},
      {"width 2^11", true, false, 11, 0, 32, false},
      {"height 2^11", true, false, 0, 11, 32, false},
      {"negative width", true, false, -1, 2, 32, false},
      {"negative height", true, false, 2, -1, 32, false},
  };
  for (const Delivery& c : cases) {
    // A fresh library for each case, so the count afterwards can only be 0 or 1.
    dvkTexLibrary library;
    // Sized for the largest accepted case; refused buffers are freed (the leak checker tells).
    void* pixels = c.pixels ? std::calloc(1024, 4) : nullptr;
    dvkTexture* texture = library.add("t", pixels, c.palette ? greyPalette() : nullptr, c.log2Width,
                                      c.log2Height, c.bitsPerPixel, true);
    EXPECT_EQ(texture != nullptr, c.accepted) << c.what;
    EXPECT_EQ(library.count, c.accepted ? 1u : 0u) << c.what;
  }
}

}  // namespace
