// Frame-to-page conversion: choosing the video mode for a frame depth, and the row converters
// from one pixel format to another (also used directly by picture depth conversion).
//
// Pixel formats: 32 bits 0x00RRGGBB (the top byte is copied along or ignored); 24 bits blue,
// green, red bytes; 16 bits 5:6:5 (red in bits 11-15); 15 bits 5:5:5 (red in bits 10-14,
// bit 15 zero).
#pragma once

class CVidControlVBE;

// (destination, source, pixel count, palette): the palette is read only by convert8To32.
using PixelConverter = void (*)(void*, const void*, unsigned, const void*);

extern "C" {
// Self-patching packing loops: two pixels per step, each step writing one 32-bit word. Any
// count works; the loops themselves cover pixels 1 .. count-1 when the count is odd, and pixel 0
// is then packed on its own.
void convert32To16(void* destination, const void* source, unsigned count, const void* palette);
void convert32To15(void* destination, const void* source, unsigned count, const void* palette);
// One past the last byte of each routine: the bounds of the search for its patch sites.
extern const unsigned char convert32To16End[];
extern const unsigned char convert32To15End[];
// The sites of each loop, located before main: source-A base, source-B base, destination base.
// Each is the low half of a 64-bit immediate.
extern void* convert16Sites[3];
extern void* convert15Sites[3];
}

void convert32To32(void* destination, const void* source, unsigned count, const void* palette);
void convert24To24(void* destination, const void* source, unsigned count, const void* palette);
// Also 15 to 15.
void convert16To16(void* destination, const void* source, unsigned count, const void* palette);
// Exactly 3 bytes per pixel: nothing after the last pixel is written.
void convert32To24(void* destination, const void* source, unsigned count, const void* palette);
// Each source byte indexes the palette, 256 CColor read as 32-bit words.
void convert8To32(void* destination, const void* source, unsigned count, const void* palette);
// The pairs that open without converting.
void convertNone(void* destination, const void* source, unsigned count, const void* palette);

class CVidColor {
 public:
  CVidColor();
  CVidColor(const CVidColor&) = delete;
  CVidColor& operator=(const CVidColor&) = delete;

  virtual ~CVidColor();
  // Sets the first mode of the source depth's list that the card has: 0, or 1 when none is set,
  // the video control is null or the source depth is not 32, 24, 16 or 15.
  virtual int open(CVidControlVBE* videoControl, int width, int height, int sourceBitsPerPixel);
  // Converts a whole frame into the page: 0, or 1 when not open or the page is not laid out.
  virtual int convert(const void* frame, int page);
  // Back to not open; the video control is left as it is. Always 0.
  virtual int reset();

  int pixelCount = 0;
  CVidControlVBE* video = nullptr;
  PixelConverter converter = nullptr;
};
