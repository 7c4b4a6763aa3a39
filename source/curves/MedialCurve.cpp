// Medial curve: lifecycle, the initial axis, smoothing, the visibility weight
// and the curve queries.
#include "curves/MedialCurve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/Matrix.h"
#include "core/RunEnd.h"
#include "curves/PolyCurve.h"
#include "meshproc/DiscreteCurvature.h"
#include "volume/INIT_img3D.h"
#include "volume/Volume.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

namespace {

// Twice the square root of 3. Times dx it is twice the diagonal of a cubic voxel, the length below
// which a chord counts as visible without a look at its midpoint; for dx 0.5 that is about 1.73.
constexpr double kTwoRootThree = 3.4641016151377544;

float sampleVolume(const floatArray3D& volume, const Grid3D& grid, const Point& p) {
  const float at[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  return INIT_img3D::interpolate_point(at, volume, &grid, false, false);
}

// A curve is kept as contour 0 of level 0. Coordinates are stored in single precision, so a point
// read back may differ slightly from the one put in. The index is not checked here.
void putPoint(ucfmesh& set, int i, const Point& p) {
  set.x_data[0][0][i] = static_cast<float>(p.x);
  set.y_data[0][0][i] = static_cast<float>(p.y);
  set.z_data[0][0][i] = static_cast<float>(p.z);
}

Point getPoint(const ucfmesh& set, int i) {
  return Point(set.x_data[0][0][i], set.y_data[0][0][i], set.z_data[0][0][i]);
}

// The levels and contour counts are tested first, so a set without a contour counts as having 0
// points.
int pointCount(const ucfmesh& set) {
  return set.levels > 0 && set.contour_num[0] > 0 ? set.point_num[0][0] : 0;
}

}  // namespace

// ---- Lifecycle and setters ----

MedialCurve::MedialCurve(Solid* surface, Solid* surface2)
    : m_surface(surface), m_surface2(surface2) {
  // A first length scale from the surface alone: an area of 100 gives 10. It is the reach of the
  // rays in project_end_points until initialize replaces it with the extent of the long axis.
  m_length = static_cast<float>(std::sqrt(surface->surfaceArea()));
}

int MedialCurve::curvePointCount() const { return pointCount(m_medial); }
Point MedialCurve::curvePoint(int i) const { return getPoint(m_medial, i); }
void MedialCurve::setCurvePoint(int i, const Point& p) { putPoint(m_medial, i, p); }

// Sizes the work arrays for n curve points and the surface's present vertex count. The derivative
// families are only emptied here; ensureDerivativeArrays makes them when medial_derivs needs them.
// That method throws if the point or vertex count has changed since, so call this again after
// either changes.
void MedialCurve::alloc(int n) {
  if (n < 0) throw std::invalid_argument("MedialCurve::alloc: negative point count");
  const std::size_t N = static_cast<std::size_t>(n);
  allocVertices_ = m_surface->numVertices();
  const std::size_t V = static_cast<std::size_t>(allocVertices_);
  m_f.assign(N, std::vector<float>(V, 0.0f));
  m_g.assign(N, std::vector<float>(V, 0.0f));
  onesRows_.assign(N, 0);
  for (auto* family : {&m_dq_dP, &m_dq_dnext, &m_dq_dprev, &m_df_dd, &m_dg_dd, &m_df_dT, &m_dg_dT,
                       &m_df_dprev, &m_dg_dprev})
    family->clear();
  m_grad.assign(N, Point());
  m_P.assign(N, Point());
}

// Only the outer size is compared. A changed vertex count is still noticed, because alloc empties
// every family when it records a new count.
void MedialCurve::ensureDerivativeArrays() {
  const std::size_t N = m_f.size();
  const std::size_t V = static_cast<std::size_t>(allocVertices_);
  for (auto* family : {&m_dq_dP, &m_dq_dnext, &m_dq_dprev, &m_df_dd, &m_dg_dd, &m_df_dT, &m_dg_dT,
                       &m_df_dprev, &m_dg_dprev})
    if (family->size() != N) family->assign(N, std::vector<Point>(V));
}

// Swapping with an empty temporary gives the memory back, which clear alone would not do. A curve
// with points needs alloc again before medial_derivs.
void MedialCurve::release(int) {
  for (auto* family : {&m_dq_dP, &m_dq_dnext, &m_dq_dprev, &m_df_dd, &m_dg_dd, &m_df_dT, &m_dg_dT,
                       &m_df_dprev, &m_dg_dprev})
    std::vector<std::vector<Point>>().swap(*family);
  std::vector<std::vector<float>>().swap(m_f);
  std::vector<std::vector<float>>().swap(m_g);
  onesRows_.clear();
  std::vector<Point>().swap(m_grad);
  std::vector<Point>().swap(m_P);
  allocVertices_ = 0;
}

// Any value other than 1, 2 or 3 clears all three flags, which leaves the choice of axis to
// orient.
void MedialCurve::set_orient_flag(int flag) {
  m_orient_x = flag == 1;
  m_orient_y = flag == 2;
  m_orient_z = flag == 3;
}

void MedialCurve::set_ends(Point a, Point b) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::set_ends: the curve has no points");
  putPoint(m_medial, 0, a);
  putPoint(m_medial, n - 1, b);
}

