// Runs the program as a viewer would, with the stand-ins headless on the virtual clock, scripted
// keys and captured frames, and checks what it printed, showed and returned.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program in `workDir` with the given environment additions; stdin is empty.
ProgramRun runProgram(const TempDir& workDir, const std::vector<std::string>& environment) {
  std::string command = "cd '" + workDir.path().string() + "' && env VDEMO_DISPLAY=headless VDEMO_CLOCK=virtual VDEMO_SOUND=none";
  for (const std::string& setting : environment) command += " '" + setting + "'";
  command += " '" PROGRAM "' </dev/null >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(workDir.file("out.txt"));
  run.err = slurp(workDir.file("err.txt"));
  return run;
}

// A copy of the generated data set under the run's own directory.
void linkData(const TempDir& workDir) {
  std::filesystem::create_directory_symlink(DATA_DIR, workDir.path() / "data");
}

// A copy of the generated data set without one of its files (a path under the data directory).
void copyDataWithout(const TempDir& workDir, const std::string& missing) {
  std::filesystem::copy(DATA_DIR, workDir.path() / "data", std::filesystem::copy_options::recursive);
  std::filesystem::remove(workDir.path() / "data" / missing);
}

// The 0x00RRGGBB pixels of a captured frame.
std::vector<std::uint32_t> readCapture(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint32_t> pixels(image.width * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

TEST(Show, WithoutTheSongEndsBeforeLoadingAnyScene) {
  TempDir work;
  std::filesystem::create_directory(work.path() / "data");
  ProgramRun run = runProgram(work, {"VDEMO_KEYS=enter@0-0 1@0-1"});
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.out.find("Use mipmapping?\n1 - yes (requires 64mb or windoze :])\n2 - no  (requires 32mb)\n"),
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
    TempDir work;
    copyDataWithout(work, c.missing);
    ProgramRun run = runProgram(work, {"VDEMO_KEYS=enter@0-0 2@0-1"});
    EXPECT_EQ(run.status, 255) << c.missing;
    EXPECT_EQ(run.err, c.message) << c.missing;
    EXPECT_NE(run.out.find("\nloading. may take up to 2 mins\n"), std::string::npos) << c.missing;
    EXPECT_EQ(run.out.find("Running.."), std::string::npos) << c.missing;
  }
}

TEST(Show, EscapeInTheTunnelPlaysItsFadeAndEndsWithStatusZero) {
  TempDir work;
  linkData(work);
  std::filesystem::create_directory(work.path() / "shots");
  ProgramRun run = runProgram(work, {"VDEMO_KEYS=enter@0-0 2@0-1 escape@200f-400f", "VDEMO_CAPTURE=150,190-400",
                              "VDEMO_CAPTURE_DIR=" + (work.path() / "shots").string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("\nRunning..\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");

  // Frame 150 is the tunnel: its scene covers the screen.
  int width = 0, height = 0;
  std::vector<std::uint32_t> tunnel = readCapture(work.file("shots/frame000150.png"), &width, &height);
  ASSERT_EQ(tunnel.size(), 76800u);
  int black = 0;
  for (std::uint32_t pixel : tunnel) black += pixel == 0;
  EXPECT_LT(black, 76800 / 10);

  // Escape goes down at frame 200; the show ends after the tunnel's eleven frames of fade-out,
  // the last of them black.
  int last = 190;
  while (std::filesystem::exists(work.file("shots/frame000" + std::to_string(last + 1) + ".png"))) ++last;
  EXPECT_GE(last, 211);
  EXPECT_LE(last, 230);
  std::vector<std::uint32_t> faded = readCapture(work.file("shots/frame000" + std::to_string(last) + ".png"), &width, &height);
  ASSERT_EQ(faded.size(), 76800u);
  for (std::uint32_t pixel : faded) ASSERT_EQ(pixel, 0u);
}

// The whole show, to the end of the city's fade-out. Under the sanitizers it runs for many
// minutes, so it runs in the plain build only.
TEST(Show, PlaysEveryStageToTheEnd) {
#if !defined(E2E_WHOLE_SHOW)
  GTEST_SKIP() << "the whole show runs in the build without sanitizers";
#endif
  TempDir work;
  linkData(work);
  std::filesystem::create_directory(work.path() / "shots");
  // One frame in each stage (the tunnel, credits, title, bump map, flower, flower picture and
  // city begin near frames 1, 2900, 6900, 7500, 9400, 13300 and 13800), then the last frames.
  ProgramRun run = runProgram(work, {"VDEMO_KEYS=enter@0-0 1@0-1", "VDEMO_CAPTURE=1500,5000,7200,8500,11000,13500,15500,17000-19000",
                                     "VDEMO_CAPTURE_DIR=" + (work.path() / "shots").string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  int width = 0, height = 0;
  for (int frame : {1500, 5000, 7200, 8500, 11000, 13500, 15500}) {
    std::vector<std::uint32_t> shown =
        readCapture(work.file("shots/frame" + std::string(6 - std::to_string(frame).size(), '0') + std::to_string(frame) + ".png"), &width, &height);
    ASSERT_EQ(shown.size(), 76800u) << frame;
    int lit = 0;
    for (std::uint32_t pixel : shown) lit += pixel != 0;
    EXPECT_GT(lit, 76800 / 4) << "frame " << frame;
  }
  int last = 17000;
  while (std::filesystem::exists(work.file("shots/frame0" + std::to_string(last + 1) + ".png"))) ++last;
  EXPECT_LT(last, 19000);
  std::vector<std::uint32_t> end = readCapture(work.file("shots/frame0" + std::to_string(last) + ".png"), &width, &height);
  ASSERT_EQ(end.size(), 76800u);
  for (std::uint32_t pixel : end) ASSERT_EQ(pixel, 0u);
}

}  // namespace
