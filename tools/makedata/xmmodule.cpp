/*
 * Turns a module held in memory into the bytes of an XM file in one front-to-back pass. The limits
 * are checked before the first byte is written, so a rejected module gives an empty result and
 * never a partial file. After that come the header with its order table, the patterns, and the
 * instruments, each followed directly by its one sample. All output goes through a small writer
 * that appends to the result buffer; only a pattern's packed size is filled in afterwards, because
 * it isn't known until the cells are out.
 */
#include "xmmodule.h"

#include <algorithm>

namespace {

// Appends to a buffer it only refers to, so the buffer must outlive the writer. Multi-byte values
// go out low byte first whatever the host's byte order: word(0x0104) gives 04 01.
class CWriter {
 public:
  explicit CWriter(CBytes& out) : out_(out) {}
  void byte(uint8_t value) { out_.push_back(value); }
  void word(uint16_t value) {
    byte(static_cast<uint8_t>(value));
    byte(static_cast<uint8_t>(value >> 8));
  }
  void dword(uint32_t value) {
    word(static_cast<uint16_t>(value));
    word(static_cast<uint16_t>(value >> 16));
  }
  // Fixed-width text, padded with the given byte.
  void text(const std::string& value, size_t width, uint8_t pad = 0) {
    // Text longer than the field is cut, and a name that fills it gets no terminating zero.
    for (size_t i = 0; i < width; ++i)
      byte(i < value.size() ? static_cast<uint8_t>(value[i]) : pad);
  }
  void zeros(size_t count) { out_.insert(out_.end(), count, 0); }
  size_t size() const { return out_.size(); }
  // Overwrites two bytes already written; at + 1 must lie inside the buffer.
  void patchWord(size_t at, uint16_t value) {
    out_[at] = static_cast<uint8_t>(value);
    out_[at + 1] = static_cast<uint8_t>(value >> 8);
  }

 private:
  CBytes& out_;
};

// 4 for this field, 16 for eight words, 256 for the orders.
constexpr uint32_t headerSize = 276;  // from the header-size field to the end of the order table
constexpr uint32_t instrumentSize = 263;  // what FastTracker 2 writes, reserved bytes included
constexpr uint32_t sampleHeaderSize = 40;

// A cell either packed (first byte has bit 7 and the list of fields that follow) or, when all five
// fields are set, written in full: packing would not save anything.
void writeCell(CWriter& out, const SXmCell& cell) {
  // An empty cell still costs one byte, 0x80. Note 49 with instrument 1 and nothing else becomes
  // 83 31 01. In the full form the note comes first, and a reader tells it from a mask because
  // notes up to 97 leave bit 7 clear.
  uint8_t mask = 0x80;
  if (cell.note) mask |= 0x01;
  if (cell.instrument) mask |= 0x02;
  if (cell.volume) mask |= 0x04;
  if (cell.effect) mask |= 0x08;
  if (cell.parameter) mask |= 0x10;
  if (mask == 0x9F) {
    out.byte(cell.note);
    out.byte(cell.instrument);
    out.byte(cell.volume);
    out.byte(cell.effect);
    out.byte(cell.parameter);
    return;
  }
  out.byte(mask);
  if (cell.note) out.byte(cell.note);
  if (cell.instrument) out.byte(cell.instrument);
  if (cell.volume) out.byte(cell.volume);
  if (cell.effect) out.byte(cell.effect);
  if (cell.parameter) out.byte(cell.parameter);
}

bool fitsFormat(const SXmModule& module) {
  if (module.orders.empty() || module.orders.size() > 256 || module.patterns.size() > 256)
    return false;
  if (module.channels < 1 || module.channels > 32 || module.instruments.size() > 128) return false;
  // Also rejects a module with no patterns, since the order list isn't empty here.
  for (uint8_t order : module.orders) {
    if (order >= module.patterns.size()) return false;
  }
  for (const CXmPattern& pattern : module.patterns) {
    if (pattern.rows() < 1 || pattern.rows() > 256 || pattern.channels() != module.channels)
      return false;
  }
  for (const SXmInstrument& instrument : module.instruments) {
    if (instrument.volumeEnvelope.points.size() > 12) return false;
    // Counted in samples, not bytes; loopStart is ignored when there is no loop.
    if (instrument.loopLength &&
        instrument.loopStart + instrument.loopLength > instrument.samples.size())
      return false;
  }
  return true;
}

}  // namespace