// The reverse of find_end_projections: there project_point turns the curve ends into these
// coordinates, here apply_coords turns them back into points.
void MedialCurve::set_end_projections(Vector4 a, Vector4 b) {
  set_ends(m_surface->apply_coords(a, nullptr), m_surface->apply_coords(b, nullptr));
}

void MedialCurve::set_end_priors(Point a, Point b, double weight) {
  // Only exact equality is refused, and before any prior field has been changed.
  if (a.x == b.x && a.y == b.y && a.z == b.z) {
    std::printf("priors on curve ends cannot be the same point!");
    a.print();
    b.print();
    endRun(1);
  }
  m_prior_wt = weight;
  m_use_priors = true;
  m_prior0 = a;
  m_prior1 = b;
}

// ---- Initial axis ----

void MedialCurve::initialize(int npoints, float ratio) {
  // 1. Bounding box (single precision).
  float lo3[3] = {0, 0, 0}, hi3[3] = {0, 0, 0};
  bool first = true;
  for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it) {
    const Point& q = it.value()->point;
    const float c[3] = {static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    for (int a = 0; a < 3; ++a) {
      // The first vertex sets the bounds outright, otherwise the starting zeros would count as a
      // point of the surface.
      if (first || c[a] < lo3[a]) lo3[a] = c[a];
      if (first || c[a] > hi3[a]) hi3[a] = c[a];
    }
    first = false;
  }
  // 2. Mean edge length, accumulated in single precision.
  float sum = 0.0f;
  for (AVL::TreeIterator<Edge> it(m_surface->edges); !it.end(); ++it)
    sum = static_cast<float>(sum + m_surface->edgeLength(it.value()));
  const float meanEdge = sum / static_cast<float>(m_surface->numEdges());
  const float E = std::max({hi3[0] - lo3[0], hi3[1] - lo3[1], hi3[2] - lo3[2]});
  // 3.
  const float cur_sd_ratio = meanEdge * ratio / E;
  std::printf("cur_sd_ratio = %f\n", cur_sd_ratio);

  // 4. Signed distance and curvature traits.
  Volume vol(m_surface, cur_sd_ratio);
  std::printf("vol constructed\n");
  std::fflush(stdout);
  DiscreteCurvature curvature(m_surface);
  std::printf("Curv done\n");
  vol.SDalloc(vol.grid);
  std::printf("SD alloc done\n");
  std::fflush(stdout);
  vol.Signed_distance(vol.SD, vol.grid);
  std::printf("SD computation done\n");
  std::fflush(stdout);
  vol.SDrelease();
  std::printf("SD done\n");
  std::fflush(stdout);
  vol.grid.print();

  // 5. Grid, distance and gradient.
  m_grid = vol.grid;
  std::printf("grid set\n");
  m_SD = vol.SD;
  std::printf("m_SD set\n");
  m_dSDx.resize(m_grid.m, m_grid.n, m_grid.p);
  m_dSDy.resize(m_grid.m, m_grid.n, m_grid.p);
  m_dSDz.resize(m_grid.m, m_grid.n, m_grid.p);
  grad_3D(m_SD, m_dSDx, m_dSDy, m_dSDz, m_grid);

  // 6.
  m_delta_w = 25.0f;
  // The largest voxel spacing; smoothing_iters uses it as the depth below the surface that a deep
  // point may not give up.
  m_max_step = std::max({m_grid.dx, m_grid.dy, m_grid.dz});
  m_max_bd_pts = 200;
  std::printf("initialize alloc done\n");
  std::fflush(stdout);

  // 7. The long axis; on a tie the later branch (z over x over y) stands.
  const long N = std::max({m_grid.m, m_grid.n, m_grid.p});
  const long counts[3] = {m_grid.m, m_grid.n, m_grid.p};
  const float steps[3] = {m_grid.dx, m_grid.dy, m_grid.dz};
  const float mins[3] = {m_grid.xMin, m_grid.yMin, m_grid.zMin};
  const char* names[3] = {"x-orient", "y-orient", "z-orient"};
  // Each axis that reaches N runs the whole block, so on a 64 by 64 by 64 grid y and x are worked
  // out first and z then overwrites the length, the end faces and the curve.
  for (int axis : {1, 0, 2}) {
    if (counts[axis] != N) continue;
    std::printf("%s\n", names[axis]);
    m_length = static_cast<float>(N) * steps[axis];
    Point lo, hi;
    bool firstVertex = true;
    for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      // One face touching the vertex stands for it; a vertex without a halfedge gets 0.
      const int fid = v->halfedge() != nullptr ? v->halfedge()->face()->id : 0;
      if (firstVertex) {
        lo = hi = v->point;
        m_end_fid[0] = m_end_fid[1] = fid;
        firstVertex = false;
      }
      // The strict comparison keeps the first of several vertices at the same height.
      if (v->point[axis] > hi[axis]) {
        hi = v->point;
        m_end_fid[1] = fid;
      }
      if (lo[axis] > v->point[axis]) {
        lo = v->point;
        m_end_fid[0] = fid;
      }
    }
    // For x and y the ends move from the extreme vertices to the barycentres of their recorded
    // faces, unless no face has that id. For z the vertices themselves stay the ends.
    if (axis != 2) {
      if (axis == 1) std::printf("about to id face\n");
      Face* f0 = m_surface->idFace(m_end_fid[0]);
      Face* f1 = m_surface->idFace(m_end_fid[1]);
      if (f0 != nullptr) lo = f0->barycenter();
      if (f1 != nullptr) hi = f1->barycenter();
      if (axis == 1) std::printf("face ID'd\n");
    } else {
      std::printf("through loop\n");
      std::printf(" fids: %i %i\n", m_end_fid[0], m_end_fid[1]);
    }
    lo.print();
    std::printf("\nnow, the last point:\n");
    hi.print();
    // One point per voxel slice, so point s belongs to slice s in the search below. A slice with
    // no positive distance keeps its point on this straight line.
    m_medial.initialize_line(static_cast<int>(N), lo, hi);

    // Slice maxima: the first voxel of largest positive distance per slice.
    const int u = axis == 0 ? 1 : 0;
    const int w = axis == 2 ? 1 : 2;
    // The first and last slices are left out because points 0 and N - 1 hold the ends found above.
    for (long s = 1; s + 1 < N; ++s) {
      float best = -10.0f;
      long idx[3];
      idx[axis] = s;
      for (long a = 0; a < counts[u]; ++a)
        for (long b = 0; b < counts[w]; ++b) {
          idx[u] = a;
          idx[w] = b;
          const float value = m_SD(idx[0], idx[1], idx[2]);
          if (value > best && value > 0.0f) {
            best = value;
            // Voxel index to position: minimum -10, index 8 and spacing 0.5 give -6.
            m_medial.x_data[0][0][s] = mins[0] + static_cast<float>(idx[0]) * steps[0];
            m_medial.y_data[0][0][s] = mins[1] + static_cast<float>(idx[1]) * steps[1];
            m_medial.z_data[0][0][s] = mins[2] + static_cast<float>(idx[2]) * steps[2];
          }
        }
    }
  }

  // 8. Smoothing, ends held.
  m_derivs.initialize_line(static_cast<int>(N), Point(), Point());
  smoothing_iters(200, 0.25f, false);
  smoothing_iters(200, 0.1f, false);

  // 9. Resampling to the wanted count.
  const float factor = static_cast<float>(npoints) / static_cast<float>(N);
  m_medial.resample(factor);
  // Resampling changes the number of points, and medial_derivs insists that this buffer matches
  // the curve.
  m_derivs.initialize_line(curvePointCount(), Point(), Point());

  // 10. Orientation.
  orient();
}

