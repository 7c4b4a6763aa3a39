#include "meshproc/Subdivision.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "mesh/FlatMesh.h"
#include "mesh/VertexIterators.h"
#include "meshproc/DiscreteCurvature.h"

namespace Tessary {

namespace {

template <class T, class E>
T* firstOf(E* element) {
  for (Trait* t = element->trait(); t; t = t->next)
    if (T* found = dynamic_cast<T*>(t)) return found;
  return nullptr;
}

// The other end of an outgoing halfedge, found through its edge.
Vertex* neighbourOf(Vertex* v, HalfEdge* out) {
  Edge* e = out->edge();
  HalfEdge* first = e->halfedge(0);
  if (!first) throw TopologyException("pSubD");
  return first->source() == v ? first->target() : first->source();
}

// What a scalar pass reads of the mesh, gathered once: the positions do not
// move between passes, so neither do the neighbours nor their distances.
// Per vertex in tree order: its value's index, and unless it is a boundary
// vertex, its neighbours' value indices and distances (those of them that
// count, in the order of the walk around it) and the sum of the inverse
// distances, added in that order as a pass adds them.
struct ScalarStencil {
  std::vector<int> index;
  std::vector<int> id;
  std::vector<char> boundary;
  std::vector<float> inverseSum;
  std::vector<int> first;  // neighbours of vertex k: first[k] .. first[k + 1] - 1
  std::vector<int> neighbour;
  std::vector<float> distance;
};

ScalarStencil scalarStencil(Solid& mesh, std::size_t values) {
  const FlatMesh flat(mesh, FlatMesh::kVertexEdges);
  ScalarStencil s;
  const std::size_t n = flat.vertex.size();
  s.index.reserve(n);
  s.id.reserve(n);
  s.boundary.reserve(n);
  s.inverseSum.reserve(n);
  s.first.reserve(n + 1);
  s.neighbour.reserve(flat.edgeOther.size());
  s.distance.reserve(flat.edgeOther.size());
  for (const Vertex* v : flat.vertex) {
    if (v->id < 1 || static_cast<std::size_t>(v->id - 1) >= values)
      throw std::out_of_range("vertex id beyond the scalar values");
  }
  for (std::size_t r = 0; r < n; ++r) {
    Vertex* v = flat.vertex[r];
    s.index.push_back(v->id - 1);
    s.id.push_back(v->id);
    s.boundary.push_back(v->boundary ? 1 : 0);
    s.first.push_back(static_cast<int>(s.neighbour.size()));
    float b = 0.0f;
    if (!v->boundary) {
      // Neighbours nearer than 1e-7 of the longest spoke take no part, so that
      // the same surface in any unit keeps the same neighbours.
      float longest = 0.0f;
      for (int k = flat.edgeFirst[r]; k < flat.edgeFirst[r + 1]; ++k) {
        const int other = flat.edgeOther[k];
        if (other < 0) throw TopologyException("pSubD");
        longest = std::max(
            longest, static_cast<float>(
                         (v->point - flat.vertex[static_cast<std::size_t>(other)]->point).norm()));
      }
      const double cutoff = 1e-7 * static_cast<double>(longest);
      // The edges at an inner vertex come in the order of its outgoing
      // halfedges.
      for (int k = flat.edgeFirst[r]; k < flat.edgeFirst[r + 1]; ++k) {
        const int other = flat.edgeOther[k];
        const Vertex* w = flat.vertex[static_cast<std::size_t>(other)];
        const float d = static_cast<float>((v->point - w->point).norm());
        // Compared in double: the float nearest the cutoff may lie above it.
        if (!(static_cast<double>(d) > cutoff)) continue;
        s.neighbour.push_back(w->id - 1);
        s.distance.push_back(d);
        b += 1.0f / d;
      }
    }
    s.inverseSum.push_back(b);
  }
  s.first.push_back(static_cast<int>(s.neighbour.size()));
  return s;
}

// One scalar pass over the stencil: all new values from the old ones, then
// written back; the same arithmetic, in the same order, as minVeretxEnergy.
void scalarPass(const ScalarStencil& s, float weight, std::vector<float>& scalar,
                std::vector<double>& next) {
  next.assign(scalar.size(), 0.0);
  const std::size_t n = s.index.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(s.index[k]);
    if (s.boundary[k]) {
      std::printf("boundary at vertex %i\n", s.id[k]);
      next[i] = scalar[i];
      continue;
    }
    const float b = s.inverseSum[k];
    const float own = scalar[i];
    if (!(b > 0.0f)) {
      next[i] = own;
      continue;
    }
    float a = 0.0f;
    for (int j = s.first[k]; j < s.first[k + 1]; ++j)
      a += scalar[static_cast<std::size_t>(s.neighbour[j])] / s.distance[j];
    const float numerator = weight * a / b + own;
    next[i] = static_cast<double>(numerator) / (static_cast<double>(weight) + 1.0);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(s.index[k]);
    scalar[i] = static_cast<float>(next[i]);
  }
}

}  // namespace

