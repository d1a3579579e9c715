/*
 * Loads a picture for the engine as a malloc'd block of texels, going through CBitmap for decoding
 * and resizing, and hands back the log2 of the sides instead of the sides. textureDirectory must
 * be set before LoadTexture runs, since both the named file and the fallback are opened through
 * it. Failures go to FatalError instead of the caller, so the one return value is 0.
 */
#include "textures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "demo/run.h"
#include "pictures/bitmap.h"
#include "platform/fatal.h"

binfiledir* textureDirectory = nullptr;

namespace {

int spinner = 0;

// Rounds up when the argument is no power of two: 256 gives 8, 300 would give 9, and 1 or less
// gives 0.
int log2Of(int powerOfTwo) {
  int log = 0;
  while ((1 << log) < powerOfTwo) ++log;
  return log;
}

}  // namespace

void AdvanceSpinner() {
  // The backspace leaves the cursor on the character just printed, so the next call overwrites it.
  std::printf("%c\b", "|/-\\|/-\\"[spinner]);
  spinner = (spinner + 1) % 8;
}

int BendToPowerOfTwo(int side) {
  unsigned v = static_cast<unsigned>(side) & 0xFFFF;
  // v & (v - 1) clears the lowest set bit, so zero and exact powers of two skip the bending.
  if (v != 0 && (v & (v - 1)) != 0) {
    unsigned down = 1;
    while (down * 2 < v) down *= 2;
    // For 410, down is 256 and up 512: 3 * 102 = 306 is below 2 * 154 = 308, so up wins. For 409
    // it is 309 against 306, so down wins.
    unsigned up = 2 * down;
    // Up only when more than 1.6 times down: 410 becomes 512, 409 becomes 256.
    v = 3 * (up - v) < 2 * (v - down) ? up : down;
  }
  return v > 512 ? 512 : static_cast<int>(v);
}

int LoadTexture(const char* name, void** pixels, unsigned char** palette, int* log2Width,
                int* log2Height, int* bitsPerPixel, char* buildLevels) {
  *buildLevels = mipmapping == 1 ? 1 : 0;
  AdvanceSpinner();
  binfile* file = textureDirectory->open(name);
  if (file == nullptr) file = textureDirectory->open("default.jpg");
  if (file == nullptr) FatalError("\nmissing default texture default.jpg", 0);

  auto* picture = new CBitmap(0, 0, 32, nullptr, nullptr);
  int failed = picture->load(file);
  delete file;
  // An empty picture cannot be a texture either.
  if (failed != 0 || picture->width <= 0 || picture->height <= 0) {
    std::printf("error loading\n");
    FatalError("Can't load texture", 0);
  }

  int width = BendToPowerOfTwo(picture->width);
  int height = BendToPowerOfTwo(picture->height);
  if (width == 512 && height == 512) *buildLevels = 0;
  // A picture left at its old size would not match the sides handed to the engine.
  if ((width != picture->width || height != picture->height) &&
      picture->resize(width, height) != 0) {
    std::printf("error loading\n");
    FatalError("Can't load texture", 0);
  }

  *bitsPerPixel = picture->bitsPerPixel;
  // The cast comes first so that the product is formed in size_t: 256 by 128 at 32 bits gives
  // 131072 bytes.
  std::size_t bytes =
      static_cast<std::size_t>(picture->width) * picture->height * picture->bitsPerPixel / 8;
  *pixels = std::malloc(bytes);
  if (*pixels == nullptr) FatalError("Can't load texture", 0);
  // The copy outlives the picture, which is deleted below.
  std::memcpy(*pixels, picture->pixels, bytes);
  *palette = nullptr;
  *log2Width = log2Of(picture->width);
  *log2Height = log2Of(picture->height);
  delete picture;
  AdvanceSpinner();
  return 0;
}
