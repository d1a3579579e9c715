#include "output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "errors.h"
#include "host.h"

namespace soundkit {

namespace {

// A RIFF file holds at most 4 GiB: a longer recording keeps its first 6.7 hours (at 44.1 kHz)
// with a header that still describes them, rather than a size that wrapped around.
constexpr std::uint32_t kWavDataLimit = (0xFFFFFFFFu - 36) / 4 * 4;

void putLittleEndian(std::FILE* file, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

void writeWavHeader(std::FILE* file, int rate, std::uint32_t dataBytes) {
  std::fseek(file, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, file);
  putLittleEndian(file, 36 + dataBytes, 4);
  std::fwrite("WAVEfmt ", 1, 8, file);
  putLittleEndian(file, 16, 4);
  putLittleEndian(file, 1, 2);  // PCM
  putLittleEndian(file, 2, 2);  // stereo
  putLittleEndian(file, static_cast<std::uint32_t>(rate), 4);
  putLittleEndian(file, static_cast<std::uint32_t>(rate) * 4, 4);
  putLittleEndian(file, 4, 2);
  putLittleEndian(file, 16, 2);
  std::fwrite("data", 1, 4, file);
  putLittleEndian(file, dataBytes, 4);
}

}  // namespace

// The sound libraries under SDL report every device they fail to find on stderr; a probe that
// finds none is not an error, so their messages are kept off the console meanwhile.
bool audioAvailable() {
  std::fflush(stderr);
  int savedStderr = dup(STDERR_FILENO);
  int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (savedStderr >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  SDL_AudioDeviceID device = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device != 0) SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (savedStderr >= 0 && nowhere >= 0) dup2(savedStderr, STDERR_FILENO);
  if (nowhere >= 0) ::close(nowhere);
  if (savedStderr >= 0) ::close(savedStderr);
  return device != 0;
}

int Mixer::open(const Settings& settings, bool virtualTime, const char* wavPath) {
  close();
  rate = settings.mixRate;
  virtualMode = virtualTime;
  mixedFrames = 0;
  virtualStart = host().now();
  if (wavPath != nullptr && wavPath[0] != 0) {
    wav = std::fopen(wavPath, "wb");
    if (wav == nullptr) return errFileOpen;
    wavBytes = 0;
    writeWavHeader(wav, rate, 0);
  }
  // Audio that follows virtual time cannot be played: it is mixed as the clock moves.
  if (settings.output == Output::audio && !virtualMode) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      close();
      return errAudioDevice;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = audioCallback;
    want.userdata = this;
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (audioDevice == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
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

void Mixer::close() {
  if (audioDevice != 0) {
    SDL_CloseAudioDevice(audioDevice);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioDevice = 0;
  }
  running.store(false, std::memory_order_relaxed);
  if (pacer.joinable()) pacer.join();
  if (wav != nullptr) {
    writeWavHeader(wav, rate, wavBytes);
    std::fclose(wav);
    wav = nullptr;
  }
  isOpen = false;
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
  if (wav != nullptr) {
    std::uint32_t kept = std::min<std::uint32_t>(static_cast<std::uint32_t>(frames), (kWavDataLimit - wavBytes) / 4);
    std::fwrite(out, sizeof(std::int16_t), 2 * static_cast<std::size_t>(kept), wav);
    wavBytes += kept * 4;
  }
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
    int frames = static_cast<int>(std::min<std::int64_t>(due - mixedFrames, 4096));
    scratch.resize(2 * static_cast<std::size_t>(frames));
    mix(scratch.data(), frames);
    mixedFrames += frames;
  }
}

}  // namespace soundkit
