// Channel 0 of the 8253/8254 interval timer, clocked at timerHz by the clock source. In mode 2
// (rate generator) it counts down from its reload value to 1, then starts again at the reload
// value, which ends one period: the interrupt that the BIOS counts as a tick. It starts as the
// BIOS leaves it: reload 65536 (written as 0), counting since the clock started.
//
// Modelled: the mode register's channel-0 commands (latch, and access mode with a counting
// mode), the reload written low byte then high byte (or one byte in the one-byte access modes),
// and count reads through the latch or live. Every counting mode counts as mode 2 and BCD as
// binary; a new reload starts a new period at once. Channels 1 and 2 are not there.
#pragma once

#include <cstdint>

namespace pc {

constexpr double timerHz = 1193182.0;

void timerChipWriteMode(std::uint8_t value);   // port 0x43
void timerChipWriteCount(std::uint8_t value);  // port 0x40
std::uint8_t timerChipReadCount();             // port 0x40
// Periods completed since the clock started, across every reload: the BIOS tick count.
std::uint32_t timerChipPeriods();

}  // namespace pc
