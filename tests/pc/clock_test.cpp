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
  EXPECT_NEAR(pc::clockNow(), 1.0, 1e-9);
  pc::clockReset(pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockNow(), 0.0);
}

// The reading told before a move is the one after it, to the last bit, as long as the moves
// keep their length; a move of another length is told only after it.
TEST(Clock, TellsTheReadingAfterAMoveLikeTheLast) {
  pc::clockReset(pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockNextAdvance(), 0.0);
  for (double move : {1.0 / 70, 1.0 / 70, 1.0 / 3, 1.0 / 70}) {
    pc::clockAdvance(move);
    for (int refresh = 0; refresh < 1000; ++refresh) {
      double told = pc::clockNextAdvance();
      pc::clockAdvance(move);
      ASSERT_EQ(pc::clockNow(), told) << refresh;
    }
  }
  pc::clockReset(pc::ClockMode::virtualTime);
  EXPECT_EQ(pc::clockNextAdvance(), 0.0);
  pc::clockReset(pc::ClockMode::real);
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
