#ifndef GYRANT_TESTS_HARMONICS_HARMONICSFIXTURES_H
#define GYRANT_TESTS_HARMONICS_HARMONICSFIXTURES_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"
#include "support/TempFiles.h"

namespace fixtures {

using Tessary::Point;

const double kPi = 3.141592653589793;

// The transform grid of bandwidth bw: row j from z = +1.
struct Grid {
  int bw;
  int n() const { return 2 * bw; }
  int samples() const { return 4 * bw * bw; }
  double theta(int j) const { return kPi * (2 * j + 1) / (4.0 * bw); }
  double phi(int k) const { return kPi * k / bw; }
  Point direction(int s) const {
    const int j = s / n(), k = s % n();
    return Point(std::sin(theta(j)) * std::cos(phi(k)), std::sin(theta(j)) * std::sin(phi(k)),
                 std::cos(theta(j)));
  }
  // Samples of f(unit direction) in grid order.
  std::vector<double> sample(const std::function<double(const Point&)>& f) const {
    std::vector<double> out(samples());
    for (int s = 0; s < samples(); ++s) out[s] = f(direction(s));
    return out;
  }
};

// The open regular sphere of bandwidth bw (ids 1..4bw^2) with each vertex
// moved to shape(its unit position); closed adds the two poles.
inline std::unique_ptr<Tessary::Solid> sphereMesh(int bw,
                                                  const std::function<Point(const Point&)>& shape,
                                                  bool closed = false) {
  auto mesh = std::make_unique<Tessary::Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  if (closed) mesh->close_std_shape(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    Tessary::Vertex* v = it.value();
    if (v->id <= 4 * bw * bw) v->point = shape(v->point);
  }
  return mesh;
}

inline Point identity(const Point& p) { return p; }

using support::InTempDir;

}  // namespace fixtures

#endif
