/*
 * Answers nearest-point and line-crossing queries over a mesh's triangles through a tree of
 * bounding boxes. triangleTable flattens the mesh into positions and corner indices; the
 * constructor copies the corners out, derives normals and centres, and lets buildNode halve the
 * triangles recursively. The tree never moves the triangles themselves, only their indices in
 * order_, of which each leaf owns a contiguous range. Queries start at node 0, keep their own
 * stack and change nothing in the tree. Triangle numbers in results are positions in the table,
 * not face ids of the mesh.
 */
#include "meshproc/TriangleTree.h"

#include <algorithm>
#include <cmath>

#include "core/FlatCross.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

constexpr int kLeafSize = 4;
// Halving the count at each level bounds the depth by log2 of it; the bound
// only guards against positions that are not numbers.
constexpr int kMostDepth = 64;
// A line that meets a triangle within this share of its barycentric range
// past an edge crosses it, so that a line through a shared edge is never
// let through between its two triangles.
constexpr double kEdgeSlack = 1e-9;

// Squared distance from p to the box, 0 inside it. For a box from 0 to 1 on each axis and p = (3,
// 0.5, 0.5), only x counts: 2 * 2 = 4.
double boxDistance2(const Point& p, const double* lo, const double* hi) {
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double v = p[a];
    const double below = lo[a] - v;
    const double above = v - hi[a];
    if (below > 0.0) sum += below * below;
    if (above > 0.0) sum += above * above;
  }
  return sum;
}

// Whether the line p + t d, |t| <= reach, meets the box.
bool lineMeetsBox(const Point& p, const Point& d, double reach, const double* lo,
                  const double* hi) {
  // The interval [t0, t1] of the line is cut down by each pair of box planes in turn. From (-1,
  // 0.5, 0.5) along (1, 0, 0), the unit box leaves [1, 2]; with a reach of 0.5, t1 stays below 1
  // and the box is missed.
  double t0 = -reach, t1 = reach;
  for (int a = 0; a < 3; ++a) {
    const double pa = p[a], da = d[a];
    // A line parallel to these planes is never cut by them, so it is either between them all along
    // or outside; dividing by da would give no usable range.
    if (da == 0.0) {
      if (!(pa >= lo[a] && pa <= hi[a])) return false;
      continue;
    }
    double u = (lo[a] - pa) / da, v = (hi[a] - pa) / da;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (!(t0 <= t1)) return false;
  }
  return true;
}

// Queries turn other points away first: a coordinate that is not a number fails both tests in
// boxDistance2, so it would add no distance and boxes would go unpruned.
bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

TriangleTable triangleTable(Solid& mesh) {
  TriangleTable table;
  const FlatMesh flat(mesh, FlatMesh::kFaces);
  table.positions.reserve(static_cast<std::size_t>(flat.size()));
  for (const Vertex* v : flat.vertex) table.positions.push_back(v->point);
  table.corners.reserve(flat.corner.size());
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int* c = &flat.corner[3 * static_cast<std::size_t>(f)];
    // Dropping a face closes the gap, so later triangles get lower numbers than their faces have
    // in flat.
    if (c[0] < 0 || c[1] < 0 || c[2] < 0) continue;
    table.corners.insert(table.corners.end(), c, c + 3);
  }
  return table;
}

Point nearestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  // The Voronoi regions of the corners, then of the edges, then the inside.
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Point bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0.0 && d4 <= d3) return b;
  // vc, vb and va are the unscaled barycentric weights of c, b and a; one that is not positive
  // puts p on or beyond the opposite edge. With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p =
  // (1,-1,0), d1 = 4, d3 = -12 and vc = -64, so the answer lies 4 / 16 along ab, at (1,0,0).
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
  const Point cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double sum = va + vb + vc;
  // A triangle of no area whose regions all failed: its nearest corner.
  if (!(sum > 0.0)) {
    const double da = ap * ap, db = bp * bp, dc = cp * cp;
    return da <= db && da <= dc ? a : (db <= dc ? b : c);
  }
  // Inside the triangle the weights give the foot of the perpendicular. For the same corners and p
  // = (1,1,5), va = 128 and vb = vc = 64, so both shares are 0.25 and the point is (1,1,0); the
  // height drops out.
  return a + ab * (vb / sum) + ac * (vc / sum);
}

