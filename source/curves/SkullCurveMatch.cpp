#include "curves/SkullCurveMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Matrix.h"
#include "core/MeasureText.h"
#include "meshproc/DiscreteCurvature.h"
#include "volume/Convolution3D.h"

namespace Tessary {

namespace {

// The curve of the set, contour 0 of level 0 (std::out_of_range without one).
int curvePointCount(const ucfmesh& curve) {
  curve.min_corner(0, 0);
  return curve.point_num[0][0];
}

// +1, or -1 for a closed surface whose faces turn inward (its enclosed
// volume, summed over its faces, below 0): the mean curvature is read with
// the normals pointing out of a closed surface, so that its convex parts are
// the positively curved ones whichever way its faces were wound. An open
// surface keeps the way its faces turn.
double outwardSign(const Solid& mesh) {
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    if (it.value()->boundary()) return 1.0;
  double volume = 0.0;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    volume += f->cornerPoint(0) * (f->cornerPoint(1) ^ f->cornerPoint(2));
  }
  return volume < 0.0 ? -1.0 : 1.0;
}

// The mean curvature of the vertex, read with outward normals.
double outwardMean(const Vertex* v, double sign) {
  return sign * trait<CurvatureMatrixVertexTrait>(v).mean;
}

bool finitePoint(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The point of triangle (a, b, c) nearest p, as a + s (b - a) + t (c - a):
// found by the region of the triangle's plane p projects into.
Point nearestOnTriangle(const Point& p, const Point& a, const Point& b, const Point& c, double& s,
                        double& t) {
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = ab * ap, d2 = ac * ap;
  s = t = 0.0;
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Point bp = p - b;
  const double d3 = ab * bp, d4 = ac * bp;
  if (d3 >= 0.0 && d4 <= d3) {
    s = 1.0;
    return b;
  }
  const Point cp = p - c;
  const double d5 = ab * cp, d6 = ac * cp;
  if (d6 >= 0.0 && d5 <= d6) {
    t = 1.0;
    return c;
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    s = d1 / (d1 - d3);
    return a + ab * s;
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    t = d2 / (d2 - d6);
    return a + ac * t;
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
    const double u = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    s = 1.0 - u;
    t = u;
    return b + (c - b) * u;
  }
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) {
    const double da = ap * ap, db = bp * bp, dc = cp * cp;
    if (da <= db && da <= dc) return a;
    if (db <= dc) {
      s = 1.0;
      return b;
    }
    t = 1.0;
    return c;
  }
  s = vb / sum;
  t = vc / sum;
  return a + ab * s + ac * t;
}

double squaredDistanceToTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  double s, t;
  const Point q = nearestOnTriangle(p, a, b, c, s, t);
  return (p - q) * (p - q);
}

