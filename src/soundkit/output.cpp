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

// Under the virtual clock a move mixes in calls of at most this many frames, so that a long move
// needs no buffer of its length.
constexpr int mostFramesPerMove = 4096;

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
  mixedFrames = 0;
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
  }
  isOpen = true;
  return errOK;
}

bool Mixer::close(std::string* why) {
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
  if (wav.isOpen() && !wav.append(out, static_cast<std::size_t>(frames), &problem))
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

void Mixer::advanceTo(double seconds) {
  if (!isOpen || !virtualMode) return;
  auto due = static_cast<std::int64_t>((seconds - virtualStart) * rate);
  while (mixedFrames < due) {
    int frames = static_cast<int>(std::min<std::int64_t>(due - mixedFrames, mostFramesPerMove));
    scratch.resize(2 * static_cast<std::size_t>(frames));
    mix(scratch.data(), frames);
    mixedFrames += frames;
  }
}

}  // namespace soundkit
