// Curve sets as mesh vertices, and the builders that fill a set in memory.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/AVL.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "mesh/MeshBuilder.h"

namespace Tessary {

namespace {

// Carries points between curve sets and mesh vertices, and fills curve sets from lines, rows,
// single contours or a sphere mesh. Points are held as floats by level, contour and position;
// flattened in that order, the k-th point from 0 pairs with vertex id k + 1, and attribute values
// follow the same order. Reading a set scatters its points over the vertices, and writing gathers
// them back first, so ids must not change in between. The mesh reader and the line and row
// builders set counts, arrays, box and header ranges together, while edits to single points or
// contours leave box and ranges to be recomputed.
struct Box {
  float min[3];
  float max[3];
};

// Component-wise bounds of the points a and b, as floats.
Box boxOf(const Point& a, const Point& b) {
  Box box;
  for (int k = 0; k < 3; ++k) {
    // Narrowing comes before comparing, so the box bounds are the same floats that set_point
    // stores for these points.
    const float u = static_cast<float>(a[k]), v = static_cast<float>(b[k]);
    box.min[k] = std::min(u, v);
    box.max[k] = std::max(u, v);
  }
  return box;
}

}  // namespace

Point ucfmesh::point(int level, int contour, int i) const {
  return Point(x_data[level][contour][i], y_data[level][contour][i], z_data[level][contour][i]);
}

// Stores the coordinates as floats. The box and the header ranges are not touched, so a caller
// that moves points out of the old extent has to refresh them, as set_header_from_points does.
void ucfmesh::set_point(int level, int contour, int i, const Point& p) {
  x_data[level][contour][i] = static_cast<float>(p.x);
  y_data[level][contour][i] = static_cast<float>(p.y);
  z_data[level][contour][i] = static_cast<float>(p.z);
}

// Flattens the set by level, then contour, then point. The other methods rely on this order to
// match points with vertex ids, so it must stay the same as in reset_ucf_points. The total is used
// just to reserve space; the per-contour counts decide what is copied.
std::vector<Point> ucfmesh::all_points() const {
  std::vector<Point> points;
  points.reserve(total_points > 0 ? static_cast<size_t>(total_points) : 0);
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c]; ++i) points.push_back(point(l, c, i));
  return points;
}

// ---- The set as a mesh ----

void ucfmesh::read_ucf(const char* path) {
  readAsWritten(path);
  recountPoints();
  const std::vector<Point> points = all_points();
  const long long n = static_cast<long long>(points.size());
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (const Point& p : points) {
    sx += p.x;
    sy += p.y;
    sz += p.z;
  }
  // Without points there is no mean: the spare vertices go to the origin.
  const Point mean = n > 0 ? Point(sx / n, sy / n, sz / n) : Point();

  // Finds the smallest g from 2 up for which 4^(g + 1), which is 4 bw^2 with bw = 2^g, is at least
  // n. For 100 points, 64 is too small and 256 is enough, so g is 3 and bw is 8; 64 points or
  // fewer stay at bw 4.
  int g = 2;
  while (n > (1LL << (2 * (g + 1)))) ++g;
  bw = 1 << g;
  generate_regular_sphere(bw, 0, 0);
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    // Ids start at 1 and the point list at 0. Vertices beyond the n points all share the mean, so
    // they stay amid the curve instead of keeping their place on the sphere.
    v->point = (v->id >= 1 && v->id <= n) ? points[static_cast<size_t>(v->id - 1)] : mean;
  }
}

// Copies vertex positions back into the curves, the inverse of the assignment in read_ucf. The
// list starts from the current points, so a point whose id has no vertex keeps its coordinates,
// and vertices with ids beyond the point count are ignored.
void ucfmesh::reset_ucf_points() {
  std::vector<Point> points = all_points();
  const long long n = static_cast<long long>(points.size());
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (v->id >= 1 && v->id <= n) points[static_cast<size_t>(v->id - 1)] = v->point;
  }
  // k runs through the same nested loops as all_points, so each value returns to the slot it came
  // from.
  size_t k = 0;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c]; ++i) set_point(l, c, i, points[k++]);
}

// The curves are refreshed from the vertices before printing; without that step the file would
// hold the coordinates from before the mesh was changed. The header ranges are written as they
// stand, not recomputed.
void ucfmesh::write_ucf(const char* path) {
  reset_ucf_points();
  print(path);
}

