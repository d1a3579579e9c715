// The kit's WAV recording: the same bytes on every run under virtual time, a header that tells
// the truth however the run ends, and every failure to write it reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "soundkit/wavfile.h"
#include "support/memorystream.h"
#include "support/tempdir.h"
#include "support/xmwriter.h"

namespace {

namespace kit = soundkit::kit11;

constexpr int fileOpen = 3, fileWrite = 11;

// Under virtual time, refreshed by hand at 70 Hz.
double seconds = 0;
soundkit::RefreshHandler refreshHandler = nullptr;
void* refreshContext = nullptr;
void refresh() {
  seconds += 1.0 / 70;
  if (refreshHandler != nullptr) refreshHandler(refreshContext);
}

void startKit(const std::string& wav) {
  setenv("VDEMO_SOUND", "none", 1);
  unsetenv("VDEMO_MIXRATE");
  setenv("VDEMO_SOUND_WAV", wav.c_str(), 1);
  seconds = 0;
  soundkit::setHost(
      {[] { return seconds; }, [] { return true; }, [] { return 70000u; },
       [](soundkit::RefreshHandler h, void* c) { refreshHandler = h, refreshContext = c; }});
  static const kit::FileLayer layer{SoundFileOpen, SoundFileClose, SoundFileWrite, SoundFileGetSize,
                                    SoundFileRead, SoundFileSeek,  SoundFileTell};
  kit::startup();
  kit::setFileLayer(&layer);
}

// Loads and plays a song with notes on every fourth row; the handle, 0 when that failed.
kit::Module* module = nullptr;
kit::PlayHandle playSong() {
  MemoryStream file(writeXm(syncSong(4, {{0, 1}, {6, 2}})));
  module = kit::loadModule(reinterpret_cast<const char*>(&file));
  if (module == nullptr || !kit::setTimerCallbacks(
                               70000, 1, [] {}, nullptr, nullptr))
    return 0;
  return kit::playModule(module, 1);
}

std::uint32_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The header's two sizes agree with the file's length; returns the sound's size in bytes.
std::uint32_t checkedDataBytes(const std::vector<unsigned char>& wav) {
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return 0;
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  std::uint32_t data = littleEndian(wav, 40);
  EXPECT_EQ(littleEndian(wav, 4), 36 + data);
  EXPECT_EQ(data % 4, 0u);
  EXPECT_LE(44 + data, wav.size());
  EXPECT_GT(44 + data + 4, wav.size()) << "the header counts every frame written";
  return data;
}

TEST(Recording, TwoRecordingsOfTheSameRunAreTheSame) {
  TempDir temp;
  std::vector<unsigned char> recordings[2];
  for (auto& recording : recordings) {
    startKit(temp.file("song.wav"));
    ASSERT_EQ(kit::init(), 1);
    kit::PlayHandle handle = playSong();
    ASSERT_NE(handle, 0u);
    for (int i = 0; i < 280; ++i) refresh();
    ASSERT_EQ(kit::stopModule(handle), 1);
    ASSERT_EQ(kit::freeModule(module), 1);
    ASSERT_EQ(kit::close(), 1);
    recording = temp.read("song.wav");
  }
  // Four seconds at 44100 Hz, 4 bytes a frame.
  EXPECT_NEAR(checkedDataBytes(recordings[0]), 4 * 44100 * 4, 4 * 4096);
  EXPECT_TRUE(recordings[0] == recordings[1]);
  int loud = 0;
  for (std::size_t i = 44; i + 1 < recordings[0].size(); i += 2)
    loud +=
        std::abs(static_cast<std::int16_t>(recordings[0][i] | recordings[0][i + 1] << 8)) > 1000;
  EXPECT_GT(loud, 10000);
}

// A run ended by a signal, or killed, keeps a recording whose header counts what it holds.
TEST(Recording, TheHeaderIsTrueWhenASignalEndsTheRun) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    TempDir temp;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      startKit(temp.file("song.wav"));
      if (kit::init() != 1 || playSong() == 0) _exit(1);
      for (int i = 0; i < 140; ++i) refresh();
      raise(signal);
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_NEAR(checkedDataBytes(temp.read("song.wav")), 2 * 44100 * 4, 4 * 4096)
        << strsignal(signal);
  }
}

