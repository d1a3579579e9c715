/*
 * Brightens or darkens a frame by table lookup: BuildFadeTable must run first for the wanted
 * level, as the table starts as zeros, which would turn every pixel black.
 */
#include "fade.h"

#include "demo/run.h"

unsigned char fadeTable[256];

void BuildFadeTable(float level) {
  // Worked in long double and truncated toward zero.
  long double l = level;
  for (int i = 0; i < 256; ++i) {
    if (l > 0) {
      // At level 0.5, entry 100 becomes 100 + 0.5 * 155 = 177.5, stored as 177; at -0.5 it becomes
      // 50.
      fadeTable[i] =
          l == 1.0L ? 255 : static_cast<unsigned char>(static_cast<int>(i + l * (255 - i)));
    } else {
      long double m = -l;
      if (m == 0)
        fadeTable[i] = static_cast<unsigned char>(i);
      else if (m == 1.0L)
        fadeTable[i] = 0;
      else
        fadeTable[i] = static_cast<unsigned char>(static_cast<int>((1 - m) * i));
    }
  }
}

void ApplyFade(std::uint32_t* frame) {
  auto* bytes = reinterpret_cast<unsigned char*>(frame);
  for (int p = 0; p < framePixels; ++p, bytes += 4) {
    bytes[0] = fadeTable[bytes[0]];
    bytes[1] = fadeTable[bytes[1]];
    bytes[2] = fadeTable[bytes[2]];
  }
}