void Subdivision::insert_trait(Solid* mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new SubdivisionVertexTrait());
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it)
    attachTrait(it.value()->trait(), new SubdivisionEdgeTrait());
}

void Subdivision::remove_trait(Solid* mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    if (auto* t = firstOf<SubdivisionVertexTrait>(it.value())) detachTrait(it.value()->trait(), t);
  }
  for (AVL::TreeIterator<Edge> it(mesh->edges); !it.end(); ++it) {
    if (auto* t = firstOf<SubdivisionEdgeTrait>(it.value())) detachTrait(it.value()->trait(), t);
  }
}

Face* Subdivision::create_face(Solid* mesh, Vertex** corners, int id) {
  int ids[3] = {corners[0]->id, corners[1]->id, corners[2]->id};
  return mesh->createFace(ids, id);
}

void Subdivision::build(Solid* in, Solid* out, const float* values) {
  int k = 0;
  for (AVL::TreeIterator<Vertex> it(in->vertices); !it.end(); ++it) {
    Vertex* v = out->createVertex(++k);
    v->point = it.value()->point;
    trait<SubdivisionVertexTrait>(it.value()).image = v;
    if (values && static_cast<std::size_t>(k) <= scalar.size()) scalar[k - 1] = values[k - 1];
  }
  for (AVL::TreeIterator<Edge> it(in->edges); !it.end(); ++it) {
    Edge* e = it.value();
    Vertex* a = in->edgeVertex1(e);
    Vertex* b = in->edgeVertex2(e);
    Vertex* m = out->createVertex(++k);
    m->point = (a->point + b->point) * 0.5;
    trait<SubdivisionEdgeTrait>(e).image = m;
    if (values && static_cast<std::size_t>(k) <= scalar.size()) {
      // The ends' positions in id order are their images' ids.
      const int ia = trait<SubdivisionVertexTrait>(a).image->id - 1;
      const int ib = trait<SubdivisionVertexTrait>(b).image->id - 1;
      scalar[k - 1] = (values[ia] + values[ib]) * 0.5f;
    }
  }
  int id = 0;
  for (AVL::TreeIterator<Face> it(in->faces); !it.end(); ++it) {
    HalfEdge* h[3];
    h[0] = it.value()->halfedge();
    h[1] = h[0]->next();
    h[2] = h[1]->next();
    Vertex* mid[3];
    for (int j = 0; j < 3; ++j) mid[j] = trait<SubdivisionEdgeTrait>(h[j]->edge()).image;
    for (int j = 0; j < 3; ++j) {
      Vertex* corner = trait<SubdivisionVertexTrait>(h[j]->source()).image;
      out->createFace(corner, mid[j], mid[(j + 2) % 3], ++id);
    }
    out->createFace(mid[0], mid[1], mid[2], ++id);
  }
}

void Subdivision::subdivide(Solid* in, Solid* out) {
  build(in, out, nullptr);
  out->labelBoundaryEdges();
}

void Subdivision::subdivide_scalar(Solid* in, Solid* out, float* values) {
  // Pins beyond the input's vertices have no value to take.
  const int count = in->numVertices();
  if (fixed_vertex1 > 0 && fixed_vertex1 <= count) fixed_value1 = values[fixed_vertex1 - 1];
  if (fixed_vertex2 > 0 && fixed_vertex2 <= count) fixed_value2 = values[fixed_vertex2 - 1];
  build(in, out, values);
  std::printf("set faces\n");
  out->labelBoundaryEdges();
}

