#include "pictures/quantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Triplet = std::array<int, 3>;

// The palette is three planes of 256 bytes, so entry(1) reads bytes 1, 257 and 513. The 0xEE
// filling shows which bytes a call left unwritten.
struct Result {
  int ok = 0;
  std::vector<unsigned char> indices;
  std::vector<unsigned char> palette = std::vector<unsigned char>(768, 0xEE);
  Triplet entry(int index) const {
    return {palette[index], palette[256 + index], palette[512 + index]};
  }
};

// The pixel count must be a multiple of lines, because the width comes from an integer division:
// 12 pixels in 3 lines are 4 wide.
Result quantize(const std::vector<Triplet>& pixels, int wanted, int dither, int lines = 1) {
  std::vector<unsigned char> triplets;
  for (const Triplet& pixel : pixels) {
    for (int value : pixel) triplets.push_back(static_cast<unsigned char>(value));
  }
  Result result;
  result.indices.assign(pixels.size(), 0xEE);
  result.ok = quantizeColors(triplets.data(), result.indices.data(), lines,
                             static_cast<int>(pixels.size()) / lines, wanted, dither,
                             result.palette.data());
  return result;
}

std::vector<Triplet> repeat(const Triplet& pixel, int count) {
  return std::vector<Triplet>(count, pixel);
}

std::vector<Triplet> join(std::initializer_list<std::vector<Triplet>> parts) {
  std::vector<Triplet> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Quantizer, OneColourGivesItsCellCentre) {
  for (int dither : {1, 0}) {
    Result result = quantize(repeat({0, 0, 0}, 12), 256, dither, 3);
    ASSERT_EQ(result.ok, 1);
    // A cell covers 8 values per channel and is represented by its lower bound plus 4: 0 to 7 give
    // 4, 16 gives 20, and 255 gives 248 + 4 = 252.
    EXPECT_EQ(result.entry(0), (Triplet{4, 4, 4}));
    EXPECT_EQ(result.indices, std::vector<unsigned char>(12, 0));
  }
}

TEST(Quantizer, FewCellsAreNotFoldedAndComeInTreeOrder) {
  // Each cell keeps its centre; the walk visits child 7 before child 0 at every level.
  Result result = quantize({{0, 0, 0}, {255, 255, 255}, {16, 0, 0}, {7, 3, 1}}, 256, 1);
  ASSERT_EQ(result.ok, 1);
  EXPECT_EQ(result.entry(0), (Triplet{252, 252, 252}));
  EXPECT_EQ(result.entry(1), (Triplet{20, 4, 4}));
  EXPECT_EQ(result.entry(2), (Triplet{4, 4, 4}));
  // The first and last pixels, (0, 0, 0) and (7, 3, 1), fall in the same cell and share index 2.
  EXPECT_EQ(result.indices, (std::vector<unsigned char>{2, 0, 1, 2}));
}

TEST(Quantizer, TheLightestNodeFoldsIntoItsParentFirst) {
  // (8, 0, 0) shares its level-4 parent with black; that parent takes both, weighted by pixels.
  auto pixels = join({repeat({0, 0, 0}, 10), repeat({255, 255, 255}, 12), repeat({8, 0, 0}, 1)});
  for (int dither : {1, 0}) {
    Result result = quantize(pixels, 2, dither);
    ASSERT_EQ(result.ok, 1);
    EXPECT_EQ(result.entry(0), (Triplet{252, 252, 252}));
    // The 5 is half of 11 and rounds the mean: 52 / 11 alone would truncate to 4.
    EXPECT_EQ(result.entry(1), (Triplet{5, 4, 4}));  // (10 * 4 + 12 + 5) / 11
    // Positions 0, 10 and 22 are the first pixels of the three joined runs: black, white and (8,
    // 0, 0).
    EXPECT_EQ(result.indices[0], 1);
    EXPECT_EQ(result.indices[10], 0);
    EXPECT_EQ(result.indices[22], 1);
  }
}

// Two pairs of sibling cells, of 1 and 2 pixels each. The two cells of one pixel weigh the same;
// the dark one comes first in the heap, and a node whose weight equals its child's stays above it,
// so the dark one folds first and its parent then takes its sibling: the dark pair becomes one
// colour, the light pair stays two.
TEST(Quantizer, OfEqualWeightsTheNodeAboveFoldsFirst) {
  auto pixels = join(
      {repeat({0, 0, 0}, 1), repeat({0, 0, 8}, 2), repeat({128, 0, 0}, 1), repeat({128, 0, 8}, 2)});
  Result result = quantize(pixels, 3, 1);
  ASSERT_EQ(result.ok, 1);
  EXPECT_EQ(result.entry(0), (Triplet{132, 4, 12}));
  EXPECT_EQ(result.entry(1), (Triplet{132, 4, 4}));
  EXPECT_EQ(result.entry(2), (Triplet{4, 4, 9}));  // (4 + 2 * 12 + 1) / 3
}

