/*
 * Turns pictures into 256-colour indexed ones, either from full colour with one entry kept for a
 * key colour, or from a height plane as plain greys. For colour, the unmasked pixels are counted
 * into a histogram, whose colours are split into at most 255 boxes by median cut. Each box's mean
 * becomes a palette entry, and each counted colour is then mapped to the nearest entry. Colours
 * equal to the key are shifted at every stage, so only masked pixels end up on the key.
 */
#include "quantizer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct SColorCount {
  SRgb color;
  uint32_t count = 0;
};

using CBox = std::vector<SColorCount>;

uint8_t channel(const SRgb& color, int axis) {
  return axis == 0 ? color.r : axis == 1 ? color.g : color.b;
}

// Returns the axis with the widest spread and stores that spread in range. On a tie the earlier
// axis wins, in the order red, green, blue.
int longestAxis(const CBox& box, int* range) {
  int best = 0;
  *range = -1;
  for (int axis = 0; axis < 3; ++axis) {
    int low = 255;
    int high = 0;
    for (const SColorCount& entry : box) {
      low = std::min<int>(low, channel(entry.color, axis));
      high = std::max<int>(high, channel(entry.color, axis));
    }
    if (high - low > *range) {
      *range = high - low;
      best = axis;
    }
  }
  return best;
}

double splitScore(const CBox& box) {
  // A single colour cannot be split, and the negative score tells the caller so. Two or more
  // distinct colours always score above 0.
  if (box.size() < 2) return -1.0;
  int range = 0;
  longestAxis(box, &range);
  uint64_t population = 0;
  for (const SColorCount& entry : box) population += entry.count;
  // The root damps the pixel count: a spread of 10 over 400 pixels scores 200 and beats a spread
  // of 50 over 9 pixels, which scores 150.
  return range * std::sqrt(static_cast<double>(population));
}

// Splits at the population median along the longest axis; both halves keep at least one colour.
void splitBox(CBox& box, CBox& upper) {
  int range = 0;
  int axis = longestAxis(box, &range);
  std::stable_sort(box.begin(), box.end(), [axis](const SColorCount& a, const SColorCount& b) {
    return channel(a.color, axis) < channel(b.color, axis);
  });
  uint64_t total = 0;
  for (const SColorCount& entry : box) total += entry.count;
  uint64_t running = 0;
  size_t cut = 1;
  // Stops one short of the end so that the upper half is never empty. Counts 1, 1, 8 never reach
  // half of 10 within the loop, so the cut stays at 2 and the last colour goes up alone.
  for (size_t i = 0; i + 1 < box.size(); ++i) {
    running += box[i].count;
    cut = i + 1;
    if (running * 2 >= total) break;
  }
  upper.assign(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end());
  box.resize(cut);
}

// Weighted by pixel count and rounded to the nearest step. The box must not be empty, or the
// division has no total.
SRgb boxMean(const CBox& box) {
  double sum[3] = {0, 0, 0};
  double total = 0;
  for (const SColorCount& entry : box) {
    for (int axis = 0; axis < 3; ++axis)
      sum[axis] += channel(entry.color, axis) * static_cast<double>(entry.count);
    total += entry.count;
  }
  auto mean = [&](int axis) { return static_cast<uint8_t>(std::lround(sum[axis] / total)); };
  return {mean(0), mean(1), mean(2)};
}

// Squared distance, enough for comparing; the largest, 3 * 255 * 255 = 195075, fits an int.
int distance(const SRgb& a, const SRgb& b) {
  int dr = a.r - b.r;
  int dg = a.g - b.g;
  int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest colour that is not the key: one channel moved by one step.
SRgb awayFromKey(const SRgb& color, const SRgb& key) {
  if (!(color == key)) return color;
  SRgb moved = color;
  moved.g = moved.g < 255 ? static_cast<uint8_t>(moved.g + 1) : static_cast<uint8_t>(moved.g - 1);
  return moved;
}

uint32_t packed(const SRgb& color) {
  return (uint32_t{color.r} << 16) | (uint32_t{color.g} << 8) | color.b;
}

}  // namespace

// The mask needs one entry per pixel, row by row; any value but 0 marks the pixel as key.
SIndexedPicture quantizeWithKey(const CImage& image, const std::vector<uint8_t>& keyMask,
                                const SRgb& key) {
  SIndexedPicture picture;
  picture.width = image.width();
  picture.height = image.height();
  // Masked pixels are skipped in both passes below and so keep this value.
  picture.indices.assign(static_cast<size_t>(picture.width) * picture.height, keyIndex);
  std::vector<uint8_t> rgb = image.rgb8();

  std::map<uint32_t, SColorCount> histogram;
  for (size_t p = 0; p < picture.indices.size(); ++p) {
    if (keyMask[p]) continue;
    // The final pass must shift colours in the same way, or its lookup would miss the entry made
    // here.
    SRgb color = awayFromKey({rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]}, key);
    SColorCount& entry = histogram[packed(color)];
    entry.color = color;
    ++entry.count;
  }

  std::vector<CBox> boxes(1);
  for (const auto& [unused, entry] : histogram) boxes[0].push_back(entry);
  if (boxes[0].empty()) boxes.clear();
  while (boxes.size() < 255) {
    size_t best = 0;
    double bestScore = -1.0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      double score = splitScore(boxes[i]);
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    // Every box is down to one colour, or there are no boxes because all pixels are masked.
    if (bestScore < 0.0) break;
    CBox upper;
    splitBox(boxes[best], upper);
    boxes.push_back(std::move(upper));
  }

  picture.palette[keyIndex] = key;
  // A mean can hit the key although no member does: with key (10, 10, 10), equal counts of (10, 8,
  // 10) and (10, 12, 10) average to it and are stored as (10, 11, 10).
  for (size_t i = 0; i < boxes.size(); ++i)
    picture.palette[i + 1] = awayFromKey(boxMean(boxes[i]), key);
  for (size_t i = boxes.size() + 1; i < picture.palette.size(); ++i)
    picture.palette[i] = awayFromKey({}, key);

  // Searches all entries instead of using the colour's own box, since another box's mean may lie
  // closer. Ties go to the lower index.
  std::map<uint32_t, uint8_t> nearest;
  for (const auto& [color, entry] : histogram) {
    int bestIndex = 1;
    int bestDistance = distance(entry.color, picture.palette[1]);
    for (size_t i = 2; i <= boxes.size(); ++i) {
      int d = distance(entry.color, picture.palette[i]);
      if (d < bestDistance) {
        bestDistance = d;
        bestIndex = static_cast<int>(i);
      }
    }
    nearest[color] = static_cast<uint8_t>(bestIndex);
  }
  for (size_t p = 0; p < picture.indices.size(); ++p) {
    if (keyMask[p]) continue;
    picture.indices[p] =
        nearest[packed(awayFromKey({rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]}, key))];
  }
  return picture;
}

// The palette maps each index to the grey of the same value, so an index is the height's byte
// itself.
SIndexedPicture greyIndexed(const CPlane& heights) {
  SIndexedPicture picture;
  picture.width = heights.width();
  picture.height = heights.height();
  for (int y = 0; y < heights.height(); ++y) {
    for (int x = 0; x < heights.width(); ++x)
      picture.indices.push_back(channelByte(heights.at(x, y)));
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t grey = static_cast<uint8_t>(i);
    picture.palette[i] = {grey, grey, grey};
  }
  return picture;
}
