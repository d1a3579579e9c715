// The monitor's real SDL2 window, on an X server of the test's own (Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pc/monitor.h"
#include "pc/pngread.h"
#include "pc/vbecard.h"
#include "platform/vidcontrol.h"
#include "support/fatalexit.h"
#include "support/tempdir.h"
#include "support/xserver.h"

void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

constexpr std::uint32_t quadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST(Window, ShowsTheDisplayedPageScaledUpAndClosesWithTextMode) {
  // Declared first so that it is destroyed last, after the controller, whose destructor still has
  // a window to close if an assertion ends the test early.
  XServer server;
  SKIP_WITHOUT_X_SERVER(server);
  // Has to be set before setMode(), after which the window is expected to be open.
  setenv("DISPLAY", server.displayName().c_str(), 1);
  TempDir directory;
  ASSERT_TRUE(pc::vbeInstallCard(pc::vbeDefaultCard()));
  pc::monitorConfigure({pc::MonitorBackend::window, {}, directory.path().string()});

  CVidControlVBE video;
  video.init();
  ASSERT_EQ(video.setMode(320, 240, 32), 0);
  ASSERT_TRUE(pc::monitorWindowOpen());
  EXPECT_GT(pc::monitorRefreshMilliHertz(), 0);
  auto* page = static_cast<std::uint32_t*>(video.pages[1]);
  // Row half gives bit 1 of the index and column half bit 0: (200, 50) picks 1, green.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) page[y * 320 + x] = quadrants[(y >= 120) * 2 + (x >= 160)];

  long frame = pc::monitorFrameCount() + 1;
  pc::monitorConfigure({pc::MonitorBackend::window, {frame}, directory.path().string()});
  video.showPage(1);
  Picture picture;
  ASSERT_TRUE(readPng(pc::monitorCaptureFile(frame), &picture));
  // The window is a whole multiple of 320 x 240 that fits the 1024 x 768 screen.
  EXPECT_EQ(picture.width, 640);
  // Twice the page's size, so the capture shows the scaled window and not the page.
  EXPECT_EQ(picture.height, 480);
  // Window coordinates halve to page coordinates: (160, 120) is (80, 60), the middle of the top
  // left quadrant.
  EXPECT_EQ(picture.at(160, 120), quadrants[0]);
  EXPECT_EQ(picture.at(480, 120), quadrants[1]);
  EXPECT_EQ(picture.at(160, 360), quadrants[2]);
  EXPECT_EQ(picture.at(480, 360), quadrants[3]);
  // The outermost pixels show that the picture fills the window without a border.
  EXPECT_EQ(picture.at(0, 0), quadrants[0]);
  EXPECT_EQ(picture.at(639, 479), quadrants[3]);

  video.close();
  EXPECT_FALSE(pc::monitorWindowOpen());
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
}

}  // namespace
