// Conversions of whole pictures between the pixel layouts of the picture depths. Every pixel is
// converted, the last one of an odd count too.
#pragma once

#include <cstdint>

class CColor;

// Each index becomes its palette entry read as a 32-bit word (the alpha byte on top).
void convert8To32(std::uint32_t* target, const unsigned char* indices, int count, const CColor* palette);
// Each index becomes its palette colour packed to 5:6:5 or 5:5:5.
void convert8To16(std::uint16_t* target, const unsigned char* indices, int count, const CColor* palette);
void convert8To15(std::uint16_t* target, const unsigned char* indices, int count, const CColor* palette);
// 0x00RRGGBB words to 3-byte triplets blue, green, red.
void convert32To24(unsigned char* target, const std::uint32_t* pixels, int count);
void convert32To16(std::uint16_t* target, const std::uint32_t* pixels, int count);
void convert32To15(std::uint16_t* target, const std::uint32_t* pixels, int count);
