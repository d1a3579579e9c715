// The generator refuses sync plans that would make the show draw outside its pictures.
#include <gtest/gtest.h>

#include <vector>

#include "syncplan.h"

namespace {

// An empty string means the plan is accepted; anything else is a refusal.
TEST(SyncPlan, TheSongsPlanPasses) { EXPECT_EQ(checkSyncPlan(syncPlan()), ""); }

TEST(SyncPlan, RefusesValuesOutsideTheirStage) {
  struct SCase {
    const char* what;
    std::vector<SSyncCommand> plan;
  };
  // Many plans end with a 0 at the start of the next stage, so that the value itself is refused
  // and not its being carried over. The carried cases leave that command out on purpose.
  const SCase cases[] = {
      {"a ninth line in the last tunnel group", {{3, 0, 0x38}, {12, 0, 0x00}}},
      {"a fourth tunnel group", {{3, 0, 0x40}, {12, 0, 0x00}}},
      {"line 7 in a group of 7", {{3, 0, 0x17}, {12, 0, 0x00}}},
      {"a tunnel value carried into the credits", {{11, 16, 0x36}}},
      {"the empty sixth credit slot", {{20, 0, 0x06}, {29, 0, 0x00}}},
      {"a credit value with a low nibble of 0", {{20, 0, 0x10}, {29, 0, 0x00}}},
      {"greeting 22", {{45, 0, 22}}},
      {"a credit value carried to the greetings", {{25, 0, 0x05}}},
      {"a row past the pattern", {{5, 32, 0x00}}},
      {"an order past the song", {{songOrders, 0, 0x00}}},
      {"commands out of order", {{5, 8, 0x00}, {5, 0, 0x00}}},
  };
  for (const SCase& test : cases) EXPECT_NE(checkSyncPlan(test.plan), "") << test.what;
}

TEST(SyncPlan, AcceptsEveryValueThePicturesHold) {
  // The upper limits of each stage: the last lines of groups of 7, 7 and 8, credit 5 and greeting
  // 21, also on row 31, the last of its pattern. At order 60 even 0xFF passes.
  std::vector<SSyncCommand> plan = {{0, 0, 0x16},  {0, 1, 0x26},  {0, 2, 0x37}, {0, 3, 0x00},
                                    {12, 0, 0x05}, {12, 1, 0x00}, {29, 0, 21},  {39, 0, 0},
                                    {54, 31, 21},  {60, 0, 0xFF}};
  EXPECT_EQ(checkSyncPlan(plan), "");
}

}  // namespace