namespace {

// What a missing grid vertex is told: the bandwidth that asks for it.
std::string onGrid(int bandwidth) {
  return ": it is not resampled on the regular sphere of bandwidth " + std::to_string(bandwidth);
}

}  // namespace

void ucfmesh::read_regular_mesh(const char* path, int bandwidth) {
  // The reader has said why a file it refuses cannot be used.
  if (!read(path, false, 0, 0)) endRun(1);
  if (bandwidth < 1) throw std::out_of_range("read_regular_mesh: bandwidth below 1");
  // The grid is checked against the mesh in 64 bits before 4 bw^2 is formed
  // in int or anything is allocated for it.
  const long long gridVertices = 4LL * bandwidth * bandwidth;
  // A grid of bandwidth b has 2b rings of 2b points, so bandwidth 8 needs 256 vertices. When there
  // are too few, the message names the last id the grid asks for.
  if (gridVertices > numVertices())
    throw std::out_of_range(std::string("read_regular_mesh: ") + path + " has no vertex " +
                            std::to_string(gridVertices) + onGrid(bandwidth));
  const int L = 2 * bandwidth;
  clearCurves();
  levels = L;
  // Each ring becomes a level with one contour: bandwidth 4 gives 8 levels of 8 points, 64 in all.
  total_points = L * L;
  contour_num.assign(static_cast<size_t>(L), 1);
  point_num.assign(static_cast<size_t>(L), std::vector<int>(1, L));
  x_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));
  y_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));
  z_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));

  // Vertices 1..L^2 in id order; the poles of a closed sphere come after.
  std::vector<const Vertex*> ring(static_cast<size_t>(L) * L, nullptr);
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    // The vertex with id k goes to slot k - 1, whatever order the tree yields; if an id came
    // twice, the first vertex met would keep the slot.
    if (v->id >= 1 && v->id <= total_points && !ring[v->id - 1]) ring[v->id - 1] = v;
  }
  // Enough vertices in number does not prove that the ids run from 1 without gaps, so each slot is
  // checked before the loops below dereference it.
  for (size_t k = 0; k < ring.size(); ++k) {
    if (!ring[k])
      throw std::out_of_range(std::string("read_regular_mesh: ") + path + " has no vertex " +
                              std::to_string(k + 1) + onGrid(bandwidth));
  }

  // The extents start from a real vertex, not from zero, so a mesh lying away from the origin does
  // not get a box stretched to it. The ring has at least four entries here, since the bandwidth is
  // at least 1.
  const Point first = ring[0]->point;
  float lo[3] = {static_cast<float>(first.x), static_cast<float>(first.y),
                 static_cast<float>(first.z)};
  float hi[3] = {lo[0], lo[1], lo[2]};
  for (int i = 0; i < L; ++i) {
    std::vector<float>& xs = x_data[i][0];
    std::vector<float>& ys = y_data[i][0];
    std::vector<float>& zs = z_data[i][0];
    xs.resize(static_cast<size_t>(L));
    ys.resize(static_cast<size_t>(L));
    zs.resize(static_cast<size_t>(L));
    for (int j = 0; j < L; ++j) {
      // Point j of ring i has id i * L + j + 1: with L = 8, id 20 is point 3 of ring 2, both
      // counted from 0.
      const Point& p = ring[static_cast<size_t>(i) * L + j]->point;
      const float v[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                          static_cast<float>(p.z)};
      xs[j] = v[0];
      ys[j] = v[1];
      zs[j] = v[2];
      for (int k = 0; k < 3; ++k) {
        if (v[k] > hi[k]) hi[k] = v[k];
        if (v[k] < lo[k]) lo[k] = v[k];
      }
    }
  }
  max_x = hi[0];
  max_y = hi[1];
  max_z = hi[2];
  min_x = lo[0];
  min_y = lo[1];
  min_z = lo[2];
  xrange = {min_x, max_x};
  yrange = {min_y, max_y};
  zrange = {min_z, max_z};
  width = height = L;
}

