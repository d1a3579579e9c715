#include "platform/timer.h"

#include <cstdint>

#include "pc/bios.h"
#include "pc/ports.h"

namespace {

constexpr unsigned timerChannel0 = 0x40;
constexpr unsigned timerMode = 0x43;
// Channel 0, low byte then high byte, mode 2, binary.
constexpr unsigned rateGenerator = 0x34;
constexpr unsigned latchChannel0 = 0x00;
// The timer's input clock as this clock counts it: 1193200, not the chip's 1193182 Hz.
constexpr double secondsPerCount = 1.0 / 1193200.0;
// The raw count wraps every 2^32 counts, a little less than an hour.
constexpr float wrapLimit = -3000.0f;
constexpr float wrapSeconds = 3600.0f;
constexpr int stallLimit = 100000;

float lastReading;
float clockSeconds;
float previousResult;
int stallCount;

std::uint16_t readTickWord() { return pc::biosReadWord(pc::biosTickCount); }

}  // namespace

CTimer::CTimer() : firstCount(0), secondCount(0), flag(true) {}

CTimer::~CTimer() = default;

void InitClock() {
  pc::outp(timerMode, rateGenerator);
  pc::outp(timerChannel0, 0x00);
  pc::outp(timerChannel0, 0x00);
  ReadClock();
  // The reading just taken becomes the origin.
  clockSeconds = 0;
  previousResult = 0;
}

float ReadClock() {
  std::uint16_t before = readTickWord();
  pc::outp(timerMode, latchChannel0);
  unsigned low = pc::inp(timerChannel0);
  unsigned high = pc::inp(timerChannel0);
  std::uint32_t count = ((low | high << 8) - 1) & 0xFFFF;
  std::uint16_t after = readTickWord();
  // A tick between the two reads with a count from the top half of the period: the latch came
  // after the tick, so the count belongs to the new tick value.
  std::uint32_t ticks = after != before && (count & 0x8000) ? after : before;
  std::uint32_t raw = ticks * 65536u + (65536u - count);
  float now = static_cast<float>(raw * secondsPerCount);
  float diff = now - lastReading;
  lastReading = now;
  if (diff < 0) {
    // A wrap of the raw count adds an hour back; a reading that went back a little counts as
    // none.
    if (diff <= wrapLimit)
      diff += wrapSeconds;
    else
      diff = 0;
  }
  clockSeconds += diff;
  // A clock stuck on one value (no ticks coming) still moves on, one second per 100001 reads.
  if (clockSeconds == previousResult) {
    if (++stallCount > stallLimit) {
      clockSeconds += 1.0f;
      stallCount = 0;
    }
  } else {
    stallCount = 0;
  }
  previousResult = clockSeconds;
  return clockSeconds;
}

namespace {

// The clock before the CTimer, as the program's start-up order has them.
struct ClockStart {
  ClockStart() { InitClock(); }
} clockStart;

}  // namespace

CTimer globalTimer;
