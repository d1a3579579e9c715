// Under virtual time a host that tells when its next refresh comes has the song mixed ahead on
// another thread: what the player reports and the mixer records must be what mixing as the clock
// moves gives, whatever the clock and the program do meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "soundkit/host.h"
#include "soundkit/output.h"
#include "soundkit/player.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

double seconds = 0;

std::vector<std::string> heard;
int refreshes = 0;
void onSync(unsigned value, unsigned order, unsigned row) {
  heard.push_back("refresh " + std::to_string(refreshes) + ": sync " + std::to_string(value) +
                  " at " + std::to_string(order) + "/" + std::to_string(row));
}

// Rows of one tick at 200 BPM, 551 frames at 44100 Hz: every refresh begins one or two, each
// with a W.
XmSong quickSong() {
  XmSong song;
  song.speed = 1;
  song.bpm = 200;
  song.patterns.resize(2);
  for (int p = 0; p < 2; ++p) {
    song.patterns[p].rows = 16;
    for (int row = 0; row < 16; ++row) {
      if (row % 2 == 0)
        song.patterns[p].cells.push_back({row, p, static_cast<std::uint8_t>(40 + row), 1, 0, 0});
      song.patterns[p].cells.push_back(
          {row, 2, 0, 0, 32, static_cast<std::uint8_t>(16 * p + row + 1)});
    }
  }
  song.orders = {0, 1, 1, 0};
  return song;
}

struct Script {
  const char* what;
  int refreshes;
  int oddRefresh = -1;  // this refresh moves the clock by 1/35 s, not the 1/70 s told
  int restartAt = -1;   // stops the song after this refresh and plays it again
  bool repeat = true;
};

struct Played {
  std::vector<std::string> heard;
  std::vector<unsigned char> wav;
  std::int64_t mixedAhead;
};

// As the kit plays a song: the mixer moved on at each refresh, the position read after it.
Played play(const Script& script, bool ahead) {
  TempDir temp;
  seconds = 0;
  soundkit::Host host{[] { return seconds; }, [] { return true; }, [] { return 70000u; }, nullptr};
  if (ahead) host.nextRefresh = [] { return seconds + 1.0 / 70; };
  soundkit::setHost(host);
  heard.clear();
  soundkit::Player player;
  EXPECT_EQ(player.load(writeXm(quickSong())), 0);
  player.setSyncCallback(onSync);
  soundkit::Mixer mixer;
  std::string wav = temp.file("song.wav"), problem;
  EXPECT_EQ(mixer.open({soundkit::Output::none, 44100}, true, wav.c_str(), "a test", &problem), 0)
      << problem;
  auto start = [&] {
    mixer.settle();
    player.start(script.repeat);
    mixer.setPlayer(&player);
  };
  start();
  for (refreshes = 1; refreshes <= script.refreshes; ++refreshes) {
    seconds += refreshes == script.oddRefresh ? 1.0 / 35 : 1.0 / 70;
    mixer.advanceTo(seconds);
    soundkit::PlayPosition at = player.position();
    heard.push_back("refresh " + std::to_string(refreshes) + ": " + std::to_string(at.order) + "/" +
                    std::to_string(at.row) + " pattern " + std::to_string(at.pattern) + " sync " +
                    std::to_string(at.sync) + " loops " + std::to_string(at.loops));
    // The show draws meanwhile: time for the thread to mix.
    if (ahead) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (refreshes == script.restartAt) {
      mixer.setPlayer(nullptr);
      player.stop();
      start();
    }
  }
  mixer.setPlayer(nullptr);
  player.stop();
  std::int64_t mixedAhead = mixer.framesMixedAhead();
  EXPECT_TRUE(mixer.close(&problem)) << problem;
  return {heard, temp.read("song.wav"), mixedAhead};
}

TEST(MixingAhead, ReportsAndRecordsWhatMixingAsTheClockMovesGives) {
  const Script scripts[] = {
      {"the clock as told", 400},
      // Each of these throws away what was mixed ahead of a song that played on in it.
      {"a refresh longer than told", 400, 150},
      {"the song stopped and played again", 400, -1, 150},
      {"a song that ends, played again after its end", 400, -1, 250, false},
  };
  for (const Script& script : scripts) {
    Played serial = play(script, false);
    Played ahead = play(script, true);
    std::size_t same = 0;
    while (same < serial.heard.size() && same < ahead.heard.size() &&
           ahead.heard[same] == serial.heard[same])
      ++same;
    EXPECT_EQ(same, serial.heard.size())
        << script.what
        << ", first unlike: " << (same < serial.heard.size() ? serial.heard[same] : "none");
    EXPECT_EQ(ahead.heard.size(), serial.heard.size()) << script.what;
    // 44-byte header, then 630 frames of 4 bytes a refresh, or nearly.
    EXPECT_GT(serial.wav.size(), 44u + 4 * 629 * 400) << script.what;
    EXPECT_TRUE(ahead.wav == serial.wav) << script.what;
    EXPECT_EQ(serial.mixedAhead, 0) << script.what;
    EXPECT_GT(ahead.mixedAhead, 0) << script.what;
  }
}

}  // namespace
