// What the kits load: every XM module the player library plays, whatever the kits' own reading
// of the format would have made of it; the kits' error codes for the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "soundkit/kit07.h"
#include "support/memorystream.h"
#include "support/xmwriter.h"

namespace {

constexpr int invalidModule = 5, truncatedModule = 6;

struct Kit11 {
  static void start() {
    static const soundkit::kit11::FileLayer layer{SoundFileOpen,    SoundFileClose, SoundFileWrite,
                                                  SoundFileGetSize, SoundFileRead,  SoundFileSeek,
                                                  SoundFileTell};
    soundkit::kit11::startup();
    soundkit::kit11::setFileLayer(&layer);
  }
  static int init() { return soundkit::kit11::init(); }
  static soundkit::Player* load(binfile* stream) {
    return soundkit::kit11::loadModule(reinterpret_cast<const char*>(stream));
  }
  static int free(soundkit::Player* module) { return soundkit::kit11::freeModule(module); }
  static int lastError() { return soundkit::kit11::getLastError(); }
  static int close() { return soundkit::kit11::close(); }
};

struct Kit07 {
  static void start() {
    static const soundkit::kit07::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileRead,
                                                  SoundFileSeek, SoundFileTell};
    soundkit::kit07::startup();
    soundkit::kit07::setFileLayer(&layer);
  }
  static int init() { return soundkit::kit07::init(); }
  static soundkit::Player* load(binfile* stream) {
    return soundkit::kit07::loadModule(reinterpret_cast<const char*>(stream));
  }
  static int free(soundkit::Player* module) { return soundkit::kit07::freeModule(module); }
  static int lastError() { return soundkit::kit07::getLastError(); }
  static int close() { return soundkit::kit07::close(); }
};

template <typename Kit>
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VDEMO_SOUND", "none", 1);
    unsetenv("VDEMO_SOUND_WAV");
    unsetenv("VDEMO_MIXRATE");
    soundkit::setHost({[] { return 0.0; }, [] { return true; }, [] { return 70000u; },
                       [](soundkit::RefreshHandler, void*) {}});
    Kit::start();
    ASSERT_EQ(Kit::init(), 1);
  }
  void TearDown() override { Kit::close(); }

  // The module the kit makes of `bytes`, or null with the kit's error in `error`.
  static soundkit::Player* load(const std::vector<unsigned char>& bytes, int* error = nullptr) {
    MemoryStream stream(bytes, binfile::readable | binfile::seekable);
    soundkit::Player* module = Kit::load(&stream);
    if (error != nullptr) *error = module == nullptr ? Kit::lastError() : 0;
    return module;
  }
};

using Kits = ::testing::Types<Kit11, Kit07>;
TYPED_TEST_SUITE(Modules, Kits);

// What a module sounds like over its first `seconds`: its syncs in order and its loudest sample.
struct Heard {
  std::vector<unsigned> syncs;
  int peak = 0;
};

std::vector<unsigned>* syncSink = nullptr;

Heard listen(soundkit::Player* module, double seconds, int rate = 44100) {
  Heard heard;
  syncSink = &heard.syncs;
  module->setSyncCallback([](unsigned value, unsigned, unsigned) { syncSink->push_back(value); });
  module->start(false);
  std::vector<std::int16_t> out(2 * static_cast<std::size_t>(seconds * rate));
  module->render(out.data(), static_cast<int>(out.size() / 2), rate);
  for (std::int16_t value : out) heard.peak = std::max(heard.peak, std::abs(int{value}));
  module->setSyncCallback(nullptr);
  syncSink = nullptr;
  return heard;
}

// A ProTracker module: one the library plays, and no XM.
std::vector<unsigned char> protrackerModule() {
  std::vector<unsigned char> bytes(1084 + 1024, 0);
  bytes[950] = 1;  // song length
  bytes[951] = 0x7F;
  std::copy_n("M.K.", 4, bytes.begin() + 1080);
  return bytes;
}

// Modules as trackers and converters write them, which the library plays: each must load and
// sound, its syncs at their rows.
TYPED_TEST(Modules, PlaysWhatThePlayerLibraryPlays) {
  const std::vector<std::pair<int, int>> syncRows = {{0, 0x10}, {5, 0x21}, {9, 0x37}};

  XmSong twoInstruments = syncSong(2, syncRows);
  twoInstruments.instruments = {{{squareWave()}}, {{squareWave(512)}}};
  std::vector<unsigned char> cutInInstruments = writeXm(twoInstruments);
  // Into the second instrument's header, past its sample count: its samples are gone.
  cutInInstruments.resize(cutInInstruments.size() - 512 - 40 - 150);
  std::vector<unsigned char> cutInSampleData = writeXm(twoInstruments);
  cutInSampleData.resize(cutInSampleData.size() - 300);

  // Seventeen samples, the last the only one that sounds, and the one every note plays.
  XmSong manySamples = syncSong(2, syncRows);
  XmInstrument seventeen;
  XmSample silent;
  silent.pcm.assign(64, 0);
  seventeen.samples.assign(16, silent);
  seventeen.samples.push_back(squareWave());
  std::fill(std::begin(seventeen.noteSample), std::end(seventeen.noteSample), 16);
  manySamples.instruments = {seventeen};

  XmSong version102 = syncSong(2, syncRows);
  version102.version = 0x0102;
  XmSong version102TwoInstruments = version102;
  version102TwoInstruments.instruments = twoInstruments.instruments;

  XmSong packed = syncSong(2, syncRows);
  XmSample packedSquare = squareWave();
  packedSquare.adpcm = true;
  packedSquare.steps = {0, 60, -120};
  packed.instruments = {{{packedSquare}}};

  struct {
    std::vector<unsigned char> bytes;
    const char* what;
  } cases[] = {
      {cutInInstruments, "cut inside its instruments"},
      {cutInSampleData, "cut inside its last sample"},
      {writeXm(manySamples), "17 samples in an instrument"},
      {writeXm(version102), "version 1.02"},
      {writeXm(version102TwoInstruments), "version 1.02 with two instruments"},
      {writeXm(packed), "ADPCM-packed sample"},
  };
  for (auto& c : cases) {
    int error = 0;
    soundkit::Player* module = TestFixture::load(c.bytes, &error);
    ASSERT_NE(module, nullptr) << c.what << ": error " << error;
    // Two orders of 16 rows at 0.12 s a row; the notes on rows 0, 4, 8 and 12 of each.
    Heard heard = listen(module, 3.0);
    EXPECT_EQ(heard.syncs, (std::vector<unsigned>{0x10, 0x21, 0x37})) << c.what;
    EXPECT_GT(heard.peak, 2000) << c.what;
    EXPECT_EQ(TypeParam::free(module), 1);
  }
}

