#ifndef GYRANT_CORE_VECTOR4_H
#define GYRANT_CORE_VECTOR4_H

#include "core/Contract.h"
#include "core/Point.h"

namespace Tessary {

// Four floats: a homogeneous point (x, y, z, w), a row of Matrix4x4, a plain
// 4-tuple (mesh location, collapse target), or a 2x2 matrix stored column by
// column as (m00, m10, m01, m11). The 2x2 operations never change this vector;
// their failures print one line on standard error and end the run with status 1.
class Vector4 {
 public:
  // Zero, so that an unset vector never carries stale memory.
  Vector4() : v{0.0f, 0.0f, 0.0f, 0.0f} {}
  Vector4(float a, float b, float c, float d) : v{a, b, c, d} {}
  // Homogeneous point (p, w).
  Vector4(Point p, float w)
      : v{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), w} {}
  // Symmetric matrix (E, F, F, G) from the tensor t = (E, F, G).
  explicit Vector4(Point t)
      : v{static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.y),
          static_cast<float>(t.z)} {}

  float& operator[](int i) {
    GYRANT_CHECK(0 <= i && i < 4);
    return v[i];
  }
  float operator[](int i) const {
    GYRANT_CHECK(0 <= i && i < 4);
    return v[i];
  }

  // Components 0..2; component 3 is dropped, not divided by.
  Point point() const { return Point(v[0], v[1], v[2]); }
  // The tensor (E, F, G) of a symmetric matrix: components 0, 1, 3.
  Point Sym2x2() const { return Point(v[0], v[1], v[3]); }
  // "Vector4: %g %g %g %g\n" on standard output.
  void output() const;

  Vector4& operator+=(const Vector4& o);
  Vector4& operator-=(const Vector4& o);
  Vector4& operator*=(float s);
  // Throws std::domain_error("divided by 0 error") when |s| <= 1e-10.
  Vector4& operator/=(float s);
  Vector4 operator+(const Vector4& o) const;
  Vector4 operator-(const Vector4& o) const;
  Vector4 operator*(float s) const;
  // Dot product of all four components, summed in index order in float.
  float operator*(const Vector4& o) const;

  // 2x2 matrix (a, b, c, d) = (m00, m10, m01, m11).
  double Det2x2() const;
  double Trace2x2() const;
  Vector4 Transpose2x2() const;
  // (x, y) M (x, y)^T
  double induced_norm(double x, double y) const;
  // Matrix product this * o.
  Vector4 operator^(const Vector4& o) const;
  Vector4 InvMat() const;
  // Derivative of the inverse at this matrix in the direction P.
  Vector4 DInvSymMat(const Vector4& P) const;
  Vector4 ExpSymMat() const;
  Vector4 LogSymMat() const;
  // Also hands out the eigen-decomposition: e1 = (l1, u1), e2 = (l2, u2).
  Vector4 LogSymMat(Point& e1, Point& e2) const;
  // The logarithm L and its derivative dL in the direction of the symmetric tensor P.
  void DLogSymMat(Point P, Vector4& L, Vector4& dL) const;
  // The derivative alone; e1 and e2 are not used.
  Vector4 DLogSymMat(Point P, Point e1, Point e2) const;
  // The derivative as the mean of 50 samples of B P B, B = (I + s (M - I))^-1.
  Vector4 DLogSymMat_num(Point P) const;

 private:
  float v[4];
};

}  // namespace Tessary

#endif
