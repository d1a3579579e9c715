// CPU time the kit spends playing 60 s of a 16-channel song at 44.1 kHz stereo under virtual time,
// as a fraction of the 60 s; and, where the host tells the next refresh so that the song is mixed
// ahead, what of it is left on the thread that moves the clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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

// `drawing`: the time the show draws between two refreshes, slept; `ahead`: the host tells the
// next refresh.
void playSixtySecondsWith(benchmark::State& state, std::chrono::microseconds drawing, bool ahead) {
  setenv("VDEMO_SOUND", "none", 1);
  setenv("VDEMO_MIXRATE", "44100", 1);
  soundkit::Host host{[] { return seconds; }, [] { return true; }, [] { return 70000u; },
                      [](soundkit::RefreshHandler h, void* c) { handler = h, context = c; }};
  if (ahead) host.nextRefresh = [] { return seconds + 1.0 / 70; };
  soundkit::setHost(host);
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
      if (drawing.count() > 0) std::this_thread::sleep_for(drawing);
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

void playSixtySeconds(benchmark::State& state) {
  playSixtySecondsWith(state, std::chrono::microseconds(0), false);
}

// The calling thread's CPU time (the sleeps are none of it), mixed as the clock moves or ahead.
void playSixtySecondsBetweenFrames(benchmark::State& state) {
  playSixtySecondsWith(state, std::chrono::microseconds(300), state.range(0) != 0);
}

BENCHMARK(playSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(playSixtySecondsBetweenFrames)
    ->ArgName("ahead")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
