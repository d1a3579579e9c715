/*
 * Checks the palette and the picture class: building from raw pixels, clipped blits, depth
 * changes, rescaling, and loading GIF and JPEG streams. Most tests use small pictures whose
 * results can be worked out by hand and compare the pixels through `words` or `halfWords`. The
 * methods return 0 for success and 1 for refusal, and several tests check that a refusal leaves
 * the picture as it was. A depth set on an empty picture is remembered, and a later load converts
 * to it, which is how the load tests pick their result.
 */
#include "pictures/bitmap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/binfiledir.h"
#include "platform/zbinfile.h"
#include "support/memorystream.h"
#include "support/tempdir.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// For 32-bit pictures only. A picture without pixels gives an empty list, so a failed load shows
// up as a mismatch instead of a read through null.
Pixels words(const CBitmap& picture) {
  const auto* first = reinterpret_cast<const std::uint32_t*>(picture.pixels);
  return first ? Pixels(first, first + picture.pixelCount) : Pixels();
}

// For pictures of 15 or 16 bits, which both take two bytes per pixel.
std::vector<std::uint16_t> halfWords(const CBitmap& picture) {
  const auto* first = reinterpret_cast<const std::uint16_t*>(picture.pixels);
  return {first, first + picture.pixelCount};
}

// Lays out 256 entries of four bytes, with those not listed left at zero. A colour is copied as a
// little-endian word, so 0x11223344 is stored as blue 44, green 33, red 22, alpha 11.
std::vector<unsigned char> paletteBytes(std::initializer_list<std::uint32_t> colors) {
  std::vector<unsigned char> bytes(1024, 0);
  int i = 0;
  for (std::uint32_t color : colors) std::memcpy(&bytes[4 * i++], &color, 4);
  return bytes;
}

TEST(Palette, ClampsIndicesAndNotesIt) {
  struct Case {
    int index, entry, error;
  } cases[] = {{0, 0, 0}, {255, 255, 0}, {-1, 0, 1}, {256, 255, 1}, {-100000, 0, 1}};
  for (auto c : cases) {
    // A new palette for each case, because the error mark of one lookup would otherwise be seen in
    // the next.
    CPalette palette;
    // Comparing addresses shows which entry was chosen; the values alone could not tell equal
    // entries apart.
    EXPECT_EQ(&palette.getColor(c.index), &palette.entries[c.entry]) << c.index;
    EXPECT_EQ(palette.error, c.error) << c.index;
  }
  // Only the low eight bits of each argument are kept: 0x1FF becomes 0xFF and 0x304 becomes 4.
  CColor color(0x1FF, 0x102, 3, 0x304);
  EXPECT_EQ(color.red, 0xFF);
  EXPECT_EQ(color.green, 2);
  EXPECT_EQ(color.blue, 3);
  EXPECT_EQ(color.alpha, 4);
}

