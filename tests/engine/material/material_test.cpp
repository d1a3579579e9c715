/*
 * Checks the blend tables of shading data, and the material library that hands out materials and
 * textures by name. The shading tests read single table entries and confirm that a refused factor
 * changes nothing. The library tests follow a name through lookup, creation and the default
 * fallback, then through texture loading and the assignment of textures to map slots. The texture
 * tests share one global log: a fake loader reads its instructions from it and records its calls
 * there, and the fixture resets it before each test. Textures have to be loaded before they are
 * assigned, because assignment only looks them up.
 */
#include "engine/material/material.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/material/matlib.h"

namespace {

// One table lookup: the factor t the table is built with, the row, the column and the byte
// expected there.
struct BlendEntry {
  double t;
  int destination, source, expected;
};

TEST(ShadingData, BlendTableRowIsDestinationColumnIsSource) {
  // The table is not symmetric, which is what pins the index order: at t = 0.5, row 0 column 100
  // holds 68 while row 100 column 0 holds 53. Swapping row and column would fail both.
  const BlendEntry cases[] = {
      {0.5, 0, 100, 68},    {0.5, 100, 0, 53}, {0.5, 200, 200, 244}, {0.5, 255, 255, 255},
      {0.33, 128, 64, 100},  // source weight interpolated between 0.824 and 0.788
      {1.0, 100, 0, 100},   {1.0, 0, 100, 3},  {1.0, 255, 255, 255},  // last curve entry, no read
                                                                      // past it
  };
  for (const BlendEntry& c : cases) {
    dvkShadingData shading(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.0);
    // A return of 0 means the table was built. This has to be fatal, since the lookup below reads
    // through the pointer.
    ASSERT_EQ(shading.buildBlendTable(c.t), 0) << c.t;
    ASSERT_NE(shading.blendTable, nullptr);
    EXPECT_EQ(shading.transparency, c.t);
    EXPECT_EQ(shading.blendTable[c.destination * 256 + c.source], c.expected)
        << "t " << c.t << " [" << c.destination << "][" << c.source << "]";
  }
}

// Zero is refused too, with either sign, so the accepted range is above 0 up to and including 1.
// NaN is listed because it compares false with everything, and a check written only as "too small
// or too large" would let it pass.
TEST(ShadingData, RefusesFactorsOutsideZeroToOneKeepingTheOldTable) {
  dvkShadingData opaque(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.0);
  dvkShadingData blended(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.5);
  ASSERT_NE(blended.blendTable, nullptr);
  // Keeping the address shows that a refused call leaves the same block in place and does not
  // rebuild an equal one.
  unsigned char* table = blended.blendTable;
  for (double t : {0.0, -0.0, -0.25, 1.5, 1.0000001, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(opaque.buildBlendTable(t), 1) << t;
    EXPECT_EQ(opaque.blendTable, nullptr);
    EXPECT_EQ(opaque.transparency, 0.0);
    EXPECT_EQ(blended.buildBlendTable(t), 1) << t;
    EXPECT_EQ(blended.blendTable, table);
    EXPECT_EQ(blended.transparency, 0.5);
  }
}

TEST(ShadingData, RebuildingReplacesTheTable) {
  dvkShadingData shading(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.5);
  ASSERT_EQ(shading.buildBlendTable(1.0), 0);
  EXPECT_EQ(shading.transparency, 1.0);
  // Row 100, column 0 is 53 in a table for 0.5 and 100 in one for 1.0, so this entry tells a
  // rebuilt table from a stale one.
  EXPECT_EQ(shading.blendTable[100 * 256], 100);
}

TEST(ShadingData, ConstructorAppliesTheExponentRuleAndOnlyANonZeroTransparency) {
  dvkShadingData half(dvkColorRec(1, 2, 3), dvkColorRec(4, 5, 6), dvkColorRec(7, 8, 9), 0.5, 0.71,
                      0.0);
  // The exponent is derived from the fourth argument and not stored as given: 0.5 gives 11 and 1.0
  // gives 21 below, both fitting 1 + 20 * x.
  EXPECT_EQ(half.exponent, 11.0);
  EXPECT_EQ(half.strength, 0.71);
  EXPECT_EQ(half.blendTable, nullptr);
  EXPECT_EQ(half.ambient.red, 1);
  EXPECT_EQ(half.diffuse.green, 5);
  EXPECT_EQ(half.specular.blue, 9);
  // Negative zero compares equal to zero, so it counts as no transparency and no table is built.
  dvkShadingData negativeZero(dvkColorRec(), dvkColorRec(), dvkColorRec(), 1.0, 0.0, -0.0);
  EXPECT_EQ(negativeZero.exponent, 21.0);
  EXPECT_EQ(negativeZero.blendTable, nullptr);
  // A non-zero factor above 1 is refused in the constructor as well, leaving the object without a
  // table.
  dvkShadingData tooMuch(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 1.5);
  EXPECT_EQ(tooMuch.blendTable, nullptr);
  dvkShadingData glass(dvkColorRec(), dvkColorRec(), dvkColorRec(), 0.0, 0.0, 0.33);
  ASSERT_NE(glass.blendTable, nullptr);
  EXPECT_EQ(glass.blendTable[128 * 256 + 64], 100);
}

// The state of a newly created material. Its exponent is 1, not 0, so a check for all-zero shading
// data would be wrong.
void expectBlank(const dvkMaterial& material) {
  EXPECT_EQ(material.shading, 0);
  EXPECT_EQ(material.mapping, 0);
  EXPECT_EQ(material.flags, 0u);
  const dvkShadingData& shading = material.shadingData;
  EXPECT_EQ(shading.exponent, 1.0);
  EXPECT_EQ(shading.strength, 0.0);
  EXPECT_EQ(shading.blendTable, nullptr);
  for (const dvkColorRec* colour : {&shading.ambient, &shading.diffuse, &shading.specular}) {
    // Compares all four bytes of the record, including the one that the three named channels do
    // not cover.
    EXPECT_EQ(std::memcmp(colour, "\0\0\0\0", 4), 0);
  }
  EXPECT_EQ(material.maps.texture, nullptr);
  EXPECT_EQ(material.maps.reflection, nullptr);
  EXPECT_EQ(material.maps.bump, nullptr);
}

TEST(MatLibrary, FindFallsBackToTheDefaultMaterial) {
  dvkMatLibrary library(nullptr);
  dvkMaterial* found = library.find("anything");
  ASSERT_EQ(found, library.defaultMaterial);
  EXPECT_STREQ(found->name, "$$DEFAULT");
  EXPECT_EQ(found->shading, 2);
  EXPECT_EQ(found->mapping, 0);
  EXPECT_EQ(found->flags, 0u);
  const dvkShadingData& shading = found->shadingData;
  // The length is given explicitly because the expected bytes contain a zero, at which a string
  // comparison would stop.
  EXPECT_EQ(std::memcmp(&shading.ambient, "\xB2\0\xB2\xB2", 4), 0);
  EXPECT_EQ(std::memcmp(&shading.diffuse, "\xB2\0\xB2\xB2", 4), 0);
  EXPECT_EQ(std::memcmp(&shading.specular, "\xFF\0\xFF\xFF", 4), 0);
  EXPECT_EQ(shading.exponent, 11.0);
  EXPECT_EQ(shading.strength, 0.71);
  EXPECT_EQ(shading.blendTable, nullptr);
  // The default material is not counted as an entry, so a failed lookup leaves the library empty.
  EXPECT_EQ(library.count, 0u);
  EXPECT_EQ(library.find("$$DEFAULT"), library.defaultMaterial);
}

TEST(MatLibrary, GetMaterialCreatesOnceAndNeverHandsOutTheDefault) {
  dvkMatLibrary library(nullptr);
  dvkMaterial* wood = library.getMaterial("WOOD");
  expectBlank(*wood);
  EXPECT_STREQ(wood->name, "WOOD");
  EXPECT_EQ(library.getMaterial("WOOD"), wood);
  EXPECT_EQ(library.count, 1u);
  // Names are case-sensitive: "wood" becomes a second entry.
  EXPECT_NE(library.getMaterial("wood"), wood);
  EXPECT_EQ(library.count, 2u);
  EXPECT_EQ(library.find("WOOD"), wood);

  // Asking to create the default's name yields an ordinary blank entry. From then on find returns
  // that entry, since the library's own entries come before the fallback, while the default itself
  // keeps its shading of 2.
  dvkMaterial* named = library.getMaterial("$$DEFAULT");
  EXPECT_NE(named, library.defaultMaterial);
  expectBlank(*named);
  EXPECT_EQ(library.find("$$DEFAULT"), named);
  EXPECT_EQ(library.count, 3u);
  EXPECT_EQ(library.defaultMaterial->shading, 2);
}

TEST(MatLibrary, OverlongNamesAreCutAndStillMatch) {
  dvkMatLibrary library(nullptr);
  std::string longName(300, 'x');
  dvkMaterial* material = library.getMaterial(longName.c_str());
  EXPECT_EQ(std::strlen(material->name), std::size_t{dvkMaterial::nameLength});
  EXPECT_EQ(library.getMaterial(longName.c_str()), material);
  // The name looked up is cut like the stored one, so names differing only past nameLength are the
  // same material. Without that cut, the second getMaterial call above would miss its entry and
  // add a duplicate.
  EXPECT_EQ(library.find((longName + "y").c_str()), material);
  EXPECT_EQ(library.count, 1u);
}

// A loader that records its calls and delivers a 4 x 4 texture of one colour.
struct LoaderLog {
  int calls = 0;
  std::string lastName;
  bool presetsSeen = true;
  char setBuildLevels = -1;  // -1 leaves the flag untouched
  // Applied to the outputs after a good delivery, to break the contract.
  void (*spoil)(void** pixels, unsigned char** palette, int* log2Width, int* log2Height,
                int* bitsPerPixel) = nullptr;
  // When false, the loader returns 1 before it touches pixels, palette, sizes or depth.
  bool deliver = true;
};
// Global because the loader signature has no parameter through which a test could pass its own
// state.
LoaderLog loaderLog;

int recordingLoader(const char* name, void** pixels, unsigned char** palette, int* log2Width,
                    int* log2Height, int* bitsPerPixel, char* buildLevels) {
  ++loaderLog.calls;
  loaderLog.lastName = name;
  // Once false it stays false, so a single check at the end of a test covers every call made so
  // far.
  loaderLog.presetsSeen =
      loaderLog.presetsSeen && *pixels == nullptr && *palette == nullptr && *buildLevels == 1;
  if (loaderLog.setBuildLevels >= 0) *buildLevels = loaderLog.setBuildLevels;
  if (!loaderLog.deliver) return 1;
  // Sixteen texels of four bytes, matching the log2 sizes of 2 and 2 reported below.
  auto* texels = static_cast<std::uint32_t*>(std::malloc(16 * 4));
  for (int i = 0; i < 16; ++i) texels[i] = 0x00102030;
  *pixels = texels;
  *palette = nullptr;
  *log2Width = 2;
  *log2Height = 2;
  *bitsPerPixel = 32;
  // Runs last, on an otherwise valid delivery, so each case breaks just the outputs it changes.
  if (loaderLog.spoil) loaderLog.spoil(pixels, palette, log2Width, log2Height, bitsPerPixel);
  return 0;
}

class MatLibraryTextures : public ::testing::Test {
 protected:
  // The log outlives each fixture, so counts and spoilers from an earlier test would leak into the
  // next one.
  void SetUp() override { loaderLog = LoaderLog(); }
  dvkMatLibrary library{recordingLoader};
};

TEST_F(MatLibraryTextures, OneLoaderCallPerTwelveCharacterName) {
  dvkTexture* first = library.getTexture("BRICKWALL001.JPG");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(loaderLog.calls, 1);
  EXPECT_EQ(loaderLog.lastName, "BRICKWALL001.JPG");
  EXPECT_TRUE(loaderLog.presetsSeen);
  // "BRICKWALL001" is exactly twelve characters, so the extension falls outside the compared part
  // and all three spellings find one texture. The loader still received the full name of the first
  // request.
  EXPECT_EQ(library.getTexture("BRICKWALL001.GIF"), first);
  EXPECT_EQ(library.getTexture("BRICKWALL001"), first);
  EXPECT_EQ(loaderLog.calls, 1);
  // Two materials naming the same map share its one texture.
  dvkMaterial* a = library.getMaterial("A");
  dvkMaterial* b = library.getMaterial("B");
  library.setMaps(a, "BRICKWALL001.JPG", nullptr, nullptr);
  library.setMaps(b, "BRICKWALL001.TGA", nullptr, nullptr);
  EXPECT_EQ(a->maps.texture, first);
  EXPECT_EQ(b->maps.texture, first);

  // Case counts within those twelve characters, so this is a new texture and a second loader call.
  EXPECT_NE(library.getTexture("brickwall001.jpg"), first);
  EXPECT_EQ(loaderLog.calls, 2);
  EXPECT_EQ(library.textures.count, 2u);
}

TEST_F(MatLibraryTextures, BuildLevelsFlagIsPresetToOne) {
  dvkTexture* untouched = library.getTexture("untouched");
  ASSERT_NE(untouched, nullptr);
  EXPECT_EQ(untouched->levelsBuilt, 1);
  // With the flag left at its preset of 1 the further levels exist; a loader that clears it, as
  // below, gets a texture without them.
  EXPECT_NE(untouched->levels[1][1], nullptr);
  loaderLog.setBuildLevels = 0;
  dvkTexture* plain = library.getTexture("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->levelsBuilt, 0);
  EXPECT_EQ(plain->levels[1][1], nullptr);
}

TEST_F(MatLibraryTextures, SetMapsFillsOnlyNamedSlots) {
  dvkTexture* wood = library.getTexture("wood.jpg");
  dvkTexture* sky = library.getTexture("sky.jpg");
  dvkMaterial* material = library.getMaterial("M");
  library.setMaps(material, "wood.jpg", "sky.jpg", "wood.jpg");
  EXPECT_EQ(material->maps.texture, wood);
  EXPECT_EQ(material->maps.reflection, sky);
  EXPECT_EQ(material->maps.bump, wood);
  // A null name leaves its slot alone, while a name with no loaded texture clears the slot:
  // reflection loses sky, the other two keep wood.
  library.setMaps(material, nullptr, "unknown.jpg", nullptr);
  EXPECT_EQ(material->maps.texture, wood);
  EXPECT_EQ(material->maps.reflection, nullptr);
  EXPECT_EQ(material->maps.bump, wood);
  // It never loads.
  EXPECT_EQ(loaderLog.calls, 2);
}

// One way to break a delivery. The text serves both as the texture name and as the failure
// message; the names differ within their first twelve characters, so no case can find another's
// entry.
struct Spoiling {
  const char* what;
  void (*spoil)(void**, unsigned char**, int*, int*, int*);
};

TEST_F(MatLibraryTextures, ContractBreachesMakeNoTexture) {
  const Spoiling cases[] = {
      {"null pixels",
       [](void** p, unsigned char**, int*, int*, int*) {
         // Freed before the pointer is cleared, because afterwards nothing would hold the address
         // of the block.
         std::free(*p);
         *p = nullptr;
       }},
      {"width 2^11", [](void**, unsigned char**, int* w, int*, int*) { *w = 11; }},
      {"negative height", [](void**, unsigned char**, int*, int* h, int*) { *h = -1; }},
      {"24-bit", [](void**, unsigned char**, int*, int*, int* d) { *d = 24; }},
      {"8-bit without palette", [](void**, unsigned char**, int*, int*, int* d) { *d = 8; }},
  };
  for (const Spoiling& c : cases) {
    loaderLog.spoil = c.spoil;
    EXPECT_EQ(library.getTexture(c.what), nullptr) << c.what;
  }
  // Refused deliveries leave no entry behind, not even an empty one.
  EXPECT_EQ(library.textures.count, 0u);
  // A loader that sets nothing hands over only the presets, which are refused.
  loaderLog.spoil = nullptr;
  loaderLog.deliver = false;
  EXPECT_EQ(library.getTexture("nothing"), nullptr);
  EXPECT_EQ(library.textures.count, 0u);
  // The material then draws untextured.
  dvkMaterial* material = library.getMaterial("M");
  library.setMaps(material, "nothing", nullptr, nullptr);
  EXPECT_EQ(material->maps.texture, nullptr);
}

// A null loader is allowed: a texture request returns null and adds nothing to the library.
TEST(MatLibrary, WithoutALoaderNoTextureIsMade) {
  dvkMatLibrary library(nullptr);
  EXPECT_EQ(library.getTexture("wood.jpg"), nullptr);
  EXPECT_EQ(library.textures.count, 0u);
}

}  // namespace
