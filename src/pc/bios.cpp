/*
 * Answers word reads of the BIOS data area: the tick count comes live from the timer chip, other
 * words from conventional memory.
 */
#include "pc/bios.h"

#include "pc/conventional.h"
#include "pc/timerchip.h"

namespace pc {

std::uint16_t biosReadWord(std::uint32_t linear) {
  // 0x4FE is the last address whose two bytes both lie inside the area.
  if (linear < BIOS_DATA_AREA || linear > BIOS_DATA_AREA + 0xFE) return 0xFFFF;
  if (linear == BIOS_TICK_COUNT) return static_cast<std::uint16_t>(timerChipPeriods());
  if (linear == BIOS_TICK_COUNT + 2) return static_cast<std::uint16_t>(timerChipPeriods() >> 16);
  const unsigned char* word = conventionalPointer(linear);
  return static_cast<std::uint16_t>(word[0] | word[1] << 8);
}

}  // namespace pc
