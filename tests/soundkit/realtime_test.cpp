// The kit on the machine's real clock: the monitor's thread calls the tick callback at every
// refresh, and "no sound" still moves the song in real time on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/soundfile.h"
#include "soundkit/kit.h"
#include "soundkit/player.h"
#include "support/memorystream.h"
#include "support/xmwriter.h"

namespace {

std::atomic<unsigned> ticks{0};
std::atomic<unsigned> syncCount{0};
std::atomic<unsigned> lastSync{0};

void onTick() { ticks.fetch_add(1, std::memory_order_relaxed); }
void onSync(unsigned value, unsigned, unsigned) {
  lastSync.store(value, std::memory_order_relaxed);
  syncCount.fetch_add(1, std::memory_order_relaxed);
}

TEST(SoundKitRealTime, TicksAndSongFollowTheClock) {
  setenv("VDEMO_SOUND", "none", 1);
  setenv("VDEMO_CLOCK", "real", 1);
  setenv("VDEMO_DISPLAY", "headless", 1);
  soundkit::kit11::startup();
  static const soundkit::kit11::FileLayer layer{SoundFileOpen,    SoundFileClose, SoundFileWrite,
                                                SoundFileGetSize, SoundFileRead,  SoundFileSeek,
                                                SoundFileTell};
  soundkit::kit11::setFileLayer(&layer);
  ASSERT_EQ(soundkit::kit11::init(), 1);

  // A fast song: a row every 10 ms, a sync on every fourth row of pattern 0.
  XmSong song = syncSong(40, {{0, 1}, {4, 2}, {8, 3}, {12, 4}});
  song.speed = 1;
  song.bpm = 250;
  MemoryStream file(writeXm(song));
  soundkit::kit11::Module* module =
      soundkit::kit11::loadModule(reinterpret_cast<const char*>(&file));
  ASSERT_NE(module, nullptr);
  unsigned rate = soundkit::kit11::getDisplayRefreshRate();
  EXPECT_EQ(rate, 70000u);
  ASSERT_EQ(soundkit::kit11::setTimerCallbacks(rate, 1, onTick, nullptr, nullptr), 1);
  soundkit::kit11::PlayHandle handle = soundkit::kit11::playModule(module, 1);
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(soundkit::kit11::setMusicSyncCallback(handle, onSync), 1);

  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  soundkit::kit11::PlayStatus status{};
  ASSERT_EQ(soundkit::kit11::getPlayStatus(handle, &status), 1);
  // Generous bounds: a loaded machine may run the threads late, never ahead of time.
  EXPECT_GE(ticks.load(), 15u);
  EXPECT_LE(ticks.load(), 50u);
  EXPECT_GE(status.position, 1u);
  EXPECT_LE(status.position, 4u);
  EXPECT_GE(syncCount.load(), 4u);
  EXPECT_EQ(status.syncInfo, lastSync.load());

  EXPECT_EQ(soundkit::kit11::setMusicSyncCallback(handle, nullptr), 1);
  EXPECT_EQ(soundkit::kit11::stopModule(handle), 1);
  EXPECT_EQ(soundkit::kit11::freeModule(module), 1);
  EXPECT_EQ(soundkit::kit11::removeTimerCallbacks(), 1);
  unsigned after = ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ticks.load(), after);
  EXPECT_EQ(soundkit::kit11::close(), 1);
}

// The position read while the mixer runs on its own thread is always one row's: each order
// plays its own pattern, and every row's W names its pattern and row.
TEST(SoundKitRealTime, ThePositionReadIsAlwaysOfOneRow) {
  XmSong song;
  song.speed = 1;
  song.bpm = 255;
  song.patterns.resize(8);
  for (int p = 0; p < 8; ++p) {
    song.orders.push_back(static_cast<std::uint8_t>(p));
    song.patterns[p].rows = 16;
    for (int row = 0; row < 16; ++row)
      song.patterns[p].cells.push_back({row, 1, 0, 0, 32, static_cast<std::uint8_t>(p * 16 + row)});
  }
  soundkit::Player player;
  std::vector<unsigned char> file = writeXm(song);
  ASSERT_EQ(player.load(file.data(), file.size()), 0);
  player.start(true);
  std::atomic<bool> done{false};
  // As fast as it goes: a row every few microseconds.
  std::thread mixer([&] {
    std::vector<std::int16_t> out(2 * 64);
    while (!done.load(std::memory_order_relaxed)) player.render(out.data(), 64, 8000);
  });
  struct Stopped {
    std::atomic<bool>& done;
    std::thread& mixer;
    ~Stopped() {
      done.store(true, std::memory_order_relaxed);
      mixer.join();
    }
  } stopped{done, mixer};
  unsigned long polls = 0, moves = 0;
  soundkit::PlayPosition last{};
  // Until 20000 moves have been seen (a fraction of a second on an idle machine).
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (moves < 20000 && std::chrono::steady_clock::now() < until) {
    soundkit::PlayPosition now = player.position();
    ++polls;
    ASSERT_EQ(now.pattern, now.order) << "after " << polls << " reads";
    ASSERT_EQ(now.sync, now.pattern * 16 + now.row) << "after " << polls << " reads";
    unsigned long before = (last.loops * 8ul + last.order) * 16 + last.row,
                  after = (now.loops * 8ul + now.order) * 16 + now.row;
    ASSERT_GE(after, before) << "after " << polls << " reads";
    moves += after != before;
    last = now;
  }
  EXPECT_EQ(moves, 20000u);
}

}  // namespace
