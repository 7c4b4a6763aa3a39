/*
 * Builds a binary tree of axis-aligned boxes over triangles and lists the triangles a segment may
 * meet. The build pads one box per face, then splits the face order recursively at the median
 * centre, so that a leaf owns a contiguous range of that order. A query descends from node 0 with
 * its own stack and tests node boxes, then face boxes. The answer rests on boxes alone, so the
 * caller still has to test the triangles themselves.
 */
#include "curves/FaceBoxTree.h"

#include <algorithm>
#include <cmath>

namespace Tessary {

namespace {

constexpr int kLeafSize = 4;

// Whether the segment p + t (q - p), 0 <= t <= 1, meets the box.
bool segmentMeetsBox(const double* p, const double* d, const double* lo, const double* hi) {
  // The interval t0 to t1 is the part of the segment inside the slabs handled so far. From 0 with
  // direction 10, a slab from 2 to 4 leaves 0.2 to 0.4.
  double t0 = 0.0, t1 = 1.0;
  for (int a = 0; a < 3; ++a) {
    // A segment parallel to the slab has no crossing to divide for; it must already lie between
    // the bounds.
    if (d[a] == 0.0) {
      if (!(p[a] >= lo[a] && p[a] <= hi[a])) return false;
      continue;
    }
    double u = (lo[a] - p[a]) / d[a], v = (hi[a] - p[a]) / d[a];
    if (u > v) std::swap(u, v);
    if (u > t0) t0 = u;
    if (v < t1) t1 = v;
    if (!(t0 <= t1)) return false;
  }
  return true;
}

}  // namespace

void FaceBoxTree::build(const std::vector<Point>& positions, const std::vector<int>& corners,
                        double relative, double absolute) {
  const int count = static_cast<int>(corners.size() / 3);
  nodes_.clear();
  order_.resize(static_cast<std::size_t>(count));
  boxes_.assign(6 * static_cast<std::size_t>(count), 0.0);
  std::vector<double> centres(3 * static_cast<std::size_t>(count));
  for (int f = 0; f < count; ++f) {
    double* box = &boxes_[6 * static_cast<std::size_t>(f)];
    for (int a = 0; a < 3; ++a) {
      box[a] = HUGE_VAL;
      box[3 + a] = -HUGE_VAL;
    }
    for (int c = 0; c < 3; ++c) {
      const Point& p = positions[corners[3 * f + c]];
      for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], p[a]);
        box[3 + a] = std::max(box[3 + a], p[a]);
      }
    }
    const double extent = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    // With relative 0.01, absolute 0.001 and extent 10, each side moves out by 0.101. The padding
    // also gives thickness to a triangle lying flat in an axis plane.
    const double margin = relative * extent + absolute;
    for (int a = 0; a < 3; ++a) {
      centres[3 * f + a] = 0.5 * (box[a] + box[3 + a]);
      box[a] -= margin;
      box[3 + a] += margin;
    }
    order_[f] = f;
  }
  if (count > 0) {
    nodes_.reserve(2 * static_cast<std::size_t>(count / kLeafSize + 1));
    buildNode(0, count, centres);
  }
}

int FaceBoxTree::buildNode(int first, int count, std::vector<double>& centres) {
  const int index = static_cast<int>(nodes_.size());
  // The slot is taken before the recursion, which puts the root at 0. The node is filled in a
  // local and stored last, because the children's push_back may move the array.
  nodes_.push_back(Node());
  Node node;
  double clo[3], chi[3];
  for (int a = 0; a < 3; ++a) {
    node.lo[a] = clo[a] = HUGE_VAL;
    node.hi[a] = chi[a] = -HUGE_VAL;
  }
  for (int i = first; i < first + count; ++i) {
    const int f = order_[i];
    const double* box = &boxes_[6 * static_cast<std::size_t>(f)];
    for (int a = 0; a < 3; ++a) {
      node.lo[a] = std::min(node.lo[a], box[a]);
      node.hi[a] = std::max(node.hi[a], box[3 + a]);
      clo[a] = std::min(clo[a], centres[3 * f + a]);
      chi[a] = std::max(chi[a], centres[3 * f + a]);
    }
  }
  node.first = first;
  node.count = count;
  node.left = node.right = -1;
  if (count > kLeafSize) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (chi[a] - clo[a] > chi[axis] - clo[axis]) axis = a;
    // Splitting by count, 9 into 4 and 5, leaves neither half empty even when all centres
    // coincide, so the recursion ends.
    const int half = count / 2;
    std::nth_element(order_.begin() + first, order_.begin() + first + half,
                     order_.begin() + first + count,
                     [&](int u, int v) { return centres[3 * u + axis] < centres[3 * v + axis]; });
    // A zero count marks an inner node for the query.
    node.count = 0;
    node.left = buildNode(first, half, centres);
    node.right = buildNode(first + half, count - half, centres);
  }
  nodes_[index] = node;
  return index;
}

void FaceBoxTree::segmentCandidates(const Point& p, const Point& q, std::vector<int>& out) const {
  out.clear();
  if (nodes_.empty()) return;
  const double from[3] = {p.x, p.y, p.z};
  const double d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(from[a]) || !std::isfinite(d[a])) return;
  // Halving keeps the depth near 30 for an int count, and each level leaves at most one waiting
  // sibling, so 64 entries suffice.
  int stack[64];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[stack[--top]];
    if (!segmentMeetsBox(from, d, node.lo, node.hi)) continue;
    if (node.count > 0) {
      for (int i = node.first; i < node.first + node.count; ++i) {
        const int f = order_[i];
        const double* box = &boxes_[6 * static_cast<std::size_t>(f)];
        if (segmentMeetsBox(from, d, box, box + 3)) out.push_back(f);
      }
    } else {
      stack[top++] = node.left;
      stack[top++] = node.right;
    }
  }
  // Ascending face numbers make the answer independent of how the tree split the faces.
  std::sort(out.begin(), out.end());
}

}  // namespace Tessary
