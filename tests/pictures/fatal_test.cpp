// Fatal decoding errors end the program through the JPEG library's error exit. These tests run the
// picture loader as a child process on bad files and look at how it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "support/childwait.h"
#include "support/tempdir.h"

// Runs the picture loader in a child process on files that are damaged, cut short or declare
// impossible sizes, because a fatal decoding error ends the whole process and would take the test
// program with it. Each test writes a file into a temporary directory, starts the loader on it and
// checks how the child ended and what it wrote to standard error. Exit status 1 is the expected
// error exit, 0 a decoded picture, possibly with a warning; a crash, a hang or a sanitizer report
// shows up as something else.
extern char** environ;

namespace {

// A sanitizer report must not pass for the error exit, whose status is 1.
constexpr int sanitizerStatus = 86;

// The defaults describe a failed run, so runLoader can return early without filling anything in.
struct Outcome {
  bool exited = false;  // false: killed by a signal or stopped after the time limit
  int status = -1;
  std::string messages;
};

std::vector<std::string> childEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    std::string entry = *variable;
    // The sanitizer variables are left out here and added again below, so that the child gets one
    // entry for each name.
    if (entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("UBSAN_OPTIONS=", 0) != 0)
      variables.push_back(entry);
  }
  // Keeps the caller's options and puts the exit code last, where it overrides an earlier one:
  // "detect_leaks=0" becomes "detect_leaks=0:exitcode=86", and an unset variable becomes just
  // "exitcode=86".
  auto withExitCode = [](const char* name) {
    const char* given = std::getenv(name);
    std::string value = given ? given : "";
    return std::string(name) + "=" + value + (value.empty() ? "" : ":") +
           "exitcode=" + std::to_string(sanitizerStatus);
  };
  variables.push_back(withExitCode("ASAN_OPTIONS"));
  variables.push_back(withExitCode("UBSAN_OPTIONS"));
  return variables;
}

Outcome runLoader(const std::string& mode, const std::string& path) {
  TempDir temp;
  std::string errorsPath = temp.file("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Standard error goes to a file, not a pipe, so a child with much to say cannot block while
  // nobody reads.
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> arguments = {PICTURELOAD, mode, path};
  std::vector<char*> argv;
  // These pointers refer to the strings in `arguments`, which must stay unchanged until the spawn;
  // the same goes for `variables` below. Both arrays need the closing null.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = childEnvironment();
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  Outcome outcome;
  int spawned = posix_spawn(&child, PICTURELOAD, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number on failure. The caller then sees exited == false, the same
  // as for a crash.
  if (spawned != 0) return outcome;
  int wait = 0;
  if (!waitForChild(child, 0, std::chrono::seconds(20), &wait)) return outcome;
  outcome.exited = WIFEXITED(wait);
  // WEXITSTATUS has a meaning only after a normal exit; a child killed by a signal keeps -1, but
  // its messages are still read.
  outcome.status = outcome.exited ? WEXITSTATUS(wait) : -1;
  auto bytes = temp.read("stderr");
  outcome.messages.assign(bytes.begin(), bytes.end());
  return outcome;
}

// The same JPEG declaring another size in its frame header: its data then ends long before the
// picture.
std::vector<unsigned char> declaringSize(std::vector<unsigned char> jpeg, int width, int height) {
  // Looks for the first baseline (C0) or progressive (C2) frame header. Two length bytes and one
  // precision byte follow the marker, so height starts at i + 5 and width at i + 7, high byte
  // first: a height of 64272 is stored as FB 10. Adding 9 to i, rather than subtracting it from
  // the size, keeps the bound right for very short input.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[i + 8] = static_cast<unsigned char>(width);
      break;
    }
  }
  return jpeg;
}

std::vector<unsigned char> smallJpeg(bool progressive) {
  return jpegEncode(16, 16, photoSamples(16, 16, 1),
                    {.progressive = progressive, .colorSpace = JCS_GRAYSCALE});
}

