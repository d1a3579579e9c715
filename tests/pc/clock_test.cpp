/*
 * Checks the two modes of the shared clock: virtual time that only clockAdvance moves, and real
 * time that runs with the host. Each test resets the clock first, because mode and time outlive a
 * test.
 */
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Clock, VirtualTimeMovesOnlyWhenAdvanced) {
  pc::clockReset(pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockMode(), pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockNow(), 0.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pc::clockNow(), 0.0);
  for (int refresh = 0; refresh < 70; ++refresh) pc::clockAdvance(1.0 / 70);
  // Seventy additions of 1.0 / 70 gather rounding error, hence the tolerance.
  EXPECT_NEAR(pc::clockNow(), 1.0, 1e-9);
  pc::clockReset(pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockNow(), 0.0);
}

TEST(Clock, RealTimeFollowsTheHostAndIgnoresAdvances) {
  pc::clockReset(pc::ClockMode::real);
  double start = pc::clockNow();
  EXPECT_GE(start, 0.0);
  EXPECT_LT(start, 1.0);
  pc::clockAdvance(100.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double later = pc::clockNow();
  EXPECT_GE(later - start, 0.019);
  EXPECT_LT(later, 100.0);
}

}  // namespace