// Chooses an axis if none is flagged, then reverses the curve if needed so that this coordinate
// rises from the first point to the last. A chosen flag stays set, so later calls keep the same
// axis until set_orient_flag changes it.
void MedialCurve::orient() {
  const int n = curvePointCount();
  if (n < 1) return;
  if (!m_orient_x && !m_orient_y && !m_orient_z) {
    const Point d = curvePoint(n - 1) - curvePoint(0);
    // The factor 2 favours x over y and y over z: a span of (3, 5, 1) counts as x, since 6 exceeds
    // both 5 and 1.
    if (2 * std::fabs(d.x) > std::fabs(d.y) && 2 * std::fabs(d.x) > std::fabs(d.z))
      m_orient_x = true;
    else if (2 * std::fabs(d.y) > std::fabs(d.z))
      m_orient_y = true;
    else
      m_orient_z = true;
  }
  const Point a = curvePoint(0), b = curvePoint(n - 1);
  if ((m_orient_x && a.x > b.x) || (m_orient_y && a.y > b.y) || (m_orient_z && a.z > b.z))
    m_medial.reverse_order();
}

// Moves each end to where the curve, prolonged, meets the surface. A ray starts at the point next
// to the end and runs away from the one before it; the nearest hit becomes the new end and its
// face is recorded. Without a hit closer than m_length the end stays. An n below the curve's count
// makes point n - 1 the last end.
void MedialCurve::project_end_points(int n) {
  if (n < 3 || n > curvePointCount()) return;
  struct End {
    Point start, far, best;
    double bestDist;
    bool usable;
  };
  auto makeEnd = [&](int inner, int next, int end) {
    End e;
    e.start = curvePoint(inner);
    const Point d = e.start - curvePoint(next);
    const double len = d.norm();
    // A zero end direction casts no ray: the end stays.
    e.usable = len > 0.0 && std::isfinite(len);
    // Rescales the direction to length m_length: a step of length 2 and a reach of 10 multiply it
    // by 5.
    e.far = e.usable ? e.start + d * (m_length / len) : e.start;
    e.best = curvePoint(end);
    e.bestDist = m_length;
    return e;
  };
  End first = makeEnd(1, 2, 0);
  End last = makeEnd(n - 2, n - 3, n - 1);
  if (heldTables_) {
    // Only faces near the ray's line within m_length of its start can hold
    // a hit that counts; they are tried in ascending id as below.
    const SurfaceTables& t = surfaceTables(*heldTables_, false, true);
    auto cast = [&](End& e, int slot) {
      if (!e.usable) return;
      // The query segment is mirrored through the start: start 0 and far 10 search from -10 to 10.
      // The distance below has no sign, so faces behind the start must remain candidates, as they
      // do in the full scan.
      t.tree.segmentCandidates(e.start * 2.0 - e.far, e.far, candidates_);
      for (int q : candidates_) {
        Face* f = t.flat->face[q];
        Point hit;
        if (!f->segment_cross2(e.start, e.far, hit)) continue;
        const double d = (e.start - hit).norm();
        if (d < e.bestDist) {
          e.bestDist = d;
          e.best = hit;
          // The candidate number q indexes the flat tables, while the field keeps the mesh's own
          // face id, which add_anchor_pts looks up later.
          m_end_fid[slot] = f->id;
        }
      }
    };
    cast(first, 0);
    cast(last, 1);
    putPoint(m_medial, 0, first.best);
    putPoint(m_medial, n - 1, last.best);
    return;
  }
  // Without held tables every face is tried, one pass serving both ends. The strict comparison
  // keeps the first face met at an equal distance.
  for (AVL::TreeIterator<Face> it(m_surface->faces); !it.end(); ++it) {
    Face* f = it.value();
    Point hit;
    if (first.usable && f->segment_cross2(first.start, first.far, hit)) {
      const double d = (first.start - hit).norm();
      if (d < first.bestDist) {
        first.bestDist = d;
        first.best = hit;
        m_end_fid[0] = f->id;
      }
    }
    if (last.usable && f->segment_cross2(last.start, last.far, hit)) {
      const double d = (last.start - hit).norm();
      if (d < last.bestDist) {
        last.bestDist = d;
        last.best = hit;
        m_end_fid[1] = f->id;
      }
    }
  }
  putPoint(m_medial, 0, first.best);
  putPoint(m_medial, n - 1, last.best);
}

