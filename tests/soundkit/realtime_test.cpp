// The kit on the machine's real clock: the monitor's thread calls the tick callback at every
// refresh, and "no sound" still moves the song in real time on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/soundfile.h"
#include "soundkit/kit.h"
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
  static const soundkit::kit11::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileWrite, SoundFileGetSize,
                                         SoundFileRead, SoundFileSeek,  SoundFileTell};
  soundkit::kit11::setFileLayer(&layer);
  ASSERT_EQ(soundkit::kit11::init(), 1);

  // A fast song: a row every 10 ms, a sync on every fourth row of pattern 0.
  XmSong song = syncSong(40, {{0, 1}, {4, 2}, {8, 3}, {12, 4}});
  song.speed = 1;
  song.bpm = 250;
  MemoryStream file(writeXm(song));
  soundkit::kit11::Module* module = soundkit::kit11::loadModule(reinterpret_cast<const char*>(&file));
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

}  // namespace
