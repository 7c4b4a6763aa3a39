#ifndef GYRANT_TESTS_MESH_EDITFIXTURES_H
#define GYRANT_TESTS_MESH_EDITFIXTURES_H

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace meshtest {

using support::capturedStdout;
using support::corners;
using support::faceTable;

// True when every edge holds two halfedges.
inline bool isClosed(const Tessary::Solid& mesh) {
  for (AVL::TreeIterator<Tessary::Edge> it(mesh.edges); !it.end(); ++it)
    if (it.value()->boundary()) return false;
  return true;
}

inline int eulerCharacteristic(const Tessary::Solid& mesh) {
  return mesh.numVertices() - mesh.numEdges() + mesh.numFaces();
}

// (c1 - c0) x (c2 - c0) of a face in creation order.
inline Tessary::Point faceCross(const Tessary::Face* f) {
  const Tessary::HalfEdge* h = f->halfedge();
  const Tessary::Point a = h->target()->point;
  const Tessary::Point b = h->next()->target()->point;
  const Tessary::Point c = h->next()->next()->target()->point;
  return (b - a) ^ (c - a);
}

}  // namespace meshtest

#endif
