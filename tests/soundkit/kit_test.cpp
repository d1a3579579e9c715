#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "soundkit/kit07.h"
#include "support/memorystream.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

// A display under virtual time, refreshed by hand at 70 Hz.
struct ManualDisplay {
  static inline double seconds = 0;
  static inline soundkit::RefreshHandler handler = nullptr;
  static inline void* context = nullptr;
  static void refresh() {
    seconds += 1.0 / 70;
    if (handler != nullptr) handler(context);
  }
  static void install() {
    seconds = 0;
    soundkit::setHost({[] { return seconds; }, [] { return true; }, [] { return 70000u; },
                       [](soundkit::RefreshHandler h, void* c) { handler = h, context = c; }});
  }
};

std::vector<std::pair<unsigned, unsigned>> syncs;  // value and row, as the callback saw them
unsigned ticks = 0;
void onSync(unsigned value, unsigned, unsigned row) { syncs.push_back({value, row}); }
void onTick() { ++ticks; }

struct Status {
  unsigned order, pattern, row, sync;
};

// The two kits behind one face, so that both pass the same tests.
struct Kit11 {
  static void start() {
    soundkit::kit11::startup();
    static const soundkit::kit11::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileWrite, SoundFileGetSize,
                                           SoundFileRead, SoundFileSeek,  SoundFileTell};
    soundkit::kit11::setFileLayer(&layer);
  }
  static int config(int input) {
    soundkit::kit11::setSetupInput(input);
    return soundkit::kit11::config();
  }
  static int init() { return soundkit::kit11::init(); }
  static soundkit::Player* load(binfile* stream) {
    return soundkit::kit11::loadModule(reinterpret_cast<const char*>(stream));
  }
  static int timer() { return soundkit::kit11::setTimerCallbacks(70000, 1, onTick, nullptr, nullptr); }
  static int play(soundkit::Player* module) {
    handle = soundkit::kit11::playModule(module, 1);
    return handle != 0 && soundkit::kit11::setMusicSyncCallback(handle, onSync);
  }
  static Status status() {
    soundkit::kit11::PlayStatus s{};
    EXPECT_EQ(soundkit::kit11::getPlayStatus(handle, &s), 1);
    return {s.position, s.pattern, s.row, s.syncInfo};
  }
  static int stop(soundkit::Player* module) {
    return soundkit::kit11::stopModule(handle) && soundkit::kit11::freeModule(module) && soundkit::kit11::removeTimerCallbacks();
  }
  static int close() { return soundkit::kit11::close(); }
  static int lastError() { return soundkit::kit11::getLastError(); }
  static const char* message(int code) { return soundkit::kit11::getErrorMessage(code); }
  static inline soundkit::kit11::PlayHandle handle = 0;
};

struct Kit07 {
  static void start() {
    soundkit::kit07::startup();
    static const soundkit::kit07::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileRead, SoundFileSeek,
                                             SoundFileTell};
    soundkit::kit07::setFileLayer(&layer);
  }
  static int config(int input) {
    soundkit::kit07::setSetupInput(input);
    return soundkit::kit07::config();
  }
  static int init() { return soundkit::kit07::init(); }
  static soundkit::Player* load(binfile* stream) {
    return soundkit::kit07::loadModule(reinterpret_cast<const char*>(stream));
  }
  static int timer() { return soundkit::kit07::setTimerCallbacks(70000, 1, onTick, nullptr, nullptr); }
  static int play(soundkit::Player* module) {
    return soundkit::kit07::playModule(module, 1) && soundkit::kit07::setMusicSyncCallback(onSync);
  }
  static Status status() {
    soundkit::kit07::PlayStatus s{};
    EXPECT_EQ(soundkit::kit07::getPlayStatus(&s), 1);
    return {s.position, s.pattern, s.row, s.syncInfo};
  }
  static int stop(soundkit::Player* module) {
    return soundkit::kit07::stopModule(module) && soundkit::kit07::freeModule(module) &&
           soundkit::kit07::removeTimerCallbacks();
  }
  static int close() { return soundkit::kit07::close(); }
  static int lastError() { return soundkit::kit07::getLastError(); }
  static const char* message(int code) { return soundkit::kit07::getErrorMessage(code); }
};

template <typename Kit>
class SoundKit : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VDEMO_SOUND", "none", 1);
    unsetenv("VDEMO_SOUND_WAV");
    ManualDisplay::install();
    syncs.clear();
    ticks = 0;
    Kit::start();
    ASSERT_EQ(Kit::init(), 1);
  }
  void TearDown() override { Kit::close(); }
};

using Kits = ::testing::Types<Kit11, Kit07>;
TYPED_TEST_SUITE(SoundKit, Kits);

std::vector<unsigned char> gzipped(const std::vector<unsigned char>& bytes) {
  TempDir temp;
  std::string path = temp.file("x.gz");
  gzFile out = gzopen(path.c_str(), "wb9");
  gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(out);
  return temp.read("x.gz");
}

