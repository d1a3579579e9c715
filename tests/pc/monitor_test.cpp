#include "pc/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "pc/clock.h"
#include "pc/pngread.h"
#include "support/tempdir.h"

namespace {

constexpr pc::PixelFormat FORMAT_565{16, 5, 11, 6, 5, 5, 0};
constexpr pc::PixelFormat FORMAT_555{15, 5, 10, 5, 5, 5, 0};
constexpr pc::PixelFormat FORMAT_888{24, 8, 16, 8, 8, 8, 0};
constexpr pc::PixelFormat FORMAT_8888{32, 8, 16, 8, 8, 8, 0};

class Monitor : public ::testing::Test {
 protected:
  void configure(std::vector<long> captures) {
    pc::monitorConfigure({pc::MonitorBackend::headless, std::move(captures), directory_.path().string()});
  }
  pc::DisplayedImage image(const std::vector<unsigned char>& bytes, int width, int height, int pitch,
                           pc::PixelFormat format) {
    return {bytes.data(), static_cast<long>(bytes.size()), width, height, pitch, format};
  }
  TempDir directory_;
};

struct FormatCase {
  pc::PixelFormat format;
  std::vector<unsigned char> pixel;  // the bytes of one pixel
  std::uint32_t shown;
};

TEST_F(Monitor, CapturesShowThePixelsInTheirFormatWithFieldsWidenedToFullScale) {
  const FormatCase cases[] = {
      {FORMAT_565, {0x08, 0xFC}, 0xFF8242},      // 0xFC08: red 31, green 32, blue 8
      {FORMAT_555, {0x08, 0x7E}, 0xFF8442},      // 0x7E08: red 31, green 16, blue 8
      {FORMAT_565, {0xFF, 0xFF}, 0xFFFFFF},
      {FORMAT_888, {0x40, 0x80, 0xFF}, 0xFF8040},
      {FORMAT_8888, {0x40, 0x80, 0xFF, 0x99}, 0xFF8040},
  };
  long frame = pc::monitorFrameCount();
  std::vector<long> captures;
  for (std::size_t i = 0; i < std::size(cases); ++i) captures.push_back(frame + 1 + static_cast<long>(i));
  configure(captures);
  for (const FormatCase& each : cases) {
    const int width = 4, height = 3, pitch = 20;  // rows padded beyond width x bytes per pixel
    std::vector<unsigned char> bytes(pitch * height, 0);
    for (std::size_t b = 0; b < each.pixel.size(); ++b) bytes[pitch * 2 + 3 * each.pixel.size() + b] = each.pixel[b];
    pc::monitorDisplayStart(image(bytes, width, height, pitch, each.format));
    ++frame;
    Picture picture;
    ASSERT_TRUE(readPng(pc::monitorCaptureFile(frame), &picture)) << frame;
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    EXPECT_EQ(picture.at(3, 2), each.shown) << each.format.bitsPerPixel;
    EXPECT_EQ(picture.at(0, 0), 0u);
    EXPECT_EQ(picture.at(3, 1), 0u);
  }
}

TEST_F(Monitor, OnlyTheFramesAskedForAreCapturedAndRowsPastVideoMemoryAreBlack) {
  long first = pc::monitorFrameCount() + 1;
  configure({first + 1});
  std::vector<unsigned char> bytes(2 * 2 * 4 + 4, 0xFF);  // two rows and one pixel of a 2 x 4 image
  for (int i = 0; i < 3; ++i) pc::monitorDisplayStart(image(bytes, 2, 4, 8, FORMAT_8888));
  EXPECT_EQ(pc::monitorFrameCount(), first + 2);
  Picture picture;
  EXPECT_FALSE(readPng(pc::monitorCaptureFile(first), &picture));
  EXPECT_FALSE(readPng(pc::monitorCaptureFile(first + 2), &picture));
  ASSERT_TRUE(readPng(pc::monitorCaptureFile(first + 1), &picture));
  EXPECT_EQ(picture.at(1, 1), 0xFFFFFFu);
  EXPECT_EQ(picture.at(0, 2), 0xFFFFFFu);
  EXPECT_EQ(picture.at(1, 2), 0u);
  EXPECT_EQ(picture.at(1, 3), 0u);
}

TEST_F(Monitor, UnderTheVirtualClockEachFrameIsOneRefreshWithItsRetrace) {
  configure({});
  pc::clockReset(pc::ClockMode::virtualTime);
  std::atomic<int> retraces{0};
  int id = pc::monitorAddRetraceListener([](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &retraces);
  std::vector<unsigned char> bytes(320 * 240 * 2, 0);
  pc::monitorGraphicsMode(image(bytes, 320, 240, 640, FORMAT_565));
  EXPECT_EQ(pc::monitorRefreshMilliHertz(), 70000);
  EXPECT_FALSE(pc::monitorWindowOpen());
  for (int frame = 0; frame < 140; ++frame) {
    EXPECT_EQ(retraces.load(), frame);
    pc::monitorDisplayStart(image(bytes, 320, 240, 640, FORMAT_565));
  }
  EXPECT_EQ(retraces.load(), 140);
  EXPECT_NEAR(pc::clockNow(), 2.0, 1e-9);
  pc::monitorRemoveRetraceListener(id);
  pc::monitorDisplayStart(image(bytes, 320, 240, 640, FORMAT_565));
  EXPECT_EQ(retraces.load(), 140);
  pc::monitorTextMode();
}

TEST_F(Monitor, UnderTheRealClockRetracesComeFromTheMonitorsThread) {
  configure({});
  pc::clockReset(pc::ClockMode::real);
  struct Seen {
    std::atomic<int> count{0};
    std::atomic<bool> otherThread{false};
    std::thread::id program = std::this_thread::get_id();
  } seen;
  int id = pc::monitorAddRetraceListener(
      [](void* context) {
        auto* state = static_cast<Seen*>(context);
        state->otherThread = std::this_thread::get_id() != state->program;
        ++state->count;
      },
      &seen);
  // Frames do not make retraces here, and the program's writes go on while the thread runs.
  std::vector<unsigned char> bytes(64, 0);
  for (int i = 0; i < 50 && seen.count.load() < 3; ++i) {
    bytes[i % 64] = static_cast<unsigned char>(i);
    pc::monitorDisplayStart(image(bytes, 4, 4, 16, FORMAT_8888));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  pc::monitorRemoveRetraceListener(id);
  int afterRemoval = seen.count.load();
  EXPECT_GE(afterRemoval, 3);
  EXPECT_TRUE(seen.otherThread.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.count.load(), afterRemoval);
}

TEST(MonitorSettings, EnvironmentGivesBackendCapturesAndDirectory) {
  setenv("VDEMO_DISPLAY", "headless", 1);
  setenv("VDEMO_CAPTURE", "12,3,5-7,5", 1);
  setenv("VDEMO_CAPTURE_DIR", "/tmp/shots", 1);
  pc::MonitorSettings settings = pc::monitorSettingsFromEnvironment();
  EXPECT_EQ(settings.backend, pc::MonitorBackend::headless);
  EXPECT_EQ(settings.captureFrames, (std::vector<long>{3, 5, 6, 7, 12}));
  EXPECT_EQ(settings.captureDirectory, "/tmp/shots");

  setenv("VDEMO_DISPLAY", "window", 1);
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().backend, pc::MonitorBackend::window);
  for (const char* bad : {"0", "x", "3-", "7-5", "1,,2", "-4", "2;3"}) {
    setenv("VDEMO_CAPTURE", bad, 1);
    EXPECT_TRUE(pc::monitorSettingsFromEnvironment().captureFrames.empty()) << bad;
  }
  setenv("VDEMO_DISPLAY", "tv", 1);
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().backend, pc::MonitorBackend::automatic);
  unsetenv("VDEMO_DISPLAY");
  unsetenv("VDEMO_CAPTURE");
  unsetenv("VDEMO_CAPTURE_DIR");
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().captureDirectory, ".");
}

}  // namespace
