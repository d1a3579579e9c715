/*
 * Drives the keyboard controller from the test's thread and watches what an interrupt handler
 * receives on the controller's thread. Bytes come from send or from a key script; for each one the
 * controller raises interrupt 9, the handler reads port 0x60, and writing 0x20 to port 0x20 ends
 * the interrupt and lets the next byte through. Tests wait with keyboardWaitIdle or poll atomics
 * before they compare the recorded bytes. The fixture saves the BIOS vector and puts it back, so
 * that each test starts without a program handler.
 */
#include "pc/keyboardcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pc/clock.h"
#include "pc/dpmi.h"
#include "pc/interrupts.h"
#include "pc/monitor.h"
#include "pc/ports.h"

namespace {

// What the recording handler saw; it runs on the controller's thread.
std::atomic<int> received{0};
std::atomic<std::uint8_t> bytes[64];
// When false, the handler leaves its interrupt open and the test ends it from its own thread.
std::atomic<bool> endsInterrupt{true};

// Interrupts are handled one at a time, so a plain load and store can advance the count.
void recordingHandler() {
  int at = received.load(std::memory_order_relaxed);
  bytes[at % 64].store(static_cast<std::uint8_t>(pc::inp(0x60)), std::memory_order_relaxed);
  received.store(at + 1, std::memory_order_relaxed);
  if (endsInterrupt.load(std::memory_order_relaxed)) pc::outp(0x20, 0x20);
}

// Call it while the handler is at rest: after keyboardWaitIdle, or after a monitorDisplayStart
// that has raised its keys.
std::vector<std::uint8_t> recorded() {
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < received.load(std::memory_order_relaxed); ++i)
    seen.push_back(bytes[i].load(std::memory_order_relaxed));
  return seen;
}

// Polls every millisecond and gives up after ten seconds. The condition is a plain function
// pointer, so a lambda passed here cannot capture; that is why the flags it reads are globals.
bool eventually(bool (*condition)()) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition())
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Returns without waiting for the bytes to be handled.
void send(std::vector<std::uint8_t> sequence) {
  pc::keyboardSend(sequence.data(), static_cast<int>(sequence.size()));
}

class KeyboardController : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pc::keyboardConfigure({"", false}, &error));
    // Read before a test can install its own handler, so this is the vector to restore.
    ASSERT_EQ(pc::dpmiGetProtectedModeVector(pc::keyboardInterrupt, &bios_), 0);
    received.store(0, std::memory_order_relaxed);
    endsInterrupt.store(true, std::memory_order_relaxed);
  }
  void TearDown() override {
    // Ends an interrupt that a failed test may have left open; with one pending, the controller
    // would never become idle.
    pc::outp(0x20, 0x20);
    pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt, bios_);
    EXPECT_TRUE(pc::keyboardWaitIdle(10));
  }
  void install() {
    ASSERT_EQ(pc::dpmiSetProtectedModeVector(pc::keyboardInterrupt,
                                             {pc::programCodeSelector, recordingHandler}),
              0);
  }
  pc::InterruptVector bios_{};
};

TEST_F(KeyboardController, VectorNineStartsWithTheBiosRoutineAndTakesOnlyCodeSelectors) {
  EXPECT_EQ(bios_.selector, pc::hostCodeSelector);
  EXPECT_NE(bios_.offset, nullptr);
  pc::InterruptVector other;
  EXPECT_EQ(pc::dpmiGetProtectedModeVector(8, &other), pc::dpmiInvalidValue);
  EXPECT_EQ(pc::dpmiSetProtectedModeVector(8, {pc::programCodeSelector, recordingHandler}),
            pc::dpmiInvalidValue);
  EXPECT_EQ(pc::dpmiSetProtectedModeVector(9, {pc::programCodeSelector, nullptr}),
            pc::dpmiInvalidValue);
  // A bad selector has an error code of its own, apart from that for a null offset.
  EXPECT_EQ(pc::dpmiSetProtectedModeVector(9, {0x1234, recordingHandler}), pc::dpmiInvalidSelector);
  install();
  pc::InterruptVector now;
  ASSERT_EQ(pc::dpmiGetProtectedModeVector(9, &now), 0);
  EXPECT_EQ(now.selector, pc::programCodeSelector);
  EXPECT_EQ(now.offset, recordingHandler);
}

TEST_F(KeyboardController, BytesWithoutTheProgramsHandlerGoNowhere) {
  send({0x02, 0x82});
  EXPECT_TRUE(pc::keyboardWaitIdle(10));
  EXPECT_EQ(pc::inp(0x60), 0x82u);  // the BIOS routine took them
  install();
  send({0x03});
  EXPECT_TRUE(pc::keyboardWaitIdle(10));
  // Installing a handler does not replay the bytes the BIOS routine has already taken.
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03}));
}

