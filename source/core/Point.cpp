/*
 * Works on triples of doubles in two roles. As vectors in space, they are measured, rotated and
 * transported, with * between two points used as the dot product and ^ as the cross product. As
 * symmetric 2x2 matrices, x and z hold the diagonal and y the shared off-diagonal entry, and the
 * Sym functions build on the determinant. EulerRotate changes its point in place, while the other
 * transforms return a new one.
 */
#include "core/Point.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/RunEnd.h"

namespace Tessary {

namespace {

[[noreturn]] void badIndex() { throw std::out_of_range("invalid index for point coordinates"); }

Point unit(const Point& w) { return w / w.norm(); }

}  // namespace

double& Point::operator[](int i) {
  // A negative index turns into a huge unsigned value and so reaches badIndex too.
  switch (static_cast<unsigned>(i)) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: badIndex();
  }
}

double Point::operator[](int i) const {
  switch (static_cast<unsigned>(i)) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: badIndex();
  }
}

double Point::operator()(int i) const { return (*this)[i]; }

double Point::norm() const { return std::sqrt(x * x + y * y + z * z); }

double Point::phi() const {
  double a = std::atan2(y, x);
  // atan2 is negative below the x axis; a full turn is added, so (0, -1, 0) gives 3π/2, not -π/2.
  if (a < 0) a += 2.0 * M_PI;
  return a;
}

double Point::theta() const {
  double n = norm();
  // The zero vector has no direction; returning 0 avoids 0/0.
  if (n == 0.0) return 0.0;
  return std::acos(std::clamp(z / n, -1.0, 1.0));
}

// Rounding can carry the cosine of parallel vectors just past 1.
double Point::angle(Point q) const {
  return std::acos(std::clamp((*this * q) / (norm() * q.norm()), -1.0, 1.0));
}

void Point::print() const {
  std::printf("Point: %g %g %g\n", x, y, z);
  std::fflush(stdout);
}

std::ostream& operator<<(std::ostream& os, const Point& p) {
  os << "Point: " << p.x << " " << p.y << " " << p.z << std::endl;
  return os;
}

// Rodrigues' formula. The axis may have any length but zero: (1, 0, 0) turned by π/2 about (0, 0,
// 2) gives (0, 1, 0).
Point Point::rotate(double angle, Point axis) const {
  Point n = axis / axis.norm();
  double c = std::cos(angle), s = std::sin(angle);
  return *this * c + n * ((1.0 - c) * (*this * n)) + (n ^ *this) * s;
}

// Turns by gamma about z, then beta about y, then alpha about z; the order matters. The
// temporaries keep the old coordinates until both new ones are computed.
void Point::EulerRotate(double alpha, double beta, double gamma) {
  double cg = std::cos(gamma), sg = std::sin(gamma);
  double nx = x * cg - y * sg, ny = x * sg + y * cg;
  x = nx;
  y = ny;
  double cb = std::cos(beta), sb = std::sin(beta);
  nx = x * cb - z * sb;
  double nz = x * sb + z * cb;
  x = nx;
  z = nz;
  double ca = std::cos(alpha), sa = std::sin(alpha);
  nx = x * ca - y * sa;
  ny = x * sa + y * ca;
  x = nx;
  y = ny;
}

Point Point::PT(Point p_new, Point p_old, bool verbose) const {
  if (verbose) {
    std::printf("in PT\n");
    std::printf("p old:");
    p_old.print();
    std::printf("p new:");
    p_new.print();
  }
  Point axis = p_old ^ p_new;
  double axisNorm = axis.norm();
  double ratio = axisNorm / (p_old.norm() * p_new.norm());
  // The ratio is the sine of the angle between the two points; near zero the cross product gives
  // no reliable axis.
  if (ratio < 1e-6) {
    if (p_new * p_old > 0) return *this;
    return *this * -1.0;
  }
  if (verbose) std::printf("norm axis, ratio = %lf, %lf\n", axisNorm, ratio);
  Point a = axis / axisNorm;
  Point e1 = unit(p_old ^ a);
  Point e2 = unit(p_new ^ a);
  // The part along e1 moves to e2 and the part along the axis stays. Any part along p_old is
  // dropped, so the result is perpendicular to p_new.
  return e2 * (*this * e1) + a * (*this * a);
}

double Point::line_dist(Point a, Point b, Point /*c*/) const {
  if (a.x == b.x && a.y == b.y && a.z == b.z) b = a + Point(1, 1, 1);
  Point d = b - a;
  double len = d.norm();
  // t is not clamped, so the foot may lie beyond a or b on the infinite line.
  double t = ((*this - a) * d) / (len * len);
  Point foot = a + d * t;
  return (*this - foot).norm();
}

double Point::line_dist(Point a, Point b, Point c, double* /*d*/) const {
  return line_dist(a, b, c);
}

double Point::SymNorm() const { return std::sqrt(SymNorm2()); }

Point Point::SymInverse() const { return Point(z, -y, x) / SymDet(); }

// Computes (A + sI) / t, with s the root of the determinant and t that of trace + 2s. For (4, 0,
// 9), s = 6 and t = 5, giving (2, 0, 3).
Point Point::SymRoot() const {
  double s = std::sqrt(std::fabs(SymDet()));
  double t = std::sqrt(x + z + 2.0 * s);
  return Point((x + s) / t, y / t, (z + s) / t);
}

Point Point::SymInverse_derivative(Point P) const {
  double det = SymDet();
  double dDet = SymDet_derivative(P);
  return Point(P.z, -P.y, P.x) / det - Point(z, -y, x) * (dDet / (det * det));
}

// Quotient rule on the inverse root (z + s, -y, x + s) / (s t), for a change P of the matrix; the
// determinant must not be zero.
Point Point::SymInvRoot_derivative(Point P) const {
  double dDet = SymDet_derivative(P);
  double s = std::sqrt(std::fabs(SymDet()));
  double t = std::sqrt(x + z + 2.0 * s);
  double ds = dDet / (2.0 * s);
  double dt = ((P.x + P.z) / 2.0 + ds) / t;
  double u = s * t;
  double du = s * dt + t * ds;
  return Point(P.z + ds, -P.y, P.x + ds) / u - Point(z + s, -y, x + s) * (du / (u * u));
}

// The matrix product M A M, with A this point.
Point Point::operator|(const Point& M) const {
  const double m0 = M.x, m1 = M.y, m2 = M.z;
  return Point(m0 * m0 * x + 2.0 * m0 * m1 * y + m1 * m1 * z,
               m0 * m1 * x + (m0 * m2 + m1 * m1) * y + m1 * m2 * z,
               m1 * m1 * x + 2.0 * m1 * m2 * y + m2 * m2 * z);
}

// Here this point is the M of operator|; the result is the derivative by component i of A, free of
// A because the product is linear in it.
Point Point::SymConjDeriv(int i) const {
  const double m0 = x, m1 = y, m2 = z;
  switch (i) {
    case 0: return Point(m0 * m0, m0 * m1, m1 * m1);
    case 1: return Point(2.0 * m0 * m1, m0 * m2 + m1 * m1, 2.0 * m1 * m2);
    case 2: return Point(m1 * m1, m1 * m2, m2 * m2);
    default: refuseInput("SymConjDeriv only takes coordintes between 0 and 2\n");
  }
}

}  // namespace Tessary
