// Where the mixed song goes: SDL2 audio, nowhere ("no sound", still paced in real time), or,
// under virtual time, mixed as the clock moves. Any of them can also be written to a WAV file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "player.h"
#include "setup.h"

namespace soundkit {

// Whether SDL2 audio can open an output device here.
bool audioAvailable();

class Mixer {
 public:
  Mixer() = default;
  ~Mixer() { close(); }
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // errOK or an error code. `virtualTime`: mix only when advanceTo is called.
  int open(const Settings& settings, bool virtualTime, const char* wavPath);
  void close();
  // Returns only once no mixing uses the previous player, so that it may then be freed.
  void setPlayer(Player* player);
  Player* player() const { return current.load(std::memory_order_relaxed); }
  // Under virtual time: mix everything up to `seconds` of song time.
  void advanceTo(double seconds);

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
  double virtualStart = 0;       // under virtual time only
  std::int64_t mixedFrames = 0;
  std::FILE* wav = nullptr;
  std::uint32_t wavBytes = 0;
  std::vector<std::int16_t> scratch;
};

}  // namespace soundkit
