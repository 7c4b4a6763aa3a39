// FastSampling: construction, the ray test, the scan over every face and the
// regular-grid location.

#include "spheremap/FastSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/RunEnd.h"
#include "meshproc/PMRecords.h"

namespace Tessary {

namespace {

// The corner tolerance of the ray test for a bare direction (a query
// vertex's is FastSampling::kVertexTolerance).
constexpr double kDirectionTolerance = 1.1920928955078125e-07;
// Radians by which the grid windows of Process_regular reach past a face's
// extreme angles: far above rounding, far below any grid spacing.
constexpr double kWindowSlack = 1e-9;
// Area coordinate below zero that the ray test still takes for an edge.
constexpr double kEdgeSlack = 1e-12;
// Distance from the z axis beyond which a face with all corners on one side
// cannot hold a pole direction.
constexpr double kAxisMargin = 1e-6;

// The ray test of one face: corners A, B, C (halfedge order), their twins
// A', B', C' on the surface, query point q. out := the point on the surface.
bool rayTest(const Point& A, const Point& B, const Point& C, const Point& A2, const Point& B2,
             const Point& C2, const Point& q, double tolerance, Point& out) {
  out = Point();
  if ((A - q).norm() < tolerance) {
    out = A2;
    return true;
  }
  if ((B - q).norm() < tolerance) {
    out = B2;
    return true;
  }
  if ((C - q).norm() < tolerance) {
    out = C2;
    return true;
  }
  const Point BA = B - A, CA = C - A;
  const Point n = BA ^ CA;
  const double qn = q * n;
  if (qn == 0.0) return false;
  const Point h = q * ((A * n) / qn);
  const Point a = A - h, b = B - h, c = C - h;
  const Point Xab = b ^ a, Xbc = c ^ b, Xca = a ^ c;
  // Inside: carried by the coordinates (s, t) of h along A->B and A->C.
  auto carryInside = [&]() {
    const Point hA = h - A;
    const double d11 = BA * BA, d12 = BA * CA, d22 = CA * CA;
    const double p1 = BA * hA, p2 = CA * hA;
    const double det = d11 * d22 - d12 * d12;
    if (det == 0.0) {
      out = A2;
      return true;
    }
    const Point qh = q - h;
    if (qh * qh > 1.0) return false;
    double s = (d22 * p1 - d12 * p2) / det;
    double t = (d11 * p2 - d12 * p1) / det;
    if (s * s > 1.0 || t * t > 1.0) s = t = 0.5;
    out = A2 + (B2 - A2) * s + (C2 - A2) * t;
    return true;
  };
  if (Xbc * Xab > 0.0 && Xca * Xbc > 0.0 && Xab * Xca > 0.0) return carryInside();
  // A crossing on the far side of the origin (or too far from q) is no
  // crossing on an edge either.
  const Point qh = q - h;
  if (qh * qh > 1.0) return false;
  // On one of the edge lines: placed by the ratio of lengths from the edge's
  // first corner, when it lies between the edge's two corners.
  auto onEdge = [&](const Point& P, const Point& Q, const Point& P2, const Point& Q2) {
    if ((h - P) * (Q - P) < 0.0) return false;
    const double r = (h - P).norm() / (Q - P).norm();
    if (r > 1.0) return false;
    out = P2 + (Q2 - P2) * r;
    return true;
  };
  if (Xab * Xab == 0.0) return onEdge(A, B, A2, B2);
  if (Xbc * Xbc == 0.0) return onEdge(B, C, B2, C2);
  if (Xca * Xca == 0.0) return onEdge(A, C, A2, C2);
  // On an edge up to rounding: the strict test above leaves such a crossing
  // to chance in both faces of the edge, so it counts as inside when none of
  // its area coordinates is below -kEdgeSlack.
  const double area = n * n;
  const double alpha = -(Xbc * n) / area, beta = -(Xca * n) / area, gamma = -(Xab * n) / area;
  if (alpha >= -kEdgeSlack && beta >= -kEdgeSlack && gamma >= -kEdgeSlack) return carryInside();
  return false;
}

// theta_min_max on positions whose polar angles are known. The extreme of
// z / |p| along the chord p = a + t (b - a) solves an equation linear in t,
// whatever the corners' lengths: a warped or rounded sphere has corners a
// little off the unit sphere, and the unit-length form of t would then miss
// a direction just inside the arc.
Point thetaWindow(const Point& a, const Point& b, double thetaA, double thetaB) {
  const Point d = b - a;
  const double ad = a * d;
  const double denominator = d.z * ad - a.z * (d * d);
  double lo = std::fmin(thetaA, thetaB);
  double hi = std::fmax(thetaA, thetaB);
  const double t = denominator == 0.0 ? 1e10 : (a.z * ad - d.z * (a * a)) / denominator;
  if (t > 0.0 && t < 1.0) {
    const double mid = (a + (b - a) * t).theta();
    lo = std::fmin(lo, mid);
    hi = std::fmax(hi, mid);
  }
  return Point(lo, hi, t);
}

// phi_min_max on three corner positions.
Point phiWindow(const Point* corner) {
  Point u[3];
  for (int i = 0; i < 3; ++i) {
    const double r = std::sqrt(corner[i].x * corner[i].x + corner[i].y * corner[i].y);
    u[i] = Point(corner[i].x / r, corner[i].y / r, 0.0);
  }
  static const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  // Two corners of one longitude can give a cosine a hair above 1, whose
  // arc cosine (not a number) would beat every later pair.
  auto angleBetween = [&](int i, int j) {
    return std::acos(std::fmax(-1.0, std::fmin(1.0, u[i] * u[j])));
  };
  int best = 0;
  double widest = angleBetween(0, 1);
  for (int p = 1; p < 3; ++p) {
    const double angle = angleBetween(pairs[p][0], pairs[p][1]);
    if (angle > widest) {
      widest = angle;
      best = p;
    }
  }
  const double f0 = u[pairs[best][0]].phi(), f1 = u[pairs[best][1]].phi();
  double lo = std::fmin(f0, f1), hi = std::fmax(f0, f1);
  if (hi - lo > M_PI) {
    const double oldLo = lo;
    lo = hi;
    hi = oldLo + 2.0 * M_PI;
  }
  return Point(lo, hi, 0.0);
}

// Appends an item to a trait string, after one blank when it is not empty.
void appendItem(std::string& s, const std::string& item) {
  if (!s.empty()) s += ' ';
  s += item;
}

[[noreturn]] void mismatch(const char* what, int id) {
  refuseInput(
      "input original mesh does not match input spherical mesh\nbad %s id %i does not "
      "exist in original mesh\n",
      what, id);
}

}  // namespace

// ---- Construction ----

FastSampling::FastSampling(Solid* sphere_, Solid* query_, Solid* surface_)
    : sphere(sphere_), query(query_), surface(surface_) {
  queue.assign(static_cast<size_t>(query->numVertices()), 0);
  sphere_face_count = sphere->numFaces();

  attachQueryTraits();

  // Sphere vertices, and the surface vertices of the same ids: both trees
  // walk in increasing id order, so one merge pairs them.
  sphereFlat_ = std::make_unique<FlatMesh>(*sphere, FlatMesh::kFaces);
  const FlatMesh& flat = *sphereFlat_;
  surfaceVertices_.reserve(flat.vertex.size());
  {
    AVL::TreeIterator<Vertex> other(surface->vertices);
    for (Vertex* v : flat.vertex) {
      while (!other.end() && other.value()->id < v->id) ++other;
      Vertex* twin = (!other.end() && other.value()->id == v->id) ? other.value() : nullptr;
      surfaceVertices_.push_back(twin);
    }
  }

  surfaceFaces_.reserve(flat.face.size());
  AVL::TreeIterator<Face> other(surface->faces);
  for (std::size_t fi = 0; fi < flat.face.size(); ++fi) {
    Face* f = flat.face[fi];

    while (!other.end() && other.value()->id < f->id) ++other;
    if (other.end() || other.value()->id != f->id) mismatch("face", f->id);
    if (!f->halfedge())
      throw std::invalid_argument("FastSampling: face " + std::to_string(f->id) +
                                  " of the spherical mesh has no corners");
    for (int i = 0; i < 3; ++i) {
      const int c = flat.corner[3 * fi + static_cast<std::size_t>(i)];
      if (!surfaceVertices_[static_cast<size_t>(c)]) mismatch("vertex", flat.vertex[c]->id);
    }
    surfaceFaces_.push_back(other.value());
  }
  inRing_.assign(flat.face.size(), 0);
  readPositions();
}

FastSampling::~FastSampling() = default;

void FastSampling::attachQueryTraits() {
  queryTraits_.clear();
  queryFlat_ = std::make_unique<FlatMesh>(*query, 0u);
  queryTraits_.reserve(queryFlat_->vertex.size());
  for (Vertex* v : queryFlat_->vertex) {
    auto list = std::make_unique<vertexPlaneTrait::PlaneList>();
    vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v);
    if (t) {
      t->reset();
      t->set(std::move(list));
    } else {
      t = new vertexPlaneTrait(std::move(list));
      attachTrait(v->trait(), t);
    }
    queryTraits_.push_back(t);
  }
}

