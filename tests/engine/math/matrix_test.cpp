/*
 * Checks mthMatrix against results worked out by hand or by a second calculation. Points are row
 * vectors: the 3 x 3 block holds the images of the axes in its rows, row 3 holds the translation,
 * and a.product(b) applies a first. Many tests therefore put a matrix together from a block and a
 * translation, run one operation and compare all 16 elements. Several also pin down degenerate
 * input, where the result has to stay finite or become the identity.
 */
#include "engine/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Compares all 16 elements, last column included. A tolerance of 0 asks for equal values, which
// the tests use where the arithmetic is exact.
void expectMatrix(const mthMatrix& got, const float (&want)[4][4], float tolerance,
                  const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(got.m[r][j], want[r][j], tolerance) << what << " [" << r << "][" << j << "]";
}

constexpr float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Takes the block row by row and then the translation, which ends up in row 3.
mthMatrix affine(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                 double a21, double a22, double t0, double t1, double t2) {
  mthMatrix m;
  m.set12(a00, a01, a02, a10, a11, a12, a20, a21, a22, t0, t1, t2);
  return m;
}

TEST(Matrix, ScaleIdentityAndTheBlankMatrix) {
  mthMatrix m;
  m.setScale(1);
  expectMatrix(m, identity, 0, "scale 1");
  m.setScale(0);
  const float blank[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  expectMatrix(m, blank, 0, "scale 0");
  expectMatrix(mthMatrix(), blank, 0, "default");
  // Only the diagonal and the first three elements of row 3 are set here; the zeros around them
  // come from the blank matrix above.
  m.setDiagonal({2, 3, 4});
  m.setTranslation({5, 6, 7});
  const float set[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}};
  expectMatrix(m, set, 0, "diagonal and translation");
}

TEST(Matrix, PointsAreRowVectorsAndAProductAppliesItsLeftFactorFirst) {
  mthMatrix scale;
  scale.setScale(2);
  mthMatrix move;
  move.setIdentity();
  move.setTranslation({1, 0, 0});
  mthVector p(1, 2, 3);
  // For x = 1, scaling first gives 1 * 2 + 1 = 3 and moving first gives (1 + 1) * 2 = 4.
  mthVector scaledThenMoved = scale.product(move).transform(p);
  mthVector movedThenScaled = move.product(scale).transform(p);
  EXPECT_FLOAT_EQ(scaledThenMoved.x, 3);
  EXPECT_FLOAT_EQ(movedThenScaled.x, 4);
  EXPECT_FLOAT_EQ(movedThenScaled.z, 6);

  // Row 0 is the image of the x axis.
  mthMatrix m = affine(0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30);
  mthVector x = m.transform({1, 0, 0});
  EXPECT_FLOAT_EQ(x.x, 10);
  EXPECT_FLOAT_EQ(x.y, 21);
  mthVector direction = m.rotate({1, 0, 0});
  EXPECT_FLOAT_EQ(direction.y, 1);
  EXPECT_FLOAT_EQ(direction.x, 0);

  // multiply keeps the last column of rows 0 to 2; product writes (0, 0, 0, 1).
  mthMatrix full;
  full.set16(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 9);
  EXPECT_EQ(full.product(move).m[0][3], 0);
  full.multiply(move);
  EXPECT_EQ(full.m[0][3], 5);
  EXPECT_EQ(full.m[2][3], 7);
  // The 9 in the corner becomes 1, although the three elements above it in the same column are
  // kept.
  EXPECT_EQ(full.m[3][3], 1);
  EXPECT_EQ(full.m[3][0], 1);
}

TEST(Matrix, InverseUndoesTranslationScaleAndAffineMatrices) {
  mthMatrix move;
  move.setIdentity();
  move.setTranslation({1, -2, 3});
  const float back[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-1, 2, -3, 1}};
  expectMatrix(move.inverse(), back, 0, "translation");

  mthMatrix scale;
  scale.setScale(2);
  const float half[4][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}};
  expectMatrix(scale.inverse(), half, 0, "scale");

  // The fixed seed repeats the same matrices on every run with the same library.
  std::mt19937 random(8);
  std::uniform_real_distribution<double> element(-3, 3);
  for (int trial = 0; trial < 50; ++trial) {
    double e[12];
    for (double& v : e) v = element(random);
    mthMatrix m = affine(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11]);
    // The determinant of the block, expanded along row 0.
    double det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[2][1] * m.m[1][2]) -
                 m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[2][0] * m.m[1][2]) +
                 m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[2][0] * m.m[1][1]);
    if (std::fabs(det) < 0.5) continue;  // badly conditioned: float error swamps the check
    // Both orders are checked, because an error in the translation part of the inverse need not
    // show alike in each.
    expectMatrix(m.product(m.inverse()), identity, 2e-4f, "m * inverse");
    expectMatrix(m.inverse().product(m), identity, 2e-4f, "inverse * m");
  }
}

