#include "setup.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "output.h"
#include "pc/keyboardcontroller.h"
#include "pc/terminal.h"

namespace soundkit {

namespace {

constexpr int rates[] = {22050, 32000, 44100, 48000};
constexpr int lowestRate = 8000, highestRate = 96000;

void show(const Settings& settings) {
  std::printf(
      "\r\n  Sound set-up\r\n"
      "  o  output       : %s\r\n"
      "  r  mixing rate  : %d Hz\r\n"
      "  Enter accepts, Escape cancels\r\n",
      settings.output == Output::audio ? "sound card (SDL audio)" : "no sound", settings.mixRate);
  std::fflush(stdout);
}

void nextRate(Settings& settings) {
  for (std::size_t i = 0; i < std::size(rates); ++i)
    if (rates[i] == settings.mixRate) {
      settings.mixRate = rates[(i + 1) % std::size(rates)];
      return;
    }
  settings.mixRate = 44100;
}

// An ESC byte followed at once by more bytes is a key sequence (an arrow), not Escape.
bool sequenceFollows(int input) {
  pollfd wait{input, POLLIN, 0};
  return poll(&wait, 1, 30) > 0;
}

void skipSequence(int input) {
  unsigned char byte;
  while (sequenceFollows(input) && read(input, &byte, 1) == 1) {
    if (byte >= 0x40 && byte != '[' && byte != 'O') return;  // a sequence ends with a letter or ~
    if (byte == '~') return;
  }
}

// The next key: a due press of the key script first, else a byte of the input; -1 at its end
// (at once when there is no input to read).
int nextKey(int input, bool* scripted) {
  for (;;) {
    int character = pc::keyboardScriptCharacter();
    if (character >= 0) {
      *scripted = true;
      return character;
    }
    if (input < 0) return -1;
    pollfd wait{input, POLLIN, 0};
    int ready = poll(&wait, 1, 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) continue;
    unsigned char key;
    ssize_t got = read(input, &key, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? key : -1;
  }
}

void ignoring(const char* name, const char* value) {
  std::fprintf(stderr, "vdemo: ignoring %s=\"%s\"\n", name, value);
}

// Decimal digits only, within the range: "abc", "44k" and "5" are refused.
bool parseRate(const char* text, int* rate) {
  if (*text == 0) return false;
  long value = 0;
  for (const char* at = text; *at != 0; ++at) {
    if (*at < '0' || *at > '9') return false;
    value = value * 10 + (*at - '0');
    if (value > highestRate) return false;
  }
  if (value < lowestRate) return false;
  *rate = static_cast<int>(value);
  return true;
}

}  // namespace

Settings defaultSettings() {
  Settings settings;
  if (const char* rate = std::getenv("VDEMO_MIXRATE");
      rate != nullptr && !parseRate(rate, &settings.mixRate))
    ignoring("VDEMO_MIXRATE", rate);
  const char* output = std::getenv("VDEMO_SOUND");
  if (output != nullptr && std::strcmp(output, "audio") == 0) {
    settings.output = Output::audio;
  } else if (output != nullptr && std::strcmp(output, "none") == 0) {
    settings.output = Output::none;
  } else {
    if (output != nullptr) ignoring("VDEMO_SOUND", output);
    // Without a setting, the sound card where it opens as the kit will open it.
    settings.output = audioAvailable(settings.mixRate) ? Output::audio : Output::none;
  }
  return settings;
}

int runSetup(Settings& settings, int input) {
  // The terminal's settings come back on every way out, signals included. In the background
  // of its terminal, reading it would stop the program: the shown choice is taken instead.
  bool terminal = isatty(input);
  bool raw = terminal && pc::terminalEnterRaw(input);
  if (terminal && !raw) input = -1;
  show(settings);
  int result = 1;
  for (;;) {
    bool scripted = false;
    int key = nextKey(input, &scripted);
    if (key < 0) break;  // end of input accepts what is shown
    if (key == '\r' || key == '\n') break;
    if (key == 0x1B) {
      if (raw && !scripted && sequenceFollows(input)) {
        skipSequence(input);
        continue;
      }
      result = 0;
      break;
    }
    if (key == 'o' || key == 'O') {
      settings.output = settings.output == Output::audio ? Output::none : Output::audio;
      show(settings);
    } else if (key == 'r' || key == 'R') {
      nextRate(settings);
      show(settings);
    }
  }
  if (raw) pc::terminalRestore();
  return result;
}

}  // namespace soundkit