CBytes serializeXm(const SXmModule& module) {
  CBytes bytes;
  if (!fitsFormat(module)) return bytes;
  CWriter out(bytes);
  out.text("Extended Module: ", 17);
  out.text(module.name, 20);
  out.byte(0x1A);
  out.text("vdemo makedata", 20, ' ');
  out.word(0x0104);
  out.dword(headerSize);
  out.word(static_cast<uint16_t>(module.orders.size()));
  out.word(static_cast<uint16_t>(module.restartPosition));
  out.word(static_cast<uint16_t>(module.channels));
  out.word(static_cast<uint16_t>(module.patterns.size()));
  out.word(static_cast<uint16_t>(module.instruments.size()));
  out.word(1);  // linear frequency table
  out.word(static_cast<uint16_t>(module.speed));
  out.word(static_cast<uint16_t>(module.tempo));
  for (size_t i = 0; i < 256; ++i) out.byte(i < module.orders.size() ? module.orders[i] : 0);

  for (const CXmPattern& pattern : module.patterns) {
    // Length of the pattern header itself: 4 + 1 + 2 + 2 bytes.
    out.dword(9);
    out.byte(0);
    out.word(static_cast<uint16_t>(pattern.rows()));
    // Kept as an offset, since the buffer may move as it grows. The size fits a word: at most 256
    // rows * 32 channels * 5 bytes = 40960.
    size_t sizeField = out.size();
    out.word(0);
    size_t start = out.size();
    for (int row = 0; row < pattern.rows(); ++row) {
      for (int channel = 0; channel < pattern.channels(); ++channel)
        writeCell(out, pattern.at(row, channel));
    }
    out.patchWord(sizeField, static_cast<uint16_t>(out.size() - start));
  }

  for (const SXmInstrument& instrument : module.instruments) {
    out.dword(instrumentSize);
    out.text(instrument.name, 22);
    out.byte(0);
    out.word(1);
    out.dword(sampleHeaderSize);
    out.zeros(96);  // every note plays sample 0
    const SXmEnvelope& envelope = instrument.volumeEnvelope;
    // All 12 slots are written, used or not, so later fields stay at fixed offsets.
    for (size_t i = 0; i < 12; ++i) {
      out.word(i < envelope.points.size() ? envelope.points[i].tick : 0);
      out.word(i < envelope.points.size() ? envelope.points[i].value : 0);
    }
    out.zeros(48);  // no panning envelope
    out.byte(static_cast<uint8_t>(envelope.points.size()));
    out.byte(0);
    // No sustain (-1) is stored as point 0; bit 1 of the envelope type below tells the two apart.
    out.byte(static_cast<uint8_t>(std::max(envelope.sustainPoint, 0)));
    out.byte(0);
    out.byte(0);
    out.zeros(3);
    uint8_t envelopeType = 0;
    if (!envelope.points.empty()) envelopeType |= 1;
    if (envelope.sustainPoint >= 0) envelopeType |= 2;
    out.byte(envelopeType);
    out.byte(0);
    out.byte(0);  // vibrato waveform: sine
    out.byte(instrument.vibratoSweep);
    out.byte(instrument.vibratoDepth);
    out.byte(instrument.vibratoRate);
    out.word(instrument.fadeout);
    // 241 bytes of the instrument header are out by now, counting its size field, so 22 remain.
    // Adding a field above means changing this number.
    out.zeros(instrumentSize - 241);

    // Lengths and loop points count bytes, two per 16-bit sample.
    uint32_t length = static_cast<uint32_t>(instrument.samples.size());
    out.dword(length * 2);
    out.dword(instrument.loopStart * 2);
    out.dword(instrument.loopLength * 2);
    out.byte(instrument.volume);
    out.byte(static_cast<uint8_t>(instrument.finetune));
    // 0x10 marks 16-bit data, 1 a forward loop.
    out.byte(static_cast<uint8_t>(0x10 | (instrument.loopLength ? 1 : 0)));
    out.byte(instrument.panning);
    out.byte(static_cast<uint8_t>(instrument.relativeNote));
    out.byte(0);
    out.text(instrument.name, 22);
    // Restarts at 0 for each instrument, so the first delta is the sample itself. Unsigned
    // subtraction wraps modulo 65536, so any jump fits a word: 100, 300, 250 is stored as 100,
    // 200, 65486, and 32767 to -32768 as 1.
    int16_t previous = 0;
    for (int16_t sample : instrument.samples) {
      out.word(
          static_cast<uint16_t>(static_cast<uint16_t>(sample) - static_cast<uint16_t>(previous)));
      previous = sample;
    }
  }
  return bytes;
}
