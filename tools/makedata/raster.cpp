/*
 * Does the float painting and the noise behind the generated pictures. Shapes are built as masks
 * in a CPlane, where they can be stamped, widened or blurred, and are then mixed or added into a
 * CImage through one shared clipping loop. Channels may exceed 1 while painting; they are clamped
 * when rgb8 turns them into bytes. Noise and random numbers depend only on coordinates and seeds,
 * so the same calls give the same picture.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

SColor mixColor(const SColor& from, const SColor& to, float amount) {
  return {from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
          from.b + (to.b - from.b) * amount};
}

SColor scaleColor(const SColor& color, float factor) {
  return {color.r * factor, color.g * factor, color.b * factor};
}

SColor addColor(const SColor& a, const SColor& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

CPlane::CPlane(int width, int height, float value)
    : width_(width), height_(height), values_(static_cast<size_t>(width) * height, value) {}

float CPlane::sample(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0f;
  return at(x, y);
}

// Averages each row or column over 2 * radius + 1 values in time independent of the radius. The
// divisor stays the same at the borders, so values fade there: with radius 1, 0 3 0 becomes 1 1 1,
// but 3 0 0 becomes 1 1 0.
void CPlane::boxPass(int radius, bool horizontal) {
  int length = horizontal ? width_ : height_;
  int lines = horizontal ? height_ : width_;
  std::vector<float> line(length);
  float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int l = 0; l < lines; ++l) {
    auto value = [&](int i) -> float& { return horizontal ? at(i, l) : at(l, i); };
    // Works from a copy, because the sum later subtracts original values that have been
    // overwritten by then.
    for (int i = 0; i < length; ++i) line[i] = value(i);
    // Running sum over the window; outside the plane counts as 0.
    float sum = 0.0f;
    for (int i = 0; i <= radius && i < length; ++i) sum += line[i];
    for (int i = 0; i < length; ++i) {
      value(i) = sum * scale;
      // Slides the window from i to i + 1.
      int enter = i + radius + 1;
      int leave = i - radius;
      if (enter < length) sum += line[enter];
      if (leave >= 0) sum -= line[leave];
    }
  }
}

void CPlane::blur(int radius) {
  if (radius <= 0) return;
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(radius, true);
    boxPass(radius, false);
  }
}

void CPlane::dilate(int radius) {
  if (radius <= 0) return;
  // Reading from the plane being written would spread values already widened, far past the radius.
  CPlane source = *this;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      float best = 0.0f;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          // The extra radius rounds the disc out: radius 1 allows 2 and takes the full 3 x 3
          // square, radius 2 allows 6 and drops only the corners.
          if (dx * dx + dy * dy > radius * radius + radius) continue;
          best = std::max(best, source.sample(x + dx, y + dy));
        }
      }
      at(x, y) = best;
    }
  }
}

namespace {

// Calls visit(target x, target y, mask value) for each mask sample that lands inside a
// width x height target when the mask's corner is put at (x, y).
template <class Visit>
void overlay(const CPlane& mask, int x, int y, int width, int height, Visit visit) {
  for (int my = 0; my < mask.height(); ++my) {
    int ty = y + my;
    if (ty < 0 || ty >= height) continue;
    for (int mx = 0; mx < mask.width(); ++mx) {
      int tx = x + mx;
      if (tx >= 0 && tx < width) visit(tx, ty, mask.at(mx, my));
    }
  }
}

}  // namespace

void CPlane::stamp(const CPlane& source, int x, int y) {
  overlay(source, x, y, width_, height_,
          [&](int tx, int ty, float value) { at(tx, ty) = std::max(at(tx, ty), value); });
}

CImage::CImage(int width, int height, const SColor& fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void CImage::paint(const CPlane& mask, int x, int y, const SColor& color, float strength) {
  overlay(mask, x, y, width_, height_, [&](int tx, int ty, float value) {
    // Clamped so that a strong mask stops at the full colour instead of overshooting it: value
    // 0.75 with strength 2 gives 1.
    float amount = std::clamp(value * strength, 0.0f, 1.0f);
    if (amount > 0.0f) at(tx, ty) = mixColor(at(tx, ty), color, amount);
  });
}

void CImage::glow(const CPlane& mask, int x, int y, const SColor& color) {
  overlay(mask, x, y, width_, height_, [&](int tx, int ty, float value) {
    // Not clamped, so overlapping lights keep adding up beyond 1.
    at(tx, ty) = addColor(at(tx, ty), scaleColor(color, value));
  });
}

uint8_t channelByte(float value) {
  // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128.
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

float smoothEdge(float low, float high, float value) {
  // low and high must differ. For edges 0 and 4, value 1 gives t = 0.25 and a result of 0.15625.
  float t = clamp01((value - low) / (high - low));
  return t * t * (3.0f - 2.0f * t);
}

std::vector<uint8_t> CImage::rgb8() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(pixels_.size() * 3);
  for (const SColor& pixel : pixels_) {
    bytes.push_back(channelByte(pixel.r));
    bytes.push_back(channelByte(pixel.g));
    bytes.push_back(channelByte(pixel.b));
  }
  return bytes;
}

// A state of 0 would stay 0 for ever, which is why the constructor replaces a zero seed with 1.
uint32_t CRandom::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216
// and 1 is never reached.
float CRandom::unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

namespace {

// Hashes a lattice point to a fixed value. The unsigned arithmetic wraps, so negative coordinates
// are fine.
float latticeValue(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) * (1.0f / 16777215.0f);
}

float smoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

}  // namespace

float valueNoise(float x, float y, uint32_t seed) {
  // floor rather than a plain cast, which rounds towards zero: x = -0.25 belongs to cell -1 at
  // fraction 0.75. Neighbouring cells share corner values, so the noise is continuous across their
  // borders.
  int cellX = static_cast<int>(std::floor(x));
  int cellY = static_cast<int>(std::floor(y));
  float fx = smoothStep(x - static_cast<float>(cellX));
  float fy = smoothStep(y - static_cast<float>(cellY));
  float top = latticeValue(cellX, cellY, seed) +
              (latticeValue(cellX + 1, cellY, seed) - latticeValue(cellX, cellY, seed)) * fx;
  float bottom =
      latticeValue(cellX, cellY + 1, seed) +
      (latticeValue(cellX + 1, cellY + 1, seed) - latticeValue(cellX, cellY + 1, seed)) * fx;
  return top + (bottom - top) * fy;
}

float fractalNoise(float x, float y, int octaves, uint32_t seed) {
  float sum = 0.0f;
  float weight = 0.5f;
  float total = 0.0f;
  for (int octave = 0; octave < octaves; ++octave) {
    // A seed of its own for each octave keeps their lattices from repeating one another.
    sum += valueNoise(x, y, seed + static_cast<uint32_t>(octave)) * weight;
    total += weight;
    x *= 2.0f;
    y *= 2.0f;
    weight *= 0.5f;
  }
  // Brings the sum back to the range of one octave: three octaves weigh 0.5 + 0.25 + 0.125 =
  // 0.875. At least one octave is needed, or this divides by zero.
  return sum / total;
}
