#include "pc/monitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "pc/clock.h"
#include "pc/png.h"
#include "pc/window.h"

namespace pc {

namespace {

constexpr int defaultMillihertz = 70000;
// Under the real clock the thread wakes at least this often to pump the window's events.
constexpr double eventInterval = 0.01;
// Refreshes missed by more than this are dropped instead of fired in a burst.
constexpr double catchUpLimit = 0.25;

struct Listener {
  int id;
  RetraceListener function;
  void* context;
};

// Everything the monitor's thread shares with the program, under `mutex` unless atomic.
struct Monitor {
  std::mutex mutex;
  std::condition_variable changed;

  bool configured = false;
  MonitorSettings settings;

  std::vector<Listener> listeners;
  int nextListenerId = 1;
  KeyListener keyListener = nullptr;
  void* keyContext = nullptr;

  // The displayed image, copied out of video memory when the display start moves, so that the
  // program's next writes into video memory never meet the thread's reads.
  std::vector<unsigned char> latchedPixels;
  DisplayedImage latched{};
  long generation = 0;

  bool wantWindow = false;
  bool windowAnswered = false;
  bool toldHeadless = false;
  bool windowOpen = false;

  long captureFrame = 0;  // a frame the thread must capture from the window, 0 when none
  std::string capturePath;

  bool threadRunning = false;
  std::thread thread;

