// The 3-component vector of the engine: floats stored, arithmetic in double.
#pragma once

class mthVector {
 public:
  mthVector() = default;
  // Takes doubles so that the operators narrow each component once, on storing the result.
  mthVector(double vx, double vy, double vz)
      : x(static_cast<float>(vx)), y(static_cast<float>(vy)), z(static_cast<float>(vz)) {}

  // The sum is built before it is assigned, so b may be this vector.
  mthVector& operator+=(const mthVector& b) { return *this = *this + b; }
  mthVector& operator-=(const mthVector& b) { return *this = *this - b; }
  mthVector& operator*=(double s) { return *this = *this * s; }

  friend mthVector operator+(const mthVector& a, const mthVector& b) {
    return {double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z};
  }
  friend mthVector operator-(const mthVector& a, const mthVector& b) {
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
  }
  friend mthVector operator-(const mthVector& a) { return {-a.x, -a.y, -a.z}; }
  friend mthVector operator*(const mthVector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend mthVector operator*(double s, const mthVector& a) { return a * s; }

  // Widening before multiplying keeps each product of two floats exact; only the additions can
  // round.
  static double dot(const mthVector& a, const mthVector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  }
  // Order matters: swapping a and b negates the result. A zero vector on either side gives zero.
  static mthVector cross(const mthVector& a, const mthVector& b);

  double length() const;
  // Scales to unit length; a zero vector stays zero.
  void normalize();

  float x = 0, y = 0, z = 0;
};
