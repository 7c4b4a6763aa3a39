#include "curves/SkullCurveMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/DenseArrays.h"
#include "meshproc/DiscreteCurvature.h"
#include "volume/Convolution3D.h"

namespace Tessary {

namespace {

// The curve of the set, contour 0 of level 0 (std::out_of_range without one).
int curvePointCount(const ucfmesh& curve) {
  curve.min_corner(0, 0);
  return curve.point_num[0][0];
}

// max(H, 0) of the vertex.
double positiveMean(const Vertex* v) {
  const double h = trait<CurvatureMatrixVertexTrait>(v).mean;
  return h > 0.0 ? h : 0.0;
}

// A face with what the attraction reads of it, taken once: corners in the
// order of segment_cross's coordinates and their curvature weights.
struct FaceRecord {
  Face* face;
  Point corner[3];
  double h[3];
};

// Voxel index of coordinate x along an axis from `low` in steps of `step`,
// with its upper neighbour, both clipped to the axis's `count` voxels.
void voxelPair(double x, float low, float step, long count, long out[2]) {
  const long i0 = static_cast<long>(std::floor((x - static_cast<double>(low)) / step));
  out[0] = std::min(std::max(i0, 0L), count - 1);
  out[1] = std::min(std::max(i0 + 1, 0L), count - 1);
}

bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The eight voxels around p take max(voxel, value).
void raiseAround(floatArray3D& volume, const Grid3D& grid, const Point& p, double value) {
  long i[2], j[2], k[2];
  voxelPair(p.x, grid.xMin, grid.dx, grid.m, i);
  voxelPair(p.y, grid.yMin, grid.dy, grid.n, j);
  voxelPair(p.z, grid.zMin, grid.dz, grid.p, k);
  for (long a : i)
    for (long b : j)
      for (long c : k) {
        float& v = volume(a, b, c);
        v = static_cast<float>(std::max(static_cast<double>(v), value));
      }
}

floatArray3D gridVolume(const Grid3D& grid) {
  floatArray3D volume(grid.m, grid.n, grid.p);
  volume.spacing[0] = grid.dx;
  volume.spacing[1] = grid.dy;
  volume.spacing[2] = grid.dz;
  return volume;
}

// The shifts along one axis, within floor(reach / step) voxels either way,
// that keep the voxels `low` to `high` the raster occupies inside the axis's
// `count` voxels, so that no shift wraps the raster round the grid. Without
// a raster only 0.
struct ShiftRange {
  long from = 0, to = 0;
};
ShiftRange shiftRange(double reach, float step, long count, long low, long high) {
  if (low > high) return {};
  const double r = std::floor(reach / static_cast<double>(step));
  const long most = static_cast<long>(std::max(0.0, std::min(r, static_cast<double>(count))));
  return {-std::min(most, low), std::min(most, count - 1 - high)};
}

// Squared distance from p to the triangle a, b, c (its closest point found
// by the region of the triangle's plane p projects into).
double squaredDistanceToTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  if (d1 <= 0.0 && d2 <= 0.0) return ap * ap;
  const Point bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0.0 && d4 <= d3) return bp * bp;
  const Point cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0.0 && d5 <= d6) return cp * cp;
  auto squared = [&p](const Point& q) { return (p - q) * (p - q); };
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return squared(a + ab * (d1 / (d1 - d3)));
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return squared(a + ac * (d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
    return squared(b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) return std::min({ap * ap, bp * bp, cp * cp});
  return squared(a + ab * (vb / sum) + ac * (vc / sum));
}

// Answers whether points lie within a distance of a surface, from its
// triangles sorted into cubic cells of the given side or of that distance,
// whichever is larger, so that only the 27 cells around a point need be
// looked at.
class SurfaceNearness {
 public:
  SurfaceNearness(const Solid& mesh, double distance, double cell) : distance_(distance) {
    cell_ = std::max(distance, cell);
    if (!(cell_ > 0.0) || !std::isfinite(cell_)) cell_ = 1.0;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      const Face* f = it.value();
      Triangle t{f->cornerPoint(0), f->cornerPoint(1), f->cornerPoint(2)};
      if (!finitePoint(t.a) || !finitePoint(t.b) || !finitePoint(t.c)) continue;
      long lo[3], hi[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = cellOf(std::min({t.a[k], t.b[k], t.c[k]}));
        hi[k] = cellOf(std::max({t.a[k], t.b[k], t.c[k]}));
      }
      // A triangle much larger than a cell is kept with every point, to
      // bound the cells it would fill.
      const int index = static_cast<int>(triangles_.size());
      triangles_.push_back(t);
      if ((hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]) > 4096) {
        everywhere_.push_back(index);
        continue;
      }
      for (long i = lo[0]; i <= hi[0]; ++i)
        for (long j = lo[1]; j <= hi[1]; ++j)
          for (long k = lo[2]; k <= hi[2]; ++k) cells_[key(i, j, k)].push_back(index);
    }
  }

  bool near(const Point& p) const {
    if (!finitePoint(p)) return false;
    const double most = distance_ * distance_;
    auto within = [&](int index) {
      const Triangle& t = triangles_[static_cast<std::size_t>(index)];
      return squaredDistanceToTriangle(p, t.a, t.b, t.c) <= most;
    };
    for (int index : everywhere_)
      if (within(index)) return true;
    const long ci = cellOf(p.x), cj = cellOf(p.y), ck = cellOf(p.z);
    for (long i = ci - 1; i <= ci + 1; ++i)
      for (long j = cj - 1; j <= cj + 1; ++j)
        for (long k = ck - 1; k <= ck + 1; ++k) {
          const auto found = cells_.find(key(i, j, k));
          if (found == cells_.end()) continue;
          for (int index : found->second)
            if (within(index)) return true;
        }
    return false;
  }

 private:
  struct Triangle {
    Point a, b, c;
  };
  long cellOf(double x) const { return static_cast<long>(std::floor(x / cell_)); }
  static std::uint64_t key(long i, long j, long k) {
    auto part = [](long v) { return static_cast<std::uint64_t>(v) & 0x1FFFFFu; };
    return (part(i) << 42) | (part(j) << 21) | part(k);
  }
  double distance_;
  double cell_ = 1.0;
  std::vector<Triangle> triangles_;
  std::vector<int> everywhere_;
  std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

}  // namespace

