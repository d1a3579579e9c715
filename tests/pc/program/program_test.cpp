// The program as a new user runs it, on the virtual clock, where the stand-ins meet what they must
// refuse or report. Every run has a time-out: a hang fails the test instead of stalling it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/programrun.h"
#include "support/tempdir.h"

namespace {

// The program in `workDir` with no display and no sound, and `input` on standard input; a run
// that has not ended after five minutes is killed (status 124).
ProgramRun runProgram(const TempDir& workDir, const std::vector<std::string>& settings,
                      const std::string& input = "") {
  return runProgramIn(
      workDir,
      "timeout -k 10 300 env -u DISPLAY -u WAYLAND_DISPLAY VDEMO_CLOCK=virtual VDEMO_SOUND=none",
      settings, PROGRAM, input);
}

void linkData(const TempDir& workDir) {
  std::filesystem::create_directory_symlink(DATA_DIR, workDir.path() / "data");
}

// Escape down in the tunnel from frame 5, through its fade-out: the show ends near frame 17.
const std::string quickShow = "VDEMO_KEYS=enter@0-0 1@0-1 escape@5f-40f";

TEST(Program, WithoutAUsableVideoModeItEndsAfterLoadingWithTheReason) {
  for (const char* card : {"VDEMO_VBE_MODES=0x101=640x480x8", "VDEMO_VBE_MEMORY=64"}) {
    TempDir work;
    linkData(work);
    ProgramRun run = runProgram(work, {"VDEMO_DISPLAY=headless", quickShow, card});
    EXPECT_EQ(run.status, 255) << card << "\n" << run.err;
    EXPECT_NE(run.out.find("\nRunning..\n"), std::string::npos) << card;
    EXPECT_EQ(
        run.err,
        "no 320 x 240 video mode with a linear frame buffer at 32, 24, 16 or 15 bits code 1\n")
        << card;
  }
}

TEST(Program, AFifoInPlaceOfADataFileIsAMissingFile) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"kelvora.xm", "missing sound file code 0\n"},
      {"ts24.prj", "Missing file code 0\n"},
  };
  for (const auto& each : cases) {
    TempDir work;
    std::filesystem::copy(DATA_DIR, work.path() / "data", std::filesystem::copy_options::recursive);
    std::filesystem::path fifo = work.path() / "data" / each.file;
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ProgramRun run = runProgram(work, {"VDEMO_DISPLAY=headless", quickShow});
    EXPECT_EQ(run.status, 255) << each.file;
    EXPECT_EQ(run.err, each.message) << each.file;
  }
}

TEST(Program, ACaptureThatCannotBeWrittenIsToldWithItsReasonAndFailsTheRun) {
  TempDir work;
  linkData(work);
  std::string missing = work.file("missing");
  ProgramRun run = runProgram(work, {"VDEMO_DISPLAY=headless", quickShow, "VDEMO_CAPTURE=3,9",
                                     "VDEMO_CAPTURE_DIR=" + missing});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "vdemo: cannot write capture " + missing +
                         "/frame000003.png: No such file or directory\n" +
                         "vdemo: cannot write capture " + missing +
                         "/frame000009.png: No such file or directory\n");

  // A capture list too large to be a list of frames is ignored, and the run goes on.
  run =
      runProgram(work, {"VDEMO_DISPLAY=headless", quickShow, "VDEMO_CAPTURE=99999999999999999999"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vdemo: ignoring VDEMO_CAPTURE=\"99999999999999999999\"\n");
}

TEST(Program, WithoutADisplayItSaysOnceThatTheShowRunsWithoutAPicture) {
  TempDir work;
  linkData(work);
  ProgramRun run = runProgram(work, {quickShow});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "vdemo: no display found: the show runs to its end without a picture (a few minutes); "
            "Escape ends it sooner\n");
}

TEST(Program, KeysComeFromAPipe) {
  // Enter for the set-up screen and 1 for the question, typed into a pipe; the script only ends
  // the show early.
  TempDir work;
  linkData(work);
  ProgramRun run = runProgram(work, {"VDEMO_DISPLAY=headless", "VDEMO_KEYS=escape@5f-40f"}, "\r1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Use mipmapping?"), std::string::npos);
  EXPECT_NE(run.out.find("\nRunning..\n"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
