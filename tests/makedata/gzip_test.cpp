// Files stored gzip-compressed: headers the show's gzip stream accepts, inflating whole to a file
// of the right kind.
#include <gtest/gtest.h>

#include "datafile.h"
#include "platform/binfiledir.h"

namespace {

bool hasSignatureOf(const std::string& name, const CBytes& plain) {
  auto startsWith = [&](size_t at, const std::string& text) {
    return plain.size() >= at + text.size() &&
           std::equal(text.begin(), text.end(), plain.begin() + static_cast<long>(at));
  };
  if (name.ends_with(".gif")) return startsWith(0, "GIF87a") || startsWith(0, "GIF89a");
  if (name.ends_with(".jpg")) return startsWith(6, "JFIF");
  if (name.ends_with(".xm")) return startsWith(0, "Extended Module: ");
  if (name.ends_with(".prj")) return startsWith(0, "MM");  // the "Main" chunk, id 0x4D4D
  return false;
}

// The file as the show reads it: through the data directory and its gzip stream.
CBytes readAsTheShowDoes(const std::string& name) {
  std::string prefix = std::string(VDEMO_DATA_DIR) + "/";
  binfiledir directory(prefix.c_str());
  binfile* file = directory.open(name.c_str());
  if (file == nullptr) return {};
  CBytes bytes(static_cast<size_t>(file->getSize()));
  int got = file->read(bytes.data(), static_cast<int>(bytes.size()));
  delete file;
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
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
    size_t trailerSize = stored[stored.size() - 4] | stored[stored.size() - 3] << 8 |
                         stored[stored.size() - 2] << 16 |
                         static_cast<size_t>(stored[stored.size() - 1]) << 24;
    EXPECT_EQ(trailerSize, plain.size()) << name << ": the show takes its size from the trailer";
    EXPECT_EQ(readAsTheShowDoes(name), plain) << name;
  }
  EXPECT_TRUE(isGzip(readFile(dataPath("kelvora.xm"))));
  // Both roads through the show's stream are taken by some overlay.
  EXPECT_GT(compressedGifs, 0);
  EXPECT_GT(plainGifs, 0);
}

}  // namespace
