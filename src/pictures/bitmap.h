// The one picture type: 8-bit (palette indices), 15-, 16- or 32-bit pixels, loaded from JPEG or
// GIF, converted between depths, rescaled and drawn into a 32-bit frame.
#pragma once

#include <cstdint>

class binfile;

// The most pixels a decoded picture may have (4096 x 4096, 64 MB at 32 bits a pixel); the decoders
// refuse larger ones as memory they cannot have.
constexpr long long maxPicturePixels = 4096LL * 4096;

// Bytes in the order of a 32-bit frame pixel 0x00RRGGBB: an entry read as a word is that pixel.
class CColor {
 public:
  CColor() : CColor(0, 0, 0, 0) {}
  CColor(int r, int g, int b, int a) { set(r, g, b, a); }

  int set(int r, int g, int b, int a);

  unsigned char blue;
  unsigned char green;
  unsigned char red;
  unsigned char alpha;
};

static_assert(sizeof(CColor) == 4, "a palette entry is read as one 32-bit word");

class CPalette {
 public:
  // Clamps the index to 0 .. 255 and notes in `error` that it had to.
  CColor& getColor(int index);

  CColor entries[256];
  int error = 0;
};

class CBitmap {
 public:
  CBitmap() = default;
  // Copies the pixels (zeros when null) and 256 entries of blue, green, red, alpha (when not null).
  CBitmap(int width, int height, int bitsPerPixel, const void* pixels, const void* palette);
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Decodes a JFIF or GIF stream, told apart by its signature, then converts it to the depth chosen
  // beforehand (8 when none was). 0 ok; 1 unknown format or the chosen depth is out of reach.
  int load(binfile* file);
  // 0 ok, 1 a conversion that does not exist (the picture is then unchanged).
  int setDepth(int bitsPerPixel);
  // 8- and 32-bit pictures only; 0 ok, else 1 with the picture unchanged.
  int resize(int width, int height);

  // 32-bit pictures into a 32-bit target, clipped to it; blitKeyed skips pixels equal to the key.
  void blitOpaque(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight);
  void blitKeyed(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight,
                 std::uint32_t key);
  // key -1 draws opaque, so 0xFFFFFFFF cannot be a key colour.
  void blit(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight, int key);

  int status = 0;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pixelCount = 0;
  int bitsPerPixel = 0;
  int bytesPerPixel = 0;
  CPalette palette;

 private:
  void freePixels();
  void drawClipped(std::uint32_t* target, int x, int y, int targetWidth, int targetHeight,
                   bool keyed, std::uint32_t key);
};
