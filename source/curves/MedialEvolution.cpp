// Medial curve evolution: medial points and energies, the update step, the
// trajectory and line searches, end priors and end fixing, and the
// nearest-curve-point maps they rest on.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "curves/MedialCurve.h"
#include "curves/PolyCurve.h"
#include "harmonics/FST.h"
#include "mesh/VertexIterators.h"
#include "meshproc/CurvatureTraits.h"
#include "volume/INIT_img3D.h"

namespace Tessary {

namespace {

constexpr double kTwoRootThree = 3.4641016151377544;

float sampleVolume(const floatArray3D& volume, const Grid3D& grid, const Point& p) {
  const float at[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
  return INIT_img3D::interpolate_point(at, volume, &grid, false, false);
}

int pointCount(const ucfmesh& set) {
  return set.levels > 0 && set.contour_num[0] > 0 ? set.point_num[0][0] : 0;
}

Point getPoint(const ucfmesh& set, int i) {
  return Point(set.x_data[0][0][i], set.y_data[0][0][i], set.z_data[0][0][i]);
}

void putPoint(ucfmesh& set, int i, const Point& p) {
  set.x_data[0][0][i] = static_cast<float>(p.x);
  set.y_data[0][0][i] = static_cast<float>(p.y);
  set.z_data[0][0][i] = static_cast<float>(p.z);
}

// Moment and mass of a triangle whose weight is linear between its corners.
Point plainIntegral(const Point* P, const double* w, double& mass) {
  const double A = 0.5 * ((P[0] - P[2]) ^ (P[0] - P[1])).norm();
  const double S = w[0] + w[1] + w[2];
  mass = A * S / 3.0;
  return (P[0] * (S + w[0]) + P[1] * (S + w[1]) + P[2] * (S + w[2])) * (A / 12.0);
}

}  // namespace

// ---- Surface tables and visibility weights ----

namespace {

// Chords whose angular weight exp(-x) has x above this (weights below about
// 2^-80) weigh 0. The weights that count are those near 1 of the point's own
// cross-section; tens of thousands of faces with weights below 2^-80 beside
// them move a centroid by far less than its rounding (2^-53), and leaving
// them out spares the exponentials and volume samples of the band's long
// tails, most of the work of the evolution.
constexpr double kZeroWeightExponent = 55.5;

// Six values (lo xyz, hi xyz) bounding `count` positions.
void boundPositions(const std::vector<Point>& positions, const int* ids, int count, double* box) {
  for (int a = 0; a < 3; ++a) {
    box[a] = HUGE_VAL;
    box[3 + a] = -HUGE_VAL;
  }
  for (int i = 0; i < count; ++i) {
    const Point& p = positions[ids[i]];
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::min(box[2], p.z);
    box[3] = std::max(box[3], p.x);
    box[4] = std::max(box[4], p.y);
    box[5] = std::max(box[5], p.z);
  }
}

// Boxes as the band test reads them: centre, half extents and half
// diagonal, seven values a box (from six: lo xyz, hi xyz).
std::vector<double> centredBoxes(const std::vector<double>& boxes) {
  const std::size_t count = boxes.size() / 6;
  std::vector<double> out(7 * count);
  for (std::size_t b = 0; b < count; ++b) {
    const double* box = &boxes[6 * b];
    double* o = &out[7 * b];
    double diagonal = 0.0;
    for (int a = 0; a < 3; ++a) {
      o[a] = 0.5 * (box[a] + box[3 + a]);
      o[3 + a] = 0.5 * (box[3 + a] - box[a]);
      diagonal += o[3 + a] * o[3 + a];
    }
    o[6] = std::sqrt(diagonal);
  }
  return out;
}

// A curve point c with direction chord d, as the hot loops see it.
struct ChordFrame {
  Point c, d;
  double dd;      // d . d
  double w2;      // w^2
  float along;    // the weight of an invisible chord
  double margin;  // bound on the rounding of (p - c) . d for every surface p
  double cc[3], dc[3], dabs[3];
};

ChordFrame makeFrame(const Point& c, const Point& d, double w2, float along, const Point& lo,
                     const Point& hi) {
  ChordFrame f{c,
               d,
               d * d,
               w2,
               along,
               0.0,
               {c.x, c.y, c.z},
               {d.x, d.y, d.z},
               {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}};
  const double reach =
      std::max({std::fabs(hi.x - c.x), std::fabs(lo.x - c.x), std::fabs(hi.y - c.y),
                std::fabs(lo.y - c.y), std::fabs(hi.z - c.z), std::fabs(lo.z - c.z)});
  // Far above the rounding of the dot products and differences involved
  // (a few units of 2^-53 times reach |d|_1).
  f.margin = 1e-12 * reach * (f.dabs[0] + f.dabs[1] + f.dabs[2]);
  return f;
}

// Whether every position in the box (centred form) has a weight of 0 for
// the frame's point and lies on one side of its normal plane, farther from
// it than the rounding of the plane test: then no triangle with corners in
// the box adds anything to the point's centroid. Returns the side (1: d.(c -
// p) > 0, -1: < 0), or 0 when in doubt.
int boxOutsideBand(const double* box, const ChordFrame& f) {
  if (f.along != 0.0f) return 0;
  // e = c - p runs over the box round c - centre: d.e over midAlong -+
  // spread; the part of e across d is at most `across` long (that of the
  // centre's offset plus the half diagonal).
  const double m0 = f.cc[0] - box[0], m1 = f.cc[1] - box[1], m2 = f.cc[2] - box[2];
  const double midAlong = f.dc[0] * m0 + f.dc[1] * m1 + f.dc[2] * m2;
  const double spread = f.dabs[0] * box[3] + f.dabs[1] * box[4] + f.dabs[2] * box[5];
  double least;
  int side;
  if (midAlong - spread > 0.0) {
    least = midAlong - spread;
    side = 1;
  } else if (midAlong + spread < 0.0) {
    least = -(midAlong + spread);
    side = -1;
  } else {
    return 0;
  }
  if (!(least > f.margin)) return 0;
  const double across =
      std::sqrt(std::max(0.0, m0 * m0 + m1 * m1 + m2 * m2 - midAlong * midAlong / f.dd)) + box[6];
  // The exponent w^2 (d.e)^2 / (|e|^2 |d|^2), with |e|^2 |d|^2 = (d.e)^2 +
  // |d|^2 |e across d|^2, of every position exceeds the zero-weight bound
  // with room for rounding.
  const double least2 = least * least;
  return f.w2 * least2 > 1.01 * kZeroWeightExponent * (least2 + f.dd * across * across) ? side : 0;
}

// Bits of a vertex code: a weight that is not 0; the vertex's side of the
// normal plane ((p - c) . T with T = -d, equal to d . (c - p)); and the side
// with room for the rounding of the crossing test.
constexpr unsigned char kWeighted = 1, kAbove = 2, kBelow = 4, kFarAbove = 8, kFarBelow = 16;

unsigned char sideCode(double s, double margin) {
  return static_cast<unsigned char>((s > 0 ? kAbove : 0) | (s < 0 ? kBelow : 0) |
                                    (s > margin ? kFarAbove : 0) | (s < -margin ? kFarBelow : 0));
}

}  // namespace

void MedialCurve::takeSurface(SurfaceTables& t, bool withAreas) const {
  t.flat = std::make_unique<FlatMesh>(*m_surface, FlatMesh::kFaces);
  const FlatMesh& flat = *t.flat;
  const std::size_t V = flat.vertex.size();
  t.positions.assign(V, Point());
  t.hasAreas = withAreas;
  if (withAreas) t.areas.assign(V, 0.0);
  for (std::size_t r = 0; r < V; ++r) {
    Vertex* v = flat.vertex[r];
    const int i = v->id2 - 1;
    // The corners are ranks: the running indices must be the ranks.
    if (i < 0 || static_cast<std::size_t>(i) != r)
      throw std::out_of_range("MedialCurve: the surface's running indices are not 1..N");
    t.positions[i] = v->point;
    if (withAreas) t.areas[i] = trait<CurvatureMatrixVertexTrait>(v).area;
  }
  const std::size_t F = flat.face.size();
  const std::vector<int>& corners = flat.corner;
  t.faceAreas.clear();
  t.faceAreas.reserve(F);
  t.faceTwelfths.clear();
  t.faceTwelfths.reserve(F);
  for (std::size_t q = 0; q < F; ++q) {
    const int a = corners[3 * q], b = corners[3 * q + 1], c = corners[3 * q + 2];
    const Point& P0 = t.positions[a];
    t.faceAreas.push_back(0.5 * ((P0 - t.positions[c]) ^ (P0 - t.positions[b])).norm());
    t.faceTwelfths.push_back(t.faceAreas.back() / 12.0);
  }

  std::vector<int> ids(V);
  for (std::size_t i = 0; i < V; ++i) ids[i] = static_cast<int>(i);
  t.vertexBoxes.assign(6 * ((V + kBlock - 1) / kBlock), 0.0);
  for (std::size_t b = 0; b * kBlock < V; ++b)
    boundPositions(t.positions, ids.data() + b * kBlock,
                   static_cast<int>(std::min<std::size_t>(kBlock, V - b * kBlock)),
                   &t.vertexBoxes[6 * b]);
  const std::size_t faceRun = 3 * static_cast<std::size_t>(kBlock);
  t.faceBoxes.assign(6 * ((F + kBlock - 1) / kBlock), 0.0);
  for (std::size_t b = 0; b * faceRun < corners.size(); ++b)
    boundPositions(t.positions, corners.data() + b * faceRun,
                   static_cast<int>(std::min(faceRun, corners.size() - b * faceRun)),
                   &t.faceBoxes[6 * b]);
  auto groupBoxes = [](const std::vector<double>& blocks, std::vector<double>& groups) {
    const std::size_t count = blocks.size() / 6;
    groups.assign(6 * ((count + kGroup - 1) / kGroup), 0.0);
    for (std::size_t b = 0; b < count; ++b) {
      double* g = &groups[6 * (b / kGroup)];
      const double* box = &blocks[6 * b];
      for (int a = 0; a < 3; ++a) {
        g[a] = b % kGroup == 0 ? box[a] : std::min(g[a], box[a]);
        g[3 + a] = b % kGroup == 0 ? box[3 + a] : std::max(g[3 + a], box[3 + a]);
      }
    }
  };
  groupBoxes(t.vertexBoxes, t.vertexGroupBoxes);
  groupBoxes(t.faceBoxes, t.faceGroupBoxes);
  for (auto* boxes : {&t.vertexBoxes, &t.faceBoxes, &t.vertexGroupBoxes, &t.faceGroupBoxes})
    *boxes = centredBoxes(*boxes);
  double box[6];
  boundPositions(t.positions, ids.data(), static_cast<int>(V), box);
  t.lo = Point(box[0], box[1], box[2]);
  t.hi = Point(box[3], box[4], box[5]);
  t.tree = FaceBoxTree();
}

void MedialCurve::holdSurfaceTables(bool hold) {
  heldTables_.reset();
  onesRows_.assign(m_g.size(), 0);
  if (!hold) return;
  heldTables_ = std::make_unique<SurfaceTables>();
  takeSurface(*heldTables_, false);
  takeCellSigns(*heldTables_);
}

MedialCurve::SurfaceTables& MedialCurve::surfaceTables(SurfaceTables& local, bool withAreas,
                                                       bool withTree) {
  SurfaceTables& t = heldTables_ ? *heldTables_ : local;
  if (!heldTables_) takeSurface(t, withAreas);
  if (withAreas && !t.hasAreas) {
    t.areas.assign(t.positions.size(), 0.0);
    for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it)
      t.areas[it.value()->id2 - 1] = trait<CurvatureMatrixVertexTrait>(it.value()).area;
    t.hasAreas = true;
  }
  if (withTree && t.tree.empty() && !t.flat->corner.empty()) {
    double scale = 0.0;
    for (int a = 0; a < 3; ++a) scale = std::max({scale, std::fabs(t.lo[a]), std::fabs(t.hi[a])});
    // Well above the tolerances of the crossing tests (1e-6 in angle, 2^-23
    // in barycentric sums) and the rounding of rays a million units long.
    t.tree.build(t.positions, t.flat->corner, 1e-4, 1e-6 * (1.0 + scale));
  }
  return t;
}

void MedialCurve::takeCellSigns(SurfaceTables& t) const {
  t.cellSigns.clear();
  const long m = m_grid.m, n = m_grid.n, p = m_grid.p;
  if (m < 2 || n < 2 || p < 2 || m_SD.extent[0] != m || m_SD.extent[1] != n ||
      m_SD.extent[2] != p || m_SD.lower[0] != 0 || m_SD.lower[1] != 0 || m_SD.lower[2] != 0)
    return;
  // The sampler's corner weights come from grid positions rounded to float:
  // each may pass the voxel size by `slip` (a few float units of the
  // largest coordinate), i.e. by the fraction `r` of the smallest step.
  const double reach =
      std::max({std::fabs(m_grid.xMin), std::fabs(m_grid.yMin), std::fabs(m_grid.zMin)}) +
      2.0 * std::max({m * static_cast<double>(m_grid.dx), n * static_cast<double>(m_grid.dy),
                      p * static_cast<double>(m_grid.dz)});
  const double slip = 4.0 * reach / (1 << 23);
  const double step = std::min({m_grid.dx, m_grid.dy, m_grid.dz});
  if (!(step > 0.0) || !(slip < 1e-3 * step)) return;
  const double r = slip / step;
  t.cellSigns.assign(static_cast<std::size_t>(m * n * p), 0);
  for (long i = 0; i + 1 < m; ++i)
    for (long j = 0; j + 1 < n; ++j)
      for (long k = 0; k + 1 < p; ++k) {
        double least = HUGE_VAL, most = -HUGE_VAL;
        for (int c = 0; c < 8; ++c) {
          const double v = m_SD(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1));
          least = std::min(least, v);
          most = std::max(most, v);
        }
        // Three nested interpolations, each of which can stray from its two
        // values' range by r times their spread: the sign holds when the
        // smallest magnitude exceeds 16 r times the largest.
        signed char sign = 0;
        if (least > 1e-30 && least > 16.0 * r * most)
          sign = 1;
        else if (most < -1e-30 && -most > 16.0 * r * -least)
          sign = -1;
        t.cellSigns[static_cast<std::size_t>((i * n + j) * p + k)] = sign;
      }
}

