#include "pc/conventional.h"

namespace pc {

namespace {

// Static storage so that it is zero from the start, like memory after the BIOS has cleared it.
unsigned char memory[conventionalSize];

}  // namespace

unsigned char* conventionalPointer(std::uint32_t linear) {
  return linear < conventionalSize ? memory + linear : nullptr;
}

unsigned char* realModePointer(std::uint16_t segment, std::uint16_t offset) {
  return conventionalPointer(std::uint32_t{segment} * 16 + offset);
}

}  // namespace pc
