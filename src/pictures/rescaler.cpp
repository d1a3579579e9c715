/*
 * Resizes one 8-bit channel at a time in two passes: zoomPlane filters rows into a temporary plane
 * of the target's width and the source's height, then filters that plane's columns into the
 * target. Each pass that changes the size first works out, per output sample, which source samples
 * count and by how much, and reuses those lists for all its lines. Pixels are stored through
 * putPixel, which shares one cached row address among all planes. convert32To8 stands apart and
 * hands its work to the quantiser.
 */
#include "pictures/rescaler.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "pictures/quantizer.h"
#include "platform/vidcolor.h"

namespace {

template <typename T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// The row of the last putPixel; forgotten when its plane is freed, since a new plane may get its
// address.
struct {
  const SPlane* plane = nullptr;
  int row = -1;
  unsigned char* rowData = nullptr;
} writeCache;

struct SContribution {
  int pixel;
  double weight;
};

// One list of contributions per output sample of a pass, `capacity` entries apart.
struct SContributions {
  std::unique_ptr<int[]> counts;
  std::unique_ptr<SContribution[]> entries;
  int capacity = 0;
};

// Mirrored at the edges; a line shorter than the filter support can mirror an index past its other
// end, which is then held at the nearest edge sample.
int reflect(int index, int length) {
  if (index < 0) index = -index;
  // The two ends differ: at length 10, index -1 gives 1 without repeating sample 0, while index 10
  // gives 9 and so repeats the last sample.
  if (index >= length) index = 2 * length - 1 - index;
  if (index < 0) return 0;
  return index >= length ? length - 1 : index;
}

bool buildContributions(SContributions& lists, int outLength, int inLength, double scale) {
  // When shrinking, the filter is stretched to cover more source samples. At scale 0.5 the support
  // is 4, so output i draws on samples 2i - 4 .. 2i + 4, nine entries, which is the capacity
  // computed below.
  double support = scale < 1.0 ? 2.0 / scale : 2.0;
  lists.capacity = static_cast<int>(2.0 * support + 1.0);
  lists.counts = allocate<int>(outLength);
  lists.entries = allocate<SContribution>(static_cast<std::size_t>(outLength) * lists.capacity);
  if (!lists.counts || !lists.entries) return false;
  for (int i = 0; i < outLength; ++i) {
    // No half-sample offset: output sample 0 is centred on source sample 0.
    double centre = i / scale;
    int left = static_cast<int>(std::ceil(centre - support));
    int right = static_cast<int>(std::floor(centre + support));
    // Rounding can widen the span by one past the capacity; that outermost weight is zero anyway.
    if (right - left + 1 > lists.capacity) right = left + lists.capacity - 1;
    SContribution* list = &lists.entries[static_cast<std::size_t>(i) * lists.capacity];
    int count = 0;
    for (int j = left; j <= right; ++j) {
      // The stretched filter covers 1 / scale times as many samples, so multiplying by scale keeps
      // the sum of the weights near 1.
      double weight =
          scale < 1.0 ? scale * mitchellFilter(scale * (centre - j)) : mitchellFilter(centre - j);
      list[count++] = {reflect(j, inLength), weight};
    }
    lists.counts[i] = count;
  }
  return true;
}

// Sums are clamped to 0 .. 255 and otherwise truncated: a sum of 89.99999999999999 gives 89.
int filtered(const unsigned char* line, const SContributions& lists, int i) {
  const SContribution* list = &lists.entries[static_cast<std::size_t>(i) * lists.capacity];
  double sum = 0.0;
  for (int k = 0; k < lists.counts[i]; ++k) sum += line[list[k].pixel] * list[k].weight;
  if (sum < 0.0) return 0;
  if (sum > 255.0) return 255;
  return static_cast<int>(sum);
}

// Source rows into the intermediate plane, which has the target's width.
bool scaleRows(SPlane* target, const SPlane* source) {
  double scale = static_cast<double>(target->width) / source->width;
  // The filter gives a sample 8/9 of its own weight and takes the rest from its neighbours, so
  // running it at equal size would blur; a copy keeps the samples exact.
  if (scale == 1.0) return copyPlane(target, source) == 0;
  SContributions lists;
  auto line = allocate<unsigned char>(source->width);
  if (!line || !buildContributions(lists, target->width, source->width, scale)) return false;
  for (int y = 0; y < source->height; ++y) {
    getRow(line.get(), source, y);
    for (int i = 0; i < target->width; ++i) putPixel(target, i, y, filtered(line.get(), lists, i));
  }
  return true;
}

bool scaleColumns(SPlane* target, const SPlane* source) {
  double scale = static_cast<double>(target->height) / source->height;
  if (scale == 1.0) return copyPlane(target, source) == 0;
  SContributions lists;
  auto column = allocate<unsigned char>(source->height);
  if (!column || !buildContributions(lists, target->height, source->height, scale)) return false;
  // This pass moves down the rows, so putPixel works out the row address again at nearly every
  // step, while scaleRows stays on one row and profits from the cache.
  for (int x = 0; x < target->width; ++x) {
    getColumn(column.get(), source, x);
    for (int i = 0; i < target->height; ++i)
      putPixel(target, x, i, filtered(column.get(), lists, i));
  }
  return true;
}

}  // namespace

