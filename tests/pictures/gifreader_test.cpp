/*
 * Decodes GIFs inside the test process and compares size, palette indices, colours and printed
 * warnings with what the file was built from, or with giflib's reading of it. readGif makes one
 * decoding: the bytes go in through a MemoryStream and come out as a Decoded. The files come from
 * GifBuilder with hand-packed LZW codes, from giflib's encoder or from ImageMagick. Only files
 * that decode to the end belong here, since a fatal error would end the test process itself.
 */
#include "pictures/gifreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "pictures/bitmap.h"
#include "support/memorystream.h"
#include "support/tempdir.h"

namespace {

// Holds copies, so it outlives the CBitmap and the stream, which are local to readGif.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> indices;
  std::vector<unsigned char> colors;  // all 256 entries, red, green, blue
  std::string messages;               // what the error manager printed
};

// Captures stderr around the decoding so that tests can compare the messages as a whole.
// GoogleTest allows one stderr capture at a time, so each capture has to be fetched before the
// next one starts.
Decoded readGif(const std::vector<unsigned char>& bytes) {
  MemoryStream stream(bytes);
  CBitmap picture;
  testing::internal::CaptureStderr();
  // An ASSERT would not compile here, as it returns without a value; EXPECT also lets the capture
  // below be fetched after a failure.
  EXPECT_EQ(ReadGif(&picture, &stream), 0);
  Decoded out;
  out.messages = testing::internal::GetCapturedStderr();
  out.width = picture.width;
  out.height = picture.height;
  // Rows carry no padding: the pixel at column x of row y is at y * width + x, which the row
  // arithmetic in the tests relies on.
  EXPECT_EQ(picture.pixelCount, picture.width * picture.height);
  // With null pixels, indices stays empty.
  if (picture.pixels) out.indices.assign(picture.pixels, picture.pixels + picture.pixelCount);
  for (const CColor& entry : picture.palette.entries)
    out.colors.insert(out.colors.end(), {entry.red, entry.green, entry.blue});
  return out;
}

// Steps by 17 a byte and wraps at 256, so the bytes of a table of up to 85 entries all differ and
// a shifted entry or swapped channel shows. Seed 9 begins 9, 26, 43 for the first colour and 60,
// 77, 94 for the second.
std::vector<unsigned char> colorTable(int entries, int seed) {
  std::vector<unsigned char> rgb(3 * entries);
  for (int i = 0; i < 3 * entries; ++i) rgb[i] = static_cast<unsigned char>(seed + 17 * i);
  return rgb;
}

// entries counts colours, not bytes, and must not exceed the 256 that Decoded holds.
std::vector<unsigned char> firstColors(const Decoded& decoded, int entries) {
  return {decoded.colors.begin(), decoded.colors.begin() + 3 * entries};
}

// 2 x 2 pixels 0, 1, 2, 3 with a 4-entry table, as single codes of a 2-bit code size.
std::vector<std::pair<int, int>> fourPixelCodes() { return literalCodes({0, 1, 2, 3}, 2, true); }

TEST(GifReader, GlobalTableOfFourEntriesFillsTheFirstPaletteEntries) {
  auto table = colorTable(4, 9);
  // Table bits 1 announce 2 << 1 = 4 entries, exactly the 12 bytes of table. If the two disagreed,
  // colour bytes would be read as blocks or block bytes as colours.
  auto file = GifBuilder()
                  .start(2, 2, 1)
                  .colors(table)
                  .image(2, 2)
                  .codes(2, fourPixelCodes())
                  .trailer()
                  .data;
  Decoded decoded = readGif(file);
  EXPECT_EQ(decoded.width, 2);
  EXPECT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.indices, (std::vector<unsigned char>{0, 1, 2, 3}));
  EXPECT_EQ(firstColors(decoded, 4), table);
  // Entries past the file's table are black, not whatever memory held.
  EXPECT_EQ(std::vector<unsigned char>(decoded.colors.begin() + 12, decoded.colors.end()),
            std::vector<unsigned char>(3 * 252, 0));
  EXPECT_EQ(decoded.messages, "");
}

TEST(GifReader, LocalTableWinsOverTheGlobalOne) {
  auto global = colorTable(8, 1);
  auto local = colorTable(4, 100);
  // The global table has 2 << 2 = 8 entries and the local one 2 << 1 = 4. Bytes 0 to 11 of the
  // palette must therefore come from local, and bytes 12 to 23, entries 4 to 7, from global.
  auto file = GifBuilder()
                  .start(2, 2, 2)
                  .colors(global)
                  .image(2, 2, false, 1)
                  .colors(local)
                  .codes(2, fourPixelCodes())
                  .data;
  Decoded decoded = readGif(file);
  EXPECT_EQ(firstColors(decoded, 4), local);
  // The local table is shorter: the global entries behind it stay.
  EXPECT_EQ(std::vector<unsigned char>(decoded.colors.begin() + 12, decoded.colors.begin() + 24),
            std::vector<unsigned char>(global.begin() + 12, global.end()));
}