// ---- Smoothing and energies ----

void MedialCurve::smoothing_derivs() {
  // Fills m_derivs with the gradient of the sum that smoothing_energy computes, including its
  // factor (n - 1) squared. With 5 points h is 0.25 and the scale 16.
  const int n = curvePointCount();
  if (pointCount(m_derivs) != n) m_derivs.initialize_line(n, Point(), Point());
  if (n < 4) {
    // The stencils need four points; a shorter curve has no bending force.
    for (int i = 0; i < n; ++i) putPoint(m_derivs, i, Point());
    return;
  }
  auto P = [&](int i) { return curvePoint(i); };
  const double h = 1.0 / (n - 1);
  const double scale = 1.0 / (h * h);
  auto store = [&](int i, const Point& d) { putPoint(m_derivs, i, d * scale); };
  // Each row collects the second differences that contain the point: an interior one enters three,
  // giving 2, -8, 12, -8, 2. Near the ends some of them do not exist, hence the shorter rows. A
  // change to the energy must be carried into all five.
  store(0, P(0) * 2 - P(1) * 4 + P(2) * 2);
  store(1, P(0) * -4 + P(1) * 10 - P(2) * 8 + P(3) * 2);
  for (int i = 2; i <= n - 3; ++i)
    store(i, P(i - 2) * 2 - P(i - 1) * 8 + P(i) * 12 - P(i + 1) * 8 + P(i + 2) * 2);
  store(n - 2, P(n - 4) * 2 - P(n - 3) * 8 + P(n - 2) * 10 - P(n - 1) * 4);
  store(n - 1, P(n - 3) * 2 - P(n - 2) * 4 + P(n - 1) * 2);
}

