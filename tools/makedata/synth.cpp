#include "synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double middleC = 261.6255653005986;
constexpr double c4Rate = 8363.0;  // what a sample without relative note or finetune plays at C-4
constexpr double drumRate = 44100.0;

// Relative note and finetune (1/128 semitone) nearest to the wanted playback rate at C-4; rate is
// what they give exactly, so the synthesis can use it and stay in tune.
struct STuning {
  int8_t relativeNote;
  int8_t finetune;
  double rate;
};

STuning tuningFor(double wantedRate) {
  long steps = std::lround(12.0 * 128.0 * std::log2(wantedRate / c4Rate));
  long note = (steps + 64) >> 7;
  long fine = steps - note * 128;
  double rate = c4Rate * std::exp2((static_cast<double>(note) + fine / 128.0) / 12.0);
  return {static_cast<int8_t>(note), static_cast<int8_t>(fine), rate};
}

std::vector<int16_t> toPcm(const std::vector<double>& wave, double peak) {
  double largest = 1e-9;
  for (double value : wave) largest = std::max(largest, std::fabs(value));
  std::vector<int16_t> pcm(wave.size());
  for (size_t i = 0; i < wave.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(wave[i] / largest * peak * 32767.0));
  return pcm;
}

SXmInstrument instrument(const char* name, const STuning& tuning, std::vector<int16_t> samples) {
  SXmInstrument result;
  result.name = name;
  result.samples = std::move(samples);
  result.relativeNote = tuning.relativeNote;
  result.finetune = tuning.finetune;
  return result;
}

// One-pole filters over a whole buffer.
void lowPass(std::vector<double>& wave, double cutoff, double rate) {
  double k = 1.0 - std::exp(-2.0 * pi * cutoff / rate);
  double state = 0.0;
  for (double& value : wave) {
    state += (value - state) * k;
    value = state;
  }
}

void highPass(std::vector<double>& wave, double cutoff, double rate) {
  std::vector<double> low = wave;
  lowPass(low, cutoff, rate);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] -= low[i];
}

std::vector<double> noise(size_t length, uint32_t seed) {
  CRandom random(seed);
  std::vector<double> wave(length);
  for (double& value : wave) value = random.unit() * 2.0 - 1.0;
  return wave;
}

// Six detuned square waves: the metallic body of hi-hats and cymbals.
std::vector<double> metal(size_t length, double rate) {
  static const double frequencies[] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
  std::vector<double> wave(length, 0.0);
  for (double frequency : frequencies) {
    for (size_t i = 0; i < length; ++i)
      wave[i] += std::fmod(i * frequency / rate, 1.0) < 0.5 ? 0.15 : -0.15;
  }
  return wave;
}

std::vector<double> metallicNoise(size_t length, double rate, uint32_t seed) {
  std::vector<double> wave = metal(length, rate);
  std::vector<double> hiss = noise(length, seed);
  for (size_t i = 0; i < length; ++i) wave[i] = wave[i] * 0.6 + hiss[i] * 0.5;
  highPass(wave, 6500.0, rate);
  highPass(wave, 6500.0, rate);
  return wave;
}

std::vector<int16_t> decayed(std::vector<double> wave, double rate, double decay, double peak) {
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = i / rate;
    wave[i] *= std::exp(-t / decay) * std::min(1.0, t / 0.0005);
  }
  return toPcm(wave, peak);
}

// A voice of a looped tone: a band-limited saw or square making whole cycles over the loop.
struct SVoice {
  int cycles;     // over the loop
  int harmonics;  // highest partial
  bool square;
  double level;
};

// Every partial makes a whole number of cycles over the loop, so it joins without a click.
std::vector<double> loopTone(size_t length, const std::vector<SVoice>& voices) {
  std::vector<double> wave(length, 0.0);
  for (size_t v = 0; v < voices.size(); ++v) {
    const SVoice& voice = voices[v];
    for (int h = 1; h <= voice.harmonics; ++h) {
      if (voice.square && h % 2 == 0) continue;
      // Partials softened towards the top, so the band edge does not ring.
      double amplitude = voice.level / h * std::cos(0.5 * pi * (h - 1) / voice.harmonics);
      double phase = 0.37 * static_cast<double>(v) * h;
      double step = 2.0 * pi * h * voice.cycles / static_cast<double>(length);
      for (size_t i = 0; i < length; ++i) wave[i] += amplitude * std::sin(step * i + phase);
    }
  }
  return wave;
}

// A looped instrument whose base cycle is period samples long and which repeats whole after
// repeats base cycles.
SXmInstrument loopedInstrument(const char* name, int period, int repeats,
                               const std::vector<SVoice>& voices, double peak) {
  STuning tuning = tuningFor(middleC * period);
  size_t length = static_cast<size_t>(period) * repeats;
  SXmInstrument result = instrument(name, tuning, toPcm(loopTone(length, voices), peak));
  result.loopStart = 0;
  result.loopLength = static_cast<uint32_t>(length);
  return result;
}

}  // namespace

SXmInstrument makeKick() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 0.5);
  std::vector<double> wave(length);
  std::vector<double> click = noise(length, 11);
  double phase = 0.0;
  for (size_t i = 0; i < length; ++i) {
    double t = i / tuning.rate;
    double frequency = 46.0 + 120.0 * std::exp(-t / 0.03);
    phase += 2.0 * pi * frequency / tuning.rate;
    double body = std::sin(phase) * std::exp(-t / 0.28);
    wave[i] = std::tanh(1.8 * (body + click[i] * 0.35 * std::exp(-t / 0.0025)));
  }
  // A short fade at the end instead of a cut.
  for (size_t i = length - 400; i < length; ++i) wave[i] *= (length - i) / 400.0;
  return instrument("kick", tuning, toPcm(wave, 0.95));
}

