/*
 * Shows small images on the monitor and checks what comes of them: PNG captures, clock advances,
 * retrace callbacks, messages on stderr and exit statuses; the settings tests check how the
 * environment is read. The frame count runs on through the whole process and names the captures,
 * so tests derive their frame numbers from monitorFrameCount. The fixture gives each test its own
 * capture directory. Checks that need an exit status, or that change limits for the whole process,
 * run in a forked child.
 */
#include "pc/monitor.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "pc/clock.h"
#include "pc/pngread.h"
#include "support/tempdir.h"

namespace {

// After the bits per pixel come size and position of red, green and blue: here red has 5 bits from
// bit 11, green 6 from bit 5, blue 5 from bit 0.
constexpr pc::PixelFormat format565{16, 5, 11, 6, 5, 5, 0};
constexpr pc::PixelFormat format555{15, 5, 10, 5, 5, 5, 0};
constexpr pc::PixelFormat format888{24, 8, 16, 8, 8, 8, 0};
constexpr pc::PixelFormat format8888{32, 8, 16, 8, 8, 8, 0};

class Monitor : public ::testing::Test {
 protected:
  void configure(std::vector<pc::FrameRange> captures) {
    pc::monitorConfigure(
        {pc::MonitorBackend::headless, std::move(captures), directory_.path().string()});
  }
  // The result points into `bytes`, which must outlive it. The vector's size stands for the size
  // of video memory, and may be less than height x pitch.
  pc::DisplayedImage image(const std::vector<unsigned char>& bytes, int width, int height,
                           int pitch, pc::PixelFormat format) {
    return {bytes.data(), static_cast<long>(bytes.size()), width, height, pitch, format};
  }
  TempDir directory_;
};

// `pixel` is in memory order, low byte first, while `shown` is 0x00RRGGBB.
struct FormatCase {
  pc::PixelFormat format;
  std::vector<unsigned char> pixel;  // the bytes of one pixel
  std::uint32_t shown;
};

TEST_F(Monitor, CapturesShowThePixelsInTheirFormatWithFieldsWidenedToFullScale) {
  // The expected values are v x 255 / maximum, rounded: blue 8 of 31 gives 65.8, so 0x42; green 32
  // of 63 gives 129.5, so 0x82; green 16 of 31 gives 131.6, so 0x84. The fourth byte of a 32-bit
  // pixel, 0x99 here, must not show.
  const FormatCase cases[] = {
      {format565, {0x08, 0xFC}, 0xFF8242},  // 0xFC08: red 31, green 32, blue 8
      {format555, {0x08, 0x7E}, 0xFF8442},  // 0x7E08: red 31, green 16, blue 8
      {format565, {0xFF, 0xFF}, 0xFFFFFF},
      {format888, {0x40, 0x80, 0xFF}, 0xFF8040},
      {format8888, {0x40, 0x80, 0xFF, 0x99}, 0xFF8040},
  };
  long frame = pc::monitorFrameCount();
  configure({{frame + 1, frame + static_cast<long>(std::size(cases))}});
  for (const FormatCase& each : cases) {
    const int width = 4, height = 3, pitch = 20;  // rows padded beyond width x bytes per pixel
    std::vector<unsigned char> bytes(pitch * height, 0);
    // Lights only the pixel at column 3, row 2; with two bytes per pixel it starts at 20 x 2 + 3 x
    // 2 = 46.
    for (std::size_t b = 0; b < each.pixel.size(); ++b)
      bytes[pitch * 2 + 3 * each.pixel.size() + b] = each.pixel[b];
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
  for (int i = 0; i < 3; ++i) pc::monitorDisplayStart(image(bytes, 2, 4, 8, format8888));
  // Each display start counts as a frame, captured or not.
  EXPECT_EQ(pc::monitorFrameCount(), first + 2);
  Picture picture;
  EXPECT_FALSE(readPng(pc::monitorCaptureFile(first), &picture));
  EXPECT_FALSE(readPng(pc::monitorCaptureFile(first + 2), &picture));
  ASSERT_TRUE(readPng(pc::monitorCaptureFile(first + 1), &picture));
  EXPECT_EQ(picture.at(1, 1), 0xFFFFFFu);
  // Row 2 is cut in the middle: its first pixel takes bytes 16 to 19, the last there are, and its
  // second would start at byte 20.
  EXPECT_EQ(picture.at(0, 2), 0xFFFFFFu);
  EXPECT_EQ(picture.at(1, 2), 0u);
  EXPECT_EQ(picture.at(1, 3), 0u);
}

TEST_F(Monitor, UnderTheVirtualClockEachFrameIsOneRefreshWithItsRetrace) {
  configure({});
  pc::clockReset(pc::ClockMode::virtualTime);
  std::atomic<int> retraces{0};
  int id = pc::monitorAddRetraceListener(
      [](void* count) { ++*static_cast<std::atomic<int>*>(count); }, &retraces);
  std::vector<unsigned char> bytes(320 * 240 * 2, 0);
  pc::monitorGraphicsMode(image(bytes, 320, 240, 640, format565));
  EXPECT_EQ(pc::monitorRefreshMilliHertz(), 70000);
  EXPECT_FALSE(pc::monitorWindowOpen());
  for (int frame = 0; frame < 140; ++frame) {
    // The retrace is raised inside monitorDisplayStart, so the count is exact without any waiting.
    EXPECT_EQ(retraces.load(), frame);
    pc::monitorDisplayStart(image(bytes, 320, 240, 640, format565));
  }
  EXPECT_EQ(retraces.load(), 140);
  // 140 frames at 70 Hz make two seconds.
  EXPECT_NEAR(pc::clockNow(), 2.0, 1e-9);
  // The listener holds a pointer to a local variable, so it must be gone before the test returns.
  pc::monitorRemoveRetraceListener(id);
  pc::monitorDisplayStart(image(bytes, 320, 240, 640, format565));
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
        // Stored before the count goes up, so whoever sees the count also sees the flag.
        state->otherThread = std::this_thread::get_id() != state->program;
        ++state->count;
      },
      &seen);
  // Frames do not make retraces here, and the program's writes go on while the thread runs.
  std::vector<unsigned char> bytes(64, 0);
  // Waits for three retraces, but for no more than 50 x 40 ms, about two seconds.
  for (int i = 0; i < 50 && seen.count.load() < 3; ++i) {
    bytes[i % 64] = static_cast<unsigned char>(i);
    pc::monitorDisplayStart(image(bytes, 4, 4, 16, format8888));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  pc::monitorRemoveRetraceListener(id);
  // Read after the removal, from which point no callback may run; `seen` is a local that a late
  // one would outlive.
  int afterRemoval = seen.count.load();
  EXPECT_GE(afterRemoval, 3);
  EXPECT_TRUE(seen.otherThread.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.count.load(), afterRemoval);
}

TEST(MonitorSettings, EnvironmentGivesBackendCapturesAndDirectory) {
  setenv("VDEMO_DISPLAY", "headless", 1);
  setenv("VDEMO_CAPTURE", "12,3,5-7,5,8", 1);
  setenv("VDEMO_CAPTURE_DIR", "/tmp/shots", 1);
  pc::MonitorSettings settings = pc::monitorSettingsFromEnvironment();
  EXPECT_EQ(settings.backend, pc::MonitorBackend::headless);
  // The list comes back sorted and merged: 5-7 takes in the repeated 5, and 8 joins it because it
  // is adjacent.
  EXPECT_EQ(settings.captures, (std::vector<pc::FrameRange>{3, {5, 8}, 12}));
  EXPECT_EQ(settings.captureDirectory, "/tmp/shots");

  setenv("VDEMO_DISPLAY", "window", 1);
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().backend, pc::MonitorBackend::window);
  setenv("VDEMO_DISPLAY", "tv", 1);
  // An unknown name falls back to automatic.
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().backend, pc::MonitorBackend::automatic);
  unsetenv("VDEMO_DISPLAY");
  unsetenv("VDEMO_CAPTURE");
  unsetenv("VDEMO_CAPTURE_DIR");
  EXPECT_EQ(pc::monitorSettingsFromEnvironment().captureDirectory, ".");
}

