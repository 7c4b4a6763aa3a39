#ifndef GYRANT_CORE_POINT_H
#define GYRANT_CORE_POINT_H

#include <ostream>

namespace Tessary {

// Three doubles x, y, z, stored contiguously so that arrays of Point are flat
// arrays of 3n doubles. Besides a vector (position, normal, colour, texture
// coordinate) a Point also holds a symmetric 2x2 tensor (a, b, c) meaning
// [[a, b], [b, c]]; the Sym* operations and operator| read it that way.
class Point {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  Point() = default;
  Point(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  // Checked access: any i outside 0..2 throws std::out_of_range.
  double& operator[](int i);
  double operator[](int i) const;
  double operator()(int i) const;

  Point operator-(const Point& q) const { return Point(x - q.x, y - q.y, z - q.z); }
  Point operator+(const Point& q) const { return Point(x + q.x, y + q.y, z + q.z); }
  Point& operator+=(const Point& q) {
    x += q.x;
    y += q.y;
    z += q.z;
    return *this;
  }
  double operator*(const Point& q) const { return x * q.x + y * q.y + z * q.z; }
  Point operator^(const Point& q) const {
    return Point(y * q.z - z * q.y, z * q.x - x * q.z, x * q.y - y * q.x);
  }
  Point operator*(double s) const { return Point(s * x, s * y, s * z); }
  Point operator/(double s) const { return Point(x / s, y / s, z / s); }
  double norm() const;

  // Azimuth in [0, 2 pi).
  double phi() const;
  // Polar angle from +z in [0, pi]; 0 for the zero vector.
  double theta() const;
  // Angle to q in [0, pi]; the cosine is not clamped.
  double angle(Point q) const;

  // "Point: %g %g %g\n" on standard output, flushed.
  void print() const;

  // Rodrigues rotation by `angle` radians about `axis` (right-hand rule).
  Point rotate(double angle, Point axis) const;
  // In place: about z by gamma, then in the x-z plane by beta, then about z by alpha.
  void EulerRotate(double alpha, double beta, double gamma);
  // This tangent vector at p_old, carried to p_new along their great circle.
  Point PT(Point p_new, Point p_old, bool verbose) const;
  // Distance to the line through a and b; c is unused (kept for callers).
  double line_dist(Point a, Point b, Point c) const;
  double line_dist(Point a, Point b, Point c, double* d) const;

  // Symmetric tensor (a, b, c) = [[a, b], [b, c]].
  double SymDet() const { return x * z - y * y; }
  double SymTrace() const { return x + z; }
  double SymNorm2() const { return x * x + 2.0 * y * y + z * z; }
  double SymNorm() const;
  Point SymInverse() const;
  Point SymRoot() const;
  double SymDet_derivative(Point P) const { return P.x * z + x * P.z - 2.0 * y * P.y; }
  Point SymInverse_derivative(Point P) const;
  Point SymInvRoot_derivative(Point P) const;
  // Congruence M S M of this tensor S by the symmetric tensor M.
  Point operator|(const Point& M) const;
  // Derivative of S -> S | (*this) with respect to component i of S; ends the
  // run with status 1 for i outside 0..2.
  Point SymConjDeriv(int i) const;
};

static_assert(sizeof(Point) == 3 * sizeof(double), "Point arrays must be flat doubles");

std::ostream& operator<<(std::ostream& os, const Point& p);

}  // namespace Tessary

#endif
