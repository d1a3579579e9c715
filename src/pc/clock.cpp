#include "pc/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

using Host = std::chrono::steady_clock;

struct Clock {
  std::atomic<int> mode;
  std::atomic<Host::rep> realStart;
  std::atomic<double> virtualNow{0.0};
};

ClockMode modeFromEnvironment() {
  const char* value = std::getenv("VDEMO_CLOCK");
  if (!value || std::strcmp(value, "real") == 0) return ClockMode::real;
  if (std::strcmp(value, "virtual") == 0) return ClockMode::virtualTime;
  std::fprintf(stderr, "vdemo: ignoring VDEMO_CLOCK=\"%s\"\n", value);
  return ClockMode::real;
}

Clock& clock() {
  static Clock instance{{static_cast<int>(modeFromEnvironment())},
                        {Host::now().time_since_epoch().count()}};
  return instance;
}

}  // namespace

ClockMode clockMode() {
  return static_cast<ClockMode>(clock().mode.load(std::memory_order_relaxed));
}

void clockReset(ClockMode mode) {
  Clock& state = clock();
  state.virtualNow.store(0.0, std::memory_order_relaxed);
  state.realStart.store(Host::now().time_since_epoch().count(), std::memory_order_relaxed);
  state.mode.store(static_cast<int>(mode), std::memory_order_relaxed);
}

double clockNow() {
  Clock& state = clock();
  if (clockMode() == ClockMode::virtualTime)
    return state.virtualNow.load(std::memory_order_relaxed);
  Host::duration elapsed = Host::now().time_since_epoch() -
                           Host::duration(state.realStart.load(std::memory_order_relaxed));
  return std::chrono::duration<double>(elapsed).count();
}

void clockAdvance(double seconds) {
  if (clockMode() == ClockMode::virtualTime)
    clock().virtualNow.fetch_add(seconds, std::memory_order_relaxed);
}

}  // namespace pc
