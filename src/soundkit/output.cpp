#include "output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "errors.h"
#include "host.h"

namespace soundkit {

namespace {

// Virtual time mixes at most this many frames a call.
constexpr int kMixCall = 4096;

// The sound libraries under SDL report on stderr every device they try and fail; the kit says
// what failed in its own message, so theirs are kept off the console meanwhile. Another thread
// writing to stderr in that moment loses its text.
class StderrHidden {
 public:
  StderrHidden() {
    std::fflush(stderr);
    saved = dup(STDERR_FILENO);
    int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) hidden = dup2(nowhere, STDERR_FILENO) >= 0;
    if (nowhere >= 0) ::close(nowhere);
  }
  ~StderrHidden() {
    if (hidden) dup2(saved, STDERR_FILENO);
    if (saved >= 0) ::close(saved);
  }
  StderrHidden(const StderrHidden&) = delete;
  StderrHidden& operator=(const StderrHidden&) = delete;

 private:
  int saved = -1;
  bool hidden = false;
};

void silence(void*, std::uint8_t* stream, int bytes) {
  std::fill(stream, stream + bytes, std::uint8_t{0});
}

// The one way the kit opens the sound card, for the probe and the mixer alike. 0 when it
// cannot, with `problem` set; the audio subsystem stays initialised only with a device open.
SDL_AudioDeviceID openAudio(int rate, SDL_AudioCallback callback, void* userdata,
                            std::string* problem) {
  StderrHidden quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (problem != nullptr) *problem = std::string("SDL audio: ") + SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = callback;
  want.userdata = userdata;
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    const char* driver = SDL_GetCurrentAudioDriver();
    if (problem != nullptr)
      *problem =
          std::string("SDL audio (") + (driver ? driver : "no driver") + "): " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return device;
}

void closeAudio(SDL_AudioDeviceID device) {
  StderrHidden quiet;
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

bool audioAvailable(int rate) {
  SDL_AudioDeviceID device = openAudio(rate, silence, nullptr, nullptr);
  if (device != 0) closeAudio(device);
  return device != 0;
}

int Mixer::open(const Settings& settings, bool virtualTime, const char* wavPath,
                const char* wavSetting, std::string* why) {
  close();
  rate = settings.mixRate;
  virtualMode = virtualTime;
  mixedFrames = mixedAhead = 0;
  virtualStart = host().now();
  problem.clear();
  recordingBroke.store(false, std::memory_order_relaxed);
  if (wavPath != nullptr && wavPath[0] != 0 && !wav.open(wavPath, wavSetting, rate, why))
    return errFileOpen;
  // Audio that follows virtual time cannot be played: it is mixed as the clock moves.
  if (settings.output == Output::audio && !virtualMode) {
    std::string failed;
    audioDevice = openAudio(rate, audioCallback, this, &failed);
    if (audioDevice == 0) {
      if (why != nullptr) *why = "Unable to open the sound output, " + failed;
      close();
      return errAudioDevice;
    }
    SDL_PauseAudioDevice(audioDevice, 0);
  } else if (!virtualMode) {
    running.store(true, std::memory_order_relaxed);
    pacer = std::thread(&Mixer::paceInRealTime, this);
  } else if (host().nextRefresh != nullptr) {
    aheadWanted = true;
    aheadState.store(aheadIdle);
    aheadThread = std::thread(&Mixer::mixAhead, this);
  }
  isOpen = true;
  return errOK;
}

bool Mixer::close(std::string* why) {
  settle();
  if (aheadThread.joinable()) {
    tell(aheadQuit);
    aheadThread.join();
  }
  aheadWanted = false;
  if (audioDevice != 0) {
    closeAudio(audioDevice);
    audioDevice = 0;
  }
  running.store(false, std::memory_order_relaxed);
  if (pacer.joinable()) pacer.join();
  isOpen = false;
  std::string failed;
  if (wav.close(&failed)) return true;
  if (why != nullptr) *why = failed;
  return false;
}

void Mixer::setPlayer(Player* player) {
  settle();
  std::lock_guard<std::mutex> guard(mixing);
  current.store(player, std::memory_order_relaxed);
}

void Mixer::mix(std::int16_t* out, int frames) {
  std::lock_guard<std::mutex> guard(mixing);
  if (Player* playing = current.load(std::memory_order_relaxed)) {
    playing->render(out, frames, rate);
  } else {
    std::fill(out, out + 2 * frames, std::int16_t{0});
  }
  record(out, frames);
}

void Mixer::record(const std::int16_t* sound, int frames) {
  if (wav.isOpen() && !wav.append(sound, static_cast<std::size_t>(frames), &problem))
    recordingBroke.store(true, std::memory_order_release);
}

void Mixer::audioCallback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<Mixer*>(self)->mix(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

// "No sound" still moves the song at its real pace, so that its position and syncs follow time.
void Mixer::paceInRealTime() {
  std::vector<std::int16_t> buffer;
  double start = host().now();
  std::int64_t done = 0;
  while (running.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto due = static_cast<std::int64_t>((host().now() - start) * rate);
    if (due <= done) continue;
    int frames = static_cast<int>(due - done);
    buffer.resize(2 * static_cast<std::size_t>(frames));
    mix(buffer.data(), frames);
    done = due;
  }
}

std::int64_t Mixer::frameAt(double seconds) const {
  return static_cast<std::int64_t>((seconds - virtualStart) * rate);
}

void Mixer::advanceTo(double seconds) {
  if (!isOpen || !virtualMode) return;
  std::int64_t due = frameAt(seconds);
  if (awaitAhead()) {
    // Heard only if mixed in the very calls that mixing it now would make.
    if (aheadWhole && mixedFrames + aheadFrames == due) {
      std::lock_guard<std::mutex> guard(mixing);
      aheadPlayer->commit(ahead);
      for (int done = 0; done < aheadFrames; done += kMixCall)
        record(aheadSound.data() + 2 * done, std::min(aheadFrames - done, kMixCall));
      mixedFrames = due;
      mixedAhead += aheadFrames;
    } else {
      // The clock moved otherwise than told, or the player could not mix ahead: from now on
      // the mixing follows the clock.
      aheadPlayer->drop(ahead);
      aheadWanted = false;
    }
    aheadState.store(aheadIdle);
  }
  while (mixedFrames < due) {
    int frames = static_cast<int>(std::min<std::int64_t>(due - mixedFrames, kMixCall));
    scratch.resize(2 * static_cast<std::size_t>(frames));
    mix(scratch.data(), frames);
    mixedFrames += frames;
  }
  askAhead();
}

void Mixer::askAhead() {
  Player* playing = current.load(std::memory_order_relaxed);
  if (!aheadWanted || playing == nullptr) return;
  std::int64_t frames = frameAt(host().nextRefresh()) - mixedFrames;
  // More than a second is no refresh.
  if (frames <= 0 || frames > rate) return;
  aheadPlayer = playing;
  aheadFrames = static_cast<int>(frames);
  aheadSound.resize(2 * static_cast<std::size_t>(aheadFrames));
  ahead.rows.clear();
  ahead.calls.clear();
  ahead.moved = ahead.ended = false;
  tell(aheadAsked);
}

// Sequentially consistent with the thread's parking: either it sees the state, or this sees it
// parked and wakes it.
void Mixer::tell(int state) {
  aheadState.store(state);
  if (!aheadParked.load()) return;
  { std::lock_guard<std::mutex> guard(aheadLock); }
  aheadWake.notify_one();
}

// True when there was a request, now mixed. One not yet begun is taken back: mixing it here
// costs less than waiting for the thread.
bool Mixer::awaitAhead() {
  int state = aheadAsked;
  if (aheadState.compare_exchange_strong(state, aheadIdle)) return false;
  // Begun: it is done within the time of mixing one refresh.
  for (int spin = 0; (state = aheadState.load()) == aheadMixing; ++spin)
    if (spin > 64) std::this_thread::yield();
  return state == aheadDone;
}

void Mixer::settle() {
  if (!awaitAhead()) return;
  aheadPlayer->drop(ahead);
  aheadState.store(aheadIdle);
}

// Looks for a request from `due` on, every 50 us, then sleeps till woken. The state it saw.
int Mixer::awaitRequest(std::chrono::steady_clock::time_point due) {
  using namespace std::chrono;
  auto looking = [this] {
    int state = aheadState.load();
    return state == aheadAsked || state == aheadQuit ? state : -1;
  };
  std::this_thread::sleep_until(due);
  for (steady_clock::time_point until = steady_clock::now() + milliseconds(20);
       steady_clock::now() < until; std::this_thread::sleep_for(microseconds(50)))
    if (int state = looking(); state >= 0) return state;
  std::unique_lock<std::mutex> guard(aheadLock);
  aheadParked.store(true);
  int state;
  while ((state = looking()) < 0) aheadWake.wait(guard);
  aheadParked.store(false);
  return state;
}

void Mixer::mixAhead() {
  using namespace std::chrono;
  steady_clock::time_point picked = steady_clock::now();
  steady_clock::duration apart{};
  for (;;) {
    // Refreshes come at about the same pace: look again a little before the next is due.
    if (awaitRequest(picked + apart * 3 / 4) == aheadQuit) return;
    int state = aheadAsked;
    if (!aheadState.compare_exchange_strong(state, aheadMixing)) continue;  // taken back
    steady_clock::time_point now = steady_clock::now();
    apart = std::min<steady_clock::duration>(now - picked, milliseconds(20));
    picked = now;
    aheadWhole = true;
    for (int done = 0; done < aheadFrames && aheadWhole; done += kMixCall)
      aheadWhole = aheadPlayer->renderAhead(aheadSound.data() + 2 * done,
                                            std::min(aheadFrames - done, kMixCall), rate, ahead);
    aheadState.store(aheadDone);
  }
}

}  // namespace soundkit
