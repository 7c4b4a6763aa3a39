#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/ColorMap.h"
#include "core/MemoryBudget.h"
#include "volume/DistanceLine.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

namespace {

// Twenty single-precision epsilons: the tolerance of the triangle tests and
// the width of the refinement band beyond one step.
constexpr double kEps = 2.384185791015625e-6;

// Reach of the face lists beyond a face's range, in steps. The planes and
// lines are placed in single precision while the lists are computed in
// double: without it a line through a vertex column could fall between the
// faces on either side, see no crossing and flip the sign of a whole column.
constexpr double kListReach = 1e-4;

// First and last list index whose plane origin + index * step meets [lo, hi]
// (widened by kListReach), clipped to 0 .. last; first > last when none does.
inline void coveredRange(double lo, double hi, double origin, double step, long last, long& first,
                         long& end) {
  first = static_cast<long>(std::ceil((lo - origin) / step - kListReach));
  if (first <= 0) first = 0;
  end = static_cast<long>(std::floor((hi - origin) / step + kListReach));
  if (end > last) end = last;
}

// Sign of the exact value of (b - a) x (q - a) in the x-y plane. The
// double-precision value decides when it clears its rounding bound; otherwise
// the six products are summed exactly (products split by fma, sums kept as a
// non-overlapping expansion whose last non-zero term carries the sign).
int orient2d(double ax, double ay, double bx, double by, double qx, double qy) {
  const double left = (bx - ax) * (qy - ay), right = (by - ay) * (qx - ax);
  const double det = left - right;
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (det < -bound) return -1;
  const double factors[6][2] = {{bx, qy}, {-bx, ay}, {-ax, qy}, {-by, qx}, {by, ax}, {ay, qx}};
  double expansion[12];
  int terms = 0;
  auto grow = [&](double q) {
    for (int t = 0; t < terms; ++t) {
      const double sum = q + expansion[t];
      const double bv = sum - q;
      const double err = (q - (sum - bv)) + (expansion[t] - bv);
      expansion[t] = err;
      q = sum;
    }
    expansion[terms++] = q;
  };
  for (const auto& f : factors) {
    const double product = f[0] * f[1];
    grow(std::fma(f[0], f[1], -product));
    grow(product);
  }
  for (int t = terms - 1; t >= 0; --t)
    if (expansion[t] != 0) return expansion[t] > 0 ? 1 : -1;
  return 0;
}

// Side of the point (qx + e, qy + e^2), e an infinitesimal, of the line from
// a to b: never 0 for a proper edge, and opposite for the two faces sharing
// the edge, so a vertical line through an edge or a vertex of the mesh's
// shadow meets exactly one face of each sheet.
int perturbedSide(double ax, double ay, double bx, double by, double qx, double qy) {
  const int s = orient2d(ax, ay, bx, by, qx, qy);
  if (s != 0) return s;
  if (by != ay) return by > ay ? -1 : 1;
  return bx > ax ? 1 : (bx < ax ? -1 : 0);
}

}  // namespace

// ---- Construction and grid ----

bool fittedGridUsable(const Solid& mesh, double ratio, const Solid* mesh2) {
  const float step = static_cast<float>(mesh.average_edge_length() / ratio);
  if (!(step > 0.0f) || !std::isfinite(step)) return false;
  Point lo = mesh.Min_corner(), hi = mesh.Max_corner();
  if (mesh2 != nullptr && mesh2->numVertices() > 0) {
    const Point lo2 = mesh2->Min_corner(), hi2 = mesh2->Max_corner();
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], lo2[a]);
      hi[a] = std::max(hi[a], hi2[a]);
    }
  }
  // No turn makes an extent longer than the box's diagonal. The counts are
  // taken in double so that none can overflow.
  const double perAxis = std::ceil((hi - lo).norm() / static_cast<double>(step)) + 2;
  const double voxels = perAxis * perAxis * perAxis;
  return voxels <= static_cast<double>(std::numeric_limits<long>::max() / sizeof(float));
}

FittedVoxels fittedVoxels(const Solid& mesh, double ratio) {
  FittedVoxels v;
  v.step = static_cast<double>(static_cast<float>(mesh.average_edge_length() / ratio));
  const Point extent = mesh.Max_corner() - mesh.Min_corner();
  v.smallestExtent = std::min({extent.x, extent.y, extent.z});
  return v;
}

double FittedVoxels::ratioLaying(double meanEdge, double across) const {
  const double least = across * meanEdge / smallestExtent;
  if (!(least > 0) || !std::isfinite(least)) return least;
  // Rounded up, so that the ratio printed is one that measures; one more
  // unit in the last digit covers the single-precision step.
  const double unit = std::pow(10.0, std::floor(std::log10(least)) - 2);
  return (std::ceil(least / unit) + 1) * unit;
}

void Volume::startVolume() {
  if (grid.m < 1 || grid.n < 1 || grid.p < 1) {
    char text[160];
    std::snprintf(text, sizeof text, "voxel grid of %ld x %ld x %ld voxels holds none", grid.m,
                  grid.n, grid.p);
    throw GridError(text, mesh);
  }
  const double voxels =
      static_cast<double>(grid.m) * static_cast<double>(grid.n) * static_cast<double>(grid.p);
  const double bytes = voxels * sizeof(float);
  const std::uint64_t memory = physicalMemory();
  if (bytes > static_cast<double>(std::numeric_limits<long>::max()) ||
      (memory > 0 && bytes > static_cast<double>(memory))) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "voxel grid of %ld x %ld x %ld voxels would need about %s of memory", grid.m,
                  grid.n, grid.p, memoryText(bytes).c_str());
    throw GridError(text, mesh);
  }
  SD.resize(grid.m, grid.n, grid.p);
  outside_factor = 10.0;
  std::printf("constructor done\n");
}