bool MedialCurve::sampleAboveZero(const SurfaceTables& t, const Point& p) const {
  if (!t.cellSigns.empty()) {
    // The sampler's own cell choice.
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y),
                z = static_cast<float>(p.z);
    long i0, i1, j0, j1, k0, k1;
    if (!sampleCorners(x, m_grid.xMin, m_grid.dx, m_grid.m, i0, i1) ||
        !sampleCorners(y, m_grid.yMin, m_grid.dy, m_grid.n, j0, j1) ||
        !sampleCorners(z, m_grid.zMin, m_grid.dz, m_grid.p, k0, k1))
      return kOutsideValue > 0.0f;
    // On a grid plane the sampler reads a face of the cell only.
    if (i1 != i0 && j1 != j0 && k1 != k0) {
      const signed char sign =
          t.cellSigns[static_cast<std::size_t>((i0 * m_grid.n + j0) * m_grid.p + k0)];
      if (sign != 0) return sign > 0;
    }
    // Undecided: the sampler's own arithmetic (INIT_img3D::interpolate_point
    // without pads), step for step, on the corners found above.
    const double dx = m_grid.dx, dy = m_grid.dy, dz = m_grid.dz;
    const double wx =
        std::fabs(static_cast<double>(m_grid.xMin + static_cast<float>(i0) * m_grid.dx) - x);
    const double wy =
        std::fabs(static_cast<double>(m_grid.yMin + static_cast<float>(j0) * m_grid.dy) - y);
    const double wz =
        std::fabs(static_cast<double>(m_grid.zMin + static_cast<float>(k0) * m_grid.dz) - z);
    const float* data = m_SD.data;
    const long n = m_grid.n, q = m_grid.p;
    auto v = [&](int a, int b, int c) {
      return static_cast<double>(data[((a ? i1 : i0) * n + (b ? j1 : j0)) * q + (c ? k1 : k0)]);
    };
    return blendCell(v, wx, wy, wz, dx, dy, dz) > 0.0f;
  }
  return sampleVolume(m_SD, m_grid, p) > 0.0f;
}