// A GIF whose data codes `count` indices one by one, declaring width x height.
std::vector<unsigned char> gifOfCodes(int width, int height, int count) {
  // Table bits of 1 mean four colours, hence 12 palette bytes, and the noise uses indices 0 to 3
  // to match. The code stream has its end code and closing block whatever the declared size, so it
  // is well formed and merely too short.
  return GifBuilder()
      .start(2, 2, 1)
      .colors(std::vector<unsigned char>(12, 7))
      .image(width, height)
      .codes(2, literalCodes(noiseImage(count, 1, 4).indices, 2, true))
      .data;
}

std::vector<unsigned char> validGif(int code, bool interlaced) {
  // Neither 37 nor 29 is a multiple of 8, so the interlace passes have unequal numbers of rows.
  return giflibEncode(patternImage(37, 29, 1 << code), {.interlaced = interlaced, .comment = true});
}

TEST(FatalErrors, EndThroughTheErrorExitWithTheLibraryMessage) {
  TempDir temp;
  // A common beginning with screen, palette and descriptor. Cases append to a copy of it, so their
  // bytes do not pile up.
  auto image = GifBuilder().start(2, 2, 1).colors(std::vector<unsigned char>(12, 7)).image(2, 2);
  struct Case {
    const char* name;
    const char* mode;
    std::vector<unsigned char> bytes;
    const char* message;
  } cases[] = {
      {"empty JPEG stream", "jpeg", {}, "Empty input file\n"},
      {"JPEG marker then nothing",
       "load",
       {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0},
       // Padded with an end marker after one warning, the stream then has no image.
       "Premature end of JPEG file\nJPEG datastream contains no image\n"},
      {"code size 1", "load", GifBuilder(image).codes(1, {{2, 2}, {3, 2}}).data,
       "Bogus GIF codesize 1\n"},
      {"code size 12", "load", GifBuilder(image).codes(12, {{4096, 13}}).data,
       "Bogus GIF codesize 12\n"},
      {"trailer before the image", "load",
       GifBuilder()
           .start(2, 2, 1)
           .colors(std::vector<unsigned char>(12, 7))
           .comment("x")
           .trailer()
           .data,
       "Too few images in GIF file\n"},
      {"header only", "load", GifBuilder().raw({'G', 'I', 'F', '8', '9', 'a'}).data,
       "Premature end of input file\n"},
      {"short header", "gif", GifBuilder().raw({'G', 'I', 'F', '8'}).data, "Not a GIF file\n"},
      {"no GIF signature", "gif", GifBuilder().raw({'P', 'N', 'G', '8', '9', 'a', 0, 0}).data,
       "Not a GIF file\n"},
      {"cut in the descriptor", "load", GifBuilder().start(2, 2, -1).raw({0x2C, 0, 0, 0}).data,
       "Premature end of input file\n"},
      {"image too large", "load",
       GifBuilder()
           .start(2, 2, 1)
           .colors(std::vector<unsigned char>(12, 7))
           .image(65535, 65535)
           .codes(2, {{4, 3}})
           .data,
       "Insufficient memory (case 10)\n"},
      // Far more pixels than the data could code, or than any picture may have.
      {"GIF of 150 bytes declaring 65535 x 8191", "load", gifOfCodes(65535, 8191, 100),
       "Insufficient memory (case 10)\n"},
      {"GIF past 4096 x 4096", "load", gifOfCodes(4096, 4097, 3000),
       "Insufficient memory (case 10)\n"},
      {"JPEG of 500 bytes declaring 6144 x 64272", "load",
       declaringSize(smallJpeg(false), 6144, 64272), "Insufficient memory (case 10)\n"},
      {"progressive JPEG past 4096 x 4096", "load", declaringSize(smallJpeg(true), 4097, 4096),
       "Insufficient memory (case 10)\n"},
      {"cut after the screen", "load", GifBuilder().start(2, 2, -1).data,
       "Premature end of input file\n"},
      {"cut in a data block", "load",
       [&] {
         auto bytes = GifBuilder(image).codes(2, literalCodes({0, 1, 2, 3}, 2, true)).data;
         // The codes take 20 bits, so the block is a count of 3, three bytes and a closing zero.
         // Dropping two bytes leaves the count promising one byte more than the file holds.
         bytes.resize(bytes.size() - 2);
         return bytes;
       }(),
       "Premature end of input file\n"},
  };
  for (const auto& c : cases) {
    std::string path = temp.write("case.bin", c.bytes);
    Outcome outcome = runLoader(c.mode, path);
    ASSERT_TRUE(outcome.exited) << c.name;
    EXPECT_EQ(outcome.status, 1) << c.name << ": " << outcome.messages;
    // The whole output is compared, so an extra warning line fails the case too.
    EXPECT_EQ(outcome.messages, c.message) << c.name;
  }
}

