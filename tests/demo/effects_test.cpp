#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "demo/bump.h"
#include "demo/fade.h"

namespace {

TEST(Fade, TablesAtTheirLevels) {
  struct {
    float level;
    int at0, at128, at255;
  } cases[] = {
      {1.0f, 255, 255, 255}, {0.5f, 127, 191, 255}, {0.0f, 0, 128, 255},  {-0.0f, 0, 128, 255},
      {-0.5f, 0, 64, 127},   {-1.0f, 0, 0, 0},      {0.1f, 25, 140, 255},
  };
  for (auto c : cases) {
    BuildFadeTable(c.level);
    EXPECT_EQ(fadeTable[0], c.at0) << c.level;
    EXPECT_EQ(fadeTable[128], c.at128) << c.level;
    EXPECT_EQ(fadeTable[255], c.at255) << c.level;
  }
  // The last fade-in level, a little above 0, maps every value to itself.
  BuildFadeTable(static_cast<float>(1.0 - 10 * 0.1));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(fadeTable[i], i);
}

TEST(Fade, MapsTheThreeColourBytesOfEveryPixel) {
  std::vector<std::uint32_t> frame(76800, 0x80FF4020);
  BuildFadeTable(-0.5f);
  ApplyFade(frame.data());
  EXPECT_EQ(frame[0] & 0xFFFFFF, 0x7F2010u);
  EXPECT_EQ(frame[76799] & 0xFFFFFF, 0x7F2010u);
}

class Bump : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tables of the set-up without its picture file: a flat height picture.
    bumpBlock = static_cast<unsigned char*>(std::calloc(589824, 1));
    ringTable = static_cast<unsigned char*>(std::calloc(640 * 480, 1));
  }
  static void TearDownTestSuite() {
    std::free(bumpBlock);
    std::free(ringTable);
  }
  // A picture of the frame's size, every pixel of height `height`.
  static void flatPicture(unsigned char height) {
    std::vector<unsigned char> heights(76800, height);
    bumpHeightPicture.~CBitmap();
    new (&bumpHeightPicture) CBitmap(320, 240, 8, heights.data(), nullptr);
  }
  static void spot() {
    for (int y = -128; y < 128; ++y)
      for (int x = -128; x < 128; ++x) {
        double r = std::sqrt(x * x + y * y) / 128.0;
        bumpBlock[(y + 128) * 256 + x + 128] =
            r < 1 ? static_cast<unsigned char>(255 * (1 - r)) : 0;
      }
  }
};

TEST_F(Bump, FlatGroundIsLitUnderEachLightAndDarkFarFromIt) {
  spot();
  BuildBumpHeights(0, 0, 0, 0);
  BuildBumpGradients();
  std::vector<std::uint32_t> frame(76800, 0xDEADBEEF);
  // Red at (100, 50), green at (200, 150), blue at (300, 230).
  const int x[3] = {100, 200, 300}, y[3] = {50, 150, 230};
  ShadeBump(frame.data(), x, y);
  // Under a light the map is read at column 128, row 128; a light left of x = 192 reads row 129,
  // since its negative column offset carries into the row half.
  EXPECT_EQ(frame[50 * 320 + 100] >> 16 & 0xFF, bumpBlock[129 * 256 + 128]);
  EXPECT_EQ(frame[50 * 320 + 101] >> 16 & 0xFF, bumpBlock[129 * 256 + 127]);
  EXPECT_EQ(frame[150 * 320 + 200] >> 8 & 0xFF, bumpBlock[128 * 256 + 128]);
  EXPECT_EQ(frame[230 * 320 + 300] & 0xFF, bumpBlock[128 * 256 + 128]);
  // More than 128 pixels away the packed coordinate leaves 0..255: that channel is 0.
  EXPECT_EQ(frame[239 * 320 + 319] >> 16 & 0xFF, 0u);
  EXPECT_EQ(frame[0] & 0xFF, 0u);
  EXPECT_EQ(frame[0] >> 24, 0u);
}

TEST_F(Bump, GradientsPackBelowMinusLeftAndRightMinusAbove) {
  // One raised pixel at (10, 10) of a flat picture.
  bumpHeightPicture.~CBitmap();
  std::vector<unsigned char> heights(76800, 0);
  heights[10 * 320 + 10] = 200;
  new (&bumpHeightPicture) CBitmap(320, 240, 8, heights.data(), nullptr);
  BuildBumpHeights(0, 0, 0, 0);
  BuildBumpGradients();
  const auto* gradients = reinterpret_cast<const std::uint32_t*>(bumpBlock + 196608);
  EXPECT_EQ(gradients[9 * 320 + 10], 100u << 16);  // the pixel below is raised
  EXPECT_EQ(gradients[10 * 320 + 9], 100u);        // the pixel to the right
  EXPECT_EQ(gradients[10 * 320 + 11], static_cast<std::uint32_t>(-(100 << 16)));  // to the left
  EXPECT_EQ(gradients[0], 0u);
  EXPECT_EQ(gradients[76799], 0u);
}

