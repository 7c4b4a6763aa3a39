#include "core/Barry.h"

#include <stdexcept>

namespace Tessary {

Barry::Barry(Point* T, Point& p) : Point(0, 0, 0) {
  Point n = (T[1] - T[0]) ^ (T[2] - T[0]);
  const double A = n.norm();
  // A NaN area passes and yields NaN weights.
  if (A < 1e-14) throw std::domain_error("area must be >1e-14");
  const Point unitN = n / A;
  for (int i = 0; i < 3; ++i) {
    const Point& a = T[(i + 1) % 3];
    const Point& b = T[(i + 2) % 3];
    (*this)[i] = (unitN * ((p - a) ^ (p - b))) / A;
  }
}

}  // namespace Tessary
