#include "spheremap/FlatAdjacency.h"

#include <unordered_map>

#include "mesh/VertexIterators.h"

namespace Tessary {

FlatAdjacency::FlatAdjacency(Solid& mesh) {
  std::unordered_map<const Vertex*, int> rank;
  rank.reserve(static_cast<size_t>(mesh.numVertices()) * 2);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    rank.emplace(it.value(), static_cast<int>(vertex.size()));
    vertex.push_back(it.value());
  }
  auto rankOf = [&](const Vertex* v) {
    if (!v) return -1;
    auto found = rank.find(v);
    return found == rank.end() ? -1 : found->second;
  };

  std::unordered_map<const Edge*, int> edgeNumber;
  edgeNumber.reserve(static_cast<size_t>(mesh.numEdges()) * 2);
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    Edge* e = it.value();
    edgeNumber.emplace(e, static_cast<int>(edge.size()));
    edge.push_back(e);
    HalfEdge* h = e->halfedge(0);
    end1.push_back(h ? rankOf(h->source()) : -1);
    end2.push_back(h ? rankOf(h->target()) : -1);
  }

  const size_t n = vertex.size();
  edgeFirst.reserve(n + 1);
  faceFirst.reserve(n + 1);
  edgeOther.reserve(edge.size() * 2);
  edgeIndex.reserve(edge.size() * 2);
  faceAfter.reserve(edge.size() * 2);
  faceBefore.reserve(edge.size() * 2);
  for (Vertex* v : vertex) {
    edgeFirst.push_back(static_cast<int>(edgeOther.size()));
    for (VertexEdgeIterator it(v); !it.end(); ++it) {
      Edge* e = it.value();
      edgeOther.push_back(rankOf(e->other_vertex(v)));
      auto found = edgeNumber.find(e);
      edgeIndex.push_back(found == edgeNumber.end() ? -1 : found->second);
    }
    faceFirst.push_back(static_cast<int>(faceAfter.size()));
    HalfEdge* first = v->most_clw_out_halfedge();
    HalfEdge* last = v->most_ccw_out_halfedge();
    for (HalfEdge* h = first; h;) {
      faceAfter.push_back(rankOf(h->target()));
      faceBefore.push_back(rankOf(h->next()->target()));
      if (h == last) break;
      h = h->ccw_rotate_about_source();
      if (h == first) break;
    }
  }
  edgeFirst.push_back(static_cast<int>(edgeOther.size()));
  faceFirst.push_back(static_cast<int>(faceAfter.size()));
}

}  // namespace Tessary
