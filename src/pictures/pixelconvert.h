// Conversions of 8-bit pictures to 16 and 15 bits through their palettes. The other depth
// conversions are the frame converters' row converters (platform/vidcolor.h).
#pragma once

#include <cstdint>

class CColor;

// Each index becomes its palette colour packed to 5:6:5 or 5:5:5.
void convert8To16(std::uint16_t* target, const unsigned char* indices, int count,
                  const CColor* palette);
void convert8To15(std::uint16_t* target, const unsigned char* indices, int count,
                  const CColor* palette);