Point MedialCurve::directionChord(int k) const {
  const int n = curvePointCount();
  for (int i = k; i >= 1; --i) {
    if (i + 1 >= n) continue;
    const Point d = curvePoint(i + 1) - curvePoint(i - 1);
    if (d * d > 0.0) return d;
  }
  for (int i = k + 1; i + 1 < n; ++i) {
    const Point d = curvePoint(i + 1) - curvePoint(i - 1);
    if (d * d > 0.0) return d;
  }
  return Point();
}

void MedialCurve::checkWorkArrays(const SurfaceTables& t, int n) const {
  if (static_cast<int>(m_f.size()) < n || static_cast<int>(m_g.size()) < n ||
      allocVertices_ != static_cast<int>(t.positions.size()))
    throw std::logic_error("MedialCurve: work arrays not made for this curve and surface");
}

void MedialCurve::fillVisibilityRow(const SurfaceTables& t, int k, double w2, float along) {
  const std::size_t V = t.positions.size();
  const ChordFrame frame = makeFrame(curvePoint(k), directionChord(k), w2, along, t.lo, t.hi);
  float* f = m_f[k].data();
  float* g = m_g[k].data();
  // While the tables are held, a row already set to ones is left as it is.
  const bool ones = heldTables_ && static_cast<std::size_t>(k) < onesRows_.size() && onesRows_[k];
  if (!ones) std::fill(g, g + V, 1.0f);
  if (heldTables_ && static_cast<std::size_t>(k) < onesRows_.size()) onesRows_[k] = 1;
  vertexCodes_.resize(V);
  unsigned char* code = vertexCodes_.data();
  const double nearChord = kTwoRootThree * m_grid.dx;
  const std::size_t span = static_cast<std::size_t>(kGroup) * kBlock;
  for (std::size_t first = 0, last = 0; first < V; first = last) {
    // A whole group of blocks at once, else block by block.
    int side = 0;
    if (first % span == 0) side = boxOutsideBand(&t.vertexGroupBoxes[7 * (first / span)], frame);
    if (side != 0) {
      last = std::min(V, first + span);
    } else {
      last = std::min(V, first + kBlock);
      side = boxOutsideBand(&t.vertexBoxes[7 * (first / kBlock)], frame);
    }
    if (side != 0) {
      std::fill(f + first, f + last, 0.0f);
      std::fill(code + first, code + last, side > 0 ? kAbove | kFarAbove : kBelow | kFarBelow);
      continue;
    }
    for (std::size_t v = first; v < last; ++v) {
      // delta_weight, stored as a float.
      const Point& vp = t.positions[v];
      const Point d = frame.c - vp;
      const double dot = frame.d * d;
      const double dd = d * d;
      const double gg = dd * frame.dd;
      // Outside the band without a division; inside, the exponent exactly.
      const bool outside = gg > 0.0 && w2 * (dot * dot) > kZeroWeightExponent * gg;
      const double x = gg > 0.0 ? w2 * (dot * dot) / gg : 0.0;
      const float angular =
          outside || x > kZeroWeightExponent ? 0.0f : static_cast<float>(std::exp(-x));
      float weight = angular;
      if (angular != along && !(std::sqrt(dd) < nearChord) &&
          !sampleAboveZero(t, (vp + frame.c) * 0.5))
        weight = along;
      f[v] = weight;
      code[v] = static_cast<unsigned char>(sideCode(dot, frame.margin) |
                                           (weight != 0.0f ? kWeighted : 0));
    }
  }
}

