/*
 * Checks 4x4 matrices against hand-worked values, finite differences and algebraic identities.
 * Small helpers apply a matrix to a column vector, compare entry by entry and build identity or
 * seeded random inputs. The rotation tests pin down axis and sign conventions, products and
 * inverses are checked by multiplying out, and the last test differentiates a rotation about an
 * arbitrary axis. Each test builds its own matrices, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "core/Matrix4x4.h"
#include "support/Snapshots.h"

namespace matrix4x4Test {

namespace {

using Tessary::Matrix4x4;
using Tessary::Point;
using Tessary::Vector4;

// Entry i of the result is the dot product of row i with p, so p acts as a column vector. The test
// of factor order relies on this.
Vector4 apply(const Matrix4x4& m, const Vector4& p) {
  return Vector4(m[0] * p, m[1] * p, m[2] * p, m[3] * p);
}

void expectMatrix(const Matrix4x4& a, const Matrix4x4& b, float tol) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << "entry " << i << "," << j;
}

Matrix4x4 identity() {
  Matrix4x4 m;
  m.identity();
  return m;
}

// A seed gives the same matrix on every run with one standard library, but the distribution may
// draw other values in another, so checks must not lean on particular entries.
Matrix4x4 randomMatrix(unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  Matrix4x4 m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = u(gen);
  return m;
}

TEST(Matrix4x4Test, AxisRotationsMapAxes) {
  const double q = M_PI / 2;
  struct Case {
    const char* axis;
    Vector4 from, to;
  };
  // The quarter turns fix the signs: z takes x to +y and x takes y to +z, while y takes x to +z,
  // where a right-handed turn would give -z.
  const Case cases[] = {
      {"z", Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1)},
      {"y", Vector4(1, 0, 0, 1), Vector4(0, 0, 1, 1)},
      {"x", Vector4(0, 1, 0, 1), Vector4(0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    const Vector4 r = apply(Matrix4x4(c.axis, q), c.from);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.to[i], 1e-6f) << c.axis;
  }
  expectMatrix(Matrix4x4("dz", 0),
               Matrix4x4(Vector4(0, -1, 0, 0), Vector4(1, 0, 0, 0), Vector4(0, 0, 0, 0),
                         Vector4(0, 0, 0, 1)),
               0);
}

// The "d" matrices are the angle derivatives of the rotations in their
// upper 3x3 block.
TEST(Matrix4x4Test, DerivativeMatricesMatchFiniteDifferences) {
  const double angle = 0.7, h = 1e-3;
  const char* pairs[][2] = {{"x", "dx"}, {"y", "dy"}, {"z", "dz"}};
  for (auto& pair : pairs) {
    // The corner entry is left out of the comparison below because it cancels to 0 in this
    // difference, while the derivative matrix holds 1 there.
    const Matrix4x4 fd = (Matrix4x4(pair[0], angle + h) - Matrix4x4(pair[0], angle - h)) / (2 * h);
    const Matrix4x4 d(pair[1], angle);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(d[i][j], fd[i][j], 1e-3) << pair[1];
    EXPECT_EQ(d[3][3], 1.0f);
  }
}

TEST(Matrix4x4DeathTest, UnknownAxisEndsTheRun) {
  const char* msg =
      "In Matrix4x4 construtor, only allowed rotation axes: 'x','y','z'\n"
      "And for derivatives: 'dx','dy','dz'\n";
  // Both "X" and "xy" must be refused, so the name is matched whole and by case, not by its first
  // letter.
  EXPECT_EXIT_PRINTING(Matrix4x4("X", 0), 1, msg);
  EXPECT_EXIT_PRINTING(Matrix4x4("xy", 0), 1, msg);
}

TEST(Matrix4x4Test, ConstructionAndEntrywiseOperations) {
  const Matrix4x4 outer(Vector4(1, 2, 3, 4), Vector4(1, 0, -1, 2));
  EXPECT_EQ(outer[2][3], 6.0f);
  EXPECT_EQ(outer[1][2], -2.0f);

  Matrix4x4 a = identity();
  // scale() changes a itself as well as returning the result. The diagonal of a then goes 2, 3,
  // 1.5; minus and divide leave a alone, so 1.5 - 1 and 1.5 / 3 both give 0.5.
  const Matrix4x4 copy = a.scale(2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a[i][i], 2.0f);
    EXPECT_EQ(copy[i][i], 2.0f);
  }
  a += identity();
  EXPECT_EQ(a[3][3], 3.0f);
  a *= 0.5f;
  EXPECT_EQ(a[0][0], 1.5f);
  EXPECT_EQ((a - identity())[1][1], 0.5f);
  EXPECT_EQ((a / 3)[2][2], 0.5f);
  a.reset();
  expectMatrix(a, Matrix4x4(), 0);

  testing::internal::CaptureStdout();
  identity().output();
  EXPECT_EQ(
      testing::internal::GetCapturedStdout(),
      "Matrix4x4 {\nVector4: 1 0 0 0\nVector4: 0 1 0 0\nVector4: 0 0 1 0\nVector4: 0 0 0 1\n}\n");
}

TEST(Matrix4x4Test, ProductsAndTransposes) {
  // A product applies its right factor first.
  Matrix4x4 zx = Matrix4x4("z", M_PI / 2);
  zx *= Matrix4x4("x", M_PI / 2);
  // The x turn takes (0, 1, 0) to (0, 0, 1), which the z turn leaves alone. In the other order the
  // result would be (-1, 0, 0).
  const Vector4 r = apply(zx, Vector4(0, 1, 0, 1));
  EXPECT_NEAR(r[0], 0, 1e-6);
  EXPECT_NEAR(r[1], 0, 1e-6);
  EXPECT_NEAR(r[2], 1, 1e-6);

  // Multiplying by itself squares it.
  Matrix4x4 m = randomMatrix(3);
  // The expected square needs the old entries; a product that wrote into m while still reading it
  // would mix old and new values.
  const Matrix4x4 original = m;
  m *= m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += original[i][k] * original[k][j];
      EXPECT_NEAR(m[i][j], s, 1e-6f);
    }

  Matrix4x4 a = randomMatrix(4);
  const Matrix4x4 b = randomMatrix(5);
  const Matrix4x4 aBefore = a;
  // With an argument, transpose() returns the transpose of b and leaves a alone; without one it
  // transposes a in place and returns the result too.
  const Matrix4x4 bt = a.transpose(b);
  expectMatrix(a, aBefore, 0);
  const Matrix4x4 at = a.transpose();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(bt[i][j], b[j][i]);
      EXPECT_EQ(a[i][j], aBefore[j][i]);
      EXPECT_EQ(at[i][j], aBefore[j][i]);
    }
}

TEST(Matrix4x4Test, InverseTimesMatrixIsIdentity) {
  // Column 0 is (0, 0, 2, 0): rows 0 and 2 must be exchanged.
  const Matrix4x4 exchange(Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(2, 0, 0, 0),
                           Vector4(0, 0, 0, 1));
  const Matrix4x4 cases[] = {exchange, randomMatrix(7), randomMatrix(8), Matrix4x4("y", 0.4)};
  for (const Matrix4x4& a : cases) {
    Matrix4x4 inv;
    ASSERT_TRUE(Matrix4x4::invert(a, inv));
    Matrix4x4 p = a;
    p *= inv;
    expectMatrix(p, identity(), 1e-4f);
    Matrix4x4 q = Matrix4x4::inverse(a);
    q *= a;
    expectMatrix(q, identity(), 1e-4f);
  }
}

TEST(Matrix4x4Test, SingularMatrices) {
  // A zero column offers no pivot at all. invert() must then report false and leave out as it was,
  // whereas inverse() has no flag to return and throws.
  Matrix4x4 noColumn0 = randomMatrix(9);
  for (int i = 0; i < 4; ++i) noColumn0[i][0] = 0;
  Matrix4x4 out = randomMatrix(10);
  const Matrix4x4 before = out;
  EXPECT_FALSE(Matrix4x4::invert(noColumn0, out));
  expectMatrix(out, before, 0);
  try {
    Matrix4x4::inverse(Matrix4x4());
    ADD_FAILURE() << "no throw";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "matrix operation error");
  }
}

// Rows 0..2 are d(R p)/dw_i and row 3 is d(R p)/d angle for the rotation of
// p about w; checked against central differences of Point::rotate.
TEST(Matrix4x4Test, RotationJacobian) {
  const Point w(0.3, -1.2, 0.8), p(1.0, 0.5, -2.0);
  const Matrix4x4 atZero(w, p, 0.0);
  const Point wxp = (w ^ p) / w.norm();
  // At angle 0 the rotation is the identity whatever the axis, so the rows for w vanish and the
  // angle row is the cross product of the unit axis with p.
  EXPECT_NEAR(atZero[3][0], wxp.x, 1e-6);
  EXPECT_NEAR(atZero[3][1], wxp.y, 1e-6);
  EXPECT_NEAR(atZero[3][2], wxp.z, 1e-6);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(atZero[i][3], 0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(atZero[i][j], 0.0, 1e-7);

  const double angle = 0.9, h = 1e-5;
  const Matrix4x4 J(w, p, angle);
  for (int i = 0; i < 3; ++i) {
    // Only one component is set, so the step relies on a new Point starting at zero.
    Point dw;
    dw[i] = h;
    const Point fd = (p.rotate(angle, w + dw) - p.rotate(angle, w - dw)) / (2 * h);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(J[i][j], fd[j], 1e-5) << "w_" << i;
  }
  const Point fdAngle = (p.rotate(angle + h, w) - p.rotate(angle - h, w)) / (2 * h);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(J[3][j], fdAngle[j], 1e-5);
}

}  // namespace

}  // namespace matrix4x4Test
