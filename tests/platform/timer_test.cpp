#include "platform/timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/ports.h"
#include "pc/timerchip.h"

namespace {

constexpr double rateError = 1193182.0 / 1193200.0;  // the clock's constant against the chip's rate
constexpr double count = 1.0 / 1193200.0;  // one count of the timer, in the clock's seconds

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::clockReset(pc::ClockMode::virtualTime);
    InitClock();
  }
  void TearDown() override {
    pc::portsSetListener(nullptr, nullptr);
    pc::clockReset(pc::ClockMode::real);
  }
  // Moves virtual time to `clocks` input clocks of the chip after InitClock (and half a clock).
  static void moveTo(double clocks) {
    pc::clockAdvance((clocks + 0.5) / pc::timerHz - pc::clockNow());
  }
};

TEST_F(Clock, StartsAtZeroAndCountsRefreshesAtItsOwnRate) {
  EXPECT_EQ(ReadClock(), 0.0f);
  float previous = 0;
  for (int refresh = 1; refresh <= 70; ++refresh) {
    pc::clockAdvance(1.0 / 70);
    float now = ReadClock();
    EXPECT_NEAR(now - previous, rateError / 70, 2 * count) << refresh;
    previous = now;
  }
  EXPECT_NEAR(previous, rateError, 2 * count);

  pc::clockReset(pc::ClockMode::real);
  InitClock();
  EXPECT_NEAR(ReadClock(), 0.0f, 0.5);
}

// Accesses to the ports within one ReadClock, counted by the listener.
struct TickOnAccess {
  int access = 0;
  int tickBefore;  // the access before which the tick comes
};

void tickOnAccess(unsigned, bool, void* context) {
  auto* plan = static_cast<TickOnAccess*>(context);
  // 10 clocks before the end of a period to 10 clocks after it.
  if (++plan->access == plan->tickBefore) pc::clockAdvance(20 / pc::timerHz);
}

TEST_F(Clock, ATickBetweenTheBiosReadsTakesTheTickThatTheLatchedCountBelongsTo) {
  const struct {
    int tickBefore;
    double counts;  // how far the reading moves on
  } cases[] = {
      {1, 20},  // the tick before the latch: a freshly reloaded count, with the new tick
      {2, 0},   // the tick after the latch: the count from the end of the period, with the old tick
  };
  for (const auto& each : cases) {
    SetUp();
    moveTo(65536.0 * 3 - 10);
    float before = ReadClock();
    TickOnAccess plan{0, each.tickBefore};
    pc::portsSetListener(tickOnAccess, &plan);
    float after = ReadClock();
    pc::portsSetListener(nullptr, nullptr);
    EXPECT_NEAR(after - before, each.counts * count, 2 * count) << each.tickBefore;
  }
}

TEST_F(Clock, AWrapOfTheRawCountAddsAboutHalfASecond) {
  // The tick word goes back to 0 after 65536 ticks from its value now.
  double wrap = (65536.0 - pc::biosReadWord(pc::biosTickCount)) * 65536.0;
  moveTo(wrap - 0.1 * pc::timerHz);
  float before = ReadClock();
  moveTo(wrap + 0.1 * pc::timerHz);
  float after = ReadClock();
  double error = 3600.0 - 4294967296.0 * count;  // 0.46 s
  EXPECT_NEAR(after - before, 0.2 * rateError + error, 1e-3);
  EXPECT_GT(error, 0.45);
}

TEST_F(Clock, The100001stUnchangedReadAddsOneSecond) {
  moveTo(1000);
  float value = ReadClock();
  int changed = 0;
  for (int read = 1; read <= 100000; ++read)
    if (ReadClock() != value) ++changed;
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(ReadClock(), value + 1.0f);
  EXPECT_EQ(ReadClock(), value + 1.0f);
}

TEST(CTimerRecord, IsBuiltBeforeMainWithItsStartValues) {
  EXPECT_EQ(globalTimer.firstCount, 0);
  EXPECT_EQ(globalTimer.secondCount, 0);
  EXPECT_TRUE(globalTimer.flag);
  CTimer local;
  EXPECT_EQ(local.firstCount, 0);
  EXPECT_TRUE(local.flag);
}

}  // namespace
