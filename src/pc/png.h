// PNG files of displayed frames: 8-bit RGB, no interlace.
#pragma once

#include <cstdint>

namespace pc {

// Writes `width` x `height` pixels 0x00RRGGBB, rows top to bottom; false when the file cannot
// be written.
bool pngWrite(const char* path, int width, int height, const std::uint32_t* pixels);

}  // namespace pc
