// "bump/height.gif": the bump map's relief, palette indices read as heights 0 to 255.
#pragma once

#include <string>

#include "datadirectory.h"

constexpr int heightMapWidth = 320;
constexpr int heightMapHeight = 240;

bool writeHeightMap(const std::string& fontDirectory, CDataDirectory& data);
