// The BIOS data area (linear addresses 0x400 to 0x4FF) as the program reads it. The tick count,
// the dword at 0x46C, counts the timer chip's channel-0 periods and so follows the clock source;
// the other words are what the conventional memory holds.
#pragma once

#include <cstdint>

namespace pc {

constexpr std::uint32_t biosTickCount = 0x46C;

// 0xFFFF for an address outside the BIOS data area.
std::uint16_t biosReadWord(std::uint32_t linear);

}  // namespace pc