// Lists the triangles between neighbouring rings as 1-based vertex ids, without looking at
// coordinates. The length of the first ring stands for all of them, and each level counts as one
// ring. An odd length is rounded down to an even m, because columns are taken in pairs. The result
// has 2m triangles for each pair of rings: two rings of 8 give 16. Fewer than two levels give
// none.
int ucfmesh::reg_faces(std::vector<int>& A, std::vector<int>& B, std::vector<int>& C) const {
  A.clear();
  B.clear();
  C.clear();
  const int n0 = (levels > 0 && contour_num[0] > 0) ? point_num[0][0] : 0;
  const int m = n0 - n0 % 2;
  for (int i = 0; i + 1 < levels; ++i) {
    // d and e are the numbers of ids before ring i and ring i + 1, so these offsets hold only if
    // the vertices were numbered with m points per ring.
    const int d = i * m, e = d + m;
    for (int j = 0; j < m / 2; ++j) {
      const bool last = j == m / 2 - 1;
      // The last pair wraps to the start of its ring, which closes the band. With m = 8, i = 0 and
      // j = 3, the lower corners are 7, 8, 1 and the upper ones 15, 16, 9.
      const int L0 = d + 2 * j + 1, L1 = L0 + 1, L2 = last ? d + 1 : L0 + 2;
      const int U0 = e + 2 * j + 1, U1 = U0 + 1, U2 = last ? e + 1 : U0 + 2;
      // Even bands fan their four triangles around U1, odd bands around L1. U1 of an even band is
      // L1 of the next one, so the diagonals of both meet in that vertex. Neighbouring triangles
      // run along their shared edge in opposite directions, which keeps the orientation
      // consistent; a change in corner order must preserve this.
      const int even[4][3] = {{L0, L1, U1}, {L0, U1, U0}, {L1, L2, U1}, {L2, U2, U1}};
      const int odd[4][3] = {{L0, L1, U0}, {L1, U1, U0}, {L1, L2, U2}, {L1, U2, U1}};
      const int(*tri)[3] = i % 2 == 0 ? even : odd;
      for (int t = 0; t < 4; ++t) {
        A.push_back(tri[t][0]);
        B.push_back(tri[t][1]);
        C.push_back(tri[t][2]);
      }
    }
  }
  return static_cast<int>(A.size());
}

void ucfmesh::mesh_from_regular(const char* path, bool with_attribute) {
  Read_contours(path, with_attribute);
  // The faces join ring i to ring i + 1: a set of fewer than two rings makes
  // no face, and a mesh of none is no surface.
  if (levels < 2)
    Tessary::refuseInput("%s has %d level%s: a mesh needs at least two\n", path, levels,
                         levels == 1 ? "" : "s");
  // The faces join ring i to ring i + 1 by position: rings of other lengths
  // would join points of other places.
  requireEvenLevels(path);
  const int n0 = (levels > 0 && contour_num[0] > 0) ? point_num[0][0] : 0;
  // With an odd ring length the last point of each contour is left out, matching the rounding in
  // reg_faces. Rings of 9 give ids 1 to 8 and 9 to 16, exactly the offsets the faces use.
  const int r = n0 % 2;

  // Filled in id order, so the vertex with id k is made[k - 1]; corner depends on this.
  std::vector<Vertex*> made;
  MeshBuilder builder(*this);
  int id = 1;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c] - r; ++i, ++id) {
        Vertex* v = builder.vertex(id, point(l, c, i));
        made.push_back(v);
      }
  std::printf("I get thru vertices\n");
  std::fflush(stdout);

  std::vector<int> A, B, C;
  const int count = reg_faces(A, B, C);
  std::printf("I get thru faces\n");
  std::fflush(stdout);
  // Turns a 1-based id from reg_faces into its vertex. The ids are computed from the first ring
  // alone, so shorter later rings can make them run past the vertices created; that throws instead
  // of reading outside the array.
  const auto corner = [&](int k) {
    if (k < 1 || static_cast<size_t>(k) > made.size())
      throw TopologyException("mesh_from_regular: the rings of " + std::string(path) +
                              " are not all as long as the first");
    return made[static_cast<size_t>(k) - 1];
  };
  for (int f = 0; f < count; ++f) builder.face(corner(A[f]), corner(B[f]), corner(C[f]), f + 1);
  builder.finish();
  for (Vertex* v : made) v->id2 = v->id;
  labelBoundaryEdges();
  std::printf("I get creating faces\n");
  std::fflush(stdout);
}

