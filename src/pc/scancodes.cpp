/*
 * Translates between keys and scan codes through one constant table. The lookups take a name, a
 * USB usage, a character or a make code, scan the table from the top and return a pointer to the
 * first matching row, or null. Those rows live as long as the program, so callers may keep the
 * pointers. makeCodes and breakCodes then turn a row into the bytes for a press or a release, with
 * Print Screen and Pause handled apart by their usage. Nothing here changes after start-up, so
 * calls need no order or lock.
 */
#include "pc/scancodes.h"

#include <cctype>

namespace pc {

namespace {

constexpr int usagePrintScreen = 0x46;
constexpr int usagePause = 0x48;
constexpr std::uint8_t extendedPrefix = 0xE0;
constexpr std::uint8_t releaseBit = 0x80;

// Names must be lower case, since sameName folds only the name it is given. Keypad keys have
// character 0, so '7' finds the key of the top row. Pause shares code 0x45, not extended, with
// numlock; standing after it, Pause leaves that code to numlock in keyByCode.
constexpr Key keys[] = {
    {"escape", 0x29, 0x01, false, 0x1B},
    {"1", 0x1E, 0x02, false, '1'},
    {"2", 0x1F, 0x03, false, '2'},
    {"3", 0x20, 0x04, false, '3'},
    {"4", 0x21, 0x05, false, '4'},
    {"5", 0x22, 0x06, false, '5'},
    {"6", 0x23, 0x07, false, '6'},
    {"7", 0x24, 0x08, false, '7'},
    {"8", 0x25, 0x09, false, '8'},
    {"9", 0x26, 0x0A, false, '9'},
    {"0", 0x27, 0x0B, false, '0'},
    {"minus", 0x2D, 0x0C, false, '-'},
    {"equals", 0x2E, 0x0D, false, '='},
    {"backspace", 0x2A, 0x0E, false, 0x7F},
    {"tab", 0x2B, 0x0F, false, '\t'},
    {"q", 0x14, 0x10, false, 'q'},
    {"w", 0x1A, 0x11, false, 'w'},
    {"e", 0x08, 0x12, false, 'e'},
    {"r", 0x15, 0x13, false, 'r'},
    {"t", 0x17, 0x14, false, 't'},
    {"y", 0x1C, 0x15, false, 'y'},
    {"u", 0x18, 0x16, false, 'u'},
    {"i", 0x0C, 0x17, false, 'i'},
    {"o", 0x12, 0x18, false, 'o'},
    {"p", 0x13, 0x19, false, 'p'},
    {"leftbracket", 0x2F, 0x1A, false, '['},
    {"rightbracket", 0x30, 0x1B, false, ']'},
    {"enter", 0x28, 0x1C, false, '\r'},
    {"lctrl", 0xE0, 0x1D, false, 0},
    {"a", 0x04, 0x1E, false, 'a'},
    {"s", 0x16, 0x1F, false, 's'},
    {"d", 0x07, 0x20, false, 'd'},
    {"f", 0x09, 0x21, false, 'f'},
    {"g", 0x0A, 0x22, false, 'g'},
    {"h", 0x0B, 0x23, false, 'h'},
    {"j", 0x0D, 0x24, false, 'j'},
    {"k", 0x0E, 0x25, false, 'k'},
    {"l", 0x0F, 0x26, false, 'l'},
    {"semicolon", 0x33, 0x27, false, ';'},
    {"apostrophe", 0x34, 0x28, false, '\''},
    {"grave", 0x35, 0x29, false, '`'},
    {"lshift", 0xE1, 0x2A, false, 0},
    {"backslash", 0x31, 0x2B, false, '\\'},
    {"z", 0x1D, 0x2C, false, 'z'},
    {"x", 0x1B, 0x2D, false, 'x'},
    {"c", 0x06, 0x2E, false, 'c'},
    {"v", 0x19, 0x2F, false, 'v'},
    {"b", 0x05, 0x30, false, 'b'},
    {"n", 0x11, 0x31, false, 'n'},
    {"m", 0x10, 0x32, false, 'm'},
    {"comma", 0x36, 0x33, false, ','},
    {"period", 0x37, 0x34, false, '.'},
    {"slash", 0x38, 0x35, false, '/'},
    {"rshift", 0xE5, 0x36, false, 0},
    {"kpmultiply", 0x55, 0x37, false, 0},
    {"lalt", 0xE2, 0x38, false, 0},
    {"space", 0x2C, 0x39, false, ' '},
    {"capslock", 0x39, 0x3A, false, 0},
    {"f1", 0x3A, 0x3B, false, 0},
    {"f2", 0x3B, 0x3C, false, 0},
    {"f3", 0x3C, 0x3D, false, 0},
    {"f4", 0x3D, 0x3E, false, 0},
    {"f5", 0x3E, 0x3F, false, 0},
    {"f6", 0x3F, 0x40, false, 0},
    {"f7", 0x40, 0x41, false, 0},
    {"f8", 0x41, 0x42, false, 0},
    {"f9", 0x42, 0x43, false, 0},
    {"f10", 0x43, 0x44, false, 0},
    {"numlock", 0x53, 0x45, false, 0},
    {"scrolllock", 0x47, 0x46, false, 0},
    {"kp7", 0x5F, 0x47, false, 0},
    {"kp8", 0x60, 0x48, false, 0},
    {"kp9", 0x61, 0x49, false, 0},
    {"kpminus", 0x56, 0x4A, false, 0},
    {"kp4", 0x5C, 0x4B, false, 0},
    {"kp5", 0x5D, 0x4C, false, 0},
    {"kp6", 0x5E, 0x4D, false, 0},
    {"kpplus", 0x57, 0x4E, false, 0},
    {"kp1", 0x59, 0x4F, false, 0},
    {"kp2", 0x5A, 0x50, false, 0},
    {"kp3", 0x5B, 0x51, false, 0},
    {"kp0", 0x62, 0x52, false, 0},
    {"kpperiod", 0x63, 0x53, false, 0},
    {"nonusbackslash", 0x64, 0x56, false, 0},
    {"f11", 0x44, 0x57, false, 0},
    {"f12", 0x45, 0x58, false, 0},
    {"kpenter", 0x58, 0x1C, true, 0},
    {"rctrl", 0xE4, 0x1D, true, 0},
    {"kpdivide", 0x54, 0x35, true, 0},
    {"printscreen", usagePrintScreen, 0x37, true, 0},
    {"ralt", 0xE6, 0x38, true, 0},
    {"home", 0x4A, 0x47, true, 0},
    {"up", 0x52, 0x48, true, 0},
    {"pageup", 0x4B, 0x49, true, 0},
    {"left", 0x50, 0x4B, true, 0},
    {"right", 0x4F, 0x4D, true, 0},
    {"end", 0x4D, 0x4F, true, 0},
    {"down", 0x51, 0x50, true, 0},
    {"pagedown", 0x4E, 0x51, true, 0},
    {"insert", 0x49, 0x52, true, 0},
    {"delete", 0x4C, 0x53, true, 0},
    {"lgui", 0xE3, 0x5B, true, 0},
    {"rgui", 0xE7, 0x5C, true, 0},
    {"menu", 0x65, 0x5D, true, 0},
    {"pause", usagePause, 0x45, false, 0},
};

struct Alias {
  const char* alias;
  const char* name;
};
// Each target must be a name in the table above, or the alias finds no key.
constexpr Alias aliases[] = {{"esc", "escape"},
                             {"return", "enter"},
                             {"ctrl", "lctrl"},
                             {"shift", "lshift"},
                             {"alt", "lalt"}};

bool sameName(std::string_view given, std::string_view name) {
  if (given.size() != name.size()) return false;
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF.
  for (std::size_t i = 0; i < given.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(given[i])) != name[i]) return false;
  return true;
}

}  // namespace