TriangleTree::TriangleTree(const TriangleTable& table) {
  const int count = table.triangleCount();
  a_.resize(static_cast<std::size_t>(count));
  b_.resize(a_.size());
  c_.resize(a_.size());
  normals_.resize(a_.size());
  order_.resize(a_.size());
  std::vector<Point> centres(a_.size());
  for (int f = 0; f < count; ++f) {
    const std::size_t k = static_cast<std::size_t>(f);
    a_[k] = table.positions[static_cast<std::size_t>(table.corners[3 * k])];
    b_[k] = table.positions[static_cast<std::size_t>(table.corners[3 * k + 1])];
    c_[k] = table.positions[static_cast<std::size_t>(table.corners[3 * k + 2])];
    const Point e1 = b_[k] - a_[k], e2 = c_[k] - a_[k];
    const Point n = e1 ^ e2;
    // A flat triangle has no usable normal. The zero vector makes its dot product with any
    // direction 0, which keeps it out of nearestFacing while nearest can still return it.
    normals_[k] = crossIsFlat(e1, e2, n) ? Point(0, 0, 0) : n / n.norm();
    centres[k] = (a_[k] + b_[k] + c_[k]) / 3.0;
    order_[k] = f;
  }
  if (count > 0) {
    // An estimate, not a bound: 20 triangles make 15 nodes against 12 reserved, and the vector
    // then grows.
    nodes_.reserve(2 * static_cast<std::size_t>(count / kLeafSize + 1));
    buildNode(0, count, centres, 0);
  }
}

