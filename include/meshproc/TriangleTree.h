#ifndef GYRANT_MESHPROC_TRIANGLETREE_H
#define GYRANT_MESHPROC_TRIANGLETREE_H

// Boxes round the triangles of a surface in a binary tree, for the two
// questions a fit of one surface to another asks once per vertex: which
// point of the surface lies nearest a point, and where a line crosses the
// surface. Each query visits the few boxes near its point or line, so a
// sweep over every vertex of a mesh of hundreds of thousands of faces costs
// about n log n, not n².
//
// The tree copies the positions and corners it is built from; it does not
// see later changes of the mesh.
//
//   TriangleTable table = triangleTable(mesh);
//   TriangleTree tree(table);
//   TriangleTree::Nearest n = tree.nearest(p);  // n.point, n.triangle

#include <limits>
#include <vector>

#include "core/Point.h"

namespace Tessary {

class Solid;

// A mesh's triangles as flat tables: the positions by vertex rank (the
// vertex tree's order, ascending id, the order of per-vertex arrays), three
// corner ranks per face in face order. Faces without three corners are left
// out.
struct TriangleTable {
  std::vector<Point> positions;
  std::vector<int> corners;
  int triangleCount() const { return static_cast<int>(corners.size() / 3); }
};
TriangleTable triangleTable(Solid& mesh);

class TriangleTree {
 public:
  explicit TriangleTree(const TriangleTable& table);

  int triangleCount() const { return static_cast<int>(normals_.size()); }
  // The unit normal of a triangle (corners counter-clockwise about it), the
  // zero vector for a triangle of no area.
  const Point& normal(int triangle) const { return normals_[static_cast<std::size_t>(triangle)]; }

  struct Nearest {
    int triangle = -1;  // -1 when no triangle lies within the bound
    Point point;
    double distance2 = std::numeric_limits<double>::infinity();
  };
  // The point of the surface nearest p; of equally near triangles, the
  // lowest index. `hint`, a triangle found for a point near p (-1 for none),
  // bounds the search from the start and changes nothing of the answer. A
  // point whose coordinates are not all finite has none.
  Nearest nearest(const Point& p, int hint = -1) const;
  // The same among the triangles that face the way of `direction` (normal .
  // direction > 0) and lie within `within` of p (none, triangle -1, when no
  // such triangle does).
  Nearest nearestFacing(const Point& p, const Point& direction,
                        double within = std::numeric_limits<double>::infinity()) const;
  // Corner k (0 to 2) of a triangle.
  const Point& corner(int triangle, int k) const {
    const std::size_t t = static_cast<std::size_t>(triangle);
    return k == 0 ? a_[t] : k == 1 ? b_[t] : c_[t];
  }

  struct Crossing {
    double t;  // the crossing is p + t d
    int triangle;
  };
  // Every crossing of the line p + t d (d of any length but zero) with a
  // triangle, |t| <= reach, in no particular order; `out` is overwritten. A
  // line through an edge or a corner may cross each triangle that holds it.
  void crossings(const Point& p, const Point& d, double reach, std::vector<Crossing>& out) const;

 private:
  Nearest nearestOf(const Point& p, int hint, const Point* facing, double within) const;

  struct Node {
    double lo[3], hi[3];
    int first, count;  // leaf: a run of order_; inner: count = 0
    int left, right;
  };
  std::vector<Node> nodes_;
  std::vector<int> order_;
  std::vector<Point> a_, b_, c_;  // the corners of each triangle
  std::vector<Point> normals_;

  int buildNode(int first, int count, const std::vector<Point>& centres, int depth);
};

// The point of triangle (a, b, c) nearest p.
Point nearestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c);

}  // namespace Tessary

#endif
