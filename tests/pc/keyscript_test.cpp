/*
 * Feeds key scripts to the parser and asks which scan codes or characters have come due. An entry
 * names a key, the moment it goes down and the moment it comes up, in seconds or, with the suffix
 * f, in frames. Seconds and frame numbers are passed in by hand, so the tests wait for nothing.
 * The script remembers what it has handed out, dropped or taken, so the order of calls within a
 * test matters.
 */
#include "pc/keyscript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<pc::ScanCodes> due(pc::KeyScript& script, double now, long frame) {
  std::vector<pc::ScanCodes> codes;
  script.due(now, frame, &codes);
  return codes;
}

TEST(KeyScript, EntriesThatDoNotParseAreRefusedAndTheOldScriptKept) {
  const char* bad[] = {"escape",       "escape@1",       "nokey@0-1",   "escape@1-0.5",
                       "escape@2f-1f", "escape@1.5f-2f", "escape@-1-2", "0x100@0-1",
                       "0xe080@0-1",   "escape@0-1x",    "escape@0-",   "@0-1",
                       "escape@0-1 x"};
  pc::KeyScript script;
  std::string error;
  ASSERT_TRUE(script.parse("escape@1-2", &error));
  for (const char* text : bad) {
    error.clear();
    EXPECT_FALSE(script.parse(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Escape's make code shows that escape@1-2 outlived the refusals; its release waits for second
  // 2.
  EXPECT_EQ(due(script, 1, 0), (std::vector<pc::ScanCodes>{{0x01}}));

  const char* good[] = {"", " , ", "Esc@2s-300f", "0xe01d@0-1,0x1c@1-1", "space@0.5-.75s"};
  for (const char* text : good) EXPECT_TRUE(script.parse(text, &error)) << text << ": " << error;
}

TEST(KeyScript, PressesComeDueAtTheirSecondsOrFramesInScriptOrder) {
  pc::KeyScript script;
  std::string error;
  ASSERT_TRUE(script.parse("escape@1-2 a@10f-12f rctrl@1-1", &error)) << error;
  EXPECT_TRUE(due(script, 0.5, 0).empty());
  // rctrl@1-1 goes down and up at the same instant, so one call gives both.
  EXPECT_EQ(due(script, 1, 0), (std::vector<pc::ScanCodes>{{0x01}, {0xE0, 0x1D}, {0xE0, 0x9D}}));
  EXPECT_EQ(due(script, 1.5, 10), (std::vector<pc::ScanCodes>{{0x1E}}));
  EXPECT_EQ(due(script, 2, 11), (std::vector<pc::ScanCodes>{{0x81}}));
  EXPECT_TRUE(script.pending());
  EXPECT_EQ(due(script, 2, 12), (std::vector<pc::ScanCodes>{{0x9E}}));
  EXPECT_FALSE(script.pending());
  EXPECT_TRUE(due(script, 100, 100).empty());
}

TEST(KeyScript, APressLetGoBeforeTheHandlerIsLostAndOneStillHeldArrives) {
  pc::KeyScript script;
  std::string error;
  ASSERT_TRUE(script.parse("1@0-0 2@0-5 3@1-2", &error)) << error;
  // At second 3 the presses of 1 and 3 are over and vanish whole, make and release.
  script.dropExpired(3, 0);
  EXPECT_EQ(due(script, 3, 0), (std::vector<pc::ScanCodes>{{0x03}}));
  EXPECT_EQ(due(script, 5, 0), (std::vector<pc::ScanCodes>{{0x83}}));
  EXPECT_FALSE(script.pending());
}

TEST(KeyScript, CharactersAreTakenInOrderOfDuePressesAndNeverRaisedAgain) {
  pc::KeyScript script;
  std::string error;
  ASSERT_TRUE(script.parse("f1@0-0 4@5-6 enter@0-0 2@0-1", &error)) << error;
  EXPECT_EQ(script.takeCharacter(0, 0), '\r');  // F1 has no character and is passed over
  EXPECT_EQ(script.takeCharacter(0, 0), '2');
  EXPECT_EQ(script.takeCharacter(0, 0), -1);  // 4 is not due yet
  // Enter and 2 were used up as characters, so their codes no longer come.
  EXPECT_EQ(due(script, 5.5, 0), (std::vector<pc::ScanCodes>{{0x05}}));
  EXPECT_EQ(script.takeCharacter(6, 0), -1);
  EXPECT_EQ(due(script, 6, 0), (std::vector<pc::ScanCodes>{{0x85}}));
}

}  // namespace
