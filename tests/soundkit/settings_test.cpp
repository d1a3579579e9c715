// The kits' settings from the environment, and the sound card: the probe that picks the
// default output opens it as the kit does, and a card that fails says why in the kit's message,
// without the sound libraries' own text on the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "soundkit/output.h"
#include "soundkit/setup.h"

namespace {

constexpr int audioDevice = 7;

void setOrUnset(const char* name, const char* value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TEST(SoundSettings, AnUnreadableSettingIsReportedAndItsDefaultUsed) {
  using soundkit::Output;
  struct {
    const char *sound, *rate;
    Output output;
    int mixRate;
    std::string message;
  } cases[] = {
      {"none", nullptr, Output::none, 44100, ""},
      {"audio", "8000", Output::audio, 8000, ""},
      {"none", "96000", Output::none, 96000, ""},
      {"none", "abc", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"abc\"\n"},
      {"none", "5", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"5\"\n"},
      {"none", "96001", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"96001\"\n"},
      {"none", "44100Hz", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"44100Hz\"\n"},
      {"none", "", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"\"\n"},
      {"none", "-8000", Output::none, 44100, "vdemo: ignoring VDEMO_MIXRATE=\"-8000\"\n"},
      {"none", "99999999999999999999", Output::none, 44100,
       "vdemo: ignoring VDEMO_MIXRATE=\"99999999999999999999\"\n"},
      // The default then comes from the probe, which finds SDL's dummy card.
      {"foo", nullptr, Output::audio, 44100, "vdemo: ignoring VDEMO_SOUND=\"foo\"\n"},
      {"", "22050", Output::audio, 22050, "vdemo: ignoring VDEMO_SOUND=\"\"\n"},
  };
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (auto& c : cases) {
    setOrUnset("VDEMO_SOUND", c.sound);
    setOrUnset("VDEMO_MIXRATE", c.rate);
    testing::internal::CaptureStderr();
    soundkit::Settings settings = soundkit::defaultSettings();
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(message, c.message) << c.sound << " " << (c.rate ? c.rate : "");
    EXPECT_EQ(settings.output, c.output) << c.sound;
    EXPECT_EQ(settings.mixRate, c.mixRate) << (c.rate ? c.rate : "");
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("VDEMO_MIXRATE");
}

// On SDL's dummy card both open; on one that cannot be opened (ALSA without a card here) both
// fail, and the kit's message says what failed, while ALSA's own text stays off stderr.
TEST(SoundSettings, TheProbeOpensTheCardAsTheKitWill) {
  soundkit::setHost({[] { return 0.0; }, [] { return false; }, [] { return 70000u; }, nullptr});
  unsetenv("VDEMO_SOUND_WAV");
  setenv("VDEMO_SOUND", "audio", 1);
  for (const char* driver : {"dummy", "alsa", "nosuchdriver"})
    for (const char* rate : {"8000", "44100", "96000"}) {
      setenv("SDL_AUDIODRIVER", driver, 1);
      setenv("VDEMO_MIXRATE", rate, 1);
      testing::internal::CaptureStderr();
      bool probed = soundkit::audioAvailable(std::atoi(rate));
      soundkit::kit11::startup();
      int opened = soundkit::kit11::init();
      int error = soundkit::kit11::getLastError();
      std::string message = soundkit::kit11::getErrorMessage(error);
      soundkit::kit11::close();
      std::string console = testing::internal::GetCapturedStderr();
      EXPECT_EQ(opened, probed ? 1 : 0) << driver << " at " << rate;
      EXPECT_EQ(console, "") << driver << " at " << rate;
      if (opened) continue;
      EXPECT_EQ(error, audioDevice);
      EXPECT_EQ(message.rfind("Unable to open the sound output, SDL audio", 0), 0u) << message;
      EXPECT_GT(message.size(), 50u) << message;
    }
  EXPECT_TRUE(soundkit::audioAvailable(44100) == false);  // nosuchdriver
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("VDEMO_MIXRATE");
  unsetenv("VDEMO_SOUND");
}

}  // namespace