void skullCurveMatch(Solid& mesh, ucfmesh& curve, const SkullCurveMatchSettings& s) {
  curve.resample(s.resampleFactor);
  DiscreteCurvature curvature(&mesh);
  curvature.Compute_Mean();
  curve.print(s.startCurvePath);

  const int n = curvePointCount(curve);
  mesh.UpdateNormals();
  const std::size_t mostNeighbours = static_cast<std::size_t>(std::max(0, s.mostNeighbours));
  // Every face pulls with its curvature plus the surface's mean positive
  // curvature, so that flat parts pull too, less than curved ones, and a
  // scaled surface pulls alike.
  double floor = 0.0;
  if (mesh.numVertices() > 0) {
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      floor += positiveMean(it.value());
    floor /= mesh.numVertices();
  }
  std::vector<FaceRecord> faces;
  faces.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Face* f = it.value();
    FaceRecord r{f, {}, {}};
    for (int c = 0; c < 3; ++c) {
      r.corner[c] = f->cornerPoint(c);
      r.h[c] = positiveMean(f->cornerVertex(c)) + floor;
    }
    faces.push_back(r);
  }

  // Candidate faces per point, in ascending face id, chosen once where the
  // curve starts. Faces wholly outside the curve's box widened by the
  // radius cannot be near any point and are passed over at once.
  std::vector<Point> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = curve.point(0, 0, i);
  std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
  if (n > 0) {
    Point low = curve.min_corner(0, 0), high = curve.max_corner(0, 0);
    for (int k = 0; k < 3; ++k) {
      low[k] -= s.neighbourRadius;
      high[k] += s.neighbourRadius;
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const FaceRecord& r = faces[f];
      bool nearBox = false;
      for (int c = 0; c < 3 && !nearBox; ++c) {
        const Point& q = r.corner[c];
        nearBox = q.x >= low.x && q.x <= high.x && q.y >= low.y && q.y <= high.y && q.z >= low.z &&
                  q.z <= high.z;
      }
      if (!nearBox) continue;
      for (int i = 0; i < n; ++i) {
        std::vector<int>& list = neighbours[static_cast<std::size_t>(i)];
        if (list.size() >= mostNeighbours) continue;
        const Point& p = points[static_cast<std::size_t>(i)];
        for (int c = 0; c < 3; ++c)
          if ((p - r.corner[c]).norm() < s.neighbourRadius) {
            list.push_back(static_cast<int>(f));
            break;
          }
      }
    }
  }
  for (int i = 0; i < n; ++i)
    std::printf("neighbors %i = %i\n", i,
                static_cast<int>(neighbours[static_cast<std::size_t>(i)].size()));

  for (int step = 0; step < s.steps; ++step) {
    double cost = 0.0, weight = 0.0;
    Point pull;
    for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = curve.point(0, 0, i);
    for (int i = 0; i < n; ++i) {
      const Point& p = points[static_cast<std::size_t>(i)];
      const Point chord = points[static_cast<std::size_t>((i + 1) % n)] -
                          points[static_cast<std::size_t>((i + n - 1) % n)];
      const double length = chord.norm();
      // Without a tangent the point has no direction to weigh faces by.
      if (!(length > 0.0)) continue;
      const Point tangent = chord / length;
      for (int f : neighbours[static_cast<std::size_t>(i)]) {
        const FaceRecord& r = faces[static_cast<std::size_t>(f)];
        const Point normal = r.face->norm();
        if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
          continue;
        Point a = p + normal * s.halfProbe;
        Point b = p - normal * s.halfProbe;
        double st[2] = {0.0, 0.0};
        if (!r.face->segment_cross(a, b, st)) continue;
        const Point hit = r.face->apply_coords(st);
        const double w = r.h[0] + (r.h[1] - r.h[0]) * st[0] + (r.h[2] - r.h[0]) * st[1];
        const double sine = (tangent ^ normal).norm();
        const Point d = hit - p;
        cost += (d * d) * sine * w;
        pull = pull + d * (sine * w);
        weight += sine * w;
      }
    }
    std::printf("cost = %lf\t", cost);
    // The weighted mean of the pulls: a curve that a translation can put on
    // the surface is put there, and one on it stays.
    pull = weight > 0.0 ? pull / weight : Point();
    pull.print();
    const double size = pull.norm();
    if (size > s.longestMove) pull = pull * (s.longestMove / size);
    curve.transform_ucf(Point(1, 1, 1), pull);
  }
}