// Builds the subtree over order_[first, first + count) and returns its index. The slot is taken
// before the children are built, which puts the root at 0, but the node is filled in a local and
// stored last, because the recursive calls can reallocate nodes_ and leave a reference dangling.
int TriangleTree::buildNode(int first, int count, const std::vector<Point>& centres, int depth) {
  const int index = static_cast<int>(nodes_.size());
  nodes_.push_back(Node());
  Node node;
  double clo[3], chi[3];
  for (int a = 0; a < 3; ++a) {
    // The box starts inside out, so the first corner sets both of its sides.
    node.lo[a] = clo[a] = HUGE_VAL;
    node.hi[a] = chi[a] = -HUGE_VAL;
  }
  for (int i = first; i < first + count; ++i) {
    const std::size_t f = static_cast<std::size_t>(order_[static_cast<std::size_t>(i)]);
    for (const Point* q : {&a_[f], &b_[f], &c_[f]}) {
      for (int a = 0; a < 3; ++a) {
        node.lo[a] = std::min(node.lo[a], (*q)[a]);
        node.hi[a] = std::max(node.hi[a], (*q)[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      clo[a] = std::min(clo[a], centres[f][a]);
      chi[a] = std::max(chi[a], centres[f][a]);
    }
  }
  node.first = first;
  node.count = count;
  node.left = node.right = -1;
  if (count > kLeafSize && depth < kMostDepth) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (chi[a] - clo[a] > chi[axis] - clo[axis]) axis = a;
    // Splitting by count rather than at a coordinate keeps both halves non-empty even when all
    // centres coincide.
    const int half = count / 2;
    std::nth_element(order_.begin() + first, order_.begin() + first + half,
                     order_.begin() + first + count, [&](int u, int v) {
                       const double cu = centres[static_cast<std::size_t>(u)][axis];
                       const double cv = centres[static_cast<std::size_t>(v)][axis];
                       // Equal centres are ordered by index, so which triangles go to which half
                       // does not depend on how nth_element treats ties.
                       return cu < cv || (cu == cv && u < v);
                     });
    // A zero count marks an inner node; both queries tell leaves apart by it.
    node.count = 0;
    node.left = buildNode(first, half, centres, depth + 1);
    node.right = buildNode(first + half, count - half, centres, depth + 1);
  }
  nodes_[static_cast<std::size_t>(index)] = node;
  return index;
}

TriangleTree::Nearest TriangleTree::nearest(const Point& p, int hint) const {
  return nearestOf(p, hint, nullptr, std::numeric_limits<double>::infinity());
}

TriangleTree::Nearest TriangleTree::nearestFacing(const Point& p, const Point& direction,
                                                  double within) const {
  // No hint is passed: a hinted triangle facing away would shrink the search radius and could hide
  // the nearest one that does face the direction.
  return nearestOf(p, -1, &direction, within);
}

TriangleTree::Nearest TriangleTree::nearestOf(const Point& p, int hint, const Point* facing,
                                              double within) const {
  Nearest best;
  if (nodes_.empty() || !finitePoint(p) || !(within >= 0.0)) return best;
  // Nothing farther than `within` is looked at.
  best.distance2 = within * within;
  // The hint's own distance: a box farther than it holds nothing nearer, and
  // one as far is still searched, so that ties keep the lowest index.
  if (hint >= 0 && hint < triangleCount()) {
    const std::size_t k = static_cast<std::size_t>(hint);
    const Point d = p - nearestOnTriangle(p, a_[k], b_[k], c_[k]);
    // Only the bound is taken from the hint. best.triangle stays unset, and the search meets the
    // hinted triangle again at an equal distance.
    best.distance2 = std::min(best.distance2, d * d);
  }
  // A walk down the tree keeps at most one sibling a level waiting.
  int stack[2 * kMostDepth + 2];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[static_cast<std::size_t>(stack[--top])];
    if (boxDistance2(p, node.lo, node.hi) > best.distance2) continue;
    if (node.count > 0) {
      for (int i = node.first; i < node.first + node.count; ++i) {
        const int f = order_[static_cast<std::size_t>(i)];
        const std::size_t k = static_cast<std::size_t>(f);
        if (facing && !(normals_[k] * *facing > 0.0)) continue;
        const Point q = nearestOnTriangle(p, a_[k], b_[k], c_[k]);
        const Point d = p - q;
        const double d2 = d * d;
        // While no triangle is set, one exactly at the bound is accepted: with within = 2, a
        // triangle at distance 2 gives 4 == 4 and counts.
        if (d2 < best.distance2 ||
            (d2 == best.distance2 && (best.triangle < 0 || f < best.triangle))) {
          best.distance2 = d2;
          best.triangle = f;
          best.point = q;
        }
      }
      continue;
    }
    // The nearer child is searched first, so that the farther one is often
    // passed over.
    const Node& left = nodes_[static_cast<std::size_t>(node.left)];
    const Node& right = nodes_[static_cast<std::size_t>(node.right)];
    const double dl = boxDistance2(p, left.lo, left.hi);
    const double dr = boxDistance2(p, right.lo, right.hi);
    // The stack is last in, first out, so the child pushed second is the one searched next.
    if (dl <= dr) {
      stack[top++] = node.right;
      stack[top++] = node.left;
    } else {
      stack[top++] = node.left;
      stack[top++] = node.right;
    }
  }
  // Without a hit distance2 still holds the search bound, which must not be read as a distance
  // found.
  if (best.triangle < 0) best.distance2 = std::numeric_limits<double>::infinity();
  return best;
}

// Collects the crossings with |t| <= reach on both sides of p, in tree order, not sorted by t.
// Since t counts lengths of d, a plane 4 away along d = (0,0,2) gives t = 2. A line through a
// shared edge can report both triangles.
void TriangleTree::crossings(const Point& p, const Point& d, double reach,
                             std::vector<Crossing>& out) const {
  out.clear();
  if (nodes_.empty() || !finitePoint(p) || !finitePoint(d) || !(d * d > 0.0)) return;
  int stack[2 * kMostDepth + 2];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes_[static_cast<std::size_t>(stack[--top])];
    if (!lineMeetsBox(p, d, reach, node.lo, node.hi)) continue;
    if (node.count == 0) {
      stack[top++] = node.left;
      stack[top++] = node.right;
      continue;
    }
    for (int i = node.first; i < node.first + node.count; ++i) {
      const int f = order_[static_cast<std::size_t>(i)];
      const std::size_t k = static_cast<std::size_t>(f);
      const Point e1 = b_[k] - a_[k], e2 = c_[k] - a_[k];
      const Point pv = d ^ e2;
      const double det = e1 * pv;
      // A line along the triangle's plane crosses it nowhere.
      if (!(std::fabs(det) > 1e-12 * e1.norm() * e2.norm() * d.norm())) continue;
      const double inv = 1.0 / det;
      const Point tv = p - a_[k];
      // u, v and t solve p + t d = a + u e1 + v e2; inside the triangle u and v are at least 0 and
      // sum to at most 1.
      const double u = (tv * pv) * inv;
      if (u < -kEdgeSlack || u > 1.0 + kEdgeSlack) continue;
      const Point qv = tv ^ e1;
      const double v = (d * qv) * inv;
      if (v < -kEdgeSlack || u + v > 1.0 + kEdgeSlack) continue;
      const double t = (e2 * qv) * inv;
      if (std::fabs(t) <= reach) out.push_back({t, f});
    }
  }
}

}  // namespace Tessary