SXmInstrument makeSnare() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 0.35);
  std::vector<double> hiss = noise(length, 23);
  highPass(hiss, 1800.0, tuning.rate);
  std::vector<double> wave(length);
  for (size_t i = 0; i < length; ++i) {
    double t = i / tuning.rate;
    double tone = (std::sin(2.0 * pi * 185.0 * t) + 0.5 * std::sin(2.0 * pi * 330.0 * t)) *
                  std::exp(-t / 0.045);
    wave[i] = tone * 0.55 + hiss[i] * 1.3 * std::exp(-t / 0.11);
  }
  return instrument("snare", tuning, decayed(wave, tuning.rate, 10.0, 0.9));
}

SXmInstrument makeClap() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 0.4);
  std::vector<double> wave = noise(length, 37);
  highPass(wave, 900.0, tuning.rate);
  lowPass(wave, 5000.0, tuning.rate);
  for (size_t i = 0; i < length; ++i) {
    double t = i / tuning.rate;
    // Three hands a few milliseconds apart, then the room.
    double bursts = 0.0;
    for (double start : {0.0, 0.009, 0.019}) {
      if (t >= start) bursts += std::exp(-(t - start) / 0.0035);
    }
    wave[i] *= std::min(1.0, bursts) + 0.45 * std::exp(-t / 0.09);
  }
  return instrument("clap", tuning, toPcm(wave, 0.9));
}

SXmInstrument makeClosedHat() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 0.12);
  return instrument("closed hat", tuning,
                    decayed(metallicNoise(length, tuning.rate, 41), tuning.rate, 0.022, 0.8));
}

SXmInstrument makeOpenHat() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 0.6);
  return instrument("open hat", tuning,
                    decayed(metallicNoise(length, tuning.rate, 43), tuning.rate, 0.2, 0.8));
}

SXmInstrument makeCrash() {
  STuning tuning = tuningFor(drumRate);
  size_t length = static_cast<size_t>(tuning.rate * 2.2);
  std::vector<double> wave = metallicNoise(length, tuning.rate, 47);
  std::vector<double> wash = noise(length, 53);
  highPass(wash, 3000.0, tuning.rate);
  for (size_t i = 0; i < length; ++i) wave[i] = wave[i] * 0.6 + wash[i] * 0.6;
  std::vector<int16_t> pcm = decayed(wave, tuning.rate, 0.7, 0.85);
  for (size_t i = length - 2000; i < length; ++i)
    pcm[i] = static_cast<int16_t>(pcm[i] * static_cast<double>(length - i) / 2000.0);
  return instrument("crash", tuning, std::move(pcm));
}

SXmInstrument makeBass() {
  // A square an octave below a saw, few partials: round but with a bite.
  SXmInstrument bass =
      loopedInstrument("bass", 128, 2, {{2, 14, false, 1.0}, {1, 9, true, 0.5}}, 0.9);
  bass.volumeEnvelope = {{{0, 64}, {4, 54}, {24, 42}}, 2};
  bass.fadeout = 4096;
  return bass;
}

SXmInstrument makeLead() {
  // Three saws, the outer two detuned by 1/128 each way: a slow chorus in the loop itself.
  SXmInstrument lead = loopedInstrument(
      "lead", 128, 128, {{128, 36, false, 1.0}, {127, 36, false, 0.7}, {129, 36, false, 0.7}}, 0.9);
  lead.volumeEnvelope = {{{0, 24}, {2, 64}, {12, 50}, {40, 44}}, 3};
  lead.fadeout = 1536;
  lead.vibratoSweep = 40;
  lead.vibratoDepth = 4;
  lead.vibratoRate = 10;
  return lead;
}

SXmInstrument makePad() {
  // Five soft saws spread over a quarter tone, an octave of squares beneath.
  SXmInstrument pad = loopedInstrument("pad", 128, 128,
                                       {{126, 14, false, 0.6},
                                        {127, 14, false, 0.8},
                                        {128, 14, false, 1.0},
                                        {129, 14, false, 0.8},
                                        {130, 14, false, 0.6},
                                        {64, 7, true, 0.5}},
                                       0.9);
  pad.volumeEnvelope = {{{0, 0}, {14, 64}, {60, 48}}, 2};
  pad.fadeout = 600;
  return pad;
}

SXmInstrument makePluck() {
  SXmInstrument pluck =
      loopedInstrument("pluck", 128, 1, {{1, 24, true, 1.0}, {2, 12, false, 0.35}}, 0.9);
  pluck.volumeEnvelope = {{{0, 64}, {5, 34}, {24, 8}, {60, 0}}, -1};
  pluck.fadeout = 4096;
  return pluck;
}

SXmInstrument makeBell() {
  STuning tuning = tuningFor(middleC * 128);
  size_t length = static_cast<size_t>(tuning.rate * 2.0);
  struct SPartial {
    double ratio;
    double level;
    double decay;
  };
  static const SPartial partials[] = {
      {1.0, 1.0, 1.4}, {2.0, 0.45, 0.9}, {2.76, 0.3, 0.55}, {5.4, 0.16, 0.3}, {8.93, 0.08, 0.15}};
  std::vector<double> wave(length, 0.0);
  for (const SPartial& partial : partials) {
    for (size_t i = 0; i < length; ++i) {
      double t = i / tuning.rate;
      wave[i] += partial.level * std::sin(2.0 * pi * middleC * partial.ratio * t) *
                 std::exp(-t / partial.decay);
    }
  }
  for (size_t i = 0; i < length; ++i) wave[i] *= std::min(1.0, i / (tuning.rate * 0.002));
  return instrument("bell", tuning, toPcm(wave, 0.9));
}
