#include "pc/timerchip.h"

#include <cmath>
#include <mutex>

#include "pc/clock.h"

namespace pc {

namespace {

constexpr int accessLatch = 0;
constexpr int accessLow = 1;
constexpr int accessHigh = 2;
constexpr int accessLowHigh = 3;

struct Channel {
  std::mutex mutex;
  int access = accessLowHigh;
  std::uint32_t reload = 65536;
  bool counting = true;
  double start = 0.0;               // clock seconds at which the reload was loaded
  std::uint32_t periodsBefore = 0;  // periods completed before `start`
  std::uint16_t heldCount = 0;      // the count while stopped between a mode and a new reload
  bool writeHigh = false;           // the next count byte written is the high one
  std::uint8_t lowWritten = 0;
  bool readHigh = false;  // the next count byte read is the high one
  bool latched = false;
  std::uint16_t latch = 0;
};

Channel& channel() {
  static Channel instance;
  return instance;
}

// Input clocks since the reload was loaded.
std::uint64_t elapsedLocked(const Channel& state) {
  double clocks = std::floor((clockNow() - state.start) * timerHz);
  return clocks > 0 ? static_cast<std::uint64_t>(clocks) : 0;
}

// The count as the chip shows it: reload down to 1, 65536 showing as 0.
std::uint16_t countLocked(const Channel& state) {
  if (!state.counting) return state.heldCount;
  return static_cast<std::uint16_t>(state.reload - elapsedLocked(state) % state.reload);
}

std::uint32_t periodsLocked(const Channel& state) {
  if (!state.counting) return state.periodsBefore;
  return state.periodsBefore + static_cast<std::uint32_t>(elapsedLocked(state) / state.reload);
}

void loadLocked(Channel& state, std::uint32_t value) {
  state.periodsBefore = periodsLocked(state);
  state.reload = value == 0 ? 65536 : value;
  state.start = clockNow();
  state.counting = true;
}

}  // namespace

void timerChipWriteMode(std::uint8_t value) {
  if (value >> 6 != 0) return;  // channels 1 and 2, and the 8254's read-back command
  Channel& state = channel();
  std::lock_guard<std::mutex> lock(state.mutex);
  int access = value >> 4 & 3;
  if (access == accessLatch) {
    // A second latch before the first has been read keeps the first.
    if (!state.latched) state.latch = countLocked(state);
    state.latched = true;
    return;
  }
  // A mode stops the count until the new reload is written.
  state.periodsBefore = periodsLocked(state);
  state.heldCount = countLocked(state);
  state.counting = false;
  state.access = access;
  state.writeHigh = false;
  state.readHigh = false;
  state.latched = false;
}

void timerChipWriteCount(std::uint8_t value) {
  Channel& state = channel();
  std::lock_guard<std::mutex> lock(state.mutex);
  switch (state.access) {
    case accessLow:
      loadLocked(state, value);
      break;
    case accessHigh:
      loadLocked(state, std::uint32_t{value} << 8);
      break;
    default:
      if (!state.writeHigh) {
        state.lowWritten = value;
        state.writeHigh = true;
      } else {
        state.writeHigh = false;
        loadLocked(state, state.lowWritten | std::uint32_t{value} << 8);
      }
      break;
  }
}

std::uint8_t timerChipReadCount() {
  Channel& state = channel();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::uint16_t count = state.latched ? state.latch : countLocked(state);
  bool high = state.access == accessHigh || (state.access == accessLowHigh && state.readHigh);
  if (state.access == accessLowHigh) state.readHigh = !state.readHigh;
  // The latch holds until its last byte has been read.
  if (state.access != accessLowHigh || !state.readHigh) state.latched = false;
  return static_cast<std::uint8_t>(high ? count >> 8 : count);
}

std::uint32_t timerChipPeriods() {
  Channel& state = channel();
  std::lock_guard<std::mutex> lock(state.mutex);
  return periodsLocked(state);
}

}  // namespace pc
