/*
 * Reduces a picture of 3-byte pixels to at most 256 colours by counting pixels in an octree with
 * five bits per channel and folding its lightest nodes together. quantizeColors runs the stages in
 * order: histogram, reduction, palette, then mapping, either per octree cell or with error carried
 * along each line. The stages pass results through file-level state, so calls must not overlap.
 * The octree is freed after each run, while paletteChannel and colorCount stay behind for
 * findNearestColor.
 */
#include "pictures/quantizer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Sums are 64-bit so that pictures of more than 16 million pixels keep their mean colours.
struct SOctNode {
  // Totals of cell centres, not of the original channel values.
  std::uint64_t sum[3];
  // Pixels this node stands for as a colour. Above the leaves it becomes nonzero only by folding,
  // so there it also tells that the node is in the heap.
  std::uint32_t count;
  // Pixels at or below the node. Folding leaves it alone, so a parent already in the heap keeps
  // its place.
  std::uint32_t weight;
  // Bit n is set while child n is still linked; later walks go by this bit alone.
  unsigned char childMask;
  unsigned char paletteIndex;
};

struct SHeapEntry {
  unsigned char level;
  std::uint16_t index;
};

constexpr int leafLevel = 5;
constexpr int leafCount = 1 << (3 * leafLevel);

template <typename T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  // The empty parentheses zero the array, which the histogram's counters and masks rely on.
  // Failure gives a null pointer, not an exception.
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

std::uint16_t keyTable[3][256];
int squareTable[511];
bool tablesBuilt = false;

std::unique_ptr<SOctNode[]> levels[leafLevel + 1];
std::unique_ptr<SHeapEntry[]> heap;  // used from position 1
int heapSize = 0;
std::unique_ptr<std::uint16_t[]> pixelKeys;

unsigned char paletteChannel[3][256];
int colorCount = 0;

int square(int difference) { return squareTable[difference + 255]; }

// Bit (8 - L) of channel c goes to key bit 3 * (5 - L) + 2 - c.
void initQuantTables() {
  for (int value = 0; value < 256; ++value) {
    for (int channel = 0; channel < 3; ++channel) {
      int key = 0;
      for (int level = 1; level <= leafLevel; ++level) {
        // Value 200 has the top five bits 11001, which for channel 0 set key bits 14, 11 and 2.
        // Each group of three key bits then picks the child at one level.
        key |= (value >> (8 - level) & 1) << (3 * (leafLevel - level) + 2 - channel);
      }
      keyTable[channel][value] = static_cast<std::uint16_t>(key);
    }
  }
  for (int d = -255; d <= 255; ++d) squareTable[d + 255] = d * d;
  tablesBuilt = true;
}

// The centre of a leaf's cell on one channel: its five key bits as bits 7..3, plus 4.
int cellCentre(int key, int channel) {
  int value = 0;
  for (int level = 1; level <= leafLevel; ++level) {
    value |= (key >> (3 * (leafLevel - level) + 2 - channel) & 1) << (8 - level);
  }
  // Values 200 to 207 share a cell and come back as 204.
  return value + 4;
}

SOctNode& node(int level, int index) { return levels[level][index]; }
std::uint32_t weightAt(int position) {
  return node(heap[position].level, heap[position].index).weight;
}

// Also cleans up after an allocation that failed halfway. heapSize must return to 0 because
// buildHistogram appends from its current value.
void freeOctree() {
  for (auto& level : levels) level.reset();
  heap.reset();
  pixelKeys.reset();
  heapSize = 0;
}

// Level L holds 8^L nodes, so the children of node i are 8i to 8i + 7 one level down, its parent
// is i >> 3, and no pointers are needed.
bool allocOctree() {
  for (int level = 0; level <= leafLevel; ++level) {
    levels[level] = allocate<SOctNode>(std::size_t{1} << (3 * level));
    if (!levels[level]) return false;
  }
  colorCount = 0;
  return true;
}

// Restores the min-heap on weight from this position down, provided both subtrees are already in
// order.
void heapSiftDown(int position) {
  SHeapEntry taken = heap[position];
  std::uint32_t weight = node(taken.level, taken.index).weight;
  while (position <= heapSize / 2) {
    int child = 2 * position;
    // Equal weights keep the left child.
    if (child < heapSize && weightAt(child + 1) < weightAt(child)) ++child;
    if (weight <= weightAt(child)) break;
    heap[position] = heap[child];
    position = child;
  }
  heap[position] = taken;
}