TEST(MonitorSettings, CaptureNumbersAreRangeCheckedAndRangesStayRanges) {
  // One bad part refuses the whole list, as in "1,,2". The largest long is accepted and one more
  // is refused, not wrapped or clamped. The first case could never be expanded into single frames,
  // so ranges must stay pairs of end points; in the third, 100-200 and 150-300 overlap and 301 is
  // adjacent, which leaves 100-301.
  const struct {
    const char* text;
    std::vector<pc::FrameRange> captures;  // empty: refused
  } cases[] = {
      {"1-9223372036854775807", {{1, LONG_MAX}}},
      {"9223372036854775807", {LONG_MAX}},
      {"100-200,150-300,301", {{100, 301}}},
      {"0", {}},
      {"x", {}},
      {"3-", {}},
      {"7-5", {}},
      {"1,,2", {}},
      {"-4", {}},
      {"+4", {}},
      {" 4", {}},
      {"2;3", {}},
      {"9223372036854775808", {}},
      {"99999999999999999999", {}},
      {"1-99999999999999999999", {}},
  };
  for (const auto& each : cases) {
    setenv("VDEMO_CAPTURE", each.text, 1);
    // Captured around the parse alone, so that an accepted list can be shown to print nothing.
    testing::internal::CaptureStderr();
    std::vector<pc::FrameRange> captures = pc::monitorSettingsFromEnvironment().captures;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(captures, each.captures) << each.text;
    std::string refusal = std::string("vdemo: ignoring VDEMO_CAPTURE=\"") + each.text + "\"\n";
    EXPECT_EQ(said, each.captures.empty() ? refusal : "") << each.text;
  }
  unsetenv("VDEMO_CAPTURE");
}