// A picture that ends inside a row: the heights it has are its own plus both ripples, the rest of
// the frame only the ripples.
TEST_F(Bump, HeightsPastAShortPictureAreTheRipplesAlone) {
  for (int j = 0; j < 480; ++j)
    for (int i = 0; i < 640; ++i)
      ringTable[j * 640 + i] = static_cast<unsigned char>((i + 3 * j) % 65);
  struct {
    int width, height;
  } pictures[] = {{100, 37}, {320, 240}, {400, 300}, {0, 0}};
  for (auto picture : pictures) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<unsigned char>(p * 7);
    bumpHeightPicture.~CBitmap();
    new (&bumpHeightPicture) CBitmap(picture.width, picture.height, 8, pixels.data(), nullptr);
    const int a1 = 17, b1 = 5, a2 = 300, b2 = 230;
    BuildBumpHeights(a1, b1, a2, b2);
    const unsigned char* heights = bumpBlock + 65536;
    for (int p = 0; p < 76800; ++p) {
      int x = p % 320, y = p / 320;
      int base = static_cast<std::size_t>(p) < pixels.size() ? pixels[p] >> 1 : 0;
      int expected = base + ringTable[(y + b1) * 640 + x + a1] + ringTable[(y + b2) * 640 + x + a2];
      ASSERT_EQ(heights[p], expected) << picture.width << "x" << picture.height << " at " << p;
    }
  }
  std::memset(ringTable, 0, 640 * 480);
}

// The angle of the effect's waves at a show time, with the figures the effect uses.
double waveAngle(double now) { return now * 2.0 * 3.1415 * 0.0027777777777777775; }

// At 19.6 s: red at (244, 39), green at (41, 172), blue at (244, 99), none near a rounding edge.
constexpr double laterTime = 19.6;

TEST_F(Bump, EachLightStandsWhereItsWavesPutIt) {
  spot();
  flatPicture(0);
  std::vector<std::uint32_t> frame(76800);
  DrawBump(laterTime, frame.data());
  double theta = waveAngle(laterTime);
  auto at = [](double centre, double wave) {
    return static_cast<int>(static_cast<float>(centre + centre * wave));
  };
  const int x[3] = {at(160, std::sin(20 * theta)), at(160, std::sin(30 * theta)),
                    at(160, std::sin(20 * theta))};
  const int y[3] = {at(120, std::cos(30 * theta)), at(120, std::cos(40 * theta)),
                    at(120, std::cos(50 * theta))};
  for (int k = 0; k < 3; ++k) {
    // Only the spot's centre is 255. A light left of x = 192 reads the row below its own.
    int shift = 16 - 8 * k;
    std::vector<int> brightest;
    for (int p = 0; p < 76800; ++p)
      if ((frame[p] >> shift & 0xFF) == 255) brightest.push_back(p);
    int row = y[k] + (x[k] < 192 ? 1 : 0);
    EXPECT_EQ(brightest, std::vector<int>{row * 320 + x[k]}) << "light " << k;
  }
}

// Rippled ground at a later time: the heights follow both ring sets' offsets, and the gradients
// fill rows 1 to 238 only: rows 0 and 239 are never written.
TEST_F(Bump, RipplesMoveWithTimeAndGradientsSkipTheEdgeRows) {
  for (int j = 0; j < 480; ++j)
    for (int i = 0; i < 640; ++i)
      ringTable[j * 640 + i] = static_cast<unsigned char>((i * i + 7 * j) % 65);
  flatPicture(10);
  auto* gradients = reinterpret_cast<std::uint32_t*>(bumpBlock + 196608);
  for (int x = 0; x < 320; ++x) gradients[x] = gradients[239 * 320 + x] = 0xDEADBEEF;
  std::vector<std::uint32_t> frame(76800);
  DrawBump(laterTime, frame.data());

  double theta = waveAngle(laterTime);
  int a1 = static_cast<int>(160 + 160 * std::sin(9 * theta));
  int b1 = static_cast<int>(120 + 120 * std::cos(6 * theta));
  int a2 = static_cast<int>(160 + 160 * std::sin(12 * theta));
  int b2 = static_cast<int>(120 + 120 * std::cos(9 * theta));
  const unsigned char* h = bumpBlock + 65536;
  for (int p = 0; p < 76800; ++p) {
    int x = p % 320, y = p / 320;
    int expected =
        (10 >> 1) + ringTable[(y + b1) * 640 + x + a1] + ringTable[(y + b2) * 640 + x + a2];
    ASSERT_EQ(h[p], expected) << p;
  }
  for (int p = 0; p < 76800; ++p) {
    int y = p / 320;
    std::uint32_t expected = y == 0 || y == 239
                                 ? 0xDEADBEEF
                                 : ((std::uint32_t{h[p + 320]} << 16) + h[p + 1]) -
                                       ((std::uint32_t{h[p - 1]} << 16) + h[p - 320]);
    ASSERT_EQ(gradients[p], expected) << "row " << y << ", column " << p % 320;
  }
  for (int x = 0; x < 320; ++x) gradients[x] = gradients[239 * 320 + x] = 0;
  std::memset(ringTable, 0, 640 * 480);
}

}  // namespace
