#include "registration/PreviousWarp.h"

#include <cmath>
#include <cstdio>

#include "spheremap/RegularAttribute.h"

namespace Tessary {

namespace {

// How far from 1 a point's length may be for it to count as on the unit
// sphere: far above the rounding of written meshes, far below any field
// vector that turns a point by less than 87 degrees.
constexpr double kUnitSlack = 1e-3;
// A field vector this much longer than 1 is refused; rounding of a written
// quarter turn stays below it.
constexpr double kLengthSlack = 1e-6;

bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Whether every grid vertex the warp has lies on the unit sphere.
bool holdsWarpedSphere(const Solid& warp, int bw) {
  bool any = false;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Vertex* v = warp.idVertex(i + 1);
    if (v == nullptr) continue;
    if (!(std::fabs(v->point.norm() - 1.0) <= kUnitSlack)) return false;
    any = true;
  }
  return any;
}

// The tangent vector that takes the grid point p to the direction of w.
Point tangentTowards(const Point& p, const Point& w) {
  const double len = w.norm();
  const Point on = len > 0.0 ? w / len : w;
  return on - p * (p * on);
}

}  // namespace

std::string previousWarpProblem(const Solid& warp, int bw) {
  const int n = 4 * bw * bw;
  const bool sphere = holdsWarpedSphere(warp, bw);
  char line[200];
  for (int i = 0; i < n + 2; ++i) {
    const Vertex* v = warp.idVertex(i + 1);
    if (v == nullptr) {
      if (i >= n) continue;
      std::snprintf(line, sizeof line, "it has no vertex %d of the grid of bandwidth %d", i + 1,
                    bw);
      return line;
    }
    if (!finitePoint(v->point)) {
      std::snprintf(line, sizeof line, "vertex %d is not a finite point", i + 1);
      return line;
    }
    if (sphere) {
      const Point p = Solid::point_on_sphere(i, bw);
      const double len = v->point.norm();
      if (len > 0.0 && (p * v->point) / len < 0.0) {
        std::snprintf(line, sizeof line,
                      "vertex %d of the warped sphere turns its grid point by %.4g degrees, "
                      "more than the 90 a warp field holds",
                      i + 1, p.angle(v->point) * 180.0 / M_PI);
        return line;
      }
    } else if (v->point.norm() > 1.0 + kLengthSlack) {
      std::snprintf(line, sizeof line,
                    "the field vector of vertex %d is %.6g long, where a warp field holds "
                    "vectors no longer than 1 (a turn of at most 90 degrees)",
                    i + 1, v->point.norm());
      return line;
    }
  }
  return "";
}

std::vector<Point> previousWarpField(const Solid& warp, int bw) {
  const int n = 4 * bw * bw;
  const bool sphere = holdsWarpedSphere(warp, bw);
  std::vector<Point> U(static_cast<std::size_t>(n + 2));
  bool poles = true;
  for (int i = 0; i < n + 2; ++i) {
    const Vertex* v = warp.idVertex(i + 1);
    if (v == nullptr) {
      if (i >= n) poles = false;
      continue;
    }
    U[static_cast<std::size_t>(i)] =
        sphere ? tangentTowards(Solid::point_on_sphere(i, bw), v->point) : v->point;
  }
  if (!poles) ::reset_pole_vals(U.data(), bw);
  return U;
}

}  // namespace Tessary
