/*
 * Paints a title, a flower and a tiled default texture in memory and writes each as a JPEG. The
 * two pictures with text open their fonts first, then paint from back to front into one CImage, so
 * the order of the paint calls decides what covers what. Most shapes are drawn as a coverage from
 * 0 to 1 per pixel, which softens their edges. The random seeds are constants, so repeated runs
 * draw the same stars and discs.
 */
#include "jpegpictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lettering.h"

namespace {

constexpr float pi = 3.14159265f;
constexpr int titleWidth = 640;
constexpr int titleHeight = 480;
constexpr int jpegQuality = 92;

bool openFont(CFont& font, const std::string& fontDirectory, const char* file, int size) {
  if (font.open(fontDirectory + "/" + file) && font.setPixelSize(size)) return true;
  std::fprintf(stderr, "makedata: cannot open font %s/%s\n", fontDirectory.c_str(), file);
  return false;
}

// Reports just the encoding failure itself, because CDataDirectory::write prints its own reason.
bool writeJpeg(CDataDirectory& data, const char* name, const CImage& image) {
  CBytes bytes;
  if (!encodeJpeg(image, jpegQuality, bytes)) {
    std::fprintf(stderr, "makedata: cannot encode %s\n", name);
    return false;
  }
  return data.write(name, bytes);
}

// Colour at t along a list of stops given as (position, colour), positions rising from 0 to 1.
struct SStop {
  float at;
  SColor color;
};

template <size_t N>
SColor gradient(const SStop (&stops)[N], float t) {
  if (t <= stops[0].at) return stops[0].color;
  for (size_t i = 1; i < N; ++i) {
    if (t <= stops[i].at)
      return mixColor(stops[i - 1].color, stops[i].color,
                      (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
  }
  return stops[N - 1].color;
}

// A plane that is 1 inside the text and fades over radius pixels outside it.
CPlane haloOf(const CPlane& letters, int grow, int radius, int pad) {
  // The result is larger than letters by pad on each side, so callers place it at the text
  // position minus pad. pad has to leave room for grow plus the spread of the blur, or the halo is
  // cut off.
  CPlane halo(letters.width() + 2 * pad, letters.height() + 2 * pad);
  halo.stamp(letters, pad, pad);
  halo.dilate(grow);
  halo.blur(radius);
  return halo;
}

void paintSky(CImage& image, int horizon) {
  static const SStop skyStops[] = {{0.0f, {0.02f, 0.01f, 0.09f}},
                                   {0.5f, {0.17f, 0.03f, 0.30f}},
                                   {0.82f, {0.68f, 0.14f, 0.42f}},
                                   {1.0f, {1.0f, 0.52f, 0.32f}}};
  for (int y = 0; y < horizon; ++y) {
    SColor color = gradient(skyStops, static_cast<float>(y) / horizon);
    for (int x = 0; x < image.width(); ++x) image.at(x, y) = color;
  }
  CRandom random(0x5eed01);
  for (int star = 0; star < 260; ++star) {
    // The draws are taken in a fixed sequence; one more or one fewer per star would change all the
    // stars after it.
    float sx = random.unit() * image.width();
    float sy = random.unit() * horizon * 0.8f;
    // Multiplying two draws favours small values, so bright stars are rare. The next line dims a
    // star by its height: one halfway down to the horizon keeps half its light.
    float brightness = 0.25f + 0.75f * random.unit() * random.unit();
    brightness *= 1.0f - sy / horizon;
    float size = 0.5f + random.unit() * (brightness > 0.6f ? 1.3f : 0.6f);
    for (int y = static_cast<int>(sy) - 3; y <= static_cast<int>(sy) + 3; ++y) {
      for (int x = static_cast<int>(sx) - 3; x <= static_cast<int>(sx) + 3; ++x) {
        if (x < 0 || y < 0 || x >= image.width() || y >= horizon) continue;
        float dx = x + 0.5f - sx;
        float dy = y + 0.5f - sy;
        float light = brightness * std::exp(-(dx * dx + dy * dy) / (size * size));
        image.at(x, y) = addColor(image.at(x, y), {light, light * 0.95f, light * 1.1f});
      }
    }
  }
}

// The striped sun low over the horizon, with a halo into the sky.
void paintSun(CImage& image, float cx, float cy, float radius, int horizon) {
  static const SStop sunStops[] = {
      {0.0f, {1.0f, 0.97f, 0.55f}}, {0.55f, {1.0f, 0.62f, 0.3f}}, {1.0f, {1.0f, 0.2f, 0.55f}}};
  // Stopping at the horizon cuts the disc: in the title it spans rows 188 to 412, but just the
  // part above 318 is drawn.
  for (int y = 0; y < horizon; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      float dx = x + 0.5f - cx;
      float dy = y + 0.5f - cy;
      float distance = std::sqrt(dx * dx + dy * dy);
      float halo = 0.35f * std::exp(-std::max(0.0f, distance - radius) / 45.0f);
      image.at(x, y) = addColor(image.at(x, y), {halo, halo * 0.35f, halo * 0.45f});
      float inside = clamp01(radius - distance + 0.5f);
      float t = (y + 0.5f - (cy - radius)) / (2.0f * radius);
      // Gaps widen towards the bottom of the disc, starting a little above its middle.
      float stripeStart = cy - radius * 0.5f;
      if (y >= stripeStart) {
        float depth = (y - stripeStart) / (cy + radius - stripeStart);
        float period = 14.0f;
        // The gap grows from 1.5 pixels at the first stripe to 8.5 at the bottom of the disc,
        // which stays below the period of 14 and so leaves some sun between gaps.
        float gap = 1.5f + depth * 7.0f;
        float phase = std::fmod(y - stripeStart, period);
        inside *= clamp01(std::fabs(phase - period * 0.5f) - gap * 0.5f + 0.5f);
      }
      if (inside > 0.0f) image.at(x, y) = mixColor(image.at(x, y), gradient(sunStops, t), inside);
    }
  }
}

void paintMountains(CImage& image, int horizon) {
  struct SRange {
    float base;
    float height;
    float scale;
    uint32_t seed;
    SColor color;
  };
  // Far range first: the nearer, lower and darker one is painted over it.
  const SRange ranges[] = {{18.0f, 70.0f, 150.0f, 7, {0.22f, 0.05f, 0.27f}},
                           {4.0f, 42.0f, 90.0f, 11, {0.07f, 0.01f, 0.10f}}};
  for (const SRange& range : ranges) {
    for (int x = 0; x < image.width(); ++x) {
      float ridge =
          horizon - range.base - range.height * fractalNoise(x / range.scale, 3.7f, 5, range.seed);
      // Rows grow downwards, so the range fills from its ridge to the horizon. With a ridge at
      // 250.3, row 249 gets cover 0, row 250 gets 0.7 and row 251 is full.
      for (int y = std::max(0, static_cast<int>(ridge) - 1); y < horizon; ++y) {
        float cover = clamp01(y + 1.0f - ridge);
        // A thin rim of sunset light along the ridge.
        float rim = std::exp(-(y - ridge) / 2.5f) * 0.35f;
        SColor color = addColor(range.color, {rim, rim * 0.3f, rim * 0.5f});
        image.at(x, y) = mixColor(image.at(x, y), color, cover);
      }
    }
  }
}

// A glowing grid on a dark plain, fading into haze at the horizon.
void paintGround(CImage& image, int horizon) {
  const float focal = 220.0f;
  const float centre = image.width() * 0.5f;
  for (int y = horizon; y < image.height(); ++y) {
    // The half pixel keeps below at 0.5 or more, so the divisions by it are defined even on the
    // horizon's own row.
    float below = y + 0.5f - horizon;
    float depth = focal / below;
    float haze = std::exp(-below / 40.0f);
    for (int x = 0; x < image.width(); ++x) {
      // Grid lines lie where across is a whole number. As focal cancels out, they are below / 6
      // pixels apart, 10 pixels at 60 rows down. Scaling the remainder back gives the distance to
      // the nearest line in pixels, so the line width does not depend on depth.
      float across = (x + 0.5f - centre) * depth / focal * 6.0f;
      float acrossPixels = std::fabs(across - std::round(across)) * focal / (depth * 6.0f);
      float along = depth * 1.2f;
      // along changes by 1.2 * focal / (below * below) per row, so dividing by that slope turns
      // the distance into rows. At below = 60 the slope is 0.073 and the lines are about 13.6 rows
      // apart.
      float alongPixels = std::fabs(along - std::round(along)) / (1.2f * focal / (below * below));
      // Lines closer together than a few pixels would only shimmer: they fade into the haze.
      float acrossSpacing = below / 6.0f;
      float alongSpacing = below * below / (1.2f * focal);
      // The spacing factors are 0 up to 3 pixels across and 3.5 along, and reach 1 at 9 and 10.5.
      float line = std::max(clamp01(1.3f - acrossPixels) * clamp01(acrossSpacing / 6.0f - 0.5f),
                            clamp01(1.3f - alongPixels) * clamp01(alongSpacing / 7.0f - 0.5f));
      SColor ground = mixColor({0.03f, 0.0f, 0.07f}, {0.55f, 0.15f, 0.35f}, haze);
      SColor grid = mixColor({1.0f, 0.2f, 0.85f}, {0.2f, 0.9f, 1.0f}, clamp01(below / 180.0f));
      image.at(x, y) = mixColor(ground, grid, line);
    }
  }
}

}  // namespace

bool writeTitlePicture(const std::string& fontDirectory, CDataDirectory& data) {
  CFont titleFont;
  CFont lineFont;
  if (!openFont(titleFont, fontDirectory, "DejaVuSans-BoldOblique.ttf", 132) ||
      !openFont(lineFont, fontDirectory, "DejaVuSans-Bold.ttf", 19)) {
    return false;
  }
  const int horizon = 318;
  CImage image(titleWidth, titleHeight);
  // All four painters share one horizon: sky, sun and mountains fill the rows above it and the
  // ground the rest, so no row stays unpainted. The sun adds to the sky, and the mountains then
  // cover its foot.
  paintSky(image, horizon);
  paintSun(image, 320.0f, 300.0f, 112.0f, horizon);
  paintMountains(image, horizon);
  paintGround(image, horizon);

  CPlane title = titleFont.render("VDEMO", 0, 4);
  int titleX = (titleWidth - title.width()) / 2;
  int titleY = 34;
  const int pad = 40;
  image.glow(haloOf(title, 6, 14, pad), titleX - pad, titleY - pad, {0.75f, 0.15f, 0.7f});
  CPlane outline = haloOf(title, 4, 0, pad);
  image.paint(outline, titleX - pad, titleY - pad, {0.05f, 0.02f, 0.12f});
  // Chrome: bright sky above a hard horizon line, a warm reflection below it.
  static const SStop chromeStops[] = {{0.0f, {0.75f, 0.92f, 1.0f}},  {0.5f, {0.32f, 0.5f, 0.95f}},
                                      {0.54f, {0.1f, 0.03f, 0.25f}}, {0.62f, {0.55f, 0.2f, 0.6f}},
                                      {0.8f, {1.0f, 0.62f, 0.78f}},  {1.0f, {1.0f, 0.95f, 0.85f}}};
  // The bounds start reversed and are narrowed by the inked pixels, so the gradient spans the
  // letters and not the plane's empty rows. If nothing is inked, the max(1, ...) below keeps the
  // divisor positive.
  int inkTop = title.height();
  int inkBottom = 0;
  for (int y = 0; y < title.height(); ++y) {
    for (int x = 0; x < title.width(); ++x) {
      if (title.at(x, y) > 0.5f) {
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
      }
    }
  }
  for (int y = 0; y < title.height(); ++y) {
    SColor chrome =
        gradient(chromeStops, static_cast<float>(y - inkTop) / std::max(1, inkBottom - inkTop));
    for (int x = 0; x < title.width(); ++x) {
      int tx = titleX + x;
      int ty = titleY + y;
      if (tx < 0 || ty < 0 || tx >= image.width() || ty >= image.height()) continue;
      image.at(tx, ty) = mixColor(image.at(tx, ty), chrome, title.at(x, y));
    }
  }

  CPlane line = lineFont.render("a real-time software-rendered journey", 0, 3);
  int lineX = (titleWidth - line.width()) / 2;
  int lineY = 428;
  image.paint(haloOf(line, 3, 3, 12), lineX - 12, lineY - 12, {0.02f, 0.0f, 0.05f}, 1.6f);
  image.glow(haloOf(line, 1, 4, 12), lineX - 12, lineY - 12, {0.1f, 0.5f, 0.6f});
  image.paint(line, lineX, lineY, {0.85f, 1.0f, 1.0f});
  return writeJpeg(data, "drav_my.jpg", image);
}

namespace {

void paintBokeh(CImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      float dx = (x - 320.0f) / 400.0f;
      float dy = (y - 230.0f) / 400.0f;
      float t = clamp01(std::sqrt(dx * dx + dy * dy) * 1.3f);
      image.at(x, y) = mixColor({0.17f, 0.33f, 0.28f}, {0.02f, 0.06f, 0.07f}, t);
    }
  }
  const SColor tints[] = {
      {1.0f, 0.95f, 0.6f}, {1.0f, 0.6f, 0.8f}, {0.6f, 1.0f, 0.85f}, {0.85f, 0.9f, 1.0f}};
  CRandom random(0xb10550);
  for (int disc = 0; disc < 46; ++disc) {
    float cx = random.unit() * image.width();
    float cy = random.unit() * image.height();
    float radius = 8.0f + 38.0f * random.unit();
    float strength = 0.05f + 0.14f * random.unit();
    // The 4 is the length of tints and has to follow it.
    SColor tint = tints[random.next() % 4];
    for (int y = std::max(0, static_cast<int>(cy - radius - 2));
         y < std::min(image.height(), static_cast<int>(cy + radius + 2)); ++y) {
      for (int x = std::max(0, static_cast<int>(cx - radius - 2));
           x < std::min(image.width(), static_cast<int>(cx + radius + 2)); ++x) {
        float distance = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
        // The edges are given in falling order to get 1 inside and 0 outside. The second factor
        // makes the rim brighter than the centre, 1 against 0.7, like an out-of-focus light.
        float cover =
            smoothEdge(radius + 1.5f, radius - 1.5f, distance) * (0.7f + 0.3f * distance / radius);
        image.at(x, y) = addColor(image.at(x, y), scaleColor(tint, cover * strength));
      }
    }
  }
}