bool buildHistogram(const unsigned char* triplets, std::size_t pixels) {
  heap = allocate<SHeapEntry>(leafCount + 1);
  pixelKeys = allocate<std::uint16_t>(pixels ? pixels : 1);
  if (!heap || !pixelKeys) return false;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned char* pixel = triplets + 3 * i;
    // The channels occupy separate key bits, so the sum never carries.
    std::uint16_t key = static_cast<std::uint16_t>(keyTable[0][pixel[0]] + keyTable[1][pixel[1]] +
                                                   keyTable[2][pixel[2]]);
    pixelKeys[i] = key;
    ++node(leafLevel, key).count;
  }
  for (int key = 0; key < leafCount; ++key) {
    SOctNode& leaf = node(leafLevel, key);
    std::uint32_t pixelsHere = leaf.count;
    if (pixelsHere == 0) continue;
    heap[++heapSize] = {leafLevel, static_cast<std::uint16_t>(key)};
    leaf.weight = pixelsHere;
    for (int channel = 0; channel < 3; ++channel) {
      leaf.sum[channel] = std::uint64_t{pixelsHere} * cellCentre(key, channel);
    }
    // key >> 3 is the leaf's parent on level 4; key >> 15 is 0, the root.
    for (int level = leafLevel - 1; level >= 0; --level) {
      SOctNode& ancestor = node(level, key >> 3 * (leafLevel - level));
      ancestor.weight += pixelsHere;
      ancestor.childMask |=
          static_cast<unsigned char>(1 << (key >> 3 * (leafLevel - level - 1) & 7));
    }
  }
  for (int position = heapSize; position >= 1; --position) heapSiftDown(position);
  return true;
}

// Folds the node with the fewest pixels below it into its parent until `wanted` colours are left;
// a parent takes its child's place in the heap when the first child is folded into it. With
// wanted >= 1 the root is never at the top while more than one entry is left.
void reduceOctree(int wanted) {
  while (heapSize > wanted) {
    SHeapEntry top = heap[1];
    int level = top.level;
    int index = top.index;
    SOctNode& folded = node(level, index);
    SOctNode& parent = node(level - 1, index >> 3);
    // Siblings of 3 and 5 pixels: the first fold puts the parent in the heap with weight 8, the
    // second finds it there and drops an entry.
    if (parent.count != 0) {
      heap[1] = heap[heapSize--];
    } else {
      heap[1] = {static_cast<unsigned char>(level - 1), static_cast<std::uint16_t>(index >> 3)};
    }
    parent.count += folded.count;
    for (int channel = 0; channel < 3; ++channel) parent.sum[channel] += folded.sum[channel];
    // Only the link goes. The folded leaf keeps its count, by which mapPixelsDirect recognises
    // used cells.
    parent.childMask &= static_cast<unsigned char>(~(1 << (index & 7)));
    heapSiftDown(1);
  }
}

// Depth first from child 7 to child 0, each node after its children.
void buildPalette(int level, int index) {
  SOctNode& here = node(level, index);
  for (int child = 7; child >= 0; --child) {
    if (here.childMask & (1 << child)) buildPalette(level + 1, 8 * index + child);
  }
  if (here.count == 0) return;
  here.paletteIndex = static_cast<unsigned char>(colorCount);
  for (int channel = 0; channel < 3; ++channel) {
    // Half the count is added to round to nearest: two pixels at 4 and one at 12 give (20 + 1) / 3
    // = 7.
    paletteChannel[channel][colorCount] =
        static_cast<unsigned char>((here.sum[channel] + here.count / 2) / here.count);
  }
  ++colorCount;
}

int distanceTo(int entry, const int query[3]) {
  return square(paletteChannel[0][entry] - query[0]) + square(paletteChannel[1][entry] - query[1]) +
         square(paletteChannel[2][entry] - query[2]);
}

// Visits nodes in buildPalette's order, so on equal distances the lower palette index wins.
void searchSubtree(int level, int index, const int query[3], unsigned& best, int& bestIndex) {
  SOctNode& here = node(level, index);
  for (int child = 7; child >= 0; --child) {
    if (here.childMask & (1 << child))
      searchSubtree(level + 1, 8 * index + child, query, best, bestIndex);
  }
  if (here.count == 0) return;
  unsigned distance = static_cast<unsigned>(distanceTo(here.paletteIndex, query));
  if (distance < best) {
    best = distance;
    bestIndex = here.paletteIndex;
  }
}

