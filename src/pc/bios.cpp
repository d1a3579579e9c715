#include "pc/bios.h"

#include "pc/conventional.h"
#include "pc/timerchip.h"

namespace pc {

std::uint16_t biosReadWord(std::uint32_t linear) {
  if (linear < biosDataArea || linear > biosDataArea + 0xFE) return 0xFFFF;
  if (linear == biosTickCount) return static_cast<std::uint16_t>(timerChipPeriods());
  if (linear == biosTickCount + 2) return static_cast<std::uint16_t>(timerChipPeriods() >> 16);
  const unsigned char* word = conventionalPointer(linear);
  return static_cast<std::uint16_t>(word[0] | word[1] << 8);
}

}  // namespace pc
