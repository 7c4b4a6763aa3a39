#include "volume/FieldInversion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "volume/INIT_img3D.h"

namespace Tessary {

namespace {

bool covers(const floatArray3D& v, const Grid3D& g) {
  if (g.m <= 0 || g.n <= 0 || g.p <= 0) return true;
  return v.data != nullptr && v.extent[0] >= g.m && v.extent[1] >= g.n && v.extent[2] >= g.p;
}

}  // namespace

FieldInversion::FieldInversion(floatArray3D& ux_, floatArray3D& uy_, floatArray3D& uz_,
                               Grid3D& field_grid_, Grid3D& out_grid_)
    : out_grid(out_grid_), field_grid(field_grid_) {
  if (!covers(ux_, field_grid) || !covers(uy_, field_grid) || !covers(uz_, field_grid))
    throw std::invalid_argument("displacement field volumes do not cover the field grid");
  ux = ux_;
  uy = uy_;
  uz = uz_;
}

bool FieldInversion::sample(const float* q, float* u) const {
  u[0] = INIT_img3D::interpolate_point(q, ux, &field_grid, false, false);
  if (u[0] > kOutsideTest) return false;
  u[1] = INIT_img3D::interpolate_point(q, uy, &field_grid, false, false);
  u[2] = INIT_img3D::interpolate_point(q, uz, &field_grid, false, false);
  return true;
}

double FieldInversion::placeBound(const Point& x) const {
  // Half of one unit of the stored field (1/256 of the smallest step); but
  // no finer than the float coordinates can tell apart.
  const double unit = std::min({static_cast<double>(out_grid.dx), static_cast<double>(out_grid.dy),
                                static_cast<double>(out_grid.dz)}) /
                      256.0;
  const float xf[3] = {static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z)};
  const double resolvable =
      8.0 * FLT_EPSILON * std::max({std::fabs(xf[0]), std::fabs(xf[1]), std::fabs(xf[2]), 1.0f});
  return static_cast<float>(std::max(unit / 2.0, resolvable));
}

Point FieldInversion::inverse_point(Point x) {
  const float xf[3] = {static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z)};
  // The search aims at half the bound, so that the point as a mesh file
  // prints it (six digits) is still within the bound; a point is unplaced
  // only where it misses the bound itself.
  const double bound = placeBound(x);
  const double aim = bound / 2.0;
  float y[3] = {xf[0], xf[1], xf[2]};
  float r[3];
  auto length = [&]() {
    const float s = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    return std::sqrt(static_cast<double>(s));
  };
  // The residual is judged at the estimate returned, so that what is
  // returned is within the bound however the field bends.
  int count = 0;
  bool inside = true;
  bool placed = false;
  for (;;) {
    float u[3];
    inside = sample(y, u);
    if (!inside) u[0] = u[1] = u[2] = 0.0f;
    ++count;
    for (int a = 0; a < 3; ++a) r[a] = (xf[a] - y[a]) + u[a];
    if (length() <= aim) {
      placed = true;
      break;
    }
    if (count == 50) {
      std::printf("count = %i at %lf %lf %lf\n", count, static_cast<double>(xf[0] / out_grid.dx),
                  static_cast<double>(xf[1] / out_grid.dy),
                  static_cast<double>(xf[2] / out_grid.dz));
      std::printf("error = %f\n", length());
      placed = length() <= bound;
      break;
    }
    for (int a = 0; a < 3; ++a)
      y[a] = static_cast<float>(static_cast<double>(y[a]) + 0.5 * static_cast<double>(r[a]));
  }
  steps += count;
  error_sum += static_cast<float>(length());
  // A point outside the grid stays where it is. One on the grid (its faces
  // included) whose preimage the search found just across the edge, where
  // the field counts as 0, is placed as any other: it is not outside.
  if (!placed) {
    ++unplaced_points;
    worst_residual = std::max(worst_residual, length());
  } else if (!inside && !insideGrid(xf, field_grid)) {
    ++outside_points;
  }
  return Point(y[0], y[1], y[2]);
}

void FieldInversion::deform_mesh(Solid* mesh, long countedIds) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const long outside = outside_points, unplaced = unplaced_points;
    const double worst = worst_residual;
    it.value()->point = inverse_point(it.value()->point);
    if (it.value()->id > countedIds) {
      outside_points = outside;
      unplaced_points = unplaced;
      worst_residual = worst;
    }
  }
}

void FieldInversion::inverse_deform_mesh(Solid* mesh, long countedIds) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    const float q[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    float u[3];
    if (!sample(q, u)) {
      if (it.value()->id <= countedIds) ++outside_points;
      continue;
    }
    p.x -= u[0];
    p.y -= u[1];
    p.z -= u[2];
  }
}

void FieldInversion::inverse_displacement(floatArray3D& vx, floatArray3D& vy, floatArray3D& vz) {
  std::printf("Vorel's inversion\n");
  for (long i = 0; i < out_grid.m; ++i)
    for (long j = 0; j < out_grid.n; ++j)
      for (long k = 0; k < out_grid.p; ++k) {
        const Point p(static_cast<float>(i) * out_grid.dx, static_cast<float>(j) * out_grid.dy,
                      static_cast<float>(k) * out_grid.dz);
        const Point y = inverse_point(p);
        vx(i, j, k) = static_cast<float>(p.x - y.x);
        vy(i, j, k) = static_cast<float>(p.y - y.y);
        vz(i, j, k) = static_cast<float>(p.z - y.z);
      }
  const float count = static_cast<float>(out_grid.m * out_grid.n * out_grid.p);
  std::printf("average steps: %lf\n", static_cast<double>(static_cast<float>(steps) / count));
  std::printf("average error: %lf\n", static_cast<double>(error_sum / count));
}

}  // namespace Tessary
