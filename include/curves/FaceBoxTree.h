#ifndef GYRANT_CURVES_FACEBOXTREE_H
#define GYRANT_CURVES_FACEBOXTREE_H

#include <vector>

#include "core/Point.h"

namespace Tessary {

// Boxes round the triangles of a surface, held in a binary tree, to find the
// few triangles a segment may meet without testing every one.
//
// Triangles are given by index into a table (three corner indices each into
// a table of positions). Each triangle's box is widened by `relative` times
// its own largest extent plus `absolute`, so a triangle that a crossing test
// with tolerances accepts is among the candidates as long as the margins
// exceed those tolerances; the caller then runs its own exact test on the
// candidates. Candidates come back in ascending triangle index, so a caller
// that keeps the first of equal results gets the same one as a plain scan.
class FaceBoxTree {
 public:
  void build(const std::vector<Point>& positions, const std::vector<int>& corners, double relative,
             double absolute);
  bool empty() const { return nodes_.empty(); }
  // Triangles whose box the segment from p to q meets, ascending; `out` is
  // overwritten. A segment with a coordinate that is not a number meets none.
  void segmentCandidates(const Point& p, const Point& q, std::vector<int>& out) const;

 private:
  struct Node {
    double lo[3], hi[3];
    int first, count;  // leaf: a run of order_; inner: count = 0
    int left, right;
  };
  std::vector<Node> nodes_;
  std::vector<int> order_;
  std::vector<double> boxes_;  // six values a triangle: lo xyz, hi xyz

  int buildNode(int first, int count, std::vector<double>& centres);
};

}  // namespace Tessary

#endif