// What the library refuses, and what is no XM module at all, fails with the kit's codes: cut
// inside the song's header (down to files too short to hold its size) or before the end of the
// parts it declares is truncated, the rest invalid. Each file is exactly as long as its bytes, so
// that a read past one is caught.
TYPED_TEST(Modules, RefusesWhatIsNoXmOrWhatThePlayerLibraryRefuses) {
  const std::vector<unsigned char> song = writeXm(syncSong(2, {{1, 5}}));
  auto cut = [&](std::size_t size) {
    return std::vector<unsigned char>(song.begin(), song.begin() + size);
  };
  auto patched = [&](std::size_t at, std::vector<unsigned char> bytes, std::size_t size) {
    std::vector<unsigned char> copy = song;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    copy.resize(size);
    return copy;
  };
  struct {
    std::vector<unsigned char> bytes;
    int error;
    const char* what;
  } cases[] = {
      {{}, invalidModule, "empty"},
      {std::vector<unsigned char>(200, 'x'), invalidModule, "not a module"},
      {protrackerModule(), invalidModule, "a ProTracker module"},
      {cut(16), invalidModule, "less than the signature"},
      {cut(17), truncatedModule, "the signature alone"},
      {cut(59), truncatedModule, "59 bytes"},
      {cut(60), truncatedModule, "60 bytes: no header size"},
      {cut(61), truncatedModule, "61 bytes"},
      {cut(62), truncatedModule, "62 bytes"},
      {cut(63), truncatedModule, "63 bytes"},
      {cut(64), truncatedModule, "64 bytes: the header size alone"},
      {cut(80), truncatedModule, "cut inside the header"},
      // The library takes a short cut file; one that declares many parts it does not hold, not.
      {patched(70, {81, 0}, 336), truncatedModule, "81 patterns declared, the header alone"},
      {patched(70, {81, 0}, 345), truncatedModule, "81 patterns declared, cut in the first"},
      {patched(60, {0xFF, 0xFF, 0xFF, 0xFF}, 80), invalidModule,
       "cut, with a header size of 4 GiB"},
      {patched(68, {0, 0}, song.size()), invalidModule, "no channels"},
      {patched(68, {0, 1}, song.size()), invalidModule, "256 channels"},
      {patched(72, {0xFF, 0xFF}, song.size()), invalidModule, "65535 instruments"},
  };
  for (auto& c : cases) {
    int error = 0;
    soundkit::Player* module = TestFixture::load(c.bytes, &error);
    EXPECT_EQ(module, nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (module != nullptr) TypeParam::free(module);
  }
}

// Every cut of small songs, and damaged copies of them: each loads and plays, or fails with
// one of the kit's codes; nothing reads past the file or crashes (under the sanitizers).
TYPED_TEST(Modules, CutAndDamagedSongsLoadOrFailCleanly) {
  XmSong version102 = syncSong(2, {{1, 5}, {7, 9}});
  version102.version = 0x0102;
  XmSong manySamples = syncSong(2, {{3, 4}});
  XmInstrument seventeen;
  for (int i = 0; i < 17; ++i) seventeen.samples.push_back(squareWave(16 + i));
  manySamples.instruments = {seventeen, {{squareWave()}}};
  const std::vector<std::vector<unsigned char>> seeds = {writeXm(syncSong(3, {{0, 1}, {5, 2}})),
                                                         writeXm(version102), writeXm(manySamples)};
  auto tryOne = [](const std::vector<unsigned char>& bytes, const char* what, std::size_t which) {
    int error = 0;
    soundkit::Player* module = TestFixture::load(bytes, &error);
    if (module == nullptr) {
      ASSERT_TRUE(error == invalidModule || error == truncatedModule)
          << what << " " << which << ": error " << error;
      return;
    }
    listen(module, 0.25, 8000);
    module->position();
    ASSERT_EQ(TypeParam::free(module), 1);
  };
  for (const auto& seed : seeds)
    for (std::size_t size = 0; size <= seed.size(); size += 1 + size / 64)
      tryOne(std::vector<unsigned char>(seed.begin(), seed.begin() + size), "cut at", size);

  std::mt19937 random(20);
  const std::uint32_t extremes[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
  for (int round = 0; round < 600; ++round) {
    std::vector<unsigned char> bytes = seeds[round % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      std::size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:
          bytes[at] ^= static_cast<unsigned char>(1 + random() % 255);
          break;
        case 1: {
          std::uint32_t value = extremes[random() % std::size(extremes)];
          for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
          break;
        }
        case 2:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 1 + random() % 40,
                       static_cast<unsigned char>(random()));
          break;
        default:
          bytes.resize(at);
      }
    }
    tryOne(bytes, "damaged copy", static_cast<std::size_t>(round));
  }
}

}  // namespace
