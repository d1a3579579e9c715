/*
 * Builds, composes and inverts affine transforms for row vectors, and derives the matrix that
 * carries normals. Products and sums are formed in double and narrowed to float when stored.
 * setRotation ends in set12, which supplies the fourth column and hands over to set16. multiply is
 * product plus the old fourth column, inverse gives invertInto the blank matrix it needs, and
 * normalMatrix lets scalesUniformly choose between unit rows and cofactors.
 */
#include "matrix.h"

#include <algorithm>
#include <cmath>

void mthMatrix::setScale(double s) {
  for (auto& row : m)
    for (float& element : row) element = 0;
  m[0][0] = m[1][1] = m[2][2] = static_cast<float>(s);
  m[3][3] = 1;
}

void mthMatrix::set12(double a00, double a01, double a02, double a10, double a11, double a12,
                      double a20, double a21, double a22, double t0, double t1, double t2) {
  set16(a00, a01, a02, 0, a10, a11, a12, 0, a20, a21, a22, 0, t0, t1, t2, 1);
}

void mthMatrix::set16(double a00, double a01, double a02, double a03, double a10, double a11,
                      double a12, double a13, double a20, double a21, double a22, double a23,
                      double a30, double a31, double a32, double a33) {
  const double values[16] = {a00, a01, a02, a03, a10, a11, a12, a13,
                             a20, a21, a22, a23, a30, a31, a32, a33};
  // Row i / 4, column i % 4: value 14 (a32) lands in m[3][2], the z translation when set12 is the
  // caller.
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(values[i]);
}

void mthMatrix::setDiagonal(const mthVector& v) {
  m[0][0] = v.x;
  m[1][1] = v.y;
  m[2][2] = v.z;
}

void mthMatrix::setTranslation(const mthVector& t) {
  m[3][0] = t.x;
  m[3][1] = t.y;
  m[3][2] = t.z;
}

mthMatrix mthMatrix::product(const mthMatrix& b) const {
  mthMatrix out;
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 3; ++j) {
      double sum =
          double(m[r][0]) * b.m[0][j] + double(m[r][1]) * b.m[1][j] + double(m[r][2]) * b.m[2][j];
      // Row 3 is carried as a point, so it also takes b's translation; rows 0 to 2 are directions.
      // A move by (1, 0, 0) times a scale of 2 that moves by (0, 0, 5) gives (2, 0, 5).
      if (r == 3) sum += b.m[3][j];
      out.m[r][j] = static_cast<float>(sum);
    }
    out.m[r][3] = 0;
  }
  out.m[3][3] = 1;
  return out;
}

void mthMatrix::multiply(const mthMatrix& b) {
  mthMatrix out = product(b);
  // product cleared these three, so they are put back before m is overwritten.
  for (int r = 0; r < 3; ++r) out.m[r][3] = m[r][3];
  *this = out;
}

void mthMatrix::invertInto(mthMatrix& out) const {
  // Read everything first: out may be this matrix.
  double a[3][3];
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) a[r][j] = m[r][j];
  const double t[3] = {m[3][0], m[3][1], m[3][2]};

  // Cofactors already transposed: adjugate[r][j] / det is element [r][j] of the inverse.
  const double adjugate[3][3] = {
      {a[1][1] * a[2][2] - a[2][1] * a[1][2], a[2][1] * a[0][2] - a[0][1] * a[2][2],
       a[0][1] * a[1][2] - a[1][1] * a[0][2]},
      {a[1][2] * a[2][0] - a[2][2] * a[1][0], a[2][2] * a[0][0] - a[0][2] * a[2][0],
       a[0][2] * a[1][0] - a[1][2] * a[0][0]},
      {a[1][0] * a[2][1] - a[2][0] * a[1][1], a[2][0] * a[0][1] - a[0][0] * a[2][1],
       a[0][0] * a[1][1] - a[1][0] * a[0][1]}};
  double det = a[0][0] * adjugate[0][0] + a[0][1] * adjugate[1][0] + a[0][2] * adjugate[2][0];
  if (det == 0) det = 1e-7;
  double scale = 1 / det;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j) {
      // Elements outside the block come from out itself and are scaled too; a 0 there stays 0,
      // which is why inverse passes a blank matrix.
      double element = r < 3 && j < 3 ? adjugate[r][j] : out.m[r][j];
      out.m[r][j] = static_cast<float>(element * scale);
    }
  out.m[3][3] = 1;

  for (int j = 0; j < 3; ++j) {
    // p = (q - t) * inverse, so the new translation is -t taken through the rows just inverted.
    // Scale 2 with t = (4, 0, 0) gives -2 in x.
    double moved = -(t[0] * out.m[0][j] + t[1] * out.m[1][j] + t[2] * out.m[2][j]);
    out.m[3][j] = static_cast<float>(moved + out.m[3][j]);
  }
}

