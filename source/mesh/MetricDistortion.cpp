#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// The angle between u and w. Rounding can put the cosine of a straight or a
// zero angle just outside [-1, 1]; it is brought back so that acos gives 0 or
// pi rather than NaN. A zero vector still gives NaN.
double angleBetween(const Point& u, const Point& w) {
  double c = (u * w) / (u.norm() * w.norm());
  if (c > 1.0) c = 1.0;
  if (c < -1.0) c = -1.0;
  return std::acos(c);
}

[[noreturn]] void mismatch(const std::string& what) {
  throw std::out_of_range("MetricDistortion: " + what);
}

// Mean of the terms that are numbers (0 when none is): a degenerate
// neighbour (a zero-length edge) is left out instead of turning the whole
// vertex into NaN.
class Mean {
 public:
  void add(double x) {
    if (std::isnan(x)) return;
    sum_ += x;
    ++count_;
  }
  float value() const { return count_ ? static_cast<float>(sum_ / count_) : 0.0f; }

 private:
  double sum_ = 0.0;
  int count_ = 0;
};

}  // namespace

void Solid::MetricDistortion(Solid& other, float* cornerAngles, float* edgeLengths,
                             float* vertexAngles, float* vertexLengths) {
  // twin[id2 - 1]: the vertex of other with the same id. Both trees are in id
  // order, so one merged walk pairs them; every lookup below goes through it.
  const int n = numVertices();
  std::vector<Vertex*> twin(static_cast<std::size_t>(n), nullptr);
  {
    AVL::TreeIterator<Vertex> o(other.vertices);
    for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      if (v->id2 < 1 || v->id2 > n || twin[static_cast<std::size_t>(v->id2 - 1)])
        mismatch("vertex " + std::to_string(v->id) + " has id2 " + std::to_string(v->id2) +
                 ", not one of its own among 1.." + std::to_string(n));
      while (!o.end() && o.value()->id < v->id) ++o;
      if (o.end() || o.value()->id != v->id)
        mismatch("the other mesh has no vertex " + std::to_string(v->id));
      twin[static_cast<std::size_t>(v->id2 - 1)] = o.value();
    }
  }
  auto twinOf = [&twin](const Vertex* v) { return twin[static_cast<std::size_t>(v->id2 - 1)]; };

  // The edges are in key order in both meshes: another merged walk, done
  // before anything is written.
  std::vector<std::pair<const Edge*, const Edge*>> edgePairs;
  edgePairs.reserve(static_cast<std::size_t>(numEdges()));
  {
    AVL::TreeIterator<Edge> o(other.edges);
    for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
      const Edge* e = it.value();
      while (!o.end() && o.value()->key() < e->key()) ++o;
      if (o.end() || o.value()->key() != e->key())
        mismatch("the other mesh has no edge " + std::to_string(e->vertex(0)) + " " +
                 std::to_string(e->vertex(1)));
      if (!e->halfedge(0) || !o.value()->halfedge(0))
        mismatch("edge " + std::to_string(e->vertex(0)) + " " + std::to_string(e->vertex(1)) +
                 " has no halfedge");
      edgePairs.emplace_back(e, o.value());
    }
  }

  std::vector<Vertex*> ring;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    Vertex* v2 = twinOf(v);
    ring.clear();
    for (VertexVertexIterator nb(v); !nb.end(); ++nb) ring.push_back(nb.value());
    const std::size_t k = ring.size();
    Mean angles, lengths;
    for (std::size_t j = 0; j < k; ++j) {
      const Point e = ring[j]->point - v->point;
      const Point f = twinOf(ring[j])->point - v2->point;
      lengths.add(std::fabs(std::log(e.norm() / f.norm())));
      // Pairs (j - 1, j), with the closing pair (k - 1, 0) at j = 0.
      const std::size_t i = (j == 0 ? k : j) - 1;
      const Point ei = ring[i]->point - v->point;
      const Point fi = twinOf(ring[i])->point - v2->point;
      angles.add(std::fabs(angleBetween(ei, e) - angleBetween(fi, f)));
    }
    vertexAngles[v->id2 - 1] = angles.value();
    vertexLengths[v->id2 - 1] = lengths.value();
  }

  std::size_t entry = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    HalfEdge* x = it.value()->halfedge();
    for (int c = 0; c < 3; ++c, x = x->next()) {
      const Vertex* t = x->target();
      const Vertex* s = x->source();
      const Vertex* u = x->next()->target();
      const double here = angleBetween(s->point - t->point, u->point - t->point);
      const double there =
          angleBetween(twinOf(s)->point - twinOf(t)->point, twinOf(u)->point - twinOf(t)->point);
      cornerAngles[entry++] = static_cast<float>(here - there);
    }
  }

  for (std::size_t i = 0; i < edgePairs.size(); ++i)
    edgeLengths[i] =
        static_cast<float>(std::log(edgePairs[i].first->length() / edgePairs[i].second->length()));
}

}  // namespace Tessary