Point MedialCurve::weightedCentroid(const SurfaceTables& t, int j, const Point& C, const Point& T,
                                    double& W) {
  // Local sums: W is the caller's and would be written back every face.
  Point sum;
  double total = 0.0;
  const float* f = m_f[j].data();
  const unsigned char* code = vertexCodes_.data();
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  const float along = static_cast<float>(std::exp(-w2));
  const ChordFrame frame = makeFrame(C, T * -1.0, w2, along, t.lo, t.hi);
  const std::vector<int>& corners = t.flat->corner;
  const std::size_t faces = corners.size() / 3;
  const std::size_t span = static_cast<std::size_t>(kGroup) * kBlock;
  for (std::size_t first = 0, end = 0; first < faces; first = end) {
    // A run of triangles all outside the band and off the normal plane adds
    // nothing, as each of them would below: a group of blocks at once, else
    // block by block.
    if (first % span == 0 && boxOutsideBand(&t.faceGroupBoxes[7 * (first / span)], frame)) {
      end = std::min(faces, first + span);
      continue;
    }
    end = std::min(faces, first + kBlock);
    if (boxOutsideBand(&t.faceBoxes[7 * (first / kBlock)], frame)) continue;
    for (std::size_t q = first; q < end; ++q) {
      const int a = corners[3 * q], b = corners[3 * q + 1], c = corners[3 * q + 2];
      const unsigned any = code[a] | code[b] | code[c], all = code[a] & code[b] & code[c];
      // Zero weights and no crossing of the normal plane: the face adds
      // exactly nothing.
      if (!(any & kWeighted) && (all & (kAbove | kBelow))) continue;
      m_tri_flag = true;
      const Point& Pa = t.positions[a];
      const Point& Pb = t.positions[b];
      const Point& Pc = t.positions[c];
      const double wa = f[a], wb = f[b], wc = f[c];
      if (all & (kFarAbove | kFarBelow)) {
        // Clear of the plane by more than the rounding of the crossing
        // test: no edge is cut, so the triangle is integrated whole.
        const double S = wa + wb + wc;
        total += t.faceAreas[q] * S / 3.0;
        sum += (Pa * (S + wa) + Pb * (S + wb) + Pc * (S + wc)) * t.faceTwelfths[q];
        continue;
      }
      Point corners[3] = {Pa, Pb, Pc};
      double weights[3] = {wa, wb, wc};
      double mass = 0.0;
      sum += triangle_integrate(corners, weights, C, T, mass);
      total += mass;
    }
  }
  W = total;
  return sum;
}

// ---- Medial points and energies ----

Point MedialCurve::triangle_integrate(Point* P, double* w, Point C, Point T, double& mass) {
  mass = 0.0;
  if (m_tri_flag) {
    int count = 0;
    Point X[2];
    int opposite[2] = {-1, -1};
    double wx[2] = {0.0, 0.0};
    for (int visit = 0; visit < 6 && count < 2; ++visit) {
      const int e = visit % 3;
      const Point& a = P[e];
      const Point& b = P[(e + 1) % 3];
      const double g = ((C - a) * T) / ((b - a) * T);
      if (!(g > 0.0 && g < 1.0)) continue;
      const Point x = a + (b - a) * g;
      const bool clear = (x - a).norm() > 1e-6 && (x - b).norm() > 1e-6;
      if (!clear && count != 1) continue;
      const int opp = (visit + 2) % 3;
      if (count == 1 && opposite[0] == opp) continue;
      X[count] = x;
      opposite[count] = opp;
      wx[count] = crossingWeight(x, C, T);
      ++count;
    }
    if (count == 2) {
      m_tri_flag = false;
      const int a0 = opposite[0], a1 = opposite[1], b = 3 - a0 - a1;
      const Point t1[3] = {X[0], X[1], P[b]};
      const double w1[3] = {wx[0], wx[1], w[b]};
      const Point t2[3] = {X[0], P[a0], P[a1]};
      const double w2[3] = {wx[0], w[a0], w[a1]};
      const Point t3[3] = {X[0], X[1], P[a0]};
      const double w3[3] = {wx[0], wx[1], w[a0]};
      double m1, m2, m3;
      const Point r =
          plainIntegral(t1, w1, m1) + plainIntegral(t2, w2, m2) + plainIntegral(t3, w3, m3);
      mass = m1 + m2 + m3;
      return r;
    }
  }
  return plainIntegral(P, w, mass);
}

double MedialCurve::crossingWeight(const Point& x, const Point& C, const Point& T) {
  if (!heldTables_) return delta_weight(x, C, T);
  // delta_weight, with the held cell signs deciding visibility.
  const Point d = C - x;
  const double dot = T * d;
  const double c = dot * dot;
  const double g = (d * d) * (T * T);
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  if (d.norm() < kTwoRootThree * m_grid.dx || sampleAboveZero(*heldTables_, (x + C) * 0.5)) {
    if (!(g > 0.0)) return 1.0;
    return std::exp(-w2 * c / g);
  }
  return std::exp(-w2);
}

