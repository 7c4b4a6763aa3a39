#ifndef GYRANT_TESTS_REGISTRATION_REGISTRATIONFIXTURES_H
#define GYRANT_TESTS_REGISTRATION_REGISTRATIONFIXTURES_H

#include <cmath>
#include <memory>
#include <vector>

#include "core/AVL.h"
#include "mesh/Solid.h"
#include "spheremap/SphereFixtures.h"

namespace registrationTest {

using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

// The closed regular sphere of bandwidth bw as the registration classes build
// it (poles closed by close_boundaries, ids 1..4bw^2+2 equal to id2).
inline std::unique_ptr<Solid> closedRegular(int bw) {
  auto s = std::make_unique<Solid>();
  s->generate_regular_sphere(bw, 0, 0);
  s->close_boundaries(false);
  s->reset_id2s();
  return s;
}

inline std::vector<Vertex*> vertices(const Solid& s) {
  std::vector<Vertex*> out;
  for (AVL::TreeIterator<Vertex> it(s.vertices); !it.end(); ++it) out.push_back(it.value());
  return out;
}

inline void scale(Solid& s, double k) {
  for (Vertex* v : vertices(s)) v->point = v->point * k;
}

// A smooth map (x + z/2 + 0.3 x y) turned by `turn` about z and scaled, at
// every point of the bandwidth-bw grid, then the two poles (z = -1 first):
// the maps the demons tests register.
inline std::vector<float> turnedMapOnGrid(int bw, double turn, float scale = 1.0f) {
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Tessary::Point& p) {
    const Tessary::Point q(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
    values.push_back(scale * static_cast<float>(q.x + 0.5 * q.z + 0.3 * q.x * q.y));
  };
  for (int i = 0; i < 4 * bw * bw; ++i) add(Tessary::Solid::point_on_sphere(i, bw));
  add(Tessary::Point(0, 0, -1));
  add(Tessary::Point(0, 0, 1));
  return values;
}

}  // namespace registrationTest

#endif
