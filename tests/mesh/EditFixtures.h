#ifndef GYRANT_TESTS_MESH_EDITFIXTURES_H
#define GYRANT_TESTS_MESH_EDITFIXTURES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace meshtest {

// Corner ids of a face in creation order: the targets along its halfedge ring.
inline std::vector<int> corners(const Tessary::Face* f) {
  const Tessary::HalfEdge* h = f->halfedge();
  return {h->target()->id, h->next()->target()->id, h->next()->next()->target()->id};
}

// Face id -> corners, for every face in id order.
inline std::vector<std::pair<int, std::vector<int>>> faceTable(const Tessary::Solid& mesh) {
  std::vector<std::pair<int, std::vector<int>>> out;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it)
    out.emplace_back(it.value()->id, corners(it.value()));
  return out;
}

// Everything `body` prints on standard output.
inline std::string capturedStdout(const std::function<void()>& body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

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
