// Keys typed on standard input, and the terminal's settings after every way out. The program
// under test is this test program itself, started again as a child with VDEMO_TERMINAL_CHILD
// set: it puts a recording handler on vector 9 and reads its standard input, a pseudo-terminal
// or a pipe.
#include "pc/terminalinput.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc/interrupts.h"
#include "pc/keyboardcontroller.h"
#include "pc/ports.h"
#include "support/childwait.h"

extern char** environ;

namespace {

std::vector<std::string> decode(const std::string& bytes) {
  pc::TerminalDecoder decoder;
  std::vector<const pc::Key*> keys;
  for (char byte : bytes) decoder.feed(static_cast<unsigned char>(byte), &keys);
  decoder.flush(&keys);
  std::vector<std::string> names;
  for (const pc::Key* key : keys) names.push_back(key->name);
  return names;
}

TEST(TerminalDecoder, CharactersAndSequencesBecomeKeysAndALoneEscIsEscape) {
  const struct {
    const char* bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"1", {"1"}},
      {"aB\r", {"a", "b", "enter"}},
      {"\x1b", {"escape"}},
      {"\x1b[A", {"up"}},
      {"\x1bOP", {"f1"}},
      {"\x1b[3~", {"delete"}},
      {"\x1b[24~", {"f12"}},
      {"\x1b[1;5A", {"up"}},
      {"\x1b\x1b[B", {"escape", "down"}},
      {"\x1bx", {"escape", "x"}},
      {"\x1b[", {}},
      {"\x1b[99~", {}},
      {"\x1b[\x01"
       "2",
       {"2"}},
      {"!", {}},
  };
  for (const auto& each : cases) EXPECT_EQ(decode(each.bytes), each.keys) << each.bytes + 1;
}

// ---- the child ----

std::atomic<int> childBytes{0};
std::atomic<std::uint8_t> childRecord[64];

void recordingHandler() {
  int at = childBytes.load(std::memory_order_relaxed);
  childRecord[at % 64].store(static_cast<std::uint8_t>(pc::inp(0x60)), std::memory_order_relaxed);
  childBytes.store(at + 1, std::memory_order_relaxed);
  pc::outp(0x20, 0x20);
}

bool waitForBytes(int count) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (childBytes.load(std::memory_order_relaxed) < count)
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

bool escapeSeen() {
  for (int i = 0; i < childBytes.load(std::memory_order_relaxed) && i < 64; ++i)
    if (childRecord[i].load(std::memory_order_relaxed) == 0x01) return true;
  return false;
}

// A show stand-in: a frame every 10 ms, told on standard output and written to the terminal
// (where TOSTOP stops a writer in the background), until Escape goes down.
[[noreturn]] void playUntilEscape() {
  while (!escapeSeen()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (write(STDOUT_FILENO, ".", 1) != 1 || write(STDIN_FILENO, ".", 1) != 1) std::exit(1);
  }
  std::exit(0);
}

// "record:N" prints the first N bytes and ends normally; "exit" and "abort" end that way at the
// first byte, with the handler still on; "hold" waits to be killed; "show" plays until Escape.
[[noreturn]] void runChild(const char* mode) {
  pc::InterruptVector bios;
  pc::dpmiGetProtectedModeVector(pc::keyboardInterrupt, &bios);
  pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt,
                                 {pc::programCodeSelector, recordingHandler});
  std::printf("ready\n");
  std::fflush(stdout);
  if (std::strncmp(mode, "record:", 7) == 0) {
    int count = std::atoi(mode + 7);
    bool complete = waitForBytes(count);
    for (int i = 0; i < childBytes.load(std::memory_order_relaxed) && i < 64; ++i)
      std::printf("%s%02X", i ? " " : "", childRecord[i].load(std::memory_order_relaxed));
    std::printf("\n");
    pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt, bios);
    std::exit(complete ? 0 : 1);
  }
  if (std::strcmp(mode, "hold") == 0)
    for (;;) pause();
  if (std::strcmp(mode, "show") == 0) playUntilEscape();
  waitForBytes(1);
  if (std::strcmp(mode, "abort") == 0) std::abort();
  std::exit(3);  // as a library's fatal error does
}

// Runs before main, so that the child never starts the tests.
[[maybe_unused]] const bool isChild = [] {
  if (const char* mode = std::getenv("VDEMO_TERMINAL_CHILD")) runChild(mode);
  return false;
}();

// ---- the parent ----

struct Child {
  pid_t pid = -1;
  int output = -1;  // the child's standard output
};

