// Runs the program as a viewer would, with the stand-ins headless on the virtual clock, scripted
// keys and captured frames, and checks what it printed, showed and returned, frame by frame.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/programrun.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

using Picture = std::vector<std::uint32_t>;  // 320 x 240 pixels 0x00RRGGBB; empty when not shown

Picture readCapture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  Picture pixels(image.width * image.height);
  if (image.width != 320 || image.height != 240 ||
      !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return {};
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

// One run of a program in a scratch directory of its own (the data set linked in), started in
// the background so that several runs can go at once.
class ShowRun {
 public:
  explicit ShowRun(const char* program = PROGRAM) : program_(program) {}
  // A test that stops early still waits for its run before the directory goes.
  ~ShowRun() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  ShowRun(const ShowRun&) = delete;
  ShowRun& operator=(const ShowRun&) = delete;

  // Headless, on the virtual clock, without sound, with the key script and the frames to
  // capture. The data set is linked in unless the test made a data directory of its own.
  void start(const std::string& keys, const std::string& captures = "") {
    if (!std::filesystem::exists(work_.path() / "data"))
      std::filesystem::create_directory_symlink(DATA_DIR, work_.path() / "data");
    std::filesystem::create_directory(work_.path() / "shots");
    std::string command = "cd '" + work_.path().string() +
                          "' && exec env VDEMO_DISPLAY=headless VDEMO_CLOCK=virtual "
                          "VDEMO_SOUND=none VDEMO_MIXRATE=44100"
                          " VDEMO_TERMINAL_KEYS=off 'VDEMO_KEYS=" +
                          keys + "' VDEMO_CAPTURE_DIR=shots";
    if (!captures.empty()) command += " VDEMO_CAPTURE=" + captures;
    command += " '" + program_ + "' </dev/null >out.txt 2>err.txt";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
  }

  // Waits for the end of the run; the status is -1 when it did not exit normally.
  void finish() {
    int raw = 0;
    if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw)) status = WEXITSTATUS(raw);
    pid_ = -1;
    out = slurpFile(work_.file("out.txt"));
    err = slurpFile(work_.file("err.txt"));
  }

  void run(const std::string& keys, const std::string& captures = "") {
    start(keys, captures);
    finish();
  }

  const TempDir& work() const { return work_; }

  std::string capturePath(long frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "shots/frame%06ld.png", frame);
    return work_.file(name);
  }
  bool shown(long frame) const { return std::filesystem::exists(capturePath(frame)); }
  const Picture& frame(long number) {
    auto found = pictures_.find(number);
    if (found == pictures_.end())
      found = pictures_.emplace(number, readCapture(capturePath(number))).first;
    return found->second;
  }
  // The last captured frame from `from` to `to`, or 0.
  long lastShown(long from, long to) const {
    for (long frame = to; frame >= from; --frame)
      if (shown(frame)) return frame;
    return 0;
  }

  int status = -1;
  std::string out, err;

 private:
  std::string program_;
  TempDir work_;
  pid_t pid_ = -1;
  std::map<long, Picture> pictures_;
};

// Equal pictures, or where they first differ.
::testing::AssertionResult same(const Picture& shown, const Picture& expected) {
  if (shown.size() != expected.size())
    return ::testing::AssertionFailure()
           << shown.size() << " pixels where " << expected.size() << " were expected";
  auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin());
  if (differ.first == shown.end()) return ::testing::AssertionSuccess();
  long at = differ.first - shown.begin();
  char text[80];
  std::snprintf(text, sizeof text, "pixel (%ld, %ld) is %06X, expected %06X", at % 320, at / 320,
                *differ.first, *differ.second);
  return ::testing::AssertionFailure() << text;
}

bool allOf(const Picture& picture, std::uint32_t value) {
  return !picture.empty() &&
         std::all_of(picture.begin(), picture.end(), [&](std::uint32_t p) { return p == value; });
}
bool white(const Picture& picture) { return allOf(picture, 0xFFFFFF); }
std::string range(long from, long to) { return std::to_string(from) + "-" + std::to_string(to); }

