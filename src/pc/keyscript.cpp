/*
 * Turns a text of timed key presses into the scan codes or characters that have come due. Parsing
 * resolves each entry to a key and two moments; later queries move a press from waiting through
 * down to done, never back. The caller passes in the time as seconds and a frame number, and each
 * moment is compared with just one of them. Expired presses have to be dropped before due codes
 * are first collected, or they would still be delivered.
 */
#include "pc/keyscript.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pc {

namespace {

const Key* keyOfEntry(const std::string& name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    char* end = nullptr;
    unsigned long code = std::strtoul(name.c_str() + 2, &end, 16);
    if (*end != 0 || name.size() > 6) return nullptr;
    // The 0xE0 prefix becomes the extended flag and the low seven bits the code: 0xE01D looks up
    // 0x1D as extended.
    if (code >= 0xE000 && code <= 0xE07F)
      return keyByCode(static_cast<std::uint8_t>(code & 0x7F), true);
    if (code >= 0x01 && code <= 0x7F) return keyByCode(static_cast<std::uint8_t>(code), false);
    return nullptr;
  }
  return keyByName(name);
}

// Reads a moment at `text`, leaving `end` after it.
bool parseMoment(const char* text, const char** end, ScriptMoment* moment) {
  // strtod alone would also take leading blanks, a sign, "inf" or "nan".
  if (!std::isdigit(static_cast<unsigned char>(*text)) && *text != '.') return false;
  char* after = nullptr;
  double value = std::strtod(text, &after);
  if (after == text || !std::isfinite(value) || value < 0) return false;
  moment->frame = *after == 'f';
  if (*after == 'f' || *after == 's') ++after;
  if (moment->frame && value != std::floor(value)) return false;
  moment->value = value;
  *end = after;
  return true;
}

}  // namespace

bool ScriptMoment::reached(double now, long currentFrame) const {
  return frame ? static_cast<double>(currentFrame) >= value : now >= value;
}

bool KeyScript::parse(const std::string& text, std::string* error) {
  // Collected apart from presses_, so that a bad entry leaves the old script whole.
  std::vector<Press> presses;
  std::size_t at = 0;
  for (;;) {
    while (at < text.size() &&
           (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == ','))
      ++at;
    if (at >= text.size()) break;
    std::size_t stop = at;
    while (stop < text.size() && !std::isspace(static_cast<unsigned char>(text[stop])) &&
           text[stop] != ',')
      ++stop;
    std::string entry = text.substr(at, stop - at);
    at = stop;

    std::size_t sign = entry.find('@');
    Press press{};
    const char* moment = sign == std::string::npos ? nullptr : entry.c_str() + sign + 1;
    const char* end = nullptr;
    if (!moment || !(press.key = keyOfEntry(entry.substr(0, sign))) ||
        !parseMoment(moment, &end, &press.down) || *end != '-' ||
        !parseMoment(end + 1, &end, &press.up) || *end != 0) {
      *error = "bad entry \"" + entry + "\" (KEY@DOWN-UP, moments in seconds or frames as 300f)";
      return false;
    }
    // Only moments of the same unit can be compared here; "a@2s-100f" passes unchecked.
    if (press.down.frame == press.up.frame && press.up.value < press.down.value) {
      *error = "entry \"" + entry + "\" comes up before it goes down";
      return false;
    }
    presses.push_back(press);
  }
  presses_ = std::move(presses);
  return true;
}

bool KeyScript::pending() const {
  for (const Press& press : presses_)
    if (press.state != State::done) return true;
  return false;
}

void KeyScript::dropExpired(double now, long frame) {
  for (Press& press : presses_)
    if (press.state != State::done && press.up.reached(now, frame)) press.state = State::done;
}

void KeyScript::due(double now, long frame, std::vector<ScanCodes>* codes) {
  for (Press& press : presses_) {
    if (press.state == State::waiting && press.down.reached(now, frame)) {
      codes->push_back(makeCodes(*press.key));
      press.state = State::down;
    }
    // Not an else: a press with both moments past, such as "enter@0-0", sends make and break in
    // one call.
    if (press.state == State::down && press.up.reached(now, frame)) {
      ScanCodes release = breakCodes(*press.key);
      if (!release.empty()) codes->push_back(release);
      press.state = State::done;
    }
  }
}

int KeyScript::takeCharacter(double now, long frame) {
  for (Press& press : presses_) {
    if (press.state != State::waiting || !press.down.reached(now, frame)) continue;
    // Done rather than down, so that due() sends neither make nor break for it.
    press.state = State::done;
    // The cast keeps a character above 127 from turning negative and being mistaken for -1.
    if (press.key->character) return static_cast<unsigned char>(press.key->character);
  }
  return -1;
}

}  // namespace pc
