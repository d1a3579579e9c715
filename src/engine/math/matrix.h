// The 4x4 transform. Points are row vectors multiplied on the left, so rows 0 to 2 are the
// images of the axes and row 3 holds the translation; a * b applies a first, then b.
// Floats stored, arithmetic in double.
#pragma once

#include "engine/math/quat.h"
#include "engine/math/vector.h"

class mthMatrix {
 public:
  // The blank starting matrix, as setScale(0).
  mthMatrix() { setScale(0); }

  void setIdentity() { setScale(1); }
  // Diagonal s, s, s, 1; every other element 0.
  void setScale(double s);
  // Rows 0 to 2 (columns 0 to 2), then the translation; last column (0, 0, 0, 1).
  void set12(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
             double a21, double a22, double t0, double t1, double t2);
  void set16(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
             double a13, double a20, double a21, double a22, double a23, double a30, double a31,
             double a32, double a33);
  // Only the three diagonal elements change.
  void setDiagonal(const mthVector& v);
  // Only row 3 columns 0 to 2 change.
  void setTranslation(const mthVector& t);

  // this * b, affine: the fourth columns are ignored and the result's is (0, 0, 0, 1).
  mthMatrix product(const mthMatrix& b) const;
  // this = this * b; m[0..2][3] keep their values.
  void multiply(const mthMatrix& b);
  // Affine inverse through the adjugate, scaled into all 16 elements of out; the inverse
  // translation is added to out's row 3, so out should start blank (see inverse).
  // A determinant of exactly 0 is taken as 1e-7: huge but finite, never a division by zero.
  void invertInto(mthMatrix& out) const;
  mthMatrix inverse() const;
  // The rotation of q, scaled by 2/|q| (the length, not its square: equal for unit q).
  // A zero quaternion gives the identity.
  void setRotation(const mthQuaternion& q);
  // Rows 0 to 2 to unit length over their first three elements; a zero row stays zero.
  void normalizeRows();
  // Whether the block (rows and columns 0 to 2) is a rotation or mirror times one scale: its
  // rows' squared lengths differ, and their dot products depart from 0, by at most 1e-4 of
  // the largest squared length. A zero block counts as uniform. Where it holds, directions
  // that go by the inverse transpose may take the unit rows instead.
  bool scalesUniformly() const;
  // The matrix by which normals go under this one, without translation. Under one scale it is
  // the unit rows, which keep normals unit (*toUnit false); otherwise it is the inverse
  // transpose of the block up to a positive factor (its cofactors with the determinant's sign,
  // scaled to at most 1 so that floats hold them under any scale), whose results need
  // normalising (*toUnit true). A block of rank 2 (flattened onto a plane) still gives that
  // plane's normal; below that the result is zero, and so are the normals.
  mthMatrix normalMatrix(bool* toUnit) const;
  // Columns 0 to 2 (rows 0 to 2) each divided by its squared length, so that a point is
  // projected onto the axes in the axes' own units. A zero column makes the whole matrix the
  // identity, losing the columns already done.
  void unscaleColumns();

  // p * this, with translation; and the same without it, for directions. transform is inline:
  // the per-vertex passes call it in their loops.
  mthVector transform(const mthVector& p) const {
    double out[3];
    for (int j = 0; j < 3; ++j)
      out[j] = double(p.x) * m[0][j] + double(p.y) * m[1][j] + double(p.z) * m[2][j] + m[3][j];
    return {out[0], out[1], out[2]};
  }
  mthVector rotate(const mthVector& v) const;

  float m[4][4];
};
