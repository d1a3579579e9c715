// The JFIF pictures: the full-screen title and flower pictures (640 x 480; the show scales them to
// 320 x 240) and the fallback texture.
#pragma once

#include <string>

#include "datadirectory.h"

constexpr int defaultTextureSide = 256;

bool writeTitlePicture(const std::string& fontDirectory, CDataDirectory& data);
bool writeFlowerPicture(const std::string& fontDirectory, CDataDirectory& data);
bool writeDefaultTexture(CDataDirectory& data);