TEST(Bitmap, SizedConstructorCopiesPixelsAndPalette) {
  Pixels source = {1, 2, 3, 4, 5, 6};
  auto palette = paletteBytes({0x11223344, 0x00ABCDEF});
  CBitmap picture(3, 2, 32, source.data(), palette.data());
  EXPECT_EQ(picture.status, 0);
  EXPECT_EQ(picture.pixelCount, 6);
  EXPECT_EQ(picture.bytesPerPixel, 4);
  EXPECT_EQ(words(picture), source);
  const CColor& first = picture.palette.entries[0];
  EXPECT_EQ((std::vector<int>{first.blue, first.green, first.red, first.alpha}),
            (std::vector<int>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(picture.palette.entries[1].red, 0xAB);

  // Without source pixels the picture is filled with zeros.
  CBitmap zeros(2, 2, 16, nullptr, nullptr);
  EXPECT_EQ(zeros.bytesPerPixel, 2);
  EXPECT_EQ(halfWords(zeros), (std::vector<std::uint16_t>{0, 0, 0, 0}));
  CBitmap empty(0, 5, 8, nullptr, nullptr);
  EXPECT_EQ(empty.pixels, nullptr);
}

// A 2 x 2 picture of pixels 1, 2 / 3, 4 into a 4 x 4 target of zeros.
TEST(Bitmap, BlitsClipToTheTarget) {
  // The position of the picture's top left corner in the target, which may be negative. At -1, -1
  // only source pixel (1, 1), value 4, is left, and it lands in the target's first pixel.
  struct Case {
    int x, y;
    Pixels expected;
  } cases[] = {
      {-1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 0, Pixels(16, 0)},
      {3, 0, {0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-2, 1, Pixels(16, 0)},
      {0, 4, Pixels(16, 0)},
      {1, 1, {0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0}},
      {2, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
      {-1, 2, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}},
  };
  Pixels source = {1, 2, 3, 4};
  CBitmap picture(2, 2, 32, source.data(), nullptr);
  for (const auto& c : cases) {
    // All three blits must clip alike. The key 0x12345678 does not occur in the source, so the
    // keyed blit draws every visible pixel too.
    Pixels opaque(16, 0), keyed(16, 0), chosen(16, 0);
    picture.blitOpaque(opaque.data(), c.x, c.y, 4, 4);
    picture.blitKeyed(keyed.data(), c.x, c.y, 4, 4, 0x12345678);
    picture.blit(chosen.data(), c.x, c.y, 4, 4, -1);
    EXPECT_EQ(opaque, c.expected) << c.x << "," << c.y;
    EXPECT_EQ(keyed, c.expected) << c.x << "," << c.y;
    EXPECT_EQ(chosen, c.expected) << c.x << "," << c.y;
  }
}

TEST(Bitmap, KeyedBlitComparesAllFourBytes) {
  Pixels source = {0x000000FF, 0x010000FF, 0x00FFFFFF, 0xFFFFFFFF};
  CBitmap picture(4, 1, 32, source.data(), nullptr);
  // The targets start at 7, so a pixel that was keyed out can be told from one that was drawn.
  Pixels keyed(4, 7), opaque(4, 7);
  picture.blit(keyed.data(), 0, 0, 4, 1, 0xFF);
  // Only 0x000000FF equals the key; 0x010000FF differs in its fourth byte alone and is still
  // drawn.
  EXPECT_EQ(keyed, (Pixels{7, 0x010000FF, 0x00FFFFFF, 0xFFFFFFFF}));
  // -1 means opaque: 0xFFFFFFFF pixels cannot be keyed out.
  picture.blit(opaque.data(), 0, 0, 4, 1, -1);
  EXPECT_EQ(opaque, source);
}

TEST(Bitmap, BlitsNeedAThirtyTwoBitPicture) {
  std::vector<unsigned char> indices = {1, 2, 3, 4};
  CBitmap picture(2, 2, 8, indices.data(), nullptr);
  Pixels target(4, 9);
  // An 8-bit picture is not drawn at all, and the target keeps its values.
  picture.blitOpaque(target.data(), 0, 0, 2, 2);
  EXPECT_EQ(target, Pixels(4, 9));
}

TEST(Bitmap, SetDepthConvertsTheListedPairs) {
  // 32 to 16 and 15; an odd count converts its last pixel too.
  Pixels source = {0x00FF8040, 0x00FFFFFF, 0x00070307};
  // Channels are cut, not rounded. For 0x00FF8040 at 16 bits, red gives 31 << 11, green 32 << 5
  // and blue 8, together 0xFC08; at 15 bits it is 31 << 10, 16 << 5 and 8, which is 0x7E08. The
  // last pixel, 0x00070307, falls to zero in both.
  for (auto [depth, expected] : {std::pair{16, std::vector<std::uint16_t>{0xFC08, 0xFFFF, 0x0000}},
                                 {15, std::vector<std::uint16_t>{0x7E08, 0x7FFF, 0x0000}}}) {
    CBitmap picture(3, 1, 32, source.data(), nullptr);
    EXPECT_EQ(picture.setDepth(depth), 0);
    EXPECT_EQ(picture.status, 0);
    EXPECT_EQ(picture.bitsPerPixel, depth);
    EXPECT_EQ(picture.bytesPerPixel, 2);
    EXPECT_EQ(halfWords(picture), expected);
  }

  std::vector<unsigned char> indices = {0, 1, 1, 2};
  auto palette = paletteBytes({0x00FF8040, 0x00102030, 0x7F000001});
  CBitmap expanded(4, 1, 8, indices.data(), palette.data());
  EXPECT_EQ(expanded.setDepth(32), 0);
  // The entry read as a word, its fourth byte included.
  EXPECT_EQ(words(expanded), (Pixels{0x00FF8040, 0x00102030, 0x00102030, 0x7F000001}));
  // From 8 bits the colour is looked up in the palette first, so index 0 gives the same 0xFC08 as
  // the 32-bit pixel above.
  CBitmap packed(4, 1, 8, indices.data(), palette.data());
  EXPECT_EQ(packed.setDepth(16), 0);
  EXPECT_EQ(halfWords(packed)[0], 0xFC08);
}

TEST(Bitmap, ThirtyTwoToEightQuantisesIntoTheAlphaFreePalette) {
  // Cell centres survive quantisation exactly, and dithering carries no error between them.
  Pixels source = {0x00FC0404, 0x000484FC, 0x00FC0404, 0x00444444, 0x000484FC, 0x00444444};
  CBitmap picture(3, 2, 32, source.data(), nullptr);
  ASSERT_EQ(picture.setDepth(8), 0);
  EXPECT_EQ(picture.bytesPerPixel, 1);
  Pixels roundTrip;
  for (int i = 0; i < 6; ++i) {
    // The order of the palette is not fixed by this test, so each pixel is judged by the colour
    // its index leads to.
    const CColor& entry = picture.palette.entries[picture.pixels[i]];
    EXPECT_EQ(entry.alpha, 0);
    roundTrip.push_back(entry.red << 16 | entry.green << 8 | entry.blue);
  }
  EXPECT_EQ(roundTrip, source);
}

TEST(Bitmap, SetDepthRefusesOtherPairsAndLeavesThePicture) {
  Pixels source = {1, 2};
  CBitmap picture(2, 1, 32, source.data(), nullptr);
  // The same address after the refused call shows that the pixel buffer was not replaced.
  unsigned char* before = picture.pixels;
  EXPECT_EQ(picture.setDepth(24), 1);
  EXPECT_EQ(picture.status, 1);
  EXPECT_EQ(picture.pixels, before);
  EXPECT_EQ(picture.bitsPerPixel, 32);
  EXPECT_EQ(words(picture), source);
  // Asking for the depth the picture already has succeeds and clears the status left by the
  // refusal.
  EXPECT_EQ(picture.setDepth(32), 0);
  EXPECT_EQ(picture.status, 0);

  // A 16-bit picture cannot be converted to 8 bits, although a 32-bit one can.
  CBitmap sixteen(2, 1, 16, nullptr, nullptr);
  EXPECT_EQ(sixteen.setDepth(8), 1);
  EXPECT_EQ(sixteen.bitsPerPixel, 16);

  CBitmap empty;
  // With no pixels to convert, the depth is simply recorded, and the bytes per pixel follow it: 15
  // bits take 2.
  EXPECT_EQ(empty.setDepth(15), 0);
  EXPECT_EQ(empty.bitsPerPixel, 15);
  EXPECT_EQ(empty.bytesPerPixel, 2);
}

TEST(Bitmap, ResizeRescalesBothDepths) {
  Pixels source(4 * 4, 0x00402010);
  CBitmap picture(4, 4, 32, source.data(), nullptr);
  unsigned char* before = picture.pixels;
  // The size it already has is a success that keeps the same buffer.
  EXPECT_EQ(picture.resize(4, 4), 0);
  EXPECT_EQ(picture.pixels, before);

  EXPECT_EQ(picture.resize(8, 6), 0);
  EXPECT_EQ(picture.width, 8);
  EXPECT_EQ(picture.height, 6);
  EXPECT_EQ(picture.pixelCount, 48);
  for (std::uint32_t pixel : words(picture)) {
    // Truncated sums may lose one step; the fourth byte is left 0.
    for (int shift : {0, 8, 16}) {
      // All source pixels are equal, so each channel must come out as it was or one lower: 0x40
      // may become 0x3F.
      int channel = pixel >> shift & 0xFF, original = 0x00402010 >> shift & 0xFF;
      EXPECT_TRUE(channel == original || channel == original - 1) << std::hex << pixel;
    }
    EXPECT_EQ(pixel >> 24, 0u);
  }

  std::vector<unsigned char> indices = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
  auto palette = paletteBytes({0x00FC0404, 0x000404FC});
  CBitmap indexed(4, 3, 8, indices.data(), palette.data());
  // An indexed picture stays indexed after rescaling, with its palette entries still at alpha 0.
  EXPECT_EQ(indexed.resize(2, 2), 0);
  EXPECT_EQ(indexed.bitsPerPixel, 8);
  EXPECT_EQ(indexed.pixelCount, 4);
  EXPECT_EQ(indexed.palette.entries[indexed.pixels[0]].alpha, 0);

  // Refused sizes leave the picture alone: here for its depth of 16 bits, below for a width of
  // zero.
  CBitmap sixteen(2, 2, 16, nullptr, nullptr);
  EXPECT_EQ(sixteen.resize(4, 4), 1);
  EXPECT_EQ(sixteen.width, 2);
  EXPECT_EQ(picture.resize(0, 3), 1);
  EXPECT_EQ(picture.width, 8);
  CBitmap empty;
  EXPECT_EQ(empty.resize(4, 4), 1);
}

// Four pixels with indices 0 to 3, whose colours are red, green, blue and a dark grey.
std::vector<unsigned char> smallGif() {
  std::vector<unsigned char> table = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  return GifBuilder()
      .start(2, 2, 1)
      .colors(table)
      .image(2, 2)
      .codes(2, literalCodes({0, 1, 2, 3}, 2, true))
      .trailer()
      .data;
}

TEST(Bitmap, LoadRecognisesTheSignatureAndReachesTheWantedDepth) {
  MemoryStream gif(smallGif());
  CBitmap deep;
  // Set before loading, this is the depth that the decoded picture is converted to.
  deep.setDepth(32);
  EXPECT_EQ(deep.load(&gif), 0);
  EXPECT_EQ(deep.bitsPerPixel, 32);
  EXPECT_EQ(words(deep), (Pixels{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00090909}));

  MemoryStream gifAgain(smallGif());
  CBitmap fresh;
  EXPECT_EQ(fresh.load(&gifAgain), 0);
  EXPECT_EQ(fresh.bitsPerPixel, 8);
  EXPECT_EQ(std::vector<unsigned char>(fresh.pixels, fresh.pixels + 4),
            (std::vector<unsigned char>{0, 1, 2, 3}));

  MemoryStream jpeg(jpegEncode(16, 16, photoSamples(16, 16, 3)));
  // No depth was asked for, so even a JPEG, which decodes to 32 bits, ends up with 8.
  CBitmap quantised;
  EXPECT_EQ(quantised.load(&jpeg), 0);
  EXPECT_EQ(quantised.bitsPerPixel, 8);
  EXPECT_EQ(quantised.pixelCount, 256);

  MemoryStream jpegAgain(jpegEncode(16, 16, photoSamples(16, 16, 3)));
  CBitmap unreachable;
  unreachable.setDepth(24);
  // The JPEG is decoded, but 32 to 24 bits is not a conversion that exists. The load reports
  // failure and still leaves the 32-bit picture in place.
  EXPECT_EQ(unreachable.load(&jpegAgain), 1);
  EXPECT_EQ(unreachable.bitsPerPixel, 32);
  EXPECT_EQ(unreachable.pixelCount, 256);
}

TEST(Bitmap, LoadLeavesUnknownFilesEmpty) {
  auto exif = jpegEncode(8, 8, photoSamples(8, 8, 3));
  // Bytes 6 to 9 hold the identifier that follows the first marker, "JFIF" in the plain file. With
  // "Exif" there the file counts as unknown.
  std::memcpy(&exif[6], "Exif", 4);
  for (const auto& bytes : {std::vector<unsigned char>{}, std::vector<unsigned char>{'G', 'I'},
                            exif, std::vector<unsigned char>(64, 'x')}) {
    MemoryStream stream(bytes);
    std::vector<std::uint32_t> pixels(4, 1);
    // Starts out with real pixels, so the checks show that a failed load drops the old picture.
    CBitmap picture(2, 2, 32, pixels.data(), nullptr);
    EXPECT_EQ(picture.load(&stream), 1);
    EXPECT_EQ(picture.status, 1);
    EXPECT_EQ(picture.pixels, nullptr);
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.pixelCount, 0);
  }
}

TEST(Bitmap, LoadsGzipCompressedFilesFromTheDataDirectory) {
  TempDir temp;
  auto plain = jpegEncode(24, 10, photoSamples(24, 10, 3));
  // The compressed data is stored under the plain name, so opening it must unpack it without being
  // told.
  gzFile out = gzopen(temp.file("photo.jpg").c_str(), "wb");
  gzwrite(out, plain.data(), static_cast<unsigned>(plain.size()));
  gzclose(out);
  binfiledir directory((temp.path().string() + "/").c_str());
  binfile* file = directory.open("photo.jpg");
  ASSERT_NE(file, nullptr);
  CBitmap fromDirectory;
  fromDirectory.setDepth(32);
  EXPECT_EQ(fromDirectory.load(file), 0);
  // Loading does not take over the stream; the caller still has to delete it.
  delete file;

  MemoryStream memory(plain);
  CBitmap fromMemory;
  fromMemory.setDepth(32);
  EXPECT_EQ(fromMemory.load(&memory), 0);
  // The same JPEG read straight from memory is the reference for the unpacked one.
  EXPECT_EQ(words(fromDirectory), words(fromMemory));
}

// A stream whose length is unknown (the largest int) does not bound what its picture may code:
// only the cap does, and the picture is what the data holds, padded with index 0.
TEST(Bitmap, GifOfUnknownLengthDecodesUpToTheCap) {
  // Just 100 pixels are coded, while the image declares 4096 * 2048 = 8388608.
  std::vector<unsigned char> indices = noiseImage(100, 1, 4).indices;
  auto gif = GifBuilder()
                 .start(2, 2, 1)
                 .colors(std::vector<unsigned char>(12, 7))
                 .image(4096, 2048)
                 .codes(2, literalCodes(indices, 2, true))
                 .data;
  struct UnknownLength : MemoryStream {
    using MemoryStream::MemoryStream;
    // Overrides only the reported size; reading still ends where the data does.
    int getSize() override { return INT_MAX; }
  } stream(gif, binfile::readable | binfile::seekable);
  CBitmap picture;
  // Capturing has to begin before the load, which writes its warning while decoding.
  testing::internal::CaptureStderr();
  EXPECT_EQ(picture.load(&stream), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Premature end of GIF image\n");
  ASSERT_EQ(picture.pixelCount, 4096 * 2048);
  // The first 100 indices come from the data and the rest stay 0. Running out of data is still a
  // success, with the warning as its only sign.
  std::vector<unsigned char> expected(4096 * 2048, 0);
  std::copy(indices.begin(), indices.end(), expected.begin());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.pixels));
}

}  // namespace
