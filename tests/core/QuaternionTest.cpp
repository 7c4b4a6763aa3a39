/*
 * Checks quaternion construction, norms, component selection and products with 4x4 matrices,
 * comparing components through one helper. The small tests use values worked out by hand,
 * including inputs of the wrong shape that must give zeros. The last test goes full circle: it
 * turns a rotation into a matrix, recovers the quaternion from an eigenvector, and compares the
 * quaternion's action on points with the direct rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Quaternion.h"

namespace quaternionTest {

namespace {

using Tessary::Matrix;
using Tessary::Point;
using Tessary::Quaternion;

// A tolerance of 0 demands exact equality, used where no rounding is expected.
void expectQuat(const Quaternion& q, double a, double b, double c, double d, double tol) {
  EXPECT_NEAR(q.q[0], a, tol);
  EXPECT_NEAR(q.q[1], b, tol);
  EXPECT_NEAR(q.q[2], c, tol);
  EXPECT_NEAR(q.q[3], d, tol);
}

TEST(QuaternionTest, FromMatrixColumn) {
  Matrix short3(3, 1);
  expectQuat(Quaternion(&short3), 0, 0, 0, 0, 0);
  Matrix col(4, 1);
  for (int i = 0; i < 4; ++i) col.m_data[i][0] = i + 1;
  const Quaternion q(&col);
  expectQuat(q, 1, 2, 3, 4, 0);
  const Point p = q.point();
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 3);
  EXPECT_EQ(p.z, 4);
  // Four rows but no column to read.
  Matrix empty(4, 0);
  expectQuat(Quaternion(&empty), 0, 0, 0, 0, 0);
  expectQuat(Quaternion(nullptr), 0, 0, 0, 0, 0);
}

TEST(QuaternionTest, NormsAndSelections) {
  Quaternion q(0, 3, 0, 4);
  EXPECT_EQ(q.norm2(), 25.0);
  EXPECT_EQ(q.norm(), 5.0);
  EXPECT_EQ(q.maxi(), 3);
  EXPECT_EQ(q.absmax(), 3);
  q.normalize();
  expectQuat(q, 0, 0.6, 0, 0.8, 1e-15);

  const Quaternion r(2, -5, 2, 1);
  // The signed maximum is 2, held at indices 0 and 2, and the first wins; by magnitude, -5 at
  // index 1 wins.
  EXPECT_EQ(r.maxi(), 0);
  EXPECT_EQ(r.absmax(), 1);
  EXPECT_EQ(Quaternion(1, 1, 1, 1).maxi(), 0);

  Quaternion zero(0, 0, 0, 0);
  zero.normalize();
  expectQuat(zero, 0, 0, 0, 0, 0);

  Quaternion c;
  c.copy(q);
  expectQuat(c * 2.0, 0, 1.2, 0, 1.6, 1e-15);
}

TEST(QuaternionTest, ProductsWithMatrices) {
  Matrix eye(4, 4);
  // Only the diagonal is written, so the exact result below relies on a new Matrix starting at
  // zero.
  for (int i = 0; i < 4; ++i) eye.m_data[i][i] = 1;
  Quaternion q(1, 2, 3, 4);
  expectQuat(eye * q, 1, 2, 3, 4, 0);
  Matrix wide(3, 4);
  expectQuat(wide * q, 0, 0, 0, 0, 0);
  Matrix small(3, 3);
  expectQuat(q * small, 0, 0, 0, 0, 0);
  // With M = I: q q-bar = |q|^2.
  expectQuat(q * eye, 30, 0, 0, 0, 1e-12);
}

// Left multiplication by the pure quaternion (0, v), as a matrix.
std::unique_ptr<Matrix> leftMultiplication(const Point& v) {
  auto m = std::make_unique<Matrix>(4, 4);
  const double rows[4][4] = {
      {0, -v.x, -v.y, -v.z}, {v.x, 0, -v.z, v.y}, {v.y, v.z, 0, -v.x}, {v.z, -v.y, v.x, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m->m_data[i][j] = rows[i][j];
  return m;
}

// A rotation matrix gives its quaternion as the eigenvector of eigenvalue 1 of
// a symmetric 4x4 matrix built from it; q v q-bar then rotates v as R does.
TEST(QuaternionTest, RotationMatrixRoundTrip) {
  const Point axes[] = {Point(0, 0, 1), Point(1, 2, -0.5), Point(-3, 0.2, 1)};
  const double angles[] = {0.3, 2.0, -1.1, 3.0};
  for (const Point& axis : axes) {
    for (double angle : angles) {
      double R[3][3];
      const Point basis[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
      for (int j = 0; j < 3; ++j) {
        // Column j is the image of basis vector j, so R times v equals the rotation of v.
        const Point col = basis[j].rotate(angle, axis);
        for (int i = 0; i < 3; ++i) R[i][j] = col[i];
      }
      const double k[4][4] = {
          {R[0][0] + R[1][1] + R[2][2], R[2][1] - R[1][2], R[0][2] - R[2][0], R[1][0] - R[0][1]},
          {R[2][1] - R[1][2], R[0][0] - R[1][1] - R[2][2], R[0][1] + R[1][0], R[0][2] + R[2][0]},
          {R[0][2] - R[2][0], R[0][1] + R[1][0], R[1][1] - R[0][0] - R[2][2], R[1][2] + R[2][1]},
          {R[1][0] - R[0][1], R[0][2] + R[2][0], R[1][2] + R[2][1], R[2][2] - R[0][0] - R[1][1]}};
      Matrix K(4, 4);
      // For a unit quaternion q, k is 4qq^T - I, so dividing by 3 gives eigenvalues 1 and three
      // times -1/3, and the wanted eigenvector is well separated.
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) K.m_data[i][j] = k[i][j] / 3.0;
      std::unique_ptr<Matrix> V(K.eigen());
      // After eigen(), K's diagonal holds the eigenvalues and the matching columns of V the
      // eigenvectors, so K no longer holds its input. The search assumes no order among them.
      int best = 0;
      for (int i = 1; i < 4; ++i)
        if (K.m_data[i][i] > K.m_data[best][best]) best = i;
      EXPECT_NEAR(K.m_data[best][best], 1.0, 1e-9);
      Matrix column(4, 1);
      for (int i = 0; i < 4; ++i) column.m_data[i][0] = V->m_data[i][best];
      Quaternion q(&column);
      q.normalize();
      EXPECT_NEAR(q.norm(), 1.0, 1e-12);
      // An eigenvector's sign is arbitrary, and q and -q are the same rotation, so only the
      // magnitude is compared. Each angle lies within pi of zero, which keeps cos(angle / 2)
      // positive.
      EXPECT_NEAR(std::fabs(q.q[0]), std::cos(angle / 2), 1e-7);

      for (const Point& v : {Point(1, 0, 0), Point(0.3, -2, 5)}) {
        auto L = leftMultiplication(v);
        const Point turned = (q * *L).point();
        const Point expected = v.rotate(angle, axis);
        EXPECT_NEAR(turned.x, expected.x, 1e-7);
        EXPECT_NEAR(turned.y, expected.y, 1e-7);
        EXPECT_NEAR(turned.z, expected.z, 1e-7);
      }
    }
  }
}

}  // namespace

}  // namespace quaternionTest