  std::atomic<long> frames{0};
  std::atomic<int> refreshMilliHertz{defaultMillihertz};
  std::atomic<bool> windowIsOpen{false};
};

Monitor& monitor() {
  // Never destroyed: the thread may still run while the program exits.
  static Monitor* instance = new Monitor;
  return *instance;
}

const MonitorSettings& settingsLocked(Monitor& state) {
  if (!state.configured) {
    state.settings = monitorSettingsFromEnvironment();
    state.configured = true;
  }
  return state.settings;
}

bool threadNeededLocked(const Monitor& state) {
  return state.wantWindow || (clockMode() == ClockMode::real && !state.listeners.empty());
}

int bytesPerPixel(int bitsPerPixel) { return (bitsPerPixel + 7) / 8; }

// A field of `size` bits widened to 8 by repeating its bits, so that full scale is 255.
std::uint32_t widen(std::uint32_t value, int size) {
  if (size <= 0) return 0;
  value &= (1u << size) - 1;
  std::uint32_t wide = 0;
  for (int bit = 8 - size; bit > -size; bit -= size)
    wide |= bit >= 0 ? value << bit : value >> -bit;
  return wide & 0xFF;
}

std::vector<std::uint32_t> convertImage(const DisplayedImage& image) {
  std::vector<std::uint32_t> out(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  const PixelFormat& format = image.format;
  int bytes = bytesPerPixel(format.bitsPerPixel);
  // Fields of up to 8 bits: one table per field from its value to its 8-bit level.
  std::uint32_t red[256], green[256], blue[256];
  for (std::uint32_t value = 0; value < 256; ++value) {
    red[value] = widen(value, format.redSize) << 16;
    green[value] = widen(value, format.greenSize) << 8;
    blue[value] = widen(value, format.blueSize);
  }
  for (int y = 0; y < image.height; ++y) {
    long row = static_cast<long>(y) * image.bytesPerScanLine;
    std::uint32_t* target =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    for (int x = 0; x < image.width; ++x) {
      long at = row + static_cast<long>(x) * bytes;
      if (at + bytes > image.bytes) return out;  // past the end of video memory: black
      const unsigned char* pixel = image.pixels + at;
      std::uint32_t value = pixel[0];
      if (bytes > 1) value |= std::uint32_t{pixel[1]} << 8;
      if (bytes > 2) value |= std::uint32_t{pixel[2]} << 16;
      if (bytes > 3) value |= std::uint32_t{pixel[3]} << 24;
      if (format.bitsPerPixel == 8) {
        target[x] = value * 0x010101;  // no palette is modelled: indexes show as grey levels
      } else {
        target[x] = red[value >> format.redPosition & 0xFF] |
                    green[value >> format.greenPosition & 0xFF] |
                    blue[value >> format.bluePosition & 0xFF];
      }
    }
  }
  return out;
}

// Only the window shows the latched pixels: without one, a frame's copy would be thrown away
// unread (a capture headless converts the card's image itself).
void latchLocked(Monitor& state, const DisplayedImage& image, bool copyPixels = true) {
  long rows = static_cast<long>(image.height) * image.bytesPerScanLine;
  long bytes = copyPixels ? std::max(0L, std::min(image.bytes, rows)) : 0;
  state.latchedPixels.assign(image.pixels, image.pixels + bytes);
  state.latched = image;
  state.latched.pixels = state.latchedPixels.data();
  state.latched.bytes = bytes;
  ++state.generation;
}

std::string captureFileLocked(Monitor& state, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06ld.png", frame);
  return settingsLocked(state).captureDirectory + name;
}

std::atomic<bool> captureFailed{false};

// A run asked for captures that it did not get: ending with 0 would report it as done. Registered
// before main, so that it runs after the exit handlers registered later (the terminal's); the
// ones registered before it are skipped, among them the leak check of a sanitized build, which
// therefore runs here.
void failTheRunAfterALostCapture(int status, void*) {
  if (status != 0 || !captureFailed.load(std::memory_order_relaxed)) return;
  std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(1);
}
[[maybe_unused]] const bool exitWatched = on_exit(failTheRunAfterALostCapture, nullptr) == 0;

void captureFailure(const std::string& path, const char* reason) {
  std::fprintf(stderr, "vdemo: cannot write capture %s: %s\n", path.c_str(), reason);
  captureFailed.store(true, std::memory_order_relaxed);
}

void writeCapture(const std::string& path, const std::uint32_t* pixels, int width, int height) {
  if (int error = pngWrite(path.c_str(), width, height, pixels))
    captureFailure(path, std::strerror(error));
}

bool captureWanted(const std::vector<FrameRange>& captures, long frame) {
  auto after =
      std::upper_bound(captures.begin(), captures.end(), frame,
                       [](long value, const FrameRange& range) { return value < range.first; });
  return after != captures.begin() && std::prev(after)->last >= frame;
}

// Sorted by first frame, overlapping and adjoining ranges merged, empty ones left out.
void normalise(std::vector<FrameRange>* captures) {
  std::erase_if(*captures, [](const FrameRange& range) { return range.last < range.first; });
  std::sort(captures->begin(), captures->end(),
            [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
  std::vector<FrameRange> merged;
  for (const FrameRange& range : *captures) {
    if (!merged.empty() &&
        (merged.back().last == LONG_MAX || range.first <= merged.back().last + 1))
      merged.back().last = std::max(merged.back().last, range.last);
    else
      merged.push_back(range);
  }
  *captures = std::move(merged);
}

void callListeners(Monitor& state, std::unique_lock<std::mutex>& lock) {
  std::vector<Listener> listeners = state.listeners;
  lock.unlock();
  for (const Listener& listener : listeners) listener.function(listener.context);
  lock.lock();
}

// The monitor's thread: owns the window (SDL wants every window call on one thread), and under
// the real clock makes the refreshes.
void run() {
  Monitor& state = monitor();
  Window window;
  long shownGeneration = -1;
  bool redraw = false;
  std::unique_lock<std::mutex> lock(state.mutex);
  double nextRefresh = clockNow();
  for (;;) {
    if (state.wantWindow && !state.windowAnswered) {
      int width = state.latched.width > 0 ? state.latched.width : 320;
      int height = state.latched.height > 0 ? state.latched.height : 240;
      lock.unlock();
      bool opened = window.open(width, height);
      int rate = opened ? window.refreshMilliHertz() : 0;
      lock.lock();
      state.windowOpen = opened;
      state.windowIsOpen.store(opened, std::memory_order_relaxed);
      if (opened && rate > 0 && clockMode() == ClockMode::real)
        state.refreshMilliHertz.store(rate, std::memory_order_relaxed);
      state.windowAnswered = true;
      shownGeneration = -1;
      state.changed.notify_all();
      continue;
    }
    if (!state.wantWindow && window.isOpen()) {
      lock.unlock();
      window.close();
      lock.lock();
      state.windowOpen = false;
      state.windowIsOpen.store(false, std::memory_order_relaxed);
      state.refreshMilliHertz.store(defaultMillihertz, std::memory_order_relaxed);
      state.changed.notify_all();
      continue;
    }
    if (!threadNeededLocked(state)) break;

    // Under the real clock a new frame reaches the window at the next refresh; under the
    // virtual one (no refreshes here) as soon as the thread gets to it.
    bool real = clockMode() == ClockMode::real;
    bool refreshDue = real && clockNow() >= nextRefresh;
    if (refreshDue) {
      callListeners(state, lock);
      double now = clockNow();
      double period = 1000.0 / state.refreshMilliHertz.load(std::memory_order_relaxed);
      nextRefresh = now - nextRefresh > catchUpLimit ? now + period : nextRefresh + period;
    }
    if (window.isOpen() && state.latched.width > 0 &&
        (state.captureFrame || redraw ||
         (state.generation != shownGeneration && (refreshDue || !real)))) {
      DisplayedImage image = state.latched;
      std::vector<unsigned char> pixels = state.latchedPixels;
      image.pixels = pixels.data();
      shownGeneration = state.generation;
      long capture = state.captureFrame;
      std::string path = state.capturePath;
      lock.unlock();
      std::vector<std::uint32_t> frame = convertImage(image);
      Window::Contents contents;
      window.show(frame.data(), image.width, image.height, capture ? &contents : nullptr);
      if (capture) {
        if (contents.pixels.empty())
          captureFailure(path, "the window cannot be read back");
        else
          writeCapture(path, contents.pixels.data(), contents.width, contents.height);
      }
      redraw = false;
      lock.lock();
      if (capture && state.captureFrame == capture) {
        state.captureFrame = 0;
        state.changed.notify_all();
      }
    }
    if (window.isOpen()) {
      KeyListener listener = state.keyListener;
      void* context = state.keyContext;
      lock.unlock();
      redraw = window.pumpEvents(listener, context) || redraw;
      lock.lock();
    }
    double wait =
        real ? std::min(std::max(nextRefresh - clockNow(), 0.0), eventInterval) : eventInterval;
    state.changed.wait_for(lock, std::chrono::duration<double>(wait), [&] {
      return redraw || state.captureFrame || (state.wantWindow && !state.windowAnswered) ||
             (!state.wantWindow && window.isOpen()) || !threadNeededLocked(state) ||
             (window.isOpen() && !real && state.generation != shownGeneration);
    });
  }
  state.threadRunning = false;
  state.changed.notify_all();
}

void startThreadLocked(Monitor& state, std::unique_lock<std::mutex>& lock) {
  if (state.threadRunning || !threadNeededLocked(state)) return;
  if (state.thread.joinable()) {
    std::thread finished = std::move(state.thread);
    lock.unlock();
    finished.join();
    lock.lock();
    if (state.threadRunning) return;
  }
  state.threadRunning = true;
  state.thread = std::thread(run);
}

// Lets the thread end when nothing needs it, and joins it (never from the thread itself).
void stopThreadIfIdle(Monitor& state, std::unique_lock<std::mutex>& lock) {
  if (threadNeededLocked(state) || !state.thread.joinable() ||
      state.thread.get_id() == std::this_thread::get_id())
    return;
  state.changed.notify_all();
  state.changed.wait(lock, [&] { return !state.threadRunning || threadNeededLocked(state); });
  if (state.threadRunning) return;
  std::thread finished = std::move(state.thread);
  lock.unlock();
  finished.join();
  lock.lock();
}

// A frame number: decimal digits only, from 1 to the largest long.
bool parseFrame(const char** at, long* frame) {
  const char* digit = *at;
  long value = 0;
  for (; *digit >= '0' && *digit <= '9'; ++digit) {
    if (value > (LONG_MAX - (*digit - '0')) / 10) return false;
    value = value * 10 + (*digit - '0');
  }
  if (digit == *at || value < 1) return false;
  *at = digit;
  *frame = value;
  return true;
}

// "1,5,10-12": numbers and ranges, kept as ranges (a range may hold any number of frames).
bool parseFrames(const char* text, std::vector<FrameRange>* captures) {
  const char* at = text;
  while (*at) {
    long first = 0;
    if (!parseFrame(&at, &first)) return false;
    long last = first;
    if (*at == '-') {
      ++at;
      if (!parseFrame(&at, &last) || last < first) return false;
    }
    captures->push_back({first, last});
    if (*at == ',')
      ++at;
    else if (*at)
      return false;
  }
  normalise(captures);
  return true;
}

}  // namespace

MonitorSettings monitorSettingsFromEnvironment() {
  MonitorSettings settings;
  if (const char* value = std::getenv("VDEMO_DISPLAY")) {
    if (std::strcmp(value, "window") == 0)
      settings.backend = MonitorBackend::window;
    else if (std::strcmp(value, "headless") == 0)
      settings.backend = MonitorBackend::headless;
    else if (std::strcmp(value, "auto") != 0)
      std::fprintf(stderr, "vdemo: ignoring VDEMO_DISPLAY=\"%s\"\n", value);
  }
  if (const char* value = std::getenv("VDEMO_CAPTURE")) {
    std::vector<FrameRange> captures;
    if (parseFrames(value, &captures))
      settings.captures = std::move(captures);
    else
      std::fprintf(stderr, "vdemo: ignoring VDEMO_CAPTURE=\"%s\"\n", value);
  }
  if (const char* value = std::getenv("VDEMO_CAPTURE_DIR"); value && *value)
    settings.captureDirectory = value;
  return settings;
}

void monitorConfigure(const MonitorSettings& settings) {
  Monitor& state = monitor();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.settings = settings;
  normalise(&state.settings.captures);
  state.configured = true;
}

std::string monitorCaptureFile(long frame) {
  Monitor& state = monitor();
  std::lock_guard<std::mutex> lock(state.mutex);
  return captureFileLocked(state, frame);
}

bool monitorCaptureFailed() { return captureFailed.load(std::memory_order_relaxed); }

void monitorGraphicsMode(const DisplayedImage& image) {
  Monitor& state = monitor();
  std::unique_lock<std::mutex> lock(state.mutex);
  MonitorBackend backend = settingsLocked(state).backend;
  latchLocked(state, image);
  bool wanted = backend != MonitorBackend::headless;
  if (wanted && !state.wantWindow) {
    state.wantWindow = true;
    state.windowAnswered = false;
    startThreadLocked(state, lock);
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return state.windowAnswered; });
    if (!state.windowOpen) {
      state.wantWindow = false;
      // Said once: a program may set a graphics mode more than once.
      if (!state.toldHeadless)
        std::fprintf(
            stderr,
            "vdemo: %s: the show runs to its end without a picture (a few minutes); Escape ends it "
            "sooner\n",
            backend == MonitorBackend::window ? "no window can be opened" : "no display found");
      state.toldHeadless = true;
      stopThreadIfIdle(state, lock);
    }
  } else if (!wanted && state.wantWindow) {
    state.wantWindow = false;
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return !state.windowOpen; });
  }
  state.changed.notify_all();
}

