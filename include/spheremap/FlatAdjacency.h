#ifndef GYRANT_SPHEREMAP_FLATADJACENCY_H
#define GYRANT_SPHEREMAP_FLATADJACENCY_H

// Flat copy of a mesh's connectivity for the mapping loops, which sweep it
// thousands of times: vertices by rank (ascending id), the edges at each
// vertex in the order of VertexEdgeIterator and the faces at each vertex in
// the order of VertexFaceIterator, as rank lists in one array each (CSR), so
// that every sum runs in the order the mesh walks would give. Built once;
// valid while the mesh's connectivity is not edited.

#include <cstddef>
#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

class FlatAdjacency {
 public:
  explicit FlatAdjacency(Solid& mesh);

  int size() const { return static_cast<int>(vertex.size()); }
  // The rank of a vertex of the mesh; -1 for null or any other vertex.
  int rankOf(const Vertex* v) const;

  // Vertices in ascending id order (the rank is the index).
  std::vector<Vertex*> vertex;
  // Edges in the edge tree's order.
  std::vector<Edge*> edge;
  // Ranks of the source and target of each edge's halfedge 0 (-1 without it).
  std::vector<int> end1, end2;

  // The edges at rank r: slots edgeFirst[r] .. edgeFirst[r + 1] - 1, with
  // the far end's rank (Edge::other_vertex) and the edge's index.
  std::vector<int> edgeFirst;
  std::vector<int> edgeOther;
  std::vector<int> edgeIndex;

  // The faces at rank r: slots faceFirst[r] .. faceFirst[r + 1] - 1. Face
  // slot k runs v -> faceAfter[k] -> faceBefore[k] (ranks): the target of
  // v's outgoing halfedge, then the face's third corner.
  std::vector<int> faceFirst;
  std::vector<int> faceAfter;
  std::vector<int> faceBefore;

 private:
  // Open addressing from vertex pointers to ranks (-1: a free slot), at
  // least twice as many slots as vertices.
  std::vector<int> rankTable_;
  std::size_t rankMask_ = 0;
};

}  // namespace Tessary

#endif