Volume::Volume(Solid* mesh_, double ratio_) : mesh(mesh_), ratio(ratio_) {
  set_grid();
  startVolume();
}

Volume::Volume(Solid* mesh_, Solid* mesh2_, double ratio_)
    : mesh(mesh_), mesh2(mesh2_), two_meshes(true), ratio(ratio_) {
  set_grid();
  startVolume();
}

Volume::Volume(Solid* mesh_, double ratio_, Grid3D& g) : grid(g), mesh(mesh_), ratio(ratio_) {
  startVolume();
}

Volume::Volume(Solid* mesh_, double ratio_, int factor)
    : mesh(mesh_), ratio(ratio_), grid_option(1), grid_factor(factor) {
  set_grid();
  startVolume();
}

void Volume::set_grid() {
  std::printf("in set grid\n");
  if (mesh->numVertices() == 0) throw GridError("no voxel grid fits a mesh without vertices", mesh);
  bool first = true;
  auto widen = [&](const Solid* s) {
    for (AVL::TreeIterator<Vertex> it(s->vertices); !it.end(); ++it) {
      const Point& q = it.value()->point;
      if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "no voxel grid fits a mesh whose vertex %d has a coordinate that is not "
                      "finite",
                      it.value()->id);
        throw GridError(text, s);
      }
      if (first) {
        x_min = x_max = q.x;
        y_min = y_max = q.y;
        z_min = z_max = q.z;
        first = false;
        continue;
      }
      x_min = std::min(x_min, q.x);
      x_max = std::max(x_max, q.x);
      y_min = std::min(y_min, q.y);
      y_max = std::max(y_max, q.y);
      z_min = std::min(z_min, q.z);
      z_max = std::max(z_max, q.z);
    }
  };
  widen(mesh);
  if (two_meshes && mesh2 != nullptr) widen(mesh2);
  mean_edge = mesh->average_edge_length();

  double h;
  if (grid_option == 0) {
    h = mean_edge / ratio;
  } else {
    const double smallest = std::min({x_max - x_min, y_max - y_min, z_max - z_min});
    h = (grid_factor + 2) * smallest;
    std::printf("grid step = %lf\n", h);
  }
  const float step = static_cast<float>(h);
  if (!(step > 0.0f) || !std::isfinite(step)) {
    char text[200];
    if (mesh->numEdges() == 0)
      std::snprintf(text, sizeof text, "no voxel grid fits a mesh without edges");
    else
      std::snprintf(text, sizeof text,
                    "no voxel grid fits the mesh: its voxel step (mean edge %g / ratio %g) is "
                    "%g, not a positive single-precision number",
                    mean_edge, ratio, h);
    throw GridError(text, mesh);
  }
  // Voxel counts beyond what a long holds cannot be laid out (nor held).
  const double most = static_cast<double>(std::numeric_limits<long>::max() / 4);
  for (const double extent : {x_max - x_min, y_max - y_min, z_max - z_min}) {
    const double count = std::ceil(extent / static_cast<double>(step)) + 2;
    if (!(count <= most)) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "no voxel grid fits the mesh: an extent of %g at a voxel step of %g "
                    "would need %g voxels on one axis",
                    extent, static_cast<double>(step), count);
      throw GridError(text, mesh);
    }
  }
  grid.dx = grid.dy = grid.dz = step;
  auto axis = [&](double lo, double hi, long& count, float& gmin, float& gmax) {
    count = static_cast<long>(std::ceil((hi - lo) / static_cast<double>(step)) + 2);
    gmin = static_cast<float>(lo - static_cast<double>(step));
    gmax = gmin + static_cast<float>(count - 1) * step;
  };
  axis(x_min, x_max, grid.m, grid.xMin, grid.xMax);
  axis(y_min, y_max, grid.n, grid.yMin, grid.yMax);
  axis(z_min, z_max, grid.p, grid.zMin, grid.zMax);
}

// ---- Face lists ----

void Volume::takeCorners() {
  faceIds.clear();
  corners.clear();
  faceIds.reserve(static_cast<std::size_t>(mesh->numFaces()));
  corners.reserve(3 * static_cast<std::size_t>(mesh->numFaces()));
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    const Face* f = it.value();
    const HalfEdge* h = f->halfedge();
    faceIds.push_back(f->id);
    corners.push_back(h->next()->target()->point);  // P
    corners.push_back(h->target()->point);          // Q
    corners.push_back(h->prev()->target()->point);  // R
  }
}

void Volume::SDalloc(Grid3D& g) {
  const long rows = std::max(grid.m, grid.n);
  x_flag.clear();
  y_flag.clear();
  x_cross.clear();
  y_cross.clear();
  level_x.clear();
  level_y.clear();
  ribbons.assign(static_cast<std::size_t>(std::max(grid.p, 0L)), std::vector<int>());
  ribbons_loc.assign(static_cast<std::size_t>(std::max(rows, 0L)), std::vector<int>());
  takeCorners();
  std::printf("about to set ribbons\n");
  set_ribbons(g);
  std::printf("ribbons set\n");
}

