// CPU time the kit spends playing 60 s of a 16-channel song at 44.1 kHz stereo under virtual time,
// as a fraction of the 60 s.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/soundfile.h"
#include "soundkit/host.h"
#include "soundkit/kit.h"
#include "support/memorystream.h"
#include "support/xmwriter.h"

namespace {

double seconds = 0;
soundkit::RefreshHandler handler = nullptr;
void* context = nullptr;

// Every channel plays a note on every other row, so all 16 mix all the time.
XmSong busySong() {
  XmSong song;
  song.channels = 16;
  song.patterns.resize(1);
  for (int row = 0; row < 64; row += 2)
    for (int channel = 0; channel < 16; ++channel)
      song.patterns[0].cells.push_back(
          {row, channel, static_cast<std::uint8_t>(37 + (row + channel * 3) % 36), 1, 0, 0});
  song.orders.assign(64, 0);
  return song;
}

void playSixtySeconds(benchmark::State& state) {
  setenv("VDEMO_SOUND", "none", 1);
  setenv("VDEMO_MIXRATE", "44100", 1);
  soundkit::setHost({[] { return seconds; }, [] { return true; }, [] { return 70000u; },
                     [](soundkit::RefreshHandler h, void* c) { handler = h, context = c; }});
  static const soundkit::kit11::FileLayer layer{SoundFileOpen,    SoundFileClose, SoundFileWrite,
                                                SoundFileGetSize, SoundFileRead,  SoundFileSeek,
                                                SoundFileTell};
  std::vector<unsigned char> module = writeXm(busySong());
  for (auto _ : state) {
    state.PauseTiming();
    seconds = 0;
    soundkit::kit11::startup();
    soundkit::kit11::setFileLayer(&layer);
    soundkit::kit11::init();
    MemoryStream file(module);
    soundkit::kit11::Module* song =
        soundkit::kit11::loadModule(reinterpret_cast<const char*>(&file));
    soundkit::kit11::setTimerCallbacks(
        70000, 1, [] {}, nullptr, nullptr);
    soundkit::kit11::PlayHandle handle = soundkit::kit11::playModule(song, 1);
    state.ResumeTiming();
    for (int refresh = 0; refresh < 60 * 70; ++refresh) {
      seconds += 1.0 / 70;
      handler(context);
    }
    state.PauseTiming();
    soundkit::kit11::stopModule(handle);
    soundkit::kit11::freeModule(song);
    soundkit::kit11::close();
    state.ResumeTiming();
  }
  // Time per iteration over 60 s, in percent: time / (iterations * 0.6).
  state.counters["percent_of_60s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(playSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