void FastSampling::readPositions() {
  spherePos_.resize(sphereFlat_->vertex.size());
  surfacePos_.resize(sphereFlat_->vertex.size());
  for (size_t i = 0; i < sphereFlat_->vertex.size(); ++i) {
    spherePos_[i] = sphereFlat_->vertex[i]->point;
    surfacePos_[i] = surfaceVertices_[i] ? surfaceVertices_[i]->point : Point();
  }
  queryPos_.resize(queryFlat_->vertex.size());
  for (size_t i = 0; i < queryFlat_->vertex.size(); ++i)
    queryPos_[i] = queryFlat_->vertex[i]->point;
}

void FastSampling::reset() {
  for (vertexPlaneTrait* t : queryTraits_) {
    t->reset();
    t->set(std::make_unique<vertexPlaneTrait::PlaneList>());
  }
  std::fill(inRing_.begin(), inRing_.end(), 0);
  readPositions();
}

int FastSampling::faceIndex(int faceId) const { return sphereFlat_->faceRankOfId(faceId); }

HalfEdge* FastSampling::sphereHalfedge(int a, int b) {
  const int s = sphereFlat_->rankOfId(a);
  if (s < 0) return nullptr;
  Vertex* v = sphereFlat_->vertex[static_cast<size_t>(s)];
  HalfEdge* first = v->most_clw_out_halfedge();
  HalfEdge* last = v->most_ccw_out_halfedge();
  for (HalfEdge* h = first; h;) {
    if (h->target()->id == b) return h;
    if (h == last) break;
    h = h->ccw_rotate_about_source();
    if (h == first) break;
  }
  return nullptr;
}

