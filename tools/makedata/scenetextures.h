// The textures of the four scenes, painted here, in the data directory's root where the show's
// texture loader looks for them. Their sizes exercise the loader's rules: powers of two pass
// through, 320 x 200 becomes 256 x 256, 512 x 512 gets no reduced levels, 1024 x 1024 becomes
// 512 x 512, and the one GIF arrives as 8-bit colour indices.
#pragma once

#include <span>

#include "datadirectory.h"

constexpr const char* tunnelWallTexture = "tunwall.jpg";
constexpr const char* holoTexture = "holo.jpg";
constexpr const char* nebulaTexture = "nebula.jpg";
constexpr const char* chromeTexture = "chrome.jpg";
constexpr const char* haloTexture = "halo.jpg";
constexpr const char* petalTexture = "petal.gif";
constexpr const char* leafTexture = "leaf.jpg";
constexpr const char* flowerSkyTexture = "flsky.jpg";
constexpr const char* streetTexture = "street.jpg";
constexpr const char* facadeTexture = "facade.jpg";

struct STextureFile {
  const char* name;
  int width;
  int height;
};

std::span<const STextureFile> sceneTextures();

bool writeSceneTextures(CDataDirectory& data);