void MedialCurve::smoothing_derivs_poly() {
  std::printf("in smoothing deris poly\n");
  const int n = curvePointCount();
  if (pointCount(m_derivs) != n) m_derivs.initialize_line(n, Point(), Point());
  if (n < 2) return;
  PolyCurve poly;
  poly.m_curve = &m_medial;
  poly.m_t0 = 0.0;
  poly.m_nterms = 5;
  poly.initialize();
  poly.fit_poly_cg();
  {
    // The fit is made along the curve in both directions and the two results are added, so neither
    // end is favoured as the starting one.
    ucfmesh forward = poly.PolySmoothingDerivs();
    for (int i = 0; i < n; ++i) putPoint(m_derivs, i, getPoint(forward, i));
  }
  m_medial.reverse_order();
  poly.initialize();
  poly.fit_poly_cg();
  ucfmesh backward = poly.PolySmoothingDerivs();
  // The second result is numbered from the far end and must be turned round before it is added
  // point by point.
  backward.reverse_order();
  for (int i = 0; i < n; ++i) {
    m_derivs.x_data[0][0][i] += backward.x_data[0][0][i];
    m_derivs.y_data[0][0][i] += backward.y_data[0][0][i];
    m_derivs.z_data[0][0][i] += backward.z_data[0][0][i];
  }
  // Undoes the reversal above, so the caller's curve keeps its direction.
  m_medial.reverse_order();
}

void MedialCurve::smoothing_iters(int iters, float step, bool poly) {
  const int n = curvePointCount();
  if (n < 1) return;
  for (int it = 0; it < iters; ++it) {
    if (pointCount(m_derivs) != n) m_derivs.initialize_line(n, Point(), Point());
    for (int i = 0; i < n; ++i) putPoint(m_derivs, i, Point());
    // The plain smoothing holds both end points; the polynomial one moves them too.
    int lo = 1, hi = n - 2;
    if (poly) {
      smoothing_derivs_poly();
      lo = 0;
      hi = n - 1;
    } else {
      smoothing_derivs();
    }
    float dmax = 0.0f;
    for (int i = lo; i <= hi; ++i) {
      const float d = static_cast<float>(getPoint(m_derivs, i).norm());
      if (d > dmax) dmax = d;
    }
    // A straight curve has no derivative to scale by: nothing moves.
    if (!(dmax > 0.0f)) continue;
    // Scales the step so that the point with the largest derivative moves by step times dy: with
    // dy 0.5 and step 0.1 that is 0.05, and the others move in proportion.
    const float s = m_grid.dy / dmax * step;
    if (!std::isfinite(s)) continue;
    for (int i = lo; i <= hi; ++i) {
      const Point P = curvePoint(i);
      const Point T = P - getPoint(m_derivs, i) * s;
      // Distances are positive inside. A point deeper than m_max_step may move only to a place
      // that is also deeper; a point already nearer the surface, or outside, moves freely. Refused
      // points simply stay for this round.
      if (sampleVolume(m_SD, m_grid, T) > m_max_step || sampleVolume(m_SD, m_grid, P) < m_max_step)
        putPoint(m_medial, i, T);
    }
  }
}

// Sums the squared second differences over interior points. For (0,0,0), (1,1,0), (2,0,0) the
// difference is (0,-2,0), its square 4, and the factor 2 squared makes the energy 16.
void MedialCurve::smoothing_energy() {
  const int n = curvePointCount();
  double sum = 0.0;
  for (int i = 1; i <= n - 2; ++i) {
    const Point d = curvePoint(i - 1) - curvePoint(i) * 2 + curvePoint(i + 1);
    sum += d * d;
  }
  m_E_smooth = n > 2 ? static_cast<double>(n - 1) * (n - 1) * sum : 0.0;
}

// Sums squared distances from interior points to the targets of the same index, then divides by
// the number of intervals. With 5 points whose interior ones lie 2 away, 12 / 4 gives 3. Surplus
// targets are ignored.
void MedialCurve::medial_energy(ucfmesh& targets) {
  const int n = curvePointCount();
  if (n <= 2) {
    m_E_medial = 0.0;
    return;
  }
  if (pointCount(targets) < n)
    throw std::out_of_range("MedialCurve::medial_energy: fewer targets than curve points");
  double sum = 0.0;
  for (int i = 1; i <= n - 2; ++i) {
    const Point d = curvePoint(i) - getPoint(targets, i);
    sum += d * d;
  }
  m_E_medial = sum / (n - 1);
}