void monitorDisplayStart(const DisplayedImage& image) {
  Monitor& state = monitor();
  std::unique_lock<std::mutex> lock(state.mutex);
  const std::vector<FrameRange>& captures = settingsLocked(state).captures;
  latchLocked(state, image, state.wantWindow);
  long frame = state.frames.fetch_add(1, std::memory_order_relaxed) + 1;
  bool capture = captureWanted(captures, frame);
  std::string path = capture ? captureFileLocked(state, frame) : std::string();
  if (capture && state.windowOpen) {
    // The window's own contents are captured; wait for that frame to be on screen.
    state.captureFrame = frame;
    state.capturePath = path;
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return state.captureFrame != frame || !state.windowOpen; });
  } else {
    state.changed.notify_all();
    if (capture) {
      lock.unlock();
      std::vector<std::uint32_t> pixels = convertImage(image);
      writeCapture(path, pixels.data(), image.width, image.height);
      lock.lock();
    }
  }
  if (clockMode() == ClockMode::virtualTime) {
    clockAdvance(1000.0 / defaultMillihertz);
    callListeners(state, lock);
  }
}

void monitorTextMode() {
  Monitor& state = monitor();
  std::unique_lock<std::mutex> lock(state.mutex);
  state.latchedPixels.clear();
  state.latched = DisplayedImage{};
  ++state.generation;
  if (state.wantWindow) {
    state.wantWindow = false;
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return !state.windowOpen; });
  }
  stopThreadIfIdle(state, lock);
}

int monitorRefreshMilliHertz() {
  return monitor().refreshMilliHertz.load(std::memory_order_relaxed);
}

int monitorAddRetraceListener(RetraceListener listener, void* context) {
  Monitor& state = monitor();
  std::unique_lock<std::mutex> lock(state.mutex);
  int id = state.nextListenerId++;
  state.listeners.push_back({id, listener, context});
  startThreadLocked(state, lock);
  return id;
}

void monitorRemoveRetraceListener(int id) {
  Monitor& state = monitor();
  std::unique_lock<std::mutex> lock(state.mutex);
  std::erase_if(state.listeners, [id](const Listener& listener) { return listener.id == id; });
  stopThreadIfIdle(state, lock);
}

void monitorSetKeyListener(KeyListener listener, void* context) {
  Monitor& state = monitor();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.keyListener = listener;
  state.keyContext = context;
}

long monitorFrameCount() { return monitor().frames.load(std::memory_order_relaxed); }

bool monitorWindowOpen() { return monitor().windowIsOpen.load(std::memory_order_relaxed); }

}  // namespace pc
