#include <gtest/gtest.h>

#include "demo/timeline.h"

namespace {

TEST(Timeline, PagesGoRoundThePageCount) {
  struct {
    int page, count, next;
  } cases[] = {{0, 1, 0}, {0, 2, 1}, {1, 2, 0}, {2, 4, 3}, {3, 4, 0}, {0, 0, 0}};
  for (auto c : cases) EXPECT_EQ(NextPage(c.page, c.count), c.next) << c.page << " of " << c.count;
}

TEST(Timeline, TicksMoveDemoTimeBySecondsPerTickEach) {
  secondsPerTick = 1000.0 / 70000;
  demoTime = 2.5f;
  AddTicks(0);
  EXPECT_EQ(demoTime, 2.5f);
  AddTicks(5);
  EXPECT_FLOAT_EQ(demoTime, 2.5f + 5.0f / 70);
  // Single ticks far into the show still count: each frame adds its ticks to the stored time.
  demoTime = 300.0f;
  for (int frame = 0; frame < 70; ++frame) AddTicks(1);
  EXPECT_NEAR(demoTime, 301.0f, 1e-3);
}

}  // namespace
