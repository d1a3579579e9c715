/*
 * Decodes JPEG data built in memory and checks status, size, pixel words and stderr text. The
 * helper readJpeg runs one ReadJpeg call over a MemoryStream and gathers its results in a Decoded,
 * which the tests compare with fixed values or with the output of an external djpeg run. The final
 * test goes below ReadJpeg and drives the stream-backed libjpeg source by hand.
 */
#include "pictures/jpegreader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "pictures/bitmap.h"
#include "support/memorystream.h"
#include "support/tempdir.h"

namespace {

struct Decoded {
  int status = -1;
  int width = 0;
  int height = 0;
  std::vector<unsigned> pixels;
  std::string messages;
};

Decoded readJpeg(const std::vector<unsigned char>& bytes) {
  MemoryStream stream(bytes);
  CBitmap picture;
  Decoded out;
  // Capture starts right before the decode and ends right after it, so messages holds just what
  // ReadJpeg wrote to stderr.
  testing::internal::CaptureStderr();
  out.status = ReadJpeg(&picture, &stream);
  out.messages = testing::internal::GetCapturedStderr();
  out.width = picture.width;
  out.height = picture.height;
  EXPECT_EQ(picture.pixelCount, picture.width * picture.height);
  // The pixel buffer is compared as one 32-bit word per pixel, copied out because picture dies on
  // return. With a null buffer, pixels stays empty.
  const auto* words = reinterpret_cast<const unsigned*>(picture.pixels);
  if (words) out.pixels.assign(words, words + picture.pixelCount);
  return out;
}

// djpeg's fast integer DCT decoding of the same bytes.
std::vector<unsigned> djpeg(const std::vector<unsigned char>& bytes, int* width, int* height) {
  TempDir temp;
  std::string input = temp.write("in.jpg", bytes);
  std::string output = temp.file("out.pnm");
  std::string command = "djpeg -dct fast -outfile " + output + " " + input;
  // When djpeg fails or is not installed, the empty result trips the caller's size assertion.
  if (std::system(command.c_str()) != 0) return {};
  return readPnm(output, width, height);
}

TEST(JpegReader, GreySampleBecomesEqualColourBytes) {
  std::vector<unsigned char> grey(8 * 8, 0x80);
  // A sample of 0x80 becomes 0 after JPEG's level shift by 128, so the block has no coefficients
  // to lose and the comparison can be exact.
  Decoded decoded = readJpeg(jpegEncode(8, 8, grey, {.quality = 100, .colorSpace = JCS_GRAYSCALE}));
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.pixels, std::vector<unsigned>(64, 0x808080));
}

TEST(JpegReader, MatchesDjpegFastDct) {
  // Most sizes are no multiple of 8, which leaves partial blocks at the right and bottom edges.
  // The 10000 marker bytes span more than two 4096-byte reads.
  struct Case {
    const char* name;
    int width, height;
    JpegOptions options;
  } cases[] = {
      {"3 x 2 colour", 3, 2, {}},
      {"colour baseline", 83, 45, {.quality = 75}},
      {"colour progressive", 64, 51, {.progressive = true}},
      {"grey baseline", 37, 23, {.colorSpace = JCS_GRAYSCALE}},
      {"grey progressive", 50, 33, {.progressive = true, .colorSpace = JCS_GRAYSCALE}},
      {"large marker skipped", 20, 20, {.markerBytes = 10000}},
  };
  for (const auto& c : cases) {
    int components = c.options.colorSpace == JCS_GRAYSCALE ? 1 : 3;
    auto file =
        jpegEncode(c.width, c.height, photoSamples(c.width, c.height, components), c.options);
    int width = 0, height = 0;
    auto peer = djpeg(file, &width, &height);
    ASSERT_EQ(peer.size(), static_cast<std::size_t>(c.width) * c.height) << c.name;
    Decoded decoded = readJpeg(file);
    EXPECT_EQ(decoded.status, 0) << c.name;
    EXPECT_EQ(decoded.width, width) << c.name;
    EXPECT_EQ(decoded.height, height) << c.name;
    EXPECT_EQ(decoded.pixels, peer) << c.name;
    EXPECT_EQ(decoded.messages, "") << c.name;
  }
}

TEST(JpegReader, TruncatedFileDecodesToItsEndWithOneWarning) {
  auto file = jpegEncode(64, 64, photoSamples(64, 64, 3), {.progressive = true});
  // The headers come first, so half the file still gives the full 64 x 64 size.
  file.resize(file.size() / 2);
  Decoded decoded = readJpeg(file);
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.width, 64);
  EXPECT_EQ(decoded.height, 64);
  // Equality on the whole text also fails if the warning is printed twice.
  EXPECT_EQ(decoded.messages, "Premature end of JPEG file\n");
}

TEST(JpegReader, FourComponentFilesAreRefused) {
  auto file = jpegEncode(16, 8, photoSamples(16, 8, 4), {.colorSpace = JCS_CMYK});
  Decoded decoded = readJpeg(file);
  EXPECT_EQ(decoded.status, 1);
  EXPECT_EQ(decoded.width, 0);
  EXPECT_TRUE(decoded.pixels.empty());
}

TEST(JpegReader, SourceIsAllocatedOncePerRecordAndReadsInBlocks) {
  auto file = jpegEncode(40, 40, photoSamples(40, 40, 3));
  MemoryStream stream(file);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_decompress, which reports its own
  // failures through it.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  JpegBinfileSource(&cinfo, &stream);
  jpeg_source_mgr* first = cinfo.src;
  // A second call on the same record must keep the source object and leave its buffer empty, so
  // that jpeg_read_header starts by reading from the stream.
  JpegBinfileSource(&cinfo, &stream);
  EXPECT_EQ(cinfo.src, first);
  EXPECT_EQ(cinfo.src->bytes_in_buffer, 0u);
  EXPECT_EQ(reinterpret_cast<JpegSource*>(cinfo.src)->file, &stream);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_destroy_decompress(&cinfo);
  ASSERT_FALSE(stream.readLengths.empty());
  EXPECT_EQ(stream.readLengths.front(), 4096);
}

}  // namespace