TEST(Show, WithoutTheSongEndsBeforeLoadingAnyScene) {
  ShowRun run;
  std::filesystem::create_directory(run.work().path() / "data");
  run.run("enter@0-0 1@0-1");
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(
      run.out.find(
          "Use mipmapping?\n1 - yes (requires 64mb or windoze :])\n2 - no  (requires 32mb)\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nloading. may take up to 2 mins\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Running.."), std::string::npos);
  EXPECT_NE(run.err.find("missing sound file code 0\n"), std::string::npos) << run.err;
}

// A missing picture ends the loading through the fatal exit, with its message and code.
TEST(Show, AMissingPictureEndsTheLoadingWithItsPathAndCode) {
  struct {
    const char* missing;
    const char* message;
  } cases[] = {
      {"tunnel/ds27.gif", "tunnel\\ds27.gif code 1\n"},
      {"greets/gl.gif", "greets\\gl.gif code 1\n"},
      {"credits/cred4.gif", "credits\\cred4.gif code 0\n"},
      {"bump/height.gif", "missing file height.gif code 1\n"},
  };
  for (auto c : cases) {
    ShowRun run;
    std::filesystem::path data = run.work().path() / "data";
    std::filesystem::copy(DATA_DIR, data, std::filesystem::copy_options::recursive);
    std::filesystem::remove(data / c.missing);
    run.run("enter@0-0 2@0-1");
    EXPECT_EQ(run.status, 255) << c.missing;
    EXPECT_EQ(run.err, c.message) << c.missing;
    EXPECT_NE(run.out.find("\nloading. may take up to 2 mins\n"), std::string::npos) << c.missing;
    EXPECT_EQ(run.out.find("Running.."), std::string::npos) << c.missing;
  }
}

// With both keys down when the question comes, the answer is yes: the show looks as with 1
// alone, not as with 2 (whose textures have no smaller levels).
TEST(Show, KeysOneAndTwoHeldTogetherAnswerYes) {
  const std::string end = " escape@100f-120f";
  ShowRun yes, no, both;
  yes.start("enter@0-0 1@0-1f" + end, "50,100");
  no.start("enter@0-0 2@0-1f" + end, "50,100");
  both.start("enter@0-0 1@0-1f 2@0-1f" + end, "50,100");
  for (ShowRun* run : {&yes, &no, &both}) {
    run->finish();
    EXPECT_EQ(run->status, 0) << run->err;
  }
  for (long frame : {50, 100}) {
    ASSERT_FALSE(yes.frame(frame).empty()) << frame;
    ASSERT_FALSE(same(yes.frame(frame), no.frame(frame)))
        << "mipmapping shows nowhere in frame " << frame;
    EXPECT_TRUE(same(both.frame(frame), yes.frame(frame))) << frame;
  }
}

// What Escape ends, and what still plays before the program exits. Frames count from 1, the
// mode's blank page; the tunnel begins on frame 2. A press from frame D to frame U is down for
// every test between the presentation of frame D and that of frame U; a tap is down for one
// frame. "escape@200f-201f" in the tunnel hold ends the tunnel on frame 200: its fade-out takes
// 201-211 (Escape is up by then, so the show goes on), the credits fade in from white on
// 212-222 and hold from 223 on. The later holds, as the song sets them: title picture 6968-7436,
// bump map 7448-9355, flower 9367-13192, flower picture 13204-13672, city 13673-17749.
struct EscapeCase {
  const char* name;
  const char*
      keys;   // after the answer to the question, or the whole script when it starts with "!"
  long last;  // the last frame shown
  int status;
  long white;  // a fade-in that still plays before the exit begins on this frame, or 0
  bool deep;   // reaches far into the show
};