void Volume::set_ribbons(Grid3D& g) {
  const long levels = std::min<long>(g.p, static_cast<long>(ribbons.size()));
  for (long k = 0; k < levels; ++k) ribbons[k].clear();
  const std::size_t F = faceIds.size();
  for (std::size_t f = 0; f < F; ++f) {
    const Point* c = &corners[3 * f];
    const double lo = std::min({c[0].z, c[1].z, c[2].z});
    const double hi = std::max({c[0].z, c[1].z, c[2].z});
    long first, last;
    coveredRange(lo, hi, g.zMin, g.dz, levels - 1, first, last);
    for (long k = first; k <= last; ++k) ribbons[k].push_back(static_cast<int>(f));
  }
}

void Volume::set_ribbons_loc(Grid3D& g, int level, int axis) {
  const int c = axis == 0 ? 0 : 1;
  const double origin = axis == 0 ? g.xMin : g.yMin;
  const double step = axis == 0 ? g.dx : g.dy;
  const long lists = std::min<long>(std::max(g.m, g.n), static_cast<long>(ribbons_loc.size()));
  const long last = std::min<long>((axis == 0 ? g.m : g.n) - 1, lists - 1);
  for (long r = 0; r < lists; ++r) ribbons_loc[r].clear();
  if (level < 0 || level >= static_cast<long>(ribbons.size())) return;
  for (int f : ribbons[level]) {
    const Point* q = &corners[3 * static_cast<std::size_t>(f)];
    const double lo = std::min({q[0][c], q[1][c], q[2][c]});
    const double hi = std::max({q[0][c], q[1][c], q[2][c]});
    long first, end;
    coveredRange(lo, hi, origin, step, last, first, end);
    for (long r = first; r <= end; ++r) ribbons_loc[r].push_back(f);
  }
}

void Volume::SDrelease() {
  std::vector<int>().swap(x_flag);
  std::vector<int>().swap(y_flag);
  std::vector<double>().swap(x_cross);
  std::vector<double>().swap(y_cross);
  std::vector<double>().swap(level_x);
  std::vector<double>().swap(level_y);
  std::vector<std::vector<int>>().swap(ribbons);
  std::vector<std::vector<int>>().swap(ribbons_loc);
  std::vector<int>().swap(faceIds);
  std::vector<Point>().swap(corners);
}

// ---- Signed distance ----

std::vector<std::vector<double>> Volume::columnCrossings(Grid3D& g) const {
  std::vector<std::vector<double>> columns(
      static_cast<std::size_t>(std::max(g.m, 0L) * std::max(g.n, 0L)));
  auto at = [](long index, float step, float origin) {
    return static_cast<double>(static_cast<float>(static_cast<float>(index) * step + origin));
  };
  for (std::size_t f = 0; f < faceIds.size(); ++f) {
    const Point& P = corners[3 * f];
    const Point& Q = corners[3 * f + 1];
    const Point& R = corners[3 * f + 2];
    // One column beyond the face's shadow on each side: the exact test below
    // decides, the range only has to hold every column it may accept.
    long i0 = static_cast<long>(std::floor((std::min({P.x, Q.x, R.x}) - g.xMin) / g.dx)) - 1;
    long i1 = static_cast<long>(std::ceil((std::max({P.x, Q.x, R.x}) - g.xMin) / g.dx)) + 1;
    long j0 = static_cast<long>(std::floor((std::min({P.y, Q.y, R.y}) - g.yMin) / g.dy)) - 1;
    long j1 = static_cast<long>(std::ceil((std::max({P.y, Q.y, R.y}) - g.yMin) / g.dy)) + 1;
    i0 = std::max(i0, 0L);
    j0 = std::max(j0, 0L);
    i1 = std::min(i1, g.m - 1);
    j1 = std::min(j1, g.n - 1);
    const Point normal = (Q - P) ^ (R - P);
    const double zLo = std::min({P.z, Q.z, R.z}), zHi = std::max({P.z, Q.z, R.z});
    for (long i = i0; i <= i1; ++i) {
      const double x = at(i, g.dx, g.xMin);
      for (long j = j0; j <= j1; ++j) {
        const double y = at(j, g.dy, g.yMin);
        const int s = perturbedSide(P.x, P.y, Q.x, Q.y, x, y);
        if (s == 0 || perturbedSide(Q.x, Q.y, R.x, R.y, x, y) != s ||
            perturbedSide(R.x, R.y, P.x, P.y, x, y) != s)
          continue;
        double z = P.z - (normal.x * (x - P.x) + normal.y * (y - P.y)) / normal.z;
        // A face standing almost on edge: its height there is within its range.
        if (!(z >= zLo)) z = std::isnan(z) ? (zLo + zHi) / 2 : zLo;
        if (z > zHi) z = zHi;
        columns[static_cast<std::size_t>(j * g.m + i)].push_back(z);
      }
    }
  }
  for (std::vector<double>& c : columns) std::sort(c.begin(), c.end());
  return columns;
}

