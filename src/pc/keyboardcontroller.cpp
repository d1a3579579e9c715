#include "pc/keyboardcontroller.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/clock.h"
#include "pc/keyscript.h"
#include "pc/monitor.h"
#include "pc/ports.h"
#include "pc/terminalinput.h"

namespace pc {

namespace {

// While the script has presses to come, the controller's thread looks at the clock this often.
constexpr double scriptPoll = 0.005;
constexpr double idleWake = 1.0;

enum Source { fromWindow, fromTerminal, fromScript, fromSend, sourceCount };

struct Sequence {
  ScanCodes bytes;
  double hold;     // host seconds after the sequence before it in its queue was raised
  long order;      // first come, first raised among the sources
  const Key* key;  // the terminal's key and whether this is its release, for typematic repeats
  bool release;
};

double hostNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void biosKeyboardHandler() {
  inp(0x60);
  outp(0x20, 0x20);
}

struct Controller {
  // Held while bytes are raised: one interrupt at a time, and a vector change waits for the
  // handler that is running. Taken before `mutex`, never after it.
  std::mutex service;
  std::mutex mutex;
  std::condition_variable changed;

  bool configured = false;
  KeyboardSettings settings;
  KeyScript script;

  InterruptVector vector{hostCodeSelector, biosKeyboardHandler};
  bool listening = false;   // the program's handler is on vector 9
  int retraceListener = 0;  // only keyboardSetVector, on the program's thread, uses it

  std::deque<Sequence> queues[sourceCount];
  double lastRaised[sourceCount] = {};  // host seconds
  long nextOrder = 0;
  ScanCodes current;  // the sequence being raised
  std::size_t position = 0;
  bool inService = false;  // a byte was raised and its end of interrupt has not come

  std::thread thread;
  std::atomic<std::uint8_t> data{0};
};

Controller& controller() {
  // Never destroyed: the thread may still raise interrupts while the program exits.
  static Controller* instance = new Controller;
  return *instance;
}

void configureLocked(Controller& state) {
  if (state.configured) return;
  state.configured = true;
  state.settings = keyboardSettingsFromEnvironment();
  std::string error;
  if (!state.script.parse(state.settings.script, &error))
    std::fprintf(stderr, "vdemo: ignoring VDEMO_KEYS: %s\n", error.c_str());
}

void pushLocked(Controller& state, Source source, ScanCodes bytes, double hold = 0.0,
                const Key* key = nullptr, bool release = false) {
  state.queues[source].push_back({std::move(bytes), hold, state.nextOrder++, key, release});
}

// Host time from which the head of a queue may be raised.
double readyAtLocked(const Controller& state, int source) {
  return state.lastRaised[source] + state.queues[source].front().hold;
}

bool idleLocked(const Controller& state) {
  if (state.inService || state.position < state.current.size()) return false;
  return std::all_of(std::begin(state.queues), std::end(state.queues),
                     [](const auto& queue) { return queue.empty(); });
}

// The ready head that came first, made the current sequence.
bool takeReadyLocked(Controller& state, double now) {
  int first = -1;
  for (int source = 0; source < sourceCount; ++source) {
    const std::deque<Sequence>& queue = state.queues[source];
    if (!queue.empty() && readyAtLocked(state, source) <= now &&
        (first < 0 || queue.front().order < state.queues[first].front().order))
      first = source;
  }
  if (first < 0) return false;
  state.current = std::move(state.queues[first].front().bytes);
  state.position = 0;
  state.queues[first].pop_front();
  state.lastRaised[first] = now;
  return true;
}

double waitLocked(const Controller& state) {
  double wait = state.listening && state.script.pending() ? scriptPoll : idleWake;
  if (state.inService) return wait;  // the end of interrupt wakes the thread
  double now = hostNow();
  for (int source = 0; source < sourceCount; ++source)
    if (!state.queues[source].empty())
      wait = std::min(wait, std::max(readyAtLocked(state, source) - now, 0.0));
  return wait;
}

// Whether the script had presses due.
bool queueScriptLocked(Controller& state) {
  if (!state.listening) return false;
  std::vector<ScanCodes> codes;
  state.script.due(clockNow(), monitorFrameCount(), &codes);
  for (ScanCodes& bytes : codes) pushLocked(state, fromScript, std::move(bytes));
  return !codes.empty();
}

// With `service` held: the script's due presses join the queues, then every due byte is raised.
void serve(Controller& state) {
  // Under the virtual clock this runs in every display-start call: a call that found nothing
  // to do changed nothing the controller's thread waits on, and must not wake it.
  bool changed = false;
  for (;;) {
    InterruptHandler handler;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      changed = queueScriptLocked(state) || changed;
      if (state.inService) return;
      if (state.position >= state.current.size() && !takeReadyLocked(state, hostNow())) {
        if (changed) state.changed.notify_all();
        return;
      }
      changed = true;
      state.data.store(state.current[state.position++], std::memory_order_relaxed);
      state.inService = true;
      handler = state.vector.offset;
    }
    handler();
  }
}

void run() {
  Controller& state = controller();
  std::unique_lock<std::mutex> lock(state.mutex);
  for (;;) {
    // No predicate: a change that readies nothing yet (a hold to wait out) must shorten the wait.
    state.changed.wait_for(lock, std::chrono::duration<double>(waitLocked(state)));
    lock.unlock();
    {
      std::lock_guard<std::mutex> service(state.service);
      serve(state);
    }
    lock.lock();
  }
}

void startThreadLocked(Controller& state) {
  if (!state.thread.joinable()) state.thread = std::thread(run);
}

// Under the virtual clock, inside the display-start call: what the frame made due is raised
// before the program goes on.
void onRetrace(void*) {
  Controller& state = controller();
  std::lock_guard<std::mutex> service(state.service);
  serve(state);
}

void onWindowKey(const KeyEvent& event, void*) {
  const Key* key = keyByUsage(event.usage);
  if (!key || (event.repeat && !keyRepeats(*key))) return;
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (event.down)
    pushLocked(state, fromWindow, makeCodes(*key));
  else if (ScanCodes release = breakCodes(*key); !release.empty())
    pushLocked(state, fromWindow, std::move(release), windowHold);
  startThreadLocked(state);
  state.changed.notify_all();
}

void onTerminalKey(const Key& key, void*) {
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::deque<Sequence>& queue = state.queues[fromTerminal];
  // The terminal repeats a held key: a typematic make, and the key stays down for longer.
  if (!queue.empty() && queue.back().key == &key && queue.back().release) queue.pop_back();
  pushLocked(state, fromTerminal, makeCodes(key), 0.0, &key);
  if (ScanCodes release = breakCodes(key); !release.empty())
    pushLocked(state, fromTerminal, std::move(release), terminalHold, &key, true);
  startThreadLocked(state);
  state.changed.notify_all();
}

}  // namespace