TEST(GifReader, ExtensionsAndStrayBytesBeforeTheImageAreSkipped) {
  // The stray 0x00 stands after the comment's own closing zero, where the next block should begin.
  auto file = GifBuilder()
                  .start(2, 2, 1)
                  .colors(colorTable(4, 3))
                  .comment("hello")
                  .raw({0x00})
                  .image(2, 2)
                  .codes(2, fourPixelCodes())
                  .data;
  Decoded decoded = readGif(file);
  EXPECT_EQ(decoded.indices, (std::vector<unsigned char>{0, 1, 2, 3}));
  // The comment shows only at trace level; the stray byte gives the one warning.
  EXPECT_EQ(decoded.messages, "Bogus char 0x00 in GIF file, ignoring\n");
}

TEST(GifReader, InterlacedTenRowsComeOutInDisplayOrder) {
  // Stored row s holds the value s in every pixel.
  std::vector<unsigned char> stored;
  for (int row = 0; row < 10; ++row)
    stored.insert(stored.end(), 3, static_cast<unsigned char>(row));
  // The stored values reach 9, so the image needs a 16-entry table and a code size of 4.
  auto file = GifBuilder()
                  .start(3, 10, 3)
                  .colors(colorTable(16, 0))
                  .image(3, 10, true)
                  .codes(4, literalCodes(stored, 4, true))
                  .data;
  Decoded decoded = readGif(file);
  // The four passes store display rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  // Display row 4 is thus the third one stored, and entry 4 here is 2.
  const int storedForDisplay[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
  // Has to stop the test on a wrong size, because the loop below would read past a shorter vector.
  ASSERT_EQ(decoded.indices.size(), 30u);
  for (int row = 0; row < 10; ++row)
    EXPECT_EQ(decoded.indices[3 * row], storedForDisplay[row]) << "display row " << row;
}

TEST(GifReader, FullTableWithoutClearCodeKeepsDecodingAtTwelveBits) {
  // With a code size of 8 the first free entry is 258, and each code after the first adds one, so
  // the table is full after 3839 codes. The other 4161 of the 8000 pixels then come as 12-bit
  // codes with no clear code between them.
  IndexedImage image = noiseImage(100, 80, 256);
  auto file = GifBuilder()
                  .start(100, 80, 7)
                  .colors(image.colors)
                  .image(100, 80)
                  .codes(8, literalCodes(image.indices, 8, false))
                  .data;
  Decoded decoded = readGif(file);
  EXPECT_EQ(decoded.indices, image.indices);
  EXPECT_EQ(decoded.messages, "");
}

TEST(GifReader, CorruptCodesWarnAndGiveIndexZero) {
  // Code size 2: clear 4, end 5, first free entry 6.
  struct Case {
    const char* name;
    // In the second case 1 gives one pixel, the undefined 7 gives the previous string and its
    // first index again, 1 1, and 2 fills the row. Entries 6 and 7 have been added by then, so the
    // end code is 4 bits wide.
    std::vector<std::pair<int, int>> codes;
    std::vector<unsigned char> expected;
  } cases[] = {
      // After a clear, a code above it is taken as 0.
      {"above clear", {{4, 3}, {6, 3}, {1, 3}, {5, 3}}, {0, 1, 0, 0}},
      // A code past the next free entry: the previous string is repeated, the code remembered as 0.
      {"undefined entry", {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 4}}, {1, 1, 1, 2}},
  };
  for (const auto& c : cases) {
    auto file =
        GifBuilder().start(4, 1, 1).colors(colorTable(4, 0)).image(4, 1).codes(2, c.codes).data;
    Decoded decoded = readGif(file);
    EXPECT_EQ(decoded.indices, c.expected) << c.name;
    // The first case also ends after two of its four pixels, yet that early end must add no second
    // message.
    EXPECT_EQ(decoded.messages, "Corrupt data in GIF file\n") << c.name;
  }
}

TEST(GifReader, DataEndingEarlyPadsWithZeroAfterOneWarning) {
  struct Case {
    const char* name;
    // Both cases code two of six pixels. Without an end code, the 9 bits fill two bytes, and the 7
    // spare zero bits pass for codes of index 0 before the data runs out; the expected pixels are
    // the same either way.
    std::vector<std::pair<int, int>> codes;
    const char* message;
  } cases[] = {
      {"end code", {{4, 3}, {1, 3}, {2, 3}, {5, 3}}, "Premature end of GIF image\n"},
      {"no more blocks", {{4, 3}, {1, 3}, {2, 3}}, "Ran out of GIF bits\n"},
  };
  for (const auto& c : cases) {
    auto file =
        GifBuilder().start(3, 2, 1).colors(colorTable(4, 0)).image(3, 2).codes(2, c.codes).data;
    Decoded decoded = readGif(file);
    EXPECT_EQ(decoded.indices, (std::vector<unsigned char>{1, 2, 0, 0, 0, 0})) << c.name;
    EXPECT_EQ(decoded.messages, c.message) << c.name;
  }
}