void Volume::Signed_distance(floatArray3D& vol, Grid3D& g) {
  const double outsideValue = outside_factor * static_cast<double>(g.dx);
  const float outsideStored = static_cast<float>(-outsideValue);
  // The sign of every voxel: whether it lies strictly inside the mesh, by the
  // parity of the mesh's crossings with the vertical line through it. The
  // in-slice scan lines give the distances, but their parity fails where a
  // slice only touches the mesh (the planes next to the grid's border run
  // through the extreme vertices) or a line runs through a vertex or along a
  // face, and one wrong parity turns a whole row or column.
  const std::vector<std::vector<double>> columns = columnCrossings(g);
  for (long k = 0; k < g.p; ++k) {
    const float z = static_cast<float>(k) * g.dz + g.zMin;
    level_x.clear();
    level_y.clear();

    // Pass 1: rows along x give distances along x (and a provisional sign).
    set_ribbons_loc(g, static_cast<int>(k), 1);
    for (long j = 0; j < g.n; ++j) {
      const double y = static_cast<float>(static_cast<float>(j) * g.dy + g.yMin);
      int c = compute_x_intersection_points(y, z, x_cross, x_flag);
      if (c % 2 == 1) {
        std::printf("odd x-inters, level %i\n", static_cast<int>(k));
        --c;
      }
      for (int t = 0; t < c; ++t) {
        level_x.push_back(x_cross[t]);
        level_y.push_back(y);
      }
      for (long i = 0; i < g.m; ++i) {
        if (c == 0) {
          vol(i, j, k) = outsideStored;
          continue;
        }
        const double x = static_cast<float>(static_cast<float>(i) * g.dx + g.xMin);
        double d = std::fabs(x - x_cross[0]);
        int r = 0;
        for (int t = 0; t < c; ++t) {
          d = std::min(d, std::fabs(x - x_cross[t]));
          if (x_cross[t] > x) ++r;
        }
        vol(i, j, k) = static_cast<float>(r % 2 == 1 ? d : -d);
      }
    }

    // Pass 2: columns along y; decides the sign of every voxel.
    set_ribbons_loc(g, static_cast<int>(k), 0);
    for (long i = 0; i < g.m; ++i) {
      const double x = static_cast<float>(static_cast<float>(i) * g.dx + g.xMin);
      int c = compute_y_intersection_points(x, z, y_cross, y_flag);
      if (c % 2 == 1) {
        std::printf("odd y-inters, level %i\n", static_cast<int>(k));
        for (int t = 0; t < c; ++t) std::printf("%lf\n", y_cross[t]);
        --c;
      }
      for (int t = 0; t < c; ++t) {
        level_x.push_back(x);
        level_y.push_back(y_cross[t]);
      }
      for (long j = 0; j < g.n; ++j) {
        const double a = std::fabs(static_cast<double>(vol(i, j, k)));
        if (c == 0) {
          vol(i, j, k) = static_cast<float>(-a);
          continue;
        }
        const double y = static_cast<float>(static_cast<float>(j) * g.dy + g.yMin);
        double d = a == outsideValue ? std::fabs(y - y_cross[0]) : a;
        int r = 0;
        for (int t = 0; t < c; ++t) {
          d = std::min(d, std::fabs(y - y_cross[t]));
          if (y_cross[t] > y && y_flag[t] == 0) ++r;
        }
        vol(i, j, k) = static_cast<float>(r % 2 == 1 ? d : -d);
      }
    }

    // Pass 3: voxels within about a step of the contour take the in-slice
    // distance to the nearest crossing of the slice.
    if (level_x.empty()) continue;
    const double band = static_cast<double>(g.dx) + kEps;
    const std::size_t T = level_x.size();
    for (long i = 0; i < g.m; ++i) {
      const double x = static_cast<float>(static_cast<float>(i) * g.dx + g.xMin);
      for (long j = 0; j < g.n; ++j) {
        const float v = vol(i, j, k);
        const double a = std::fabs(static_cast<double>(v));
        if (!(a < band)) continue;
        const double y = static_cast<float>(static_cast<float>(j) * g.dy + g.yMin);
        // sqrt is monotone and correctly rounded: one root of the smallest
        // square gives the smallest root.
        double d2 = HUGE_VAL;
        for (std::size_t t = 0; t < T; ++t) {
          const double ex = x - level_x[t], ey = y - level_y[t];
          d2 = std::min(d2, ex * ex + ey * ey);
        }
        const double d = std::min(a, std::sqrt(d2));
        if (a > d) vol(i, j, k) = static_cast<float>(v < 0 ? -d : d);
      }
    }
  }
  for (long k = 0; k < g.p; ++k) {
    const double z = static_cast<float>(static_cast<float>(k) * g.dz + g.zMin);
    for (long j = 0; j < g.n; ++j)
      for (long i = 0; i < g.m; ++i) {
        const std::vector<double>& c = columns[static_cast<std::size_t>(j * g.m + i)];
        // Inside by the crossings above it and by those at or above it: a
        // voxel on the surface itself counts as outside.
        const auto above = c.end() - std::upper_bound(c.begin(), c.end(), z);
        const auto atOrAbove = c.end() - std::lower_bound(c.begin(), c.end(), z);
        const bool inside = above % 2 == 1 && atOrAbove % 2 == 1;
        const float a = std::fabs(vol(i, j, k));
        vol(i, j, k) = inside ? a : -a;
      }
  }
}

// ---- Scan-line crossings ----

int Volume::compute_x_intersection_points(double y, double z, std::vector<double>& xs,
                                          std::vector<int>& flags) {
  return scanLineCrossings(0, y, z, xs, flags);
}

int Volume::compute_y_intersection_points(double x, double z, std::vector<double>& ys,
                                          std::vector<int>& flags) {
  return scanLineCrossings(1, x, z, ys, flags);
}

