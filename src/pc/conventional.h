// The PC's first megabyte (real-mode memory): the interrupt vector table, the BIOS data area,
// the DOS memory arena, the VGA window and the video BIOS ROM, as one block of host memory.
// Real-mode linear address L (segment * 16 + offset) lives at conventionalPointer(L).
#pragma once

#include <cstdint>

namespace pc {

constexpr std::uint32_t conventionalSize = 0x100000;
constexpr std::uint32_t biosDataArea = 0x400;
// DOS memory blocks are carved from this arena (segments 1000h to 9FFFh).
constexpr std::uint32_t dosArenaStart = 0x10000;
constexpr std::uint32_t dosArenaEnd = 0xA0000;
// The video BIOS ROM; the VBE card keeps its tables and strings here.
constexpr std::uint32_t videoRomStart = 0xC0000;
constexpr std::uint32_t videoRomEnd = 0xC8000;

// Host address of real-mode linear address `linear`; null at or above 1 MB.
unsigned char* conventionalPointer(std::uint32_t linear);
// Host address of segment:offset; null when it lies at or above 1 MB.
unsigned char* realModePointer(std::uint16_t segment, std::uint16_t offset);

}  // namespace pc
