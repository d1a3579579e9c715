#include "pc/standardstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

void openStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return;  // nothing else to stand in for it
    // The lowest free number is taken, which is `fd` when the ones below it are open.
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

namespace {

// First of all initialisers, before anything opens a file. The programs link this file as an
// object of its own, since nothing in them calls it.
__attribute__((constructor(101))) void standardStreamsFirst() { openStandardStreams(); }

}  // namespace

}  // namespace pc
