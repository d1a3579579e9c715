/*
 * Holds the show's overlay commands and checks them against the stages. A command's value stays in
 * force until the next command, across stage borders too, so checkSyncPlan replays the plan over
 * all rows, asking stageAt for the stage and syncValueFits for its range.
 */
#include "syncplan.h"

#include <cstdio>

#include "overlays.h"

namespace {

// Tunnel: group in the high nibble (1 to 3), the last line shown in the low nibble, one line per
// half bar; 0 between the columns. Credits: 1 to 5, 0 between them. Greetings: 0 to 21, the first
// ("greetings to") from order 39, then one every 22 rows.
constexpr SSyncCommand commands[] = {
    {0, 0, 0x00},  {1, 0, 0x10},   {1, 8, 0x11},   {1, 16, 0x12},  {1, 24, 0x13},  {2, 0, 0x14},
    {2, 8, 0x15},  {2, 16, 0x16},  {3, 16, 0x00},  {4, 0, 0x20},   {4, 8, 0x21},   {4, 16, 0x22},
    {4, 24, 0x23}, {5, 0, 0x24},   {5, 8, 0x25},   {5, 16, 0x26},  {6, 16, 0x00},  {7, 0, 0x30},
    {7, 8, 0x31},  {7, 16, 0x32},  {7, 24, 0x33},  {8, 0, 0x34},   {8, 8, 0x35},   {8, 16, 0x36},
    {8, 24, 0x37}, {10, 16, 0x00}, {12, 0, 0x01},  {14, 16, 0x00}, {15, 16, 0x02}, {18, 0, 0x00},
    {19, 0, 0x03}, {21, 16, 0x00}, {22, 16, 0x04}, {25, 0, 0x00},  {26, 0, 0x05},  {28, 16, 0x00},
    {29, 0, 0x00}, {39, 0, 0},     {40, 0, 1},     {40, 22, 2},    {41, 12, 3},    {42, 2, 4},
    {42, 24, 5},   {43, 14, 6},    {44, 4, 7},     {44, 26, 8},    {45, 16, 9},    {46, 6, 10},
    {46, 28, 11},  {47, 18, 12},   {48, 8, 13},    {48, 30, 14},   {49, 20, 15},   {50, 10, 16},
    {51, 0, 17},   {51, 22, 18},   {52, 12, 19},   {53, 2, 20},    {53, 24, 21},
};

}  // namespace

// Each end is exclusive: order 11 is still the tunnel, 12 is already the credits, and 74 and 75
// fall through to the end stage.
ShowStage stageAt(int order) {
  for (size_t stage = 0; stage < stageEnds.size(); ++stage) {
    if (order < stageEnds[stage]) return static_cast<ShowStage>(stage);
  }
  return ShowStage::end;
}

std::span<const SSyncCommand> syncPlan() { return commands; }

bool syncValueFits(ShowStage stage, uint8_t value) {
  switch (stage) {
    case ShowStage::tunnel: {
      if (value == 0) return true;
      int group = (value >> 4) - 1;
      int line = value & 0x0F;
      return group >= 0 && group < static_cast<int>(tunnelGroupLines.size()) &&
             line < tunnelGroupLines[group];
    }
    // Credits count from 1 with 0 for none, so the count itself is valid; greetings count from 0,
    // so theirs is not.
    case ShowStage::credits:
      return value <= creditCount;
    // The greetings' range already holds from the credits' end, so whatever the bump map leaves
    // in force is a greeting when the flower stage starts.
    case ShowStage::titlePicture:
    case ShowStage::bumpMap:
    case ShowStage::flower:
      return value < greetingCount;
    case ShowStage::flowerPicture:
    case ShowStage::city:
    case ShowStage::end:
      return true;
  }
  return false;
}

std::string checkSyncPlan(std::span<const SSyncCommand> plan) {
  char problem[160];
  for (size_t i = 0; i < plan.size(); ++i) {
    const SSyncCommand& command = plan[i];
    bool placed = command.order >= 0 && command.order < songOrders && command.row >= 0 &&
                  command.row < patternRows;
    // Strictly ascending, so two commands on one row are refused as well. The replay below relies
    // on this: it takes at most one command per row and moves on only at an exact match, so a
    // misplaced one would hold up all those after it.
    bool ordered = i == 0 || plan[i - 1].order < command.order ||
                   (plan[i - 1].order == command.order && plan[i - 1].row < command.row);
    if (!placed || !ordered) {
      std::snprintf(problem, sizeof problem, "sync command %zu (order %d, row %d) is out of place",
                    i, command.order, command.row);
      return problem;
    }
  }
  uint8_t value = 0;
  size_t next = 0;
  for (int order = 0; order < songOrders; ++order) {
    for (int row = 0; row < patternRows; ++row) {
      // The command is taken before the check, so it already counts on its own row: at order 12,
      // row 0 the value 0x01 is tested as a credit, not the tunnel's last value.
      if (next < plan.size() && plan[next].order == order && plan[next].row == row)
        value = plan[next++].value;
      if (!syncValueFits(stageAt(order), value)) {
        std::snprintf(problem, sizeof problem,
                      "sync value 0x%02X at order %d, row %d does not fit its stage", value, order,
                      row);
        return problem;
      }
      // stageEnds[3] is 39, the flower's first order. A later greeting would pass the range check
      // there, so the start at 0 needs its own test.
      if (order == stageEnds[3] && row == 0 && value != 0) {
        std::snprintf(problem, sizeof problem,
                      "the flower stage starts with greeting %d, not the first", value);
        return problem;
      }
    }
  }
  return {};
}
