// Where the mixed song goes: SDL2 audio, nowhere ("no sound", still paced in real time), or,
// under virtual time, mixed as the clock moves. Any of them can also be written to a WAV file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player.h"
#include "setup.h"
#include "wavfile.h"

namespace soundkit {

// Whether the sound card opens here at `rate` Hz, opened as the mixer opens it.
bool audioAvailable(int rate);

class Mixer {
 public:
  Mixer() = default;
  ~Mixer() { close(); }
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // errOK or an error code, with `problem` saying what failed. `virtualTime`: mix only when
  // advanceTo is called. `wavPath` (null for none) is named in messages as given by `wavSetting`.
  int open(const Settings& settings, bool virtualTime, const char* wavPath, const char* wavSetting,
           std::string* problem);
  // False with `problem` set when the recording did not end whole.
  bool close(std::string* problem = nullptr);
  // Returns only once no mixing uses the previous player, so that it may then be freed.
  void setPlayer(Player* player);
  Player* player() const { return current.load(std::memory_order_relaxed); }
  // Under virtual time: mix everything up to `seconds` of song time.
  void advanceTo(double seconds);
  // Whether the recording failed since open, and what failed (set once, then kept).
  bool recordingFailed() const { return recordingBroke.load(std::memory_order_acquire); }
  const std::string& recordingProblem() const { return problem; }

 private:
  static void audioCallback(void* self, std::uint8_t* stream, int bytes);
  void mix(std::int16_t* out, int frames);
  void paceInRealTime();

  int rate = 44100;
  bool isOpen = false;
  bool virtualMode = false;
  std::uint32_t audioDevice = 0;
  std::mutex mixing;
  std::atomic<Player*> current{nullptr};
  std::atomic<bool> running{false};
  std::thread pacer;
  double virtualStart = 0;  // under virtual time only
  std::int64_t mixedFrames = 0;
  WavRecording wav;     // written under `mixing`
  std::string problem;  // written before recordingBroke is set, never after
  std::atomic<bool> recordingBroke{false};
  std::vector<std::int16_t> scratch;
};

}  // namespace soundkit