TEST_F(KeyboardController, TheNextByteComesOnlyAfterTheEndOfInterrupt) {
  endsInterrupt.store(false, std::memory_order_relaxed);
  install();
  send({0xE0, 0x1D});
  send({0x02});
  ASSERT_TRUE(eventually([] { return received.load(std::memory_order_relaxed) == 1; }));
  // The open interrupt holds back the rest of the first sequence and all of the second, so this
  // short wait must time out.
  EXPECT_FALSE(pc::keyboardWaitIdle(0.05));
  EXPECT_EQ(received.load(std::memory_order_relaxed), 1);
  EXPECT_EQ(pc::inp(0x60), 0xE0u);
  pc::outp(0x20, 0x20);
  ASSERT_TRUE(eventually([] { return received.load(std::memory_order_relaxed) == 2; }));
  // Set before the second byte's interrupt is ended, so that the handler ends the third one itself
  // and the queue can drain.
  endsInterrupt.store(true, std::memory_order_relaxed);
  pc::outp(0x20, 0x20);
  EXPECT_TRUE(pc::keyboardWaitIdle(10));
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0xE0, 0x1D, 0x02}));
}

std::atomic<bool> slowStarted{false};
std::atomic<bool> slowFinished{false};

void slowHandler() {
  slowStarted.store(true, std::memory_order_relaxed);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pc::inp(0x60);
  slowFinished.store(true, std::memory_order_relaxed);
  pc::outp(0x20, 0x20);
}

TEST_F(KeyboardController, ChangingTheVectorWaitsForTheHandlerThatRuns) {
  slowStarted.store(false, std::memory_order_relaxed);
  slowFinished.store(false, std::memory_order_relaxed);
  ASSERT_EQ(pc::dpmiSetProtectedModeVector(9, {pc::programCodeSelector, slowHandler}), 0);
  send({0x1E});
  ASSERT_TRUE(eventually([] { return slowStarted.load(std::memory_order_relaxed); }));
  // Must not return while slowHandler is still in its 50 ms sleep: once the vector is changed, a
  // program may rely on its old handler being finished.
  ASSERT_EQ(pc::dpmiSetProtectedModeVector(9, bios_), 0);
  EXPECT_TRUE(slowFinished.load(std::memory_order_relaxed));
}

// Under the virtual clock, what a frame makes due is raised inside that frame's display start.
TEST_F(KeyboardController, ScriptedPressesArriveWithTheirFramesAndOnlyIfStillHeldAtInstallation) {
  pc::clockReset(pc::ClockMode::virtualTime);
  pc::monitorConfigure({pc::MonitorBackend::headless, {}, "."});
  long frame = pc::monitorFrameCount();
  // Frame numbers are relative because the count runs on across tests. With a count of 10 the
  // script is "1@0-0 2@0-13f escape@12f-13f": frame 11 raises nothing, 12 presses escape (0x01),
  // 13 releases both keys.
  std::string script = "1@0-0 2@0-" + std::to_string(frame + 3) + "f escape@" +
                       std::to_string(frame + 2) + "f-" + std::to_string(frame + 3) + "f";
  std::string error;
  ASSERT_TRUE(pc::keyboardConfigure({script, false}, &error)) << error;
  install();
  EXPECT_TRUE(pc::keyboardWaitIdle(10));
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03}));  // 1 went down and up before

  std::vector<unsigned char> pixels(4 * 2 * 2, 0);
  pc::DisplayedImage image{pixels.data(),          static_cast<long>(pixels.size()), 2, 2, 8,
                           {32, 8, 16, 8, 8, 8, 0}};
  pc::monitorDisplayStart(image);
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03}));
  pc::monitorDisplayStart(image);
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03, 0x01}));
  pc::monitorDisplayStart(image);
  // A release is the press code with bit 7 set, so 0x03 becomes 0x83; releases due in the same
  // frame keep the script's order.
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03, 0x01, 0x83, 0x81}));
  pc::clockReset(pc::ClockMode::real);
}

TEST_F(KeyboardController, TheSetUpScreenTakesScriptedKeysAsCharactersBeforeInstallation) {
  pc::clockReset(pc::ClockMode::virtualTime);
  std::string error;
  ASSERT_TRUE(pc::keyboardConfigure({"o@0-0 enter@0-0 2@0-1", false}, &error)) << error;
  EXPECT_EQ(pc::keyboardScriptCharacter(), 'o');
  EXPECT_EQ(pc::keyboardScriptCharacter(), '\r');
  install();
  EXPECT_TRUE(pc::keyboardWaitIdle(10));
  // The two keys read as characters are gone; only 2, still held, reaches the handler.
  EXPECT_EQ(recorded(), (std::vector<std::uint8_t>{0x03}));
  EXPECT_EQ(pc::keyboardScriptCharacter(), -1);
  pc::clockReset(pc::ClockMode::real);
}

TEST_F(KeyboardController, ABadScriptIsRefused) {
  std::string error;
  EXPECT_FALSE(pc::keyboardConfigure({"escape@soon", false}, &error));
  // The message quotes the word that could not be read.
  EXPECT_NE(error.find("escape@soon"), std::string::npos);
}

}  // namespace
