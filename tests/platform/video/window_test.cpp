// The monitor's real SDL2 window, on an X server of the test's own (Xvfb).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pc/monitor.h"
#include "pc/pngread.h"
#include "pc/vbecard.h"
#include "platform/vidcontrol.h"
#include "sdlsuppressions.h"
#include "support/fatalexit.h"
#include "support/tempdir.h"

void FatalError(const char* message, int code) { throw SFatalExit(message, code); }

namespace {

// Starts Xvfb on a display number it picks itself; the number, or -1 when it cannot start.
class XServer {
 public:
  XServer() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeEnds[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(pipeEnds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeEnds[1]);
    if (pid_ < 0) {
      close(pipeEnds[0]);
      return;
    }
    std::string number;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    char byte;
    while (poll(&ready, 1, 10000) == 1 && read(pipeEnds[0], &byte, 1) == 1 && byte != '\n') number += byte;
    close(pipeEnds[0]);
    if (!number.empty()) display_ = std::stoi(number);
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int display() const { return display_; }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

constexpr std::uint32_t QUADRANTS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

TEST(Window, ShowsTheDisplayedPageScaledUpAndClosesWithTextMode) {
  XServer server;
  if (server.display() < 0) GTEST_SKIP() << "no X server could be started (Xvfb missing or failing)";
  setenv("DISPLAY", (":" + std::to_string(server.display())).c_str(), 1);
  TempDir directory;
  ASSERT_TRUE(pc::vbeInstallCard(pc::vbeDefaultCard()));
  pc::monitorConfigure({pc::MonitorBackend::window, {}, directory.path().string()});

  CVidControlVBE video;
  video.init();
  ASSERT_EQ(video.setMode(320, 240, 32), 0);
  ASSERT_TRUE(pc::monitorWindowOpen());
  EXPECT_GT(pc::monitorRefreshMilliHertz(), 0);
  auto* page = static_cast<std::uint32_t*>(video.pages[1]);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) page[y * 320 + x] = QUADRANTS[(y >= 120) * 2 + (x >= 160)];

  long frame = pc::monitorFrameCount() + 1;
  pc::monitorConfigure({pc::MonitorBackend::window, {frame}, directory.path().string()});
  video.showPage(1);
  Picture picture;
  ASSERT_TRUE(readPng(pc::monitorCaptureFile(frame), &picture));
  // The window is a whole multiple of 320 x 240 that fits the 1024 x 768 screen.
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  EXPECT_EQ(picture.at(160, 120), QUADRANTS[0]);
  EXPECT_EQ(picture.at(480, 120), QUADRANTS[1]);
  EXPECT_EQ(picture.at(160, 360), QUADRANTS[2]);
  EXPECT_EQ(picture.at(480, 360), QUADRANTS[3]);
  EXPECT_EQ(picture.at(0, 0), QUADRANTS[0]);
  EXPECT_EQ(picture.at(639, 479), QUADRANTS[3]);

  video.close();
  EXPECT_FALSE(pc::monitorWindowOpen());
  EXPECT_EQ(pc::vbeCardStatus().mode, 3);
}

}  // namespace
