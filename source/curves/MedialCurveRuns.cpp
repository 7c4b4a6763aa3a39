#include "curves/MedialCurveRuns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/RunEnd.h"
#include "curves/MedialCurve.h"
#include "curves/PolyCurve.h"
#include "mesh/PrincipalFrame.h"
#include "meshproc/PM.h"
#include "meshproc/Subdivision.h"

namespace Tessary {

namespace {

Point firstPoint(const MedialCurve& c) { return c.curvePoint(0); }
Point lastPoint(const MedialCurve& c) { return c.curvePoint(c.curvePointCount() - 1); }

// Gives `to` the points of `from`: initialize may round the count down by
// one, so the curve and its derivative buffer are laid anew at n points.
void takeCurve(MedialCurve& to, const MedialCurve& from, int n) {
  to.m_medial.initialize_line(n, Point(), Point());
  from.m_medial.copy_ucf(to.m_medial);
  to.m_derivs.initialize_line(n, Point(), Point());
}

// Replaces the start curve that initialize laid along a grid axis by the
// deepest path between the shape's two far ends, and holds its ends there:
// the curve then runs from end to end and a wide or bent end cannot draw the
// curve back into the shape.
void startFromDeepestAxis(MedialCurve& c, int pointCount, const char* meshName) {
  c.set_orient_flag(0);
  long cutOff = 0, inside = 0;
  const char* name = meshName != nullptr ? meshName : "(unnamed)";
  switch (c.deepest_axis(pointCount, &cutOff, &inside)) {
    case MedialCurve::AxisOutcome::NoRoom:
      refuseInput(
          "mesh file %s gives no medial curve from end to end: its distance grid has fewer "
          "than two voxels inside the surface\n",
          name);
    case MedialCurve::AxisOutcome::SplitInside:
      refuseInput(
          "mesh file %s gives no medial curve from end to end: %ld of the %ld voxels inside "
          "it lie beyond parts thinner than its distance grid's voxel\n",
          name, cutOff, inside);
    case MedialCurve::AxisOutcome::Found: break;
  }
  c.m_hold_ends = true;
}

// The size the surface is scaled to in its own frame: the square root of its
// area, in the units the evolution's tolerances were set for (structures of
// some tens of millimetres).
constexpr double kOwnSize = 50.0;

// Puts the surface into a frame of its own for the medial-curve computation:
// its principal frame (centroid at the origin, principal axes along x, y and
// z, senses fixed by its third moments) at a size of its own. The voxel grid
// of the distance volume then lies the same way in the shape, at the same
// number of voxels across it, whatever the shape's pose or unit of length,
// so that a moved or scaled copy gives the curve moved or scaled. The
// positions are put back as they were when the object goes.
class OwnFrame {
 public:
  explicit OwnFrame(Solid& mesh) : mesh_(mesh), frame_(principalFrame(mesh)) {
    const double area = mesh.surfaceArea();
    if (area > 0.0 && std::isfinite(area)) scale_ = std::sqrt(area) / kOwnSize;
    saved_.reserve(static_cast<std::size_t>(mesh.numVertices()));
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      saved_.push_back(v->point);
      v->point = in(v->point);
    }
  }
  ~OwnFrame() {
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh_.vertices); !it.end(); ++it)
      it.value()->point = saved_[i++];
  }
  OwnFrame(const OwnFrame&) = delete;
  OwnFrame& operator=(const OwnFrame&) = delete;

  Point in(const Point& p) const { return frame_.toFrame(p) / scale_; }
  Point out(const Point& q) const { return frame_.fromFrame(q * scale_); }

  // The curve of `own` (a curve of the frame) in the surface's own place,
  // run the way `forward` says.
  ucfmesh curveOut(const MedialCurve& own, bool forward) const {
    const int n = own.curvePointCount();
    std::vector<Point> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) points[forward ? i : n - 1 - i] = out(own.curvePoint(i));
    ucfmesh curve;
    curve.initialize_curve(n, points.data());
    return curve;
  }

 private:
  Solid& mesh_;
  PrincipalFrame frame_;
  double scale_ = 1.0;
  std::vector<Point> saved_;
};

// Whether a curve whose start curve ran from a to b (in the surface's own
// place) keeps the direction its frame gave it under the orientation flag:
// 1, 2 or 3 make it run towards higher x, y or z; any other value keeps the
// direction the shape's own frame chose, so that it moves with the shape.
bool runsAsFlagSays(const Point& a, const Point& b, int flag) {
  if (flag < 1 || flag > 3) return true;
  return !(a[flag - 1] > b[flag - 1]);
}

}  // namespace