double MedialCurve::compute_medial_points(ucfmesh& U, ucfmesh& M) {
  const int n = curvePointCount();
  if (n >= 3 && (pointCount(U) < n || pointCount(M) < n))
    throw std::out_of_range("MedialCurve::compute_medial_points: force or target curve too short");
  SurfaceTables local;
  const SurfaceTables& t = surfaceTables(local, false, false);
  checkWorkArrays(t, n);
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  const float along = static_cast<float>(std::exp(-w2));
  double largest = 0.0;
  for (int j = 1; j <= n - 2; ++j) {
    // Each point reads only its own row of weights, filled just before.
    fillVisibilityRow(t, j, w2, along);
    const Point c = curvePoint(j);
    const Point T = directionChord(j) * -1.0;
    double W = 0.0;
    Point sum = weightedCentroid(t, j, c, T, W);
    if (j == 1) std::printf("total weight = %f\n", W);
    Point G;
    if (W > 1e-10) sum = sum / W;
    putPoint(M, j, sum);
    G = sum - c;
    if (W < 1e-10) {
      const float at[3] = {static_cast<float>(c.x), static_cast<float>(c.y),
                           static_cast<float>(c.z)};
      G = Point(-INIT_img3D::interpolate_point(at, m_dSDx, &m_grid, false, false),
                -INIT_img3D::interpolate_point(at, m_dSDy, &m_grid, false, false),
                -INIT_img3D::interpolate_point(at, m_dSDz, &m_grid, false, false));
      const double len = G.norm();
      // Outside the grid the gradient has no value: no force.
      if (!(len < kOutsideTest))
        G = Point();
      else if (len > 1e-10)
        G = G / len;
      putPoint(M, j, c);
    }
    putPoint(U, j, G * -1.0);
    largest = std::max(largest, G.norm());
  }
  m_medial.has_attribute = false;
  return largest;
}

double MedialCurve::compute_total_energy(double cw, double sw) {
  const int n = curvePointCount();
  const std::size_t V = static_cast<std::size_t>(m_surface->numVertices());
  std::vector<float> gof(V, 0.0f), thick(V, 0.0f);
  SurfaceTables local;
  const SurfaceTables& t = surfaceTables(local, true, false);
  capMaps(t, gof.data(), thick.data());
  checkWorkArrays(t, n);
  const double w2 = static_cast<double>(m_delta_w) * m_delta_w;
  const float along = static_cast<float>(std::exp(-w2));

  double startSum = 0, startArea = 0, endSum = 0, endArea = 0;
  if (n >= 2) {
    const Point P0 = curvePoint(0), P1 = curvePoint(1);
    const Point PL = curvePoint(n - 1), PK = curvePoint(n - 2);
    auto capTerm = [](const Point& end, const Point& p, const Point& next, double a) {
      const Point chord = end - p, seg = next - end;
      const double den = chord.norm() * seg.norm();
      // A vertex at the end point itself has no chord direction.
      return den > 0.0 ? std::fabs(chord * seg) * a / den : 0.0;
    };
    for (std::size_t v = 0; v < V; ++v) {
      const bool start = std::fabs(gof[v]) < 1e-6, end = std::fabs(gof[v] - 1.0f) < 1e-6;
      if (!start && !end) continue;
      const Point& p = t.positions[v];
      const double a = t.areas[v];
      const float tt = thick[v] * thick[v];
      if (start) {
        startSum += tt * capTerm(P0, p, P1, a);
        startArea += a;
      }
      if (end) {
        endSum += tt * capTerm(PL, p, PK, a);
        endArea += a;
      }
    }
  }
  // An end without a cap vertex adds no cap term.
  const double C0 = startArea > 0 ? startSum / startArea : 0.0;
  const double C1 = endArea > 0 ? endSum / endArea : 0.0;

  smoothing_energy();
  double sum = 0.0;
  for (int j = 1; j <= n - 2; ++j) {
    fillVisibilityRow(t, j, w2, along);
    const Point c = curvePoint(j);
    double W = 0.0;
    Point L = weightedCentroid(t, j, c, directionChord(j) * -1.0, W);
    if (W > 1e-10) L = L / W;
    const Point d = c - L;
    sum += d * d;
  }
  m_E_medial = n > 2 ? sum / (n - 1) : 0.0;
  m_E_total = m_E_medial + sw * m_E_smooth;
  return m_E_total + cw * (C0 + C1);
}

// ---- Update step ----

void MedialCurve::update_curve(ucfmesh& U, int k, float a, float step, float sw, float sm,
                               bool ends_held) {
  const int n = curvePointCount();
  if (m_adaptive_prior) find_adaptive_end_priors(2.0);
  if (n >= 3) {
    if (pointCount(U) < n || static_cast<int>(m_grad.size()) < n)
      throw std::out_of_range("MedialCurve::update_curve: force or work arrays too short");
    std::vector<double> weight(static_cast<std::size_t>(n), 1.0);
    // Adaptive priors, found from the curve's own end bands, would follow an
    // end wherever it went: they pull the points next to the ends while
    // the ends themselves stay where they are held.
    if (m_use_priors && (!ends_held || m_adaptive_prior)) {
      putPoint(U, 0, (curvePoint(0) - m_prior0) * m_prior_wt);
      putPoint(U, n - 1, (curvePoint(n - 1) - m_prior1) * m_prior_wt);
    } else {
      weight[0] = weight[n - 1] = 0.0;
      putPoint(U, 0, getPoint(U, 1));
      putPoint(U, n - 1, getPoint(U, n - 2));
    }
    std::vector<Point> R(static_cast<std::size_t>(n));
    for (int j = 1; j <= n - 2; ++j) {
      const double p = weight[j - 1], q = weight[j], r = weight[j + 1];
      const double Q = p / 2 + q + r / 2;
      Point Rj = getPoint(U, j - 1) * (2 * p + q) + getPoint(U, j) * (p + 2 * q) +
                 getPoint(U, j) * (2 * q + r) + getPoint(U, j + 1) * (q + 2 * r);
      if (Q > 1e-10) Rj = Rj / (6 * Q);
      R[j] = Rj;
    }
    for (int j = 1; j <= n - 2; ++j) {
      putPoint(U, j, R[j]);
      m_grad[j] = getPoint(U, j);
    }
    smoothing_derivs();
    std::vector<Point> F(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      F[j] = getPoint(m_derivs, j) * sw;
      if (j > 0 && j < n - 1) F[j] += m_grad[j];
    }
    const int t = n / 3;
    auto h = [&](int i) -> double {
      if (!m_sep) return 1.0;
      if (m_odd_iter) {
        if (i <= t + 1) return 0.0;
        if (i <= 2 * t + 2) return static_cast<double>(i - t - 1) / (t + 1);
        return 1.0;
      }
      if (i <= t + 1) return 1.0;
      if (i <= 2 * t + 2) return static_cast<double>(2 * t + 2 - i) / (t + 1);
      return 0.0;
    };
    auto kernelSum = [&](int i, int lo, int hi) {
      Point s;
      for (int j = std::max(lo, i - k); j <= std::min(i + k, hi); ++j)
        s += F[j] * std::exp(static_cast<double>(a) * (i - j) * (i - j));
      return s;
    };
    float fmax = 0.0f;
    for (int i = 1; i <= n - 2; ++i) {
      const float len = static_cast<float>((kernelSum(i, 1, n - 2) * h(i)).norm());
      if (len > fmax) fmax = len;
    }
    const float L = static_cast<float>(m_medial.curve_length(0, 0));
    float scale = 1.0f;
    if (fmax > 0.0f) scale = std::min(1.0f, (L / static_cast<float>(n - 1)) / fmax);
    if (!std::isfinite(scale)) scale = 0.0f;
    const float factor = step * scale;
    for (int i = 1; i < n - 1; ++i) {
      const Point move = kernelSum(i, 0, n - 1) * (h(i) * factor);
      if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z)) continue;
      putPoint(m_medial, i, curvePoint(i) - move);
    }
  }
  smoothing_iters(2, static_cast<float>(sm * 0.02), false);
  if (!ends_held) project_end_points(n);
}

