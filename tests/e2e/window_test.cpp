// The program in a real window, on an X server of the test's own (Xvfb), as a person plays it:
// the window shows the frames scaled up, and Escape or closing the window ends the run with
// status 0 (under AddressSanitizer, with nothing of ours leaked).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pc/pngread.h"
#include "support/programrun.h"
#include "support/tempdir.h"
#include "support/xserver.h"

// Last: Xlib's macros (None, Bool, Status) break the headers above.
#include <X11/Xlib.h>

namespace {

// A frame of the window against the same frame headless: scaled up by a whole factor, each pixel
// a square of its colour, in the largest area of the frame's aspect ratio that the window holds,
// centred (as the monitor fits it), black around it.
::testing::AssertionResult scaledUp(const Picture& window, const Picture& frame) {
  if (frame.width <= 0 || frame.height <= 0 || window.width <= 0 || window.height <= 0)
    return ::testing::AssertionFailure() << "a picture is missing";
  int width = window.width, height = window.width * frame.height / frame.width;
  if (height > window.height) {
    height = window.height;
    width = window.height * frame.width / frame.height;
  }
  int scale = width / frame.width;
  if (scale < 1 || width != scale * frame.width || height != scale * frame.height)
    return ::testing::AssertionFailure()
           << "a " << window.width << " x " << window.height << " window holds the " << frame.width
           << " x " << frame.height << " frame at " << width << " x " << height
           << ", not a whole multiple";
  int left = (window.width - width) / 2, top = (window.height - height) / 2;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      bool inside = x >= left && x < left + width && y >= top && y < top + height;
      std::uint32_t expected = inside ? frame.at((x - left) / scale, (y - top) / scale) : 0;
      if (window.at(x, y) != expected) {
        char text[96];
        std::snprintf(text, sizeof text, "window pixel (%d, %d) is %06X, expected %06X", x, y,
                      window.at(x, y), expected);
        return ::testing::AssertionFailure() << text;
      }
    }
  return ::testing::AssertionSuccess();
}

// The top-level window named `name`, or 0.
Window findWindow(Display* display, const char* name) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(display, children[i], &title) && title && std::strcmp(title, name) == 0)
      found = children[i];
    if (title) XFree(title);
  }
  if (children) XFree(children);
  return found;
}

// What a window manager sends when the user closes a window.
void askToClose(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_X_SERVER(server_); }

  // Runs the program without sound and without the terminal's keys, in `display` (window or
  // headless), the data set linked in and captures in shots/.
  ProgramRun play(const TempDir& work, const std::string& display, const std::string& clock,
                  const std::string& keys, const std::string& captures = "") {
    if (!std::filesystem::exists(work.path() / "data"))
      std::filesystem::create_directory_symlink(DATA_DIR, work.path() / "data");
    std::filesystem::create_directories(work.path() / "shots");
    return runProgramIn(
        work, "timeout 60 env -u WAYLAND_DISPLAY",
        {"DISPLAY=" + server_.displayName(), "SDL_VIDEODRIVER=x11", "VDEMO_DISPLAY=" + display,
         "VDEMO_CLOCK=" + clock, "VDEMO_SOUND=none", "VDEMO_TERMINAL_KEYS=off",
         "VDEMO_KEYS=" + keys, "VDEMO_CAPTURE=" + captures, "VDEMO_CAPTURE_DIR=shots"},
        PROGRAM);
  }

  XServer server_;
};

TEST_F(WindowRun, ShowsTheFramesScaledUpAndEndsOnEscape) {
  const std::string keys = "enter@0-0 1@0-1 escape@300f-400f";
  TempDir windowed, headless;
  ProgramRun window, frames;
  std::thread beside([&] { frames = play(headless, "headless", "virtual", keys, "150,300"); });
  window = play(windowed, "window", "virtual", keys, "150,300");
  beside.join();
  EXPECT_EQ(window.status, 0) << window.err;
  EXPECT_EQ(window.err, "");
  EXPECT_NE(window.out.find("\nRunning..\n"), std::string::npos) << window.out;
  ASSERT_EQ(frames.status, 0) << frames.err;
  for (const char* name : {"shots/frame000150.png", "shots/frame000300.png"}) {
    Picture shown, frame;
    ASSERT_TRUE(readPng(windowed.file(name), &shown)) << name;
    ASSERT_TRUE(readPng(headless.file(name), &frame)) << name;
    EXPECT_TRUE(scaledUp(shown, frame)) << name;
  }
}

TEST_F(WindowRun, ClosingTheWindowEndsTheShow) {
  Display* display = XOpenDisplay(server_.displayName().c_str());
  ASSERT_NE(display, nullptr);
  // On the real clock the show lasts minutes, past the run's time limit: only the close ends it.
  TempDir work;
  ProgramRun run;
  std::thread player([&] { run = play(work, "window", "real", "enter@0-0 1@0-1"); });
  Window window = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(window = findWindow(display, "vdemo")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (window) askToClose(display, window);
  player.join();
  XCloseDisplay(display);
  ASSERT_NE(window, 0u) << "no window named vdemo appeared\n" << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("\nRunning..\n"), std::string::npos) << run.out;
}

}  // namespace
