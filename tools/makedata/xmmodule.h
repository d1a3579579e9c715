// A FastTracker 2 Extended Module (version 0x0104) in memory, and its file form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoders.h"

constexpr uint8_t xmKeyOff = 97;

// One note slot. note 1 is C-0, 97 releases the note; volume is the volume column byte
// (0x10 + 0..64 sets the volume, 0 leaves it).
struct SXmCell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

class CXmPattern {
 public:
  CXmPattern(int rows, int channels)
      : rows_(rows), channels_(channels), cells_(static_cast<size_t>(rows) * channels) {}
  int rows() const { return rows_; }
  int channels() const { return channels_; }
  SXmCell& at(int row, int channel) {
    return cells_[static_cast<size_t>(row) * channels_ + channel];
  }
  const SXmCell& at(int row, int channel) const {
    return cells_[static_cast<size_t>(row) * channels_ + channel];
  }

 private:
  int rows_;
  int channels_;
  std::vector<SXmCell> cells_;
};

struct SXmEnvelopePoint {
  uint16_t tick;
  uint16_t value;  // 0 to 64
};

struct SXmEnvelope {
  std::vector<SXmEnvelopePoint> points;  // at most 12; empty means off
  int sustainPoint = -1;
};

// One 16-bit sample per instrument, mapped to every note.
struct SXmInstrument {
  std::string name;
  std::vector<int16_t> samples;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;  // 0: no loop
  uint8_t volume = 64;
  int8_t finetune = 0;
  int8_t relativeNote = 0;
  uint8_t panning = 128;
  SXmEnvelope volumeEnvelope;
  uint16_t fadeout = 0;
  uint8_t vibratoDepth = 0;
  uint8_t vibratoRate = 0;
  uint8_t vibratoSweep = 0;
};

struct SXmModule {
  std::string name;
  int channels = 0;
  int speed = 6;
  int tempo = 125;
  int restartPosition = 0;
  std::vector<uint8_t> orders;
  std::vector<CXmPattern> patterns;
  std::vector<SXmInstrument> instruments;
};

// Linear frequency table; patterns packed; sample data as 16-bit deltas. Empty when the module
// breaks a limit of the format (orders, patterns, rows, channels, instruments, envelope points).
CBytes serializeXm(const SXmModule& module);
