// Where the mixed song goes: SDL2 audio, nowhere ("no sound", still paced in real time), or,
// under virtual time, mixed as the clock moves (and, where the next move is known, on another
// thread before it). Any of them can also be written to a WAV file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
  // Under virtual time: mix everything up to `seconds` of song time. Then, when the host tells
  // when the next refresh comes, a thread mixes up to it meanwhile.
  void advanceTo(double seconds);
  // Throws away what was mixed ahead, before anything changes the player. setPlayer, advanceTo,
  // settle and close are called from one thread.
  void settle();
  // Of the frames mixed since open, those that were mixed ahead.
  std::int64_t framesMixedAhead() const { return mixedAhead; }
  // Whether the recording failed since open, and what failed (set once, then kept).
  bool recordingFailed() const { return recordingBroke.load(std::memory_order_acquire); }
  const std::string& recordingProblem() const { return problem; }

 private:
  enum AheadState : int { aheadIdle, aheadAsked, aheadMixing, aheadDone, aheadQuit };

  static void audioCallback(void* self, std::uint8_t* stream, int bytes);
  void mix(std::int16_t* out, int frames);
  void record(const std::int16_t* sound, int frames);
  void paceInRealTime();
  std::int64_t frameAt(double seconds) const;
  void askAhead();
  bool awaitAhead();
  void mixAhead();
  int awaitRequest(std::chrono::steady_clock::time_point due);
  void tell(int state);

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

  // Mixing ahead: the fields of a request are the asker's until `aheadState` says aheadAsked,
  // then the mixing thread's from aheadMixing until it says aheadDone. Waking a sleeping thread
  // cost the asker about 15 us a refresh in the kernel, a fifth of the mixing it saved: the thread
  // looks for requests itself from a little before the next is due, and sleeps on `aheadWake`
  // only when none came for a while.
  std::thread aheadThread;
  std::atomic<int> aheadState{aheadIdle};
  std::atomic<bool> aheadParked{false};
  std::mutex aheadLock;
  std::condition_variable aheadWake;
  bool aheadWanted = false;  // false once the clock moved otherwise than told
  Player* aheadPlayer = nullptr;
  int aheadFrames = 0;
  std::int64_t mixedAhead = 0;
  bool aheadWhole = false;  // the player could mix it all ahead
  std::vector<std::int16_t> aheadSound;
  MixedAhead ahead;
};

}  // namespace soundkit
