#include "pc/conventional.h"

namespace pc {

namespace {

// Static storage so that it is zero from the start, like memory after the BIOS has cleared it.
unsigned char memory[CONVENTIONAL_SIZE];

}  // namespace

unsigned char* conventionalPointer(std::uint32_t linear) {
  return linear < CONVENTIONAL_SIZE ? memory + linear : nullptr;
}

unsigned char* realModePointer(std::uint16_t segment, std::uint16_t offset) {
  return conventionalPointer(std::uint32_t{segment} * 16 + offset);
}

}  // namespace pc
