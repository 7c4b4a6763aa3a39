#ifndef GYRANT_MESH_FACEORIENTATION_H
#define GYRANT_MESH_FACEORIENTATION_H

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

// Whether the faces of a mesh agree on their orientation. createFace accepts
// a face turned against its neighbour: the shared edge then holds two
// halfedges running the same way, which is how the disagreement is seen.
//
//   if (oppositeOrientationEdges(mesh) > 0) ... refuse a volume ...
//   FaceOrientationPlan plan = planOutwardOrientation(mesh);
//   if (plan.disagreeingFaces == 0) reverseFaces(plan.toTurn);

// Edges whose two faces run along them the same way.
long oppositeOrientationEdges(const Solid& mesh);

// Which faces to turn so that every face agrees with its neighbours across
// shared edges and each connected piece faces outward (positive enclosed
// volume about the piece's own centre of area).
struct FaceOrientationPlan {
  // Faces to turn, in id order.
  std::vector<Face*> toTurn;
  // Pieces joined by shared edges, and how many of them face inward once
  // their faces agree.
  int pieces = 0;
  int inwardPieces = 0;
  // Faces left at an edge that joins faces of opposite orientation however
  // the faces are turned (a one-sided piece); 0 when the plan is whole.
  long disagreeingFaces = 0;
};

// A breadth-first walk over each piece, in face id order, keeping the
// orientation the larger part of the piece already has.
FaceOrientationPlan planOutwardOrientation(const Solid& mesh);

// Turns each of the given faces round. The halfedges keep their targets, so
// vertex halfedges stay valid; each face keeps its first corner; the edges
// the faces touch are given their halfedges again with slot 0 running from
// the smaller vertex id to the larger.
void reverseFaces(const std::vector<Face*>& faces);

}  // namespace Tessary

#endif