// ---- Evolution driver ----

void MedialCurve::compute_medial_curve(float w, float sw, int iters) {
  m_delta_w = w;
  int n = curvePointCount();
  alloc(n);
  // The surface stays as it is for the whole run: its tables are taken once.
  struct HoldTables {
    MedialCurve& curve;
    bool release;
    ~HoldTables() {
      if (release) curve.holdSurfaceTables(false);
    }
  } hold{*this, heldTables_ == nullptr};
  if (hold.release) holdSurfaceTables(true);
  ucfmesh best, M, U;
  best.initialize_line(n, Point(), Point());
  auto rebuildLines = [&](int count) {
    const Point first = curvePoint(0), last = curvePoint(curvePointCount() - 1);
    M.initialize_line(count, first, last);
    U.initialize_line(count, first, last);
  };
  if (n > 0) rebuildLines(n);
  std::printf("initial points %i\n", n);

  std::vector<std::vector<Point>> slots;
  int j = 0;
  int ii = 0, last = -1, resamplings = 0;
  double sm = 1.0;
  double bestE = 1e20, stageStartE = 1e20, carried = 1e20;
  bool search = false;
  bool ran = false;
  if (iters >= 1 && n <= 119 && n >= 1) {
    for (;;) {
      ran = true;
      std::printf("on iteration %i\n", ii);
      if (m_sep) m_odd_iter = (ii & 1) != 0;
      m_medial.resample(1.0f);
      if (pointCount(m_derivs) != n) m_derivs.initialize_line(n, Point(), Point());
      for (int i = 0; i < n; ++i) putPoint(m_derivs, i, Point());
      smoothing_energy();
      compute_medial_points(U, M);
      medial_energy(M);
      m_E_total = m_E_medial + sw * m_E_smooth;
      if (m_use_priors) {
        const Point d0 = m_prior0 - curvePoint(0), d1 = m_prior1 - curvePoint(n - 1);
        const double ends = d0 * d0 + d1 * d1;
        m_E_total += 0.5 * m_prior_wt * ends;
        std::printf("ends energy = %.6f\n", ends);
      }
      std::printf("energy = %.6f, %.6f, %.6f\n", m_E_medial, m_E_smooth, m_E_total);
      const int d = ii - last;
      const double E = m_E_total;
      bool update = true;
      if (d == 1) {
        m_medial.copy_ucf(best);
        slots.assign(51, std::vector<Point>(static_cast<std::size_t>(n)));
        for (int i = 0; i < n; ++i) slots[0][i] = curvePoint(i);
        j = 1;
        stageStartE = carried = E;
      } else {
        std::printf("best, current, ii-last %f %f %i\n", bestE, E, d);
        std::printf("ii  last %i  %i\n", ii, last);
        carried = E;
        if (E < bestE) {
          if (m_best) m_medial.copy_ucf(best);
          search = false;
          update = d <= 49;
        } else if (d <= 14) {
          carried = bestE;
          search = false;
        } else {
          if (m_best) best.copy_ucf(m_medial);
          search = stageStartE > bestE && (!m_lim_res || n <= m_max_bd_pts) && !m_use_priors;
          carried = bestE;
          update = false;
        }
      }
      if (!update) {
        std::printf("about to do resampling\n");
        if (search && n > 69 && (!m_lim_res || n <= m_max_bd_pts)) {
          std::vector<Point*> rows;
          for (int s = 0; s < j; ++s) rows.push_back(slots[s].data());
          search_evols(rows.data(), j, n, sw, 0.1f);
          smoothing_iters(2, static_cast<float>(sm * 0.02), false);
        }
        std::printf("resampling\n");
        m_medial.resample(1.3f);
        best.resample(1.3f);
        const int n2 = curvePointCount();
        release(n);
        m_derivs.initialize_line(n2, Point(), Point());
        rebuildLines(n2);
        alloc(n2);
        if (n2 <= 119) slots.clear();
        ++resamplings;
        n = n2;
        last = ii;
        sm = sm / static_cast<double>(1.3f);
        bestE = carried;
      } else {
        std::printf("about to update\n");
        update_curve(U, 0, -0.3f, static_cast<float>(m_delta), sw, static_cast<float>(sm),
                     m_hold_ends || (m_lim_res && n > m_max_bd_pts));
        std::printf("done update\n");
        if (j < static_cast<int>(slots.size()))
          for (int i = 0; i < n; ++i) slots[j][i] = closest_on_curve(slots[j - 1][i], false, false);
        std::printf("done closest\n");
        ++j;
        bestE = carried;
      }
      ++ii;
      // In 64 bits: any count of int is taken.
      if (ii >= static_cast<long long>(resamplings) + iters || n > 119) break;
    }
  }
  std::printf("ii = %i, resamples = %i\n", ii, resamplings);
  if (m_best && ran && pointCount(best) == curvePointCount()) best.copy_ucf(m_medial);
  m_medial.resample(1.0f);
  std::printf("evols about to delete evols\n");
  slots.clear();
  std::printf("evols deleted\n");
  release(n);
  std::printf("points released\n");
}

// ---- Trajectory search and line search ----

