/*
 * Compares the key table's answers with known set 1 scan codes. Keys are looked up by window usage
 * number, character, name or scan code; a lookup that finds nothing returns null. The key found
 * then gives its make codes, its release codes and whether it repeats while held.
 */
#include "pc/scancodes.h"

#include <gtest/gtest.h>

namespace {

struct UsageCase {
  int usage;
  pc::ScanCodes make;
  pc::ScanCodes release;
};

TEST(ScanCodes, WindowKeysSendSetOneCodesWithThePrefixForEnhancedKeys) {
  // A release is the make code with bit 7 set, so 0x1C becomes 0x9C, and the 0xE0 prefix stays as
  // it is. Print Screen sends two prefixed codes and releases them in reverse order. Pause sends
  // its whole sequence on the press, so its release is empty and it does not repeat.
  const UsageCase cases[] = {
      {0x29, {0x01}, {0x81}},                                      // Escape
      {0x1E, {0x02}, {0x82}},                                      // 1
      {0x1F, {0x03}, {0x83}},                                      // 2
      {0x04, {0x1E}, {0x9E}},                                      // A
      {0x28, {0x1C}, {0x9C}},                                      // Enter
      {0xE0, {0x1D}, {0x9D}},                                      // left Ctrl
      {0xE4, {0xE0, 0x1D}, {0xE0, 0x9D}},                          // right Ctrl
      {0x58, {0xE0, 0x1C}, {0xE0, 0x9C}},                          // keypad Enter
      {0x52, {0xE0, 0x48}, {0xE0, 0xC8}},                          // Up
      {0x60, {0x48}, {0xC8}},                                      // keypad 8, the plain code of Up
      {0x45, {0x58}, {0xD8}},                                      // F12
      {0x46, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},  // Print Screen
      {0x48, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},            // Pause
  };
  for (const UsageCase& each : cases) {
    const pc::Key* key = pc::keyByUsage(each.usage);
    ASSERT_NE(key, nullptr) << each.usage;
    EXPECT_EQ(pc::makeCodes(*key), each.make) << key->name;
    EXPECT_EQ(pc::breakCodes(*key), each.release) << key->name;
    EXPECT_EQ(pc::keyRepeats(*key), each.usage != 0x48) << key->name;
  }
  EXPECT_EQ(pc::keyByUsage(0), nullptr);
  EXPECT_EQ(pc::keyByUsage(0x68), nullptr);  // F13: no PC/AT key
}

// Other spellings lead to the key's one listed name: case is ignored, "Return" gives enter and
// plain "ctrl" the left key. The flag of keyByCode stands for the 0xE0 prefix, which parts right
// Ctrl from left.
TEST(ScanCodes, CharactersNamesAndCodesFindTheirKeys) {
  const struct {
    const pc::Key* key;
    const char* name;
  } cases[] = {
      {pc::keyByCharacter('1'), "1"},          {pc::keyByCharacter('A'), "a"},
      {pc::keyByCharacter('a'), "a"},          {pc::keyByCharacter('\r'), "enter"},
      {pc::keyByCharacter('\n'), "enter"},     {pc::keyByCharacter(0x1B), "escape"},
      {pc::keyByCharacter(0x08), "backspace"}, {pc::keyByCharacter(0x7F), "backspace"},
      {pc::keyByCharacter('/'), "slash"},      {pc::keyByName("ESC"), "escape"},
      {pc::keyByName("Return"), "enter"},      {pc::keyByName("ctrl"), "lctrl"},
      {pc::keyByName("RCtrl"), "rctrl"},       {pc::keyByCode(0x1D, true), "rctrl"},
      {pc::keyByCode(0x45, false), "numlock"},
  };
  for (const auto& each : cases) {
    ASSERT_NE(each.key, nullptr) << each.name;
    EXPECT_STREQ(each.key->name, each.name);
  }
  // A capital letter finds its key, but '!' does not lead to the 1 key.
  EXPECT_EQ(pc::keyByCharacter('!'), nullptr);
  EXPECT_EQ(pc::keyByCharacter(0), nullptr);
  EXPECT_EQ(pc::keyByName("nokey"), nullptr);
  EXPECT_EQ(pc::keyByName(""), nullptr);
  EXPECT_EQ(pc::keyByCode(0x60, true), nullptr);
}

}  // namespace
