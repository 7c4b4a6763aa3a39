/*
 * Smooths one value per vertex by letting it spread over the surface like heat for a given time.
 * The time is cut into equal implicit steps, each solving (M + tau K) new = M old, where M holds
 * vertex areas and K the cotangent weights of the edges. The matrix is built once and reused, and
 * each solve writes its result back into values, the start of the next step. Entries of values
 * follow the vertex order of FlatMesh.
 */
#include "meshproc/HeatSmoothing.h"

#include <cmath>
#include <utility>

#include "mesh/FlatMesh.h"

namespace Tessary {

namespace {

// The symmetric matrix M + tau K in rows of (column, value), the diagonal
// first.
struct SparseRows {
  std::vector<std::vector<std::pair<int, double>>> rows;
  // Adds to an existing entry or makes a new one, so the two triangles at an edge sum into one
  // weight.
  void add(int i, int j, double v) {
    for (auto& entry : rows[static_cast<size_t>(i)])
      if (entry.first == j) {
        entry.second += v;
        return;
      }
    rows[static_cast<size_t>(i)].push_back({j, v});
  }
  void times(const std::vector<double>& x, std::vector<double>& y) const {
    for (size_t i = 0; i < rows.size(); ++i) {
      double sum = 0.0;
      for (const auto& entry : rows[i]) sum += entry.second * x[static_cast<size_t>(entry.first)];
      y[i] = sum;
    }
  }
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

}  // namespace

void heatSmooth(Solid& mesh, std::vector<double>& values, double time, int steps) {
  // A time that is NaN also fails this test, and values stay as they were.
  if (!(time > 0.0) || steps < 1) return;
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  const int n = flat.size();
  if (static_cast<int>(values.size()) != n) return;
  const double tau = time / steps;
  std::vector<double> mass(static_cast<size_t>(n), 0.0);
  SparseRows A;
  A.rows.resize(static_cast<size_t>(n));
  // The diagonal entry goes in before the others, since it is later read as element 0 of its row.
  for (int r = 0; r < n; ++r) A.rows[static_cast<size_t>(r)].push_back({r, 0.0});
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int c[3] = {flat.corner[3 * f], flat.corner[3 * f + 1], flat.corner[3 * f + 2]};
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    const Point p[3] = {flat.vertex[c[0]]->point, flat.vertex[c[1]]->point,
                        flat.vertex[c[2]]->point};
    // Twice the triangle's area, hence a sixth of it per corner in the mass and no factor 2 in the
    // cotangent.
    const double area2 = ((p[1] - p[0]) ^ (p[2] - p[0])).norm();
    if (!(area2 > 0.0) || !std::isfinite(area2)) continue;
    for (int k = 0; k < 3; ++k) {
      mass[static_cast<size_t>(c[k])] += area2 / 6.0;
      // The edge opposite corner k weighs half the cotangent of its angle.
      const Point a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
      // With legs of 1 at a right angle area2 is 1: the right angle gives w = 0, and the other two
      // corners give 0.5.
      const double w = 0.5 * (a * b) / area2;
      const int i = c[(k + 1) % 3], j = c[(k + 2) % 3];
      // The four entries cancel along each row, so K maps a constant to zero and equal values stay
      // equal.
      A.add(i, i, tau * w);
      A.add(j, j, tau * w);
      A.add(i, j, -tau * w);
      A.add(j, i, -tau * w);
    }
  }
  for (int r = 0; r < n; ++r) A.add(r, r, mass[static_cast<size_t>(r)]);

  // Rows of vertices on no face are the identity: they keep their values.
  std::vector<double> diag(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    if (!(mass[static_cast<size_t>(r)] > 0.0)) {
      // No accepted face touches such a vertex, so no other row refers to it and the matrix stays
      // symmetric, as conjugate gradients require.
      A.rows[static_cast<size_t>(r)].assign(1, {r, 1.0});
      mass[static_cast<size_t>(r)] = 1.0;
    }
    // Obtuse triangles give negative weights: a diagonal they leave at or
    // below zero is preconditioned by the mass alone.
    const double d = A.rows[static_cast<size_t>(r)][0].second;
    diag[static_cast<size_t>(r)] = d > 0.0 ? d : mass[static_cast<size_t>(r)];
  }
  std::vector<double> b(static_cast<size_t>(n)), res(b), z(b), p(b), q(b);
  for (int step = 0; step < steps; ++step) {
    for (int r = 0; r < n; ++r)
      b[static_cast<size_t>(r)] = mass[static_cast<size_t>(r)] * values[static_cast<size_t>(r)];
    // Conjugate gradients from the values themselves, preconditioned by the diagonal.
    A.times(values, q);
    for (size_t i = 0; i < b.size(); ++i) {
      res[i] = b[i] - q[i];
      z[i] = res[i] / diag[i];
    }
    p = z;
    double rz = dot(res, z);
    const double bnorm = std::sqrt(dot(b, b));
    // Stops once the residual is tiny against the right side; the count bounds the work if
    // rounding prevents that. With values of zero the residual is zero and the loop is not
    // entered.
    for (int it = 0; it < 10 * n + 100 && std::sqrt(dot(res, res)) > 1e-12 * bnorm; ++it) {
      A.times(p, q);
      const double pq = dot(p, q);
      // Along this direction the matrix is not positive, or a NaN came up, so alpha would be
      // meaningless; values keep the last iterate.
      if (!(pq > 0.0)) break;
      const double alpha = rz / pq;
      for (size_t i = 0; i < b.size(); ++i) {
        values[i] += alpha * p[i];
        res[i] -= alpha * q[i];
        z[i] = res[i] / diag[i];
      }
      const double rzNew = dot(res, z);
      // Needs both the old and the new product, so rz is replaced only afterwards.
      const double beta = rzNew / rz;
      rz = rzNew;
      for (size_t i = 0; i < b.size(); ++i) p[i] = z[i] + beta * p[i];
    }
  }
}

}  // namespace Tessary
