#include "curves/SkullCurveMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Moves the curve so that its largest x lies on the grid's upper x bound and
// its smallest z on the grid's lower z bound; returns the shift.
Point placeCurve(ucfmesh& curve, const Grid3D& grid) {
  const Point high = curve.max_corner(0, 0);
  const Point low = curve.min_corner(0, 0);
  const Point shift(static_cast<double>(grid.xMax) - high.x, 0.0,
                    static_cast<double>(grid.zMin) - low.z);
  curve.transform_ucf(Point(1, 1, 1), shift);
  return shift;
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

// floor(reach / step), kept below the `count` voxels of the axis so that no
// shift wraps round the grid onto another.
long searchRadius(double reach, float step, long count) {
  const double r = std::floor(reach / static_cast<double>(step));
  const double most = static_cast<double>(count - 1);
  return static_cast<long>(std::max(0.0, std::min(r, most)));
}

}  // namespace

void skullCurveMatch(Solid& mesh, const Grid3D& grid, ucfmesh& curve,
                     const SkullCurveMatchSettings& s) {
  curve.resample(s.resampleFactor);
  DiscreteCurvature curvature(&mesh);
  curvature.Compute_Mean();
  placeCurve(curve, grid);
  curve.print(s.placedCurvePath);

  const int n = curvePointCount(curve);
  mesh.UpdateNormals();
  const std::size_t mostNeighbours = static_cast<std::size_t>(std::max(0, s.mostNeighbours));
  std::vector<FaceRecord> faces;
  faces.reserve(static_cast<std::size_t>(mesh.numFaces()));
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    Face* f = it.value();
    FaceRecord r{f, {}, {}};
    for (int c = 0; c < 3; ++c) {
      r.corner[c] = f->cornerPoint(c);
      r.h[c] = positiveMean(f->cornerVertex(c));
    }
    faces.push_back(r);
  }

  // Candidate faces per point, in ascending face id, chosen once at the
  // placed position. Faces wholly outside the curve's box widened by the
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
    double cost = 0.0;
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
      }
    }
    std::printf("cost = %lf\t", cost);
    if (n > 0) pull = pull / static_cast<double>(n);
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
  floatArray3D A = gridVolume(grid);
  floatArray3D B = gridVolume(grid);

  const double length = curve.curve_length(0, 0);
  const int n = curvePointCount(curve);
  const Point shift = placeCurve(curve, grid);
  // The placed curve at its input sampling: what is written in the end.
  ucfmesh placed;
  placed.initialize_line(n, Point(), Point());
  for (int i = 0; i < n; ++i) placed.set_point(0, 0, i, curve.point(0, 0, i));
  if (const float* values = curve.attributeOf(0, 0))
    placed.take_attribute(std::vector<float>(values, values + n));
  curve.resample(static_cast<float>(2.0 * length / (static_cast<double>(grid.dx) * n)));

  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (!finitePoint(v->point)) continue;
    const double h = trait<CurvatureMatrixVertexTrait>(it.value()).mean;
    raiseAround(A, grid, v->point, h);
  }
  const int resampled = curvePointCount(curve);
  for (int i = 0; i < resampled; ++i) {
    Point q = curve.point(0, 0, i);
    if (grid.inGrid(q)) raiseAround(B, grid, q, 1.0);
  }

  smoothWithGaussian3D(grid, s.smoothingSigma, {&B, &A});
  std::printf("working grid:\n");
  grid.print();
  {
    floatArray3D re = gridVolume(grid), im = gridVolume(grid);
    compute_fourier_transform(B, re, im);
    convolution3D(A, re, im, true);
  }
  std::printf("cross-cor done\n");

  const long r1x = searchRadius(s.searchReach, grid.dx, grid.m);
  const long r1z = searchRadius(s.searchReach, grid.dx, grid.p);
  const long r2 = searchRadius(s.sideReach, grid.dx, grid.n);
  double best = 0.0;
  long bi = 0, bj = 0, bk = 0;
  for (long i = -r1x; i <= 0; ++i)
    for (long j = -r2; j <= r2; ++j)
      for (long k = 0; k <= r1z; ++k) {
        const double value = A((i + grid.m) % grid.m, (j + grid.n) % grid.n, k % grid.p);
        if (value > best) {
          best = value;
          bi = i;
          bj = j;
          bk = k;
        }
      }
  std::printf("max_c = %lf, at %i %i %i\n", best, static_cast<int>(bi), static_cast<int>(bj),
              static_cast<int>(bk));
  const long jShift = bj > grid.n / 2 ? bj - grid.n : bj;
  const Point t(static_cast<float>(bi) * grid.dx, static_cast<float>(jShift) * grid.dy,
                static_cast<float>(bk) * grid.dz);
  std::printf("real translation: %lf %lf %lf\n", t.x, t.y, t.z);
  placed.transform_ucf(Point(1, 1, 1), t);
  return SkullCurveShift{std::move(placed), shift + t};
}

}  // namespace Tessary