// ---- Ray tests ----

bool FastSampling::crossFace(int face, const Point& q, double tolerance, Point& out) const {
  const int* c = &sphereFlat_->corner[3 * static_cast<size_t>(face)];
  return rayTest(spherePos_[c[0]], spherePos_[c[1]], spherePos_[c[2]], surfacePos_[c[0]],
                 surfacePos_[c[1]], surfacePos_[c[2]], q, tolerance, out);
}

namespace {

// Live corners of a face of `sphere` and the same-id vertices' positions on
// `surface` (looked up through the flat tables).
struct LiveCorners {
  Point at[3], twin[3];
};

}  // namespace

bool FastSampling::face_cross(Face* f, Vertex* v, Point& out) {
  Point q = v->point;
  HalfEdge* h = f->halfedge();
  const Vertex* corner[3] = {h->target(), h->next()->target(), h->next()->next()->target()};
  LiveCorners c;
  for (int i = 0; i < 3; ++i) {
    c.at[i] = corner[i]->point;
    const int s = sphereFlat_->rankOfId(corner[i]->id);
    const Vertex* t = s >= 0 ? surfaceVertices_[static_cast<size_t>(s)] : nullptr;
    c.twin[i] = t ? t->point : Point();
  }
  return rayTest(c.at[0], c.at[1], c.at[2], c.twin[0], c.twin[1], c.twin[2], q, kVertexTolerance,
                 out);
}

bool FastSampling::face_cross(Face* f, Point& q, Point& out) {
  HalfEdge* h = f->halfedge();
  const Vertex* corner[3] = {h->target(), h->next()->target(), h->next()->next()->target()};
  LiveCorners c;
  for (int i = 0; i < 3; ++i) {
    c.at[i] = corner[i]->point;
    const int s = sphereFlat_->rankOfId(corner[i]->id);
    const Vertex* t = s >= 0 ? surfaceVertices_[static_cast<size_t>(s)] : nullptr;
    c.twin[i] = t ? t->point : Point();
  }
  return rayTest(c.at[0], c.at[1], c.at[2], c.twin[0], c.twin[1], c.twin[2], q, kDirectionTolerance,
                 out);
}