double Subdivision::minVeretxEnergy(Vertex* v, Solid* mesh, bool sphere, bool scalarMode) {
  if (scalarMode) {
    float a = 0.0f, b = 0.0f;
    // Neighbours nearer than 1e-7 of the longest spoke take no part, so that
    // the same surface in any unit keeps the same neighbours.
    float longest = 0.0f;
    for (VertexOutHalfedgeIterator it(mesh, v); !it.end(); ++it)
      longest = std::max(longest,
                         static_cast<float>((v->point - neighbourOf(v, it.value())->point).norm()));
    const double cutoff = 1e-7 * static_cast<double>(longest);
    for (VertexOutHalfedgeIterator it(mesh, v); !it.end(); ++it) {
      Vertex* n = neighbourOf(v, it.value());
      const float r = static_cast<float>((v->point - n->point).norm());
      // Compared in double: the float nearest the cutoff may lie above it.
      if (!(static_cast<double>(r) > cutoff)) continue;
      a += scalar.at(static_cast<std::size_t>(n->id - 1)) / r;
      b += 1.0f / r;
    }
    const float own = scalar.at(static_cast<std::size_t>(v->id - 1));
    // No neighbour far enough away: the value stays.
    if (!(b > 0.0f)) return own;
    const float numerator = weight * a / b + own;
    return static_cast<double>(numerator) / (static_cast<double>(weight) + 1.0);
  }

  Point sum;
  int k = 0;
  for (VertexOutHalfedgeIterator it(mesh, v); !it.end(); ++it) {
    sum += neighbourOf(v, it.value())->point;
    ++k;
  }
  if (k == 0) return 0.0;
  if (sphere) {
    const double len = sum.norm();
    if (!(len > 0.0)) return 0.0;  // no direction to move towards
    sum = sum / len;
    Point p = v->point / 2.0 + sum / (2.0 * k);
    const double plen = p.norm();
    if (plen > 0.0) v->point = p / plen;
  } else {
    v->point = v->point / 2.0 + sum / (2.0 * k);
  }
  return 0.0;
}

void Subdivision::minSurfaceEnergy(Solid* mesh, bool sphere, bool scalarMode) {
  if (!scalarMode) {
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      if (v->boundary) {
        std::printf("boundary at vertex %i\n", v->id);
        continue;
      }
      minVeretxEnergy(v, mesh, sphere, false);
    }
    return;
  }
  std::vector<double> next;
  scalarPass(scalarStencil(*mesh, scalar.size()), weight, scalar, next);
}

void Subdivision::holdPins() {
  if (fixed_vertex1 > 0 && static_cast<std::size_t>(fixed_vertex1) <= scalar.size())
    scalar[fixed_vertex1 - 1] = fixed_value1;
  if (fixed_vertex2 > 0 && static_cast<std::size_t>(fixed_vertex2) <= scalar.size())
    scalar[fixed_vertex2 - 1] = fixed_value2;
}

std::unique_ptr<Solid> Subdivision::Process(Solid& mesh, int passes) {
  insert_trait(&mesh);
  auto out = std::make_unique<Solid>();
  subdivide(&mesh, out.get());
  for (int i = 0; i < passes; ++i) minSurfaceEnergy(out.get(), false, false);
  remove_trait(&mesh);
  return out;
}

std::unique_ptr<Solid> Subdivision::Process_scalar(Solid& mesh, float* values, bool copy_back) {
  insert_trait(&mesh);
  scalar.assign(
      static_cast<std::size_t>(mesh.numVertices()) + static_cast<std::size_t>(mesh.numEdges()),
      0.0f);
  auto out = std::make_unique<Solid>();
  subdivide_scalar(&mesh, out.get(), values);
  DiscreteCurvature areas(out.get());
  if (scalar_passes > 0) {
    const ScalarStencil stencil = scalarStencil(*out, scalar.size());
    std::vector<double> next;
    for (int pass = 0; pass < scalar_passes; ++pass) {
      scalarPass(stencil, weight, scalar, next);
      holdPins();
    }
  }
  if (copy_back) {
    // The input's own vertices are the first V of the new mesh.
    const std::size_t count = static_cast<std::size_t>(mesh.numVertices());
    for (std::size_t i = 0; i < count; ++i) values[i] = scalar[i];
    scalar.clear();
  }
  remove_trait(&mesh);
  return out;
}

}  // namespace Tessary
