// Writes small FastTracker 2 XM modules for tests: one square-wave instrument, patterns of
// notes and effects at chosen rows, and an order list.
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

struct XmSong {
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
    for (std::size_t i = 0; i < width; ++i) byte(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  };

  text("Extended Module: ", 17);
  text("test song", 20);
  byte(0x1A);
  text("vdemo tests", 20);
  word(0x0104);
  dword(276);
  word(static_cast<unsigned>(song.orders.size()));
  word(0);
  word(static_cast<unsigned>(song.channels));
  word(static_cast<unsigned>(song.patterns.size()));
  word(1);
  word(1);  // linear frequencies
  word(static_cast<unsigned>(song.speed));
  word(static_cast<unsigned>(song.bpm));
  for (int i = 0; i < 256; ++i) byte(i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);

  for (const XmPattern& pattern : song.patterns) {
    std::vector<std::vector<const XmCell*>> grid(pattern.rows, std::vector<const XmCell*>(song.channels, nullptr));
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
    dword(9);
    byte(0);
    word(static_cast<unsigned>(pattern.rows));
    word(static_cast<unsigned>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }

  // One instrument with one 8-bit square-wave sample, looped.
  const int sampleLength = 64;
  dword(263);
  text("square", 22);
  byte(0);
  word(1);
  dword(40);
  for (int i = 0; i < 96; ++i) byte(0);
  for (int i = 0; i < 96; ++i) byte(0);  // volume and panning envelopes
  for (int i = 0; i < 14; ++i) byte(0);
  word(0x400);
  for (int i = 0; i < 22; ++i) byte(0);  // reserved up to the instrument size
  dword(sampleLength);
  dword(0);
  dword(sampleLength);
  byte(48);
  byte(0);
  byte(1);  // forward loop, 8-bit
  byte(128);
  byte(0);
  byte(0);
  text("square", 22);
  int previous = 0;
  for (int i = 0; i < sampleLength; ++i) {
    int value = i < sampleLength / 2 ? 60 : -60;
    byte(static_cast<unsigned>((value - previous) & 0xFF));  // delta-coded
    previous = value;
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
