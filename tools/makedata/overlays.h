// The overlay pictures the show keys over its scenes: tunnel lines, credits and greetings.
#pragma once

#include <array>
#include <string>

#include "datadirectory.h"

// Pictures per tunnel group ("tunnel/ds<group><line>.gif"), and the column's limits.
constexpr std::array<int, 3> kTunnelGroupLines = {7, 7, 8};
constexpr int kTunnelLineWidth = 130;
constexpr int kTunnelColumnHeight = 235;
constexpr int kCreditCount = 5;
constexpr int kCreditWidth = 320;
constexpr int kCreditHeight = 60;
constexpr int kGreetingCount = 22;

// Key colours as the show compares them: 0x00RRGGBB.
constexpr uint32_t kTunnelKey = 0x0000FF;
constexpr uint32_t kCreditKey = 0x0000FC;
constexpr uint32_t kGreetingKey = 0x636363;

// "0" to "9", then "a" to "l".
char greetingLetter(int index);

// Every name is the path below the data directory; gzipped ones are stored compressed under the
// same name.
bool writeTunnelLines(const std::string& fontDirectory, CDataDirectory& data);
bool writeCredits(const std::string& fontDirectory, CDataDirectory& data);
bool writeGreetings(const std::string& fontDirectory, CDataDirectory& data);
