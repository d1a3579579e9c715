// The song's sync commands (XM effect W): which overlay the show draws, row by row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

constexpr int songOrders = 76;
constexpr int patternRows = 32;
constexpr uint8_t syncEffect = 32;  // "W" in FastTracker 2's effect numbering

// The show leaves a stage when the song reaches these order positions: tunnel, credits, title
// picture, bump map, flower, flower picture, city.
constexpr std::array<int, 7> stageEnds = {12, 29, 31, 39, 55, 57, 74};

enum class ShowStage { tunnel, credits, titlePicture, bumpMap, flower, flowerPicture, city, end };

ShowStage stageAt(int order);

struct SSyncCommand {
  int order;
  int row;
  uint8_t value;
};

std::span<const SSyncCommand> syncPlan();

// Whether the overlay of the stage can show value: a tunnel group and line that exist, a credit
// or none, a greeting. Stages without overlays take any value.
bool syncValueFits(ShowStage stage, uint8_t value);

// Replays the plan row by row from the show's start value 0; empty when every value in force at
// every row fits its stage and the greetings start from the first one, else what is wrong.
std::string checkSyncPlan(std::span<const SSyncCommand> plan);