// The sound goes to the file in pieces of 1/16 s: in between, the file holds whole pieces and a
// header that counts them; closing writes the rest.
TEST(Recording, HeldFramesAreOutOfTheFileAndItsHeaderUntilWritten) {
  TempDir temp;
  std::string path = temp.file("pieces.wav");
  soundkit::WavRecording wav;
  std::string problem;
  ASSERT_TRUE(wav.open(path.c_str(), "a test", 16000, &problem)) << problem;
  std::vector<std::int16_t> frames(2 * 1500);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::int16_t>(i * 31);
  struct {
    std::size_t count, fileData;  // frames appended; sound bytes in the file after that
  } steps[] = {{1, 0}, {998, 0}, {1, 4000}, {1500, 10000}, {1, 10000}};
  for (auto step : steps) {
    ASSERT_TRUE(wav.append(frames.data(), step.count, &problem)) << problem;
    std::vector<unsigned char> file = temp.read("pieces.wav");
    EXPECT_EQ(checkedDataBytes(file), step.fileData);
    EXPECT_EQ(file.size(), 44 + step.fileData);
  }
  ASSERT_TRUE(wav.close(&problem)) << problem;
  std::vector<unsigned char> file = temp.read("pieces.wav");
  ASSERT_EQ(checkedDataBytes(file), 4u * (1 + 998 + 1 + 1500 + 1));
  // The last piece is the last append's one frame, after the 1500 before it.
  EXPECT_EQ(std::memcmp(file.data() + 44 + 4 * 2500, frames.data(), 4), 0);
  EXPECT_EQ(std::memcmp(file.data() + 44 + 4 * 1000, frames.data(), 4 * 1500), 0);
}

// Where the recording cannot be opened the kit's message names the file and the setting; a
// device, a folder or a FIFO is refused (the header could not be kept true), and at once.
TEST(Recording, AFileThatCannotBeOpenedIsNamedInTheMessage) {
  TempDir temp;
  std::string fifo = temp.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct {
    std::string path, why;
  } cases[] = {
      {temp.file("missing/song.wav"), "No such file or directory"},
      {"/dev/full", "not a regular file"},
      {temp.path().string(), "not a regular file"},
      {fifo, "not a regular file"},
  };
  for (auto& c : cases) {
    startKit(c.path);
    EXPECT_EQ(kit::init(), 0) << c.path;
    EXPECT_EQ(kit::getLastError(), fileOpen);
    std::string message = kit::getErrorMessage(kit::getLastError());
    EXPECT_EQ(message, "Unable to open file \"" + c.path + "\" given by VDEMO_SOUND_WAV: " + c.why);
    kit::close();
  }
  EXPECT_STREQ(kit::getErrorMessage(fileWrite), "Unable to write file");
}

// A disk that fills up (here a limit on the file's size): the recording stops with a header
// true to what was written, the next call of the kit fails saying where and why, and so does
// closing the kit, whenever the run ends.
TEST(Recording, AFullDiskStopsTheRecordingAndFailsTheKit) {
  TempDir temp;
  std::string path = temp.file("song.wav");
  std::string messages = temp.file("messages");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100002, 100002};
    setrlimit(RLIMIT_FSIZE, &limit);
    startKit(path);
    kit::PlayHandle handle = 0;
    if (kit::init() != 1 || (handle = playSong()) == 0) _exit(1);
    kit::PlayStatus status{};
    int polls = 0;
    while (kit::getPlayStatus(handle, &status) == 1 && ++polls < 1000) refresh();
    std::ofstream out(messages);
    out << polls << "\n"
        << kit::getLastError() << "\n"
        << kit::getErrorMessage(kit::getLastError()) << "\n";
    out << kit::stopModule(handle) << kit::close() << kit::getLastError() << "\n";
    out.close();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(messages);
  int polls = 0, error = 0;
  std::string message, afterwards;
  in >> polls >> error;
  in.ignore();
  std::getline(in, message);
  std::getline(in, afterwards);
  // About 100000 bytes: 0.57 s of sound, 40 refreshes.
  EXPECT_GT(polls, 30);
  EXPECT_LT(polls, 50);
  EXPECT_EQ(error, fileWrite);
  EXPECT_EQ(message.rfind("Unable to write file \"" + path +
                              "\" given by VDEMO_SOUND_WAV: File too large after ",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find("the recording stops there"), std::string::npos) << message;
  EXPECT_EQ(afterwards, "00" + std::to_string(fileWrite));
  std::uint32_t data = checkedDataBytes(temp.read("song.wav"));
  EXPECT_GT(data, 90000u);
  // Appended, not concatenated to a literal: GCC 12 warns falsely on that (-Wrestrict).
  std::string count = std::string(" ").append(std::to_string(data)).append(" bytes");
  EXPECT_NE(message.find(count), std::string::npos) << message;
}

}  // namespace
