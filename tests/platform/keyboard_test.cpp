#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/keyboardcontroller.h"

namespace {

using Table = std::array<std::uint8_t, 256>;

// Copies the entries one load at a time, so the result is a consistent picture only while no keys
// are in flight, as after press.
Table table() {
  Table entries;
  for (int i = 0; i < 256; ++i) entries[i] = keyState[i].load(std::memory_order_relaxed);
  return entries;
}

int escape() { return escapePressed.load(std::memory_order_relaxed); }

// The keyboard sends `bytes`; they have all been handled when this returns.
void press(std::vector<std::uint8_t> bytes) {
  // A failed assertion returns from press alone: the calling test is marked failed but runs on.
  pc::keyboardSend(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(pc::keyboardWaitIdle(10));
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pc::keyboardConfigure({"", false}, &error));
    ASSERT_EQ(pc::dpmiGetProtectedModeVector(pc::keyboardInterrupt, &bios_), 0);
    escapePressed.store(0, std::memory_order_relaxed);
  }
  void TearDown() override {
    RemoveKeyboard();
    pc::clockReset(pc::ClockMode::real);
  }
  pc::InterruptVector bios_{};
};

TEST_F(Keyboard, EscapeStaysDownThroughTypematicRepeatsUntilItsRelease) {
  InstallKeyboard();
  press({0x01});
  EXPECT_EQ(escape(), 1);
  EXPECT_EQ(keyState[0x01].load(), 1);
  // Repeats are further press codes with no release between them. A release is the press code with
  // the top bit set: 0x81 ends 0x01.
  press({0x01, 0x01, 0x01, 0x02, 0x02, 0x02});
  EXPECT_EQ(escape(), 1);
  EXPECT_EQ(keyState[0x02].load(), 1);
  press({0x81});
  EXPECT_EQ(escape(), 0);
  EXPECT_EQ(keyState[0x01].load(), 0);
  EXPECT_EQ(keyState[0x02].load(), 1);
  press({0x82});
  EXPECT_EQ(table(), Table{});
}

TEST_F(Keyboard, PrefixedKeysSetBothEntriesAndThePrefixAloneChangesNothing) {
  InstallKeyboard();
  press({0xE0, 0x1D});  // right Ctrl
  EXPECT_EQ(keyState[0x1D].load(), 1);
  EXPECT_EQ(keyState[128 + 0x1D].load(), 1);
  press({0xE0, 0x9D});
  EXPECT_EQ(table(), Table{});

  // 0x61 is held so that 0xE1, which is 0x61 + 0x80, has an entry to clear below.
  press({0x61, 0x20, 0x3B});
  Table before = table();
  press({0xE0});
  EXPECT_EQ(table(), before);
  press({0x48});  // taken as prefixed: Up
  EXPECT_EQ(keyState[128 + 0x48].load(), 1);
  EXPECT_EQ(keyState[0x48].load(), 1);
  press({0xE1});  // not a prefix: the release of 0x61
  EXPECT_EQ(keyState[0x61].load(), 0);
  press({0xE0, 0xE0, 0xBB});  // a prefixed 0xE0 clears entry 0xE0 and stays a prefix
  EXPECT_EQ(keyState[0x3B].load(), 0);
  EXPECT_EQ(keyState[128 + 0x3B].load(), 0);
  EXPECT_EQ(keyState[0x20].load(), 1);
  EXPECT_EQ(escape(), 0);
}

// The prefix covers only the byte after it: a plain key that follows a prefixed one is plain.
TEST_F(Keyboard, ThePrefixLastsOneByte) {
  InstallKeyboard();
  press({0xE0, 0x1D, 0x2A});  // right Ctrl, then left Shift
  Table expected{};
  expected[0x1D] = expected[128 + 0x1D] = expected[0x2A] = 1;
  EXPECT_EQ(table(), expected);
  press({0xE0, 0x9D, 0x38});  // its release, then left Alt
  expected[0x1D] = expected[128 + 0x1D] = 0;
  expected[0x38] = 1;
  EXPECT_EQ(table(), expected);
}

TEST_F(Keyboard, InstallingTwiceKeepsTheTableAndRemovingPutsTheVectorBack) {
  InstallKeyboard();
  pc::InterruptVector installed;
  ASSERT_EQ(pc::dpmiGetProtectedModeVector(9, &installed), 0);
  EXPECT_EQ(installed.offset, KeyboardHandler);
  EXPECT_EQ(installed.selector, pc::programCodeSelector);
  press({0x1E, 0x01});
  InstallKeyboard();
  EXPECT_EQ(keyState[0x1E].load(), 1);

  RemoveKeyboard();
  pc::InterruptVector restored;
  ASSERT_EQ(pc::dpmiGetProtectedModeVector(9, &restored), 0);
  EXPECT_EQ(restored.offset, bios_.offset);
  EXPECT_EQ(restored.selector, bios_.selector);
  EXPECT_EQ(table(), Table{});
  EXPECT_EQ(escape(), 1);  // neither call touches the Escape flag
  press({0x81});
  EXPECT_EQ(escape(), 1);  // no handler any more

  keyState[5].store(1);
  RemoveKeyboard();
  EXPECT_EQ(keyState[5].load(), 1);
  ASSERT_EQ(pc::dpmiGetProtectedModeVector(9, &restored), 0);
  EXPECT_EQ(restored.offset, bios_.offset);
  keyState[5].store(0);
}

TEST_F(Keyboard, AKeyPressedBeforeInstallationDoesNotCount) {
  press({0x02});
  InstallKeyboard();
  EXPECT_EQ(keyState[2].load(), 0);
  RemoveKeyboard();

  // Scripted: 1 pressed and let go before, 2 still held when the handler comes.
  pc::clockReset(pc::ClockMode::virtualTime);
  std::string error;
  // Key 1 has scan code 2 and key 2 has scan code 3, hence the entries checked below.
  ASSERT_TRUE(pc::keyboardConfigure({"1@0-0 2@0-1", false}, &error)) << error;
  InstallKeyboard();
  ASSERT_TRUE(pc::keyboardWaitIdle(10));
  EXPECT_EQ(keyState[2].load(), 0);
  EXPECT_EQ(keyState[3].load(), 1);
}

}  // namespace