void readMedialCurve(MedialCurve& curve, const char* path, float factor, int fewest) {
  curve.m_medial.Read_contours(path, false);
  if (curve.curvePointCount() < fewest)
    Tessary::refuseInput("curve file %s holds fewer than %d point%s\n", path, fewest,
                         fewest == 1 ? "" : "s");
  curve.m_medial.resample(factor);
}

ucfmesh oneStageMedialCurve(Solid& mesh, const OneStageMedialSettings& settings) {
  const OwnFrame own(mesh);
  MedialCurve curve(&mesh, &mesh);
  curve.initialize(settings.pointCount, 30.0f);
  startFromDeepestAxis(curve, settings.pointCount, settings.meshName);
  const bool forward =
      runsAsFlagSays(own.out(firstPoint(curve)), own.out(lastPoint(curve)), settings.orientFlag);
  std::printf("initialized\n");
  std::fflush(stdout);
  curve.m_max_bd_pts = 40;
  if (settings.limitedResolution) curve.m_lim_res = true;
  curve.compute_medial_curve(12.0f, 0.0001f, 400);
  return own.curveOut(curve, forward);
}

ucfmesh twoStageMedialCurve(Solid& mesh, const TwoStageMedialSettings& s) {
  const OwnFrame own(mesh);
  const Point end1 = own.in(s.end1), end2 = own.in(s.end2);
  // The map's surface: a copy of the full mesh, taken before the
  // simplification changes it.
  Solid mapSurface;
  if (s.initMap != nullptr) {
    mesh.copy(mapSurface);
    mapSurface.reset_id2s();
  }

  // Raised to even in 64 bits: any count of int, up to its largest, is a
  // target (at or above the mesh's count, none).
  const long long target = s.faceCount + static_cast<long long>(s.faceCount % 2);
  const int F = mesh.numFaces();
  PM pm(&mesh);
  std::printf("PM inited \n");
  // Collapses chosen by the connectivity alone: the cost order turns on
  // near ties that a rounding of the copy decides, and another simplified
  // mesh gave another first-stage curve, millimetres away.
  if (F > target) pm.simplifyEvenly(static_cast<long>((F - target) / 2));
  std::printf("PM done \n");

  // The start curve rebuilt from the map's level loops.
  MedialCurve mapCurve(&mapSurface, &mapSurface);
  if (s.initMap != nullptr) {
    mapCurve.initialize(64, 100.0f);
    mapCurve.curve_from_surface_map(32, s.initMap->data());
    std::printf("out of curve_from_surface_map\n");
  }
  pm.reset_id2s();

  auto setStage = [&](MedialCurve& c, double delta, bool sep, bool stageBest) {
    c.m_delta = delta;
    c.m_sep = sep;
    c.m_best = s.best || stageBest;
    c.m_max_bd_pts = s.limitedResolution ? s.maxBoundaryPoints : 40;
    if (s.limitedResolution) c.m_lim_res = true;
  };
  auto setEnds = [&](MedialCurve& c) {
    // Ends the user places stay there; ends a prior pulls move as the
    // evolution puts them.
    if (s.fixedEnds) {
      c.set_ends(end1, end2);
      c.m_hold_ends = true;
    } else if (s.endPrior) {
      c.m_hold_ends = false;
    }
    if (s.endPrior) {
      c.set_end_priors(firstPoint(c), lastPoint(c), s.endWeight);
    } else if (s.adaptiveEndPrior) {
      c.m_adaptive_prior = true;
      c.m_use_priors = true;
      c.m_prior_wt = s.endWeight;
    }
  };

  // First stage, on the simplified mesh. The curve runs as the orientation
  // flag says from its start curve, from the first end to the second where
  // the ends are given, and from the map's low values to its high ones.
  MedialCurve coarse(&pm, &pm);
  coarse.set_orient_flag(0);
  coarse.m_delta = s.delta1;
  coarse.m_sep = s.sep1;
  MedialCurve fine(&mesh, &mesh);
  bool forward = true;
  if (s.initMap == nullptr) {
    // The start and its held ends come from the full surface, which a copy
    // repeats to its last digits, through the second stage's grid.
    fine.initialize(s.pointCount, 100.0f);
    startFromDeepestAxis(fine, s.pointCount, s.meshName);
    coarse.initialize(s.pointCount, 100.0f);
    takeCurve(coarse, fine, fine.curvePointCount());
    coarse.m_hold_ends = true;
    if (s.fixedEnds) {
      const Point a = firstPoint(coarse), b = lastPoint(coarse);
      if ((a - end1).norm() + (b - end2).norm() > (a - end2).norm() + (b - end1).norm())
        coarse.m_medial.reverse_order();
    } else {
      forward =
          runsAsFlagSays(own.out(firstPoint(coarse)), own.out(lastPoint(coarse)), s.orientFlag);
    }
  } else {
    const int m = mapCurve.curvePointCount();
    coarse.initialize(m, 100.0f);
    takeCurve(coarse, mapCurve, m);
    const float ratio = static_cast<float>(s.pointCount) / static_cast<float>(m);
    std::printf("ratio %f\n", ratio);
    coarse.project_end_points(m);
    coarse.m_medial.resample(ratio);
    std::printf("curve set\n");
  }
  std::printf("initialized\n");
  std::fflush(stdout);
  setStage(coarse, s.delta1, s.sep1, s.best1);
  setEnds(coarse);
  coarse.compute_medial_curve(12.0f, static_cast<float>(s.alpha1), s.steps1);

  // Second stage, on the full mesh, from the first stage's curve.
  const int n = coarse.curvePointCount();
  if (s.initMap != nullptr) fine.initialize(n, 100.0f);
  takeCurve(fine, coarse, n);
  fine.project_end_points(n);
  fine.m_medial.resample(0.33333334f);
  setStage(fine, s.delta2, s.sep2, s.best2);
  fine.m_hold_ends = coarse.m_hold_ends;
  setEnds(fine);
  fine.compute_medial_curve(12.0f, static_cast<float>(s.alpha2), s.steps2);
  std::printf("in main before print\n");
  return own.curveOut(s.steps2 > 0 ? fine : coarse, forward);
}

