/*
 * Checks that pictures of arbitrary size come out of LoadTexture as 32-bit texels with
 * power-of-two sides, and that unusable ones end the program. The fixture gives each test an empty
 * temporary directory and points the global textureDirectory at it, so a test must write its
 * pictures before loading them. Results land in a Delivery, which then owns the pixels.
 */
#include "demo/textures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/run.h"
#include "pictures/fixtures.h"
#include "support/tempdir.h"

namespace {

// The switch upwards comes later than halfway: 409 still goes down to 256 although 512 is closer,
// and 410 goes up. Sides beyond 512 are cut to 512.
TEST(TextureSides, BendToTheNearerPowerOfTwoAtMost512) {
  struct {
    int side, bent;
  } cases[] = {{256, 256}, {1, 1},     {409, 256}, {410, 512},  {102, 64},  {103, 128},
               {320, 256}, {240, 256}, {200, 128}, {1024, 512}, {700, 512}, {3, 2}};
  for (auto c : cases) EXPECT_EQ(BendToPowerOfTwo(c.side), c.bent) << c.side;
}

// The starting values differ from every expected result, so a field that LoadTexture leaves
// unwritten fails its check. The pixels are released with free, so they must come from malloc or
// its kin.
struct Delivery {
  void* pixels = nullptr;
  unsigned char* palette = reinterpret_cast<unsigned char*>(1);
  int log2Width = -1, log2Height = -1, bitsPerPixel = -1;
  char buildLevels = 7;
  ~Delivery() { std::free(pixels); }
};

// Members are built in declaration order: directory takes its path from prefix, and prefix from
// temp, so they must stay in this order.
class TextureLoading : public ::testing::Test {
 protected:
  void SetUp() override { textureDirectory = &directory; }
  void jpeg(const std::string& name, int width, int height) {
    temp.write(name, jpegEncode(width, height, photoSamples(width, height, 3)));
  }
  TempDir temp;
  std::string prefix = temp.path().string() + "/";
  binfiledir directory{prefix.c_str()};
};

TEST_F(TextureLoading, DeliversPowerOfTwo32BitTexelsAndLevelsAsAnswered) {
  jpeg("square.jpg", 256, 256);
  jpeg("wide.jpg", 320, 200);
  jpeg("big.jpg", 512, 512);
  jpeg("half.jpg", 512, 256);
  jpeg("huge.jpg", 1024, 1024);
  struct {
    const char* name;
    unsigned char mipmapping;
    int log2Width, log2Height;
    char buildLevels;
  } cases[] = {
      {"square.jpg", 1, 8, 8, 1},  {"square.jpg", 0, 8, 8, 0}, {"wide.jpg", 1, 8, 7, 1},
      {"big.jpg", 1, 9, 9, 0},     {"half.jpg", 1, 9, 8, 1},   {"huge.jpg", 1, 9, 9, 0},
      {"missing.jpg", 0, 8, 8, 0},
  };
  // Stands in for missing.jpg, whose expected sides of 2^8 are those of this picture.
  jpeg("default.jpg", 256, 256);
  for (auto c : cases) {
    mipmapping = c.mipmapping;
    Delivery out;
    LoadTexture(c.name, &out.pixels, &out.palette, &out.log2Width, &out.log2Height,
                &out.bitsPerPixel, &out.buildLevels);
    EXPECT_NE(out.pixels, nullptr) << c.name;
    EXPECT_EQ(out.palette, nullptr) << c.name;
    EXPECT_EQ(out.bitsPerPixel, 32) << c.name;
    EXPECT_EQ(out.log2Width, c.log2Width) << c.name;
    EXPECT_EQ(out.log2Height, c.log2Height) << c.name;
    // Levels are wanted only when mipmapping is 1 and the bent picture is smaller than 512 x 512:
    // half.jpg gets them, huge.jpg, bent to 512 x 512, does not.
    EXPECT_EQ(out.buildLevels, c.buildLevels) << c.name;
  }
}

TEST_F(TextureLoading, EightBitGifArrivesAs32BitTexels) {
  IndexedImage image = patternImage(64, 32, 16);
  temp.write("tex.gif", giflibEncode(image));
  Delivery out;
  LoadTexture("tex.gif", &out.pixels, &out.palette, &out.log2Width, &out.log2Height,
              &out.bitsPerPixel, &out.buildLevels);
  ASSERT_NE(out.pixels, nullptr);
  EXPECT_EQ(out.bitsPerPixel, 32);
  EXPECT_EQ(out.log2Width, 6);
  EXPECT_EQ(out.log2Height, 5);
  int index = image.indices[0];
  std::uint32_t expected = image.colors[3 * index] << 16 | image.colors[3 * index + 1] << 8 |
                           image.colors[3 * index + 2];
  // The top byte is masked out, leaving it unspecified.
  EXPECT_EQ(static_cast<std::uint32_t*>(out.pixels)[0] & 0xFFFFFF, expected);
}

TEST_F(TextureLoading, SpinnerTurnsTwoStepsPerTexture) {
  jpeg("default.jpg", 16, 16);
  // Empties output buffered earlier, which would otherwise be counted in the capture.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 2; ++i) {
    Delivery out;
    LoadTexture("default.jpg", &out.pixels, &out.palette, &out.log2Width, &out.log2Height,
                &out.bitsPerPixel, &out.buildLevels);
  }
  std::string shown = testing::internal::GetCapturedStdout();
  // Two textures of two steps each, a step being one character and one backspace.
  EXPECT_EQ(shown.size(), 8u);
  // Every character is followed by a backspace, and each is the spinner's next.
  const std::string cycle = "|/-\\";
  for (std::size_t i = 1; i < shown.size(); i += 2) EXPECT_EQ(shown[i], '\b');
  // Compares neighbours only, so the spinner may start anywhere in its cycle.
  for (std::size_t i = 2; i < shown.size(); i += 2)
    EXPECT_EQ(shown[i], cycle[(cycle.find(shown[i - 2]) + 1) % 4]) << shown;
}

TEST_F(TextureLoading, FailuresEndTheProgram) {
  // The exit happens in a child process, so the test itself goes on. No default.jpg exists here,
  // so the fallback fails too.
  EXPECT_EXIT(
      {
        Delivery out;
        LoadTexture("none.jpg", &out.pixels, &out.palette, &out.log2Width, &out.log2Height,
                    &out.bitsPerPixel, &out.buildLevels);
      },
      testing::ExitedWithCode(255), "\nmissing default texture default.jpg code 0");
  temp.write("broken.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  EXPECT_EXIT(
      {
        Delivery out;
        LoadTexture("broken.jpg", &out.pixels, &out.palette, &out.log2Width, &out.log2Height,
                    &out.bitsPerPixel, &out.buildLevels);
      },
      testing::ExitedWithCode(255), "Can't load texture code 0");
}

}  // namespace