namespace {

// Direction of travel of one trajectory (points in recorded order): minus
// the slope of a straight line fitted to it from its latest to its first
// position.
Point trajectoryDirection(ucfmesh& work, bool verbose) {
  work.reverse_order();
  if (verbose) {
    std::printf("reversed back\n");
    std::fflush(stdout);
  }
  PolyCurve poly;
  poly.m_curve = &work;
  poly.m_nterms = 2;
  poly.m_t0 = 0.0;
  if (verbose) {
    std::printf("poly about to be inited\n");
    std::fflush(stdout);
  }
  poly.initialize();
  if (verbose) {
    std::printf("poly inited\n");
    std::fflush(stdout);
  }
  poly.m_ATA->cg(100, 1e-20, poly.m_coeffs.data(), poly.m_ATb.data());
  Point dir(-poly.m_coeffs[1], -poly.m_coeffs[3], -poly.m_coeffs[5]);
  if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) dir = Point();
  return dir;
}

}  // namespace

void MedialCurve::search_evols(Point** trajectories, int m, int n, float sw, float cw) {
  std::printf("in search evols\n");
  std::fflush(stdout);
  std::vector<Point> dirs(static_cast<std::size_t>(std::max(n, 0)));
  ucfmesh work;
  work.initialize_line(m, Point(0, 0, 0), Point(1, 1, 1));
  std::printf("cur evol inited\n");
  std::fflush(stdout);
  for (int p = 0; p < n; ++p) {
    work.initialize_line(m, Point(0, 0, 0), Point(1, 1, 1));
    for (int i = 0; i < m; ++i) putPoint(work, i, trajectories[i][p]);
    std::printf("cur evol %i set \n", p);
    std::fflush(stdout);
    work.resample(1.0f);
    work.smoothing_iters(5, 0.2, CurveEnds::Free);
    work.resample(1.0f);
    std::printf("cur evol smoothed & resampled\n");
    std::fflush(stdout);
    dirs[p] = trajectoryDirection(work, true);
    std::printf("poly set\n");
    dirs[p].print();
  }
  line_search(dirs.data(), sw, cw, 60);
}

void MedialCurve::search_evols(ucfmesh* trajectories, int m, int n, float sw, float cw) {
  std::vector<Point> dirs(static_cast<std::size_t>(std::max(n, 0)));
  ucfmesh work;
  for (int p = 0; p < n; ++p) {
    if (pointCount(trajectories[p]) < m)
      throw std::out_of_range("MedialCurve::search_evols: a trajectory is too short");
    work.initialize_line(m, Point(0, 0, 0), Point(1, 1, 1));
    for (int i = 0; i < m; ++i) putPoint(work, i, getPoint(trajectories[p], i));
    work.resample(1.0f);
    work.smoothing_iters(5, 0.2, CurveEnds::Fixed);
    work.resample(1.0f);
    dirs[p] = trajectoryDirection(work, false);
  }
  line_search(dirs.data(), sw, cw, 60);
}

void MedialCurve::line_search(Point* dir, double sw, double cw, int steps) {
  std::printf("in line search\n");
  std::fflush(stdout);
  const int n = curvePointCount();
  if (!m_hold_ends) project_end_points(n);
  m_medial.resample(1.0f);
  const double E0 = compute_total_energy(cw, sw);
  std::vector<Point> X(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) X[i] = curvePoint(i);

  const int t = n / 3, S = t + 1;
  auto v1 = [&](int i) -> double {
    if (i < S) return 1.0;
    if (i < 2 * S) return static_cast<double>(2 * S - i) / S;
    return 0.0;
  };
  auto v2 = [&](int i) -> double {
    if (i <= S) return 0.0;
    if (i <= 2 * S) return static_cast<double>(i - S) / S;
    return 1.0;
  };
  auto nonzero = [](double v) { return v == 0.0 ? 1e-30 : v; };
  auto nearerZero = [](double a, double b) { return std::fabs(b) < std::fabs(a) ? b : a; };

  double start1 = -1e6, end1 = 1e6, start2 = -1e6, end2 = 1e6;
  SurfaceTables local;
  const SurfaceTables& surface = surfaceTables(local, false, true);
  for (int i = 1; i <= n - 2; ++i) {
    const double len = dir[i].norm();
    // A point that has not travelled does not limit the step.
    if (!(len > 0.0) || !std::isfinite(len)) continue;
    const Point u = dir[i] / len;
    Point from = X[i] - u * 1e6, to = X[i] + u * 1e6;
    double forward = 1e6, backward = 1e6;
    surface.tree.segmentCandidates(from, to, candidates_);
    for (int q : candidates_) {
      Face* f = surface.flat->face[q];
      double st[2];
      if (!f->segment_cross(from, to, st)) continue;
      const Point P = f->apply_coords(st);
      const double s = (P - X[i]) * dir[i];
      const double dist = (P - X[i]).norm();
      if (s > 0)
        forward = std::min(forward, dist);
      else if (s < 0)
        backward = std::min(backward, dist);
    }
    const double B = nonzero(v1(i)) * len, W = nonzero(v2(i)) * len;
    start1 = nearerZero(start1, -backward / B);
    end1 = nearerZero(end1, forward / B);
    start2 = nearerZero(start2, -backward / W);
    end2 = nearerZero(end2, forward / W);
  }
  std::printf("start1, end1: %lf %lf\n", start1, end1);
  std::printf("start2, end2: %lf %lf\n", start2, end2);

  auto place = [&](auto profile, double s) {
    for (int i = 1; i <= n - 2; ++i) setCurvePoint(i, X[i] + dir[i] * (profile(i) * s));
    if (!m_hold_ends) project_end_points(n);
  };
  auto search = [&](auto profile, double start, double end, const char* message) {
    double bestE = E0, bestStep = 0.0;
    if (!(end >= start)) return 0.0;
    const double delta = (end - start) / steps;
    // A range of one value is sampled once (a zero step would never advance).
    const int most = delta > 0.0 ? steps + 1 : 1;
    for (int k = 0; k < most; ++k) {
      // Each step counted from the start and the last at the end itself:
      // steps summed one by one would take or miss the last by a rounding,
      // and a copy of the shape in another pose would jump elsewhere.
      const double s = k == steps ? end : start + k * delta;
      place(profile, s);
      m_medial.resample(1.0f);
      const double E = compute_total_energy(cw, sw);
      if (E < bestE) {
        std::printf(message, E);
        bestE = E;
        bestStep = s;
      }
    }
    return bestStep;
  };

  const double tau1 = search(v1, start1, end1, "best energy start %lf\n");
  place(v1, tau1);
  ucfmesh saved;
  saved.initialize_line(n, Point(), Point());
  m_medial.copy_ucf(saved);
  saved.resample(1.0f);
  std::printf("best t at start %f\n", tau1);

  const double tau2 = search(v2, start2, end2, "best energy end %lf\n");
  std::printf("best t at end %f\n", tau2);
  place(v2, tau2);
  m_medial.resample(1.0f);

  for (int jj = 0; jj < n; ++jj) {
    double b = 0.0;
    if (jj > 2 * S)
      b = 1.0;
    else if (jj > S)
      b = static_cast<double>(jj - S) / S;
    setCurvePoint(jj, curvePoint(jj) * b + getPoint(saved, jj) * (1.0 - b));
  }
  m_medial.resample(1.0f);
}

