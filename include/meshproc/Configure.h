#ifndef GYRANT_MESHPROC_CONFIGURE_H
#define GYRANT_MESHPROC_CONFIGURE_H

// The neighbourhood of one halfedge of a mesh, and the surgery on it: the
// link-condition test, the collapse of the halfedge's source R onto its
// target K, and the two vertex splits that undo a recorded collapse.
//
// Topological inconsistencies throw TopologyException("PM"); the mesh is then
// left partly edited.

#include <vector>

#include "core/Point.h"
#include "mesh/Solid.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

class Configure {
 public:
  Configure() = default;
  // Only the mesh: enough for the vertex splits.
  explicit Configure(Solid* mesh) : m_solid(mesh) {}
  Configure(Solid* mesh, HalfEdge* h);

  // Link condition and the refusals that keep the result a manifold.
  bool collaspable();
  // Collapses the configured edge (the argument is not used). The caller has
  // taken the edges around K and R out of any index and placed K.
  void edgeCollapse(HalfEdge* unused = nullptr);
  void convert(EdgeCollapseRecord* record) const;

  bool boundaryVertexSplit(EdgeCollapseRecord* record);
  bool interiaVertexSplit(EdgeCollapseRecord* record);
  bool vertexSplit(EdgeCollapseRecord* record);

  void removeHalfedge(HalfEdge* g);
  void removeFace(Face* f);
  void dangleEdge(Edge*& e);
  void mergeEdge(Edge*& a, Edge*& b);
  void orderVertexEdge(Vertex* v);
  HalfEdge* assign_vertex_boundary(Vertex* v);

  Solid* m_solid = nullptr;
  Face* m_face = nullptr;
  Face* m_twin_face = nullptr;
  Vertex* m_keep = nullptr;
  Vertex* m_remove = nullptr;
  Vertex* m_left = nullptr;
  Vertex* m_right = nullptr;
  // Incoming halfedges of K, then of R, outside the edge's faces.
  std::vector<HalfEdge*> m_fan;
  std::vector<HalfEdge*> m_left_fan;
  std::vector<HalfEdge*> m_right_fan;
  Edge* m_edge = nullptr;
  Edge* m_next_edge = nullptr;
  Edge* m_prev_edge = nullptr;
  Edge* m_twin_prev_edge = nullptr;
  Edge* m_twin_next_edge = nullptr;
  Point m_position;

 private:
  void collectFan(Vertex* v, std::vector<HalfEdge*>& fan) const;
  void deleteVertex(Vertex*& v);
};

}  // namespace Tessary

#endif