std::vector<float> projectVolumeFromCurve(Solid& mesh, const char* curvePath,
                                          const floatArray3D& volume, const Grid3D& grid,
                                          const char* volumeName) {
  MedialCurve curve(&mesh, &mesh);
  curve.m_medial.Read_contours(curvePath, false);
  if (curve.curvePointCount() < 1)
    Tessary::refuseInput("curve file %s holds no points\n", curvePath);
  curve.m_medial.resample(1.0f);

  const std::size_t nV = static_cast<std::size_t>(mesh.numVertices());
  std::vector<float> gof(nV, 0.0f), thickness(nV, 0.0f), output(nV, 0.0f);
  curve.surf_function2(gof.data(), thickness.data());
  const double step = std::min({grid.dx, grid.dy, grid.dz});
  if (!(step > 0.0)) Tessary::refuseInput("volume %s has no voxel size\n", volumeName);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    const int k = v->id2 - 1;
    const int n = static_cast<int>(std::ceil(2.0 * thickness[k] / step)) + 2;
    const Point c = curve.Curve_point(gof[k]);
    ucfmesh line;
    line.initialize_line(n, c, v->point);
    output[k] = static_cast<float>(line.find_vol_max(volume, grid));
  }
  std::printf("thru main loop\n");
  return output;
}

ucfmesh fitPolyCurve(ucfmesh& curve, int terms) {
  curve.resample(10.0f);
  ucfmesh result;
  for (int l = 0; l < curve.levels; ++l)
    for (int c = 0; c < curve.contour_num[l]; ++c) {
      ucfmesh one;
      one.add_contour(0, curve.point_num[l][c], curve.x_data[l][c].data(),
                      curve.y_data[l][c].data(), curve.z_data[l][c].data());
      PolyCurve poly;
      poly.m_curve = &one;
      poly.m_t0 = 0.0;
      poly.m_nterms = terms;
      poly.initialize();
      poly.m_ATA->cg(5000, 1e-30, poly.m_coeffs.data(), poly.m_ATb.data());
      const ucfmesh fitted = poly.approx_curve(1000, poly.m_t0, poly.m_t0 + 1.0);
      if (result.total_points == 0) {
        result.max_x = fitted.max_x;
        result.max_y = fitted.max_y;
        result.max_z = fitted.max_z;
        result.min_x = fitted.min_x;
        result.min_y = fitted.min_y;
        result.min_z = fitted.min_z;
        result.xrange = fitted.xrange;
        result.yrange = fitted.yrange;
        result.zrange = fitted.zrange;
        result.width = fitted.width;
        result.height = fitted.height;
      }
      result.add_contour(l, fitted.point_num[0][0], fitted.x_data[0][0].data(),
                         fitted.y_data[0][0].data(), fitted.z_data[0][0].data());
    }
  return result;
}