SPlane* newPlane(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* plane = new (std::nothrow) SPlane{width, height, nullptr, width};
  if (!plane) return nullptr;
  plane->data = new (std::nothrow) unsigned char[static_cast<std::size_t>(width) * height]();
  if (!plane->data) {
    delete plane;
    return nullptr;
  }
  return plane;
}

void freePlane(SPlane* plane) {
  if (!plane) return;
  if (writeCache.plane == plane) writeCache = {};
  delete[] plane->data;
  delete plane;
}

int copyPlane(SPlane* target, const SPlane* source) {
  // The copy below is one block of width * height bytes, so it relies on rows without gaps, as
  // newPlane lays them out.
  if (target->width != source->width || target->height != source->height ||
      target->stride != source->stride) {
    return 1;
  }
  std::memcpy(target->data, source->data, static_cast<std::size_t>(source->width) * source->height);
  return 0;
}

void getRow(unsigned char* buffer, const SPlane* plane, int y) {
  // For a row outside the plane the buffer keeps its old contents; otherwise it must have room for
  // width bytes.
  if (y < 0 || y >= plane->height) return;
  std::memcpy(buffer, plane->data + static_cast<std::size_t>(y) * plane->stride, plane->width);
}

void getColumn(unsigned char* buffer, const SPlane* plane, int x) {
  if (x < 0 || x >= plane->width) return;
  const unsigned char* sample = plane->data + x;
  for (int y = 0; y < plane->height; ++y, sample += plane->stride) buffer[y] = *sample;
}

void putPixel(SPlane* plane, int x, int y, int value) {
  if (x < 0 || x >= plane->width || y < 0 || y >= plane->height) return;
  // The cached address is tied to the plane and row but not to the data pointer, so a plane must
  // keep its buffer for as long as it lives.
  if (writeCache.plane != plane || writeCache.row != y) {
    writeCache.plane = plane;
    writeCache.row = y;
    writeCache.rowData = plane->data + static_cast<std::size_t>(y) * plane->stride;
  }
  writeCache.rowData[x] = static_cast<unsigned char>(value);
}

double mitchellFilter(double x) {
  double t = std::fabs(x);
  // The coefficients are scaled by 6. The centre weighs 8/9, both pieces meet at 1/18 for t = 1,
  // and the outer one falls to 0 at t = 2. In between it dips below zero, about -0.035 at 1.5,
  // which is why filtered has to clamp.
  if (t < 1.0) return (7.0 * t * t * t - 12.0 * t * t + 5.333333333333334) * 0.16666666666666666;
  if (t < 2.0) {
    return (-2.333333333333333 * t * t * t + 12.0 * t * t - 20.0 * t + 10.666666666666666) *
           0.16666666666666666;
  }
  return 0.0;
}

int zoomPlane(SPlane* target, const SPlane* source) {
  SPlane* rows = newPlane(target->width, source->height);
  if (!rows) return 1;
  bool done = scaleRows(rows, source) && scaleColumns(target, rows);
  freePlane(rows);
  return done ? 0 : 1;
}

int convert32To8(unsigned char* indices, const std::uint32_t* pixels, int pixelCount,
                 std::uint32_t* palette, int width, int height) {
  auto triplets =
      allocate<unsigned char>(4 * static_cast<std::size_t>(pixelCount > 0 ? pixelCount : 1));
  if (!triplets) return 1;
  convert32To24(triplets.get(), pixels, static_cast<unsigned>(pixelCount), nullptr);
  unsigned char planes[768];
  // The quantiser reads width * height triplets, so that product must agree with pixelCount.
  // Height goes in as the number of lines, so the dithering error runs along picture rows.
  if (!quantizeColors(triplets.get(), indices, height, width, 256, 1, planes)) return 1;
  for (int k = 0; k < 256; ++k) {
    // Channel 0 lands in the low byte: plane values 0x11, 0x22 and 0x33 for entry k become
    // 0x332211.
    palette[k] = std::uint32_t{planes[512 + k]} << 16 | planes[256 + k] << 8 | planes[k];
  }
  return 0;
}
