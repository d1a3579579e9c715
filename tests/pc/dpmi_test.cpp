/*
 * Checks the DPMI services through their return codes and outputs: DOS memory blocks, selectors,
 * simulated real-mode interrupts, physical mappings and protected-mode calls. A DOS block is known
 * by its segment for real-mode addressing and by its selector for freeing it and asking its base
 * and limit. The arena and the selectors outlive a test, so the memory and selector tests give
 * back what they take.
 */
#include "pc/dpmi.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/conventional.h"
#include "pc/vbecard.h"

namespace {

TEST(DosMemory, BlocksAreDisjointInsideTheArenaAndFreedSpaceIsReused) {
  pc::DosMemoryBlock first{}, second{};
  // Sizes are in paragraphs of 16 bytes: 64 asks for 1024 bytes.
  ASSERT_EQ(pc::dpmiAllocateDosMemory(64, &first), 0);
  ASSERT_EQ(pc::dpmiAllocateDosMemory(64, &second), 0);
  EXPECT_GE(first.segment * 16u, pc::dosArenaStart);
  // The arena's end is exclusive, so a block may finish exactly on it.
  EXPECT_LE(second.segment * 16u + 64 * 16, pc::dosArenaEnd);
  EXPECT_GE(second.segment, first.segment + 64);
  EXPECT_NE(first.selector, second.selector);

  // The block is real-mode memory: segment:offset and its linear address name the same bytes.
  unsigned char* block = pc::realModePointer(first.segment, 0);
  block[5] = 0xA5;
  EXPECT_EQ(*pc::conventionalPointer(first.segment * 16u + 5), 0xA5);
  std::uintptr_t base = 0;
  std::uint32_t limit = 0;
  ASSERT_EQ(pc::dpmiGetSelectorBase(first.selector, &base), 0);
  ASSERT_EQ(pc::dpmiGetSelectorLimit(first.selector, &limit), 0);
  EXPECT_EQ(base, reinterpret_cast<std::uintptr_t>(block));
  // A limit is the offset of the last valid byte, not the size: 1024 bytes give 1023.
  EXPECT_EQ(limit, 64u * 16 - 1);

  ASSERT_EQ(pc::dpmiFreeDosMemory(first.selector), 0);
  EXPECT_EQ(pc::dpmiFreeDosMemory(first.selector), pc::dpmiInvalidSelector);
  pc::DosMemoryBlock again{};
  ASSERT_EQ(pc::dpmiAllocateDosMemory(32, &again), 0);
  // The 32 paragraphs fit into the 64 just freed below `second`, and that gap must be used before
  // the space above.
  EXPECT_EQ(again.segment, first.segment);
  pc::dpmiFreeDosMemory(again.selector);
  pc::dpmiFreeDosMemory(second.selector);
}

TEST(DosMemory, ExhaustionFailsAndReportsTheLargestBlock) {
  std::vector<pc::DosMemoryBlock> taken;
  // Measured before anything is taken, so that the last check can show that the freed blocks have
  // merged again into one of the same size.
  int largest = pc::dpmiLargestDosBlock();
  ASSERT_GT(largest, 1000);
  pc::DosMemoryBlock block{};
  EXPECT_EQ(pc::dpmiAllocateDosMemory(largest + 1, &block), pc::dosErrorInsufficientMemory);
  // Taking the largest free run whole each time ends at zero even when the arena starts out in
  // several pieces.
  while (pc::dpmiLargestDosBlock() > 0) {
    ASSERT_EQ(pc::dpmiAllocateDosMemory(pc::dpmiLargestDosBlock(), &block), 0);
    taken.push_back(block);
  }
  EXPECT_EQ(pc::dpmiAllocateDosMemory(1, &block), pc::dosErrorInsufficientMemory);
  EXPECT_EQ(pc::dpmiAllocateDosMemory(0, &block), pc::dosErrorInsufficientMemory);
  for (const pc::DosMemoryBlock& each : taken) EXPECT_EQ(pc::dpmiFreeDosMemory(each.selector), 0);
  EXPECT_EQ(pc::dpmiLargestDosBlock(), largest);
}

TEST(Selectors, LiveSelectorsKeepBaseAndLimitAndDeadOnesAreRefused) {
  std::uint16_t selector = 0;
  ASSERT_EQ(pc::dpmiAllocateSelector(&selector), 0);
  EXPECT_NE(selector, 0);
  // The base need not point at real memory: it is only stored and read back.
  EXPECT_EQ(pc::dpmiSetSelectorBase(selector, 0x12345678), 0);
  EXPECT_EQ(pc::dpmiSetSelectorLimit(selector, 0xFFF), 0);
  std::uintptr_t base = 0;
  std::uint32_t limit = 0;
  EXPECT_EQ(pc::dpmiGetSelectorBase(selector, &base), 0);
  EXPECT_EQ(pc::dpmiGetSelectorLimit(selector, &limit), 0);
  EXPECT_EQ(base, 0x12345678u);
  EXPECT_EQ(limit, 0xFFFu);
  EXPECT_EQ(pc::dpmiFreeSelector(selector), 0);
  EXPECT_EQ(pc::dpmiGetSelectorBase(selector, &base), pc::dpmiInvalidSelector);
  EXPECT_EQ(pc::dpmiFreeSelector(selector), pc::dpmiInvalidSelector);
  EXPECT_EQ(pc::dpmiFreeSelector(0), pc::dpmiInvalidSelector);

  // A DOS block's selector goes only with its block.
  pc::DosMemoryBlock block{};
  ASSERT_EQ(pc::dpmiAllocateDosMemory(1, &block), 0);
  EXPECT_EQ(pc::dpmiFreeSelector(block.selector), pc::dpmiInvalidSelector);
  EXPECT_EQ(pc::dpmiFreeDosMemory(block.selector), 0);
}

TEST(RealModeInterrupts, OnlyTheVideoBiosAnswers) {
  pc::RealModeRegisters registers{};
  registers.eax = 0x4F03;  // a VBE function the card lacks: AX comes back unchanged
  EXPECT_EQ(pc::dpmiSimulateRealModeInterrupt(0x10, &registers), 0);
  EXPECT_EQ(registers.eax, 0x4F03u);
  // Disk, keyboard, DOS and mouse vectors report an error instead of seeming to succeed.
  for (int vector : {0x13, 0x16, 0x21, 0x33}) {
    registers = {};
    EXPECT_EQ(pc::dpmiSimulateRealModeInterrupt(vector, &registers), pc::dpmiInvalidValue)
        << vector;
  }
}

TEST(PhysicalMapping, TheCardsApertureAndRegistersMapAndNothingElse) {
  std::uintptr_t low = 0, high = 0, registers = 0, nothing = 0;
  ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical, 2048 * 1024, &low), 0);
  // A mapping that starts 64 KB into the aperture must land 64 KB into the first one, so both
  // views share one linear range.
  ASSERT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical + 0x10000, 0x10000, &high), 0);
  EXPECT_EQ(high - low, 0x10000u);
  EXPECT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeMmioPhysical, pc::vbeMmioSize, &registers), 0);
  // One byte too many refuses the whole request; it is not cut down to what fits.
  EXPECT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeMmioPhysical, pc::vbeMmioSize + 1, &nothing),
            pc::dpmiInvalidValue);
  EXPECT_EQ(pc::dpmiMapPhysicalAddress(pc::vbeLfbPhysical, pc::vbeMaxMemory + 1, &nothing),
            pc::dpmiInvalidValue);
  EXPECT_EQ(pc::dpmiMapPhysicalAddress(0x100000, 4096, &nothing), pc::dpmiInvalidValue);
  // The refused calls leave their output alone, so it still holds its initial zero.
  EXPECT_EQ(nothing, 0u);
}

TEST(ProtectedModeCalls, AnEntryThatIsNotTheCardsIsRefused) {
  unsigned char notCode[8] = {0x90, 0x90, 0xC3};
  pc::RealModeRegisters registers{};
  EXPECT_EQ(pc::dpmiCallProtectedModeRoutine(notCode, &registers), pc::dpmiInvalidValue);
  EXPECT_EQ(pc::dpmiCallProtectedModeRoutine(nullptr, &registers), pc::dpmiInvalidValue);
}

}  // namespace