// The ratio c / g is the squared cosine of the angle between chord and curve direction, so the
// weight is 1 for a perpendicular chord and drops fast as it tilts. With m_delta_w at 25, a cosine
// of 0.1 gives exp(-6.25), about 0.002.
double MedialCurve::delta_weight(Point vp, Point cur_p, Point p_deriv) {
  const Point d = cur_p - vp;
  const double dot = p_deriv * d;
  const double c = dot * dot;
  const double g = (d * d) * (p_deriv * p_deriv);
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  // Visible: a short chord, or one whose midpoint lies inside.
  if (d.norm() < kTwoRootThree * m_grid.dx ||
      sampleVolume(m_SD, m_grid, (vp + cur_p) * 0.5) > 0.0f) {
    // A chord without direction (the points coincide, or no curve
    // direction) counts as perpendicular.
    if (!(g > 0.0)) return 1.0;
    return std::exp(-w2 * c / g);
  }
  // A hidden chord gets the same weight as one running along the curve, the smallest this function
  // gives.
  return std::exp(-w2);
}

// The same weight as delta_weight, with the inputs and both parts of its ratio printed first.
double MedialCurve::delta_weight2(Point vp, Point cur_p, Point p_deriv) {
  std::printf("in delta weight\n");
  std::printf("cur_p\n");
  cur_p.print();
  std::printf("vp\n");
  vp.print();
  std::printf("p_deriv\n");
  p_deriv.print();
  const Point d = cur_p - vp;
  const double dot = p_deriv * d;
  std::printf("f,g = %f %f\n", dot * dot, (d * d) * (p_deriv * p_deriv));
  return delta_weight(vp, cur_p, p_deriv);
}

void MedialCurve::update_curve_cg(ucfmesh*) {
  const int n = curvePointCount();
  if (n < 1) return;
  const double w = m_delta_w;
  // The unknowns are all x, then all y, then all z, with no coupling between the blocks: for 100
  // points the y of point 7 is row 107. Each block is a second-difference matrix scaled by w.
  Matrix M(3 * n, 3 * n);
  for (int block = 0; block < 3; ++block)
    for (int i = 0; i < n; ++i) {
      const int r = block * n + i;
      M.m_data[r][r] = 2 * w;
      if (i > 0) M.m_data[r][r - 1] = -w;
      if (i + 1 < n) M.m_data[r][r + 1] = -w;
    }
  std::vector<double> x(3 * static_cast<std::size_t>(n)), b(x.size(), 0.0);
  for (int i = 0; i < n; ++i) {
    x[i] = m_medial.x_data[0][0][i];
    x[n + i] = m_medial.y_data[0][0][i];
    x[2 * n + i] = m_medial.z_data[0][0][i];
  }
  // The right-hand side is zero and x starts at the present coordinates, so the solver moves the
  // curve from where it is. No row holds the end points fixed.
  M.cg(6, 1e-50, x.data(), b.data());
  for (int i = 0; i < n; ++i) putPoint(m_medial, i, Point(x[i], x[n + i], x[2 * n + i]));
}

// ---- Queries and end handling ----

Point MedialCurve::Curve_point(float t) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::Curve_point: the curve has no points");
  if (t < 0) return curvePoint(0);
  if (t > 1) return curvePoint(n - 1);
  // The parameter counts intervals between samples, not arc length. With 11 points, 0.25 gives
  // 2.5, halfway between points 2 and 3.
  const double s = static_cast<double>(t) * (n - 1);
  const int lo = static_cast<int>(std::floor(s)), hi = static_cast<int>(std::ceil(s));
  // On a sample both weights would be 0 and the sum would be the origin, so this return is needed.
  if (lo == hi) return curvePoint(lo);
  const float sf = static_cast<float>(s);
  const float wlo = static_cast<float>(hi) - sf, whi = sf - static_cast<float>(lo);
  return curvePoint(lo) * wlo + curvePoint(hi) * whi;
}

