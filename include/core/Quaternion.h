#ifndef GYRANT_CORE_QUATERNION_H
#define GYRANT_CORE_QUATERNION_H

#include "core/Matrix.h"
#include "core/Point.h"

namespace Tessary {

// Four doubles (q0, q1, q2, q3): q0 the scalar part, (q1, q2, q3) the vector part.
class Quaternion {
 public:
  double q[4] = {0.0, 0.0, 0.0, 0.0};

  Quaternion() = default;
  Quaternion(double q0, double q1, double q2, double q3) : q{q0, q1, q2, q3} {}
  // The first column of a matrix with exactly 4 rows; zero otherwise.
  explicit Quaternion(Matrix* m);

  Point point() const { return Point(q[1], q[2], q[3]); }
  double norm2() const;
  double norm() const;
  // Divides by the norm unless it is below 1e-20.
  void normalize();
  // Index of the largest component, the first of equal maxima.
  int maxi() const;
  // Index of the largest magnitude, the first of equal maxima.
  int absmax() const;
  void copy(Quaternion& o);
  Quaternion operator*(double s) const;
  // q r, with r = M q-bar (the conjugate taken as a 4-vector); zero unless M is 4 x 4.
  Quaternion operator*(Matrix& M) const;
};

// Hamilton product.
Quaternion hamilton(const Quaternion& a, const Quaternion& b);

}  // namespace Tessary

#endif