mthMatrix mthMatrix::inverse() const {
  mthMatrix out;  // blank: the translation row starts at 0
  invertInto(out);
  return out;
}

void mthMatrix::setRotation(const mthQuaternion& q) {
  double w = q.w, x = q.x, y = q.y, z = q.z;
  double len = std::sqrt(w * w + x * x + y * y + z * z);
  double s = len != 0 ? 2 / len : 0;
  // For a quarter turn about z, w = z = 0.7071, so wz = zz = 1 and row 0 becomes (0, 1, 0): the x
  // axis turns into y.
  double xs = x * s, ys = y * s, zs = z * s;
  double wx = w * xs, wy = w * ys, wz = w * zs;
  double xx = x * xs, xy = x * ys, xz = x * zs;
  double yy = y * ys, yz = y * zs, zz = z * zs;
  set12(1 - (yy + zz), xy + wz, xz - wy, xy - wz, 1 - (xx + zz), yz + wx, xz + wy, yz - wx,
        1 - (xx + yy), 0, 0, 0);
}

void mthMatrix::normalizeRows() {
  for (int r = 0; r < 3; ++r) {
    double len = std::sqrt(double(m[r][0]) * m[r][0] + double(m[r][1]) * m[r][1] +
                           double(m[r][2]) * m[r][2]);
    double f = len != 0 ? 1 / len : 1;
    for (int j = 0; j < 3; ++j) m[r][j] = static_cast<float>(m[r][j] * f);
    m[r][3] = 0;
  }
  m[3][3] = 1;
}

bool mthMatrix::scalesUniformly() const {
  double dots[3][3];
  for (int r = 0; r < 3; ++r)
    for (int s = 0; s < 3; ++s)
      dots[r][s] =
          double(m[r][0]) * m[s][0] + double(m[r][1]) * m[s][1] + double(m[r][2]) * m[s][2];
  double largest = std::max({dots[0][0], dots[1][1], dots[2][2]});
  if (!(largest > 0)) return true;
  double worst = 0;
  for (int r = 0; r < 3; ++r) {
    // The pairs 0-1, 1-2 and 2-0 are enough, as dots is symmetric.
    int s = (r + 1) % 3;
    worst = std::max({worst, std::abs(dots[r][r] - dots[s][s]), std::abs(dots[r][s])});
  }
  // Composed matrices come out a little off uniform: up to 5e-7 in the data set's scenes.
  return !(worst / largest > 1e-4);
}

mthMatrix mthMatrix::normalMatrix(bool* toUnit) const {
  *toUnit = !scalesUniformly();
  if (!*toUnit) {
    mthMatrix rotation = *this;
    // normalizeRows leaves the translation alone, so it is cleared here.
    rotation.setTranslation(mthVector(0, 0, 0));
    rotation.normalizeRows();
    return rotation;
  }
  double cofactors[3][3];
  double largest = 0;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) {
      // Cyclic indices give each cofactor its sign without a separate factor of -1.
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      cofactors[r][j] = double(m[r1][j1]) * m[r2][j2] - double(m[r1][j2]) * m[r2][j1];
      largest = std::max(largest, std::abs(cofactors[r][j]));
    }
  double determinant =
      m[0][0] * cofactors[0][0] + m[0][1] * cofactors[0][1] + m[0][2] * cofactors[0][2];
  mthMatrix out;
  if (!(largest > 0) || !std::isfinite(largest)) return out;
  // The inverse transpose is cofactors / determinant, and only the determinant's sign affects
  // direction. diag(1, 1, -2) has cofactors (-2, -2, 1) and scale -1/2, giving (1, 1, -0.5).
  double scale = (determinant < 0 ? -1 : 1) / largest;
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) out.m[r][j] = static_cast<float>(cofactors[r][j] * scale);
  return out;
}

void mthMatrix::unscaleColumns() {
  for (int j = 0; j < 3; ++j) {
    // A column (0, 2, 0) has n = 4 and becomes (0, 0.5, 0), so the point (0, 2, 0) projects to 1.
    double n = double(m[0][j]) * m[0][j] + double(m[1][j]) * m[1][j] + double(m[2][j]) * m[2][j];
    if (n == 0) {
      setIdentity();
      return;
    }
    for (int r = 0; r < 3; ++r) m[r][j] = static_cast<float>(m[r][j] / n);
  }
}

mthVector mthMatrix::rotate(const mthVector& v) const {
  double out[3];
  for (int j = 0; j < 3; ++j)
    out[j] = double(v.x) * m[0][j] + double(v.y) * m[1][j] + double(v.z) * m[2][j];
  return {out[0], out[1], out[2]};
}
