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

}  // namespace registrationTest

#endif
