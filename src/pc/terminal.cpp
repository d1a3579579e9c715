#include "pc/terminal.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace pc {

namespace {

// Every signal whose default action ends the program.
constexpr int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGSEGV, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

// What the terminal is in. `stopping`: Ctrl+Z arrived while the terminal was raw; it is back in
// its own settings and the program is about to stop, so nothing may make it raw again yet.
// `suspended`: the program ran again but not in the foreground, or never saw its stop (SIGSTOP);
// the terminal stays in its own settings until the program is in the foreground.
enum State : int { off, raw, stopping, suspended };

// Published by `state` (release and acquire: a signal handler on another thread reads them).
termios saved;
termios rawSettings;
std::atomic<int> savedFd{-1};
std::atomic<int> state{off};
struct sigaction previousActions[std::size(fatalSignals)];
struct sigaction previousContinue;

std::mutex mutex;
bool exitsCovered = false;

// The functions below are async-signal-safe. SIGTTOU is ignored from coverExitsLocked on, so that
// setting the terminal does not stop a program moved to the background.
void restoreNow() {
  if (state.exchange(off, std::memory_order_acquire) == raw)
    tcsetattr(savedFd.load(std::memory_order_relaxed), TCSANOW, &saved);
}

void stopNow() {
  int expected = raw;
  if (state.compare_exchange_strong(expected, stopping, std::memory_order_acquire))
    tcsetattr(savedFd.load(std::memory_order_relaxed), TCSANOW, &saved);
}

bool inForeground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  return foreground < 0 || foreground == getpgrp();
}

// Raw again after a stop, once the program has its terminal back. Also when it never noticed the
// stop (SIGSTOP): the shell may have put its own settings back meanwhile.
void resumeNow() {
  int expected = suspended;
  int fd = savedFd.load(std::memory_order_relaxed);
  if (state.load(std::memory_order_acquire) == off || !inForeground(fd)) return;
  if (state.load(std::memory_order_acquire) != raw &&
      !state.compare_exchange_strong(expected, raw, std::memory_order_acquire))
    return;
  tcsetattr(fd, TCSANOW, &rawSettings);
  // terminalRestore ran in between: its settings win.
  if (state.load(std::memory_order_acquire) != raw) tcsetattr(fd, TCSANOW, &saved);
}

void restoreAtExit() {
  std::lock_guard<std::mutex> lock(mutex);
  restoreNow();
}

bool isFault(int signal, const siginfo_t* info) {
  bool synchronous = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE ||
                     signal == SIGILL || signal == SIGTRAP;
  return synchronous && info->si_code > 0;
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  restoreNow();
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i)
    if (fatalSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
  // A fault comes back by itself when the faulting instruction runs again; anything else is
  // sent anew, and arrives (blocked until this handler returns) at the previous action.
  if (!isFault(signal, info)) raise(signal);
}

bool ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

struct sigaction handlerAction(void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return action;
}

// Ctrl+Z: the terminal goes back to its settings, then the program stops as it would have; when
// it goes on, the terminal is raw again.
void onStopSignal(int, siginfo_t*, void*) {
  int error = errno;
  stopNow();
  struct sigaction stop {
  }, ours;
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  raise(SIGTSTP);  // held until unblocked: the program stops there
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  int expected = stopping;
  state.compare_exchange_strong(expected, suspended, std::memory_order_acquire);
  resumeNow();
  errno = error;
}

void onContinue(int signal, siginfo_t* info, void* context) {
  int error = errno;
  resumeNow();
  errno = error;
  if (previousContinue.sa_flags & SA_SIGINFO)
    previousContinue.sa_sigaction(signal, info, context);
  else if (previousContinue.sa_handler != SIG_DFL && previousContinue.sa_handler != SIG_IGN)
    previousContinue.sa_handler(signal);
}

void coverExitsLocked() {
  if (exitsCovered) return;
  exitsCovered = true;
  // In the background neither setting the terminal nor writing to it (`stty tostop`) may stop
  // the program: the show goes on there. Someone else's handler stays.
  struct sigaction previousOutput;
  if (sigaction(SIGTTOU, nullptr, &previousOutput) == 0 &&
      !(previousOutput.sa_flags & SA_SIGINFO) && previousOutput.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, nullptr);
  }
  std::atexit(restoreAtExit);
  struct sigaction fatal = handlerAction(onFatalSignal);
  fatal.sa_flags &= ~SA_RESTART;
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    if (sigaction(fatalSignals[i], nullptr, &previousActions[i]) != 0) continue;
    if (!ignored(previousActions[i])) sigaction(fatalSignals[i], &fatal, nullptr);
  }
  // Only where Ctrl+Z stops the program: a shell without job control has it ignored.
  struct sigaction previousStop;
  if (sigaction(SIGTSTP, nullptr, &previousStop) == 0 && !(previousStop.sa_flags & SA_SIGINFO) &&
      previousStop.sa_handler == SIG_DFL) {
    struct sigaction stop = handlerAction(onStopSignal);
    sigaction(SIGTSTP, &stop, nullptr);
  }
  if (sigaction(SIGCONT, nullptr, &previousContinue) == 0) {
    struct sigaction resume = handlerAction(onContinue);
    sigaction(SIGCONT, &resume, nullptr);
  }
}

}  // namespace

bool terminalEnterRaw(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (state.load(std::memory_order_relaxed) != off)
    return savedFd.load(std::memory_order_relaxed) == fd;
  if (!isatty(fd)) return false;
  // Not the foreground group of our own terminal: its input belongs to someone else.
  if (!inForeground(fd)) return false;
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return false;
  coverExitsLocked();
  saved = settings;
  savedFd.store(fd, std::memory_order_relaxed);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  rawSettings = settings;
  // Set before the change, so that a signal arriving in between restores rather than misses.
  state.store(raw, std::memory_order_release);
  // TCSANOW keeps what was typed ahead.
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    state.store(off, std::memory_order_relaxed);
    return false;
  }
  return true;
}

bool terminalReadable() {
  if (!inForeground(savedFd.load(std::memory_order_relaxed))) return false;
  if (state.load(std::memory_order_relaxed) == suspended) {
    std::lock_guard<std::mutex> lock(mutex);
    resumeNow();
  }
  return state.load(std::memory_order_relaxed) == raw;
}

void terminalRestore() {
  std::lock_guard<std::mutex> lock(mutex);
  restoreNow();
}

}  // namespace pc
