#include "scenetextures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "quantizer.h"

namespace {

constexpr int jpegQuality = 90;

constexpr STextureFile textures[] = {
    {tunnelWallTexture, 256, 256}, {holoTexture, 128, 64},         {nebulaTexture, 320, 200},
    {chromeTexture, 128, 128},     {haloTexture, 256, 64},         {petalTexture, 128, 128},
    {leafTexture, 64, 128},        {flowerSkyTexture, 1024, 1024}, {streetTexture, 512, 512},
    {facadeTexture, 256, 256},
};

const STextureFile& textureFile(const char* name) {
  for (const STextureFile& file : textures) {
    if (std::string(file.name) == name) return file;
  }
  return textures[0];
}

template <class F>
CImage paint(const char* name, F colorAt) {
  const STextureFile& file = textureFile(name);
  CImage image(file.width, file.height);
  for (int y = 0; y < file.height; ++y) {
    for (int x = 0; x < file.width; ++x) image.at(x, y) = colorAt(x, y, file.width, file.height);
  }
  return image;
}

// Noise that joins up across the left and right edges, for maps wrapped around a sphere or tube.
float wrappedNoise(float x, float y, float period, int octaves, uint32_t seed) {
  float t = x / period;
  return fractalNoise(x, y, octaves, seed) * (1.0f - t) +
         fractalNoise(x - period, y, octaves, seed) * t;
}

SColor grey(float level) { return {level, level, level}; }

// Steel panels, two by two, with bevelled seams, rivets and a cyan light strip across each tile.
SColor tunnelWall(int x, int y, int, int) {
  int px = x % 128;
  int py = y % 128;
  float grain = (fractalNoise(x / 11.0f, y / 11.0f, 4, 301) - 0.5f) * 0.12f;
  float stain = smoothEdge(0.55f, 0.8f, fractalNoise(x / 40.0f, y / 40.0f, 3, 302)) * 0.1f;
  SColor color = {0.30f + grain - stain, 0.33f + grain - stain, 0.39f + grain * 1.2f - stain};
  if (px < 4 || py < 4) color = addColor(color, grey(0.12f));
  if (px >= 124 || py >= 124) color = scaleColor(color, 0.45f);
  if ((px >= 10 && px < 13) || (py >= 10 && py < 13)) color = scaleColor(color, 0.6f);
  for (int cx : {18, 110}) {
    for (int cy : {18, 110}) {
      float d = std::hypot(static_cast<float>(px - cx), static_cast<float>(py - cy));
      if (d < 4.0f) color = grey(0.55f - d * 0.08f);
    }
  }
  float strip = 1.0f - smoothEdge(3.0f, 9.0f, std::abs(static_cast<float>(y) - 191.5f));
  if (strip > 0) color = mixColor(color, {0.35f, 0.95f, 1.0f}, strip);
  return color;
}

// Rings of glyph cells between two glowing edges: u around, v from the inner edge out.
SColor holo(int x, int y, int, int height) {
  float v = (y + 0.5f) / height;
  float edges = std::exp(-std::pow((v - 0.12f) / 0.05f, 2.0f)) +
                std::exp(-std::pow((v - 0.88f) / 0.05f, 2.0f));
  SColor color = scaleColor({1.0f, 0.3f, 0.85f}, edges);
  int cell = x / 8;
  int band = (y - 14) / 9;
  CRandom random(static_cast<uint32_t>(cell * 31 + band * 7 + 5));
  bool lit = y >= 14 && y < 50 && random.unit() < 0.55f && (x % 8) < 6 && ((y - 14) % 9) < 7;
  if (lit)
    color = addColor(color,
                     random.unit() < 0.3f ? SColor{1.0f, 0.85f, 0.3f} : SColor{0.25f, 0.9f, 1.0f});
  if (y % 2 == 1) color = scaleColor(color, 0.7f);
  return color;
}

// Clouds of blue, violet and gold over deep space, with stars.
SColor nebula(int x, int y, int width, int) {
  float period = static_cast<float>(width) / 40.0f;
  float n = wrappedNoise(x / 40.0f, y / 40.0f, period, 5, 401);
  float wisps = wrappedNoise(x / 17.0f, y / 17.0f, static_cast<float>(width) / 17.0f, 4, 402);
  SColor color =
      mixColor({0.01f, 0.02f, 0.07f}, {0.30f, 0.10f, 0.42f}, smoothEdge(0.35f, 0.75f, n));
  color = addColor(color, scaleColor({0.08f, 0.22f, 0.45f}, smoothEdge(0.45f, 0.9f, wisps) * 0.8f));
  color = addColor(
      color, scaleColor({0.95f, 0.62f, 0.25f}, smoothEdge(0.68f, 0.85f, n * wisps + 0.25f) * 0.6f));
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Few and faint: the dome magnifies each texel into a block several pixels wide.
  if ((h & 0x7FF) < 2)
    color = addColor(color, grey(0.2f + static_cast<float>((h >> 11) & 0xFF) / 1024.0f));
  return color;
}

// A reflection map looked up by the reflected direction's x and y: the lower half of the
// picture is what reflects from above (a pale sky), the upper half dark ground with warm lights.
SColor chrome(int x, int y, int width, int height) {
  float rx = (x + 0.5f) / width * 2.0f - 1.0f;
  float ry = (y + 0.5f) / height * 2.0f - 1.0f;
  SColor color;
  if (ry > 0) {
    color = mixColor({0.85f, 0.9f, 1.0f}, {0.25f, 0.4f, 0.75f}, std::pow(ry, 0.6f));
  } else {
    color = mixColor({0.3f, 0.34f, 0.45f}, {0.04f, 0.05f, 0.1f}, std::pow(-ry, 0.5f));
    if (valueNoise(x * 0.7f, y * 0.7f, 311) > 0.82f) color = addColor(color, {0.5f, 0.35f, 0.12f});
  }
  color = addColor(color, grey(std::exp(-std::pow(ry / 0.04f, 2.0f)) * 0.8f));
  float streak =
      std::exp(-std::pow((rx - 0.35f + 0.2f * ry) / 0.05f, 2.0f)) * smoothEdge(0.1f, 0.4f, ry);
  color = addColor(color, grey(streak * 0.6f));
  return color;
}

// A glowing gold band with rays: u around, v across the band.
SColor halo(int x, int y, int width, int height) {
  float v = (y + 0.5f) / height;
  float band = std::exp(-std::pow((v - 0.5f) / 0.22f, 2.0f));
  float core = std::exp(-std::pow((v - 0.5f) / 0.07f, 2.0f));
  float rays =
      0.55f + 0.45f * wrappedNoise(x / 6.0f, 0.5f, static_cast<float>(width) / 6.0f, 2, 501);
  SColor color = scaleColor({1.0f, 0.62f, 0.2f}, band * rays);
  return addColor(color, scaleColor({1.0f, 0.95f, 0.8f}, core * 0.7f));
}

// u across the petal, v from its base (top of the picture) to its tip.
SColor petal(int x, int y, int width, int height) {
  float u = (x + 0.5f) / width;
  float v = (y + 0.5f) / height;
  SColor color = v < 0.5f
                     ? mixColor({0.55f, 0.05f, 0.3f}, {0.93f, 0.42f, 0.68f}, v * 2.0f)
                     : mixColor({0.93f, 0.42f, 0.68f}, {1.0f, 0.86f, 0.93f}, (v - 0.5f) * 2.0f);
  float side = std::abs(u - 0.5f) * 2.0f;
  float vein =
      std::exp(-std::pow(std::sin((u - 0.5f) * 9.0f + v * 1.5f * (u - 0.5f)) / 0.12f, 2.0f));
  color = scaleColor(color, 1.0f - 0.25f * vein * (1.0f - v));
  color = addColor(color, grey(smoothEdge(0.8f, 1.0f, side) * 0.15f));
  float speckle = (fractalNoise(x / 5.0f, y / 5.0f, 3, 601) - 0.5f) * 0.08f;
  return addColor(color, {speckle, speckle * 0.5f, speckle});
}

// u across the leaf, v from the stem (top) to the tip.
SColor leaf(int x, int y, int width, int height) {
  float u = (x + 0.5f) / width;
  float v = (y + 0.5f) / height;
  SColor color =
      mixColor({0.08f, 0.3f, 0.07f}, {0.3f, 0.62f, 0.18f}, v * 0.7f + std::abs(u - 0.5f) * 0.6f);
  float midrib = std::exp(-std::pow((u - 0.5f) / 0.03f, 2.0f));
  float veins =
      std::exp(-std::pow(std::sin((v - std::abs(u - 0.5f) * 0.8f) * 22.0f) / 0.15f, 2.0f)) * 0.5f;
  return addColor(color, scaleColor({0.35f, 0.45f, 0.2f}, std::max(midrib, veins)));
}

// Out-of-focus lights over dark teal, in the band a camera looking about level sees.
CImage flowerSky() {
  CImage image = paint(flowerSkyTexture, [](int x, int y, int, int height) {
    float v = (y + 0.5f) / height;
    float glow = std::exp(-std::pow((v - 0.5f) / 0.25f, 2.0f));
    float n = fractalNoise(x / 90.0f, y / 90.0f, 3, 701) * 0.04f;
    return SColor{0.015f + 0.06f * glow + n, 0.05f + 0.13f * glow + n, 0.055f + 0.12f * glow + n};
  });
  const SColor tints[] = {
      {0.4f, 0.75f, 0.7f}, {0.95f, 0.55f, 0.75f}, {0.95f, 0.8f, 0.45f}, {0.8f, 0.9f, 0.9f}};
  CRandom random(0x0b0ce7);
  int width = image.width();
  for (int spot = 0; spot < 170; ++spot) {
    float cx = random.unit() * width;
    float cy = (0.2f + 0.6f * random.unit()) * image.height();
    float radius = 18.0f + 60.0f * random.unit() * random.unit();
    float strength = 0.08f + 0.22f * random.unit();
    SColor tint = tints[random.next() % 4];
    for (int y = static_cast<int>(cy - radius) - 2; y <= static_cast<int>(cy + radius) + 2; ++y) {
      if (y < 0 || y >= image.height()) continue;
      for (int dx = static_cast<int>(-radius) - 2; dx <= static_cast<int>(radius) + 2; ++dx) {
        float d = std::hypot(static_cast<float>(dx), y - cy) / radius;
        float disc = (1.0f - smoothEdge(0.88f, 1.0f, d)) * (0.7f + 0.3f * d * d);
        if (disc <= 0) continue;
        int x = ((static_cast<int>(cx) + dx) % width + width) % width;
        image.at(x, y) = addColor(image.at(x, y), scaleColor(tint, disc * strength));
      }
    }
  }
  return image;
}

// One city cell seen from above: roads along the edges with their centre lines, kerbs, and the
// paved lot in the middle where the buildings stand.
SColor street(int x, int y, int width, int) {
  float u = (x + 0.5f) / width;
  float v = (y + 0.5f) / width;
  float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
  float grain = (fractalNoise(x / 3.0f, y / 3.0f, 3, 801) - 0.5f) * 0.05f;
  if (edge < 0.12f) {
    SColor color = grey(0.075f + grain);
    float nearest = std::min(u, 1.0f - u) < std::min(v, 1.0f - v) ? v : u;
    bool dash = std::fmod(nearest * 8.0f, 1.0f) < 0.5f;
    if (edge < 0.006f && dash) color = {0.75f, 0.62f, 0.2f};
    if (std::abs(edge - 0.06f) < 0.004f) color = grey(0.28f);
    return color;
  }
  if (edge < 0.15f) return grey(edge < 0.125f ? 0.4f : 0.2f + grain);
  bool slab = std::fmod(u * 20.0f, 1.0f) < 0.05f || std::fmod(v * 20.0f, 1.0f) < 0.05f;
  return grey((slab ? 0.09f : 0.14f) + grain);
}

// Rows of windows, some lit warm or cool, in dark concrete.
SColor facade(int x, int y, int, int) {
  int wx = x % 32;
  int wy = y % 32;
  float grain = (fractalNoise(x / 7.0f, y / 7.0f, 3, 901) - 0.5f) * 0.06f;
  if (wx < 6 || wx >= 26 || wy < 5 || wy >= 27) return {0.2f + grain, 0.2f + grain, 0.23f + grain};
  CRandom random(static_cast<uint32_t>((x / 32) * 17 + (y / 32) * 131 + 9));
  float pick = random.unit();
  float shade = 0.85f + 0.15f * (wy - 5) / 22.0f;
  if (pick < 0.35f) return scaleColor({1.0f, 0.78f, 0.42f}, shade);
  if (pick < 0.45f) return scaleColor({0.62f, 0.82f, 1.0f}, shade);
  float sheen = 0.05f + 0.05f * (wx - 6) / 20.0f;
  return {0.05f + sheen, 0.06f + sheen, 0.1f + sheen};
}

bool writeJpegTexture(CDataDirectory& data, const char* name, const CImage& image) {
  CBytes bytes;
  if (!encodeJpeg(image, jpegQuality, bytes)) {
    std::fprintf(stderr, "makedata: cannot encode %s\n", name);
    return false;
  }
  return data.write(name, bytes);
}

// Every pixel keeps a colour of its own: the palette's reserved key entry stays unused.
bool writeGifTexture(CDataDirectory& data, const char* name, const CImage& image) {
  std::vector<uint8_t> noKey(static_cast<size_t>(image.width()) * image.height(), 0);
  CBytes bytes;
  if (!encodeGif(quantizeWithKey(image, noKey, {255, 0, 255}), bytes)) {
    std::fprintf(stderr, "makedata: cannot encode %s\n", name);
    return false;
  }
  return data.write(name, bytes);
}

}  // namespace

std::span<const STextureFile> sceneTextures() { return textures; }

bool writeSceneTextures(CDataDirectory& data) {
  return writeJpegTexture(data, tunnelWallTexture, paint(tunnelWallTexture, tunnelWall)) &&
         writeJpegTexture(data, holoTexture, paint(holoTexture, holo)) &&
         writeJpegTexture(data, nebulaTexture, paint(nebulaTexture, nebula)) &&
         writeJpegTexture(data, chromeTexture, paint(chromeTexture, chrome)) &&
         writeJpegTexture(data, haloTexture, paint(haloTexture, halo)) &&
         writeGifTexture(data, petalTexture, paint(petalTexture, petal)) &&
         writeJpegTexture(data, leafTexture, paint(leafTexture, leaf)) &&
         writeJpegTexture(data, flowerSkyTexture, flowerSky()) &&
         writeJpegTexture(data, streetTexture, paint(streetTexture, street)) &&
         writeJpegTexture(data, facadeTexture, paint(facadeTexture, facade));
}
