/*
 * Drives a CScreen through mode setting, conversion, page showing and closing, on a card whose
 * modes the test chooses. The card is installed before the screen is built, because the
 * constructor already lists its modes; setMode then makes the converter, which fills a page that
 * showPage puts on the monitor. Results are read from the card's status and from a PNG capture of
 * one frame.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/monitor.h"
#include "pc/pngread.h"
#include "pc/univbe.h"
#include "pc/vbecard.h"
#include "platform/vidcolor.h"
#include "platform/vidcontrol.h"
#include "support/fatalexit.h"
#include "support/tempdir.h"

// Throws where a program would exit, so a fatal error fails the running test instead of ending the
// whole process.
void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::monitorConfigure({pc::MonitorBackend::headless, {}, directory_.path().string()});
  }
  TempDir directory_;
};

TEST_F(Screen, CloseBeforeAnyModeReleasesTheVideoControlAndRestoresTextMode) {
  ASSERT_TRUE(pc::vbeInstallCard(pc::vbeDefaultCard()));
  auto* screen = new CScreen;
  EXPECT_EQ(screen->converter, nullptr);
  EXPECT_GT(screen->video->modes.count, 0);
  EXPECT_TRUE(pc::univbeInstalled());
  EXPECT_EQ(screen->close(), 0);
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
  EXPECT_FALSE(pc::univbeInstalled());
  delete screen;
}

TEST_F(Screen, EachSetModeGetsAFreshConverterAndCloseReleasesBoth) {
  ASSERT_TRUE(pc::vbeInstallCard(pc::vbeDefaultCard()));
  CScreen screen;
  ASSERT_EQ(screen.setMode(320, 240, 32), 0);
  ASSERT_NE(screen.converter, nullptr);
  EXPECT_EQ(screen.converter->video, screen.video);
  EXPECT_EQ(screen.video->getMode(), 0x163);
  // The old converter is deleted (the leak checker of the test build would see it otherwise).
  ASSERT_EQ(screen.setMode(320, 240, 32), 0);
  EXPECT_EQ(screen.converter->pixelCount, 320 * 240);
  EXPECT_EQ(screen.close(), 0);
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
  EXPECT_EQ(screen.showPage(0), 1);
}

TEST_F(Screen, WithoutAFittingModeSetModeFailsAndPresentingDrawsNothing) {
  ASSERT_TRUE(pc::vbeInstallCard(
      {4u << 20, {pc::vbeMode(0x111, 640, 480, 16)}, pc::VbePMInterface::ports}));
  CScreen screen;
  EXPECT_EQ(screen.setMode(320, 240, 32), 1);
  std::vector<std::uint32_t> frame(320 * 240, 0xFFFFFF);
  // The converter exists even though setMode failed, so a caller may go on presenting frames: both
  // calls answer 1 and the card stays in text mode.
  EXPECT_EQ(screen.converter->convert(frame.data(), 0), 1);
  EXPECT_EQ(screen.showPage(0), 1);
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
  EXPECT_EQ(screen.close(), 0);
}

// At 16 bits, green 0x80 keeps six bits, 32, which widens to 32 << 2 | 32 >> 4 = 0x82; at 15 bits
// it keeps five, 16, which gives 16 << 3 | 16 >> 2 = 0x84. Blue 0x40 becomes 8 and then 0x42 in
// both.
struct CardCase {
  int bits;
  std::uint32_t shown;  // what 0x00FF8040 looks like after conversion
};

TEST_F(Screen, AThirtyTwoBitFrameIsShownInWhicheverDepthTheCardHas) {
  // The frame's 0x00FF8040 keeps the top bits of each field of the mode.
  const CardCase cases[] = {{32, 0xFF8040}, {24, 0xFF8040}, {16, 0xFF8242}, {15, 0xFF8442}};
  for (const CardCase& each : cases) {
    SCOPED_TRACE(each.bits);
    ASSERT_TRUE(pc::vbeInstallCard(
        {4u << 20, {pc::vbeMode(0x160, 320, 240, each.bits)}, pc::VbePMInterface::ports}));
    CScreen screen;
    ASSERT_EQ(screen.setMode(320, 240, 32), 0);
    std::vector<std::uint32_t> frame(320 * 240, 0);
    // Black in row 99 then proves that rows are not shifted, and the white last pixel that
    // conversion reaches the end of the frame.
    for (int x = 0; x < 320; ++x) frame[100 * 320 + x] = 0x00FF8040;
    frame[239 * 320 + 319] = 0x00FFFFFF;
    ASSERT_EQ(screen.converter->convert(frame.data(), 1), 0);
    // Captures are chosen by frame number, so the next frame has to be requested before showPage
    // produces it.
    long shown = pc::monitorFrameCount() + 1;
    pc::monitorConfigure({pc::MonitorBackend::headless, {shown}, directory_.path().string()});
    screen.showPage(1);
    Picture picture;
    ASSERT_TRUE(readPng(pc::monitorCaptureFile(shown), &picture));
    EXPECT_EQ(picture.at(0, 100), each.shown);
    EXPECT_EQ(picture.at(200, 100), each.shown);
    EXPECT_EQ(picture.at(200, 99), 0u);
    EXPECT_EQ(picture.at(319, 239), 0xFFFFFFu);
    screen.close();
  }
}

}  // namespace
