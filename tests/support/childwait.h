// Waiting for a test's child with a deadline, so that a child that hangs fails its test instead
// of hanging the run.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Waits until the child ends (or stops too, with WUNTRACED in `options`) and gives its status.
// A child that has not by the end of `patience` is killed and reaped: false then.
inline bool waitForChild(pid_t child, int options, std::chrono::milliseconds patience,
                         int* status) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  pid_t changed;
  while ((changed = waitpid(child, status, options | WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (changed < 0) ADD_FAILURE() << "waitpid: " << std::strerror(errno);
  return changed == child;
}