int Volume::scanLineCrossings(int along, double u, double z, std::vector<double>& out,
                              std::vector<int>& flags) {
  const float offset = along == 0 ? static_cast<float>((u - grid.yMin) / grid.dy)
                                  : static_cast<float>((u - grid.xMin) / grid.dx);
  const int row = round_to_int(offset);
  if (row < 0 || row >= static_cast<long>(ribbons_loc.size())) return 0;
  const std::vector<int>& list = ribbons_loc[row];
  int c = 0;
  for (int f : list) {
    const Point* q = &corners[3 * static_cast<std::size_t>(f)];
    const Point& P = q[0];
    const Point& Q = q[1];
    const Point& R = q[2];
    double w;
    Point H;
    if (along == 0) {
      w = x_triangle_point(P, Q, R, u, z);
      H = Point(w, u, z);
    } else {
      w = y_triangle_point(P, Q, R, u, z);
      H = Point(u, w, z);
    }
    const double e = std::min({(R - P).norm(), (Q - P).norm(), (Q - R).norm()});
    const bool accepted = in_plane ? equal_area(P, Q, R, H) : hit;
    if (!accepted) continue;
    bool duplicate = false;
    for (int t = 0; t < c; ++t)
      if (std::fabs(w - out[t]) < 1e-5 * e) {
        std::printf("x flag = 0\n");
        duplicate = true;
      }
    if (duplicate) continue;
    if (static_cast<std::size_t>(c) >= out.size()) {
      out.resize(static_cast<std::size_t>(c) + 1);
      flags.resize(static_cast<std::size_t>(c) + 1);
    }
    out[c] = w;
    flags[c] = in_plane ? 1 : 0;
    ++c;
    if (in_plane) {
      if (along == 0)
        std::printf("x in_plane at z = %lf, y = %lf, ints = %i\n", z, u, c);
      else
        std::printf("x in_plane at z = %lf, x = %lf, ints = %i\n", z, u, c);
    }
  }
  return c;
}

namespace {

// The line along axis `a` (0 x, 1 y) through (u in the other horizontal
// axis, z) against the plane of triangle PQR; `o` is that other axis.
double trianglePoint(const Point& P, const Point& Q, const Point& R, int a, int o, double u,
                     double z, bool& inPlane, bool& hit) {
  const Point E = Q - P, F = R - P, G = Q - R;
  const double av = u - P[o], b = z - P.z;
  double s = 0, t = 0;
  inPlane = false;
  if (std::fabs(E.z) > kEps) {
    const double d = F[o] - F.z * E[o] / E.z;
    if (std::fabs(d) <= kEps) {
      inPlane = true;
    } else {
      t = (av - b * E[o] / E.z) / d;
      s = (b - t * F.z) / E.z;
    }
  } else if (std::fabs(F.z) > kEps) {
    t = b / F.z;
    if (std::fabs(E[o]) > kEps)
      s = (av - t * F[o]) / E[o];
    else
      inPlane = true;
  } else {
    inPlane = true;
  }
  if (!inPlane) {
    hit = s >= 0 && t >= 0 && s + t <= 1.000002384185791;
    return P[a] + s * E[a] + t * F[a];
  }
  // Parallel to the line: the midpoint of the chord at the line's level.
  const bool byZ = std::fabs(E[a] * F.z - E.z * F[a]) > kEps;
  const int lc = byZ ? 2 : o;
  const double lambda = byZ ? z : u;
  auto spans = [&](const Point& U, const Point& W) {
    return (U[lc] <= lambda && lambda <= W[lc]) || (W[lc] <= lambda && lambda <= U[lc]);
  };
  auto at = [&](const Point& A, const Point& D) { return A[a] + (lambda - A[lc]) * D[a] / D[lc]; };
  if (!spans(P, Q)) return (at(R, G) + at(P, F)) / 2;
  if (std::fabs(E[lc]) > kEps) {
    const double x1 = at(P, E);
    const double x2 = spans(P, R) && std::fabs(F[lc]) > kEps ? at(P, F) : at(R, G);
    return (x1 + x2) / 2;
  }
  return (P[a] + Q[a]) / 2;
}

}  // namespace

double Volume::x_triangle_point(Point P, Point Q, Point R, double y, double z) {
  return trianglePoint(P, Q, R, 0, 1, y, z, in_plane, hit);
}

double Volume::y_triangle_point(Point P, Point Q, Point R, double x, double z) {
  return trianglePoint(P, Q, R, 1, 0, x, z, in_plane, hit);
}

bool Volume::equal_area(Point P1, Point P2, Point P3, Point H) {
  const double A = ((P2 - P1) ^ (P3 - P1)).norm();
  const double S1 = ((H - P2) ^ (H - P3)).norm();
  const double S2 = ((H - P3) ^ (H - P1)).norm();
  const double S3 = ((H - P2) ^ (H - P1)).norm();
  return A - (S1 + (S2 + S3)) == 0;
}

// ---- Deepest point ----

namespace {

// Squared distance from p to triangle abc (closest point by the regions of
// the triangle's vertices, edges and face).
double pointTriangle2(const Point& p, const Point& a, const Point& b, const Point& c) {
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  if (d1 <= 0 && d2 <= 0) return ap * ap;
  const Point bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0 && d4 <= d3) return bp * bp;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    const Point e = p - (a + ab * (d1 / (d1 - d3)));
    return e * e;
  }
  const Point cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0 && d5 <= d6) return cp * cp;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    const Point e = p - (a + ac * (d2 / (d2 - d6)));
    return e * e;
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const Point e = p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    return e * e;
  }
  const double sum = va + vb + vc;
  if (!(sum > 0)) return std::min({ap * ap, bp * bp, cp * cp});  // a sliver
  const Point e = p - (a + ab * (vb / sum) + ac * (vc / sum));
  return e * e;
}

}  // namespace