// ---- Builders ----

void ucfmesh::initialize_line(int n, Point p0, Point p1) {
  if (n < 0) throw std::out_of_range("initialize_line: negative point count");
  std::vector<Point> points(static_cast<size_t>(n));
  // One point is p0 alone: there is no step to take towards p1.
  const double steps = n > 1 ? n - 1 : 1;
  for (int k = 0; k < n; ++k)
    points[k] = Point(p0.x + (p1.x - p0.x) * k / steps, p0.y + (p1.y - p0.y) * k / steps,
                      p0.z + (p1.z - p0.z) * k / steps);
  initialize_curve(n, points.data());
  // Replaces the box that initialize_curve has just set. The two differ for a single point, where
  // that box would hold p0 alone, and for none, where it would sit at the origin.
  const Box box = boxOf(p0, p1);
  max_x = box.max[0];
  max_y = box.max[1];
  max_z = box.max[2];
  min_x = box.min[0];
  min_y = box.min[1];
  min_z = box.min[2];
  xrange = {min_x, max_x};
  yrange = {min_y, max_y};
  zrange = {min_z, max_z};
}

void ucfmesh::initialize_curve(int n, const Point* pts) {
  if (n < 0) throw std::out_of_range("initialize_curve: negative point count");
  // The cast just fits the row-pointer parameter: the overload copies from the rows and does not
  // write through them.
  Point* row = const_cast<Point*>(pts);
  initialize_curve(n, 1, &row);
  width = height = 1;
}

// Builds L levels of one contour each from L row pointers, each to at least n points. The
// coordinates are copied as floats, so the caller keeps its rows.
void ucfmesh::initialize_curve(int n, int L, Point* const* rows) {
  if (n < 0 || L < 0) throw std::out_of_range("initialize_curve: negative count");
  clearCurves();
  levels = L;
  total_points = n * L;
  contour_num.assign(static_cast<size_t>(L), 1);
  point_num.assign(static_cast<size_t>(L), std::vector<int>(1, n));
  x_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));
  y_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));
  z_data.assign(static_cast<size_t>(L), std::vector<std::vector<float>>(1));
  for (int l = 0; l < L; ++l) {
    x_data[l][0].resize(static_cast<size_t>(n));
    y_data[l][0].resize(static_cast<size_t>(n));
    z_data[l][0].resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) set_point(l, 0, i, rows[l][i]);
  }
  // The box spans the first and last point of the first row only.
  const Box box = (L > 0 && n > 0) ? boxOf(rows[0][0], rows[0][n - 1]) : boxOf(Point(), Point());
  max_x = box.max[0];
  max_y = box.max[1];
  max_z = box.max[2];
  min_x = box.min[0];
  min_y = box.min[1];
  min_z = box.min[2];
  xrange = {min_x, max_x};
  yrange = {min_y, max_y};
  zrange = {min_z, max_z};
  width = height = L;
}

// Appends a contour at the end of a level, copying n values from each coordinate array. Missing
// values count as 0 when the set has an attribute; without one, values is ignored. The box and
// header ranges stay as they were, so set_header_from_points is the step to run after the last
// contour.
void ucfmesh::add_contour(int level, int n, const float* xs, const float* ys, const float* zs,
                          const float* values) {
  if (level < 0) throw std::out_of_range("add_contour: negative level");
  if (n < 0) throw std::out_of_range("add_contour: negative point count");
  // This runs before the new contour is counted, as the insert position is the sum of the existing
  // counts. With levels of 3 and 4 points, adding 2 points to level 0 puts their values at 3 and 4
  // and moves those of level 1 on to start at 5.
  if (has_attribute && attribute != nullptr) {
    // The contour ends its level: its values go after every point of the
    // levels up to it.
    size_t at = 0;
    for (int l = 0; l < levels && l <= level; ++l)
      for (int c = 0; c < contour_num[l]; ++c) at += static_cast<size_t>(point_num[l][c]);
    // A lent array stays the caller's: the set takes a copy of its own.
    if (!owns_attribute || attribute != ownedAttribute_.data()) take_attribute(attributeValues());
    const auto where = ownedAttribute_.begin() + static_cast<std::ptrdiff_t>(at);
    if (values)
      ownedAttribute_.insert(where, values, values + n);
    else
      ownedAttribute_.insert(where, static_cast<size_t>(n), 0.0f);
    // Inserting may move the vector's storage, so the pointer is taken afresh.
    attribute = ownedAttribute_.data();
  }
  // A level past the end also creates those before it, empty: adding to level 4 of a set of 2
  // leaves levels 2 and 3 without contours, and print skips them.
  if (level >= levels) {
    levels = level + 1;
    contour_num.resize(static_cast<size_t>(levels), 0);
    point_num.resize(static_cast<size_t>(levels));
    x_data.resize(static_cast<size_t>(levels));
    y_data.resize(static_cast<size_t>(levels));
    z_data.resize(static_cast<size_t>(levels));
  }
  point_num[level].push_back(n);
  x_data[level].emplace_back(xs, xs + n);
  y_data[level].emplace_back(ys, ys + n);
  z_data[level].emplace_back(zs, zs + n);
  ++contour_num[level];
  total_points += n;
}

