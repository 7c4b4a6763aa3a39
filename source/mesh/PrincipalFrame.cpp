#include "mesh/PrincipalFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pca2.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A skewness this small is taken for a symmetric surface: rounding alone
// (coordinates written with six digits) could give it either sign.
constexpr double kSymmetricSkew = 1e-3;

}  // namespace

void orientPrincipalAxes(PrincipalFrame& frame, const Point axes[3], const double area[3],
                         const double second[3], const double third[3]) {
  frame.gaveWay = -1;
  for (int k = 0; k < 3; ++k) {
    const Point& v = axes[k];
    double skew = 0, margin = 0;
    if (area[k] > 0 && second[k] > 0) {
      const double s = second[k] / area[k];
      const double t = third[k] / area[k];
      skew = t / (s * std::sqrt(s));
      margin = t / s;
    }
    if (!std::isfinite(skew) || !std::isfinite(margin)) skew = margin = 0;
    double sense = margin;
    if (std::fabs(skew) <= kSymmetricSkew) {
      int largest = 0;
      for (int j = 1; j < 3; ++j)
        if (std::fabs(v[j]) > std::fabs(v[largest])) largest = j;
      sense = v[largest];
      margin = 0;
    }
    frame.axis[k] = sense < 0 ? v * -1.0 : v;
    frame.margin[k] = std::fabs(margin);
  }
  if (((frame.axis[0] ^ frame.axis[1]) * frame.axis[2]) < 0) {
    int least = 0;
    for (int k = 1; k < 3; ++k)
      if (frame.margin[k] < frame.margin[least]) least = k;
    frame.axis[least] = frame.axis[least] * -1.0;
    frame.gaveWay = least;
  }
}

PrincipalFrame principalFrame(const Solid& mesh) {
  PrincipalFrame frame;
  frame.axis[0] = Point(1, 0, 0);
  frame.axis[1] = Point(0, 1, 0);
  frame.axis[2] = Point(0, 0, 1);
  if (mesh.numFaces() == 0) return frame;
  const Point c = mesh.center_mass();
  frame.centre = c;

  std::vector<Point> rows;
  rows.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face& f = *it.value();
    rows.push_back((f.barycenter() - c) * f.area());
  }
  // The eigenvectors of the rows' sums of squares and cross products, as the
  // principal-component solver takes them.
  double** m = pca2::matrix_pca(3, 3);
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      double s = 0.0;
      for (const Point& r : rows) s += r[a] * r[b];
      m[a + 1][b + 1] = m[b + 1][a + 1] = s;
    }
  double* values = pca2::vector(3);
  double* work = pca2::vector(3);
  pca2::tred2(m, 3, values, work);
  pca2::tqli(values, work, 3, m);
  Point column[3];
  for (int k = 0; k < 3; ++k) column[k] = Point(m[1][k + 1], m[2][k + 1], m[3][k + 1]);
  pca2::free_vector(work, 3);
  pca2::free_vector(values, 3);
  pca2::free_matrix_pca(m, 3, 3);

  double spread[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (const Point& r : rows) spread[k] += (r * column[k]) * (r * column[k]);
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) { return spread[x] > spread[y]; });

  Point axes[3];
  double area[3], second[3], third[3];
  for (int k = 0; k < 3; ++k) {
    const Point v = column[order[k]];
    axes[k] = v;
    frame.spread[k] = spread[order[k]];
    area[k] = second[k] = third[k] = 0;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      const Face& f = *it.value();
      const double a = f.area();
      const double d = (f.barycenter() - c) * v;
      area[k] += a;
      second[k] += a * d * d;
      third[k] += a * d * d * d;
    }
  }
  orientPrincipalAxes(frame, axes, area, second, third);
  return frame;
}

}  // namespace Tessary