void Volume::Signed_distance_3D(floatArray3D& vol, Grid3D& g) {
  const long m = g.m, n = g.n, p = g.p;
  const std::size_t faceCount = corners.size() / 3;
  if (m <= 0 || n <= 0 || p <= 0 || faceCount == 0) return;
  const std::size_t total =
      static_cast<std::size_t>(m) * static_cast<std::size_t>(n) * static_cast<std::size_t>(p);
  auto index = [&](long i, long j, long k) {
    return static_cast<std::size_t>((k * n + j) * m + i);
  };
  auto pointOf = [&](long i, long j, long k) {
    return Point(g.xMin + static_cast<float>(i) * g.dx, g.yMin + static_cast<float>(j) * g.dy,
                 g.zMin + static_cast<float>(k) * g.dz);
  };
  auto faceDistance2 = [&](const Point& q, long f) {
    const Point* c = &corners[3 * static_cast<std::size_t>(f)];
    return pointTriangle2(q, c[0], c[1], c[2]);
  };
  // The band: every voxel within a voxel diagonal of a face takes its exact
  // distance to the nearest face (that face's box, so widened, holds it).
  const double margin =
      std::sqrt(static_cast<double>(g.dx) * g.dx + static_cast<double>(g.dy) * g.dy +
                static_cast<double>(g.dz) * g.dz);
  std::vector<double> d2(total, HUGE_VAL);
  std::vector<long> nearest(total, -1);
  auto range = [&](double lo, double hi, float origin, float step, long count, long& a, long& b) {
    a = std::max(0L, static_cast<long>(std::ceil((lo - margin - origin) / step)));
    b = std::min(count - 1, static_cast<long>(std::floor((hi + margin - origin) / step)));
  };
  for (std::size_t f = 0; f < faceCount; ++f) {
    const Point* c = &corners[3 * f];
    long lo[3], hi[3];
    const float origins[3] = {g.xMin, g.yMin, g.zMin};
    const float steps[3] = {g.dx, g.dy, g.dz};
    const long counts[3] = {m, n, p};
    bool empty = false;
    for (int a = 0; a < 3; ++a) {
      const double low = std::min({c[0][a], c[1][a], c[2][a]});
      const double high = std::max({c[0][a], c[1][a], c[2][a]});
      if (!std::isfinite(low) || !std::isfinite(high)) empty = true;
      if (empty) break;
      range(low, high, origins[a], steps[a], counts[a], lo[a], hi[a]);
      if (lo[a] > hi[a]) empty = true;
    }
    if (empty) continue;
    for (long k = lo[2]; k <= hi[2]; ++k)
      for (long j = lo[1]; j <= hi[1]; ++j)
        for (long i = lo[0]; i <= hi[0]; ++i) {
          const std::size_t at = index(i, j, k);
          const double e = faceDistance2(pointOf(i, j, k), static_cast<long>(f));
          if (e < d2[at]) {
            d2[at] = e;
            nearest[at] = static_cast<long>(f);
          }
        }
  }
  // A voxel farther than the margin from the faces whose boxes hold it may be
  // nearer to another face: only those within it are sure.
  for (std::size_t at = 0; at < total; ++at)
    if (d2[at] > margin * margin) {
      d2[at] = HUGE_VAL;
      nearest[at] = -1;
    }
  // Beyond the band: the nearest face of the band voxel q minimising
  // d(q)^2 + |p - q|^2 (a feature transform, the distance transform carrying
  // its sources along), then the better face of any neighbour's.
  std::vector<double> squared(d2), line, out;
  std::vector<long> feature(nearest), from, carried;
  std::vector<long> v;
  std::vector<double> z;
  const long sizes[3] = {m, n, p};
  const double steps[3] = {g.dx, g.dy, g.dz};
  const std::size_t strides[3] = {1, static_cast<std::size_t>(m),
                                  static_cast<std::size_t>(m) * static_cast<std::size_t>(n)};
  for (int axis = 0; axis < 3; ++axis) {
    const long count = sizes[axis];
    line.resize(static_cast<std::size_t>(count));
    out.resize(static_cast<std::size_t>(count));
    from.resize(static_cast<std::size_t>(count));
    carried.resize(static_cast<std::size_t>(count));
    for (std::size_t start = 0; start < total; ++start) {
      if ((start / strides[axis]) % static_cast<std::size_t>(count) != 0) continue;
      for (long q = 0; q < count; ++q) {
        line[q] = squared[start + q * strides[axis]];
        carried[q] = feature[start + q * strides[axis]];
      }
      distanceLine(line.data(), out.data(), count, steps[axis] * steps[axis], v, z, from.data());
      for (long q = 0; q < count; ++q) {
        squared[start + q * strides[axis]] = out[q];
        feature[start + q * strides[axis]] = from[q] >= 0 ? carried[from[q]] : -1;
      }
    }
  }
  for (long k = 0; k < p; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < m; ++i) {
        const std::size_t at = index(i, j, k);
        if (nearest[at] < 0 && feature[at] >= 0)
          d2[at] = faceDistance2(pointOf(i, j, k), feature[at]);
      }
  // One sweep each way through the grid: each voxel beyond the band tries the
  // faces of its 26 neighbours.
  for (int sweep = 0; sweep < 2; ++sweep)
    for (std::size_t step = 0; step < total; ++step) {
      const std::size_t at = sweep == 0 ? step : total - 1 - step;
      if (nearest[at] >= 0) continue;
      const long i = static_cast<long>(at % static_cast<std::size_t>(m));
      const long j =
          static_cast<long>((at / static_cast<std::size_t>(m)) % static_cast<std::size_t>(n));
      const long k =
          static_cast<long>(at / (static_cast<std::size_t>(m) * static_cast<std::size_t>(n)));
      const Point q = pointOf(i, j, k);
      for (long c = std::max(0L, k - 1); c <= std::min(p - 1, k + 1); ++c)
        for (long b = std::max(0L, j - 1); b <= std::min(n - 1, j + 1); ++b)
          for (long a = std::max(0L, i - 1); a <= std::min(m - 1, i + 1); ++a) {
            const long f = feature[index(a, b, c)];
            if (f < 0 || f == feature[at]) continue;
            const double e = faceDistance2(q, f);
            if (e < d2[at]) {
              d2[at] = e;
              feature[at] = f;
            }
          }
    }
  for (long k = 0; k < p; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < m; ++i) {
        const double e = d2[index(i, j, k)];
        if (!(e < HUGE_VAL)) continue;
        const float d = static_cast<float>(std::sqrt(e));
        vol(i, j, k) = vol(i, j, k) > 0 ? d : -d;
      }
}

