// PNG files of displayed frames: 8-bit RGB, no interlace.
#pragma once

#include <cstdint>

namespace pc {

// Writes `width` x `height` pixels 0x00RRGGBB, rows top to bottom. 0 when written, else the
// errno of what failed (EINVAL for a size of 0); a file that was not written whole is removed.
int pngWrite(const char* path, int width, int height, const std::uint32_t* pixels);

}  // namespace pc
