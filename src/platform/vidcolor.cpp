/*
 * Pairs each frame depth with a screen depth and the routine that copies between them.
 * CVidColor::open walks the preference table, setting real modes until one succeeds, and remembers
 * that row's converter; convert then runs it from the frame into one of the video control's pages.
 * The pixel count is fixed at open, so every frame passed to convert must have the size given
 * there. Separately, static initialisation prepares the two self-patching loops, which must happen
 * before either is called.
 */
#include "vidcolor.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fatal.h"
#include "patch.h"
#include "vidcontrol.h"

void* convert16Sites[3];
void* convert15Sites[3];

namespace {

// Both routines carry the same three markers, so each record's start and end bounds keep the
// searches apart. The entry with null code ends the table.
SPatchRecord converterPatches[] = {
    {0x12345670, 0, reinterpret_cast<const void*>(convert32To16), convert32To16End,
     &convert16Sites[0], nullptr},
    {0x12345671, 0, reinterpret_cast<const void*>(convert32To16), convert32To16End,
     &convert16Sites[1], nullptr},
    {0x12345672, 0, reinterpret_cast<const void*>(convert32To16), convert32To16End,
     &convert16Sites[2], nullptr},
    {0x12345670, 0, reinterpret_cast<const void*>(convert32To15), convert32To15End,
     &convert15Sites[0], nullptr},
    {0x12345671, 0, reinterpret_cast<const void*>(convert32To15), convert32To15End,
     &convert15Sites[1], nullptr},
    {0x12345672, 0, reinterpret_cast<const void*>(convert32To15), convert32To15End,
     &convert15Sites[2], nullptr},
    {0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Before main, so that every conversion finds its sites; the two routines' pages are opened for
// writing here once and stay so.
int LocateConverterSites() {
  // The loops rewrite their own instructions, so their pages need write access before the first
  // conversion.
  if (!MakeCodeWritable(reinterpret_cast<const void*>(convert32To16), convert32To16End) ||
      !MakeCodeWritable(reinterpret_cast<const void*>(convert32To15), convert32To15End)) {
    FatalError("Can't make the pixel converters' code writable", errno);
  }
  FindPatchSites(converterPatches);
  // Checked at startup, so a missing marker is reported by its value here instead of surfacing
  // during a conversion.
  for (const SPatchRecord* record = converterPatches; record->code != nullptr; ++record) {
    if (record->site == nullptr) FatalError("Pixel converter patch site missing", record->marker);
  }
  return 0;
}

// Exists only for the call in its initialiser. It has to stay below converterPatches, because
// objects in one source file are initialised in the order they are defined.
const int convertersLocated = LocateConverterSites();

// A null message prints nothing when the choice is taken.
struct SDepthChoice {
  int screenBitsPerPixel;
  PixelConverter converter;
  const char* message;
};

// Screen depths in the order they are tried for each source depth.
struct SSourceDepth {
  int bitsPerPixel;
  SDepthChoice choices[4];
};

// The matching depth comes first in each list, so conversion is a fallback. Rows with convertNone
// still open successfully, but convert then writes no pixels and returns 0. 15 to 15 shares the
// 16-bit copy because both formats take two bytes per pixel.
const SSourceDepth sourceDepths[] = {
    {32,
     {{32, convert32To32, "32 to 32 open\n"},
      {24, convert32To24, "32 to 24 open\n"},
      {16, convert32To16, "32 to 16 open\n"},
      {15, convert32To15, "32 to 15 open\n"}}},
    {24,
     {{24, convert24To24, nullptr},
      {32, convertNone, nullptr},
      {16, convertNone, nullptr},
      {15, convertNone, nullptr}}},
    {16,
     {{16, convert16To16, "16 to 16 open\n"},
      {15, convertNone, "16 to 15 open\n"},
      {32, convertNone, "16 to 32 open\n"},
      {24, convertNone, "16 to 24 open\n"}}},
    {15,
     {{15, convert16To16, nullptr},
      {16, convertNone, nullptr},
      {32, convertNone, nullptr},
      {24, convertNone, nullptr}}},
};

// An empty picture has no pixel buffer at all: memcpy must not see its null pointer.
void copyBytes(void* destination, const void* source, std::size_t bytes) {
  if (bytes != 0) std::memcpy(destination, source, bytes);
}

}  // namespace

void convert32To32(void* destination, const void* source, unsigned count, const void*) {
  // The count is widened before multiplying: with a 64-bit size_t, 0x40000000 pixels give 4 GB,
  // where 32-bit arithmetic would wrap to 0.
  copyBytes(destination, source, std::size_t{count} * 4);
}

void convert24To24(void* destination, const void* source, unsigned count, const void*) {
  copyBytes(destination, source, std::size_t{count} * 3);
}

void convert16To16(void* destination, const void* source, unsigned count, const void*) {
  copyBytes(destination, source, std::size_t{count} * 2);
}

void convert32To24(void* destination, const void* source, unsigned count, const void*) {
  auto* out = static_cast<unsigned char*>(destination);
  auto* in = static_cast<const unsigned char*>(source);
  // In memory a 32-bit pixel is blue, green, red, top byte. The first three are already in 24-bit
  // order, so only the fourth is skipped.
  for (unsigned i = 0; i < count; ++i, out += 3, in += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

void convert8To32(void* destination, const void* source, unsigned count, const void* palette) {
  auto* out = static_cast<unsigned char*>(destination);
  auto* in = static_cast<const unsigned char*>(source);
  auto* entries = static_cast<const unsigned char*>(palette);
  // Entry 5 is read from palette bytes 20 to 23. Since a source byte can be any value, the palette
  // needs all 256 entries; memcpy puts no alignment demand on either side.
  for (unsigned i = 0; i < count; ++i, out += 4) std::memcpy(out, entries + 4 * in[i], 4);
}

void convertNone(void*, const void*, unsigned, const void*) {}

CVidColor::CVidColor() { reset(); }

CVidColor::~CVidColor() { reset(); }

int CVidColor::open(CVidControlVBE* videoControl, int width, int height, int sourceBitsPerPixel) {
  // Cleared first, so that after a failed open convert refuses to run instead of using the
  // converter of an earlier one.
  converter = nullptr;
  // Borrowed, not owned: nothing here deletes it, and convert reads its pages, so it must outlive
  // its use.
  video = videoControl;
  if (video == nullptr) return 1;
  long long pixels = static_cast<long long>(width) * height;
  // No mode is that large; the check keeps the product from overflowing.
  if (pixels < 0 || pixels > 0x7FFFFFFF) return 1;
  pixelCount = static_cast<int>(pixels);
  for (const SSourceDepth& source : sourceDepths) {
    if (source.bitsPerPixel != sourceBitsPerPixel) continue;
    for (const SDepthChoice& choice : source.choices) {
      // This really switches the screen. Any nonzero result, whether no such mode, no room or a
      // refusal, moves on to the next depth.
      if (video->setMode(width, height, choice.screenBitsPerPixel) != 0) continue;
      converter = choice.converter;
      if (choice.message != nullptr) std::fputs(choice.message, stdout);
      return 0;
    }
  }
  return 1;
}

int CVidColor::convert(const void* frame, int page) {
  // A page outside the layout has no address (or a stale one): refuse it rather than write there.
  if (converter == nullptr || page < 0 || page >= video->pageCount) return 1;
  // The whole frame goes over as one run without gaps between rows; 640 by 480 is 307200 pixels.
  // No converter in the table reads a palette, hence the null.
  converter(video->pages[page], frame, static_cast<unsigned>(pixelCount), nullptr);
  return 0;
}

int CVidColor::reset() {
  pixelCount = 0;
  video = nullptr;
  converter = nullptr;
  return 0;
}