TYPED_TEST(SoundKit, PlaysThroughACacheOverAGzipFileWithSyncsAtTheirRows) {
  TempDir temp;
  temp.write("song.xm", gzipped(writeXm(syncSong(4, {{0, 0x10}, {5, 0x21}, {9, 0x37}}))));
  std::string prefix = temp.path().string() + "/";
  binfiledir dir(prefix.c_str());
  binfile* file = dir.open("song.xm");
  ASSERT_NE(file, nullptr);
  binfilecache cache;
  cache.open(file, 65536);
  soundkit::Player* module = TypeParam::load(&cache);
  cache.close();
  delete file;
  ASSERT_NE(module, nullptr) << TypeParam::message(TypeParam::lastError());

  ASSERT_EQ(TypeParam::timer(), 1);
  ASSERT_EQ(TypeParam::play(module), 1);
  // A row lasts 6 ticks at 125 BPM: 0.12 s, 8.4 refreshes at 70 Hz. Play orders 0 to 2.
  std::vector<Status> seen;
  while (seen.empty() || seen.back().order < 3) {
    ManualDisplay::refresh();
    seen.push_back(TypeParam::status());
  }
  EXPECT_EQ(ticks, seen.size());
  // Pattern 0 plays at orders 0 and 2: its syncs arrive twice, at their rows, in order.
  std::vector<std::pair<unsigned, unsigned>> expected = {{0x10, 0}, {0x21, 5}, {0x37, 9},
                                                         {0x10, 0}, {0x21, 5}, {0x37, 9}};
  EXPECT_EQ(syncs, expected);
  // Positions only move forward, one row at a time, and the pattern follows the order list.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    unsigned before = seen[i - 1].order * 16 + seen[i - 1].row, now = seen[i].order * 16 + seen[i].row;
    ASSERT_TRUE(now == before || now == before + 1) << i;
    ASSERT_EQ(seen[i].pattern, seen[i].order % 2);
  }
  // About 8.4 refreshes a row: order 3 begins near refresh 3 * 16 * 8.4.
  EXPECT_NEAR(static_cast<double>(seen.size()), 3 * 16 * 8.4, 10);
  EXPECT_EQ(seen.back().sync, 0x37u);
  EXPECT_EQ(TypeParam::stop(module), 1);
}

TYPED_TEST(SoundKit, RefusesFilesThatAreNotWholeXmModules) {
  std::vector<unsigned char> song = writeXm(syncSong(2, {}));
  struct {
    std::vector<unsigned char> bytes;
    const char* what;
  } cases[] = {
      {std::vector<unsigned char>(200, 'x'), "not a module"},
      {std::vector<unsigned char>(song.begin(), song.begin() + 30), "header cut"},
      {std::vector<unsigned char>(song.begin(), song.begin() + 400), "patterns cut"},
      {std::vector<unsigned char>(song.begin(), song.end() - 10), "sample data cut"},
  };
  for (auto& c : cases) {
    MemoryStream stream(c.bytes, binfile::readable | binfile::seekable);
    EXPECT_EQ(TypeParam::load(&stream), nullptr) << c.what;
    int code = TypeParam::lastError();
    EXPECT_NE(code, 0) << c.what;
    EXPECT_STRNE(TypeParam::message(code), "") << c.what;
  }
  EXPECT_STREQ(TypeParam::message(22), "Invalid function arguments");
}

TYPED_TEST(SoundKit, SetupAcceptsWithEnterOrEndOfInputAndCancelsWithEscape) {
  struct {
    std::string keys;
    int result;
  } cases[] = {{"\n", 1}, {"", 1}, {"or\r", 1}, {"\x1b", 0}, {"o\x1b", 0}};
  for (auto& c : cases) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
    close(pipeEnds[1]);
    EXPECT_EQ(TypeParam::config(pipeEnds[0]), c.result) << c.keys;
    if (c.result == 0) {
      EXPECT_EQ(TypeParam::lastError(), 0);
    }
    close(pipeEnds[0]);
  }
}

// libopenmpt's own player agrees on the module's length and order count.
TEST(SoundKitPeers, OpenmptReportsTheOrdersAndDuration) {
  TempDir temp;
  std::string path = temp.write("song.xm", writeXm(syncSong(6, {{0, 1}})));
  std::string command = "openmpt123 --info '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) output += line;
  pclose(pipe);
  EXPECT_NE(output.find("Orders.....: 6"), std::string::npos) << output;
  // 6 orders of 16 rows at 0.12 s a row.
  EXPECT_NE(output.find("Duration...: 00:11.5"), std::string::npos) << output;

  ManualDisplay::install();
  setenv("VDEMO_SOUND", "none", 1);
  Kit11::start();
  ASSERT_EQ(Kit11::init(), 1);
  MemoryStream stream(writeXm(syncSong(6, {{0, 1}})));
  soundkit::Player* module = Kit11::load(&stream);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->orderCount(), 6);
  ASSERT_EQ(Kit11::timer(), 1);
  ASSERT_EQ(Kit11::play(module), 1);
  int refreshes = 0;
  Status last{};
  while ((last = Kit11::status()).order < 5 || last.row < 15) {
    ManualDisplay::refresh();
    ASSERT_LT(++refreshes, 2000);
  }
  // The last row starts 95 rows in: 11.4 s.
  EXPECT_NEAR(refreshes / 70.0, 11.4, 0.1);
  Kit11::stop(module);
  Kit11::close();
}

}  // namespace
