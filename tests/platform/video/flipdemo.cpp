// Opens the card at 320 x 240 x 32, shows each of its pages in turn for HOLD refreshes, and goes
// back to text mode. Page p has colour TOP[p] above the middle and BOTTOM[p] below it, so that
// captures tell the pages (and which way up they are) apart. Exit status 0 when the card is
// back in text mode at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "flipcolours.h"
#include "pc/clock.h"
#include "pc/monitor.h"
#include "pc/vbecard.h"
#include "platform/screen.h"
#include "platform/vidcolor.h"
#include "platform/vidcontrol.h"

void FatalError(const char* message, int code) {
  std::fprintf(stderr, "%s code %d\n", message, code);
  std::exit(-1);
}

int main() {
  auto* screen = new CScreen;
  if (screen->setMode(320, 240, 32) != 0) {
    screen->close();
    delete screen;
    std::fprintf(stderr, "flipdemo: no 320 x 240 mode\n");
    return 1;
  }
  int pages = screen->video->pageCount;
  std::printf("flipdemo: %d pages\n", pages);
  std::vector<std::uint32_t> frame(320 * 240);
  for (int page = 0; page < pages; ++page) {
    std::fill(frame.begin(), frame.begin() + 320 * 120, flipTop(page));
    std::fill(frame.begin() + 320 * 120, frame.end(), flipBottom(page));
    screen->converter->convert(frame.data(), page);
  }
  for (int page = 0; page < pages; ++page) {
    for (int refresh = 0; refresh < flipHold; ++refresh) {
      screen->showPage(page);
      // Under the virtual clock showing a page is the refresh; under the real one, wait for it.
      if (pc::clockMode() == pc::ClockMode::real)
        std::this_thread::sleep_for(
            std::chrono::duration<double>(1000.0 / pc::monitorRefreshMilliHertz()));
    }
  }
  screen->close();
  delete screen;
  bool textMode = pc::vbeCardStatus().mode == 3 && !pc::monitorWindowOpen();
  std::printf("flipdemo: %s\n", textMode ? "back in text mode" : "still in graphics mode");
  return textMode ? 0 : 2;
}