// The decoder asked for one index at a time, in file order.
std::vector<unsigned char> indexByIndex(const std::vector<unsigned char>& bytes,
                                        std::size_t count) {
  // Serves as the reference for the row-wise reading: one GifLzwReadByte call for each pixel,
  // going on after the data has ended.
  MemoryStream stream(bytes);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_decompress, which already reports its
  // own failures through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  GifReader* reader = GifInitReader(&cinfo);
  reader->input = &stream;
  testing::internal::CaptureStderr();
  // The header and the image descriptor stand before the codes, so this must run before the first
  // GifLzwReadByte.
  reader->startInput(&cinfo, reader);
  std::vector<unsigned char> indices(count);
  for (auto& index : indices) index = static_cast<unsigned char>(GifLzwReadByte(reader));
  // The text is dropped, but fetching it ends the capture; otherwise the one in readGif could not
  // start.
  testing::internal::GetCapturedStderr();
  jpeg_destroy_decompress(&cinfo);
  return indices;
}

// Rows past the end of the data are filled at once: the pixels are still those the decoder gives
// index by index, also where an end code leaves codes behind it in its block.
TEST(GifReader, RowsPastTheEndOfTheDataAreWhatTheDecoderGives) {
  // In a picture 16 wide, 100 indices fill six rows and four pixels of the seventh, so the data
  // ends inside a row with whole rows still to fill. At 2048 wide they end in the first row.
  std::vector<unsigned char> noise = noiseImage(100, 1, 4).indices;
  auto noiseCodes = literalCodes(noise, 2, true);
  noiseCodes.pop_back();  // no end code: the blocks run out
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::pair<int, int>> codes;
    bool terminate;
  } cases[] = {
      {"end code inside a row", 4, 10, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 4}, {5, 4}}, true},
      {"codes behind the end code",
       3,
       10,
       {{4, 3}, {1, 3}, {2, 3}, {5, 3}, {3, 3}, {1, 4}, {2, 4}, {6, 4}},
       true},
      {"blocks run out", 16, 10, noiseCodes, true},
      {"stream ends without a terminator", 16, 10, noiseCodes, false},
      {"wide picture ending in its first row", 2048, 200, noiseCodes, true},
  };
  const int storedForDisplay[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
  for (const auto& c : cases) {
    for (bool interlaced : {false, true}) {
      // storedForDisplay describes ten rows, so the 200-row picture runs without interlacing only.
      if (interlaced && c.height != 10) continue;
      auto file = GifBuilder()
                      .start(c.width, c.height, 1)
                      .colors(colorTable(4, 0))
                      .image(c.width, c.height, interlaced)
                      .codes(2, c.codes, c.terminate)
                      .data;
      std::size_t rowBytes = static_cast<std::size_t>(c.width);
      // GifLzwReadByte gives the rows as stored, so an interlaced picture has to be put into
      // display order before the comparison.
      std::vector<unsigned char> stored = indexByIndex(file, rowBytes * c.height);
      std::vector<unsigned char> expected = stored;
      // Without interlacing the condition is false at once and expected stays in file order.
      for (int row = 0; interlaced && row < c.height; ++row) {
        std::copy_n(stored.begin() + storedForDisplay[row] * rowBytes, rowBytes,
                    expected.begin() + row * rowBytes);
      }
      Decoded decoded = readGif(file);
      EXPECT_EQ(decoded.indices, expected) << c.name << (interlaced ? ", interlaced" : "");
      // One newline means one message: a warning repeated for each padded row or pixel would fail.
      EXPECT_EQ(std::count(decoded.messages.begin(), decoded.messages.end(), '\n'), 1)
          << decoded.messages;
    }
  }
}

TEST(GifReader, ShortColourTableAndEmptyImagesAreSafe) {
  // Indices 2 and 3 lie past a 2-entry table: they read black.
  auto file = GifBuilder()
                  .start(2, 2, 0)
                  .colors({10, 20, 30, 40, 50, 60})
                  .image(2, 2)
                  .codes(2, fourPixelCodes())
                  .data;
  // The indices must come through unchanged although no colour was given for 2 and 3; just their
  // palette entries are zero.
  Decoded shortTable = readGif(file);
  EXPECT_EQ(shortTable.indices, (std::vector<unsigned char>{0, 1, 2, 3}));
  EXPECT_EQ(firstColors(shortTable, 4),
            (std::vector<unsigned char>{10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}));

  // A zero side leaves no pixels, yet the declared size must still be reported: 0 x 5 stays 0 x 5.
  // The data holds only a clear and an end code.
  for (auto [width, height, interlaced] : {std::tuple{0, 5, false}, {7, 0, false}, {0, 0, true}}) {
    auto empty = GifBuilder()
                     .start(width, height, 1)
                     .colors(colorTable(4, 0))
                     .image(width, height, interlaced)
                     .codes(2, {{4, 3}, {5, 3}})
                     .data;
    Decoded decoded = readGif(empty);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_TRUE(decoded.indices.empty());
  }
}