Barry FastSampling::centralWeights(int face, const Point& p) const {
  const int* c = &sphereFlat_->corner[3 * static_cast<size_t>(face)];
  // Face::find_barrycentric_coords2 on the flat copies: corners c0 = C, c1 = A, c2 = B.
  Point T[3] = {spherePos_[c[2]], spherePos_[c[0]], spherePos_[c[1]]};
  const Point n = (T[0] - T[1]) ^ (T[2] - T[1]);
  Point X = p * ((n * T[0]) / (n * p));
  return Barry(T, X);
}

// ---- Recording and scanning ----

void FastSampling::record(int qi, int fi, const Point& p) {
  vertexPlaneTrait* t = queryTraits_[static_cast<size_t>(qi)];
  Face* f = sphereFlat_->face[static_cast<size_t>(fi)];
  t->m_tested = true;
  t->m_found = true;
  if (coordinate_mode) {
    const Point position = queryFlat_->vertex[static_cast<size_t>(qi)]->point;
    Point origin(0.0, 0.0, 0.0);
    Point far = position * (1.5 / position.norm());
    f->segment_cross(origin, far, t->m_crossing);
    const Barry b = f->find_barrycentric_coords2(position);
    t->m_barycentric[0] = b.x;
    t->m_barycentric[1] = b.y;
    t->m_barycentric[2] = b.z;
  }
  t->m_point = p;
  t->m_face_id = f->id;
}

int FastSampling::scanFaces(int qi, Point& out) const {
  const Point q = queryPos_[static_cast<size_t>(qi)];
  const int count = static_cast<int>(sphereFlat_->face.size());
  for (int fi = 0; fi < count; ++fi)
    if (crossFace(fi, q, kVertexTolerance, out)) return fi;
  return -1;
}

int FastSampling::brute_force_search(Vertex* v) {
  const int qi = queryIndexOf(v);
  if (qi < 0) return 0;
  queryPos_[static_cast<size_t>(qi)] = v->point;
  Point out;
  const int fi = scanFaces(qi, out);
  if (fi < 0) return 0;
  record(qi, fi, out);
  return sphereFlat_->face[static_cast<size_t>(fi)]->id;
}

// ---- Windows ----

Point FastSampling::theta_min_max(Point& a, Point& b) {
  return thetaWindow(a, b, a.theta(), b.theta());
}

Point FastSampling::phi_min_max(Face* f) {
  HalfEdge* h = f->halfedge();
  const Point corner[3] = {h->target()->point, h->next()->target()->point,
                           h->next()->next()->target()->point};
  return phiWindow(corner);
}

// ---- Regular grid ----