// Finds the nearest sample first, then checks whether the foot of the perpendicular on some
// segment is nearer still. With tangent set, the return value is the unnormalised curve direction
// at that place instead of the point.
Point MedialCurve::closest_on_curve(Point p, bool verbose, bool tangent) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::closest_on_curve: the curve has no points");
  std::vector<Point> C(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) C[i] = curvePoint(i);
  Point result = C[0];
  Point T = n > 1 ? C[1] - C[0] : Point();
  float best = static_cast<float>((p - C[0]).norm());
  int index = 0;
  if (verbose) std::printf("initial min_d = %f\n", best);
  for (int i = 0; i < n; ++i) {
    // Compared in single precision, so that equally near samples tie.
    const float d = static_cast<float>((p - C[i]).norm());
    if (best > d) {
      best = static_cast<float>(d);
      result = C[i];
      index = i;
      // The last sample has no successor and takes the segment before it. Index 0 never gets here,
      // since its own distance is the starting best, so i - 1 exists even for a single point.
      T = i + 1 < n ? C[i + 1] - C[i] : C[i] - C[i - 1];
    }
  }
  if (verbose) {
    std::printf("thru first distance\n");
    std::printf("min ind = %i\n", index);
    std::printf("first min_d = %f\n", best);
    result.print();
  }
  double running = best;
  for (int i = 1; i < n; ++i) {
    const Point s = C[i] - C[i - 1];
    const Point v = p - C[i - 1];
    // Position of the foot along the segment, 0 to 1. A segment of zero length gives a value that
    // is not a number, which the negated test below also skips; feet beyond the ends are covered
    // by the samples.
    const float u = static_cast<float>((v * s) / (s * s));
    if (!(u > 0.0f && u < 1.0f)) continue;
    const double e = (v - s * u).norm();
    if (running > e) {
      running = e;
      result = C[i - 1] + s * u;
      T = s;
    }
  }
  if (verbose) {
    std::printf("thru second distance\n");
    result.print();
  }
  return tangent ? T : result;
}

void MedialCurve::closest_vert_to_ends(int* ids) {
  const int n = curvePointCount();
  if (n < 1) return;
  const Point first = curvePoint(0), last = curvePoint(n - 1);
  // An id is written only for a vertex nearer than this bound, so on a surface without vertices
  // the caller's entries stay as they were. The ids are id2 values, unlike those of
  // add_anchor_pts.
  float d0 = 1e10f, d1 = 1e10f;
  for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    const float a = static_cast<float>((first - v->point).norm());
    if (d0 > a) {
      ids[0] = v->id2;
      d0 = static_cast<float>(a);
    }
    const float b = static_cast<float>((last - v->point).norm());
    if (d1 > b) {
      ids[1] = v->id2;
      d1 = static_cast<float>(b);
    }
  }
}

void MedialCurve::find_end_projections(Vector4& a, Vector4& b) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::find_end_projections: the curve has no points");
  a = m_surface->project_point(curvePoint(0), false);
  b = m_surface->project_point(curvePoint(n - 1), false);
}

// Expects one trajectory per curve point and writes entry k of each as the place on the present
// curve closest to entry k - 1. A trajectory that is too short throws after the earlier ones have
// already been updated.
void MedialCurve::update_curve_evolution(ucfmesh* evols, int k) {
  if (k < 1) throw std::out_of_range("MedialCurve::update_curve_evolution: k below 1");
  const int n = curvePointCount();
  for (int i = 0; i < n; ++i) {
    if (pointCount(evols[i]) <= k)
      throw std::out_of_range("MedialCurve::update_curve_evolution: a trajectory is too short");
    const Point q = getPoint(evols[i], k - 1);
    putPoint(evols[i], k, closest_on_curve(q, false, false));
  }
}

void MedialCurve::add_anchor_pts(int* ids) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::add_anchor_pts: the curve has no points");
  std::printf("In add anchor\n");
  std::fflush(stdout);
  auto split = [&](int fid, bool verbose) {
    Face* f = m_surface->idFace(fid);
    if (f == nullptr) throw std::out_of_range("MedialCurve::add_anchor_pts: no face of that id");
    if (verbose) std::printf("about to subdivide\n");
    HalfEdge* h = f->halfedge();
    Vertex* v = m_surface->trianglesubdivision(f, h->edge(), h->next()->edge(), h->prev()->edge());
    if (verbose) std::printf("done subdivide\n");
    return v;
  };
  // The faces come from m_end_fid, so initialize or project_end_points must have recorded them for
  // the current mesh. The vertex returned by the split is then moved onto the curve's end.
  Vertex* a = split(m_end_fid[0], true);
  a->point = curvePoint(0);
  Vertex* b = split(m_end_fid[1], false);
  b->point = curvePoint(n - 1);
  ids[0] = a->id;
  ids[1] = b->id;
  // Renumbers after both splits, so id2 values obtained before this call may no longer hold.
  m_surface->reset_id2s();
}

// ---- Medial energy gradient ----

