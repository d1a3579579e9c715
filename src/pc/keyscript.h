// A script of key presses for runs without a person at the keyboard: each press names a key and
// the moments at which it goes down and comes up, in seconds of the clock source or in frames
// of the monitor. Written as entries separated by spaces or commas:
//
//   KEY@DOWN-UP    e.g. "enter@0-0 1@0-0.5 escape@300f-310f"
//
// KEY is a key name of scancodes.h or a make code ("0x1d", "0xe01d" for the extended one);
// a moment is seconds ("2.5" or "2.5s") or a frame number ("300f").
//
// A press reaches a keyboard handler only while the program's handler is listening: a press
// that comes due before that waits for it, unless its release too comes before the handler,
// in which case it is lost, as a key pressed and let go before installation is. A program that
// reads characters instead (the sound kit's set-up screen) can take due presses out first.
#pragma once

#include <string>
#include <vector>

#include "pc/scancodes.h"

namespace pc {

struct ScriptMoment {
  bool frame = false;  // a frame number, else seconds
  double value = 0;
  bool reached(double now, long frame) const;
};

class KeyScript {
 public:
  // Replaces the script; on a bad entry keeps the old one and says what is wrong in `error`.
  bool parse(const std::string& text, std::string* error);
  bool pending() const;

  // The handler starts listening: presses released before `now`/`frame` are lost.
  void dropExpired(double now, long frame);
  // Scan codes of every make and break that has come due, in script order.
  void due(double now, long frame, std::vector<ScanCodes>* codes);
  // The character of the first due press that has not gone down yet, taking it out of the
  // script; presses of keys without a character are taken and skipped. -1 when none is due.
  int takeCharacter(double now, long frame);

 private:
  enum class State { waiting, down, done };
  struct Press {
    const Key* key;
    ScriptMoment down, up;
    State state = State::waiting;
  };
  std::vector<Press> presses_;
};

}  // namespace pc