Point Volume::findMaxSD(bool weighted) {
  // A surface thinner than a few voxel steps may leave every voxel of the
  // fitted grid outside it; the grid is then halved over the same box until
  // a voxel lies inside, so the point found is inside and deepest within one
  // step of the grid that found it. The finest grid tried holds no more than
  // a 256-cube's voxels.
  const double finest = 256.0 * 256.0 * 256.0;
  for (;;) {
    Point best;
    found_inside = deepestVoxel(weighted, best);
    if (found_inside) return best;
    const double voxels = static_cast<double>(2 * grid.m - 1) *
                          static_cast<double>(2 * grid.n - 1) * static_cast<double>(2 * grid.p - 1);
    if (voxels > finest) return Point(0, 0, 0);
    grid.m = 2 * grid.m - 1;
    grid.n = 2 * grid.n - 1;
    grid.p = 2 * grid.p - 1;
    grid.dx *= 0.5f;
    grid.dy *= 0.5f;
    grid.dz *= 0.5f;
    SD.resize(grid.m, grid.n, grid.p);
  }
}

bool Volume::deepestVoxel(bool weighted, Point& best) {
  best = Point(0, 0, 0);
  double bestScore = 0;
  std::printf("m = %li, n = %li, p = %li, dx = %lf\n", grid.m, grid.n, grid.p,
              static_cast<double>(grid.dx));
  SDalloc(grid);
  Signed_distance(SD, grid);
  std::printf("first signed distance computed\n");
  // The in-slice distance is no depth: a voxel over a wide, almost level part
  // of the surface is far from the slice's contour yet close to the surface.
  // The voxel searched for is the inside one farthest from the mesh in 3-D.
  // The distance to the nearest voxel that is not inside bounds that depth
  // from above, and from below within a voxel's half diagonal, so only the
  // voxels whose bound reaches the best depth found need the exact distance.
  const std::vector<Point> faces = corners;
  SDrelease();
  std::printf("release\n");
  const long m = grid.m, n = grid.n, p = grid.p;
  if (m <= 0 || n <= 0 || p <= 0) return false;
  const std::size_t total = static_cast<std::size_t>(m * n * p);
  auto index = [&](long i, long j, long k) {
    return static_cast<std::size_t>((k * n + j) * m + i);
  };
  std::vector<double> bound(total), line, out;
  for (long k = 0; k < p; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < m; ++i) bound[index(i, j, k)] = SD(i, j, k) > 0 ? HUGE_VAL : 0.0;
  std::vector<long> v;
  std::vector<double> z;
  const long sizes[3] = {m, n, p};
  const double steps[3] = {grid.dx, grid.dy, grid.dz};
  const std::size_t strides[3] = {1, static_cast<std::size_t>(m), static_cast<std::size_t>(m * n)};
  for (int axis = 0; axis < 3; ++axis) {
    const long count = sizes[axis];
    line.resize(static_cast<std::size_t>(count));
    out.resize(static_cast<std::size_t>(count));
    for (std::size_t start = 0; start < total; ++start) {
      // Lines start where the axis index is 0.
      if ((start / strides[axis]) % static_cast<std::size_t>(count) != 0) continue;
      for (long q = 0; q < count; ++q) line[q] = bound[start + q * strides[axis]];
      distanceLine(line.data(), out.data(), count, steps[axis] * steps[axis], v, z);
      for (long q = 0; q < count; ++q) bound[start + q * strides[axis]] = out[q];
    }
  }

  const Point c = mesh->center_mass();
  const double dx = grid.dx, dy = grid.dy, dz = grid.dz;
  const double e = 0.01 * std::sqrt(dx * dx + dy * dy + dz * dz);
  struct Candidate {
    double bound;
    std::size_t at;
    long i, j, k;
    double weight;
  };
  std::vector<Candidate> candidates;
  auto pointOf = [&](long i, long j, long k) {
    return Point(grid.xMin + static_cast<float>(i) * grid.dx,
                 grid.yMin + static_cast<float>(j) * grid.dy,
                 grid.zMin + static_cast<float>(k) * grid.dz);
  };
  for (long i = 1; i < m; ++i)
    for (long j = 1; j < n; ++j)
      for (long k = 1; k < p; ++k) {
        const std::size_t at = index(i, j, k);
        if (!(bound[at] > 0)) continue;
        const double w = weighted ? (pointOf(i, j, k) - c).norm() + e : 1.0;
        candidates.push_back({std::sqrt(bound[at]) / w, candidates.size(), i, j, k, w});
      }
  // Largest bound first; among equal bounds the scan order (i, then j, then k).
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return a.bound > b.bound || (a.bound == b.bound && a.at < b.at);
  });
  std::size_t bestAt = 0;
  for (const Candidate& cand : candidates) {
    if (cand.bound < bestScore) break;
    const Point q = pointOf(cand.i, cand.j, cand.k);
    double d2 = HUGE_VAL;
    for (std::size_t f = 0; f + 2 < faces.size(); f += 3)
      d2 = std::min(d2, pointTriangle2(q, faces[f], faces[f + 1], faces[f + 2]));
    const double s = std::sqrt(d2) / cand.weight;
    if (s > bestScore || (s == bestScore && s > 0 && cand.at < bestAt)) {
      bestScore = s;
      bestAt = cand.at;
      best = q;
    }
  }
  return bestScore > 0;
}

