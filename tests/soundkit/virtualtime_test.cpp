// Under virtual time the mixer mixes at each move of the clock exactly up to it, and a song
// played again, mid-way or after its end, starts over: its rows, syncs and sound from the top.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "soundkit/host.h"
#include "soundkit/output.h"
#include "soundkit/player.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

double seconds = 0;

std::vector<unsigned> heard;
void onSync(unsigned value, unsigned, unsigned) { heard.push_back(value); }

// Rows of one tick at 200 BPM, 551.25 frames at 44100 Hz: every refresh begins one or two.
// Each row's W is 16 * pattern + row + 1.
constexpr double rowFrames = 44100 * 2.5 / 200;
const std::vector<std::uint8_t> orders = {0, 1, 1, 0};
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
  song.orders = orders;
  return song;
}

// The W of the `index`th row played since the start, the song looping.
unsigned syncOfRow(std::size_t index) {
  return 16u * orders[index / 16 % orders.size()] + index % 16 + 1;
}

struct Script {
  const char* what;
  int refreshes;
  int oddRefresh = -1;  // this refresh moves the clock by 1/35 s, not 1/70 s
  int restartAt = -1;   // stops the song after this refresh and plays it again
  bool repeat = true;
};

TEST(VirtualTime, MixesUpToTheClockAndASongPlayedAgainStartsOver) {
  const Script scripts[] = {
      {"the clock at 70 Hz, one refresh twice as long", 400, 150},
      {"the song stopped and played again", 400, -1, 150},
      {"a song that ends, played again after its end", 400, -1, 250, false},
  };
  soundkit::setHost({[] { return seconds; }, [] { return true; }, [] { return 70000u; }, nullptr});
  for (const Script& script : scripts) {
    TempDir temp;
    seconds = 0;
    soundkit::Player player;
    std::vector<unsigned char> file = writeXm(quickSong());
    ASSERT_EQ(player.load(file.data(), file.size()), 0);
    player.setSyncCallback(onSync);
    soundkit::Mixer mixer;
    std::string wav = temp.file("song.wav"), problem;
    ASSERT_EQ(mixer.open({soundkit::Output::none, 44100}, true, wav.c_str(), "a test", &problem), 0)
        << problem;
    // The syncs heard and the frames mixed since the song last started, by start.
    std::vector<std::vector<unsigned>> syncs;
    std::vector<std::int64_t> startFrames;
    auto start = [&] {
      heard.clear();
      player.start(script.repeat);
      mixer.setPlayer(&player);
      startFrames.push_back(static_cast<std::int64_t>(seconds * 44100));
    };
    start();
    for (int refresh = 1; refresh <= script.refreshes; ++refresh) {
      seconds += refresh == script.oddRefresh ? 1.0 / 35 : 1.0 / 70;
      mixer.advanceTo(seconds);
      // The position is the last row begun, as a whole.
      soundkit::PlayPosition at = player.position();
      ASSERT_FALSE(heard.empty()) << script.what << ", refresh " << refresh;
      std::size_t rows = heard.size();
      EXPECT_EQ(heard.back(), syncOfRow(rows - 1)) << script.what << ", refresh " << refresh;
      EXPECT_EQ(at.sync, heard.back()) << script.what << ", refresh " << refresh;
      EXPECT_EQ(16 * at.pattern + at.row + 1, at.sync) << script.what << ", refresh " << refresh;
      EXPECT_EQ(at.pattern, orders[at.order]) << script.what << ", refresh " << refresh;
      EXPECT_EQ(at.loops, (rows - 1) / 64) << script.what << ", refresh " << refresh;
      if (refresh == script.restartAt || refresh == script.refreshes) {
        syncs.push_back(heard);
        mixer.setPlayer(nullptr);
        player.stop();
      }
      if (refresh == script.restartAt) start();
    }
    ASSERT_TRUE(mixer.close(&problem)) << problem;

    const std::int64_t frames = static_cast<std::int64_t>(seconds * 44100);
    std::vector<unsigned char> sound = temp.read("song.wav");
    ASSERT_EQ(sound.size(), 44 + 4 * static_cast<std::size_t>(frames)) << script.what;
    startFrames.push_back(frames);
    for (std::size_t part = 0; part < syncs.size(); ++part) {
      std::size_t rows = syncs[part].size();
      for (std::size_t index = 0; index < rows; ++index)
        ASSERT_EQ(syncs[part][index], syncOfRow(index)) << script.what << ", part " << part;
      double played = (startFrames[part + 1] - startFrames[part]) / rowFrames;
      if (!script.repeat) played = std::min(played, 64.0);
      EXPECT_NEAR(static_cast<double>(rows), played, 1.0) << script.what << ", part " << part;
    }
    if (!script.repeat) {
      // Silence after the song's end up to its start again, then its first note.
      auto silent = [&](std::int64_t from, std::int64_t to) {
        std::vector<unsigned char> zeros(4 * static_cast<std::size_t>(to - from));
        return std::memcmp(sound.data() + 44 + 4 * from, zeros.data(), zeros.size()) == 0;
      };
      // Its 64 rows last 0.8 s.
      EXPECT_TRUE(silent(44100, startFrames[1])) << script.what;
      EXPECT_FALSE(silent(startFrames[1], startFrames[1] + 512)) << script.what;
    }
  }
}

}  // namespace