// Stem along a quadratic curve, a leaf on each side of it.
void paintStem(CImage& image, float topX, float topY) {
  const float bendX = topX - 10.0f;
  const float bendY = 360.0f;
  const float footX = 250.0f;
  const float footY = 490.0f;
  CPlane stem(image.width(), image.height());
  // Stamps discs about half a pixel apart along the curve, so they merge into one stroke. The
  // radius grows from 4 at the flower to 7 at the foot, which lies below the picture's 480 rows.
  for (int step = 0; step <= 600; ++step) {
    float t = step / 600.0f;
    float px = (1 - t) * (1 - t) * topX + 2 * (1 - t) * t * bendX + t * t * footX;
    float py = (1 - t) * (1 - t) * topY + 2 * (1 - t) * t * bendY + t * t * footY;
    float half = 4.0f + 3.0f * t;
    for (int y = static_cast<int>(py - half - 1); y <= static_cast<int>(py + half + 1); ++y) {
      for (int x = static_cast<int>(px - half - 1); x <= static_cast<int>(px + half + 1); ++x) {
        if (x < 0 || y < 0 || x >= stem.width() || y >= stem.height()) continue;
        float cover = clamp01(half - std::hypot(x + 0.5f - px, y + 0.5f - py) + 0.5f);
        // Overlapping stamps keep the highest cover; adding them up would harden the soft edge.
        stem.at(x, y) = std::max(stem.at(x, y), cover);
      }
    }
  }
  image.paint(stem, 0, 0, {0.16f, 0.42f, 0.16f});
  struct SLeaf {
    float x, y, angle, length, width;
  };
  const SLeaf leaves[] = {{topX - 8.0f, 395.0f, 2.55f, 150.0f, 52.0f},
                          {topX - 14.0f, 430.0f, 0.35f, 135.0f, 46.0f}};
  for (const SLeaf& leaf : leaves) {
    // Angles run counter-clockwise, so the sine is negated for rows that grow downwards: 2.55
    // points up to the left, 0.35 up to the right.
    float ux = std::cos(leaf.angle);
    float uy = -std::sin(leaf.angle);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        float dx = x + 0.5f - leaf.x;
        float dy = y + 0.5f - leaf.y;
        float u = dx * ux + dy * uy;
        float v = -dx * uy + dy * ux;
        // Besides skipping pixels beyond the leaf's ends, this keeps t between 0 and 1, where the
        // sine given to std::pow is not negative.
        if (u <= 0.0f || u >= leaf.length) continue;
        float t = u / leaf.length;
        float half = leaf.width * 0.5f * std::pow(std::sin(pi * t), 0.8f) * (1.0f - 0.3f * t);
        float cover = clamp01(half - std::fabs(v) + 0.5f);
        if (cover <= 0.0f) continue;
        float vein = clamp01(1.2f - std::fabs(v)) * 0.5f;
        // Runs from 0.5 at one edge to 1 at the other, so the leaf looks lit from one side; the
        // max avoids dividing by a vanishing half near the ends.
        float shade = 0.75f + 0.25f * (v / std::max(half, 1.0f));
        SColor green = scaleColor(mixColor({0.12f, 0.38f, 0.12f}, {0.35f, 0.68f, 0.25f}, t), shade);
        image.at(x, y) =
            mixColor(image.at(x, y), mixColor(green, {0.55f, 0.8f, 0.4f}, vein), cover);
      }
    }
  }
}

