/*
 * Builds a light spot and a ring pattern twice the frame's size once, and loads the height
 * picture. For each frame DrawBump turns the time into ring offsets and light positions, then runs
 * three passes that hand their results on through bumpBlock: heights, packed gradients, shaded
 * pixels. The passes must keep that order, since the second reads what the first wrote and the
 * third what the second wrote, and none may run before SetupBump has allocated the tables.
 */
#include "bump.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "demo/run.h"
#include "platform/fatal.h"

unsigned char* bumpBlock = nullptr;
unsigned char* ringTable = nullptr;
CBitmap bumpHeightPicture;

namespace {

// The ripple table: twice the frame each way, so that a ring set can move by up to a frame.
constexpr int ringWidth = 2 * frameWidth, ringHeight = 2 * frameHeight;

unsigned char* lightMap() { return bumpBlock; }
// The heights have 131072 bytes and use 76800 of them; the gradients have the last 393216 and use
// 307200. Keep the gradients' offset a multiple of four, as they are read as 32-bit words.
unsigned char* bumpHeights() { return bumpBlock + 65536; }
std::uint32_t* bumpGradients() { return reinterpret_cast<std::uint32_t*>(bumpBlock + 196608); }

}  // namespace

void SetupBump(binfiledir* directory) {
  bumpBlock = static_cast<unsigned char*>(std::malloc(589824));
  if (bumpBlock == nullptr) FatalError("not enuf mem for bump", 1);
  // The gradient pass skips the first and last rows, so this clear is what keeps them flat.
  std::memset(bumpGradients(), 0, framePixels * sizeof(std::uint32_t));

  for (int y = -128; y < 128; ++y)
    for (int x = -128; x < 128; ++x) {
      double r = std::sqrt((x * 0.0078125) * (x * 0.0078125) + (y * 0.0078125) * (y * 0.0078125));
      float v = static_cast<float>(1 - r);
      if (v < 0) v = 0;
      // The factor 600 overshoots a byte on purpose of the clip below: 44 texels from the centre v
      // is 0.656 and w 258, cut to 255, while at 45 texels w is 252. The spot is thus a
      // full-bright disc with a soft edge, reaching 0 at 128 texels.
      float w = static_cast<float>(std::pow(v, 2.0) * 600.0);
      if (w > 255.0f) w = 255.0f;
      lightMap()[(y + 128) * 256 + x + 128] = static_cast<unsigned char>(w);
    }

  ringTable = static_cast<unsigned char*>(std::malloc(ringWidth * ringHeight));
  if (ringTable == nullptr) FatalError("not enuf mem for bump", 1);
  for (int i = 0; i < ringWidth; ++i)
    for (int j = 0; j < ringHeight; ++j) {
      double x = i - ringWidth / 2, y = j - ringHeight / 2;
      ringTable[j * ringWidth + i] = static_cast<unsigned char>(
          static_cast<int>(32 - 32 * std::cos(std::sqrt(x * x + y * y) * 0.02 * 6.0 * 3.14)));
    }

  binfile* file = directory->open("bump\\height.gif");
  if (file == nullptr) FatalError("missing file height.gif", 1);
  bumpHeightPicture.setDepth(8);
  bumpHeightPicture.load(file);
  delete file;
}

// The a offsets must lie in 0..320 and the b offsets in 0..240: the last pixel then reads column
// 319 + 320 = 639 and row 239 + 240 = 479, the table's last.
void BuildBumpHeights(int a1, int b1, int a2, int b2) {
  // The effect reads framePixels heights: a picture of another size gives flat ground where it is
  // short.
  const unsigned char* picture = bumpHeightPicture.pixels;
  int available =
      picture != nullptr && bumpHeightPicture.bitsPerPixel == 8 ? bumpHeightPicture.pixelCount : 0;
  unsigned char* heights = bumpHeights();
  for (int y = 0; y < frameHeight; ++y) {
    const unsigned char* ring1 = ringTable + (y + b1) * ringWidth + a1;
    const unsigned char* ring2 = ringTable + (y + b2) * ringWidth + a2;
    unsigned char* row = heights + y * frameWidth;
    // The row's pixels that the picture has, then the flat rest: two loops without a test in
    // them, which the compiler can do many pixels at a time.
    int pictured = std::clamp(available - y * frameWidth, 0, frameWidth);
    const unsigned char* pictureRow = pictured > 0 ? picture + y * frameWidth : nullptr;
    // Halving the picture leaves room for both rings: 127 + 64 + 64 = 255, so the sum never wraps.
    for (int x = 0; x < pictured; ++x)
      row[x] = static_cast<unsigned char>((pictureRow[x] >> 1) + ring1[x] + ring2[x]);
    for (int x = pictured; x < frameWidth; ++x)
      row[x] = static_cast<unsigned char>(ring1[x] + ring2[x]);
  }
}

