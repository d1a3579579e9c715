// The DOS extender's DPMI services that the video code uses: DOS memory blocks in conventional
// memory, simulated real-mode interrupts, physical address mapping and selectors. Every call
// returns 0 on success or an error code, as the DPMI host reports it in AX with carry set.
#pragma once

#include <cstdint>

namespace pc {

// The real-mode call structure of DPMI function 0300h. A protected-mode entry of the card
// (dpmiCallProtectedModeRoutine) takes its registers in the same block.
struct RealModeRegisters {
  std::uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  std::uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};

constexpr int dosErrorInsufficientMemory = 0x0008;
constexpr int dpmiDescriptorUnavailable = 0x8011;
constexpr int dpmiInvalidValue = 0x8021;
constexpr int dpmiInvalidSelector = 0x8022;

struct DosMemoryBlock {
  std::uint16_t segment;   // real-mode segment of the block (offset 0)
  std::uint16_t selector;  // a selector whose base is the block, for freeing it
};

// Function 0100h: `paragraphs` 16-byte units of DOS memory.
int dpmiAllocateDosMemory(int paragraphs, DosMemoryBlock* block);
// Function 0101h.
int dpmiFreeDosMemory(std::uint16_t selector);
// The largest block function 0100h could give now, in paragraphs (its BX on failure).
int dpmiLargestDosBlock();

// Function 0300h. INT 10h reaches the VBE BIOS; no other vector has a real-mode handler here.
int dpmiSimulateRealModeInterrupt(int vector, RealModeRegisters* registers);

// Function 0800h: the linear (host) address at which `size` bytes from `physical` are seen.
int dpmiMapPhysicalAddress(std::uint32_t physical, std::uint32_t size, std::uintptr_t* linear);

// Functions 0000h (one descriptor), 0001h, 0006h, 0007h and 0008h.
int dpmiAllocateSelector(std::uint16_t* selector);
int dpmiFreeSelector(std::uint16_t selector);
int dpmiGetSelectorBase(std::uint16_t selector, std::uintptr_t* base);
int dpmiSetSelectorBase(std::uint16_t selector, std::uintptr_t base);
int dpmiSetSelectorLimit(std::uint16_t selector, std::uint32_t limit);
// The limit of a live selector (what LSL gives).
int dpmiGetSelectorLimit(std::uint16_t selector, std::uint32_t* limit);

// A near call into protected-mode code the card handed out (its VBE 2.0 interface table).
// dpmiInvalidValue when `entry` is not an entry point of the card's code.
int dpmiCallProtectedModeRoutine(const void* entry, RealModeRegisters* registers);

}  // namespace pc
