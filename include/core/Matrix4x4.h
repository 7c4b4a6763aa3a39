#ifndef GYRANT_CORE_MATRIX4X4_H
#define GYRANT_CORE_MATRIX4X4_H

#include "core/Contract.h"
#include "core/Point.h"
#include "core/Vector4.h"

namespace Tessary {

// 4x4 float matrix of four Vector4 rows; m[i][j] is component j of row i.
// It acts on column vectors (q_i = row i . p), a translation sits in column 3,
// and A * B applies B first.
class Matrix4x4 {
 public:
  // All entries 0.
  Matrix4x4() = default;
  Matrix4x4(const Vector4& r0, const Vector4& r1, const Vector4& r2, const Vector4& r3)
      : row{r0, r1, r2, r3} {}
  // Outer product a b^T.
  Matrix4x4(const Vector4& a, const Vector4& b);
  // Rotation about "x", "y" or "z" by angle (radians), or its derivative with
  // respect to the angle for "dx", "dy", "dz"; any other text ends the run
  // with status 1.
  Matrix4x4(const char* axis, double angle);
  // Jacobian of the rotation of p about the axis w by angle: rows 0..2 the
  // derivatives with respect to w_0..w_2, row 3 with respect to the angle.
  Matrix4x4(Point w, Point p, double angle);

  Vector4& operator[](int i) {
    GYRANT_CHECK(0 <= i && i < 4);
    return row[i];
  }
  const Vector4& operator[](int i) const {
    GYRANT_CHECK(0 <= i && i < 4);
    return row[i];
  }

  // this := this * B; B may be this matrix.
  Matrix4x4& operator*=(Matrix4x4 B);
  Matrix4x4& operator*=(float s);
  Matrix4x4& operator+=(const Matrix4x4& B);
  Matrix4x4 operator-(const Matrix4x4& B) const;
  Matrix4x4 operator/(float s) const;
  // Scales every entry, row 3 included, in place; returns a copy.
  Matrix4x4 scale(double s);
  // Transposes in place; returns a copy.
  Matrix4x4 transpose();
  // A transposed; this matrix plays no part.
  static Matrix4x4 transpose(const Matrix4x4& A);
  void reset();
  void identity();
  // Gauss-Jordan in float: true and out := A^-1, or false (out untouched)
  // when a pivot is exactly 0.
  static bool invert(const Matrix4x4& A, Matrix4x4& out);
  // A^-1; a singular A throws std::domain_error("matrix operation error").
  static Matrix4x4 inverse(const Matrix4x4& A);
  // "Matrix4x4 {", the four rows as Vector4::output lines, "}".
  void output() const;
  static void swap(float* a, float* b);

 private:
  Vector4 row[4];
};

}  // namespace Tessary

#endif