// The two special keys are tested first because their rows alone would give the wrong bytes: Print
// Screen is marked extended and would come out as just E0 37.
ScanCodes makeCodes(const Key& key) {
  // Print Screen comes with a fake left Shift, which the handler of the show counts as such.
  if (key.usage == usagePrintScreen) return {extendedPrefix, 0x2A, extendedPrefix, 0x37};
  // The release is already part of the press: 9D and C5 are 1D and 45 with the release bit set.
  if (key.usage == usagePause) return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
  if (key.extended) return {extendedPrefix, key.code};
  return {key.code};
}

ScanCodes breakCodes(const Key& key) {
  // The press undone in reverse: 37 comes up first as B7, then 2A as AA.
  if (key.usage == usagePrintScreen) return {extendedPrefix, 0xB7, extendedPrefix, 0xAA};
  if (key.usage == usagePause) return {};
  // For kpenter, 0x1C becomes 0x9C and goes out as E0 9C. The named byte is needed because the OR
  // yields an int, which a braced list of bytes would reject as narrowing.
  std::uint8_t code = key.code | releaseBit;
  if (key.extended) return {extendedPrefix, code};
  return {code};
}

bool keyRepeats(const Key& key) { return key.usage != usagePause; }

const Key* keyByName(std::string_view name) {
  // An alias is swapped for its table name and the search goes on with that, so "Return" becomes
  // "enter".
  for (const Alias& alias : aliases)
    if (sameName(name, alias.alias)) name = alias.name;
  for (const Key& key : keys)
    if (sameName(name, key.name)) return &key;
  return nullptr;
}

const Key* keyByUsage(int usage) {
  // Keeps 0, which marks a key without a usage, from matching a row.
  if (usage <= 0) return nullptr;
  for (const Key& key : keys)
    if (key.usage == usage) return &key;
  return nullptr;
}

const Key* keyByCharacter(char character) {
  // The table holds one character per key, so the second forms of Enter and Backspace are folded
  // into it first.
  if (character == '\n') character = '\r';
  if (character == 0x08) character = 0x7F;
  character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  // Without this, 0 would match lctrl, the first row that types nothing.
  if (character == 0) return nullptr;
  for (const Key& key : keys)
    if (key.character == character) return &key;
  return nullptr;
}

// Both parts must match: 0x1C is enter when plain and kpenter when extended.
const Key* keyByCode(std::uint8_t code, bool extended) {
  for (const Key& key : keys)
    if (key.code == code && key.extended == extended) return &key;
  return nullptr;
}

}  // namespace pc
