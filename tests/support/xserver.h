// An X server of the test's own (Xvfb), for tests of the monitor's real SDL2 window.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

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
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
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
    while (poll(&ready, 1, 10000) == 1 && read(pipeEnds[0], &byte, 1) == 1 && byte != '\n')
      number += byte;
    close(pipeEnds[0]);
    if (!number.empty()) display_ = std::stoi(number);
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int display() const { return display_; }
  // What DISPLAY is set to for it: ":N". (Appended, not ":" + text: GCC 12 warns wrongly there.)
  std::string displayName() const {
    std::string name = ":";
    name += std::to_string(display_);
    return name;
  }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
};

// In a test body: skips the test when `server` has no display, or fails it where the run must
// have one (scripts/test installs Xvfb and sets VDEMO_NEED_XVFB=1).
#define SKIP_WITHOUT_X_SERVER(server)                                                         \
  do {                                                                                        \
    if ((server).display() >= 0) break;                                                       \
    const char* needed = std::getenv("VDEMO_NEED_XVFB");                                      \
    ASSERT_FALSE(needed&& std::strcmp(needed, "1") == 0)                                      \
        << "no X server could be started, and VDEMO_NEED_XVFB=1 says this run must have one"; \
    GTEST_SKIP() << "no X server could be started (Xvfb missing or failing)";                 \
  } while (false)
