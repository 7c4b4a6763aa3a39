#ifndef GYRANT_MESH_NEARESTVERTEXINDEX_H
#define GYRANT_MESH_NEARESTVERTEXINDEX_H

#include <cstddef>
#include <vector>

#include "core/Point.h"

namespace Tessary {

class Solid;
class Vertex;

// Nearest-vertex queries on a mesh that holds still: a uniform grid over the
// bounding box of the vertices, searched in growing shells of cells around
// the query. nearest(p) is always the very vertex that
// Solid::closest_vert_to_point(p) returns (same distance expression, lowest
// id on a tie, no vertex at a position that is not a number preferred over
// one that is), only without visiting every vertex.
//
// The index keeps copies of the positions and pointers to the vertices: the
// mesh must outlive it, and no vertex may be added, removed or moved while it
// is in use. Build a new index after any such change.
class NearestVertexIndex {
 public:
  explicit NearestVertexIndex(const Solid& mesh);

  // Null for a mesh without vertices.
  Vertex* nearest(const Point& p) const;

  const Solid& mesh() const { return *mesh_; }

 private:
  struct Entry {
    Point point;
    int id;
    Vertex* vertex;
  };

  // Where the grid cannot answer for certain (a query or a distance that is
  // not a finite number), the plain scan of the mesh does.
  Vertex* scan(const Point& p) const;
  std::size_t cellIndex(std::size_t i, std::size_t j, std::size_t k) const {
    return (k * count_[1] + j) * count_[0] + i;
  }

  const Solid* mesh_;
  bool hasVertices_ = false;
  // Grid over the vertices at finite positions; empty when there are none or
  // their box is too wide to subdivide in doubles.
  bool usable_ = false;
  double low_[3] = {0.0, 0.0, 0.0};
  // Cell width per axis; zero on an axis along which the box is flat, which
  // then has a single cell and contributes nothing to distance bounds.
  double width_[3] = {0.0, 0.0, 0.0};
  std::size_t count_[3] = {1, 1, 1};
  // Entries of cell c are entries_[cellStart_[c] .. cellStart_[c + 1]).
  std::vector<std::size_t> cellStart_;
  std::vector<Entry> entries_;
};

}  // namespace Tessary

#endif