// `own`: a process group of its own, which a stop signal stops (in an orphaned group, as the
// test's own may be, the kernel discards it). `foreground`: that group also gets the terminal
// `input` (its controlling terminal) before the child runs, as a shell starts a job.
enum class Group { tests, own, foreground };

Child spawnChild(const std::string& mode, int input, Group group = Group::tests) {
  int output[2];
  if (pipe(output) != 0) return {};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // SIGTTOU as a shell leaves it to its jobs, also from a shell that ignores it itself.
  sigset_t writing;
  sigemptyset(&writing);
  sigaddset(&writing, SIGTTOU);
  posix_spawnattr_setsigdefault(&attributes, &writing);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (group != Group::tests) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  if (group == Group::foreground) posix_spawn_file_actions_addtcsetpgrp_np(&actions, input);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<std::string> variables = {"VDEMO_TERMINAL_CHILD=" + mode, "VDEMO_TERMINAL_KEYS=on",
                                        "VDEMO_CLOCK=real"};
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, "VDEMO_", 6) != 0) variables.push_back(*variable);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* arguments[] = {self, nullptr};
  Child child;
  if (posix_spawn(&child.pid, self, &actions, &attributes, arguments, environment.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(output[1]);
  child.output = output[0];
  return child;
}

std::string readLine(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char byte;
    if (read(fd, &byte, 1) != 1 || byte == '\n') break;
    line.push_back(byte);
  }
  return line;
}

int finish(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  close(child.output);
  return status;
}

void writeAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // Starts the child on the pseudo-terminal and checks that it has put it in raw mode.
  Child start(const std::string& mode, Group group = Group::tests) {
    Child child = spawnChild(mode, slave_, group);
    EXPECT_GT(child.pid, 0);
    EXPECT_EQ(readLine(child.output), "ready");
    EXPECT_TRUE(raw());
    return child;
  }
  bool raw() {
    termios during;
    return tcgetattr(slave_, &during) == 0 && (during.c_lflag & (ICANON | ECHO)) == 0;
  }
  bool restored() {
    termios after;
    return tcgetattr(slave_, &after) == 0 && sameSettings(before_, after);
  }
  int master_ = -1, slave_ = -1;
  termios before_;
};

TEST_F(Terminal, TypedKeysArriveAsMakeThenBreakAndTheSettingsComeBack) {
  Child child = start("record:8");
  writeAll(master_, "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writeAll(master_, "\x1b");  // alone: nothing follows within the look-ahead
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writeAll(master_, "\x1b[A");
  EXPECT_EQ(readLine(child.output), "02 82 01 81 E0 48 E0 C8");
  int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(restored());
}

TEST_F(Terminal, TheSettingsComeBackAfterExitAbortAndAFatalSignal) {
  const struct {
    const char* mode;
    int signal;  // sent by the test, 0 for none
    bool (*ended)(int status);
  } cases[] = {
      {"exit", 0, [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 3; }},
      {"abort", 0, [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }},
      {"hold", SIGTERM,
       [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM; }},
      {"hold", SIGHUP,
       [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP; }},
  };
  for (const auto& each : cases) {
    Child child = start(each.mode);
    if (each.signal)
      kill(child.pid, each.signal);
    else
      writeAll(master_, "x");
    int status = finish(child);
    EXPECT_TRUE(each.ended(status)) << each.mode << " " << status;
    EXPECT_TRUE(restored()) << each.mode;
  }
}

TEST_F(Terminal, AStoppedProgramGivesTheTerminalBackAndTakesRawModeWhenItGoesOn) {
  // SIGTSTP is Ctrl+Z. SIGSTOP cannot be caught: the shell puts its settings back meanwhile.
  for (int stop : {SIGTSTP, SIGSTOP}) {
    Child child = start("record:2", Group::own);
    ASSERT_EQ(kill(child.pid, stop), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, WUNTRACED), child.pid);
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == stop) << status;
    if (stop == SIGTSTP)
      EXPECT_TRUE(restored());
    else
      ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before_), 0);
    ASSERT_EQ(kill(child.pid, SIGCONT), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raw() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(raw()) << stop;
    // A key typed after it goes on arrives as a key, not as a line.
    writeAll(master_, "1");
    EXPECT_EQ(readLine(child.output), "02 82") << stop;
    status = finish(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(restored()) << stop;
  }
}

// Frames the child tells within `period`.
int framesWithin(int output, std::chrono::milliseconds period) {
  int frames = 0;
  auto deadline = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait{output, POLLIN, 0};
    if (poll(&wait, 1, 10) <= 0) continue;
    char bytes[256];
    ssize_t got = read(output, bytes, sizeof bytes);
    if (got <= 0) break;
    frames += static_cast<int>(std::count(bytes, bytes + got, '.'));
  }
  return frames;
}