struct SPetalLayer {
  int count;
  float angle;
  float length;
  float width;
  SColor base;
  SColor tip;
};

// The exponent 1.4 moves the widest place out to about 0.61 of the length, so the petal is fuller
// towards its tip.
float petalHalfWidth(const SPetalLayer& layer, float t) {
  return layer.width * 0.5f * std::pow(std::sin(pi * std::pow(t, 1.4f)), 0.6f);
}

// Coverage of pixel (x, y) by the petal, with its position along (t) and across (s) for shading.
float petalCover(const SPetalLayer& layer, float angle, float dx, float dy, float* t, float* s) {
  float ux = std::cos(angle);
  float uy = std::sin(angle);
  float u = dx * ux + dy * uy;
  float v = -dx * uy + dy * ux;
  if (u <= 0.0f || u >= layer.length) return 0.0f;
  *t = u / layer.length;
  float half = petalHalfWidth(layer, *t);
  *s = half > 0.0f ? v / half : 0.0f;
  return clamp01(half - std::fabs(v) + 0.5f);
}

void paintFlowerHead(CImage& image, float cx, float cy) {
  // Nine petals stand 40 degrees apart; the second layer is turned by 20, half a step, and being
  // shorter leaves the outer tips in view.
  const SPetalLayer layers[] = {
      {9, 0.0f, 178.0f, 98.0f, {0.5f, 0.05f, 0.32f}, {0.92f, 0.4f, 0.66f}},
      {9, pi / 9.0f, 128.0f, 78.0f, {0.75f, 0.12f, 0.42f}, {1.0f, 0.74f, 0.86f}},
  };
  CPlane shadow(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      float t = 0.0f;
      float s = 0.0f;
      for (int k = 0; k < layers[0].count; ++k) {
        float angle = layers[0].angle + 2.0f * pi * k / layers[0].count;
        // Taking the max joins the outer petals into one silhouette, so overlaps are no darker.
        // Subtracting 10 and 14 shifts it right and down from the flower.
        shadow.at(x, y) = std::max(
            shadow.at(x, y), petalCover(layers[0], angle, x - 10.0f - cx, y - 14.0f - cy, &t, &s));
      }
    }
  }
  shadow.blur(9);
  image.paint(shadow, 0, 0, {0.0f, 0.02f, 0.02f}, 0.7f);
  for (const SPetalLayer& layer : layers) {
    for (int k = 0; k < layer.count; ++k) {
      float angle = layer.angle + 2.0f * pi * k / layer.count;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          float t = 0.0f;
          float s = 0.0f;
          float cover = petalCover(layer, angle, x + 0.5f - cx, y + 0.5f - cy, &t, &s);
          if (cover <= 0.0f) continue;
          // Cupped: darker towards the rims and the root, a fine crease along the middle.
          float shade = (1.0f - 0.38f * s * s) * (0.55f + 0.45f * std::sqrt(t));
          float crease = std::exp(-s * s * 90.0f) * 0.18f * t;
          SColor color =
              scaleColor(mixColor(layer.base, layer.tip, std::pow(t, 0.8f)), shade - crease);
          // Light from the upper left.
          float light = 0.12f * clamp01(-(std::cos(angle) + std::sin(angle)) * 0.7f);
          image.at(x, y) = mixColor(image.at(x, y), addColor(color, {light, light, light}), cover);
        }
      }
    }
  }
  const float discRadius = 40.0f;
  // Painted after the petals to hide where they meet. These loops do not clip to the image, so the
  // centre has to stay more than 42 pixels inside it.
  for (int y = static_cast<int>(cy - discRadius - 2); y <= static_cast<int>(cy + discRadius + 2);
       ++y) {
    for (int x = static_cast<int>(cx - discRadius - 2); x <= static_cast<int>(cx + discRadius + 2);
         ++x) {
      float distance = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float cover = clamp01(discRadius - distance + 0.5f);
      SColor color =
          mixColor({1.0f, 0.82f, 0.2f}, {0.7f, 0.3f, 0.05f}, std::pow(distance / discRadius, 2.0f));
      image.at(x, y) = mixColor(image.at(x, y), color, cover);
    }
  }
  // Seeds on the sunflower spiral: each at the golden angle past the previous one.
  for (int seed = 1; seed < 170; ++seed) {
    // The square root makes the covered area grow in step with the seed count, which spreads the
    // seeds evenly. The last one, 169, lies 37.7 pixels out, within the disc.
    float radius = 2.9f * std::sqrt(static_cast<float>(seed));
    float angle = seed * 2.39996323f;
    float sx = cx + radius * std::cos(angle);
    float sy = cy + radius * std::sin(angle);
    float size = 1.2f + radius / discRadius * 1.3f;
    for (int y = static_cast<int>(sy - size - 1); y <= static_cast<int>(sy + size + 1); ++y) {
      for (int x = static_cast<int>(sx - size - 1); x <= static_cast<int>(sx + size + 1); ++x) {
        float cover = clamp01(size - std::hypot(x + 0.5f - sx, y + 0.5f - sy) + 0.5f);
        image.at(x, y) = mixColor(image.at(x, y), {0.3f, 0.13f, 0.02f}, cover * 0.85f);
      }
    }
  }
}

}  // namespace