// Copies coordinates into contours the destination already has; a longer contour there keeps its
// remaining points. Attribute, box and header ranges are not copied.
void ucfmesh::copy_ucf(ucfmesh& dst) const {
  for (int l = 0; l < levels; ++l) {
    for (int c = 0; c < contour_num[l]; ++c) {
      const int n = point_num[l][c];
      if (n <= 0) continue;
      // The whole set is checked before anything is written, so a throw leaves the destination
      // unchanged. The order of the tests matters: each index is proved valid before the next test
      // uses it.
      if (l >= dst.levels || c >= dst.contour_num[l] || dst.point_num[l][c] < n)
        throw std::out_of_range("copy_ucf: the destination lacks contour " + std::to_string(c) +
                                " of level " + std::to_string(l));
    }
  }
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c]; ++i) {
        dst.x_data[l][c][i] = x_data[l][c][i];
        dst.y_data[l][c][i] = y_data[l][c][i];
        dst.z_data[l][c][i] = z_data[l][c][i];
      }
  dst.total_points = total_points;
}

// Reverses the points inside each contour; contours and levels keep their places. Attribute values
// turn with their points: for contours of 3 and 2 points, values 1 2 3 4 5 become 3 2 1 5 4. This
// is done on a separate vector that the set then takes, so a lent array is not reordered.
void ucfmesh::reverse_order() {
  std::vector<float> values = attributeValues();
  size_t offset = 0;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c) {
      std::reverse(x_data[l][c].begin(), x_data[l][c].end());
      std::reverse(y_data[l][c].begin(), y_data[l][c].end());
      std::reverse(z_data[l][c].begin(), z_data[l][c].end());
      const size_t n = static_cast<size_t>(point_num[l][c]);
      if (!values.empty() && offset + n <= values.size())
        std::reverse(values.begin() + static_cast<std::ptrdiff_t>(offset),
                     values.begin() + static_cast<std::ptrdiff_t>(offset + n));
      // The offset advances even when a contour's values were not reversed, so later contours
      // still line up with theirs.
      offset += n;
    }
  if (has_attribute && attribute != nullptr) take_attribute(std::move(values));
}

// Recomputes the box and header ranges from all points, for use after points were moved or
// contours added. A set without points gets zeros throughout.
void ucfmesh::set_header_from_points() {
  bool any = false;
  float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      for (int i = 0; i < point_num[l][c]; ++i) {
        const float v[3] = {x_data[l][c][i], y_data[l][c][i], z_data[l][c][i]};
        for (int k = 0; k < 3; ++k) {
          // The first point sets both bounds whatever the initial zeros are: x values from 5 to 9
          // give a range of 5 to 9, not 0 to 9.
          if (!any || v[k] < lo[k]) lo[k] = v[k];
          if (!any || v[k] > hi[k]) hi[k] = v[k];
        }
        any = true;
      }
  min_x = lo[0];
  min_y = lo[1];
  min_z = lo[2];
  max_x = hi[0];
  max_y = hi[1];
  max_z = hi[2];
  xrange = {min_x, max_x};
  yrange = {min_y, max_y};
  zrange = {min_z, max_z};
  width = height = levels;
}

}  // namespace Tessary