// The child's status once it has ended (or stopped, with WUNTRACED); killed if it has not within
// 20 seconds.
int waitForChange(pid_t pid, int options = 0) {
  int status = 0;
  waitForChild(pid, options, std::chrono::seconds(20), &status);
  return status;
}

std::string said(bool ok, const std::string& yes, const std::string& no) {
  return (ok ? yes : no) + "\n";
}

// A shell's job control over the child on the pseudo-terminal, in a session whose controlling
// terminal it is: Ctrl+Z, `bg` with a line typed to the shell meanwhile, `fg`, Escape. Each step
// says what it saw.
std::string jobControl(int master, int slave) {
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) return "no session\n";
  // Handing the terminal over from the background would stop the shell.
  signal(SIGTTOU, SIG_IGN);
  // Stops a writer in the background, unless it takes care not to stop.
  termios before;
  tcgetattr(slave, &before);
  before.c_lflag |= TOSTOP;
  tcsetattr(slave, TCSANOW, &before);
  Child child = spawnChild("show", slave, Group::foreground);
  if (readLine(child.output) != "ready") return "not started\n";
  // Time for the reader to wait for keys, as it does long before anyone types Ctrl+Z.
  framesWithin(child.output, std::chrono::milliseconds(100));
  std::string seen;
  // The signals go to the main thread, whatever thread the kernel would pick: a reader waiting
  // for input then goes on waiting after the stop rather than being interrupted by a handler.
  syscall(SYS_tgkill, child.pid, child.pid, SIGTSTP);
  int status = waitForChange(child.pid, WUNTRACED);
  seen += said(WIFSTOPPED(status), "stopped", "not stopped: " + std::to_string(status));

  tcsetpgrp(slave, getpgrp());
  syscall(SYS_tgkill, child.pid, child.pid, SIGCONT);
  writeAll(master, "jobs\r");
  framesWithin(child.output, std::chrono::milliseconds(300));
  tcflush(slave, TCIFLUSH);  // the shell has read its line
  int frames = framesWithin(child.output, std::chrono::milliseconds(500));
  bool stopped = waitpid(child.pid, &status, WUNTRACED | WNOHANG) == child.pid;
  seen += said(frames > 0 && !stopped, "plays in the background",
               std::to_string(frames) + " frames in the background" +
                   (stopped ? ", stopped by signal " + std::to_string(WSTOPSIG(status)) : ""));

  tcsetpgrp(slave, child.pid);
  kill(child.pid, SIGCONT);
  termios during;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tcgetattr(slave, &during) == 0 && (during.c_lflag & ICANON) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  seen += said(!(during.c_lflag & ICANON), "raw in the foreground", "not raw in the foreground");
  writeAll(master, "\x1b");
  status = waitForChange(child.pid);
  close(child.output);
  seen += said(WIFEXITED(status) && WEXITSTATUS(status) == 0, "ended with 0",
               "ended with status " + std::to_string(status));
  termios after;
  seen += said(tcgetattr(slave, &after) == 0 && sameSettings(before, after), "settings back",
               "settings not back");
  return seen;
}

TEST_F(Terminal, InTheBackgroundItPlaysOnWithoutReadingAndInTheForegroundReadsAgain) {
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  // Only a member of the terminal's session may hand the terminal over: the shell is a process
  // of its own.
  pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    close(report[0]);
    std::string seen = jobControl(master_, slave_);
    _exit(write(report[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size()) ? 0 : 1);
  }
  close(report[1]);
  std::string seen;
  char bytes[256];
  for (ssize_t got; (got = read(report[0], bytes, sizeof bytes)) > 0;) seen.append(bytes, got);
  close(report[0]);
  EXPECT_EQ(waitForChange(shell), 0);
  EXPECT_EQ(seen,
            "stopped\nplays in the background\nraw in the foreground\nended with 0\nsettings "
            "back\n");
}

TEST(TerminalPipe, KeysFromAPipeAreReadToItsEnd) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  Child child = spawnChild("record:10", input[0]);
  close(input[0]);
  ASSERT_GT(child.pid, 0);
  writeAll(input[1], "1\x1b\x1b[A\x1b");
  close(input[1]);
  EXPECT_EQ(readLine(child.output), "ready");
  EXPECT_EQ(readLine(child.output), "02 82 01 81 E0 48 E0 C8 01 81");
  int status = finish(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