// A surface as the fit reads it: each face's corners, unit normal and the
// weights of its corners (the positive mean curvature there, read with
// outward normals, plus the surface's mean positive curvature, so that flat
// parts pull too, less than curved ones, and a scaled surface pulls alike).
class LayingSurface {
 public:
  explicit LayingSurface(Solid& mesh) {
    const double sign = outwardSign(mesh);
    double floor = 0.0;
    if (mesh.numVertices() > 0) {
      for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
        floor += std::max(outwardMean(it.value(), sign), 0.0);
      floor /= mesh.numVertices();
    }
    mesh.UpdateNormals();
    faces_.reserve(static_cast<std::size_t>(mesh.numFaces()));
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      Face* f = it.value();
      Record r;
      for (int c = 0; c < 3; ++c) {
        r.corner[c] = f->cornerPoint(c);
        const double h = outwardMean(f->cornerVertex(c), sign);
        r.weight[c] = (h > 0.0 ? h : 0.0) + floor;
      }
      r.normal = f->norm();
      r.usable = finitePoint(r.normal) && finitePoint(r.corner[0]) && finitePoint(r.corner[1]) &&
                 finitePoint(r.corner[2]);
      faces_.push_back(r);
    }
  }

  // For each point, the faces with a corner nearer than `radius`, the
  // `most` nearest of them (by their nearest corner, the lower face on
  // ties), in ascending face order: the faces about the point's foot on the
  // surface, whatever the mesh's density.
  std::vector<std::vector<int>> candidates(const std::vector<Point>& points, double radius,
                                           std::size_t most) const {
    std::vector<std::vector<int>> lists(points.size());
    if (points.empty() || most == 0) return lists;
    Point low = points.front(), high = points.front();
    for (const Point& p : points)
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    for (int k = 0; k < 3; ++k) {
      low[k] -= radius;
      high[k] += radius;
    }
    std::vector<std::vector<std::pair<double, int>>> found(points.size());
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      const Record& r = faces_[f];
      bool nearBox = false;
      for (int c = 0; c < 3 && !nearBox; ++c) {
        const Point& q = r.corner[c];
        nearBox = q.x >= low.x && q.x <= high.x && q.y >= low.y && q.y <= high.y && q.z >= low.z &&
                  q.z <= high.z;
      }
      if (!nearBox) continue;
      for (std::size_t i = 0; i < points.size(); ++i) {
        double nearest = radius;
        for (int c = 0; c < 3; ++c) nearest = std::min(nearest, (points[i] - r.corner[c]).norm());
        if (nearest < radius) found[i].emplace_back(nearest, static_cast<int>(f));
      }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      std::vector<std::pair<double, int>>& near = found[i];
      if (near.size() > most) {
        std::nth_element(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(most - 1),
                         near.end());
        const std::pair<double, int> last = near[most - 1];
        near.erase(std::remove_if(near.begin(), near.end(),
                                  [&last](const std::pair<double, int>& e) { return last < e; }),
                   near.end());
      }
      for (const auto& e : near) lists[i].push_back(e.second);
      std::sort(lists[i].begin(), lists[i].end());
    }
    return lists;
  }

  struct Step {
    Point move;         // the translation that lays the points on the planes of their feet
    double cost = 0.0;  // sum of weight x squared distance to the foot
    bool pulled = false;
  };

  // One step of the fit: each point's foot, the nearest point of its
  // candidate faces, pulls along that face's normal, weighted by the weight
  // there times sine(tangent, normal); the step is the translation that
  // best lays the points on the planes of their feet, the least one where
  // the planes leave a direction free (a curve above a flat face goes
  // straight down to it, never along it).
  Step step(const std::vector<Point>& points, const std::vector<std::vector<int>>& lists) const {
    Step out;
    const std::size_t n = points.size();
    double A[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, b[3] = {0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
      if (lists[i].empty()) continue;
      const Point& p = points[i];
      // The tangent from the point's neighbours, the curve taken as closed.
      const Point chord = points[(i + 1) % n] - points[(i + n - 1) % n];
      const double length = chord.norm();
      // Without a tangent the point has no direction to weigh faces by.
      if (!(length > 0.0)) continue;
      const Point tangent = chord / length;
      double best = -1.0, bs = 0.0, bt = 0.0;
      int bestFace = -1;
      Point foot;
      for (int f : lists[i]) {
        const Record& r = faces_[static_cast<std::size_t>(f)];
        if (!r.usable) continue;
        double s, t;
        const Point q = nearestOnTriangle(p, r.corner[0], r.corner[1], r.corner[2], s, t);
        const double d = (q - p) * (q - p);
        if (bestFace < 0 || d < best) {
          best = d;
          bestFace = f;
          foot = q;
          bs = s;
          bt = t;
        }
      }
      if (bestFace < 0) continue;
      const Record& r = faces_[static_cast<std::size_t>(bestFace)];
      const double w =
          (r.weight[0] + (r.weight[1] - r.weight[0]) * bs + (r.weight[2] - r.weight[0]) * bt) *
          (tangent ^ r.normal).norm();
      if (!(w > 0.0)) continue;
      const Point d = foot - p;
      out.cost += (d * d) * w;
      const double along = d * r.normal;
      for (int j = 0; j < 3; ++j) {
        b[j] += w * along * r.normal[j];
        for (int k = 0; k < 3; ++k) A[j][k] += w * r.normal[j] * r.normal[k];
      }
      out.pulled = true;
    }
    if (out.pulled) out.move = dampedSolution(A, b);
    return out;
  }

 private:
  struct Record {
    Point corner[3];
    double weight[3];
    Point normal;
    bool usable = false;
  };
  std::vector<Record> faces_;
  // Small enough that a direction the surface constrains weakly still
  // settles within the steps the fits take.
  static constexpr double kDamping = 1e-3;

  // The step x = (A + mu I)^-1 b, A symmetric and positive semi-definite,
  // mu a share of A's largest eigenvalue: a direction A constrains moves
  // almost the whole way at once, one it hardly constrains (the curve along
  // a flat or gently curved surface) moves little, step by step, only as far
  // as the surface asks; a direction it leaves free does not move.
  static Point dampedSolution(const double A[3][3], const double b[3]) {
    Matrix M(3, 3);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) M.m_data[j][k] = A[j][k];
    std::unique_ptr<Matrix> vectors(M.eigen());
    Point x;
    if (!vectors) return x;
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) largest = std::max(largest, M.m_data[k][k]);
    if (!(largest > 0.0)) return x;
    const double mu = kDamping * largest;
    for (int k = 0; k < 3; ++k) {
      const double lambda = std::max(M.m_data[k][k], 0.0);
      const Point e(vectors->m_data[0][k], vectors->m_data[1][k], vectors->m_data[2][k]);
      x = x + e * ((e * Point(b[0], b[1], b[2])) / (lambda + mu));
    }
    return x;
  }
};

