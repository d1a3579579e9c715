#include "pc/dpmi.h"

#include <map>

#include "pc/conventional.h"
#include "pc/vbecard.h"

namespace pc {

namespace {

constexpr std::uint32_t paragraphBytes = 16;

struct Descriptor {
  bool used = false;
  // A host address, not a real-mode linear one, hence pointer-sized.
  std::uintptr_t base = 0;
  std::uint32_t limit = 0;
  std::uint16_t dosSegment = 0;  // nonzero: the descriptor of a DOS memory block
};

// LDT selectors: index << 3, table bit, privilege 3. Index 0 stays unused so no selector is 0.
constexpr int descriptorCount = 256;
Descriptor descriptors[descriptorCount];

// Allocated DOS blocks: segment -> paragraphs.
std::map<std::uint32_t, std::uint32_t> dosBlocks;

Descriptor* descriptorOf(std::uint16_t selector) {
  if ((selector & 7) != 7) return nullptr;
  int index = selector >> 3;
  if (index <= 0 || index >= descriptorCount || !descriptors[index].used) return nullptr;
  return &descriptors[index];
}

// First fit: the lowest free gap of at least `paragraphs`, or 0.
std::uint32_t findGap(std::uint32_t paragraphs, std::uint32_t* largest) {
  std::uint32_t start = dosArenaStart / paragraphBytes;
  std::uint32_t end = dosArenaEnd / paragraphBytes;
  std::uint32_t found = 0;
  *largest = 0;
  for (auto block = dosBlocks.begin();; ++block) {
    std::uint32_t gapEnd = block == dosBlocks.end() ? end : block->first;
    std::uint32_t gap = gapEnd - start;
    if (gap > *largest) *largest = gap;
    if (!found && gap >= paragraphs && paragraphs > 0) found = start;
    if (block == dosBlocks.end()) break;
    start = block->first + block->second;
  }
  return found;
}

}  // namespace

int dpmiAllocateDosMemory(int paragraphs, DosMemoryBlock* block) {
  if (paragraphs <= 0 || paragraphs > 0xFFFF) return dosErrorInsufficientMemory;
  std::uint32_t largest = 0;
  std::uint32_t segment = findGap(static_cast<std::uint32_t>(paragraphs), &largest);
  if (!segment) return dosErrorInsufficientMemory;
  std::uint16_t selector = 0;
  if (dpmiAllocateSelector(&selector) != 0) return dosErrorInsufficientMemory;
  Descriptor* descriptor = descriptorOf(selector);
  descriptor->base =
      reinterpret_cast<std::uintptr_t>(conventionalPointer(segment * paragraphBytes));
  descriptor->limit = static_cast<std::uint32_t>(paragraphs) * paragraphBytes - 1;
  descriptor->dosSegment = static_cast<std::uint16_t>(segment);
  dosBlocks[segment] = static_cast<std::uint32_t>(paragraphs);
  block->segment = static_cast<std::uint16_t>(segment);
  block->selector = selector;
  return 0;
}

int dpmiFreeDosMemory(std::uint16_t selector) {
  Descriptor* descriptor = descriptorOf(selector);
  if (!descriptor || !descriptor->dosSegment) return dpmiInvalidSelector;
  dosBlocks.erase(descriptor->dosSegment);
  *descriptor = Descriptor{};
  return 0;
}

int dpmiLargestDosBlock() {
  std::uint32_t largest = 0;
  findGap(0, &largest);
  return static_cast<int>(largest > 0xFFFF ? 0xFFFF : largest);
}

int dpmiSimulateRealModeInterrupt(int vector, RealModeRegisters* registers) {
  if (vector != 0x10) return dpmiInvalidValue;
  vbeBiosCall(registers);
  return 0;
}

int dpmiMapPhysicalAddress(std::uint32_t physical, std::uint32_t size, std::uintptr_t* linear) {
  unsigned char* host = vbePhysicalToHost(physical, size);
  if (!host) return dpmiInvalidValue;
  *linear = reinterpret_cast<std::uintptr_t>(host);
  return 0;
}

int dpmiAllocateSelector(std::uint16_t* selector) {
  for (int index = 1; index < descriptorCount; ++index) {
    if (descriptors[index].used) continue;
    descriptors[index] = Descriptor{};
    descriptors[index].used = true;
    *selector = static_cast<std::uint16_t>(index << 3 | 7);
    return 0;
  }
  return dpmiDescriptorUnavailable;
}

int dpmiFreeSelector(std::uint16_t selector) {
  Descriptor* descriptor = descriptorOf(selector);
  // A DOS block's selector goes with its block (function 0101h).
  if (!descriptor || descriptor->dosSegment) return dpmiInvalidSelector;
  *descriptor = Descriptor{};
  return 0;
}

int dpmiGetSelectorBase(std::uint16_t selector, std::uintptr_t* base) {
  Descriptor* descriptor = descriptorOf(selector);
  if (!descriptor) return dpmiInvalidSelector;
  *base = descriptor->base;
  return 0;
}

int dpmiSetSelectorBase(std::uint16_t selector, std::uintptr_t base) {
  Descriptor* descriptor = descriptorOf(selector);
  if (!descriptor) return dpmiInvalidSelector;
  descriptor->base = base;
  return 0;
}

int dpmiSetSelectorLimit(std::uint16_t selector, std::uint32_t limit) {
  Descriptor* descriptor = descriptorOf(selector);
  if (!descriptor) return dpmiInvalidSelector;
  descriptor->limit = limit;
  return 0;
}

int dpmiGetSelectorLimit(std::uint16_t selector, std::uint32_t* limit) {
  Descriptor* descriptor = descriptorOf(selector);
  if (!descriptor) return dpmiInvalidSelector;
  *limit = descriptor->limit;
  return 0;
}

int dpmiCallProtectedModeRoutine(const void* entry, RealModeRegisters* registers) {
  return vbeProtectedModeCall(entry, registers) ? 0 : dpmiInvalidValue;
}

}  // namespace pc
