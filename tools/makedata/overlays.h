// The overlay pictures the show keys over its scenes: tunnel lines, credits and greetings.
#pragma once

#include <array>
#include <string>

#include "datadirectory.h"

// Pictures per tunnel group ("tunnel/ds<group><line>.gif"), and the column's limits.
constexpr std::array<int, 3> tunnelGroupLines = {7, 7, 8};
constexpr int tunnelLineWidth = 130;
constexpr int tunnelColumnHeight = 235;
constexpr int creditCount = 5;
constexpr int creditWidth = 320;
constexpr int creditHeight = 60;
constexpr int greetingCount = 22;

// Key colours as the show compares them: 0x00RRGGBB.
constexpr uint32_t tunnelKey = 0x0000FF;
constexpr uint32_t creditKey = 0x0000FC;
constexpr uint32_t greetingKey = 0x636363;

// "0" to "9", then "a" to "l".
char greetingLetter(int index);

// Every name is the path below the data directory; gzipped ones are stored compressed under the
// same name.
bool writeTunnelLines(const std::string& fontDirectory, CDataDirectory& data);
bool writeCredits(const std::string& fontDirectory, CDataDirectory& data);
bool writeGreetings(const std::string& fontDirectory, CDataDirectory& data);
