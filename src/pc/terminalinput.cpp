#include "pc/terminalinput.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "pc/terminal.h"

namespace pc {

namespace {

constexpr unsigned char escByte = 0x1B;

const Key* keyOfTilde(int number) {
  switch (number) {
    case 1:
    case 7:
      return keyByName("home");
    case 2:
      return keyByName("insert");
    case 3:
      return keyByName("delete");
    case 4:
    case 8:
      return keyByName("end");
    case 5:
      return keyByName("pageup");
    case 6:
      return keyByName("pagedown");
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      // 11 to 15 are f1 to f5. The numbering skips 16 and 22, so the next group subtracts 11: 17
      // is f6 and 21 is f10.
      return keyByName(std::string("f") + std::to_string(number - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return keyByName(std::string("f") + std::to_string(number - 11));
    case 23:
      return keyByName("f11");
    case 24:
      return keyByName("f12");
    default:
      return nullptr;
  }
}

const Key* keyOfFinal(unsigned char final) {
  switch (final) {
    case 'A':
      return keyByName("up");
    case 'B':
      return keyByName("down");
    case 'C':
      return keyByName("right");
    case 'D':
      return keyByName("left");
    case 'H':
      return keyByName("home");
    case 'F':
      return keyByName("end");
    case 'P':
      return keyByName("f1");
    case 'Q':
      return keyByName("f2");
    case 'R':
      return keyByName("f3");
    case 'S':
      return keyByName("f4");
    default:
      return nullptr;
  }
}

}  // namespace

void TerminalDecoder::feed(unsigned char byte, std::vector<const Key*>* keys) {
  if (state_ == State::escape) {
    if (byte == '[' || byte == 'O') {
      state_ = State::sequence;
      introducer_ = static_cast<char>(byte);
      parameters_.clear();
      return;
    }
    // ESC before anything else (Alt with a key, or two ESCs) is Escape on its own.
    keys->push_back(keyByName("escape"));
    state_ = State::ground;
  } else if (state_ == State::sequence) {
    if (byte >= 0x40 && byte <= 0x7E) {
      finishSequence(byte, keys);
      state_ = State::ground;
      return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {
      parameters_.push_back(static_cast<char>(byte));
      return;
    }
    state_ = State::ground;  // a broken sequence: the byte starts afresh
  }
  if (byte == escByte) {
    state_ = State::escape;
    return;
  }
  if (const Key* key = keyByCharacter(static_cast<char>(byte))) keys->push_back(key);
}

// atoi stops at the semicolon, so "3;5" before '~' is still 3, delete. Empty parameters give 0,
// which is no key.
void TerminalDecoder::finishSequence(unsigned char final, std::vector<const Key*>* keys) {
  // Modifiers ("1;5A" is Ctrl+Up) are not sent on: the key alone is.
  const Key* key = final == '~' && introducer_ == '[' ? keyOfTilde(std::atoi(parameters_.c_str()))
                                                      : keyOfFinal(final);
  if (key) keys->push_back(key);
}

// Called when no further byte came in time, or at the end of input: a lone ESC was the Escape key,
// while a half-received sequence is dropped.
void TerminalDecoder::flush(std::vector<const Key*>* keys) {
  if (state_ == State::escape) keys->push_back(keyByName("escape"));
  state_ = State::ground;
}

namespace {

// A joinable thread means the reader is started. The thread polls wake[0]; stop writes to wake[1].
struct Reader {
  std::mutex mutex;  // start and stop
  std::thread thread;
  int wake[2] = {-1, -1};
  bool raw = false;
};

Reader& reader() {
  // Never destroyed: the thread may still read while the program exits.
  static Reader* instance = new Reader;
  return *instance;
}

void send(const std::vector<const Key*>& keys, TerminalKeyListener listener, void* context) {
  for (const Key* key : keys) listener(*key, context);
}

// How often a program in the background of its terminal looks whether it is back in front.
constexpr int resumePollMs = 100;

void run(int wake, bool raw, TerminalKeyListener listener, void* context) {
  // A read of the terminal from the background stops the whole program with SIGTTIN, also one
  // that waited before a stop and that the kernel starts again after `bg`. Blocked on this
  // thread, the signal is never sent: such a read fails with EIO instead.
  if (raw) {
    sigset_t input;
    sigemptyset(&input);
    sigaddset(&input, SIGTTIN);
    pthread_sigmask(SIG_BLOCK, &input, nullptr);
  }
  TerminalDecoder decoder;
  pollfd sources[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  std::vector<const Key*> keys;
  for (;;) {
    // In the background the terminal's input is the shell's.
    bool away = raw && !terminalReadable();
    sources[0].events = away ? 0 : POLLIN;
    int timeout = away                ? resumePollMs
                  : decoder.waiting() ? static_cast<int>(escapeLookAhead * 1000)
                                      : -1;
    int ready = poll(sources, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (sources[1].revents) return;
    keys.clear();
    if (ready == 0) {
      if (!away) decoder.flush(&keys);
    } else if (sources[0].revents) {
      unsigned char bytes[64];
      ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Sent to the background since the poll, which a stop and `bg` restart as it was.
      if (got < 0 && errno == EIO && raw && !terminalReadable()) continue;
      if (got <= 0) {
        // The end of the input (or a terminal gone): no more keys, but stay until stopped.
        decoder.flush(&keys);
        sources[0].fd = -1;
      }
      for (ssize_t i = 0; i < got; ++i) decoder.feed(bytes[i], &keys);
    }
    send(keys, listener, context);
  }
}

}  // namespace

void terminalInputStart(TerminalKeyListener listener, void* context) {
  Reader& state = reader();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.thread.joinable() || fcntl(STDIN_FILENO, F_GETFD) < 0) return;
  state.raw = terminalEnterRaw(STDIN_FILENO);
  // Without raw mode, a terminal is left unread, but a pipe or file is read as it is.
  if (!state.raw && isatty(STDIN_FILENO)) return;
  if (pipe2(state.wake, O_CLOEXEC) != 0) {
    if (state.raw) terminalRestore();
    state.raw = false;
    return;
  }
  state.thread = std::thread(run, state.wake[0], state.raw, listener, context);
}

void terminalInputStop() {
  Reader& state = reader();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.thread.joinable()) return;
  char stop = 0;
  while (write(state.wake[1], &stop, 1) < 0 && errno == EINTR) {
  }
  // The pipe is closed only after the join, since the thread may still be polling it.
  state.thread.join();
  close(state.wake[0]);
  close(state.wake[1]);
  if (state.raw) terminalRestore();
  state.raw = false;
}

}  // namespace pc