MedialWeightMap medialWeightMap(Solid& mesh, const char* curvePath, int k) {
  MedialCurve curve(&mesh, &mesh);
  curve.initialize(15, 100.0f);
  ucfmesh S, C;
  S.Read_contours(curvePath, false);
  C.Read_contours(curvePath, false);
  S.smoothing_iters(100, 0.1, CurveEnds::Fixed);
  curve.m_medial.Read_contours(curvePath, false);
  curve.m_medial.resample(1.0f);
  std::printf("total points = %i\n", S.total_points);
  const int count = S.levels > 0 && S.contour_num[0] > 0 ? S.point_num[0][0] : 0;
  if (k < 1 || k > count - 2)
    Tessary::refuseInput("curve point index %d is outside 1..%d\n", k, count - 2);

  const Point at = S.point(0, 0, k);
  const Point d = S.point(0, 0, k + 1) - S.point(0, 0, k - 1);
  const double norm = d.norm();
  std::printf("norm = %lf\n", norm);
  const Point tangent = norm > 0.0 ? d / norm : Point();

  std::vector<float> weights(static_cast<std::size_t>(mesh.numVertices()), 0.0f);
  curve.m_delta_w = 12.0f;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    weights[v->id2 - 1] = static_cast<float>(curve.delta_weight(v->point, at, tangent));
  }

  std::vector<float> marks(static_cast<std::size_t>(C.total_points), 0.0f);
  marks[k] = 1.0f;
  C.take_attribute(std::move(marks));
  return MedialWeightMap{std::move(weights), at, tangent, std::move(C)};
}

CurveReparamResult reparameterizeAlongCurve(Solid& mesh, Solid& mesh2,
                                            const CurveReparamSettings& s) {
  std::printf("about to declare medial curve\n");
  MedialCurve curve(&mesh, &mesh2);
  std::printf("about to set curve\n");
  readMedialCurve(curve, s.curvePath, 2.0f, 1);
  if (curve.curvePointCount() < 2)
    Tessary::refuseInput("curve file %s holds fewer than 2 points\n", s.curvePath);
  std::printf("done setting curve\n");
  int ids[2] = {1, 1};
  curve.closest_vert_to_ends(ids);
  std::printf("anchor ids %i %i\n", ids[0], ids[1]);
  const std::size_t nV = static_cast<std::size_t>(mesh.numVertices());
  std::printf("mesh.numVertices() = %i\n", mesh.numVertices());
  std::vector<float> gof(nV, 0.0f), thk(nV, 0.0f);
  curve.surf_function2(gof.data(), thk.data());
  curve.m_optimize_phi = s.optimizePhi;
  if (s.crossCurvePath != nullptr) {
    MedialCurve cross(&mesh, &mesh2);
    readMedialCurve(cross, s.crossCurvePath, 1.0f, 1);
    curve.reparam_gof_by_decussation(gof.data(), &cross);
  }
  if (s.readGof) gof = s.readGof();
  float& first = gof[static_cast<std::size_t>(ids[0] - 1)];
  float& last = gof[static_cast<std::size_t>(ids[1] - 1)];
  std::printf("before smoothing, values: %f %f\n", first, last);
  first = 0.0f;
  last = 1.0f;
  std::printf("array1 val start %f\n", first);
  std::printf("array1 val end %f\n", last);
  if (s.smooth) {
    Subdivision smoothing;
    smoothing.weight = 1.0f;
    smoothing.fixed_vertex1 = ids[0];
    smoothing.fixed_vertex2 = ids[1];
    smoothing.fixed_value1 = 0.0f;
    smoothing.fixed_value2 = 1.0f;
    smoothing.scalar_passes = s.smoothingSteps;
    const std::unique_ptr<Solid> subdivided = smoothing.Process_scalar(mesh, gof.data(), true);
  }
  std::printf("smoothed\n");
  std::printf("smoothed, %f %f\n", gof[static_cast<std::size_t>(ids[0] - 1)],
              gof[static_cast<std::size_t>(ids[1] - 1)]);
  float mx = gof[0], mn = gof[0];
  for (float g : gof) {
    mx = std::max(mx, g);
    mn = std::min(mn, g);
  }
  // A constant map has no range: every value becomes 0 rather than 0/0.
  for (float& g : gof) g = mx > mn ? (g - mn) / (mx - mn) : 0.0f;
  const std::size_t rings = 2 * static_cast<std::size_t>(s.bandwidth);
  if (s.writeProfile) {
    // The profile resamples the curve to 2 bw points and nudges the map it
    // is given: it is made on copies, so that asking for it changes nothing
    // else the run writes.
    const int n = curve.curvePointCount();
    std::vector<Point> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) points[i] = curve.curvePoint(i);
    std::vector<float> map = gof;
    std::vector<Point> range(rings);
    std::vector<float> profile(rings, 0.0f);
    curve.average_thickness(s.bandwidth, map.data(), profile.data(), range.data(), s.crossArea);
    curve.m_medial.initialize_curve(n, points.data());
    s.writeProfile(profile);
  }
  if (s.writeGof) s.writeGof(gof);
  CurveReparamResult result;
  result.resampled = curve.reparameterize(s.bandwidth, gof.data(), s.phiIterations);
  const std::size_t nR = static_cast<std::size_t>(result.resampled->numVertices());
  std::vector<float> gof2(nR, 0.0f);
  result.thickness.assign(nR, 0.0f);
  curve.surf_function2(gof2.data(), result.thickness.data(), result.resampled.get());
  return result;
}

}  // namespace Tessary