// In a child, whose exit status is the run's: what the child said on stderr, and its status.
struct ChildRun {
  // Stays -1 when no pipe could be made; a child killed by a signal gives -1 too.
  int status = -1;
  std::string err;
};

template <typename Body>
ChildRun inChild(Body body) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  // Output still buffered at the fork would otherwise be written by both processes.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    body();
    // A normal exit, not _exit, because a failed capture changes the status from 0 to 1 only as
    // the process ends.
    std::exit(0);
  }
  // While the parent holds a write end, read never reports the end of the file and the loop below
  // would hang.
  close(pipeEnds[1]);
  ChildRun run;
  char buffer[256];
  // Drains the pipe before waitpid: a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    run.err.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST_F(Monitor, ADisplayNotFoundIsToldOnceAndTheShowGoesOnHeadless) {
  ChildRun run = inChild([&] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    pc::monitorConfigure({pc::MonitorBackend::automatic, {}, directory_.path().string()});
    std::vector<unsigned char> bytes(64, 0);
    // Enters graphics mode twice, so a message printed on each entry would appear twice.
    for (int i = 0; i < 2; ++i) {
      pc::monitorGraphicsMode(image(bytes, 4, 4, 16, format8888));
      pc::monitorDisplayStart(image(bytes, 4, 4, 16, format8888));
      // Status 2 tells the parent that a window opened after all.
      if (pc::monitorWindowOpen()) std::exit(2);
      pc::monitorTextMode();
    }
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "vdemo: no display found: the show runs to its end without a picture (a few minutes); "
            "Escape ends it "
            "sooner\n");
}

TEST_F(Monitor, ACaptureThatCannotBeWrittenSaysWhyLeavesNothingAndFailsTheRun) {
  std::vector<unsigned char> bytes(320 * 240 * 4, 0x5A);
  // Asks for the very next frame and shows it. In a child this advances only the child's copy of
  // the frame count.
  auto show = [&](const std::string& directory) {
    long frame = pc::monitorFrameCount() + 1;
    pc::monitorConfigure({pc::MonitorBackend::headless, {frame}, directory});
    pc::monitorDisplayStart(image(bytes, 320, 240, 1280, format8888));
    return frame;
  };
  std::string missing = directory_.file("missing");
  ChildRun absent = inChild([&] { show(missing); });
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("vdemo: cannot write capture " + missing + "/frame"), std::string::npos)
      << absent.err;
  EXPECT_NE(absent.err.find(".png: No such file or directory\n"), std::string::npos) << absent.err;

  // A disk that fills up in the middle of the file: the part written is removed.
  ChildRun full = inChild([&] {
    // Writing past the 100-byte limit raises SIGXFSZ, which would kill the child; with the signal
    // ignored, the write fails with an error the monitor can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    show(directory_.path().string());
  });
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find(": File too large\n"), std::string::npos) << full.err;
  EXPECT_TRUE(std::filesystem::is_empty(directory_.path()));

  // A program that ends with an error of its own keeps its status.
  ChildRun failing = inChild([&] {
    show(missing);
    std::exit(3);
  });
  EXPECT_EQ(failing.status, 3);

  // Comes after the check for an empty directory, since this run leaves its capture there.
  ChildRun written = inChild([&] { show(directory_.path().string()); });
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.err, "");
  EXPECT_FALSE(std::filesystem::is_empty(directory_.path()));
  // The failures above happened in children, so this process has none to report.
  EXPECT_FALSE(pc::monitorCaptureFailed());
}

}  // namespace
