// "bump/height.gif": the bump map's relief, palette indices read as heights 0 to 255.
#pragma once

#include <string>

#include "datadirectory.h"

constexpr int kHeightMapWidth = 320;
constexpr int kHeightMapHeight = 240;

bool writeHeightMap(const std::string& fontDirectory, CDataDirectory& data);
