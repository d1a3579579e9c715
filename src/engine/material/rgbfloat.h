// A colour of three double channels: light colours (0..255), the ambient light and the
// per-corner light sums.
#pragma once

class dvkRGB_Float {
 public:
  dvkRGB_Float() = default;
  dvkRGB_Float(double red, double green, double blue) : r(red), g(green), b(blue) {}

  double r = 0;
  double g = 0;
  double b = 0;
};
