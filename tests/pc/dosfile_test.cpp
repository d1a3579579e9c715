#include "pc/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/tempdir.h"

namespace {

// dosOpen on its own thread: its handle or -1, or -2 when it has not returned after `seconds`
// (then the FIFO that blocks it is opened from the other end, so that a failing test still ends).
int openWithin(const std::string& path, int flags, double seconds) {
  constexpr int running = -3;
  std::atomic<int> result{running};
  std::thread opener(
      [&] { result = pc::dosOpen(path.c_str(), flags, pc::dosPermitRead | pc::dosPermitWrite); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (result.load() == running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (result.load() != running) {
    opener.join();
    return result.load();
  }
  int otherEnd =
      open(path.c_str(), ((flags & 3) == pc::dosOpenReadOnly ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
  opener.join();
  if (otherEnd >= 0) close(otherEnd);
  if (result.load() >= 0) pc::dosClose(result.load());
  return -2;
}

TEST(DosFile, OnlyRegularFilesOpenAndNothingElseBlocks) {
  TempDir directory;
  std::string fifo = directory.file("song.xm");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string regular = directory.write("plain.gif", {1, 2, 3});
  std::filesystem::create_directory(directory.path() / "folder.jpg");
  std::filesystem::create_symlink(regular, directory.path() / "link.gif");
  const int reading = pc::dosOpenBinary | pc::dosOpenReadOnly;
  const int writing =
      pc::dosOpenBinary | pc::dosOpenReadWrite | pc::dosOpenCreate | pc::dosOpenTruncate;
  const struct {
    std::string path;
    int flags;
    bool opens;
  } cases[] = {
      {fifo, reading, false},
      {fifo, writing, false},
      {fifo, pc::dosOpenWriteOnly, false},
      {directory.file("folder.jpg"), reading, false},
      {"/dev/null", reading, false},
      {"/dev/zero", writing, false},
      {regular, reading, true},
      {directory.file("link.gif"), reading, true},
      {directory.file("new.bin"), writing, true},
      {directory.file("missing.bin"), reading, false},
  };
  for (const auto& each : cases) {
    int handle = openWithin(each.path, each.flags, 5.0);
    ASSERT_NE(handle, -2) << each.path << " blocked";
    EXPECT_EQ(handle >= 0, each.opens) << each.path << " " << each.flags;
    if (handle < 0) continue;
    // The handle blocks again like any file handle: a read of the whole file gets all of it.
    EXPECT_EQ(fcntl(handle, F_GETFL) & O_NONBLOCK, 0) << each.path;
    EXPECT_EQ(pc::dosClose(handle), 0);
  }
  struct stat info;
  ASSERT_EQ(stat(directory.file("new.bin").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