// ---- Enclosed volume ----

double Volume::square_area(double a, double b, double c, double d) {
  const double v[4] = {a, b, c, d};
  int inside = 0, outside = 0;
  bool in[4];
  for (int q = 0; q < 4; ++q) {
    in[q] = v[q] >= 0;
    if (in[q]) ++inside;
    if (v[q] < 0) ++outside;
  }
  if (inside + outside != 4) return 0.5;
  if (inside == 4) return 1.0;
  if (inside == 0) return 0.0;
  auto V = [&](int q) { return v[(q + 4) % 4]; };
  for (int q = 0; q < 4; ++q) {
    const double A = V(q), B = V(q + 1), C = V(q + 2), D = V(q - 1);
    const double aA = std::fabs(A), aB = std::fabs(B), aC = std::fabs(C), aD = std::fabs(D);
    const bool iA = in[q], iB = in[(q + 1) % 4], iC = in[(q + 2) % 4];
    if (inside == 1 && iA) return 0.5 * A / (A + aB) * A / (A + aD);
    if (inside == 3 && !iA) return 1.0 - 0.5 * aA / (aB + aA) * aA / (aD + aA);
    if (inside == 2 && iA && iB) return 0.5 * (A / (A + aD) + B / (B + aC));
    if (inside == 2 && iA && iC)
      return 0.5 * (A / (A + aB) * A / (A + aD) + C / (C + aD) * C / (C + aB));
  }
  return 0.5;
}

void Volume::faceFractions(floatArray3D& vol, int i, int j, int k, double* f) {
  auto v = [&](int a, int b, int c) { return static_cast<double>(vol(a, b, c)); };
  const int i0 = i - 1, j0 = j - 1, k0 = k - 1;
  f[0] = square_area(v(i0, j0, k0), v(i0, j, k0), v(i0, j, k), v(i0, j0, k));
  f[1] = square_area(v(i, j0, k0), v(i, j, k0), v(i, j, k), v(i, j0, k));
  f[2] = square_area(v(i0, j0, k0), v(i, j0, k0), v(i, j0, k), v(i0, j0, k));
  f[3] = square_area(v(i0, j, k0), v(i, j, k0), v(i, j, k), v(i0, j, k));
  f[4] = square_area(v(i0, j0, k0), v(i, j0, k0), v(i, j, k0), v(i0, j, k0));
  f[5] = square_area(v(i0, j0, k), v(i, j0, k), v(i, j, k), v(i0, j, k));
}

double Volume::cube_vol(floatArray3D& vol, int i, int j, int k, double h) {
  double f[6];
  faceFractions(vol, i, j, k, f);
  double sum = 0;
  for (double x : f) sum += h * h * x;
  return h * sum / 6;
}

bool Volume::positive_cube(floatArray3D& vol, int i, int j, int k) {
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c)
        if (vol(i - a, j - b, k - c) < 0) return false;
  return true;
}

bool Volume::mixed_cube(floatArray3D& vol, int i, int j, int k) {
  bool negative = false, other = false;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b)
      for (int c = 0; c < 2; ++c) {
        if (vol(i - a, j - b, k - c) < 0)
          negative = true;
        else
          other = true;
      }
  return negative && other;
}

double Volume::findVolume() {
  std::printf("m = %li, n = %li, p = %li, dx = %lf\n", grid.m, grid.n, grid.p,
              static_cast<double>(grid.dx));
  SDalloc(grid);
  Signed_distance(SD, grid);
  SDrelease();
  std::printf("first signed distance computed\n");
  const bool cubic = grid.dx == grid.dy && grid.dx == grid.dz;
  const float cell = grid.dx * grid.dy * grid.dz;
  double total = 0;
  int surface = 0;
  for (int i = 1; i < grid.m; ++i)
    for (int j = 1; j < grid.n; ++j)
      for (int k = 1; k < grid.p; ++k) {
        if (positive_cube(SD, i, j, k)) {
          total += cell;
        } else if (mixed_cube(SD, i, j, k)) {
          if (cubic) {
            total += cube_vol(SD, i, j, k, grid.dx);
          } else {
            double f[6];
            faceFractions(SD, i, j, k, f);
            total += static_cast<double>(cell) * (f[0] + f[1] + f[2] + f[3] + f[4] + f[5]) / 6;
          }
          ++surface;
        }
      }
  std::printf("done %i\n", surface);
  return total;
}

double Volume::median(int count, double* values) { return ::median(count, values); }

void Volume::medianFilter(floatArray3D& vol) { MedianFilter(vol); }

}  // namespace Tessary