bool writeFlowerPicture(const std::string& fontDirectory, CDataDirectory& data) {
  CFont captionFont;
  CFont smallFont;
  if (!openFont(captionFont, fontDirectory, "DejaVuSerif-BoldItalic.ttf", 54) ||
      !openFont(smallFont, fontDirectory, "DejaVuSans-Bold.ttf", 17)) {
    return false;
  }
  CImage image(titleWidth, titleHeight);
  paintBokeh(image);
  // The stem's top and the flower's centre are the same point, and the head is painted later to
  // cover the end of the stem.
  const float cx = 290.0f;
  const float cy = 205.0f;
  paintStem(image, cx, cy);
  paintFlowerHead(image, cx, cy);

  CPlane caption = captionFont.render("in bloom", 0);
  int captionX = titleWidth - caption.width() - 26;
  int captionY = 372;
  image.paint(haloOf(caption, 2, 5, 16), captionX - 16 + 3, captionY - 16 + 4, {0.0f, 0.0f, 0.0f},
              1.2f);
  image.paint(caption, captionX, captionY, {1.0f, 0.97f, 0.92f});
  CPlane small = smallFont.render("v d e m o", 0, 2);
  image.paint(small, titleWidth - small.width() - 30, captionY + caption.height() + 2,
              {1.0f, 0.75f, 0.85f});
  return writeJpeg(data, "flower.jpg", image);
}

bool writeDefaultTexture(CDataDirectory& data) {
  const int side = defaultTextureSide;
  const int tile = 32;
  CImage image(side, side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int tx = x % tile;
      int ty = y % tile;
      // Light and dark tiles alternate with a period of 64 pixels, so the checks continue across a
      // repeat when side is a multiple of 64.
      bool light = ((x / tile) + (y / tile)) % 2 == 0;
      SColor base = light ? SColor{0.58f, 0.6f, 0.66f} : SColor{0.3f, 0.33f, 0.42f};
      // Bevelled tiles: lit top and left edges, shaded bottom and right.
      float bevel = 0.0f;
      if (tx < 3 || ty < 3) bevel = 0.14f;
      // Tested last, so the top right and bottom left corners, where both tests hold, come out
      // shaded.
      if (tx >= tile - 3 || ty >= tile - 3) bevel = -0.14f;
      float grain = (fractalNoise(x / 9.0f, y / 9.0f, 4, 41) - 0.5f) * 0.12f;
      image.at(x, y) = addColor(base, {bevel + grain, bevel + grain, bevel + grain * 1.2f});
    }
  }
  return writeJpeg(data, "default.jpg", image);
}
