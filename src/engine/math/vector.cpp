/*
 * Takes cross products and lengths in double; cross is ordered so that the x axis cross the y axis
 * gives z.
 */
#include "vector.h"

#include <cmath>

mthVector mthVector::cross(const mthVector& a, const mthVector& b) {
  return {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
          double(a.x) * b.y - double(a.y) * b.x};
}

double mthVector::length() const { return std::sqrt(dot(*this, *this)); }

void mthVector::normalize() {
  double len = length();
  if (len != 0) *this = *this * (1.0 / len);
}
