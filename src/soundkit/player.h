// The module player both kits share: an XM song played by libopenmpt, its position, and the
// sync command (effect W) found in the pattern data and reported when its row plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct openmpt_module;

namespace soundkit {

using SyncCallback = void (*)(unsigned syncValue, unsigned order, unsigned row);

struct PlayPosition {
  unsigned order, pattern, row, sync, loops;
};

// Sound mixed before its time, on another thread: the rows it began, kept until the clock gets
// there (Player::commit) or forgotten when anything else happens first (Player::drop).
struct MixedAhead {
  struct Row {
    int order, pattern, row;
  };
  std::vector<Row> rows;
  std::vector<int> calls;  // the frames of each render it stands for, in order
  int rate = 0;
  int lastOrder = -1, lastRow = -1;
  bool moved = false;  // the library played on
  bool ended = false;  // the song ended in it
};

class Player {
 public:
  Player() = default;
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Takes the whole module file; returns an error code of the kits (0 on success).
  int load(const std::vector<unsigned char>& file);
  void start(bool repeat);
  void stop();
  bool playing() const { return isPlaying.load(std::memory_order_relaxed); }
  void setSyncCallback(SyncCallback callback) {
    syncCallback.store(callback, std::memory_order_relaxed);
  }

  // Mixes `frames` stereo frames at `rate` Hz into `out` (silence when not playing),
  // reporting every row that starts. Safe to call from the audio thread.
  void render(std::int16_t* out, int frames, int rate);
  // As render, but the rows it starts are heard only at commit: `ahead` gathers one or more
  // calls, and the player takes no other call until it is committed or dropped. False, mixing
  // nothing, when the player cannot mix ahead.
  bool renderAhead(std::int16_t* out, int frames, int rate, MixedAhead& ahead);
  // Makes heard what was mixed ahead, as if it had been rendered now.
  void commit(const MixedAhead& ahead);
  // Forgets it: the song is mixed again from its start up to here before it next plays.
  void drop(const MixedAhead& ahead);

  // One row's position as a whole, never fields of two rows, read from any thread.
  PlayPosition position() const;
  int orderCount() const { return orders; }

 private:
  // What changed the library's state since load, so that a state mixed beyond can be made again.
  struct Step {
    enum Kind : unsigned char { start, stop, render } kind;
    bool repeat;
    int frames, rate;
    unsigned times;
  };
  void rowStarted(int order, int pattern, int row);
  void publish(const PlayPosition& now);
  void remember(Step step);
  void mixSteps(std::int16_t* out, int frames, int rate, MixedAhead* ahead);
  bool remix();

  std::mutex lock;  // libopenmpt is not thread-safe; the history goes with it
  openmpt_module* module = nullptr;
  std::vector<unsigned char> songFile;
  std::vector<Step> history;
  bool historyKept = true;   // false once it grew too long to keep
  bool mixedBeyond = false;  // the library has played past what was heard
  int orders = 0;
  // W values of each row, by pattern then row; most rows have none.
  std::vector<std::vector<std::vector<unsigned char>>> syncValues;
  int lastOrder = -1, lastRow = -1;

  std::atomic<bool> isPlaying{false};
  std::atomic<SyncCallback> syncCallback{nullptr};
  // Written under `lock` only (by the mixing thread, and by start): `version` is odd while the
  // fields change, and a reader that saw it move reads again. The fields' release stores and
  // acquire loads order them against the count without fences.
  PlayPosition written{};
  std::atomic<unsigned> version{0};
  std::atomic<unsigned> order{0}, pattern{0}, row{0}, sync{0}, loops{0};
};

}  // namespace soundkit
