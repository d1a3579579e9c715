// Under virtual time a host that tells when its next refresh comes has the song mixed ahead on
// another thread: what the kit reports and records must be what mixing as the clock moves gives,
// whatever the clock and the program do meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "support/memorystream.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

namespace kit = soundkit::kit11;

double seconds = 0;
int asked = 0;
soundkit::RefreshHandler refreshHandler = nullptr;
void* refreshContext = nullptr;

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
};

Played play(const Script& script, bool ahead) {
  TempDir temp;
  setenv("VDEMO_SOUND", "none", 1);
  unsetenv("VDEMO_MIXRATE");
  setenv("VDEMO_SOUND_WAV", temp.file("song.wav").c_str(), 1);
  seconds = 0;
  asked = 0;
  soundkit::Host host{
      [] { return seconds; }, [] { return true; }, [] { return 70000u; },
      [](soundkit::RefreshHandler h, void* c) { refreshHandler = h, refreshContext = c; }};
  if (ahead) host.nextRefresh = [] { return ++asked, seconds + 1.0 / 70; };
  soundkit::setHost(host);
  static const kit::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileWrite, SoundFileGetSize,
                                    SoundFileRead, SoundFileSeek,  SoundFileTell};
  kit::startup();
  kit::setFileLayer(&layer);
  heard.clear();
  refreshes = 0;
  EXPECT_EQ(kit::init(), 1);
  MemoryStream file(writeXm(quickSong()));
  kit::Module* module = kit::loadModule(reinterpret_cast<const char*>(&file));
  EXPECT_NE(module, nullptr);
  EXPECT_EQ(kit::setTimerCallbacks(
                70000, 1, [] {}, nullptr, nullptr),
            1);
  auto start = [&] {
    kit::PlayHandle handle = kit::playModule(module, script.repeat ? 1 : 0);
    EXPECT_EQ(kit::setMusicSyncCallback(handle, onSync), 1);
    return handle;
  };
  kit::PlayHandle handle = start();
  for (refreshes = 1; refreshes <= script.refreshes; ++refreshes) {
    seconds += refreshes == script.oddRefresh ? 1.0 / 35 : 1.0 / 70;
    refreshHandler(refreshContext);
    kit::PlayStatus status{};
    EXPECT_EQ(kit::getPlayStatus(handle, &status), 1);
    heard.push_back(
        "refresh " + std::to_string(refreshes) + ": " + std::to_string(status.position) + "/" +
        std::to_string(status.row) + " pattern " + std::to_string(status.pattern) + " sync " +
        std::to_string(status.syncInfo) + " loops " + std::to_string(status.songLoopCount));
    if (refreshes == script.restartAt) {
      EXPECT_EQ(kit::stopModule(handle), 1);
      handle = start();
    }
  }
  EXPECT_EQ(kit::stopModule(handle), 1);
  EXPECT_EQ(kit::freeModule(module), 1);
  EXPECT_EQ(kit::removeTimerCallbacks(), 1);
  EXPECT_EQ(kit::close(), 1);
  unsetenv("VDEMO_SOUND_WAV");
  if (ahead) {
    EXPECT_GT(asked, 0) << script.what;
  }
  return {heard, temp.read("song.wav")};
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
  }
}

}  // namespace
