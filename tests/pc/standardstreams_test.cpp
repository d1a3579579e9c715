#include "pc/standardstreams.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool isDevNull(int fd) {
  struct stat info {
  }, null{};
  return fstat(fd, &info) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == null.st_rdev;
}

// Started with some of 0, 1 and 2 closed, each closed one is /dev/null afterwards, the open ones
// are left alone, and the next file opened gets a number of its own.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
  for (int closed : {0b001, 0b010, 0b100, 0b110, 0b111, 0b000}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0) _exit(10);
      // A pipe stands in for each open one, so that "left alone" can be seen.
      int kept = dup(pipeEnds[1]);
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd))
          close(fd);
        else
          dup2(kept, fd);
      }
      pc::openStandardStreams();
      for (int fd = 0; fd <= 2; ++fd) {
        bool closedBefore = closed & (1 << fd);
        if (closedBefore != isDevNull(fd)) _exit(20 + fd);
        if (fcntl(fd, F_GETFD) == -1) _exit(30 + fd);
      }
      int next = open("/dev/null", O_RDONLY);
      _exit(next > 2 ? 0 : 40);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << closed;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed " << closed;
  }
}

}  // namespace