TEST(FatalErrors, ValidFilesLoadInTheChildToo) {
  TempDir temp;
  std::string gif = temp.write("ok.gif", validGif(5, true));
  Outcome outcome = runLoader("load", gif);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.messages, "");

  // Data that ends long before a picture it could still have coded: the rest is padding.
  struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;
  } cut[] = {
      {"GIF of 4096 x 4096", gifOfCodes(4096, 4096, 2000), "Premature end of GIF image\n"},
      {"JPEG of 256 x 256", declaringSize(smallJpeg(false), 256, 256),
       "Corrupt JPEG data: premature end of data segment\n"},
  };
  // These must exit with 0 and leave only a warning. 4096 x 4096 is the largest size let through:
  // one more row is a fatal error in the first test's table.
  for (const auto& c : cut) {
    outcome = runLoader("load", temp.write("cut.bin", c.bytes));
    EXPECT_TRUE(outcome.exited) << c.name;
    EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.messages;
    EXPECT_EQ(outcome.messages, c.message) << c.name;
  }
}

// Truncated and bit-flipped GIFs: every run ends with a picture or through the error exit.
TEST(FatalErrors, DamagedGifsEndInAPictureOrTheErrorExit) {
  TempDir temp;
  // The fixed seed makes the case numbers in failure messages stand for the same bytes on each
  // run.
  std::mt19937 random(11);
  std::vector<std::vector<unsigned char>> damaged;
  for (auto [code, interlaced] : {std::pair{2, false}, {8, true}, {5, false}}) {
    auto file = validGif(code, interlaced);
    // The cut length runs from 0 to one less than the file size, so an empty file can occur but
    // never the whole one.
    for (int i = 0; i < 24; ++i)
      damaged.emplace_back(file.begin(), file.begin() + random() % file.size());
    for (int i = 0; i < 40; ++i) {
      auto flipped = file;
      // One to three flips; two may hit the same bit and cancel out, which just leaves a file that
      // loads.
      for (int flips = 1 + random() % 3; flips > 0; --flips)
        flipped[random() % flipped.size()] ^= 1 << random() % 8;
      damaged.push_back(flipped);
    }
  }
  int pictures = 0, errorExits = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    std::string path = temp.write("damaged.gif", damaged[i]);
    Outcome outcome = runLoader("gif", path);
    ASSERT_TRUE(outcome.exited) << "case " << i << ": crashed or hung";
    // Statuses 2 and 3 of the loader fail here as well, as does the 86 of a sanitizer report.
    ASSERT_TRUE(outcome.status == 0 || outcome.status == 1)
        << "case " << i << ": " << outcome.messages;
    if (outcome.status == 1) {
      // An error exit has to say why. Messages beside a picture are not checked, since a damaged
      // file may decode with warnings.
      EXPECT_FALSE(outcome.messages.empty()) << "case " << i;
      ++errorExits;
    } else {
      ++pictures;
    }
  }
  // Both endings must occur, or a loader that rejects everything, or accepts everything, would
  // pass the loop.
  EXPECT_GT(pictures, 0);
  EXPECT_GT(errorExits, 0);
}

}  // namespace
