#ifndef GYRANT_TESTS_HARMONICS_ROTATIONFIXTURES_H
#define GYRANT_TESTS_HARMONICS_ROTATIONFIXTURES_H

// Rotation matrices of Euler angles and the distance between two rotations,
// so that tests compare rotations rather than angle triples.

#include <algorithm>
#include <array>
#include <cmath>

#include "HarmonicsFixtures.h"
#include "core/Point.h"

namespace fixtures {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The matrix of Point::EulerRotate(alpha, beta, gamma): columns are the
// images of the axes.
inline Matrix3 eulerMatrix(double alpha, double beta, double gamma) {
  Matrix3 r{};
  const Point axes[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
  for (int c = 0; c < 3; ++c) {
    Point p = axes[c];
    p.EulerRotate(alpha, beta, gamma);
    r[0][c] = p.x;
    r[1][c] = p.y;
    r[2][c] = p.z;
  }
  return r;
}

inline Point apply(const Matrix3& r, const Point& p) {
  return Point(r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z,
               r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z,
               r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z);
}

inline Matrix3 transpose(const Matrix3& r) {
  Matrix3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = r[j][i];
  return t;
}

// Angle of the rotation a^T b: 0 when the two are the same rotation. Taken
// from the Frobenius distance (2 sqrt 2 sin(angle / 2)), which keeps small
// angles exact where an arc cosine of the trace would not.
inline double rotationDistance(const Matrix3& a, const Matrix3& b) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) sum += (a[i][k] - b[i][k]) * (a[i][k] - b[i][k]);
  const double h = std::min(1.0, std::sqrt(sum) / (2.0 * std::sqrt(2.0)));
  return 2.0 * std::asin(h);
}

}  // namespace fixtures

#endif
