#ifndef GYRANT_TESTS_SUPPORT_CONFORMALITY_H
#define GYRANT_TESTS_SUPPORT_CONFORMALITY_H

// How close a map of a closed surface onto the sphere is to conformal,
// measured from the definitions: the Dirichlet energy as the sum over the
// corners of 1/2 cot(corner) |image of the opposite edge|^2, over 8 pi (1 for
// a conformal map of a genus-0 surface), and the angles corner by corner.
//
//   const Conformality c = conformality(surface, [&](int id) { return image(id); });

#include <algorithm>
#include <cmath>

#include "core/AVL.h"
#include "core/Point.h"
#include "mesh/Solid.h"

namespace meshtest {

// The angle at corner a of the triangle a, b, c.
inline double cornerAngle(const Tessary::Point& a, const Tessary::Point& b,
                          const Tessary::Point& c) {
  const Tessary::Point u = b - a, v = c - a;
  return std::acos(std::max(-1.0, std::min(1.0, (u * v) / (u.norm() * v.norm()))));
}

struct Conformality {
  double energyRatio;  // Dirichlet energy of the map over 8 pi (1 for a conformal map)
  double distortion;   // mean |angle on the map - angle on the surface|, degrees
};

// `map(id)` gives the image of vertex id.
template <class Map>
Conformality conformality(const Tessary::Solid& surface, Map map) {
  double energy = 0.0, distortion = 0.0;
  long corners = 0;
  for (AVL::TreeIterator<Tessary::Face> it(surface.faces); !it.end(); ++it) {
    Tessary::Point s[3], m[3];
    Tessary::HalfEdge* h = it.value()->halfedge();
    for (int c = 0; c < 3; ++c, h = h->next()) {
      s[c] = h->target()->point;
      m[c] = map(h->target()->id);
    }
    for (int c = 0; c < 3; ++c) {
      const Tessary::Point &a = s[c], &b = s[(c + 1) % 3], &d = s[(c + 2) % 3];
      const double cot = ((b - a) * (d - a)) / ((b - a) ^ (d - a)).norm();
      const Tessary::Point edge = m[(c + 1) % 3] - m[(c + 2) % 3];
      energy += 0.5 * cot * (edge * edge);
      distortion +=
          std::fabs(cornerAngle(m[c], m[(c + 1) % 3], m[(c + 2) % 3]) - cornerAngle(a, b, d));
      ++corners;
    }
  }
  return {energy / (8.0 * M_PI), distortion / static_cast<double>(corners) * 180.0 / M_PI};
}

}  // namespace meshtest

#endif
