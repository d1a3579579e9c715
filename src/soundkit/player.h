// The module player both kits share: an XM song played by libopenmpt, its position, and the
// sync command (effect W) found in the pattern data and reported when its row plays.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct openmpt_module;

namespace soundkit {

using SyncCallback = void (*)(unsigned syncValue, unsigned order, unsigned row);

struct PlayPosition {
  unsigned order, pattern, row, sync, loops;
};

class Player {
 public:
  Player() = default;
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Reads the whole module file, kept by the caller; returns an error code of the kits (0 on
  // success). The library keeps no pointer into it.
  int load(const unsigned char* file, std::size_t size);
  void start(bool repeat);
  void stop();
  bool playing() const { return isPlaying.load(std::memory_order_relaxed); }
  void setSyncCallback(SyncCallback callback) {
    syncCallback.store(callback, std::memory_order_relaxed);
  }

  // Mixes `frames` stereo frames at `rate` Hz into `out` (silence when not playing),
  // reporting every row that starts. Safe to call from the audio thread.
  void render(std::int16_t* out, int frames, int rate);

  // One row's position as a whole, never fields of two rows, read from any thread.
  PlayPosition position() const;
  int orderCount() const { return orders; }

 private:
  void rowStarted(int order, int pattern, int row);
  void publish(const PlayPosition& now);

  std::mutex lock;  // libopenmpt is not thread-safe
  openmpt_module* module = nullptr;
  int orders = 0;
  // W values of each row, by pattern then row; most rows have none.
  std::vector<std::vector<std::vector<unsigned char>>> syncValues;
  int lastOrder = -1, lastRow = -1;

  std::atomic<bool> isPlaying{false};
  std::atomic<SyncCallback> syncCallback{nullptr};
  // Written under `lock` only (by the thread that mixes, and by start): `version` is odd while the
  // fields change, and a reader that saw it move reads again. The fields' release stores and
  // acquire loads order them against the count without fences.
  PlayPosition written{};
  std::atomic<unsigned> version{0};
  std::atomic<unsigned> order{0}, pattern{0}, row{0}, sync{0}, loops{0};
};

}  // namespace soundkit
