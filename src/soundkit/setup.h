// The kits' text-mode set-up screen: the sound output and the mixing rate.
#pragma once

namespace soundkit {

enum class Output { audio, none };

struct Settings {
  Output output = Output::audio;
  int mixRate = 44100;
};

// The settings taken from the environment (VDEMO_SOUND, VDEMO_MIXRATE), else the defaults.
Settings defaultSettings();

// Shows the screen on stdout and reads keys from the machine's key script and from `input` (a
// terminal in raw mode, or a pipe or file, whose end accepts). Returns 1 when accepted, 0 when
// cancelled with Escape.
int runSetup(Settings& settings, int input);

}  // namespace soundkit