TEST(Quantizer, EqualDistancesGoToTheLowerIndex) {
  Result result = quantize({{16, 0, 0}, {0, 0, 0}}, 256, 1);
  ASSERT_EQ(result.entry(0), (Triplet{20, 4, 4}));
  ASSERT_EQ(result.entry(1), (Triplet{4, 4, 4}));
  // The lookup runs against the two entries of the quantize call above, so no other quantisation
  // may come between them.
  EXPECT_EQ(findNearestColor(12, 0, 0), 0);  // centre 12: 8 from both
  EXPECT_EQ(findNearestColor(3, 0, 0), 1);
}

TEST(Quantizer, DitherCarriesHalfTheErrorAlongTheLineOnlyAndClamps) {
  // Two lines: the error of a line's last pixel does not reach the next line's first one.
  std::vector<Triplet> pixels = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                 {0, 0, 0},       {0, 0, 0},       {0, 0, 0},
                                 {255, 255, 255}, {255, 255, 255}};
  Result result = quantize(pixels, 2, 1, 2);
  ASSERT_EQ(result.ok, 1);
  EXPECT_EQ(result.entry(0), (Triplet{252, 252, 252}));
  EXPECT_EQ(result.entry(1), (Triplet{4, 4, 4}));
  // 255 + 3/2 is clamped to 255; 0 - 4/2 to 0.
  EXPECT_EQ(result.indices, (std::vector<unsigned char>{0, 0, 1, 1, 1, 1, 0, 0}));

  // A carried error moves a pixel across cells: 15 maps to 12 and passes on +1, so the first 7 is
  // looked up as 8 and maps to 12 too; its error of -4 then takes the second 7 back to 5.
  Result carried = quantize({{15, 4, 4}, {7, 4, 4}, {7, 4, 4}}, 256, 1);
  ASSERT_EQ(carried.entry(0), (Triplet{12, 4, 4}));
  ASSERT_EQ(carried.entry(1), (Triplet{4, 4, 4}));
  EXPECT_EQ(carried.indices, (std::vector<unsigned char>{0, 0, 1}));

  // 9 maps to 12 and passes on -3, whose half rounds down to -2: the next 9 is looked up as 7.
  Result odd = quantize({{4, 4, 4}, {9, 4, 4}, {9, 4, 4}}, 256, 1);
  ASSERT_EQ(odd.entry(0), (Triplet{12, 4, 4}));
  ASSERT_EQ(odd.entry(1), (Triplet{4, 4, 4}));
  EXPECT_EQ(odd.indices, (std::vector<unsigned char>{1, 0, 1}));
}

TEST(Quantizer, PaletteEntriesPastTheColoursKeepThePreviousQuantisation) {
  quantize({{0, 0, 0}, {255, 255, 255}, {16, 0, 0}}, 256, 1);
  // The single grey fills entry 0 only; entries 1 and 2 are still those of the three-colour call.
  // Entry 3 is zero as long as no earlier call in the process filled more than three entries, so
  // this test must run before the one with many colours.
  Result result = quantize(repeat({128, 128, 128}, 4), 256, 1);
  EXPECT_EQ(result.entry(0), (Triplet{132, 132, 132}));
  EXPECT_EQ(result.entry(1), (Triplet{20, 4, 4}));
  EXPECT_EQ(result.entry(2), (Triplet{4, 4, 4}));
  EXPECT_EQ(result.entry(3), (Triplet{0, 0, 0}));
}

TEST(Quantizer, ManyColoursReduceToTheWantedCount) {
  std::vector<Triplet> pixels;
  // The multipliers are odd, so each channel runs through all 256 values before the sequence
  // repeats: 256 distinct colours, 16 pixels of each.
  for (int i = 0; i < 64 * 64; ++i) pixels.push_back({i * 7 % 256, i * 13 % 256, i * 29 % 256});
  for (int wanted : {256, 17, 1}) {
    Result result = quantize(pixels, wanted, 1, 64);
    ASSERT_EQ(result.ok, 1);
    int largest = 0;
    for (unsigned char index : result.indices) largest = std::max<int>(largest, index);
    EXPECT_LT(largest, wanted) << wanted;
    // The result may use fewer colours than wanted, within a limit: for 17 the largest index must
    // be at least 12, for 256 at least 192.
    EXPECT_GE(largest, wanted * 3 / 4) << wanted;
  }
}

TEST(Quantizer, RefusesColourCountsOutsideOneTo256) {
  // These are the nearest values outside the range. The untouched 0xEE bytes show that the refusal
  // comes before any output.
  for (int wanted : {0, 257}) {
    Result result = quantize(repeat({1, 2, 3}, 2), wanted, 1);
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(result.indices, std::vector<unsigned char>(2, 0xEE));
    EXPECT_EQ(result.palette, std::vector<unsigned char>(768, 0xEE));
  }
}

}  // namespace