// Voxel index of coordinate x along an axis from `low` in steps of `step`,
// with its upper neighbour, both clipped to the axis's `count` voxels.
void voxelPair(double x, float low, float step, long count, long out[2]) {
  const long i0 = static_cast<long>(std::floor((x - static_cast<double>(low)) / step));
  out[0] = std::min(std::max(i0, 0L), count - 1);
  out[1] = std::min(std::max(i0 + 1, 0L), count - 1);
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

// The translation that lays the points on the surface, found by the fit's
// steps (each at most `longestMove` long) from candidate faces chosen where
// the points lie; (0, 0, 0) when the points it reaches are not all within
// the nearness of the surface, so that a curve no translation lays on the
// surface is left where it was.
Point layOnSurface(const LayingSurface& laying, const SurfaceNearness& nearness,
                   std::vector<Point> points, const SkullCurveCorrelationSettings& s) {
  if (points.empty()) return Point();
  const std::vector<std::vector<int>> lists = laying.candidates(
      points, s.neighbourRadius, static_cast<std::size_t>(std::max(0, s.mostNeighbours)));
  Point total;
  for (int step = 0; step < s.layingSteps; ++step) {
    const LayingSurface::Step found = laying.step(points, lists);
    Point move = found.move;
    const double size = move.norm();
    if (!(size > 0.0)) break;
    if (size > s.longestMove) move = move * (s.longestMove / size);
    for (Point& p : points) p = p + move;
    total = total + move;
  }
  for (const Point& p : points)
    if (!nearness.near(p)) return Point();
  return total;
}

}  // namespace

void skullCurveMatch(Solid& mesh, ucfmesh& curve, const SkullCurveMatchSettings& s) {
  curve.resample(s.resampleFactor);
  DiscreteCurvature curvature(&mesh);
  curvature.Compute_Mean();
  curve.print(s.startCurvePath);

  const int n = curvePointCount(curve);
  const LayingSurface surface(mesh);
  std::vector<Point> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = curve.point(0, 0, i);
  // Candidate faces per point, chosen once where the curve starts.
  const std::vector<std::vector<int>> neighbours = surface.candidates(
      points, s.neighbourRadius, static_cast<std::size_t>(std::max(0, s.mostNeighbours)));
  for (int i = 0; i < n; ++i)
    std::printf("neighbors %i = %i\n", i,
                static_cast<int>(neighbours[static_cast<std::size_t>(i)].size()));

  for (int step = 0; step < s.steps; ++step) {
    for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = curve.point(0, 0, i);
    const LayingSurface::Step found = surface.step(points, neighbours);
    std::printf("cost = %lf\t", found.cost);
    Point pull = found.move;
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

  // A curve near the surface that a translation lays on it is laid on it
  // first, so that the shifts below move it along the surface only.
  const LayingSurface laying(mesh);
  const SurfaceNearness surface(mesh, s.surfaceTolerance * static_cast<double>(grid.dx),
                                static_cast<double>(grid.dx));
  auto pointsOf = [n](const ucfmesh& set) {
    std::vector<Point> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = set.point(0, 0, i);
    return points;
  };
  const Point laid = layOnSurface(laying, surface, pointsOf(moved), s);
  moved.transform_ucf(Point(1, 1, 1), laid);
  curve.transform_ucf(Point(1, 1, 1), laid);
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
  const double sign = outwardSign(mesh);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (!finitePoint(v->point)) continue;
    raiseAround(A, grid, v->point, outwardMean(v, sign));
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
  std::printf("real translation: %s %s %s\n", measureText(t.x).c_str(), measureText(t.y).c_str(),
              measureText(t.z).c_str());
  moved.transform_ucf(Point(1, 1, 1), t);
  // The whole steps end within a step of where the surface holds the curve:
  // laid on it again from there.
  const Point relaid = layOnSurface(laying, surface, pointsOf(moved), s);
  moved.transform_ucf(Point(1, 1, 1), relaid);
  return SkullCurveShift{std::move(moved), laid + t + relaid};
}

}  // namespace Tessary
