// The window as a key source, on an X server of the test's own (Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/interrupts.h"
#include "pc/keyboardcontroller.h"
#include "pc/monitor.h"
#include "pc/ports.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace {

// Checks that a quit event sent to the window arrives at the keyboard interrupt as the press of
// Escape and that no release follows. The test installs its own handler, which puts each scan code
// into a shared array and counts it, then polls that count and looks at what came in. The earlier
// vector is saved first and put back at the end.
std::atomic<int> received{0};
std::atomic<std::uint8_t> bytes[64];

void recordingHandler() {
  int at = received.load(std::memory_order_relaxed);
  bytes[at % 64].store(static_cast<std::uint8_t>(pc::inp(0x60)), std::memory_order_relaxed);
  received.store(at + 1, std::memory_order_relaxed);
  // End of interrupt: a PC's interrupt controller holds back further keyboard interrupts until it
  // gets this, and a release code would then go unseen.
  pc::outp(0x20, 0x20);
}

std::vector<int> receivedBytes() {
  std::vector<int> seen;
  // Stops at 64, the size of the array; the count itself can run past it, since the handler wraps
  // its index.
  for (int i = 0; i < received.load() && i < 64; ++i) seen.push_back(bytes[i].load());
  return seen;
}

TEST(WindowKeys, ClosingTheWindowHoldsEscapeDown) {
  XServer server;
  SKIP_WITHOUT_X_SERVER(server);
  setenv("DISPLAY", server.displayName().c_str(), 1);
  TempDir directory;
  pc::monitorConfigure({pc::MonitorBackend::window, {}, directory.path().string()});
  std::string error;
  ASSERT_TRUE(pc::keyboardConfigure({"", false}, &error)) << error;
  pc::InterruptVector bios;
  pc::dpmiGetProtectedModeVector(pc::keyboardInterrupt, &bios);
  pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt,
                                 {pc::programCodeSelector, recordingHandler});

  std::vector<unsigned char> page(320 * 240 * 4, 0);
  pc::monitorGraphicsMode(
      {page.data(), static_cast<long>(page.size()), 320, 240, 1280, {32, 8, 16, 8, 8, 8, 0}});
  ASSERT_TRUE(pc::monitorWindowOpen());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  // After ten seconds without a byte the list stays empty and the comparison below fails, instead
  // of the test hanging.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Well past the hold of a window key: Escape is still down.
  std::this_thread::sleep_for(std::chrono::duration<double>(pc::windowHold * 5));
  // 0x01 is the press of Escape; its release would add 0x81.
  EXPECT_EQ(receivedBytes(), std::vector<int>{0x01});

  pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt, bios);
  pc::monitorTextMode();
  EXPECT_FALSE(pc::monitorWindowOpen());
}

}  // namespace
