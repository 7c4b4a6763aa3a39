#include "core/Num_compute.h"

#include <cmath>

namespace Tessary {

namespace {

// sqrt(tr^2 - 4 det) written as sqrt((a - c)^2 + 4 b^2): the same value, but
// never negative through rounding, so a nearly isotropic matrix does not turn
// into NaN and a failed decomposition.
double eigenSpread(double a, double b, double c) {
  const double diff = a - c;
  return std::sqrt(diff * diff + 4.0 * b * b);
}

// Equal eigenvalues: every direction is an eigenvector; the axes serve.
void axisEigenvectors(double& u1x, double& u1y, double& u2x, double& u2y) {
  u1x = 1.0;
  u1y = 0.0;
  u2x = 0.0;
  u2y = 1.0;
}

// The eigenvector of [[a, b], [b, c]] for its eigenvalue l: (t, 1) from the
// first row when its pivot l - a is usable, otherwise (1, t) from the second
// row, pivot l - c. When both pivots are below 1e-8 while the eigenvalues
// differ (a nearly isotropic matrix: the pivots add up to l1 - l2), the
// larger pivot still gives the eigenvector. False when neither pivot is
// usable (equal eigenvalues of a singular matrix, or a NaN).
struct EigenSlope {
  bool firstRow = true;
  double pivot = 0.0;
  double t = 0.0;
};

bool eigenSlope(double a, double b, double c, double l, EigenSlope& s) {
  s.firstRow = std::fabs(l - a) > 1e-8;
  s.pivot = s.firstRow ? l - a : l - c;
  if (!(std::fabs(s.pivot) > 1e-8)) {
    s.firstRow = std::fabs(l - a) >= std::fabs(l - c);
    s.pivot = s.firstRow ? l - a : l - c;
    if (!(std::fabs(s.pivot) > 0.0) || !std::isfinite(s.pivot)) return false;
  }
  s.t = b / s.pivot;
  return true;
}

// Components along t and along the unit entry, placed as the slope's row orders them.
void inSlopeOrder(const EigenSlope& s, double alongT, double alongOne, double& x, double& y) {
  x = s.firstRow ? alongT : alongOne;
  y = s.firstRow ? alongOne : alongT;
}

void unitEigenvector(const EigenSlope& s, double& x, double& y) {
  const double n = std::sqrt(s.t * s.t + 1.0);
  inSlopeOrder(s, s.t / n, 1.0 / n, x, y);
}

// x = N^-1 r for the symmetric 3x3 matrix N given by its distinct entries.
void solveSymmetric(double n00, double n11, double n22, double n01, double n02, double n12,
                    double r0, double r1, double r2, double& x0, double& x1, double& x2) {
  double i00, i01, i02, i11, i12, i22;
  Num_compute().inverse(n00, n11, n22, n01, n02, n12, i00, i01, i02, i11, i12, i22);
  x0 = r0 * i00 + r1 * i01 + r2 * i02;
  x1 = r0 * i01 + r1 * i11 + r2 * i12;
  x2 = r0 * i02 + r1 * i12 + r2 * i22;
}

}  // namespace

bool Num_compute::eigen(double a, double b, double c, double& l1, double& l2, double& u1x,
                        double& u1y, double& u2x, double& u2y) {
  const double tr = a + c;
  const double sq = eigenSpread(a, b, c);
  l1 = (tr + sq) / 2.0;
  l2 = (tr - sq) / 2.0;

  if (std::fabs(l1 - l2) < 1e-8 && std::fabs(l1) > 1e-8 && std::fabs(l2) > 1e-8) {
    axisEigenvectors(u1x, u1y, u2x, u2y);
    return true;
  }

  EigenSlope s;
  if (!eigenSlope(a, b, c, l1, s)) return false;
  unitEigenvector(s, u1x, u1y);

  if (!(std::fabs(l2) > 1e-8)) return false;
  u2x = u1y;
  u2y = -u1x;
  return true;
}

bool Num_compute::D_eigen(double a, double b, double c, double da, double db, double dc,
                          double& dl1, double& dl2, double& du1x, double& du1y, double& du2x,
                          double& du2y) {
  double l1, l2, u1x, u1y, u2x, u2y;
  return D_eigen2(a, b, c, da, db, dc, l1, l2, u1x, u1y, u2x, u2y, dl1, dl2, du1x, du1y, du2x,
                  du2y);
}

bool Num_compute::D_eigen2(double a, double b, double c, double da, double db, double dc,
                           double& l1, double& l2, double& u1x, double& u1y, double& u2x,
                           double& u2y, double& dl1, double& dl2, double& du1x, double& du1y,
                           double& du2x, double& du2y) {
  const double tr = a + c;
  const double sq = eigenSpread(a, b, c);
  l1 = (tr + sq) / 2.0;
  l2 = (tr - sq) / 2.0;

  const double dsq =
      sq > 0.0 ? (tr * (da + dc) - 2.0 * (c * da + a * dc - 2.0 * b * db)) / sq : 0.0;
  dl1 = (da + dc + dsq) / 2.0;
  dl2 = (da + dc - dsq) / 2.0;

  if (sq < 1e-8) {
    du1x = du1y = du2x = du2y = 0.0;
    axisEigenvectors(u1x, u1y, u2x, u2y);
    return true;
  }

  EigenSlope s;
  if (!eigenSlope(a, b, c, l1, s)) return false;
  const double t = s.t;
  const double dt = db / s.pivot - (dl1 - (s.firstRow ? da : dc)) * b / (s.pivot * s.pivot);
  const double p = std::pow(t * t + 1.0, 1.5);
  // d/dt of (t, 1) / sqrt(t^2 + 1) is (1, -t) / (t^2 + 1)^1.5.
  inSlopeOrder(s, dt / p, -t * dt / p, du1x, du1y);
  unitEigenvector(s, u1x, u1y);

  if (!(std::fabs(l2) > 1e-8)) return false;
  du2x = du1y;
  du2y = -du1x;
  u2x = u1y;
  u2y = -u1x;
  return true;
}

void Num_compute::inverse(double m00, double m11, double m22, double m01, double m02, double m12,
                          double& i00, double& i01, double& i02, double& i11, double& i12,
                          double& i22) {
  const double det =
      m00 * m11 * m22 + 2.0 * m01 * m02 * m12 - m00 * m12 * m12 - m22 * m01 * m01 - m11 * m02 * m02;
  i00 = (m11 * m22 - m12 * m12) / det;
  i01 = (m02 * m12 - m22 * m01) / det;
  i02 = (m01 * m12 - m11 * m02) / det;
  i11 = (m00 * m22 - m02 * m02) / det;
  i12 = (m01 * m02 - m00 * m12) / det;
  i22 = (m00 * m11 - m01 * m01) / det;
}

void Num_compute::least_square(double A00, double A01, double A02, double A10, double A11,
                               double A12, double A20, double A21, double A22, double y0, double y1,
                               double y2, double& x0, double& x1, double& x2) {
  const double N00 = A00 * A00 + A10 * A10 + A20 * A20;
  const double N11 = A01 * A01 + A11 * A11 + A21 * A21;
  const double N22 = A02 * A02 + A12 * A12 + A22 * A22;
  const double N01 = A00 * A01 + A10 * A11 + A20 * A21;
  const double N02 = A00 * A02 + A10 * A12 + A20 * A22;
  const double N12 = A01 * A02 + A11 * A12 + A21 * A22;
  const double R0 = A00 * y0 + A10 * y1 + A20 * y2;
  const double R1 = A01 * y0 + A11 * y1 + A21 * y2;
  const double R2 = A02 * y0 + A12 * y1 + A22 * y2;
  solveSymmetric(N00, N11, N22, N01, N02, N12, R0, R1, R2, x0, x1, x2);
}

void Num_compute::leastsquare_sixrow(double a, double b, double c, double d, double e, double f,
                                     double g, double h, double i, double j, double k, double l,
                                     double& u, double& v, double& w) {
  const double N00 = a * a + c * c + e * e;
  const double N11 = a * a + b * b + c * c + d * d + e * e + f * f;
  const double N22 = b * b + d * d + f * f;
  const double N01 = a * b + c * d + e * f;
  const double N12 = N01;
  const double N02 = 0.0;
  const double R0 = a * g + c * i + e * k;
  const double R1 = b * g + a * h + d * i + c * j + f * k + e * l;
  const double R2 = b * h + d * j + f * l;
  solveSymmetric(N00, N11, N22, N01, N02, N12, R0, R1, R2, u, v, w);
}

}  // namespace Tessary
