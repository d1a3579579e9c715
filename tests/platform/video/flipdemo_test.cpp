#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "flipcolours.h"
#include "pc/pngread.h"
#include "support/tempdir.h"

namespace {

std::string capture(const TempDir& directory, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame%06ld.png", frame);
  return directory.file(name);
}

// The flip demo under the virtual clock, with every frame captured: in a window where a display
// exists (the captures are then the window's contents, scaled up), headless otherwise.
TEST(FlipDemo, ShowsEveryPageInTurnAndEndsInTextMode) {
  TempDir directory;
  std::string command = "VDEMO_CLOCK=virtual VDEMO_CAPTURE=1-300 VDEMO_CAPTURE_DIR='" +
                        directory.path().string() + "' '" FLIPDEMO_PROGRAM "' > '" +
                        directory.file("out.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream out(directory.file("out.txt"));
  std::stringstream text;
  text << out.rdbuf();
  EXPECT_NE(text.str().find("32 to 32 open\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("flipdemo: back in text mode\n"), std::string::npos);
  int pages = 0;
  ASSERT_EQ(
      std::sscanf(text.str().c_str() + text.str().find("flipdemo: "), "flipdemo: %d pages", &pages),
      1);
  // The default card: 4 MB in pages of 320 x 240 x 4 bytes rounded up to 64 KB.
  EXPECT_EQ(pages, 12);

  // Frame 1 is the cleared page 0 that setting the mode shows.
  Picture picture;
  ASSERT_TRUE(readPng(capture(directory, 1), &picture));
  EXPECT_EQ(picture.at(picture.width / 2, picture.height / 2), 0u);
  for (int page = 0; page < pages; ++page) {
    for (long frame = 2 + page * flipHold; frame < 2 + (page + 1) * flipHold;
         frame += flipHold / 2) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(readPng(capture(directory, frame), &picture));
      EXPECT_EQ(picture.at(picture.width / 2, picture.height / 4), flipTop(page));
      EXPECT_EQ(picture.at(picture.width / 2, picture.height * 3 / 4), flipBottom(page));
    }
  }
  EXPECT_FALSE(readPng(capture(directory, 2 + pages * flipHold), &picture));
}

}  // namespace
