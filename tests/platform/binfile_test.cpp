/*
 * Runs sbinfile against real files in a temporary directory, and abinfile as a window onto such a
 * stream. OpenFile writes the starting bytes and opens the stream; the tests then read, write,
 * seek and resize, and often close the stream and read the file back to see what reached the disk.
 * Where the number of runtime calls matters, the tests compare the process-wide counters of
 * pc::dosCallCounts before and after.
 */
#include "platform/binfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "pc/dosfile.h"
#include "support/tempdir.h"

namespace {

// Members are destroyed in reverse order, so the stream goes before the directory that holds its
// file. Mode 0 opens for reading only; opened keeps the result of open for the test to check.
struct OpenFile {
  explicit OpenFile(const std::vector<unsigned char>& bytes, int mode = 0) {
    path = dir.write("file.bin", bytes);
    opened = stream.open(path.c_str(), mode);
  }
  TempDir dir;
  std::string path;
  sbinfile stream;
  int opened;
};

TEST(DiskFile, EmptyFileReadsZeros) {
  OpenFile file({});
  ASSERT_EQ(file.opened, 1);
  EXPECT_EQ(file.stream.flags, binfile::readable | binfile::seekable);
  EXPECT_EQ(file.stream.getSize(), 0);
  EXPECT_EQ(file.stream.atEnd(), 1);
  EXPECT_EQ(file.stream.getDword(), 0u);
  // Starting from 7 shows that the failed read really stores 0 in ok.
  int ok = 7;
  EXPECT_EQ(file.stream.readDword(&ok), 0u);
  EXPECT_EQ(ok, 0);
}

TEST(DiskFile, SeeksClampToTheFile) {
  OpenFile file({1, 2});
  struct {
    int target, expected;
  } cases[] = {{-5, 0}, {12, 2}, {1, 1}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(file.stream.seek(c.target), c.expected) << c.target;
  EXPECT_EQ(file.stream.seekFromEnd(-4), 0);
  EXPECT_EQ(file.stream.seekFromEnd(-1), 1);
  // From position 1 the target would be 6, which is cut to the file size of 2.
  EXPECT_EQ(file.stream.seekRelative(5), 2);
  // Deltas far past either end saturate instead of overflowing.
  EXPECT_EQ(file.stream.seekRelative(INT_MAX), 2);
  EXPECT_EQ(file.stream.seekFromEnd(INT_MAX), 2);
  EXPECT_EQ(file.stream.seekRelative(INT_MIN), 0);
  EXPECT_EQ(file.stream.seekFromEnd(INT_MIN), 0);
}

TEST(DiskFile, SeekToTheCurrentPositionMakesNoRuntimeCall) {
  OpenFile file({1, 2, 3, 4});
  file.stream.seek(2);
  // The counters run on across tests, so only the difference from this value means anything.
  long seeks = pc::dosCallCounts().seeks;
  EXPECT_EQ(file.stream.seek(2), 2);
  EXPECT_EQ(pc::dosCallCounts().seeks, seeks);
  file.stream.seek(3);
  EXPECT_EQ(pc::dosCallCounts().seeks, seeks + 1);
}

TEST(DiskFile, TypedReadsAreLittleEndianAndShortReadsKeepLowBytes) {
  OpenFile file({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
  EXPECT_EQ(file.stream.getDword(), 0x04030201u);
  EXPECT_EQ(file.stream.getWord(), 0x0605u);
  // Only one of the word's two bytes is left; it lands in the low byte and the high byte is 0.
  EXPECT_EQ(file.stream.getWord(), 0x07u);
  EXPECT_EQ(file.stream.getPosition(), 7);
  EXPECT_EQ(file.stream.atEnd(), 1);
  file.stream.seek(5);
  int ok = 1;
  // Two bytes remain at position 5, so the value is built from 06 and 07 and ok reports the short
  // read.
  EXPECT_EQ(file.stream.readDword(&ok), 0x0706u);
  EXPECT_EQ(ok, 0);
  file.stream.seek(0);
  EXPECT_EQ(file.stream.readByte(&ok), 1u);
  EXPECT_EQ(ok, 1);
}

TEST(DiskFile, ReadOnlyStreamRefusesWritesAndResizes) {
  OpenFile file({9, 8, 7});
  EXPECT_EQ(file.stream.write("xy", 2), 0);
  EXPECT_EQ(file.stream.writeByte(1), 0);
  // The return value is the size the file has afterwards, here the unchanged 3.
  EXPECT_EQ(file.stream.setSize(1), 3);
  file.stream.close();
  EXPECT_EQ(file.dir.read("file.bin"), (std::vector<unsigned char>{9, 8, 7}));
}

TEST(DiskFile, PutsWriteLowByteFirstAndGrowTheFile) {
  OpenFile file({}, 1);
  ASSERT_EQ(file.opened, 1);
  EXPECT_EQ(file.stream.flags, 15);
  // 258 is 0x0102 and is stored as 2, 1; putByte keeps the low 8 bits of 0x1FF. That makes 2 + 4 +
  // 1 = 7 bytes.
  file.stream.putWord(258).putDword(0x0A0B0C0D).putByte(0x1FF);
  EXPECT_EQ(file.stream.getSize(), 7);
  EXPECT_EQ(file.stream.writeDword(-1), 1);
  file.stream.close();
  EXPECT_EQ(file.dir.read("file.bin"), (std::vector<unsigned char>{2, 1, 0x0D, 0x0C, 0x0B, 0x0A,
                                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(DiskFile, SetSizeCutsTheFileAndKeepsThePositionInside) {
  OpenFile file({1, 2, 3, 4, 5, 6}, 1);
  // Position 5 lies past the new end, so the cut moves it to 2 and the next write appends there.
  file.stream.seek(5);
  EXPECT_EQ(file.stream.setSize(2), 2);
  EXPECT_EQ(file.stream.getPosition(), 2);
  EXPECT_EQ(file.stream.write("z", 1), 1);
  file.stream.close();
  EXPECT_EQ(file.dir.read("file.bin"), (std::vector<unsigned char>{1, 2, 'z'}));
}

TEST(DiskFile, OpenModes) {
  TempDir dir;
  std::string existing = dir.write("old.bin", {1, 2, 3});
  std::string fresh = dir.file("new.bin");
  sbinfile stream;

  long opens = pc::dosCallCounts().opens;
  // Modes outside 0 to 3 are turned down before any runtime call, as the unchanged open count
  // shows.
  EXPECT_EQ(stream.open(existing.c_str(), 4), 0);
  EXPECT_EQ(stream.open(existing.c_str(), -1), 0);
  EXPECT_EQ(pc::dosCallCounts().opens, opens);
  EXPECT_EQ(stream.flags, 0);

  // Modes 0 and 1 need an existing file, while mode 3 refuses one.
  EXPECT_EQ(stream.open(fresh.c_str(), 0), 0);
  EXPECT_EQ(stream.open(fresh.c_str(), 1), 0);
  EXPECT_EQ(stream.open(existing.c_str(), 3), 0);
  EXPECT_EQ(stream.flags, 0);

  // Mode 2 empties an existing file. The stream is still open on it when the next open moves it to
  // the new file.
  ASSERT_EQ(stream.open(existing.c_str(), 2), 1);
  EXPECT_EQ(stream.getSize(), 0);
  ASSERT_EQ(stream.open(fresh.c_str(), 3), 1);
  EXPECT_EQ(stream.flags, 15);
  stream.close();
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(DiskFile, ClosedStreamAnswersHarmlessly) {
  sbinfile stream;
  char byte;
  EXPECT_EQ(stream.read(&byte, 1), 0);
  EXPECT_EQ(stream.write(&byte, 1), 0);
  EXPECT_EQ(stream.seek(3), 0);
  EXPECT_EQ(stream.setSize(3), 0);
  stream.close();
}

TEST(DiskFile, DosPathsUseBackslashes) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data" / "tunnel");
  dir.write("data/tunnel/ds00.gif", {'G', 'I', 'F'});
  // The relative path is resolved against the process's working directory, which must be put back
  // for the tests that follow.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  sbinfile stream;
  EXPECT_EQ(stream.open(".\\data\\tunnel\\ds00.gif", 0), 1);
  EXPECT_EQ(stream.getSize(), 3);
  stream.close();
  std::filesystem::current_path(previous);

  char host[8];
  EXPECT_EQ(pc::dosHostPath("a\\b", host, sizeof host), 1);
  EXPECT_STREQ(host, "a/b");
  // Eight characters and the terminator need 9 bytes, one more than the buffer has.
  EXPECT_EQ(pc::dosHostPath("abcdefgh", host, sizeof host), 0);
}

TEST(WindowStream, ReadsItsWindowOfTheParent) {
  OpenFile file({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  abinfile window;
  // The window covers parent bytes 3 to 6, and its positions count from its own start: seeks clamp
  // to 0 and 4, and position 2 reads parent bytes 5 and 6.
  window.parent = &file.stream;
  window.start = 3;
  window.size = 4;
  window.flags = binfile::readable | binfile::seekable;
  unsigned char bytes[8] = {};
  EXPECT_EQ(window.read(bytes, 8), 4);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), (std::vector<unsigned char>{3, 4, 5, 6}));
  EXPECT_EQ(window.read(bytes, 1), 0);
  EXPECT_EQ(window.seek(-2), 0);
  EXPECT_EQ(window.seek(9), 4);
  window.seek(2);
  EXPECT_EQ(window.getWord(), 0x0605u);
  EXPECT_EQ(window.write(bytes, 1), 0);
}

}  // namespace
