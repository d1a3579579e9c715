// Every picture of the data set loads through the show's own picture code, gzip copies included.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pictures/bitmap.h"
#include "platform/binfiledir.h"

namespace {

struct Expectation {
  const char* folder;
  std::uint32_t key;  // the colour around every overlay's lettering, 0x00RRGGBB
};

TEST(DataSetPictures, LoadThroughTheShowsPictureCode) {
  std::string prefix = std::string(VDEMO_DATA_DIR) + "/";
  binfiledir data(prefix.c_str());
  const Expectation keyed[] = {{"tunnel", 0x0000FF}, {"credits", 0x0000FC}, {"greets", 0x636363}};
  int pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VDEMO_DATA_DIR)) {
    std::string extension = entry.path().extension().string();
    if (extension != ".jpg" && extension != ".gif") continue;
    std::string name = std::filesystem::relative(entry.path(), VDEMO_DATA_DIR).string();
    binfile* file = data.open(name.c_str());
    ASSERT_NE(file, nullptr) << name;
    CBitmap picture;
    picture.setDepth(32);
    EXPECT_EQ(picture.load(file), 0) << name;
    delete file;
    ASSERT_EQ(picture.bitsPerPixel, 32) << name;
    EXPECT_GT(picture.width, 0) << name;
    EXPECT_GT(picture.height, 0) << name;
    std::string folder = entry.path().parent_path().filename().string();
    for (const Expectation& overlay : keyed) {
      if (folder != overlay.folder) continue;
      std::uint32_t corner;
      std::memcpy(&corner, picture.pixels, 4);
      EXPECT_EQ(corner & 0xFFFFFF, overlay.key) << name;
    }
    ++pictures;
  }
  // The title, flower and default pictures, 22 tunnel lines, 5 credits, 22 greetings, the height
  // map.
  EXPECT_GE(pictures, 3 + 22 + 5 + 22 + 1);
}

}  // namespace