// Each cell that had pixels goes to the nearest colour below the deepest node still on its path.
bool mapPixelsDirect(unsigned char* indices, std::size_t pixels) {
  auto keyIndex = allocate<unsigned char>(leafCount);
  if (!keyIndex) return false;
  for (int key = 0; key < leafCount; ++key) {
    if (node(leafLevel, key).count == 0) continue;
    int level = 0;
    int index = 0;
    while (level < leafLevel) {
      int child = key >> 3 * (leafLevel - level - 1) & 7;
      // A missing link means the cell was folded into this node, which therefore has a colour
      // itself, so the search finds at least one.
      if (!(node(level, index).childMask & (1 << child))) break;
      index = 8 * index + child;
      ++level;
    }
    int query[3] = {cellCentre(key, 0), cellCentre(key, 1), cellCentre(key, 2)};
    unsigned best = UINT_MAX;
    int bestIndex = 0;
    searchSubtree(level, index, query, best, bestIndex);
    keyIndex[key] = static_cast<unsigned char>(bestIndex);
  }
  for (std::size_t i = 0; i < pixels; ++i) indices[i] = keyIndex[pixelKeys[i]];
  return true;
}

// Half of each pixel's error (rounded toward minus infinity) goes to the next pixel of its line.
bool mapPixelsDithered(const unsigned char* triplets, unsigned char* indices, int lines,
                       int pixelsPerLine) {
  auto cache = allocate<std::int16_t>(leafCount);
  auto clamp = allocate<unsigned char>(768);  // -256 .. 511
  if (!cache || !clamp) return false;
  for (int i = 0; i < leafCount; ++i) cache[i] = -1;
  for (int i = 0; i < 768; ++i)
    clamp[i] = static_cast<unsigned char>(i < 256 ? 0 : i > 511 ? 255 : i - 256);
  std::size_t pixel = 0;
  for (int line = 0; line < lines; ++line) {
    int error[3] = {0, 0, 0};
    for (int column = 0; column < pixelsPerLine; ++column, ++pixel) {
      int adjusted[3];
      for (int channel = 0; channel < 3; ++channel) {
        // The halved error lies in -128 to 127, so the table index stays within 128 to 638.
        adjusted[channel] = clamp[triplets[3 * pixel + channel] + (error[channel] >> 1) + 256];
      }
      // Plain 5:5:5 packing, unlike the octree key. One cached answer serves the whole cell
      // because findNearestColor moves its query to the cell centre.
      int key = (adjusted[0] & 0xF8) << 7 | (adjusted[1] & 0xF8) << 2 | adjusted[2] >> 3;
      if (cache[key] == -1) {
        cache[key] =
            static_cast<std::int16_t>(findNearestColor(adjusted[0], adjusted[1], adjusted[2]));
      }
      int entry = cache[key];
      indices[pixel] = static_cast<unsigned char>(entry);
      for (int channel = 0; channel < 3; ++channel) {
        // Adjusted 100 against palette 107 leaves -7, which takes 4 off the next pixel.
        error[channel] = adjusted[channel] - paletteChannel[channel][entry];
      }
    }
  }
  return true;
}

// Writes 768 bytes as three planes of 256, not as triplets.
void copyPalette(unsigned char* palette) {
  for (int channel = 0; channel < 3; ++channel)
    std::memcpy(palette + 256 * channel, paletteChannel[channel], 256);
}

}  // namespace

// Expects channels in 0 to 255, since squareTable covers differences up to 255 only. Ties go to
// the lowest index; with no colours the result is 0.
int findNearestColor(int s0, int s1, int s2) {
  int query[3] = {(s0 & 0xF8) + 4, (s1 & 0xF8) + 4, (s2 & 0xF8) + 4};
  int best = 200000;  // above any distance
  int bestIndex = 0;
  for (int entry = 0; entry < colorCount; ++entry) {
    int distance = distanceTo(entry, query);
    if (distance < best) {
      best = distance;
      bestIndex = entry;
    }
  }
  return bestIndex;
}

// Returns 1 on success and 0 for refused arguments or failed allocation, leaving the caller's
// palette untouched then. wantedColors is an upper limit: a picture using fewer cells gets fewer
// colours.
int quantizeColors(const unsigned char* triplets, unsigned char* indices, int lines,
                   int pixelsPerLine, int wantedColors, int dither, unsigned char* palette) {
  // More than 256 colours do not fit a byte index; fewer than one would fold the root.
  if (wantedColors < 1 || wantedColors > 256 || lines < 0 || pixelsPerLine < 0) return 0;
  if (!tablesBuilt) initQuantTables();
  std::size_t pixels = static_cast<std::size_t>(lines) * static_cast<std::size_t>(pixelsPerLine);
  bool done = allocOctree() && buildHistogram(triplets, pixels);
  if (done) {
    reduceOctree(wantedColors);
    buildPalette(0, 0);
    done = dither ? mapPixelsDithered(triplets, indices, lines, pixelsPerLine)
                  : mapPixelsDirect(indices, pixels);
  }
  freeOctree();
  if (!done) return 0;
  copyPalette(palette);
  return 1;
}