KeyboardSettings keyboardSettingsFromEnvironment() {
  KeyboardSettings settings;
  if (const char* script = std::getenv("VDEMO_KEYS")) settings.script = script;
  if (const char* terminal = std::getenv("VDEMO_TERMINAL_KEYS")) {
    if (std::strcmp(terminal, "off") == 0)
      settings.terminal = false;
    else if (std::strcmp(terminal, "on") != 0)
      std::fprintf(stderr, "vdemo: ignoring VDEMO_TERMINAL_KEYS=\"%s\"\n", terminal);
  }
  return settings;
}

bool keyboardConfigure(const KeyboardSettings& settings, std::string* error) {
  KeyScript script;
  if (!script.parse(settings.script, error)) return false;
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.configured = true;
  state.settings = settings;
  state.script = std::move(script);
  state.changed.notify_all();
  return true;
}

int keyboardScriptCharacter() {
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  configureLocked(state);
  return state.script.takeCharacter(clockNow(), monitorFrameCount());
}

void keyboardSend(const std::uint8_t* bytes, int count) {
  if (count <= 0) return;
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  pushLocked(state, fromSend, ScanCodes(bytes, bytes + count));
  startThreadLocked(state);
  state.changed.notify_all();
}

bool keyboardWaitIdle(double seconds) {
  Controller& state = controller();
  std::unique_lock<std::mutex> lock(state.mutex);
  return state.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return idleLocked(state); });
}

unsigned keyboardReadData() { return controller().data.load(std::memory_order_relaxed); }

void keyboardEndOfInterrupt() {
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.inService = false;
  state.changed.notify_all();
}

InterruptVector keyboardVector() {
  Controller& state = controller();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.vector;
}

void keyboardSetVector(InterruptVector vector) {
  Controller& state = controller();
  bool started, stopped;
  bool terminal;
  {
    std::lock_guard<std::mutex> service(state.service);
    std::lock_guard<std::mutex> lock(state.mutex);
    configureLocked(state);
    bool listening = vector.offset != biosKeyboardHandler;
    started = listening && !state.listening;
    stopped = !listening && state.listening;
    // Presses let go before the handler came never reach it; those still held are queued
    // at once.
    if (started) state.script.dropExpired(clockNow(), monitorFrameCount());
    state.vector = vector;
    state.listening = listening;
    queueScriptLocked(state);
    terminal = state.settings.terminal;
    startThreadLocked(state);
    state.changed.notify_all();
  }
  // The monitor and the terminal reader call back into the controller: no lock of ours is held.
  if (started) {
    monitorSetKeyListener(onWindowKey, nullptr);
    if (terminal) terminalInputStart(onTerminalKey, nullptr);
    if (clockMode() == ClockMode::virtualTime)
      state.retraceListener = monitorAddRetraceListener(onRetrace, nullptr);
  } else if (stopped) {
    monitorSetKeyListener(nullptr, nullptr);
    terminalInputStop();
    if (state.retraceListener) monitorRemoveRetraceListener(state.retraceListener);
    state.retraceListener = 0;
  }
}

}  // namespace pc