const EscapeCase escapeCases[] = {
    {"TunnelHoldPlaysTheFadeOutThenExits", "escape@200f-220f", 211, 0, 0, false},
    {"TapInTheTunnelEndsItAndTheShowGoesOnToTheCreditsHoldWhichExitsAtOnce",
     "escape@200f-201f escape@240f-241f", 240, 0, 212, false},
    {"HeldFromInsideTheTunnelFadeOutIsSeenAfterIt", "escape@200f-201f escape@205f-215f", 211, 0, 0,
     false},
    {"TapInsideTheTunnelFadeOutIsNotSeen", "escape@200f-201f escape@205f-206f escape@240f-241f",
     240, 0, 212, false},
    {"HeldThroughTheCreditsFadeInIsSeenAtTheHoldsFirstTest", "escape@200f-201f escape@215f-225f",
     222, 0, 212, false},
    {"TapInsideTheCreditsFadeInIsNotSeen", "escape@200f-201f escape@215f-216f escape@240f-241f",
     240, 0, 212, false},
    // The set-up screen takes the first Escape, which would otherwise be down from the first frame.
    {"CancelledSoundSetupLetsTheShowGoOn", "!escape@0-300f 1@0-1f escape@200f-220f", 211, 0, 0,
     false},
    {"TitleHoldPlaysTheBumpFadeInThenExits", "escape@6980f-7000f", 6991, 0, 6981, true},
    {"BumpHoldStartsTheFlowerAndFadesItInThenExits", "escape@7500f-7520f", 7511, 0, 7501, true},
    {"FlowerHoldExitsAtOnce", "escape@9400f-9401f", 9400, 0, 0, true},
    {"FlowerPictureHoldExitsAtOnce", "escape@13250f-13251f", 13250, 0, 0, true},
    {"CityHoldExitsAtOnceWithoutTheFadeOut", "escape@13700f-13701f", 13700, 0, 0, true},
};

