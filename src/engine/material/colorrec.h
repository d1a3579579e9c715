// A material colour of 8-bit channels, laid out blue, 0, red, green: the face drawing reads
// the bytes in this order, so the layout is fixed.
#pragma once

#include <cstdint>

class dvkColorRec {
 public:
  dvkColorRec() = default;
  explicit dvkColorRec(uint8_t grey) : blue(grey), red(grey), green(grey) {}
  dvkColorRec(uint8_t r, uint8_t g, uint8_t b) : blue(b), red(r), green(g) {}

  uint8_t blue = 0;
  uint8_t zero = 0;
  uint8_t red = 0;
  uint8_t green = 0;
};

static_assert(sizeof(dvkColorRec) == 4);