TEST(Matrix, ASingularBlockInvertsToFiniteValues) {
  // The translation (4, 5, 6) disappears as well: it is carried through the inverse block, which
  // is all zeros.
  mthMatrix zero = affine(0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6);
  mthMatrix inverse = zero.inverse();
  const float zeros[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
  expectMatrix(inverse, zeros, 0, "zero block");

  // In the diagonal 1, 1, 0 the first two cofactors contain the zero as a factor; only the third,
  // 1 * 1, is left.
  mthMatrix flat = affine(1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1);
  mthMatrix flatInverse = flat.inverse();
  for (auto& row : flatInverse.m)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  // The adjugate's only non-zero element over the stand-in determinant 1e-7.
  EXPECT_FLOAT_EQ(flatInverse.m[2][2], 1e7f);
}

TEST(Matrix, RotationFromAQuaternion) {
  mthMatrix m;
  m.setRotation({1, 0, 0, 0});
  expectMatrix(m, identity, 0, "identity");

  // A quaternion holds half the angle, so cos 45 and sin 45 degrees make a turn of 90. It takes
  // the x axis to y, which is row 0 of the expected matrix.
  double c = std::cos(std::numbers::pi / 4);
  m.setRotation({c, 0, 0, c});
  const float quarterZ[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  expectMatrix(m, quarterZ, 1e-6f, "90 degrees about z");

  // Scaled by 2/|q|, not 2/|q|^2: a quaternion of length 2 is not a rotation here.
  m.setRotation({0, 0, 0, 2});
  // The factor is 2 / 2 = 1 and the element 1 - 1 * (0 + 2 * 2) = -3. Dividing by the squared
  // length would give 1 - 0.5 * 4 = -1.
  EXPECT_FLOAT_EQ(m.m[0][0], -3);

  m.setRotation({0, 0, 0, 0});
  expectMatrix(m, identity, 0, "zero quaternion");
}

TEST(Matrix, NormalizeRowsAndUnscaleColumns) {
  mthMatrix m;
  // Row 0 has length 5 and becomes 0.6, 0, 0.8. Row 1 has no length and stays zero instead of
  // being divided by it. Row 3 keeps 7, 8, 9, while the last column is reset to 0, 0, 0, 1.
  m.set16(3, 0, 4, 9, 0, 0, 0, 9, 0, 2, 0, 9, 7, 8, 9, 5);
  m.normalizeRows();
  const float rows[4][4] = {{0.6f, 0, 0.8f, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {7, 8, 9, 1}};
  expectMatrix(m, rows, 1e-7f, "normalizeRows");

  mthMatrix orthonormal;
  orthonormal.setRotation({std::cos(0.3), std::sin(0.3), 0, 0});
  orthonormal.setTranslation({1, 2, 3});
  mthMatrix unscaled = orthonormal;
  unscaled.unscaleColumns();
  expectMatrix(unscaled, orthonormal.m, 1e-6f, "orthonormal");

  // Each column is divided by its squared length: 2 / 4 = 0.5 and 3 / 9 = 1/3. The translation is
  // not touched.
  mthMatrix axes = affine(2, 0, 0, 0, 3, 0, 0, 0, 1, 5, 5, 5);
  axes.unscaleColumns();
  const float divided[4][4] = {{0.5f, 0, 0, 0}, {0, 1.0f / 3, 0, 0}, {0, 0, 1, 0}, {5, 5, 5, 1}};
  expectMatrix(axes, divided, 1e-7f, "squared lengths");

  // One column without length turns the whole matrix into the identity, and the translation 5, 5,
  // 5 goes too.
  mthMatrix degenerate = affine(2, 0, 0, 0, 0, 0, 0, 0, 1, 5, 5, 5);
  degenerate.unscaleColumns();
  expectMatrix(degenerate, identity, 0, "zero column");
}

TEST(Matrix, AUniformScaleIsARotationOrMirrorTimesOneScaleWithinATenThousandth) {
  mthMatrix turn;
  // The axis has length 1, since 0.09 + 0.16 + 0.75 = 1, so this is a pure rotation.
  turn.setRotation(
      {std::cos(0.4), 0.3 * std::sin(0.4), 0.4 * std::sin(0.4), std::sqrt(0.75) * std::sin(0.4)});
  auto scaled = [&](double x, double y, double z) {
    mthMatrix s;
    s.setDiagonal(mthVector(x, y, z));
    // The diagonal is the left factor, so it scales the rows of the rotation: their lengths are x,
    // y and z and they stay perpendicular. A z of 1.0001 gives a squared length of about 1.0002,
    // just past the limit.
    mthMatrix m = s.product(turn);
    m.setTranslation({40, -7, 3});  // the translation does not count
    return m;
  };
  struct Case {
    const char* what;
    mthMatrix m;
    bool uniform;
  } cases[] = {
      {"turned", scaled(1, 1, 1), true},
      {"turned and scaled by 250", scaled(250, 250, 250), true},
      {"mirrored", scaled(-3, 3, 3), true},
      {"zero", scaled(0, 0, 0), true},
      {"off by 4e-5 in a squared length", scaled(1, 1, 1.00002), true},
      {"off by 2e-4", scaled(1, 1, 1.0001), false},
      {"stretched along one axis", scaled(1, 1, 10), false},
      {"flattened", scaled(1, 1, 0), false},
      {"sheared", affine(1, 0, 0, 0.01, 1, 0, 0, 0, 1, 0, 0, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.m.scalesUniformly(), c.uniform) << c.what;
}

}  // namespace
