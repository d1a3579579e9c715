// Keys typed on standard input, a terminal or a pipe. A terminal gives characters and escape
// sequences, never key releases. A lone ESC byte is Escape; ESC followed at once by "[" or "O"
// starts the sequence of a cursor or function key, told apart by what follows within the
// look-ahead time (or, from a pipe, by what the pipe already holds).
#pragma once

#include <string>
#include <vector>

#include "pc/scancodes.h"

namespace pc {

constexpr double escapeLookAhead = 0.05;  // seconds

class TerminalDecoder {
 public:
  // The keys that the byte completes (none, one, or Escape and one more).
  void feed(unsigned char byte, std::vector<const Key*>* keys);
  // Nothing came within the look-ahead time, or the input ended: an ESC still pending is Escape;
  // an unfinished sequence is dropped.
  void flush(std::vector<const Key*>* keys);
  bool waiting() const { return state_ != State::ground; }

 private:
  enum class State { ground, escape, sequence };
  void finishSequence(unsigned char final, std::vector<const Key*>* keys);
  State state_ = State::ground;
  char introducer_ = 0;  // '[' or 'O'
  std::string parameters_;
};

using TerminalKeyListener = void (*)(const Key& key, void* context);

// Reads standard input on a thread of its own until terminalInputStop or the end of the input;
// a terminal is in raw mode from this call on until terminalInputStop. Nothing is read from a
// terminal in whose background the program runs.
void terminalInputStart(TerminalKeyListener listener, void* context);
void terminalInputStop();

}  // namespace pc
