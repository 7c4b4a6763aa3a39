#ifndef GYRANT_MESHPROC_ANCHORLOCATING_H
#define GYRANT_MESHPROC_ANCHORLOCATING_H

// Editing steps of the landmark-tracking code, on a mesh it does not own:
// a vertex on an edge or inside a face, an edge marked "sharp" (its whole
// attribute string), and a labelling that cuts short "sharp" polylines along
// the lines of constant y through three anchor vertices.
//
// Ids that name no vertex or face throw std::out_of_range; two ids that must
// be joined by an edge and are not throw TopologyException; a split position
// that is not a number throws std::domain_error. The mesh is unchanged then.

#include "mesh/Solid.h"

namespace Tessary {

class AnchorLocating {
 public:
  explicit AnchorLocating(Solid* m = nullptr) : mesh(m) {}

  // The vertex at fraction t of edge (a, b): a for t < 0.001, b for
  // 1 - t < 0.001 (the mesh unchanged), else a new vertex splitting the edge.
  Vertex* AddVertexTracking(int a, int b, double t);
  // Sets the attribute string of edge (a, b) to "sharp".
  void AddSharpEdgeTracking(int a, int b);
  // Replaces face f by three faces around a new vertex at (p[0], p[1], p[2]).
  Vertex* facesubdivisiontesting(int f, const double* p);
  // The end of e within a thousandth of the mesh's mean edge length of v in
  // x (first end first), else a new vertex on e's line at v's y; the edge
  // from it to v is marked "sharp".
  // std::domain_error, nothing changed, when e's ends have the same y.
  Vertex* AddNewEdge(Edge* e, Vertex* v);
  // Labels the line y = anchor's y through the anchor, in the directions of
  // the two most negative edge keys around it, six steps each. An edge's key
  // is (A.y - y0)(B.y - y0) for its ends A, B: negative when it crosses the
  // line; equal keys are taken in the order of the edges' vertex ids.
  void EdgeLabeling(int id);
  // Continues a line at start's y for up to `steps` steps, never through the
  // face between start and `avoid`. A line ends early where no edge around
  // its last vertex crosses it (at the mesh's border), and a direction is
  // not labelled when no edge crosses the line there: the only edges left
  // would lead back along the line or put a vertex onto an existing one.
  void ExtendLabeling(Vertex* start, Vertex* avoid, int steps);
  // Labels the lines through the lowest and the highest vertex in z, then
  // through the highest vertex reachable from the largest-x vertex by paths
  // that never go down in z.
  void Process();

  Solid* mesh;

 private:
  Vertex* vertexOrThrow(int id) const;
  Edge* edgeOrThrow(Vertex* a, Vertex* b) const;
};

}  // namespace Tessary

#endif
