// Float pictures the generator paints in before they are written as JPEG or GIF files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One colour, each channel 0.0 to 1.0 (values outside are clamped when written).
struct SColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

SColor mixColor(const SColor& from, const SColor& to, float amount);
SColor scaleColor(const SColor& color, float factor);
SColor addColor(const SColor& a, const SColor& b);

// One float per pixel: coverage masks, glows and height fields.
class CPlane {
 public:
  CPlane() = default;
  CPlane(int width, int height, float value = 0.0f);

  int width() const { return width_; }
  int height() const { return height_; }
  float& at(int x, int y) { return values_[static_cast<std::size_t>(y) * width_ + x]; }
  float at(int x, int y) const { return values_[static_cast<std::size_t>(y) * width_ + x]; }
  // Reads outside the plane give 0, so shapes can be moved about freely.
  float sample(int x, int y) const;

  // Three box passes each way: close to a Gaussian of the given radius.
  void blur(int radius);
  // Each value becomes the largest within a disc of the radius (lettering outlines).
  void dilate(int radius);
  // Copies source in with its top left corner at (x, y), keeping the larger value.
  void stamp(const CPlane& source, int x, int y);

 private:
  void boxPass(int radius, bool horizontal);

  int width_ = 0;
  int height_ = 0;
  std::vector<float> values_;
};

class CImage {
 public:
  CImage() = default;
  CImage(int width, int height, const SColor& fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  SColor& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const SColor& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // Mixes color over every pixel by the mask's value there, the mask's corner at (x, y).
  void paint(const CPlane& mask, int x, int y, const SColor& color, float strength = 1.0f);
  // Adds color times the mask's value (light: glows, stars).
  void glow(const CPlane& mask, int x, int y, const SColor& color);

  // 8-bit red, green, blue triples, rows top to bottom.
  std::vector<uint8_t> rgb8() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<SColor> pixels_;
};

uint8_t channelByte(float value);
float clamp01(float value);
// 0 below low, 1 above high, a smooth S between.
float smoothEdge(float low, float high, float value);

// A small deterministic generator for noise and star fields (xorshift32).
class CRandom {
 public:
  explicit CRandom(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t next();
  // Uniform in [0, 1).
  float unit();

 private:
  uint32_t state_;
};

// Smooth value noise in about [0, 1] with features of one cell, from a lattice of the given seed.
float valueNoise(float x, float y, uint32_t seed);
// Sum of octaves of valueNoise, each half the size and weight of the previous.
float fractalNoise(float x, float y, int octaves, uint32_t seed);