TEST(GifReader, CodesGrowToTwelveBitsAndMatchTheirWidths) {
  // Literal codes of a 2-bit code size pass every width from 3 to 12 bits before the table fills.
  std::vector<unsigned char> indices(5000);
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = static_cast<unsigned char>((i * 7 + i / 13) % 4);
  // The first free entry is 6, so the table fills after 4091 codes. literalCodes then sends a
  // clear code, and the last 909 indices start again at 3 bits.
  auto file = GifBuilder()
                  .start(100, 50, 1)
                  .colors(colorTable(4, 0))
                  .image(100, 50)
                  .codes(2, literalCodes(indices, 2, true))
                  .data;
  EXPECT_EQ(readGif(file).indices, indices);
}

// Against giflib on files giflib writes.
TEST(GifReader, MatchesGiflibOnFilesItWrites) {
  struct Case {
    const char* name;
    IndexedImage image;
    GiflibOptions options;
  } cases[] = {
      {"2 colours", patternImage(33, 17, 2), {}},
      {"4 colours interlaced", patternImage(40, 27, 4), {.interlaced = true}},
      {"8 colours local table", patternImage(25, 31, 8), {.localTable = true}},
      {"16 colours transparency", patternImage(64, 20, 16), {.transparency = true}},
      {"32 colours comment", patternImage(19, 40, 32), {.comment = true}},
      {"64 colours", patternImage(70, 9, 64), {}},
      {"128 colours interlaced local",
       patternImage(50, 50, 128),
       {.interlaced = true, .localTable = true}},
      {"256 colours", patternImage(320, 240, 256), {}},
      {"256 colours noise fills the table", noiseImage(200, 150, 256), {}},
      {"4 colours noise fills the table", noiseImage(300, 200, 4), {.interlaced = true}},
  };
  for (const auto& c : cases) {
    auto file = giflibEncode(c.image, c.options);
    IndexedImage peer = giflibDecode(file);
    // giflib must first return the pixels that were encoded; otherwise agreeing with it would
    // prove nothing.
    ASSERT_EQ(peer.indices, c.image.indices) << c.name;
    Decoded decoded = readGif(file);
    EXPECT_EQ(decoded.width, peer.width) << c.name;
    EXPECT_EQ(decoded.height, peer.height) << c.name;
    EXPECT_EQ(decoded.indices, peer.indices) << c.name;
    // Compares as many entries as the peer's table has, leaving out the rest of the 256.
    EXPECT_EQ(firstColors(decoded, static_cast<int>(peer.colors.size() / 3)), peer.colors)
        << c.name;
    EXPECT_EQ(decoded.messages, "") << c.name;
  }
}

// Against giflib on files ImageMagick writes (its own LZW encoder); skipped where it is not
// installed.
TEST(GifReader, MatchesGiflibOnFilesImageMagickWrites) {
  if (std::system("command -v convert > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir temp;
  const int width = 97, height = 61;
  auto samples = photoSamples(width, height, 3);
  // A binary PPM is this text header, one white space after the 255, then the raw samples.
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<unsigned char> ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), samples.begin(), samples.end());
  std::string source = temp.write("source.ppm", ppm);
  // The variants cover interlacing, transparency, dithering switched off and colour limits from 2
  // to 256.
  const char* variants[] = {"-colors 256", "-colors 16 -interlace GIF", "+dither -colors 4",
                            "-colors 2", "-colors 200 -transparent-color black -transparent black"};
  int index = 0;
  for (const char* options : variants) {
    std::string name = "magick" + std::to_string(index++) + ".gif";
    // The options go in unquoted so that the shell splits them into separate arguments.
    std::string command =
        "convert " + source + " " + options + " " + temp.file(name) + " 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto file = temp.read(name);
    IndexedImage peer = giflibDecode(file);
    // giflibDecode returns a width of 0 when giflib cannot read the file, so a failure of the peer
    // stops the test here instead of looking like wrong indices.
    ASSERT_EQ(peer.width, width) << options;
    Decoded decoded = readGif(file);
    EXPECT_EQ(decoded.indices, peer.indices) << options;
    EXPECT_EQ(firstColors(decoded, static_cast<int>(peer.colors.size() / 3)), peer.colors)
        << options;
  }
}

}  // namespace
