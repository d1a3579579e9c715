#include "pictures/rescaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct PlaneDeleter {
  void operator()(SPlane* plane) const { freePlane(plane); }
};
using Plane = std::unique_ptr<SPlane, PlaneDeleter>;

Plane planeOf(int width, int height, const std::vector<int>& values) {
  Plane plane(newPlane(width, height));
  for (int i = 0; i < width * height; ++i) plane->data[i] = static_cast<unsigned char>(values[i]);
  return plane;
}

std::vector<int> valuesOf(const SPlane& plane) {
  return std::vector<int>(plane.data, plane.data + plane.width * plane.height);
}

// One row of `width` samples zoomed to `targetWidth`.
std::vector<int> zoomRow(const std::vector<int>& row, int targetWidth) {
  Plane source = planeOf(static_cast<int>(row.size()), 1, row);
  Plane target(newPlane(targetWidth, 1));
  EXPECT_EQ(zoomPlane(target.get(), source.get()), 0);
  return valuesOf(*target);
}

TEST(Rescaler, MitchellWeights) {
  struct Case {
    double x, weight;
  } cases[] = {{0.0, 8.0 / 9.0}, {1.0, 1.0 / 18.0}, {-1.0, 1.0 / 18.0}, {2.0, 0.0},
               {-2.5, 0.0},      {0.5, 0.5347},     {-0.5, 0.5347},     {1.5, -0.0347}};
  for (auto c : cases) EXPECT_NEAR(mitchellFilter(c.x), c.weight, 0.00005) << c.x;
}

TEST(Rescaler, SameSizeCopies) {
  std::vector<int> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Plane source = planeOf(4, 3, values);
  Plane target(newPlane(4, 3));
  EXPECT_EQ(zoomPlane(target.get(), source.get()), 0);
  EXPECT_EQ(valuesOf(*target), values);
}

TEST(Rescaler, DoublingWidthWeighsTheNeighboursAndTruncates) {
  // An impulse of 255 at column 4: column 8 sits on it (8/9), 7 and 9 take 0.5347 of it, 6 and 10
  // 1/18, and 5 and 11 a negative weight, clamped to 0.
  std::vector<int> impulse(10, 0);
  impulse[4] = 255;
  std::vector<int> expected(20, 0);
  expected[8] = 226;
  expected[7] = expected[9] = 136;
  expected[6] = expected[10] = 14;
  EXPECT_EQ(zoomRow(impulse, 20), expected);

  // Two neighbours of 255 between them sum to 272.7 at column 9: clamped to 255.
  std::vector<int> pair(10, 0);
  pair[4] = pair[5] = 255;
  EXPECT_EQ(zoomRow(pair, 20)[9], 255);

  // The weights of column 2k, 1/18 + 8/9 + 1/18, make 1: a constant row stays as it is (their
  // sum in doubles lies just above 1, so truncation keeps 90).
  EXPECT_EQ(zoomRow(std::vector<int>(10, 90), 20)[10], 90);
}

TEST(Rescaler, EdgesReflect) {
  // Shrinking 10 to 5, output 0 takes index -2 from column 2 as well as column 2 itself.
  std::vector<int> nearLeft(10, 0);
  nearLeft[2] = 255;
  // Each at distance 2, weight 1/2 x 1/18 at half scale: 255 / 18 = 14.2.
  EXPECT_EQ(zoomRow(nearLeft, 5)[0], 14);

  // Doubling, output 19 reads index 10 as column 9 and index 11 as column 8.
  std::vector<int> nearRight(10, 100);
  nearRight[8] = 200;
  // 400 x (-5/144) + 200 x 77/144 = 93.06.
  EXPECT_EQ(zoomRow(nearRight, 20)[19], 93);
}

TEST(Rescaler, LinesShorterThanTheSupportStayInside) {
  struct Case {
    int width, height, targetWidth, targetHeight;
  } cases[] = {{4, 4, 2, 2}, {4, 4, 1, 1}, {3, 1, 1, 1}, {1, 1, 5, 5}, {1, 3, 7, 1}, {2, 2, 1, 9}};
  for (auto c : cases) {
    Plane source = planeOf(c.width, c.height, std::vector<int>(c.width * c.height, 100));
    Plane target(newPlane(c.targetWidth, c.targetHeight));
    EXPECT_EQ(zoomPlane(target.get(), source.get()), 0);
    for (int value : valuesOf(*target)) {
      EXPECT_GE(value, 95) << c.width << "x" << c.height << " to " << c.targetWidth << "x"
                           << c.targetHeight;
      EXPECT_LE(value, 100);
    }
  }
}

TEST(Rescaler, PlaneAccessorsIgnoreOutsideCoordinates) {
  Plane plane = planeOf(3, 2, {1, 2, 3, 4, 5, 6});
  std::vector<unsigned char> buffer(3, 77);
  getRow(buffer.data(), plane.get(), 2);
  getColumn(buffer.data(), plane.get(), -1);
  EXPECT_EQ(buffer, std::vector<unsigned char>(3, 77));
  getColumn(buffer.data(), plane.get(), 1);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[1], 5);
  putPixel(plane.get(), 3, 0, 9);
  putPixel(plane.get(), 0, -1, 9);
  EXPECT_EQ(valuesOf(*plane), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  Plane other(newPlane(2, 3));
  EXPECT_EQ(copyPlane(other.get(), plane.get()), 1);
  EXPECT_EQ(newPlane(0, 4), nullptr);
}

TEST(Rescaler, WriteCacheForgetsFreedPlanes) {
  SPlane* first = newPlane(4, 4);
  putPixel(first, 1, 0, 7);
  freePlane(first);
  Plane second(newPlane(4, 4));
  putPixel(second.get(), 2, 0, 9);
  EXPECT_EQ(second->data[2], 9);
}

TEST(Rescaler, ThirtyTwoToEightGivesRgbWords) {
  std::vector<std::uint32_t> pixels = {0x00FC0404, 0x00FC0404, 0x0004FC84, 0x0004FC84};
  std::vector<unsigned char> indices(4);
  std::uint32_t palette[256];
  ASSERT_EQ(convert32To8(indices.data(), pixels.data(), 4, palette, 2, 2), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(palette[indices[i]], pixels[i]);
  EXPECT_NE(indices[0], indices[2]);
}

}  // namespace