SkullCurveShift skullCurveCorrelation(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                                      const SkullCurveCorrelationSettings& s) {
  DiscreteCurvature curvature(&mesh);
  curvature.Compute_Mean();

  const double length = curve.curve_length(0, 0);
  const int n = curvePointCount(curve);
  // The curve at its input sampling: what is written in the end.
  ucfmesh moved;
  moved.initialize_line(n, Point(), Point());
  for (int i = 0; i < n; ++i) moved.set_point(0, 0, i, curve.point(0, 0, i));
  if (const float* values = curve.attributeOf(0, 0))
    moved.take_attribute(std::vector<float>(values, values + n));
  curve.resample(static_cast<float>(2.0 * length / (static_cast<double>(grid.dx) * n)));

  // The raster's points, and the voxels they span along each axis.
  std::vector<Point> raster;
  long low[3] = {grid.m, grid.n, grid.p}, high[3] = {-1, -1, -1};
  const int resampled = curvePointCount(curve);
  for (int i = 0; i < resampled; ++i) {
    Point q = curve.point(0, 0, i);
    if (!grid.inGrid(q)) continue;
    raster.push_back(q);
    long span[3][2];
    voxelPair(q.x, grid.xMin, grid.dx, grid.m, span[0]);
    voxelPair(q.y, grid.yMin, grid.dy, grid.n, span[1]);
    voxelPair(q.z, grid.zMin, grid.dz, grid.p, span[2]);
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], span[a][0]);
      high[a] = std::max(high[a], span[a][1]);
    }
  }
  // Shifts either way from where the curve lies, the reaches counted in x
  // steps.
  const ShiftRange xs = shiftRange(s.searchReach, grid.dx, grid.m, low[0], high[0]);
  const ShiftRange ys = shiftRange(s.sideReach, grid.dx, grid.n, low[1], high[1]);
  const ShiftRange zs = shiftRange(s.searchReach, grid.dx, grid.p, low[2], high[2]);

  // The volumes lie on the grid lengthened at the upper end of each axis by
  // the longest shift and twice the smoothing's reach, so that neither the
  // smoothing nor the correlation carries one side of the surface round onto
  // the other: the circular sums are then the plain ones.
  const long reach = static_cast<long>(std::ceil(4.0 * std::max(0.0f, s.smoothingSigma)));
  Grid3D work = grid;
  work.m += std::max(-xs.from, xs.to) + 2 * reach;
  work.n += std::max(-ys.from, ys.to) + 2 * reach;
  work.p += std::max(-zs.from, zs.to) + 2 * reach;
  work.xMax += static_cast<float>(work.m - grid.m) * grid.dx;
  work.yMax += static_cast<float>(work.n - grid.n) * grid.dy;
  work.zMax += static_cast<float>(work.p - grid.p) * grid.dz;
  floatArray3D A = gridVolume(work);
  floatArray3D B = gridVolume(work);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (!finitePoint(v->point)) continue;
    const double h = trait<CurvatureMatrixVertexTrait>(it.value()).mean;
    raiseAround(A, grid, v->point, h);
  }
  for (const Point& q : raster) raiseAround(B, grid, q, 1.0);

  smoothWithGaussian3D(work, s.smoothingSigma, {&B, &A});
  std::printf("working grid:\n");
  grid.print();
  {
    floatArray3D re = gridVolume(work), im = gridVolume(work);
    compute_fourier_transform(B, re, im);
    convolution3D(A, re, im, true);
  }
  std::printf("cross-cor done\n");

  // The shifts of positive value, best first, the first in visiting order
  // among equals; the first that keeps on the surface every point of the
  // curve that lies on it wins, so that a curve drawn on the surface moves
  // along it and never off it.
  struct Candidate {
    double value;
    long i, j, k;
  };
  std::vector<Candidate> candidates;
  for (long i = xs.from; i <= xs.to; ++i)
    for (long j = ys.from; j <= ys.to; ++j)
      for (long k = zs.from; k <= zs.to; ++k) {
        const double value = A((i + work.m) % work.m, (j + work.n) % work.n, (k + work.p) % work.p);
        if (value > 0.0) candidates.push_back({value, i, j, k});
      }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
  const SurfaceNearness surface(mesh, s.surfaceTolerance * static_cast<double>(grid.dx),
                                static_cast<double>(grid.dx));
  std::vector<Point> onSurface;
  for (int i = 0; i < n; ++i) {
    const Point p = moved.point(0, 0, i);
    if (surface.near(p)) onSurface.push_back(p);
  }
  double best = 0.0;
  long bi = 0, bj = 0, bk = 0;
  std::size_t firstLook = 0;
  for (const Candidate& c : candidates) {
    const Point t(static_cast<float>(c.i) * grid.dx, static_cast<float>(c.j) * grid.dy,
                  static_cast<float>(c.k) * grid.dz);
    // The point that left the surface last is looked at first: the shifts
    // near in value are mostly near in place.
    bool stays = true;
    for (std::size_t q = 0; q < onSurface.size() && stays; ++q) {
      const std::size_t at = (q + firstLook) % onSurface.size();
      stays = surface.near(onSurface[at] + t);
      if (!stays) firstLook = at;
    }
    if (!stays) continue;
    best = c.value;
    bi = c.i;
    bj = c.j;
    bk = c.k;
    break;
  }
  std::printf("max_c = %lf, at %i %i %i\n", best, static_cast<int>(bi), static_cast<int>(bj),
              static_cast<int>(bk));
  const Point t(static_cast<float>(bi) * grid.dx, static_cast<float>(bj) * grid.dy,
                static_cast<float>(bk) * grid.dz);
  std::printf("real translation: %lf %lf %lf\n", t.x, t.y, t.z);
  moved.transform_ucf(Point(1, 1, 1), t);
  return SkullCurveShift{std::move(moved), t};
}

}  // namespace Tessary
