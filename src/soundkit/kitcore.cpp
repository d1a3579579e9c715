#include "kitcore.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include "errors.h"
#include "host.h"
#include "xmcheck.h"

namespace soundkit {

namespace {

constexpr int seekSet = 1, seekEnd = 3;
constexpr int probeBytes = 48;
// The longest song file the kits load, in bytes: real XM modules reach a few tens of megabytes.
// Loading holds the file and the player library's decoded song at once: this bounds what a song
// can take.
constexpr int songLimit = 64 << 20;

// The song is read whole into one buffer of the length the file reports, and refused before that
// buffer when the length is over the limit: a gzip song padded with zeros can report gigabytes.
// No more than that length is read, so the buffer never grows past it.
int readAll(const FileCalls& files, void* file, std::unique_ptr<unsigned char[]>& bytes,
            int& length) {
  int size = 0;
  if (files.getSize != nullptr) {
    files.getSize(file, &size);
  } else {
    files.seek(file, 0, seekEnd);
    files.tell(file, &size);
    files.seek(file, 0, seekSet);
  }
  if (size <= 0) return errFileRead;
  if (size > songLimit) return errOutOfMemory;
  // Not filled first: pages of a length that overstates the data are never touched.
  bytes.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
  if (bytes == nullptr) return errOutOfMemory;
  length = 0;
  while (length < size) {
    int before = 0, after = 0;
    files.tell(file, &before);
    int step = size - length < 65536 ? size - length : 65536;
    files.read(file, bytes.get() + length, step);
    files.tell(file, &after);
    if (after <= before) break;  // the stream ended early
    length += after - before < step ? after - before : step;
  }
  return errOK;
}

}  // namespace

void KitCore::startup() {
  settings = defaultSettings();
  lastError = errOK;
}

int KitCore::config() {
  // Returns 0 with errOK as the last error, which sets this case apart from the kit's real
  // failures.
  if (!runSetup(settings, setupInput)) return fail(errOK);
  return 1;
}

int KitCore::init() {
  // Names a WAV file to record into; unset gives null, and nothing is recorded.
  const char* wav = std::getenv("VDEMO_SOUND_WAV");
  std::string problem;
  int result = mixer.open(settings, host().virtualTime(), wav, "VDEMO_SOUND_WAV", &problem);
  if (result != errOK) return fail(result, problem);
  initialised = true;
  return 1;
}

int KitCore::recordingWhole() {
  if (!mixer.recordingFailed()) return 1;
  return fail(errFileWrite, mixer.recordingProblem());
}

const char* KitCore::errorMessage(int code) const {
  // The detail belongs to the last error only, so other codes get the plain text. The pointer into
  // lastProblem holds only until the next fail replaces the string.
  return code == lastError && !lastProblem.empty() ? lastProblem.c_str() : errorText(code);
}

Player* KitCore::loadModule(const char* name) {
  if (!initialised) return fail(errNotInitialized), nullptr;
  if (files.open == nullptr) return fail(errNoFileLayer), nullptr;
  void* file = nullptr;
  // Recognise the type from the first bytes, then read the whole module.
  if (files.open(name, 0, &file) != 0) return fail(errFileOpen), nullptr;
  unsigned char probe[probeBytes] = {};
  files.read(file, probe, probeBytes);
  files.close(file);
  if (!hasXmSignature(probe, probeBytes)) return fail(errInvalidModule), nullptr;

  if (files.open(name, 0, &file) != 0) return fail(errFileOpen), nullptr;
  std::unique_ptr<unsigned char[]> bytes;
  int length = 0;
  int result = readAll(files, file, bytes, length);
  files.close(file);
  if (result != errOK) return fail(result), nullptr;

  auto* module = new (std::nothrow) Player;
  if (module == nullptr) return fail(errOutOfMemory), nullptr;
  result = module->load(bytes.get(), static_cast<std::size_t>(length));
  if (result != errOK) {
    delete module;
    return fail(result), nullptr;
  }
  return module;
}

unsigned KitCore::displayRefreshRate() { return host().refreshMilliHertz(); }

void KitCore::tick() {
  // Mixed up to now before the callback runs, so that a position it asks for is current.
  if (host().virtualTime()) mixer.advanceTo(host().now());
  if (TimerCallback callback = tickCallback.load(std::memory_order_relaxed)) callback();
}

void KitCore::refreshed(void* self) { static_cast<KitCore*>(self)->tick(); }

// Without a display to follow, the timer keeps the refresh period itself.
void KitCore::runTimer() {
  double next = host().now() + refreshSeconds;
  while (timerRunning.load(std::memory_order_relaxed)) {
    double wait = next - host().now();
    // Sleeps at most 5 ms at a time, so a cleared timerRunning is noticed soon even with a long
    // period.
    if (wait > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(wait < 0.005 ? wait : 0.005));
    if (host().now() < next) continue;
    // Counted from the last due time, not from waking, so delays do not add up; ticks missed in a
    // stall follow at once.
    next += refreshSeconds;
    tick();
  }
}

int KitCore::setTimerCallbacks(unsigned rate, int displaySync, TimerCallback preRetrace,
                               TimerCallback, TimerCallback) {
  if (!initialised) return fail(errNotInitialized);
  if (rate == 0) return fail(errInvalidArguments);
  // Ends the old timer thread before refreshSeconds, which it reads, is changed and before `timer`
  // is assigned again.
  removeTimerCallbacks();
  // The rate is in thousandths of a hertz: 70000 gives 1/70 s, about 14.3 ms.
  refreshSeconds = 1000.0 / rate;
  tickCallback.store(preRetrace, std::memory_order_relaxed);
  timerFromDisplay = displaySync && host().onRefresh != nullptr;
  // Virtual time moves only when a frame is shown, so it takes the display's refresh even when
  // displaySync is 0, and fails without one.
  if (timerFromDisplay || host().virtualTime()) {
    if (host().onRefresh == nullptr) return fail(errInvalidArguments);
    timerFromDisplay = true;
    host().onRefresh(&KitCore::refreshed, this);
  } else {
    timerRunning.store(true, std::memory_order_relaxed);
    timer = std::thread(&KitCore::runTimer, this);
  }
  return 1;
}

int KitCore::removeTimerCallbacks() {
  if (timerFromDisplay) {
    host().onRefresh(nullptr, nullptr);
    timerFromDisplay = false;
  }
  timerRunning.store(false, std::memory_order_relaxed);
  // Waits for a tick in progress, so this must not be called from the callback on the timer
  // thread.
  if (timer.joinable()) timer.join();
  tickCallback.store(nullptr, std::memory_order_relaxed);
  return 1;
}

int KitCore::play(Player* module, bool repeat) {
  if (!initialised) return fail(errNotInitialized);
  if (module == nullptr) return fail(errInvalidArguments);
  if (!recordingWhole()) return 0;
  module->start(repeat);
  mixer.setPlayer(module);
  return 1;
}

int KitCore::stop(Player* module) {
  if (module == nullptr || mixer.player() != module) return fail(errNotPlaying);
  if (!recordingWhole()) return 0;
  // Detached first: setPlayer returns once no mixing uses the module, so stop cannot run in the
  // middle of a render.
  mixer.setPlayer(nullptr);
  module->stop();
  return 1;
}

int KitCore::freeModule(Player* module) {
  if (module == nullptr) return fail(errInvalidArguments);
  if (mixer.player() == module) mixer.setPlayer(nullptr);
  delete module;
  return 1;
}

// A recording that failed, even long before, fails the close: the run must not end as a success.
int KitCore::close() {
  // Ticks end first, since they drive the mixer about to be closed.
  removeTimerCallbacks();
  bool wasOpen = initialised;
  initialised = false;
  std::string problem;
  if (!mixer.close(&problem)) return fail(errFileWrite, problem);
  // Only a close that ends an open session repeats an earlier recording failure; a second one, as
  // from the destructor, skips this test.
  if (wasOpen && !recordingWhole()) return 0;
  return 1;
}

}  // namespace soundkit