void BuildBumpGradients() {
  const unsigned char* h = bumpHeights();
  std::uint32_t* gradients = bumpGradients();
  // Two differences share one word: below minus left in the high half, right minus above in the
  // low half. A negative low half borrows one from the high half. Leaving out the first and last
  // rows keeps p - frameWidth and p + frameWidth inside the frame.
  for (int p = frameWidth; p < framePixels - frameWidth; ++p)
    gradients[p] = ((std::uint32_t{h[p + frameWidth]} << 16) + h[p + 1]) -
                   ((std::uint32_t{h[p - 1]} << 16) + h[p - frameWidth]);
}

void ShadeBump(std::uint32_t* frame, const int lightX[3], const int lightY[3]) {
  std::uint32_t offsets[3];
  // With the frame size added below, these bring a light's own pixel to the spot's centre. For a
  // light at (200, 120), flat ground at that pixel gives column 320 - 200 + 8 = 128 and row 240 -
  // 120 + 8 = 128.
  for (int k = 0; k < 3; ++k)
    offsets[k] = (static_cast<std::uint32_t>(lightY[k] - 112) << 16) |
                 (static_cast<std::uint32_t>(lightX[k] - 192) & 0xFFFF);
  const unsigned char* spot = lightMap();
  const std::uint32_t* gradients = bumpGradients();
  for (int y = 0, p = 0; y < frameHeight; ++y)
    for (int x = 0; x < frameWidth; ++x, ++p) {
      std::uint32_t place = gradients[p] + ((static_cast<std::uint32_t>(frameHeight - y) << 16) |
                                            static_cast<std::uint32_t>(frameWidth - x));
      std::uint32_t channel[3];
      for (int k = 0; k < 3; ++k) {
        std::uint32_t s = place + offsets[k];
        // Both packed coordinates inside 0..255, tested at once. Past the test bits 8..15 and
        // 24..31 are clear, so s >> 8 is the row times 256 by itself.
        channel[k] = (s & 0xFF00FF00) == 0 ? spot[(s >> 8) + (s & 0xFF)] : 0;
      }
      frame[p] = channel[0] << 16 | channel[1] << 8 | channel[2];
    }
}

void DrawBump(double now, std::uint32_t* frame) {
  // Takes now as degrees and turns it into radians, so sin(20 * theta) repeats about every 18
  // units of now.
  double theta = now * 2.0 * 3.1415 * 0.0027777777777777775;
  auto at = [](double centre, double swing, double value) {
    return static_cast<int>(static_cast<float>(centre + swing * value));
  };
  int lightX[3] = {at(160, 160, std::sin(20 * theta)), at(160, 160, std::sin(30 * theta)),
                   at(160, 160, std::sin(20 * theta))};
  int lightY[3] = {at(120, 120, std::cos(30 * theta)), at(120, 120, std::cos(40 * theta)),
                   at(120, 120, std::cos(50 * theta))};
  int a1 = static_cast<int>(160 + 160 * std::sin(9 * theta));
  int b1 = static_cast<int>(120 + 120 * std::cos(6 * theta));
  int a2 = static_cast<int>(160 + 160 * std::sin(12 * theta));
  int b2 = static_cast<int>(120 + 120 * std::cos(9 * theta));
  BuildBumpHeights(a1, b1, a2, b2);
  BuildBumpGradients();
  ShadeBump(frame, lightX, lightY);
}