void MedialCurve::medial_derivs() {
  // Fills m_grad in two sweeps. The first stores, for each vertex and interior curve point, the
  // two parts of the angle ratio and its derivatives; the second turns them into weights and
  // gathers the gradient, weighted by vertex area. The derivative buffer and the arrays from alloc
  // must already match the curve.
  const int n = pointCount(m_derivs);
  if (n != curvePointCount())
    throw std::logic_error("MedialCurve::medial_derivs: derivative buffer and curve differ");
  if (static_cast<int>(m_f.size()) != n || allocVertices_ != m_surface->numVertices())
    throw std::logic_error("MedialCurve::medial_derivs: work arrays not made for this curve");
  ensureDerivativeArrays();
  SurfaceTables t;
  takeSurface(t, true);
  const std::size_t V = t.positions.size();
  const float w2f = m_delta_w * m_delta_w;
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  for (int k = 0; k < n; ++k) {
    for (auto* family : {&m_dq_dP, &m_dq_dnext, &m_dq_dprev, &m_df_dd, &m_dg_dd, &m_df_dT, &m_dg_dT,
                         &m_df_dprev, &m_dg_dprev})
      std::fill((*family)[k].begin(), (*family)[k].end(), Point());
    // Pairs skipped below keep the ratio 1, as for a chord along the curve. With m_delta_w at 25
    // their weight underflows to 0 in single precision.
    std::fill(m_f[k].begin(), m_f[k].end(), 1.0f);
    std::fill(m_g[k].begin(), m_g[k].end(), 1.0f);
    if (static_cast<std::size_t>(k) < onesRows_.size()) onesRows_[k] = 0;
    m_grad[k] = Point();
    m_P[k] = curvePoint(k);
  }
  for (std::size_t j = 0; j < V; ++j) {
    const Point& v = t.positions[j];
    // The curve direction needs a neighbour on both sides, so the end points have no ratio of
    // their own.
    for (int k = 1; k < n - 1; ++k) {
      const Point& P = m_P[k];
      const Point mid = P + (v - P) * 0.5;
      const bool visible =
          sampleVolume(m_SD, m_grid, mid) > 0.0f || (P - v).norm() < kTwoRootThree * m_grid.dx;
      if (!visible) continue;
      const Point d = P - v;
      const Point T = m_P[k + 1] - m_P[k - 1];
      // The quotient f / g is the squared cosine: d = (3,4,0) and T = (2,0,0) give 36 / 100 =
      // 0.36.
      const float f = static_cast<float>((d * T) * (d * T));
      const float g = static_cast<float>((d * d) * (T * T));
      // A pair without a direction has no ratio: it stays at q = 1.
      if (!(g > 0.0f)) continue;
      m_f[k][j] = f;
      m_g[k][j] = g;
      const double r = std::sqrt(static_cast<double>(f));
      m_df_dd[k][j] = T * (2 * r);
      m_dg_dd[k][j] = d * (T * T);
      m_df_dT[k][j] = d * (2 * r);
      m_dg_dT[k][j] = T * (2 * (d * d));
      m_df_dprev[k][j] = m_df_dT[k][j] * -1.0;
      m_dg_dprev[k][j] = m_dg_dT[k][j];
      // The square can underflow to 0 although g is positive, for instance at 1e-25. The pair then
      // keeps its weight but its ratio derivatives stay zero.
      const float G = g * g;
      if (!(G > 0.0f)) continue;
      m_dq_dP[k][j] = (m_df_dd[k][j] * g - m_dg_dd[k][j] * f) / G;
      m_dq_dnext[k][j] = (m_df_dT[k][j] * g - m_dg_dT[k][j] * f) / G;
      m_dq_dprev[k][j] = m_dq_dnext[k][j] * -1.0;
    }
  }
  float A = 0.0f;
  for (std::size_t j = 0; j < V; ++j) {
    const float Aj = static_cast<float>(t.areas[j]);
    A += Aj;
    auto W = [&](int i) { return static_cast<float>(std::exp(-w2f * m_f[i][j] / m_g[i][j])); };
    const Point& v = t.positions[j];
    for (int k = 0; k < n; ++k) {
      const double Wc = (k > 0 && k < n - 1) ? W(k) : 0.0;
      const double Wp = k > 0 ? W(k - 1) : 0.0;
      const double Wn = k < n - 1 ? W(k + 1) : 0.0;
      // The clamped indices keep the lookups within the curve; at an end the matching weight is 0,
      // so the repeated point adds nothing.
      const int kn = std::min(k + 1, n - 1), kp = std::max(k - 1, 0);
      const Point a = m_P[k] - v, b = m_P[kn] - v, c = m_P[kp] - v;
      // The direction at a point runs between its two neighbours, so moving point k also changes
      // the ratios at k - 1 and k + 1. Hence one term from each of the three.
      const Point S = m_dq_dnext[kp][j] * (Wp * (c * c)) + m_dq_dP[k][j] * (Wc * (a * a)) +
                      m_dq_dprev[kn][j] * (Wn * (b * b));
      m_grad[k] += a * (Aj * Wc) - S * (Aj * w2);
    }
  }
  // Dividing by the total area keeps the gradient's size independent of the surface's area; with
  // no area the sums are left undivided.
  if (A > 0.0f)
    for (int k = 0; k < n; ++k) m_grad[k] = m_grad[k] / A;
}

}  // namespace Tessary
