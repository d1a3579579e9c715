/*
 * Runs the two sound kits through one set of typed tests, on songs that the tests build in memory.
 * Kit11 and Kit07 adapt the two interfaces to the same static functions, and the SoundKit fixture
 * starts a kit before each of its tests and closes it after. ManualDisplay supplies the clock and
 * the refresh callback, so the music moves on when a test calls refresh(), not with real time.
 * During refreshes the kits call onSync and onTick, which record into the globals syncs and ticks
 * for the tests to compare. The usual order is start, init, load, timer, play, refreshes, stop,
 * close.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/binfilecache.h"
#include "platform/binfiledir.h"
#include "platform/soundfile.h"
#include "soundkit/errors.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "soundkit/kit07.h"
#include "support/childwait.h"
#include "support/memorystream.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

// A display under virtual time, refreshed by hand at 70 Hz.
struct ManualDisplay {
  // The state is static because the host takes callbacks without captures; one display is
  // therefore shared by all tests in the program.
  static inline double seconds = 0;
  static inline soundkit::RefreshHandler handler = nullptr;
  static inline void* context = nullptr;
  static void refresh() {
    // The clock moves before the handler runs, so the handler already sees the time of the new
    // refresh. The handler stays null until a kit registers one through the host.
    seconds += 1.0 / 70;
    if (handler != nullptr) handler(context);
  }
  static void install() {
    seconds = 0;
    // The host's 70000 is the 70 Hz of refresh() in thousandths of a hertz. The last function
    // stores whatever handler and context the kit hands over, for refresh() to call.
    soundkit::setHost({[] { return seconds; }, [] { return true; }, [] { return 70000u; },
                       [](soundkit::RefreshHandler h, void* c) { handler = h, context = c; }});
  }
};

// Global because the kits' callbacks are plain functions with no context argument. Tests that play
// several songs must clear it between them.
std::vector<std::pair<unsigned, unsigned>> syncs;  // value and row, as the callback saw them
unsigned ticks = 0;
void onSync(unsigned value, unsigned, unsigned row) { syncs.push_back({value, row}); }
void onTick() { ++ticks; }

// The part of a kit's play status that the tests compare; each adapter copies its own kit's
// structure into it, with the kit's position as the order.
struct Status {
  unsigned order, pattern, row, sync;
};

// The two kits behind one face, so that both pass the same tests.
struct Kit11 {
  static void start() {
    soundkit::kit11::startup();
    // Static, so that the table outlives this call: the kit is given its address, not a copy made
    // here.
    static const soundkit::kit11::FileLayer layer{SoundFileOpen,    SoundFileClose, SoundFileWrite,
                                                  SoundFileGetSize, SoundFileRead,  SoundFileSeek,
                                                  SoundFileTell};
    soundkit::kit11::setFileLayer(&layer);
  }
  static int config(int input) {
    soundkit::kit11::setSetupInput(input);
    return soundkit::kit11::config();
  }
  static int init() { return soundkit::kit11::init(); }
  static soundkit::Player* load(binfile* stream) {
    // The name argument carries the address of an open stream instead of text. That works only
    // with the file layer from start(), whose functions take the place of opening a file by name.
    return soundkit::kit11::loadModule(reinterpret_cast<const char*>(stream));
  }
  static int timer() {
    // Asks for the same rate that ManualDisplay reports, so that one refresh is expected to give
    // one onTick.
    return soundkit::kit11::setTimerCallbacks(70000, 1, onTick, nullptr, nullptr);
  }
  static int play(soundkit::Player* module) {
    // The handle is kept for status() and stop(), which need it in this kit. Zero means that the
    // module did not start, and then no sync callback is set.
    handle = soundkit::kit11::playModule(module, 1);
    return handle != 0 && soundkit::kit11::setMusicSyncCallback(handle, onSync);
  }
  static Status status() {
    soundkit::kit11::PlayStatus s{};
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(soundkit::kit11::getPlayStatus(handle, &s), 1);
    return {s.position, s.pattern, s.row, s.syncInfo};
  }
  static int stop(soundkit::Player* module) {
    // The steps run in this order and the first failure ends the chain, so the module is freed
    // only once it has stopped. After a result of 1 the module pointer must not be used again.
    return soundkit::kit11::stopModule(handle) && soundkit::kit11::freeModule(module) &&
           soundkit::kit11::removeTimerCallbacks();
  }
  static int close() { return soundkit::kit11::close(); }
  static int lastError() { return soundkit::kit11::getLastError(); }
  static const char* message(int code) { return soundkit::kit11::getErrorMessage(code); }
  static inline soundkit::kit11::PlayHandle handle = 0;
};

// The same face over the other kit. Its file layer has five functions instead of seven, and it has
// no play handle: status is asked without one, and stopping takes the module itself.
struct Kit07 {
  static void start() {
    soundkit::kit07::startup();
    static const soundkit::kit07::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileRead,
                                                  SoundFileSeek, SoundFileTell};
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
  static int timer() {
    return soundkit::kit07::setTimerCallbacks(70000, 1, onTick, nullptr, nullptr);
  }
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
  // The display comes before Kit::start(), so that the kit finds the manual clock and not one from
  // an earlier test. The variables also come first, because a kit may read them from start() on.
  void SetUp() override {
    setenv("VDEMO_SOUND", "none", 1);
    unsetenv("VDEMO_SOUND_WAV");
    ManualDisplay::install();
    syncs.clear();
    ticks = 0;
    Kit::start();
    ASSERT_EQ(Kit::init(), 1);
  }
  // Runs after a failed ASSERT too, so a test that returns early still closes its kit.
  void TearDown() override { Kit::close(); }
};

using Kits = ::testing::Types<Kit11, Kit07>;
// Makes two tests of each TYPED_TEST, one with Kit11 as TypeParam and one with Kit07.
TYPED_TEST_SUITE(SoundKit, Kits);

// Goes through a real file because zlib's gz functions write to files. gzclose must come before
// the read, since it flushes the remaining data and writes the trailer.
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
  // The cache is closed and the file deleted before anything plays, so the test also shows that a
  // module needs nothing of its stream once loaded.
  cache.close();
  delete file;
  ASSERT_NE(module, nullptr) << TypeParam::message(TypeParam::lastError());

  ASSERT_EQ(TypeParam::timer(), 1);
  ASSERT_EQ(TypeParam::play(module), 1);
  // A row lasts 6 ticks at 125 BPM: 0.12 s, 8.4 refreshes at 70 Hz. Play orders 0 to 2.
  std::vector<Status> seen;
  // The check for an empty list comes first because back() needs an element. The loop ends with
  // the first refresh that reports order 3, so orders 0 to 2 have played in full.
  while (seen.empty() || seen.back().order < 3) {
    ManualDisplay::refresh();
    seen.push_back(TypeParam::status());
  }
  // One tick for each refresh, neither skipped nor doubled.
  EXPECT_EQ(ticks, seen.size());
  // Pattern 0 plays at orders 0 and 2: its syncs arrive twice, at their rows, in order.
  std::vector<std::pair<unsigned, unsigned>> expected = {{0x10, 0}, {0x21, 5}, {0x37, 9},
                                                         {0x10, 0}, {0x21, 5}, {0x37, 9}};
  EXPECT_EQ(syncs, expected);
  // Positions only move forward, one row at a time, and the pattern follows the order list.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // Order and row become one running row number: order 1, row 2 is 18. Passing from order 0, row
    // 15 to order 1, row 0 is then a plain step from 15 to 16.
    unsigned before = seen[i - 1].order * 16 + seen[i - 1].row,
             now = seen[i].order * 16 + seen[i].row;
    ASSERT_TRUE(now == before || now == before + 1) << i;
    ASSERT_EQ(seen[i].pattern, seen[i].order % 2);
  }
  // About 8.4 refreshes a row: order 3 begins near refresh 3 * 16 * 8.4.
  EXPECT_NEAR(static_cast<double>(seen.size()), 3 * 16 * 8.4, 10);
  // The status keeps the last value after its row: 0x37 came at row 9 of order 2 and still shows
  // when order 3 begins.
  EXPECT_EQ(seen.back().sync, 0x37u);
  EXPECT_EQ(TypeParam::stop(module), 1);
}

// A gzip trailer that claims 2 GB: the song still loads, without a buffer of the claimed size.
TYPED_TEST(SoundKit, LoadsAGzipSongWhoseTrailerOverstatesItsSize) {
  std::vector<unsigned char> song = writeXm(syncSong(2, {{0, 0x10}}));
  std::vector<unsigned char> packed = gzipped(song);
  // The last four bytes of a gzip file hold the unpacked size, low byte first. The final byte
  // becomes 0x7F and the three before it 0xFF, which reads as 0x7FFFFFFF, one byte short of 2 GiB.
  for (int i = 1; i <= 4; ++i) packed[packed.size() - i] = i == 1 ? 0x7F : 0xFF;
  TempDir temp;
  temp.write("song.xm", packed);
  std::string prefix = temp.path().string() + "/";
  binfiledir dir(prefix.c_str());
  binfile* file = dir.open("song.xm");
  ASSERT_NE(file, nullptr);
  // No song of this many compressed bytes could be that long: the stream counts it instead.
  ASSERT_EQ(file->getSize(), static_cast<int>(song.size()));
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  soundkit::Player* module = TypeParam::load(file);
  getrusage(RUSAGE_SELF, &after);
  delete file;
  ASSERT_NE(module, nullptr) << TypeParam::message(TypeParam::lastError());
  // On Linux ru_maxrss is the process's peak in kilobytes, so a large buffer that was filled and
  // freed again during the load would still count. The limit is 256 MiB, far below the claimed 2
  // GiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes";
  ASSERT_EQ(TypeParam::timer(), 1);
  ASSERT_EQ(TypeParam::play(module), 1);
  EXPECT_EQ(TypeParam::stop(module), 1);
}

// A song of `length` bytes, a module followed by zeros, served without being held; counts the
// bytes it serves.
class PaddedSong : public binfile {
 public:
  // Sets the base class's size to the pretended length, while memory holds just the module's own
  // bytes.
  PaddedSong(const std::vector<unsigned char>& module, int length) : module(module) {
    flags = readable | seekable;
    size = length;
  }
  int read(void* buffer, int length) override {
    int count = std::min(length, size - position);
    if (count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    // How many of the bytes asked for still lie in the module. With a module of 1000 bytes, a read
    // of 300 at position 900 copies 100 and fills 200 with zeros; past the module the count is
    // clamped to 0.
    int fromModule = std::clamp(static_cast<int>(module.size()) - position, 0, count);
    std::memcpy(out, module.data() + position, fromModule);
    std::memset(out + fromModule, 0, count - fromModule);
    position += count;
    served += count;
    return count;
  }
  // A target outside the file is moved to its nearest end, so position stays between 0 and size,
  // which read() relies on.
  int seek(int target) override { return position = std::clamp(target, 0, size); }

  std::vector<unsigned char> module;
  long long served = 0;
};

// A song over the 64 MiB that the README states is refused as memory the kit will not give, from
// the length its file reports and before it is read; a song of exactly 64 MiB plays.
TYPED_TEST(SoundKit, RefusesASongOverTheSizeLimitBeforeReadingIt) {
  constexpr int songLimit = 64 << 20;
  const std::vector<unsigned char> song = writeXm(syncSong(2, {{0, 0x10}}));
  // One byte over the limit, a length far over it, and the largest int, where adding anything to
  // the length would overflow.
  for (int length : {songLimit + 1, 1500000000, INT_MAX}) {
    PaddedSong file(song, length);
    EXPECT_EQ(TypeParam::load(&file), nullptr) << length;
    EXPECT_EQ(TypeParam::lastError(), soundkit::errOutOfMemory) << length;
    EXPECT_STREQ(TypeParam::message(TypeParam::lastError()), "Not enough memory");
    // Leaves room for a look at the start of the file, but not for reading the song.
    EXPECT_LT(file.served, 1024) << length;
  }
  PaddedSong file(song, songLimit);
  soundkit::Player* module = TypeParam::load(&file);
  ASSERT_NE(module, nullptr) << TypeParam::message(TypeParam::lastError());
  ASSERT_EQ(TypeParam::timer(), 1);
  ASSERT_EQ(TypeParam::play(module), 1);
  ManualDisplay::refresh();
  // The song's W command is on row 0, so the first refresh already reports it.
  EXPECT_EQ(syncs, (std::vector<std::pair<unsigned, unsigned>>{{0x10, 0}}));
  EXPECT_EQ(TypeParam::stop(module), 1);
}

// Each W value in the order its row plays, through the shortest rows, loops, breaks and jumps.
TYPED_TEST(SoundKit, ReportsEachSyncOnceEachTimeItsRowPlays) {
  // Builds a song of two patterns of 8 rows from one flat list of cells. The channel picks the
  // pattern: channel 5 becomes channel 1 of pattern 1.
  auto song = [](int speed, int bpm, std::vector<XmCell> cells, std::vector<std::uint8_t> orders) {
    XmSong s;
    s.speed = speed, s.bpm = bpm, s.orders = orders;
    s.patterns.resize(2);
    for (XmPattern& p : s.patterns) p.rows = 8;
    // Channels 4 to 7 stand for channels 0 to 3 of pattern 1.
    for (XmCell& c : cells)
      s.patterns[c.channel / 4].cells.push_back(
          {c.row, c.channel % 4, 0, 0, c.effect, c.parameter});
    return s;
  };
  // A W on each row of pattern 0 with values 1 to 8, so that a lost or repeated row shows in the
  // list. At speed 1 and 255 BPM a row lasts 2.5 / 255 s, about 9.8 ms, less than a refresh of
  // 14.3 ms, so some refreshes must report two rows.
  std::vector<XmCell> everyRow;
  for (int row = 0; row < 8; ++row)
    everyRow.push_back({row, 1, 0, 0, 32, static_cast<std::uint8_t>(row + 1)});
  struct {
    XmSong song;
    int rate;
    // The values expected in playing order, from the start of the song. A song that jumps back
    // never ends, so its list stops after a few rounds.
    std::vector<unsigned> values;
    const char* what;
  } cases[] = {
      {song(1, 255, everyRow, {0, 1}),
       22050,
       {1, 2, 3, 4, 5, 6, 7, 8},
       "speed 1 at 255 BPM, 22050 Hz"},
      {song(1, 255, everyRow, {0, 1}),
       8000,
       {1, 2, 3, 4, 5, 6, 7, 8},
       "speed 1 at 255 BPM, 8000 Hz"},
      // E60 at row 1, E62 at row 2: rows 1 and 2 play three times.
      {song(3, 125,
            {{1, 1, 0, 0, 32, 0x11},
             {1, 2, 0, 0, 0x0E, 0x60},
             {2, 2, 0, 0, 0x0E, 0x62},
             {2, 1, 0, 0, 32, 0x22},
             {4, 1, 0, 0, 32, 0x44}},
            {0, 1}),
       44100,
       {0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x44},
       "pattern loop"},
      // EE2 holds row 1 for three rows' time; it plays once.
      {song(3, 125, {{1, 1, 0, 0, 32, 0x11}, {1, 2, 0, 0, 0x0E, 0xE2}, {2, 1, 0, 0, 32, 0x22}},
            {0, 1}),
       44100,
       {0x11, 0x22},
       "pattern delay"},
      // D05 at row 2 of order 0 goes on at row 5 of order 1; B00 at row 6 of order 1 back to order
      // 0.
      {song(3, 125,
            {{0, 1, 0, 0, 32, 0x10},
             {2, 1, 0, 0, 32, 0x12},
             {2, 2, 0, 0, 0x0D, 0x05},
             {3, 1, 0, 0, 32, 0x13},
             {4, 5, 0, 0, 32, 0x24},
             {5, 5, 0, 0, 32, 0x25},
             {6, 6, 0, 0, 0x0B, 0x00},
             {7, 5, 0, 0, 32, 0x27}},
            {0, 1}),
       44100,
       {0x10, 0x12, 0x25, 0x10, 0x12, 0x25, 0x10},
       "pattern break and position jump"},
  };
  for (auto& c : cases) {
    // The rate is set just around start() and removed before init(), so it reaches this case
    // alone. The kit that the fixture started is started and initialised anew for each case.
    setenv("VDEMO_MIXRATE", std::to_string(c.rate).c_str(), 1);
    TypeParam::start();
    unsetenv("VDEMO_MIXRATE");
    ASSERT_EQ(TypeParam::init(), 1);
    syncs.clear();
    MemoryStream stream(writeXm(c.song));
    soundkit::Player* module = TypeParam::load(&stream);
    ASSERT_NE(module, nullptr) << c.what;
    ASSERT_EQ(TypeParam::timer(), 1);
    ASSERT_EQ(TypeParam::play(module), 1);
    // Stops once enough values have come, or after 2000 refreshes, about 28.6 s of song, so that a
    // missing sync fails the comparison below instead of looping forever.
    for (int i = 0; i < 2000 && syncs.size() < c.values.size(); ++i) ManualDisplay::refresh();
    std::vector<unsigned> values;
    for (auto [value, row] : syncs) values.push_back(value);
    EXPECT_EQ(values, c.values) << c.what;
    EXPECT_EQ(TypeParam::stop(module), 1);
  }
}

// Two W commands in one row: the callback hears both, in channel order, and the status keeps the
// last one.
TYPED_TEST(SoundKit, TheStatusShowsTheLastSyncOfARow) {
  XmSong song = syncSong(2, {{3, 0x11}});
  // The second W is on the same row but in channel 2.
  song.patterns[0].cells.push_back({3, 2, 0, 0, 32, 0x22});
  MemoryStream stream(writeXm(song));
  soundkit::Player* module = TypeParam::load(&stream);
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(TypeParam::timer(), 1);
  ASSERT_EQ(TypeParam::play(module), 1);
  for (int i = 0; i < 500 && syncs.size() < 2; ++i) ManualDisplay::refresh();
  std::vector<std::pair<unsigned, unsigned>> expected = {{0x11, 3}, {0x22, 3}};
  EXPECT_EQ(syncs, expected);
  Status status = TypeParam::status();
  EXPECT_EQ(status.row, 3u);
  EXPECT_EQ(status.sync, 0x22u);
  // Rows 4 to 6 have no W, so moving on to row 6 shows that the value stays until another sync
  // replaces it.
  for (int i = 0; i < 500 && TypeParam::status().row < 6; ++i) ManualDisplay::refresh();
  ASSERT_EQ(TypeParam::status().row, 6u);
  EXPECT_EQ(TypeParam::status().sync, 0x22u);
  EXPECT_EQ(TypeParam::stop(module), 1);
}

// A song cut in its patterns or samples plays (modules_test.cpp); these do not.
TYPED_TEST(SoundKit, RefusesFilesThatAreNoXmModulesWithAMessage) {
  std::vector<unsigned char> song = writeXm(syncSong(2, {}));
  struct {
    std::vector<unsigned char> bytes;
    const char* what;
  } cases[] = {
      {std::vector<unsigned char>(200, 'x'), "not a module"},
      {std::vector<unsigned char>(song.begin(), song.begin() + 30), "header cut"},
  };
  for (auto& c : cases) {
    MemoryStream stream(c.bytes, binfile::readable | binfile::seekable);
    EXPECT_EQ(TypeParam::load(&stream), nullptr) << c.what;
    // The code is read straight after the failed load, before another kit call can change it.
    int code = TypeParam::lastError();
    EXPECT_NE(code, 0) << c.what;
    EXPECT_STRNE(TypeParam::message(code), "") << c.what;
  }
  EXPECT_STREQ(TypeParam::message(22), "Invalid function arguments");
}

// Hostile headers and pattern data either load and play or fail with an error; nothing crashes.
TYPED_TEST(SoundKit, CraftedModulesLoadOrFailCleanly) {
  const std::vector<unsigned char> song = writeXm(syncSong(2, {{1, 5}}));
  // Overwrites bytes of a copy in place and leaves the length as it was, so each case differs from
  // a song that loads in one field. Fields are low byte first: {0, 1} is 256.
  auto patched = [&](std::size_t at, std::vector<unsigned char> bytes) {
    std::vector<unsigned char> copy = song;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  constexpr std::size_t firstPatternHeader = 60 + 276;  // 60 bytes, then a header of 276
  std::vector<unsigned char> garbage = song;
  // Starts 9 bytes in, behind the pattern's own header, so the header stays valid and the packed
  // cells alone are spoilt. The values follow from the index: 345 * 37 is 12765, whose low byte is
  // 0xDD.
  for (std::size_t i = firstPatternHeader + 9; i < firstPatternHeader + 200; ++i)
    garbage[i] = static_cast<unsigned char>(i * 37);
  struct {
    std::vector<unsigned char> bytes;
    const char* what;
  } cases[] = {
      {patched(60, {0xFF, 0xFF, 0xFF, 0xFF}), "header size 4 GiB"},
      {patched(64, {0, 0}), "no orders"},
      {patched(64, {0xFF, 0xFF}), "65535 orders"},
      {patched(80, {200, 201}), "orders of patterns that do not exist"},
      {patched(68, {0, 1}), "256 channels"},
      {patched(76, {0, 0, 0, 0}), "speed and tempo 0"},
      {patched(firstPatternHeader + 5, {0, 0}), "pattern of no rows"},
      {patched(firstPatternHeader + 5, {0xFF, 0xFF}), "pattern of 65535 rows"},
      {patched(firstPatternHeader + 7, {0xFF, 0xFF}), "packed size past the end"},
      {garbage, "garbage pattern data"},
  };
  for (auto& c : cases) {
    MemoryStream stream(c.bytes, binfile::readable | binfile::seekable);
    soundkit::Player* module = TypeParam::load(&stream);
    // Either outcome passes, but a refusal must leave an error code. There is then no module to
    // play or free.
    if (module == nullptr) {
      EXPECT_NE(TypeParam::lastError(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(TypeParam::timer(), 1);
    ASSERT_EQ(TypeParam::play(module), 1) << c.what;
    // 300 refreshes are about 4.3 s. The unpatched song lasts 2 * 16 * 0.12 = 3.84 s, so play goes
    // past its end and round again.
    for (int i = 0; i < 300; ++i) ManualDisplay::refresh();
    TypeParam::status();
    EXPECT_EQ(TypeParam::stop(module), 1) << c.what;
  }
}

TYPED_TEST(SoundKit, SetupAcceptsWithEnterOrEndOfInputAndCancelsWithEscape) {
  struct {
    std::string keys;
    // Other keys before the last one do not change the result; the empty string stands for input
    // that ends at once.
    int result;
  } cases[] = {{"\n", 1}, {"", 1}, {"or\r", 1}, {"\x1b", 0}, {"o\x1b", 0}};
  for (auto& c : cases) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], c.keys.data(), c.keys.size()),
              static_cast<ssize_t>(c.keys.size()));
    // Closing the write end lets the reader meet the end of input after the keys. With it open,
    // the case without keys would wait forever.
    close(pipeEnds[1]);
    EXPECT_EQ(TypeParam::config(pipeEnds[0]), c.result) << c.keys;
    if (c.result == 0) {
      // Cancelling returns 0 as a failure would, but leaves no error code; that is how a caller
      // tells the two apart.
      EXPECT_EQ(TypeParam::lastError(), 0);
    }
    close(pipeEnds[0]);
  }
}

// Rounded toward zero, and negative once the moment has passed; readUntil takes 0 or less as time
// run out.
int millisecondsTo(std::chrono::steady_clock::time_point until) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now())
                              .count());
}

// The child's output on `master` until `text` has come; false when it has not within `until`.
bool readUntil(int master, const char* text, std::chrono::steady_clock::time_point until,
               std::string* output) {
  // Searches all the output so far, not just the newest piece, so a text split between two reads
  // is still found.
  while (output->find(text) == std::string::npos) {
    int left = millisecondsTo(until);
    if (left <= 0) return false;
    pollfd wait{master, POLLIN, 0};
    int ready = poll(&wait, 1, left);
    // A signal that interrupts poll is no failure. The time left is worked out again from the
    // fixed deadline, so repeated interruptions do not extend the wait.
    if (ready < 0 && errno == EINTR) continue;
    char bytes[256];
    // A timeout is turned into -1, so that it ends the wait in the same way as a read error or the
    // end of the output.
    ssize_t got = ready > 0 ? read(master, bytes, sizeof bytes) : -1;
    if (got <= 0) return false;
    output->append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

// A terminal gets its settings back even when a signal ends the program in the set-up screen.
TYPED_TEST(SoundKit, SetupPutsTheTerminalBackWhenASignalEndsIt) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the test program's own controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // Output still buffered at the fork would be copied into the child, which could then write it a
  // second time.
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The screen on the terminal: once it is there, raw mode and the signal handlers are set.
    dup2(terminal, STDOUT_FILENO);
    TypeParam::config(terminal);
    // Leaves without exit handlers or the rest of the test run, which belong to the parent.
    _exit(0);
  }
  constexpr auto patience = std::chrono::seconds(30);
  std::string output;
  if (!readUntil(master, "Escape cancels", std::chrono::steady_clock::now() + patience, &output)) {
    // The child must be ended and reaped here, because FAIL returns from the test at once.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(terminal);
    close(master);
    FAIL() << "no set-up screen within 30 s; it showed: " << output;
  }
  termios settings{};
  tcgetattr(terminal, &settings);
  // Shows that the settings really were changed, without which finding them restored below would
  // prove nothing.
  EXPECT_EQ(settings.c_lflag & ECHO, 0u) << "raw while the screen waits";
  kill(child, SIGTERM);
  int status = 0;
  EXPECT_TRUE(waitForChild(child, 0, patience, &status)) << "still running 30 s after SIGTERM";
  // The child must die of the signal itself, not exit normally after restoring the terminal, so
  // that its parent can see what ended it.
  EXPECT_TRUE(WIFSIGNALED(status));
  // The parent's own descriptor is still open, so the settings the child left behind can be read
  // after its death.
  tcgetattr(terminal, &settings);
  EXPECT_NE(settings.c_lflag & ECHO, 0u);
  EXPECT_NE(settings.c_lflag & ICANON, 0u);
  close(terminal);
  close(master);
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

  // A plain TEST has no fixture, so the display, the variable, start and init are set up here, and
  // the kit is closed by hand at the end.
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
  // Runs to order 5, row 15, the last of the 96 rows. The count of refreshes is bounded, so a song
  // that never gets there fails instead of hanging.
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
