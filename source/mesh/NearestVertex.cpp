#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Strictly nearer; a distance that is not a number (a NaN position) never is,
// and any number is nearer than one that is not.
bool nearer(double d, double than) { return d < than || (std::isnan(than) && !std::isnan(d)); }

}  // namespace

Vertex* Solid::closest_vert_to_point(Point p) const {
  Vertex* best = nullptr;
  double bestDistance = 0.0;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const double d = (p - it.value()->point).norm();
    if (!best || nearer(d, bestDistance)) {
      best = it.value();
      bestDistance = d;
    }
  }
  return best;
}

namespace {

// One pass of the walk: the last neighbour in iterator order that is
// strictly nearer to p than d, or null.
Vertex* nearerNeighbour(Vertex* v, const Point& p, double d) {
  Vertex* candidate = nullptr;
  for (VertexVertexIterator it(v); !it.end(); ++it) {
    Vertex* w = it.value();
    if (nearer((p - w->point).norm(), d)) candidate = w;
  }
  return candidate;
}

Vertex* walkTowards(Vertex* v, const Point& p, int steps) {
  double d = (p - v->point).norm();
  for (int pass = 0; pass < steps; ++pass) {
    Vertex* next = nearerNeighbour(v, p, d);
    if (!next) break;
    v = next;
    d = (p - v->point).norm();
  }
  return v;
}

}  // namespace

Vertex* Solid::closest_vert_to_point(Point p, int start, int steps) {
  Vertex* v = idVertex(start);
  return v ? walkTowards(v, p, steps) : nullptr;
}

void Solid::Hausdorff(Solid* other, int steps, int iterations, int* match) {
  // The correspondence is checked whole before match is touched; the walks
  // then start from vertices known to exist.
  const int n = other->numVertices();
  std::vector<Vertex*> from;
  from.reserve(static_cast<std::size_t>(n));
  std::vector<char> numbered(static_cast<std::size_t>(n), 0);
  for (AVL::TreeIterator<Vertex> it(other->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (v->id2 < 1 || v->id2 > n || numbered[static_cast<std::size_t>(v->id2 - 1)]++)
      throw std::out_of_range("Hausdorff: vertex " + std::to_string(v->id) +
                              " of the other mesh has id2 " + std::to_string(v->id2) +
                              ", not one of its own among 1.." + std::to_string(n));
    Vertex* start = idVertex(v->id);
    if (!start)
      throw std::out_of_range("Hausdorff: the mesh has no vertex " + std::to_string(v->id) +
                              " to match the other mesh's vertex");
    from.push_back(start);
  }

  // matched[id2 - 1]: the vertex of this mesh whose id goes into match.
  std::vector<Vertex*> matched(static_cast<std::size_t>(n), nullptr);
  std::size_t k = 0;
  for (AVL::TreeIterator<Vertex> it(other->vertices); !it.end(); ++it, ++k) {
    Vertex* v = it.value();
    Vertex* m = walkTowards(from[k], v->point, steps);
    matched[static_cast<std::size_t>(v->id2 - 1)] = m;
    match[v->id2 - 1] = m->id;
  }

  for (int pass = 0; pass < iterations; ++pass) {
    int fixes = 0;
    for (AVL::TreeIterator<Vertex> it(other->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      Vertex*& mv = matched[static_cast<std::size_t>(v->id2 - 1)];
      for (VertexVertexIterator nb(v); !nb.end(); ++nb) {
        Vertex* w = nb.value();
        Vertex*& mw = matched[static_cast<std::size_t>(w->id2 - 1)];
        if ((mw->point - w->point).norm() >
            (w->point - v->point).norm() + (v->point - mv->point).norm()) {
          mw = walkTowards(mv, v->point, steps);
          match[w->id2 - 1] = mw->id;
          ++fixes;
        }
      }
    }
    std::printf("at fix iter %i, %i fixes\n", pass, fixes);
    if (fixes == 0) break;
  }
}

}  // namespace Tessary
