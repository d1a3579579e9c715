// Files stored gzip-compressed: headers the show's gzip stream accepts, inflating whole to a file of the right kind.
#include <gtest/gtest.h>

#include "datafile.h"

namespace {

bool hasSignatureOf(const std::string& name, const CBytes& plain) {
  auto startsWith = [&](size_t at, const std::string& text) {
    return plain.size() >= at + text.size() && std::equal(text.begin(), text.end(), plain.begin() + static_cast<long>(at));
  };
  if (name.ends_with(".gif")) return startsWith(0, "GIF87a") || startsWith(0, "GIF89a");
  if (name.ends_with(".jpg")) return startsWith(6, "JFIF");
  if (name.ends_with(".xm")) return startsWith(0, "Extended Module: ");
  if (name.ends_with(".prj")) return startsWith(0, "MM");  // the "Main" chunk, id 0x4D4D
  return false;
}

// Skips the member header the way the show's stream does (optional fields by their flags), then
// inflates the raw deflate data without looking at the trailer.
bool rawInflate(const CBytes& packed, CBytes& plain) {
  size_t at = 10;
  uint8_t flags = packed[3];
  if (flags & 4) at += 2 + (packed[10] | packed[11] << 8);
  for (uint8_t field : {uint8_t{8}, uint8_t{16}}) {
    if (!(flags & field)) continue;
    while (at < packed.size() && packed[at] != 0) ++at;
    ++at;
  }
  if (flags & 2) at += 2;
  if (at >= packed.size()) return false;
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(packed.data() + at);
  stream.avail_in = static_cast<uInt>(packed.size() - at);
  plain.clear();
  int result = Z_OK;
  uint8_t chunk[65536];
  while (result == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    result = inflate(&stream, Z_NO_FLUSH);
    plain.insert(plain.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

TEST(DataGzip, CompressedFilesInflateToTheirPlainContent) {
  int compressedGifs = 0;
  int plainGifs = 0;
  for (const std::string& name : dataFileNames()) {
    CBytes stored = readFile(dataPath(name));
    ASSERT_GE(stored.size(), 4u) << name;
    if (!isGzip(stored)) {
      plainGifs += name.ends_with(".gif");
      EXPECT_TRUE(hasSignatureOf(name, stored)) << name;
      continue;
    }
    compressedGifs += name.ends_with(".gif");
    ASSERT_GE(stored.size(), 18u) << name;
    EXPECT_EQ(stored[2], 8) << name << ": not deflate";
    EXPECT_EQ(stored[3] & 0xE0, 0) << name << ": reserved flags";
    CBytes plain;
    // zlib checks the trailer's CRC-32 of the plain bytes and their length.
    ASSERT_TRUE(gunzip(stored, plain)) << name;
    EXPECT_TRUE(hasSignatureOf(name, plain)) << name;
    size_t trailerSize = stored[stored.size() - 4] | stored[stored.size() - 3] << 8 | stored[stored.size() - 2] << 16 |
                         static_cast<size_t>(stored[stored.size() - 1]) << 24;
    EXPECT_EQ(trailerSize, plain.size()) << name << ": the show takes its size from the trailer";
    CBytes raw;
    ASSERT_TRUE(rawInflate(stored, raw)) << name;
    EXPECT_EQ(raw, plain) << name;
  }
  EXPECT_TRUE(isGzip(readFile(dataPath("kelvora.xm"))));
  // Both roads through the show's stream are taken by some overlay.
  EXPECT_GT(compressedGifs, 0);
  EXPECT_GT(plainGifs, 0);
}

}  // namespace
