// Writes small FastTracker 2 XM modules for tests: instruments (one square wave unless given),
// patterns of notes and effects at chosen rows, and an order list; in the layout of version
// 1.04, or of 1.02 (instruments before the patterns, sample data after them, one byte of rows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XmCell {
  int row, channel;
  std::uint8_t note, instrument, effect, parameter;
};

struct XmPattern {
  int rows = 64;
  std::vector<XmCell> cells;
};

// 8-bit samples, delta-coded when written; `adpcm` packs them 4 bits a sample (ModPlug ADPCM:
// a table of 16 steps, then two samples a byte, low nibble first), which needs `pcm` to step
// only by the table's values.
struct XmSample {
  std::vector<std::int8_t> pcm;
  bool looped = true;
  bool adpcm = false;
  std::vector<std::int8_t> steps;  // the 16 steps of an adpcm sample
};

struct XmInstrument {
  std::vector<XmSample> samples;
  std::uint8_t noteSample[96] = {};  // the sample each note plays, by index
};

inline XmSample squareWave(int length = 64) {
  XmSample sample;
  for (int i = 0; i < length; ++i) sample.pcm.push_back(i < length / 2 ? 60 : -60);
  return sample;
}

struct XmSong {
  int version = 0x0104;
  std::vector<XmInstrument> instruments;  // none: one instrument of one square wave
  int channels = 4;
  int speed = 6;
  int bpm = 125;
  std::vector<std::uint8_t> orders;
  std::vector<XmPattern> patterns;
};

inline std::vector<unsigned char> writeXm(const XmSong& song) {
  std::vector<unsigned char> out;
  auto byte = [&](unsigned v) { out.push_back(static_cast<unsigned char>(v)); };
  auto word = [&](unsigned v) { byte(v & 0xFF), byte(v >> 8 & 0xFF); };
  auto dword = [&](unsigned v) { word(v & 0xFFFF), word(v >> 16); };
  auto text = [&](const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      byte(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  };

  text("Extended Module: ", 17);
  text("test song", 20);
  byte(0x1A);
  text("vdemo tests", 20);
  word(static_cast<unsigned>(song.version));
  std::vector<XmInstrument> instruments = song.instruments;
  if (instruments.empty()) instruments.push_back({{squareWave()}});
  dword(276);
  word(static_cast<unsigned>(song.orders.size()));
  word(0);
  word(static_cast<unsigned>(song.channels));
  word(static_cast<unsigned>(song.patterns.size()));
  word(static_cast<unsigned>(instruments.size()));
  word(1);  // linear frequencies
  word(static_cast<unsigned>(song.speed));
  word(static_cast<unsigned>(song.bpm));
  for (int i = 0; i < 256; ++i) byte(i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);

  const bool early = song.version < 0x0104;
  auto patterns = [&] {
    for (const XmPattern& pattern : song.patterns) {
      std::vector<std::vector<const XmCell*>> grid(
          pattern.rows, std::vector<const XmCell*>(song.channels, nullptr));
      for (const XmCell& cell : pattern.cells) grid[cell.row][cell.channel] = &cell;
      std::vector<unsigned char> packed;
      for (const auto& row : grid)
        for (const XmCell* cell : row) {
          if (cell == nullptr) {
            packed.push_back(0x80);
            continue;
          }
          std::size_t flagsAt = packed.size();
          unsigned char flags = 0x80;
          packed.push_back(0);
          if (cell->note != 0) flags |= 1, packed.push_back(cell->note);
          if (cell->instrument != 0) flags |= 2, packed.push_back(cell->instrument);
          if (cell->effect != 0) flags |= 8, packed.push_back(cell->effect);
          if (cell->parameter != 0) flags |= 16, packed.push_back(cell->parameter);
          packed[flagsAt] = flags;
        }
      if (song.version == 0x0102) {
        dword(8);
        byte(0);
        byte(static_cast<unsigned>(pattern.rows - 1));
      } else {
        dword(9);
        byte(0);
        word(static_cast<unsigned>(pattern.rows));
      }
      word(static_cast<unsigned>(packed.size()));
      out.insert(out.end(), packed.begin(), packed.end());
    }
  };
  auto sampleData = [&](const XmSample& sample) {
    if (sample.adpcm) {
      for (int i = 0; i < 16; ++i)
        byte(static_cast<std::uint8_t>(i < static_cast<int>(sample.steps.size()) ? sample.steps[i]
                                                                                 : 0));
      int previous = 0;
      unsigned pending = 0;
      for (std::size_t i = 0; i < sample.pcm.size(); ++i) {
        unsigned step = 0;
        while (step < 16 && step < sample.steps.size() &&
               previous + sample.steps[step] != sample.pcm[i])
          ++step;
        previous = sample.pcm[i];
        if (i % 2 == 0)
          pending = step;
        else
          byte(pending | step << 4);
      }
      if (sample.pcm.size() % 2 == 1) byte(pending);
      return;
    }
    int previous = 0;
    for (std::int8_t value : sample.pcm) {
      byte(static_cast<unsigned>((value - previous) & 0xFF));
      previous = value;
    }
  };

  if (!early) patterns();
  for (const XmInstrument& instrument : instruments) {
    if (instrument.samples.empty()) {
      dword(29);
      text("empty", 22);
      byte(0);
      word(0);
      continue;
    }
    dword(263);
    text("square", 22);
    byte(0);
    word(static_cast<unsigned>(instrument.samples.size()));
    dword(40);
    for (int i = 0; i < 96; ++i) byte(instrument.noteSample[i]);
    for (int i = 0; i < 96; ++i) byte(0);  // volume and panning envelopes
    for (int i = 0; i < 14; ++i) byte(0);
    word(0x400);
    for (int i = 0; i < 22; ++i) byte(0);  // reserved up to the instrument size
    for (const XmSample& sample : instrument.samples) {
      auto length = static_cast<unsigned>(sample.pcm.size());
      dword(length);
      dword(0);
      dword(sample.looped ? length : 0);
      byte(48);
      byte(0);
      byte(sample.looped ? 1 : 0);  // forward loop, 8-bit
      byte(128);
      byte(0);
      byte(sample.adpcm ? 0xAD : 0);
      text("square", 22);
    }
    if (!early)
      for (const XmSample& sample : instrument.samples) sampleData(sample);
  }
  if (early) {
    patterns();
    for (const XmInstrument& instrument : instruments)
      for (const XmSample& sample : instrument.samples) sampleData(sample);
  }
  return out;
}

// A song of `orderCount` orders over two 16-row patterns, with W effects (XM effect 32) at
// given rows of pattern 0 and a note on every fourth row.
inline XmSong syncSong(int orderCount, std::vector<std::pair<int, int>> syncRowsAndValues) {
  XmSong song;
  song.patterns.resize(2);
  for (XmPattern& pattern : song.patterns) {
    pattern.rows = 16;
    for (int row = 0; row < 16; row += 4) pattern.cells.push_back({row, 0, 49, 1, 0, 0});
  }
  for (auto [row, value] : syncRowsAndValues)
    song.patterns[0].cells.push_back({row, 1, 0, 0, 32, static_cast<std::uint8_t>(value)});
  for (int i = 0; i < orderCount; ++i) song.orders.push_back(static_cast<std::uint8_t>(i % 2));
  return song;
}
