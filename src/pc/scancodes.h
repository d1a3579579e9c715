// The keys of a PC/AT keyboard and what the keyboard sends for each in scan code set 1: a make
// code when the key goes down (and again for each typematic repeat), a break code (make | 0x80)
// when it comes up, both after an 0xE0 byte for the keys added by the enhanced keyboard.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

struct Key {
  const char* name;   // lower case, as the key script names it
  int usage;          // USB HID usage on the keyboard page, 0 when the key has none
  std::uint8_t code;  // make code
  bool extended;      // sent after 0xE0
  char character;     // what a terminal sends for it, 0 when nothing
};

using ScanCodes = std::vector<std::uint8_t>;

// Print Screen and Pause send longer sequences of their own; Pause sends nothing when it comes up.
ScanCodes makeCodes(const Key& key);
ScanCodes breakCodes(const Key& key);
// Whether holding the key repeats its make code (every key but Pause).
bool keyRepeats(const Key& key);

// Null when there is no such key. Names are matched without regard to case; "esc", "return",
// "ctrl", "shift" and "alt" name Escape, Enter and the left-hand keys.
const Key* keyByName(std::string_view name);
const Key* keyByUsage(int usage);
// The key that types `character`: letters of either case, digits, Enter ('\r' or '\n'),
// Escape, Tab, space, Backspace (0x08 or 0x7F) and the unshifted punctuation of a US layout.
const Key* keyByCharacter(char character);
// A key given by its make code, extended or not (for script entries written as codes).
const Key* keyByCode(std::uint8_t code, bool extended);

}  // namespace pc
