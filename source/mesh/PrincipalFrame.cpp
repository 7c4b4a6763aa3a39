#include "mesh/PrincipalFrame.h"

#include <algorithm>
#include <cmath>

#include "core/pca2.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// A skewness this small is taken for a symmetric surface: rounding alone
// (coordinates written with six digits) could give it either sign.
constexpr double kSymmetricSkew = 1e-3;

// The index sets of the symmetric tensors' entries, as SurfaceMoments keeps
// them.
constexpr int kPair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
constexpr int kTriple[10][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {0, 1, 2},
                                {0, 2, 2}, {1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 2}};

// The second moment along v: sum of t_ab v_a v_b over all index pairs.
double quadratic(const double t[6], const Point& v) {
  return t[0] * v.x * v.x + t[3] * v.y * v.y + t[5] * v.z * v.z +
         2 * (t[1] * v.x * v.y + t[2] * v.x * v.z + t[4] * v.y * v.z);
}

double cubic(const double t[10], const Point& v) {
  const double x = v.x, y = v.y, z = v.z;
  return t[0] * x * x * x + t[6] * y * y * y + t[9] * z * z * z +
         3 * (t[1] * x * x * y + t[2] * x * x * z + t[3] * x * y * y + t[5] * x * z * z +
              t[7] * y * y * z + t[8] * y * z * z) +
         6 * t[4] * x * y * z;
}

// The senses, margins and handedness of the frame's axes by the rule of the
// header, from three unit axes by decreasing spread and, along each, the
// surface's area and its second and third moments about the centroid.
void orientPrincipalAxes(PrincipalFrame& frame, const Point axes[3], double area,
                         const double second[3], const double third[3]) {
  frame.gaveWay = -1;
  double moment[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const Point& v = axes[k];
    double skew = 0, margin = 0;
    if (area > 0 && second[k] > 0) {
      const double s = second[k] / area;
      const double t = third[k] / area;
      skew = t / (s * std::sqrt(s));
      margin = t / s;
    }
    if (!std::isfinite(skew) || !std::isfinite(margin)) skew = margin = 0;
    moment[k] = margin;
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
    if (sense < 0) moment[k] = -moment[k];
  }
  if (((frame.axis[0] ^ frame.axis[1]) * frame.axis[2]) < 0) {
    int least = 0;
    for (int k = 1; k < 3; ++k)
      if (frame.margin[k] < frame.margin[least]) least = k;
    frame.axis[least] = frame.axis[least] * -1.0;
    frame.gaveWay = least;
    moment[least] = -moment[least];
  }
  for (int k = 0; k < 3; ++k) frame.moment[k] = moment[k];
}

}  // namespace

// Over a flat triangle with corners a, b, c and area A, a product of linear
// functions f g h integrates to A/60 (F G H + (f.g) H + (g.h) F + (f.h) G +
// 2 sum f g h), F the sum of f at the corners and f.g the sum of f g there;
// f g to A/12 (F G + f.g); f to A/3 F.
void SurfaceMoments::addTriangle(const Point& a, const Point& b, const Point& c, double weight) {
  const Point cross = (b - a) ^ (c - a);
  const double A = weight * 0.5 * std::sqrt(cross * cross);
  const Point* corner[3] = {&a, &b, &c};
  double S[3], P[3][3];
  for (int i = 0; i < 3; ++i) S[i] = a[i] + b[i] + c[i];
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      double p = 0;
      for (const Point* v : corner) p += (*v)[i] * (*v)[j];
      P[i][j] = P[j][i] = p;
    }
  area += A;
  for (int i = 0; i < 3; ++i) first[i] += A / 3 * S[i];
  for (int e = 0; e < 6; ++e) {
    const int i = kPair[e][0], j = kPair[e][1];
    second[e] += A / 12 * (S[i] * S[j] + P[i][j]);
  }
  for (int e = 0; e < 10; ++e) {
    const int i = kTriple[e][0], j = kTriple[e][1], k = kTriple[e][2];
    double T = 0;
    for (const Point* v : corner) T += (*v)[i] * (*v)[j] * (*v)[k];
    third[e] +=
        A / 60 * (S[i] * S[j] * S[k] + P[i][j] * S[k] + P[j][k] * S[i] + P[i][k] * S[j] + 2 * T);
  }
}

void SurfaceMoments::add(const SurfaceMoments& o, double weight) {
  area += weight * o.area;
  for (int i = 0; i < 3; ++i) first[i] += weight * o.first[i];
  for (int i = 0; i < 6; ++i) second[i] += weight * o.second[i];
  for (int i = 0; i < 10; ++i) third[i] += weight * o.third[i];
}

SurfaceMoments surfaceMoments(const Solid& mesh, const Point& origin) {
  SurfaceMoments m;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face& f = *it.value();
    m.addTriangle(f.cornerPoint(0) - origin, f.cornerPoint(1) - origin, f.cornerPoint(2) - origin);
  }
  return m;
}

bool principalFrameOf(const SurfaceMoments& m, const Point& origin, PrincipalFrame& frame) {
  if (!(m.area > 0)) return false;
  const Point c(m.first[0] / m.area, m.first[1] / m.area, m.first[2] / m.area);
  // The second moment about the centroid: about the origin, less area c c.
  const double cc[3] = {c.x, c.y, c.z};
  double central[6];
  for (int e = 0; e < 6; ++e) central[e] = m.second[e] - m.area * cc[kPair[e][0]] * cc[kPair[e][1]];
  const int at[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  double** e = pca2::matrix_pca(3, 3);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) e[a + 1][b + 1] = central[at[a][b]];
  double* values = pca2::vector(3);
  double* work = pca2::vector(3);
  pca2::tred2(e, 3, values, work);
  pca2::tqli(values, work, 3, e);
  Point column[3];
  for (int k = 0; k < 3; ++k) column[k] = Point(e[1][k + 1], e[2][k + 1], e[3][k + 1]);
  pca2::free_vector(work, 3);
  pca2::free_vector(values, 3);
  pca2::free_matrix_pca(e, 3, 3);

  double spread[3];
  for (int k = 0; k < 3; ++k) spread[k] = quadratic(central, column[k]);
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int x, int y) { return spread[x] > spread[y]; });

  // Along v, with d = (x - c).v: the integral of d^3 from the moments about
  // the origin.
  Point axes[3];
  double second[3], third[3];
  for (int k = 0; k < 3; ++k) {
    const Point v = column[order[k]];
    const double cv = c * v;
    axes[k] = v;
    frame.spread[k] = spread[order[k]];
    second[k] = spread[order[k]];
    third[k] = cubic(m.third, v) - 3 * cv * quadratic(m.second, v) + 2 * m.area * cv * cv * cv;
  }
  frame.centre = origin + c;
  orientPrincipalAxes(frame, axes, m.area, second, third);
  return true;
}

PrincipalFrame principalFrame(const Solid& mesh) {
  PrincipalFrame frame;
  frame.axis[0] = Point(1, 0, 0);
  frame.axis[1] = Point(0, 1, 0);
  frame.axis[2] = Point(0, 0, 1);
  if (mesh.numFaces() == 0) return frame;
  // Moments about the centroid keep their digits for a surface far from the
  // origin.
  const Point c = mesh.center_mass();
  frame.centre = c;
  principalFrameOf(surfaceMoments(mesh, c), c, frame);
  return frame;
}

}  // namespace Tessary
