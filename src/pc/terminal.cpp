#include "pc/terminal.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace pc {

namespace {

// Every signal whose default action ends the program.
constexpr int FATAL_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGSEGV, SIGPIPE,
                                 SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

// Published by `raw` (release and acquire: a signal handler on another thread reads them).
termios saved;
std::atomic<int> savedFd{-1};
std::atomic<bool> raw{false};
struct sigaction previousActions[std::size(FATAL_SIGNALS)];

std::mutex mutex;
bool exitsCovered = false;

// Async-signal-safe; whoever calls it keeps SIGTTOU blocked, so that a program moved to the
// background is not stopped by putting its terminal back.
void restoreNow() {
  if (raw.exchange(false, std::memory_order_acquire)) tcsetattr(savedFd.load(std::memory_order_relaxed), TCSANOW, &saved);
}

class TtouBlocked {
 public:
  TtouBlocked() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before_);
  }
  ~TtouBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  TtouBlocked(const TtouBlocked&) = delete;
  TtouBlocked& operator=(const TtouBlocked&) = delete;

 private:
  sigset_t before_;
};

void restoreAtExit() {
  std::lock_guard<std::mutex> lock(mutex);
  TtouBlocked blocked;
  restoreNow();
}

bool isFault(int signal, const siginfo_t* info) {
  bool synchronous = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGTRAP;
  return synchronous && info->si_code > 0;
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  restoreNow();
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
    if (FATAL_SIGNALS[i] == signal) sigaction(signal, &previousActions[i], nullptr);
  // A fault comes back by itself when the faulting instruction runs again; anything else is
  // sent anew, and arrives (blocked until this handler returns) at the previous action.
  if (!isFault(signal, info)) raise(signal);
}

void coverExitsLocked() {
  if (exitsCovered) return;
  exitsCovered = true;
  std::atexit(restoreAtExit);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTTOU);
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    if (sigaction(FATAL_SIGNALS[i], nullptr, &previousActions[i]) != 0) continue;
    bool ignored = !(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN;
    if (!ignored) sigaction(FATAL_SIGNALS[i], &action, nullptr);
  }
}

}  // namespace

bool terminalEnterRaw(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (raw.load(std::memory_order_relaxed)) return savedFd.load(std::memory_order_relaxed) == fd;
  if (!isatty(fd)) return false;
  // Not the foreground group of our own terminal: its input belongs to someone else.
  pid_t foreground = tcgetpgrp(fd);
  if (foreground >= 0 && foreground != getpgrp()) return false;
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return false;
  coverExitsLocked();
  saved = settings;
  savedFd.store(fd, std::memory_order_relaxed);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  TtouBlocked blocked;
  // Set before the change, so that a signal arriving in between restores rather than misses.
  raw.store(true, std::memory_order_release);
  // TCSANOW keeps what was typed ahead.
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    raw.store(false, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void terminalRestore() {
  std::lock_guard<std::mutex> lock(mutex);
  TtouBlocked blocked;
  restoreNow();
}

}  // namespace pc