// ---- End priors and end fixing ----

void MedialCurve::find_adaptive_end_priors(double x) {
  const int n = curvePointCount();
  const std::size_t V = static_cast<std::size_t>(m_surface->numVertices());
  std::vector<float> gof(V, 0.0f), thick(V, 0.0f);
  surf_function2(gof.data(), thick.data());
  const double lo = 1.0 / ((n - 1) * x), hi = 1.0 - 1.0 / ((n - 1) * x);
  double startLen = 0, endLen = 0;
  Point startSum, endSum;
  for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const float gv = gof[v->id2 - 1];
    const bool inEnd = gv > hi, inStart = gv < lo;
    if (!inEnd && !inStart) continue;
    for (VertexVertexIterator nb(v); !nb.end(); ++nb) {
      Vertex* u = nb.value();
      const float gu = gof[u->id2 - 1];
      const double l = (v->point - u->point).norm();
      const Point mid = (v->point + u->point) * 0.5;
      if (inEnd && gu > hi) {
        endLen += l;
        endSum += mid * l;
      }
      if (inStart && gu < lo) {
        startLen += l;
        startSum += mid * l;
      }
    }
  }
  if (endLen > 0) {
    m_prior1 = endSum / endLen;
    std::printf("max found for adaptive end\n");
  } else {
    std::printf("MAX NOT FOUND\n");
    m_prior1 = curvePoint(n - 1);
  }
  if (startLen > 0) {
    m_prior0 = startSum / startLen;
    std::printf("min found for adaptive end\n");
  } else {
    std::printf("min not found\n");
    m_prior0 = curvePoint(0);
  }
}

void MedialCurve::fix_ends(int bw, int iters, int width, double sigma, float step, float smooth) {
  const std::size_t grid = 4 * static_cast<std::size_t>(bw) * bw;
  const std::size_t V = static_cast<std::size_t>(m_surface->numVertices());
  if (bw < 1 || V > grid + 2)
    throw std::invalid_argument("MedialCurve::fix_ends: the surface is not a regular sphere of bw");
  std::vector<float> gof(grid + 2, 0.0f), thick(grid + 2, 0.0f);
  std::vector<double> samples(grid, 0.0);
  FST fst(samples.data(), bw, true);
  SurfaceTables t;
  ucfmesh work;
  const double w2 = static_cast<double>(width) * width;
  for (int it = 0; it < iters; ++it) {
    const int n = curvePointCount();
    if (n < 3) return;
    surf_function2(gof.data(), thick.data());
    for (std::size_t i = 0; i < grid; ++i) samples[i] = gof[i];
    fst.keep_tables = true;
    fst.Process_FST();
    fst.convolve_gaussian2(sigma);
    fst.inverse_general(bw);
    for (std::size_t i = 0; i < grid; ++i) gof[i] = static_cast<float>(samples[i]);
    double first = 0, lastRing = 0;
    for (int i = 0; i < 2 * bw; ++i) {
      first += gof[i];
      lastRing += gof[grid - 2 * bw + i];
    }
    gof[grid] = static_cast<float>(first / (2 * bw));
    gof[grid + 1] = static_cast<float>(lastRing / (2 * bw));
    for (int i = 0; i < pointCount(m_derivs) && i < n; ++i) putPoint(m_derivs, i, Point());

    takeSurface(t, true);
    work.initialize_line(n, Point(), Point());
    const float u = m_grid.dy;
    auto moveTowards = [&](float D) {
      const double factor = D >= step * u ? step * u / D : 1.0;
      for (int j = 1; j <= n - 2; ++j) {
        const Point c = curvePoint(j);
        setCurvePoint(j, c + (getPoint(work, j) - c) * factor);
      }
    };
    auto centroid = [&](auto weightOf) {
      Point sum;
      double total = 0;
      for (std::size_t v = 0; v < V; ++v) {
        const double wv = weightOf(v);
        sum += t.positions[v] * wv;
        total += wv;
      }
      // A band that no vertex reaches has no centroid: the point stays.
      return total > 0 ? sum / total : Point(NAN, NAN, NAN);
    };
    float D = 0.0f;
    for (int j = 1; j <= n - 2; ++j) {
      const double s = static_cast<double>(j) / (n - 1);
      Point T = centroid([&](std::size_t v) {
        const double dg = gof[v] - s;
        return t.areas[v] * std::exp(-w2 * dg * dg);
      });
      if (!std::isfinite(T.x)) T = curvePoint(j);
      putPoint(work, j, T);
      D = std::max(D, static_cast<float>((T - curvePoint(j)).norm()));
    }
    moveTowards(D);
    m_medial.resample(1.0f);
    smoothing_iters(2, static_cast<float>(smooth * 0.2), false);
    if (pointCount(m_derivs) != n) m_derivs.initialize_line(n, Point(), Point());
    // Work arrays the caller made for this curve are used and kept.
    const bool own =
        static_cast<int>(m_f.size()) != n || allocVertices_ != m_surface->numVertices();
    if (own) alloc(n);
    medial_derivs();
    for (int j = 1; j <= n - 2; ++j) {
      Point T = centroid(
          [&](std::size_t v) { return t.areas[v] * std::exp(-w2 * m_f[j][v] / m_g[j][v]); });
      if (!std::isfinite(T.x)) T = curvePoint(j);
      putPoint(work, j, T);
      D = std::max(D, static_cast<float>((T - curvePoint(j)).norm()));
    }
    if (own) release(n);
    moveTowards(D);
    project_end_points(n);
    smoothing_iters(2, static_cast<float>(smooth * 0.2), false);
    m_medial.resample(1.0f);
  }
}

}  // namespace Tessary