// vdemo07 binds the kit's other calls; its exits go the same way.
const EscapeCase escapeCases07[] = {escapeCases[0], escapeCases[1]};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << '"' << c.keys << '"'; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, EndsTheShowOnItsFrame) {
  const EscapeCase& c = GetParam();
#if !defined(E2E_LONG_RUNS)
  if (c.deep) GTEST_SKIP() << "runs deep into the show only in an optimised build";
#endif
  std::string keys = "enter@0-0 2@0-1f ";
  if (c.keys[0] == '!')
    keys = c.keys + 1;
  else
    keys += c.keys;
  std::string captures = range(c.last - 12, c.last + 2);
  if (c.white != 0) captures += "," + range(c.white - 1, c.white);
  ShowRun run;
  run.run(keys, captures);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE(run.out.find("\nRunning..\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.lastShown(c.last - 12, c.last + 2), c.last);
  ASSERT_FALSE(run.frame(c.last).empty());
  if (c.white != 0) {
    EXPECT_TRUE(white(run.frame(c.white))) << "frame " << c.white;
    EXPECT_FALSE(white(run.frame(c.white - 1))) << "frame " << c.white - 1;
  }
}

std::string caseName(const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.name; }

#if defined(OTHER_PROGRAM)
INSTANTIATE_TEST_SUITE_P(Show, Escape, ::testing::ValuesIn(escapeCases), caseName);
#else
INSTANTIATE_TEST_SUITE_P(Show, Escape, ::testing::ValuesIn(escapeCases07), caseName);
#endif

#if defined(OTHER_PROGRAM)
bool black(const Picture& picture) { return allOf(picture, 0); }

int channelBound(const Picture& picture, bool highest) {
  int bound = highest ? 0 : 255;
  for (std::uint32_t pixel : picture)
    for (int shift = 0; shift < 24; shift += 8) {
      int channel = static_cast<int>(pixel >> shift & 0xFF);
      bound = highest ? std::max(bound, channel) : std::min(bound, channel);
    }
  return bound;
}

// A fade's level turned into what it does to one colour channel.
int toWhite(int channel, float level) {
  return level == 1.0f ? 255
                       : static_cast<int>(channel + static_cast<double>(level) * (255 - channel));
}
int toBlack(int channel, float darkness) {
  return darkness == 1.0f ? 0 : static_cast<int>((1.0 - static_cast<double>(darkness)) * channel);
}
template <typename Channel>
Picture mapChannels(const Picture& picture, Channel channel) {
  Picture mapped(picture.size());
  for (std::size_t i = 0; i < picture.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      mapped[i] |= static_cast<std::uint32_t>(channel(static_cast<int>(picture[i] >> shift & 0xFF)))
                   << shift;
  return mapped;
}

// The eleven levels of each kind of fade, stepped by 0.1 in double and used as floats: from
// white 1.0 down to a little above 0; the tunnel's darkening 0 up to 1; the city's to black.
std::vector<float> fadeInLevels() {
  std::vector<float> levels;
  for (double level = 1.0; level >= 0.0; level -= 0.1) levels.push_back(static_cast<float>(level));
  return levels;
}
std::vector<float> darkeningLevels() {
  std::vector<float> levels;
  for (double level = 0.0; level <= 1.0; level += 0.1) levels.push_back(static_cast<float>(level));
  return levels;
}

// The song's order positions as the frames see them.
//
// The kit mixes the song at 44100 Hz from the moment the virtual clock starts: each frame is
// 1/70 s, so frame k ends with sample 630k of the song mixed (the mode's blank page is frame 1;
// the song is mixed from frame 2 on). The kit follows the rows in mixing steps of at most 4 ms
// (176 samples) and reports the row playing at the start of each step, so the poll after frame
// k sees the order that played at the start of the frame's last step, 528 samples into it. An
// order that begins at sample s with 0 < s mod 630 < 528 is therefore first seen after frame
// s / 630 + 1, the frame that mixes its first sample; one that begins in the last step of a
// frame, or on its first sample (where the clock's rounding can move the frame's end by a
// sample), would depend on that rounding, and the test refuses such a song.
//
// Where each order begins is what libopenmpt plays, read here from the data set's song: its
// tick of 2.5 / 140 s is 787.5 samples at 44100 Hz, played as 787, so an order of 32 rows at
// speed 6 lasts 151104 samples, not 151200 (240 frames): order N begins at sample 151104 N and
// drifts by 96 samples an order against whole frames. The orders the show waits for begin from
// 36 (order 39) to 456 (order 74) samples into a frame, clear of both edges: order 12 on frame
// 2879, order 74 on frame 17749.
// Only the orders the show waits for count (`waitsFor`, ascending); first[N] is 0 for the others.
std::vector<long> firstFramesOfOrders(const std::vector<int>& waitsFor, std::string* problem) {
  const int lastOrder = waitsFor.back();
  std::vector<char> song;
  gzFile file = gzopen(DATA_DIR "/kelvora.xm", "rb");
  if (file == nullptr) return *problem = "no song", std::vector<long>{};
  char buffer[65536];
  for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;)
    song.insert(song.end(), buffer, buffer + got);
  gzclose(file);
  openmpt_module* module =
      openmpt_module_create_from_memory2(song.data(), song.size(), openmpt_log_func_silent, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
  if (module == nullptr) return *problem = "the song does not load", std::vector<long>{};
  openmpt_module_set_repeat_count(module, -1);
  // What is mixed does not matter here, only when: the cheapest filter.
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);

  std::vector<long> first(lastOrder + 1, 0);
  std::int16_t sample[2];
  long mixed = 0;
  int order = 0;
  // After n samples libopenmpt reports the order of sample n - 1.
  while (order < lastOrder &&
         openmpt_module_read_interleaved_stereo(module, 44100, 1, sample) == 1) {
    ++mixed;
    int now = openmpt_module_get_current_order(module);
    if (now == order) continue;
    if (now != order + 1) {
      *problem =
          "the song jumps from order " + std::to_string(order) + " to " + std::to_string(now);
      break;
    }
    order = now;
    long start = mixed - 1;
    if (std::find(waitsFor.begin(), waitsFor.end(), order) == waitsFor.end()) continue;
    if (start % 630 == 0 || start % 630 >= 528) {
      *problem = "order " + std::to_string(order) + " begins at sample " + std::to_string(start) +
                 ", where rounding decides its frame";
      break;
    }
    first[order] = start / 630 + 1;
  }
  openmpt_module_destroy(module);
  if (problem->empty() && order < lastOrder)
    *problem = "the song ends at order " + std::to_string(order);
  return first;
}

// The frame on which each part of the show ends, from the stage table: a hold ends on the first
// frame after which the order has reached its threshold, or at once when the fade before it
// took the song there; fades are eleven frames each.
struct Timeline {
  long tunnel, credits, title, bump, flower, flowerPicture, city;  // last frame of each hold
  long last() const { return city + 11; }
};

Timeline timelineOf(const std::vector<long>& first) {
  Timeline t{};
  t.tunnel = first[12];
  t.credits =
      std::max(t.tunnel + 22, first[29]);  // after the tunnel's fade-out and the credits' fade-in
  t.title = std::max(t.credits + 11, first[31]);
  t.bump = std::max(t.title + 11, first[39]);
  t.flower = std::max(t.bump + 11, first[55]);
  t.flowerPicture = std::max(t.flower + 11, first[57]);
  t.city = std::max(t.flowerPicture, first[74]);
  return t;
}

// The show's pictures, kept as a table (showframes.txt, "FRAME HASH" a line) so that a change
// that draws other pixels anywhere fails: every 500th frame, which falls in every stage, and two
// frames inside each fade. The hashes are of the decoded pixels, not of the PNG files, which
// depend on zlib and libpng.
//
// Besides the code, the pixels depend on the data set, which the project's generator makes at
// build time: deterministic, but drawn with FreeType from the DejaVu fonts and written, then read
// by the show, with libjpeg (the packages scripts/setup installs). They depend on libopenmpt's
// timing, which sets the frame each stage begins on: the fades' frames are taken from the
// timeline read from the song, so another timing shows first as other frame numbers. And they
// could depend on libm's rounding: glibc 2.36 takes FMA variants of sin, cos, pow and the like
// where the CPU has FMA, yet the data set and every frame of the table come out the same with
// them switched off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA), and in the optimised build
// with and without sanitizers. Another libm, or a build for CPUs with FMA (-march=native, where
// the compiler fuses multiplies and adds), may still round otherwise.
std::vector<long> tableFrames(const Timeline& t) {
  std::vector<long> frames;
  for (long frame = 1; frame <= t.last(); frame += 500) frames.push_back(frame);
  // The frame before each fade: the tunnel's fade-out, the credits', title's, bump map's,
  // flower's and flower picture's fade-ins, the city's fade-out.
  for (long before : {t.tunnel, t.tunnel + 11, t.credits, t.title, t.bump, t.flower, t.city})
    for (long into : {4, 8}) frames.push_back(before + into);
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

// FNV-1a over the red, green and blue bytes of every pixel, row by row.
std::string pixelHash(const Picture& picture) {
  if (picture.empty()) return "none";
  std::uint64_t hash = 14695981039346656037u;
  for (std::uint32_t pixel : picture)
    for (int shift = 16; shift >= 0; shift -= 8) {
      hash ^= pixel >> shift & 0xFF;
      hash *= 1099511628211u;
    }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

const char tableHeader[] =
    "# Frame number and hash of its pixels, of the frames tests/e2e/show_test.cpp takes.\n"
    "# Written by scripts/showframes; rewrite it after a deliberate change of the show.\n";

// Which frames of the run and the table differ, by kind; empty when they agree.
std::string tableDifferences(const std::map<long, std::string>& shown) {
  std::map<long, std::string> table;
  std::ifstream in(SHOWFRAMES);
  for (std::string line; std::getline(in, line);) {
    long frame = 0;
    char hash[20] = "";
    if (!line.starts_with('#') && std::sscanf(line.c_str(), "%ld %19s", &frame, hash) == 2)
      table[frame] = hash;
  }
  std::string other, unlisted, unseen;
  for (const auto& [frame, hash] : shown) {
    auto found = table.find(frame);
    if (found == table.end())
      unlisted += " " + std::to_string(frame);
    else if (found->second != hash)
      other += " " + std::to_string(frame);
  }
  for (const auto& [frame, hash] : table)
    if (shown.count(frame) == 0) unseen += " " + std::to_string(frame);
  std::string differences;
  if (!other.empty()) differences += "other pixels in frames" + other + "\n";
  if (!unlisted.empty()) differences += "frames not in the table:" + unlisted + "\n";
  if (!unseen.empty()) differences += "frames of the table this run does not take:" + unseen + "\n";
  return differences;
}

// The whole show, once with each kit at the same time: every stage begins, fades and ends on its
// frame, the two programs show the same frames, and those of the table are as it has them.
TEST(Show, BothKitsPlayEveryStageOnItsFrame) {
#if !defined(E2E_LONG_RUNS)
  GTEST_SKIP() << "the whole show runs in an optimised build";
#endif
  std::string problem;
  std::vector<long> first = firstFramesOfOrders({12, 29, 31, 39, 55, 57, 74}, &problem);
  ASSERT_EQ(problem, "");
  const Timeline t = timelineOf(first);

  std::string captures =
      "1,2," + range(t.tunnel - 1, t.tunnel + 22) + "," + range(t.credits - 1, t.credits + 12) +
      "," + range(t.title - 1, t.title + 11) + "," + range(t.bump - 1, t.bump + 11) + "," +
      range(t.flower - 1, t.flower + 12) + "," + range(t.flowerPicture - 1, t.flowerPicture + 2) +
      "," + range(t.city - 1, t.last() + 2);
  const std::vector<long> tabled = tableFrames(t);
  for (long frame : tabled) captures += "," + std::to_string(frame);
  ShowRun kit(PROGRAM), older(OTHER_PROGRAM);
  kit.start("enter@0-0 1@0-1f", captures);
  older.start("enter@0-0 1@0-1f", captures);
  kit.finish();
  older.finish();
  EXPECT_EQ(kit.status, 0) << kit.err;
  EXPECT_EQ(kit.err, "");
  EXPECT_NE(kit.out.find("\nRunning..\n"), std::string::npos) << kit.out;

  // The mode's blank page, then the tunnel.
  EXPECT_TRUE(black(kit.frame(1)));
  EXPECT_FALSE(black(kit.frame(2)));

  // The tunnel is redrawn up to its last frame; its fade-out darkens that frame in place, the
  // first time by nothing, until it is black.
  const std::vector<float> darkening = darkeningLevels(), fadeIn = fadeInLevels();
  ASSERT_EQ(darkening.size(), 11u);
  ASSERT_EQ(fadeIn.size(), 11u);
  EXPECT_FALSE(same(kit.frame(t.tunnel), kit.frame(t.tunnel - 1)))
      << "the tunnel's last frame " << t.tunnel;
  for (int j = 0; j < 11; ++j) {
    float darkness = darkening[j];
    long frame = t.tunnel + 1 + j;
    EXPECT_TRUE(same(kit.frame(frame), mapChannels(kit.frame(frame - 1),
                                                   [&](int c) { return toBlack(c, darkness); })))
        << "tunnel fade-out frame " << frame;
  }
  EXPECT_TRUE(black(kit.frame(t.tunnel + 11)));

  // A 3D stage fading in from white: each frame is redrawn, so only its darkest channel shows the
  // level (the stages all have channels near 0).
  auto fadesIn3D = [&](long start, const char* stage) {
    EXPECT_FALSE(white(kit.frame(start - 1))) << stage << " frame " << start - 1;
    EXPECT_TRUE(white(kit.frame(start))) << stage << " frame " << start;
    for (int j = 1; j < 11; ++j) {
      int darkest = channelBound(kit.frame(start + j), false);
      EXPECT_GE(darkest, toWhite(0, fadeIn[j])) << stage << " frame " << start + j;
      EXPECT_LT(darkest, toWhite(0, fadeIn[j - 1])) << stage << " frame " << start + j;
    }
  };
  // A still picture fading in: every frame is the picture at its level, exactly, and the
  // picture stays to the end of the hold.
  auto fadesInStill = [&](long start, long holdEnd, const char* stage) {
    const Picture& picture = kit.frame(start + 10);
    EXPECT_FALSE(white(kit.frame(start - 1))) << stage << " frame " << start - 1;
    for (int j = 0; j < 10; ++j) {
      float level = fadeIn[j];
      EXPECT_TRUE(same(kit.frame(start + j),
                       mapChannels(picture, [&](int c) { return toWhite(c, level); })))
          << stage << " frame " << start + j;
    }
    EXPECT_TRUE(same(kit.frame(holdEnd), picture)) << stage << " frame " << holdEnd;
    EXPECT_FALSE(same(kit.frame(holdEnd + 1), picture)) << stage << " frame " << holdEnd + 1;
  };

  fadesIn3D(t.tunnel + 12, "credits");
  EXPECT_FALSE(same(kit.frame(t.credits), kit.frame(t.credits - 1)))
      << "the credits' last frame " << t.credits;
  fadesInStill(t.credits + 1, t.title, "title picture");
  fadesIn3D(t.title + 1, "bump map");
  EXPECT_FALSE(white(kit.frame(t.bump))) << "the bump map's last frame " << t.bump;
  fadesIn3D(t.bump + 1, "flower");
  fadesInStill(t.flower + 1, t.flowerPicture, "flower picture");

  // The city is redrawn through its fade-out, so its brightest channel shows the level.
  EXPECT_FALSE(same(kit.frame(t.city), kit.frame(t.city - 1)));
  EXPECT_GT(channelBound(kit.frame(t.city), true), toBlack(255, darkening[1]))
      << "the city's last frame " << t.city;
  for (int j = 0; j < 10; ++j) {
    int brightest = channelBound(kit.frame(t.city + 1 + j), true);
    EXPECT_LE(brightest, toBlack(255, darkening[j])) << "city fade-out frame " << t.city + 1 + j;
    EXPECT_GT(brightest, toBlack(255, darkening[j + 1]))
        << "city fade-out frame " << t.city + 1 + j;
  }
  EXPECT_TRUE(black(kit.frame(t.last())));
  EXPECT_EQ(kit.lastShown(t.city - 1, t.last() + 2), t.last());

  // The other kit: the same ending, the same frames.
  EXPECT_EQ(older.status, kit.status) << older.err;
  EXPECT_EQ(older.out, kit.out);
  EXPECT_EQ(older.err, kit.err);
  for (const auto& entry : std::filesystem::directory_iterator(kit.work().path() / "shots")) {
    long frame = std::stol(entry.path().stem().string().substr(5));
    EXPECT_TRUE(same(older.frame(frame), kit.frame(frame))) << "vdemo07 frame " << frame;
  }
  EXPECT_EQ(older.lastShown(t.city - 1, t.last() + 2), t.last());

  std::map<long, std::string> shown;
  for (long frame : tabled) shown[frame] = pixelHash(kit.frame(frame));
  const char* write = std::getenv("VDEMO_SHOWFRAMES");
  if (write != nullptr && std::string(write) == "write") {
    std::ofstream out(SHOWFRAMES);
    out << tableHeader;
    for (const auto& [frame, hash] : shown) out << frame << ' ' << hash << '\n';
    ASSERT_TRUE(out.flush()) << "cannot write " << SHOWFRAMES;
  }
  std::string differences = tableDifferences(shown);
  EXPECT_TRUE(differences.empty())
      << "the show's pictures differ from tests/e2e/showframes.txt:\n"
      << differences
      << "If the show changed on purpose, run scripts/showframes (it rewrites the table) and\n"
         "commit the table with the change. Frames not in the table, or not taken: the stages\n"
         "begin on other frames (libopenmpt's timing?). Other pixels with no change to the show:\n"
         "FreeType, the DejaVu fonts or libjpeg (which make and read the data set), or libm, may\n"
         "differ from those the table was written with.";
}
#endif

}  // namespace