Solid* FastSampling::Process_regular(int bw, Point center, bool no_annotations, bool skip_band) {
  readPositions();
  const int n = 2 * bw;
  const int samples = n * n;
  const double dTheta = M_PI / (2.0 * bw);
  const double dPhi = M_PI / bw;

  // Grid entry (ring-major, as the ids run) to query vertex; -1 where the
  // query mesh lacks the id.
  std::vector<int> byEntry(static_cast<size_t>(samples) + 2);
  for (int i = 0; i < samples + 2; ++i)
    byEntry[static_cast<size_t>(i)] = queryFlat_->rankOfId(i + 1);
  const int queryCount = query->numVertices();
  const int southPole = queryCount > samples ? byEntry[static_cast<size_t>(samples)] : -1;
  const int northPole = queryCount > samples + 1 ? byEntry[static_cast<size_t>(samples) + 1] : -1;

  std::vector<double> theta(spherePos_.size()), phi(spherePos_.size());
  for (size_t i = 0; i < spherePos_.size(); ++i) {
    theta[i] = spherePos_[i].theta();
    phi[i] = spherePos_[i].phi();
  }

  active_count = regular_found_count = check_count = 0;
  auto test = [&](int fi, int qi) {
    if (qi < 0) return;
    vertexPlaneTrait* t = queryTraits_[static_cast<size_t>(qi)];
    if (!t->m_tested) ++active_count;
    t->m_tested = true;
    const bool wasFound = t->m_found;
    const double d0 = wasFound ? (t->m_point - center).norm() : 0.0;
    ++check_count;
    Point p;
    if (!crossFace(fi, queryPos_[static_cast<size_t>(qi)], kVertexTolerance, p)) return;
    if (!wasFound) ++regular_found_count;
    t->m_found = true;
    // The located point farthest from the centre wins; the first hit always
    // counts, so that a found vertex always names its face.
    if (!wasFound || (p - center).norm() > d0) {
      t->m_point = p;
      t->m_face_id = sphereFlat_->face[static_cast<size_t>(fi)]->id;
    }
  };

  const Point north(0.0, 0.0, 1.0), south(0.0, 0.0, -1.0);
  const int faceCount = static_cast<int>(sphereFlat_->face.size());
  for (int fi = 0; fi < faceCount; ++fi) {
    if (!quiet && fi % 1000 == 0) {
      std::printf("counter = %i\n", fi);
      std::fflush(stdout);
    }
    const int* c = &sphereFlat_->corner[3 * static_cast<size_t>(fi)];
    const Point& A = spherePos_[c[0]];
    const Point& B = spherePos_[c[1]];
    const Point& C = spherePos_[c[2]];
    // Inward faces hold nothing (corner order of Face: C, A, B). The sign of
    // the centre along the unit normal, without the division; a face without
    // a normal is not skipped.
    const Point centre = (C + A + B) / 3.0;
    const Point normal = (A - C) ^ (B - A);
    if (centre * normal <= 0.0 && normal * normal > 0.0) continue;

    double thMin = theta[c[0]], thMax = thMin;
    double phMin = std::fmin(phi[c[0]], std::fmin(phi[c[1]], phi[c[2]]));
    double phMax = std::fmax(phi[c[0]], std::fmax(phi[c[1]], phi[c[2]]));
    for (int e = 0; e < 3; ++e) {
      const int a = c[e], b = c[(e + 1) % 3];
      const Point w = thetaWindow(spherePos_[a], spherePos_[b], theta[a], theta[b]);
      thMax = std::fmax(thMax, w.y);
      thMin = std::fmin(thMin, w.x);
    }
    // Only a face that reaches round the z axis can hold a pole: one whose
    // corners all lie clearly to one side of it (far beyond the corner
    // tolerance and the edge slack) cannot, and skips the two ray tests.
    const bool offAxis = (A.x > kAxisMargin && B.x > kAxisMargin && C.x > kAxisMargin) ||
                         (A.x < -kAxisMargin && B.x < -kAxisMargin && C.x < -kAxisMargin) ||
                         (A.y > kAxisMargin && B.y > kAxisMargin && C.y > kAxisMargin) ||
                         (A.y < -kAxisMargin && B.y < -kAxisMargin && C.y < -kAxisMargin);
    Point scratch;
    const bool holdsNorth = !offAxis && crossFace(fi, north, kDirectionTolerance, scratch);
    const bool holdsSouth =
        !offAxis && !holdsNorth && crossFace(fi, south, kDirectionTolerance, scratch);
    if (phMax - phMin > M_PI && !holdsNorth && !holdsSouth) {
      const Point corner[3] = {A, B, C};
      const Point w = phiWindow(corner);
      phMin = w.x;
      phMax = w.y;
    }
    // A corner that is not a number: the ray test refuses the face anyway.
    if (!std::isfinite(thMin) || !std::isfinite(thMax) || !std::isfinite(phMin) ||
        !std::isfinite(phMax))
      continue;

    // The window's edges are widened by kWindowSlack: a grid direction that
    // lies on a face's extreme angle (an edge in a coordinate plane, as on an
    // icosphere) falls within rounding on either side of it, and the bounds
    // would otherwise leave it to a neighbouring face that does not hold it.
    int jMin = std::max(0, static_cast<int>(std::ceil((thMin - kWindowSlack) / dTheta - 0.5)));
    int jMax = std::min(n, static_cast<int>(std::ceil((thMax + kWindowSlack) / dTheta - 0.5)));
    int kMin = std::max(0, static_cast<int>(std::ceil((phMin - kWindowSlack) / dPhi)));
    int kMax = std::min(200 * bw, static_cast<int>(std::ceil((phMax + kWindowSlack) / dPhi)));
    if (holdsNorth) {
      test(fi, northPole);
      jMin = 0;
      kMin = 0;
      kMax = n;
    } else if (holdsSouth) {
      jMax = n;
      test(fi, southPole);
      kMin = 0;
      kMax = n;
    }
    for (int k = kMin; k < kMax; ++k) {
      if (skip_band) {
        const double band = static_cast<double>(k) / bw;
        if (band >= 0.245 && band <= 0.755) continue;
      }
      const int column = k % n;
      for (int j = jMin; j < jMax; ++j)
        test(fi, byEntry[static_cast<size_t>((n - 1 - j) * n + column)]);
    }
  }

  double radiusSum = 0.0, weightSum = 0.0;
  if (!coordinate_mode) {
    // Each grid point weighs as sin of its colatitude pi (2j + 1) / (4 bw),
    // the area it stands for; a pole, at colatitude 0 or pi, weighs nothing
    // (the ring formula carried on to a ring 2 bw past the last would give it
    // the weight -sin(pi / (4 bw)) of a colatitude beyond pi).
    const double poleWeight = 0.0;
    for (size_t qi = 0; qi < queryFlat_->vertex.size(); ++qi) {
      if (!quiet && qi % 500 == 0) {
        std::printf("vertex counter = %i\n", static_cast<int>(qi));
        std::fflush(stdout);
      }
      vertexPlaneTrait* t = queryTraits_[qi];
      if (!t->m_tested || !t->m_found) continue;
      Vertex* v = queryFlat_->vertex[qi];
      v->point = t->m_point;
      const double r = (v->point - center).norm();
      double w = poleWeight;
      if (v->id >= 1 && v->id <= samples) {
        const int ring = (v->id - 1) / n;
        w = std::sin((2.0 * ring + 1.0) * M_PI / (4.0 * bw));
      }
      weightSum += w;
      radiusSum += r * w;

      const int fi = sphereFlat_->faceRankOfId(t->m_face_id);
      Face* onSurface = surfaceFaces_[static_cast<size_t>(fi)];
      try {
        const Barry b = onSurface->find_barrycentric_coords(t->m_point);
        t->m_barycentric[0] = b.x;
        t->m_barycentric[1] = b.y;
        t->m_barycentric[2] = b.z;
        const Point uv = onSurface->set_UV_barrycentric_coords(b);
        if (uv.x * uv.x + uv.y * uv.y > 0.0) {
          v->set_scalar_attribute(uv.x, "u_text");
          v->set_scalar_attribute(uv.y, "v_text");
        }
      } catch (const std::domain_error&) {
        // A face of no area on the surface has no texture coordinates to give.
      }
      if (propagate_fill && onSurface->string.find("fill") != std::string::npos)
        Trait::updateTraitString(v->string, "fill", " ");
    }
  }
  if (!quiet) {
    std::printf("%i active, %i found, %i face checks\n", static_cast<int>(active_count),
                static_cast<int>(regular_found_count), static_cast<int>(check_count));
    std::fflush(stdout);
    std::printf("average number of faces checked per active vertex: %lf\n",
                static_cast<double>(check_count) / (static_cast<double>(active_count) + 1e-10));
    std::fflush(stdout);
  }
  const double R = 0.5 * radiusSum / (weightSum + 1e-10);
  if (!coordinate_mode) {
    for (size_t qi = 0; qi < queryFlat_->vertex.size(); ++qi) {
      if (queryTraits_[qi]->m_found) continue;
      Vertex* v = queryFlat_->vertex[qi];
      v->point = v->point * R + center;
      if (!no_annotations) appendItem(v->string, "fill()");
    }
    if (!no_annotations) {
      if (Vertex* first = query->idVertex(1)) {
        const char* format = "center=(%lf %lf %lf %lf)";
        std::string text(
            static_cast<size_t>(std::snprintf(nullptr, 0, format, center.x, center.y, center.z, R)),
            '\0');
        std::snprintf(&text[0], text.size() + 1, format, center.x, center.y, center.z, R);
        appendItem(first->string, text);
      }
    }
  }
  return query;
}

}  // namespace Tessary
