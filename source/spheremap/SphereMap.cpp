// The progressive spherical map: simplification to a tetrahedron, placement
// on the sphere, and refinement with a local triangle-energy descent.

#include "spheremap/SphereMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mesh/FlatMesh.h"
#include "mesh/IdMap.h"
#include "mesh/VertexIterators.h"
#include "meshproc/PM.h"
#include "meshproc/Subdivision.h"
#include "spheremap/FoldRepair.h"
#include "spheremap/MapChecks.h"
#include "spheremap/TriangleEnergy.h"

namespace Tessary {

namespace {

// Polar angle of the lower three tetrahedron corners: a little more than the
// regular tetrahedron's arccos(-1/3).
constexpr double kTetraTheta = 1.911030811178671;
constexpr double kTwoPi = 6.283185307179586;

Point tetraCorner(int rank) {
  const double s = std::sin(kTetraTheta), c = std::cos(kTetraTheta);
  switch (rank) {
    case 0: return Point(0, 0, 1);
    case 1: return Point(s, 0, c);
    case 2: return Point(s * std::cos(kTwoPi / 3.0), s * std::sin(kTwoPi / 3.0), c);
    default: return Point(s * std::cos(2.0 * kTwoPi / 3.0), s * std::sin(2.0 * kTwoPi / 3.0), c);
  }
}

// p / |p|, or false (p untouched) when the length is 0 or not finite.
bool normalizeInPlace(Point& p) { return unitOf(p, p); }

// Corner c (0, 1, 2) of a face in its creation order.
Vertex* creationCorner(const Face* f, int c) {
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

}  // namespace

SphereMap::SphereMap(Solid* input) : mesh(input) { input->copy(sphere); }

Solid* SphereMap::Process() {
  std::printf("in process\n");
  const int faces = mesh->numFaces();
  const int n = faces / 2 - 2;
  std::printf("collapse number = %i\n", n);

  // The simplifier's and the local descent's constants are absolute: the
  // map is built from the input in the framed working pose, held in `sphere`
  // (whose positions are replaced as the collapses are undone).
  {
    const std::vector<Point> pose = framedWorkingPositions(*mesh, kProgressiveRoundingBits);
    std::size_t r = 0;
    for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end() && r < pose.size(); ++it)
      it.value()->point = pose[r++];
  }
  indexPoints(true);
  prepareAlignment();

  std::printf("about to simplify\n");
  std::fflush(stdout);
  {
    // The progressive mesh is released before the smoothing: it is the
    // largest of the map's working data. Given the elements of `sphere`,
    // it leaves `sphere` empty (unless it had to copy them after all).
    std::unique_ptr<PM> owner =
        reread ? std::make_unique<PM>(&sphere, PM::TakeOver{}) : std::make_unique<PM>(&sphere);
    PM& pm = *owner;
    pm.m_auto_intersection = true;
    pm.m_angle_wt = angle_wt;
    // Simplify makes at least one collapse whatever it is asked for.
    if (n > 0) pm.Simplify(n);
    std::printf("done simplify\n");
    collapses_requested = n > 0 ? n : 0;
    collapses_performed = (faces - pm.numFaces()) / 2;

    initialize(&pm);
    for (int i = 0; i < n; ++i) undoCollapse(&pm);
  }
  // Nothing else draws on the pool of the cost heap's entries: its memory
  // goes back to the system, and to the next pools this thread fills.
  releaseIdleSlots<PM::HeapEntry>();
  if (sphere.numVertices() == 0 && !flat_.empty()) {
    reread(sphere);
    if (sphere.numVertices() != static_cast<int>(flat_.size()))
      throw std::runtime_error("SphereMap: the surface read again has other vertices");
  }
  {
    std::size_t r = 0;
    for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
      it.value()->point = flat_[r++];
  }
  std::vector<Point>().swap(flat_);
  pointById_ = IdMap<Point>();
  pointsIndexed_ = false;
  byId_ = IdMap<Vertex>();
  indexed_ = false;

  if (sphere.numFaces() > 200) smooth(15);
  // The local descents do not rule folds out on large meshes.
  turned_over = unfold();
  if (relaxMap && turned_over == 0) relax();

  align();
  rotateFaces();
  std::fflush(stdout);
  return &sphere;
}

void SphereMap::roundAsWritten() { turned_over = writeReadyMap(sphere, true); }

Vertex* SphereMap::sphereVertex(int id) {
  if (!indexed_) {
    for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
      if (!byId_.find(it.value()->id)) byId_.put(it.value()->id, it.value());
    indexed_ = true;
  }
  return byId_.find(id);
}

void SphereMap::indexPoints(bool flat) {
  pointById_ = IdMap<Point>();
  if (flat) {
    flat_.clear();
    flat_.reserve(static_cast<std::size_t>(sphere.numVertices()));
    for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
      flat_.push_back(it.value()->point);
  }
  std::size_t r = 0;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it, ++r) {
    Point* p = flat ? &flat_[r] : &it.value()->point;
    if (!pointById_.find(it.value()->id)) pointById_.put(it.value()->id, p);
  }
  pointsIndexed_ = true;
}

Point* SphereMap::spherePoint(int id) {
  if (!pointsIndexed_) indexPoints(false);
  return pointById_.find(id);
}

void SphereMap::initialize(Solid* simplified) {
  int rank = 0;
  Vertex* last = nullptr;
  for (AVL::TreeIterator<Vertex> it(simplified->vertices); !it.end(); ++it, ++rank) {
    last = it.value();
    if (Point* s = spherePoint(last->id)) *s = tetraCorner(std::min(rank, 3));
  }
  if (!last || !last->halfedge() || !last->halfedge()->face()) return;

  const Face* f = last->halfedge()->face();
  Vertex* c[3] = {f->halfedge()->source(), f->halfedge()->target(),
                  f->halfedge()->next()->target()};
  Point* s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = spherePoint(c[i]->id);
    if (!s[i]) return;
  }
  const Point& P0 = *s[0];
  const Point& P1 = *s[1];
  const Point& P2 = *s[2];
  const Point normal = (P1 - P0) ^ (P2 - P1);
  const Point centre = (P0 + P1 + P2) / 3.0;
  if (centre * normal < 0.0) {
    std::printf("flipped initialization\n");
    std::swap(*s[0], *s[1]);
  }
}

namespace {

// The faces around v in the order of its fan walk.
void fanFaces(Vertex* v, std::vector<Face*>& out) {
  out.clear();
  for (VertexFaceIterator it(v); !it.end(); ++it) out.push_back(it.value());
}

}  // namespace

void SphereMap::place(PM* pm, int id) {
  Vertex* v = pm->idVertex(id);
  if (!v) return;
  fanFaces(v, fanA_);
  const int skip1 = static_cast<int>(pm->m_last_split.face_id);
  const int skip2 = static_cast<int>(pm->m_last_split.twin_face_id);
  Point sum;
  int count = 0;
  for (const Face* f : fanA_) {
    if (f->id != skip1 && f->id != skip2) {
      Point P[3];
      bool known = true;
      for (int c = 0; c < 3 && known; ++c) {
        const Point* s = spherePoint(creationCorner(f, c)->id);
        if (!s)
          known = false;
        else
          P[c] = *s;
      }
      if (known) {
        const double w =
            std::sqrt(((P[1] - P[0]) ^ (P[2] - P[0])) * ((P[1] - P[0]) ^ (P[2] - P[0])));
        sum += (P[0] + P[1] + P[2]) / 3.0 * w;
        ++count;
      }
    }
  }
  Point* target = spherePoint(id);
  if (!target || count == 0) return;
  Point p = sum / static_cast<double>(count);
  if (normalizeInPlace(p)) *target = p;
}

void SphereMap::undoCollapse(PM* pm) {
  pm->Refine(1);
  int ids[2] = {static_cast<int>(pm->m_last_split.removed_id),
                static_cast<int>(pm->m_last_split.kept_id)};
  const Point* kept = spherePoint(ids[1]);
  const Point from = kept ? *kept : Point();
  source_proj(pm);
  target_proj(pm);
  if (kept) separateIfTurned(pm, ids, from);
  BrumeMap_local(pm, ids, ids, 200);
}

void SphereMap::source_proj(PM* pm) {
  const int removedId = static_cast<int>(pm->m_last_split.removed_id);
  Point* removed = spherePoint(removedId);
  Point* kept = spherePoint(static_cast<int>(pm->m_last_split.kept_id));
  if (!removed || !kept) return;
  *removed = *kept;
  place(pm, removedId);
}

void SphereMap::target_proj(PM* pm) { place(pm, static_cast<int>(pm->m_last_split.kept_id)); }

namespace {

unsigned movingBlocks(const int* mover) {
  return (mover[0] >= 0 ? 1u : 0u) | (mover[1] >= 0 ? 2u : 0u) | (mover[2] >= 0 ? 4u : 0u);
}

// Tangential part of the gradient, then a step of `factor` along it back
// onto the sphere; nothing moves when the result has no direction.
void stepOnSphere(Point& p, Point g, double factor) {
  g = g - p * (g * p);
  Point q = p - g * factor;
  if (normalizeInPlace(q)) p = q;
}

// Seen from the centre, the corners a, b, c run counter-clockwise (the
// orientation the turned-face count compares).
bool turnsOut(const Point& a, const Point& b, const Point& c) {
  return ((b - a) ^ (c - a)) * (a + b + c) > 0.0 && ((c - b) ^ (a - b)) * (b + c + a) > 0.0 &&
         ((a - c) ^ (b - c)) * (c + a + b) > 0.0;
}

}  // namespace

void SphereMap::gatherLocal(const int* ids, Point* sa, Point* sb) {
  std::vector<Face*>& set = faceSet_;
  set.assign(fanA_.begin(), fanA_.end());
  set.insert(set.end(), fanB_.begin(), fanB_.end());
  std::sort(set.begin(), set.end(), [](const Face* x, const Face* y) { return x->id < y->id; });
  set.erase(std::unique(set.begin(), set.end()), set.end());

  local_.clear();
  for (Face* f : set) {
    LocalFace d;
    bool known = true;
    for (int c = 0; c < 3; ++c) {
      const int id = creationCorner(f, c)->id;
      Point* s = id == ids[0] ? sa : id == ids[1] ? sb : spherePoint(id);
      if (!s) {
        known = false;
        break;
      }
      d.corner[c] = s;
      d.mover[c] = id == ids[0] ? 0 : id == ids[1] ? 1 : -1;
    }
    if (!known) continue;
    d.alpha = 1.0 / f->area();
    d.blocks = movingBlocks(d.mover);
    local_.push_back(d);
  }
}

bool SphereMap::localTurnsOut() const {
  for (const LocalFace& d : local_)
    if (!turnsOut(*d.corner[0], *d.corner[1], *d.corner[2])) return false;
  return true;
}

bool SphereMap::toKernelCentre(int mover, Point* x, const Point& at) const {
  // The gnomonic view from `at`: great circles are lines, and a face turns
  // out when its corners run counter-clockwise in the plane (e1, e2).
  Point e1 = std::fabs(at.x) < 0.6 ? Point(1, 0, 0) : Point(0, 1, 0);
  e1 = e1 - at * (e1 * at);
  if (!normalizeInPlace(e1)) return false;
  const Point e2 = at ^ e1;
  struct Flat {
    double u, v;
  };
  auto view = [&](const Point& q, Flat& out) {
    const double h = q * at;
    if (!(h > 0.0)) return false;
    out = Flat{(q * e1) / h, (q * e2) / h};
    return true;
  };
  // The sides of the link, each with the region left of it; the link's
  // bounding box holds the region where all of them hold.
  std::vector<std::pair<Flat, Flat>> sides;
  double lo[2] = {0.0, 0.0}, hi[2] = {0.0, 0.0};
  for (const LocalFace& d : local_) {
    for (int c = 0; c < 3; ++c) {
      if (d.mover[c] != mover) continue;
      Flat a, b;
      if (!view(*d.corner[(c + 1) % 3], a) || !view(*d.corner[(c + 2) % 3], b)) return false;
      sides.emplace_back(a, b);
      for (const Flat& f : {a, b}) {
        lo[0] = std::min(lo[0], f.u);
        hi[0] = std::max(hi[0], f.u);
        lo[1] = std::min(lo[1], f.v);
        hi[1] = std::max(hi[1], f.v);
      }
    }
  }
  if (sides.empty()) return false;
  std::vector<Flat> region = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
  std::vector<Flat> clipped;
  for (const auto& side : sides) {
    const Flat& a = side.first;
    const Flat& b = side.second;
    auto left = [&](const Flat& f) {
      return (b.u - a.u) * (f.v - a.v) - (b.v - a.v) * (f.u - a.u);
    };
    clipped.clear();
    for (std::size_t i = 0; i < region.size(); ++i) {
      const Flat& p = region[i];
      const Flat& q = region[(i + 1) % region.size()];
      const double lp = left(p), lq = left(q);
      if (lp > 0.0) clipped.push_back(p);
      if ((lp > 0.0) != (lq > 0.0) && lp != lq) {
        const double t = lp / (lp - lq);
        clipped.push_back(Flat{p.u + t * (q.u - p.u), p.v + t * (q.v - p.v)});
      }
    }
    region.swap(clipped);
    if (region.size() < 3) return false;
  }
  // The region's centroid, by its area.
  double area = 0.0, cu = 0.0, cv = 0.0;
  for (std::size_t i = 0; i < region.size(); ++i) {
    const Flat& p = region[i];
    const Flat& q = region[(i + 1) % region.size()];
    const double w = p.u * q.v - q.u * p.v;
    area += w;
    cu += (p.u + q.u) * w;
    cv += (p.v + q.v) * w;
  }
  if (!(area > 0.0)) return false;
  Point centre = at + e1 * (cu / (3.0 * area)) + e2 * (cv / (3.0 * area));
  if (!normalizeInPlace(centre)) return false;
  *x = centre;
  return true;
}

void SphereMap::separateIfTurned(PM* pm, const int* ids, const Point& from) {
  Vertex* a = pm->idVertex(ids[0]);
  Vertex* b = pm->idVertex(ids[1]);
  Point* sa = spherePoint(ids[0]);
  Point* sb = spherePoint(ids[1]);
  if (!a || !b || !sa || !sb || ids[0] == ids[1]) return;
  fanFaces(a, fanA_);
  fanFaces(b, fanB_);
  gatherLocal(ids, sa, sb);
  if (localTurnsOut()) return;
  const Point placedA = *sa, placedB = *sb;

  // Both at `from`, every face but the two the split made turns as it did
  // around the kept vertex; the removed vertex then goes to the middle of
  // the region where all its faces turn out, and the kept vertex likewise.
  *sa = from;
  *sb = from;
  if (toKernelCentre(0, sa, from)) {
    const Point keptAt = *sb;
    if (!toKernelCentre(1, sb, from)) *sb = keptAt;
    if (localTurnsOut()) {
      // As near the first placement as the faces let them.
      const Point centreA = *sa, centreB = *sb;
      for (const double t : {0.875, 0.75, 0.5, 0.25}) {
        Point qa = centreA * (1.0 - t) + placedA * t;
        Point qb = centreB * (1.0 - t) + placedB * t;
        if (!normalizeInPlace(qa) || !normalizeInPlace(qb)) continue;
        *sa = qa;
        *sb = qb;
        if (localTurnsOut()) return;
      }
      *sa = centreA;
      *sb = centreB;
      return;
    }
    *sb = keptAt;
    if (localTurnsOut()) return;
  }

  // Too small a region to find in double precision: the two part along the
  // bisector of the angle that the third corners of the two new faces make
  // at `from`, on the side of the removed vertex's neighbours (one of the
  // two bisectors, whichever leaves no face turned), as little as needed.
  const Point p = from;
  Point third[2];
  int found = 0;
  double nearest = 4.0;
  for (const LocalFace& d : local_) {
    const bool both = (d.mover[0] >= 0) + (d.mover[1] >= 0) + (d.mover[2] >= 0) == 2;
    for (int c = 0; c < 3; ++c) {
      if (d.mover[c] >= 0) continue;
      nearest = std::min(nearest, (*d.corner[c] - p).norm());
      if (both && found < 2) third[found++] = *d.corner[c];
    }
  }
  Point u[2];
  bool apartKnown = found == 2 && nearest > 0.0;
  for (int k = 0; k < 2 && apartKnown; ++k) {
    u[k] = third[k] - p;
    u[k] = u[k] - p * (u[k] * p);
    apartKnown = normalizeInPlace(u[k]);
  }
  Point bisector = u[0] + u[1];
  if (apartKnown && !normalizeInPlace(bisector)) {
    bisector = p ^ u[0];
    apartKnown = normalizeInPlace(bisector);
  }
  double apart = 0.25 * nearest;
  for (int halving = 0; apartKnown && halving < 40; ++halving, apart *= 0.5) {
    for (const double side : {1.0, -1.0}) {
      Point qa = p + bisector * (side * apart);
      Point qb = p - bisector * (side * apart);
      if (!normalizeInPlace(qa) || !normalizeInPlace(qb)) continue;
      *sa = qa;
      *sb = qb;
      if (localTurnsOut()) return;
    }
  }
  // Folds around the vertices before the split: the placement stays.
  *sa = placedA;
  *sb = placedB;
}

void SphereMap::BrumeMap_local(PM* pm, int* ids, int*, int steps) {
  Vertex* a = pm->idVertex(ids[0]);
  Vertex* b = pm->idVertex(ids[1]);
  Point* sa = spherePoint(ids[0]);
  Point* sb = spherePoint(ids[1]);
  if (!a || !b || !sa || !sb) return;
  fanFaces(a, fanA_);
  fanFaces(b, fanB_);
  gatherLocal(ids, sa, sb);
  descend(sa, sb, steps);
}

void SphereMap::descend(Point* sa, Point* sb, int steps) {
  if (steps <= 0) return;
  // A descent that starts without folds keeps its faces turned the map's way.
  const bool guarded = localTurnsOut();
  constexpr int kHalvings = 30;

  // The energy with unit cotangents, t = 1, u = 0 and s = the face's area.
  const Point unitWeights(1.0, 1.0, 1.0);
  double dirichlet = 0.0, area = 0.0;
  double previous = 0.0;
  for (int j = 0;;) {
    Point rhs[2];
    double E = 0.0;
    // The energy is compared from step 101 on (with step 100's).
    const bool value = j >= 100;
    for (const LocalFace& d : local_) {
      // The blocks are the moving corners: each adds to its vertex's sum.
      E += triangle_energy::energyWith(
          *d.corner[0], *d.corner[1], *d.corner[2], unitWeights, d.alpha, 0.0, dirichlet, area,
          d.blocks, [&](int c, const Point& g) { rhs[d.mover[c]] += g; }, value);
    }
    const Point fromA = *sa, fromB = *sb;
    double factor = 0.02;
    bool stuck = false;
    for (int halving = 0;; ++halving, factor *= 0.5) {
      stepOnSphere(*sa, rhs[0], factor);
      stepOnSphere(*sb, rhs[1], factor);
      if (!guarded || localTurnsOut()) break;
      *sa = fromA;
      *sb = fromB;
      if (halving == kHalvings) {
        stuck = true;
        break;
      }
    }
    if (stuck) break;
    if (j > 100 && E > previous) break;
    ++j;
    if (j == steps) break;
    previous = E;
  }
}

void SphereMap::BrumeMap(PM* pm, int steps) {
  std::vector<Point*> movers;
  for (AVL::TreeIterator<Vertex> it(pm->vertices); !it.end(); ++it) {
    if (Point* s = spherePoint(it.value()->id)) movers.push_back(s);
  }
  // Slot of each moving position, by pointer.
  std::vector<std::pair<const Point*, int>> slots;
  for (size_t i = 0; i < movers.size(); ++i) slots.emplace_back(movers[i], static_cast<int>(i));
  std::sort(slots.begin(), slots.end());
  auto slotOf = [&](const Point* p) {
    auto it = std::lower_bound(slots.begin(), slots.end(), std::make_pair(p, -1));
    return (it != slots.end() && it->first == p) ? it->second : -1;
  };

  std::vector<LocalFace> faces;
  for (AVL::TreeIterator<Face> it(pm->faces); !it.end(); ++it) {
    const Face* f = it.value();
    LocalFace d;
    bool known = true;
    for (int c = 0; c < 3 && known; ++c) {
      Point* s = spherePoint(creationCorner(f, c)->id);
      if (!s)
        known = false;
      else
        d.corner[c] = s;
    }
    if (!known) continue;
    for (int c = 0; c < 3; ++c) d.mover[c] = slotOf(d.corner[c]);
    d.alpha = 1.0 / f->area();
    d.blocks = movingBlocks(d.mover);
    faces.push_back(d);
  }

  const Point unitWeights(1.0, 1.0, 1.0);
  double out[10];
  double dirichlet = 0.0, area = 0.0;
  double E = 0.0, areaSum = 0.0, dirichletSum = 0.0, previous = 0.0;
  std::vector<Point> rhs(movers.size());
  for (int j = 0; j < steps; ++j) {
    std::fill(rhs.begin(), rhs.end(), Point());
    E = areaSum = dirichletSum = 0.0;
    for (const LocalFace& d : faces) {
      triangle_energy::energy(*d.corner[0], *d.corner[1], *d.corner[2], unitWeights, d.alpha, 0.0,
                              out, dirichlet, area, d.blocks);
      E += out[0];
      areaSum += area;
      dirichletSum += dirichlet;
      for (int c = 0; c < 3; ++c)
        if (d.mover[c] >= 0)
          rhs[d.mover[c]] += Point(out[1 + 3 * c], out[2 + 3 * c], out[3 + 3 * c]);
    }
    for (size_t i = 0; i < movers.size(); ++i) stepOnSphere(*movers[i], rhs[i], 0.1);
    if (j > 0 && E > previous) break;
    previous = E;
  }
  std::printf("ff = %lf\n", E);
  std::printf("area = %lf\n", areaSum);
  std::printf("dirichlet = %lf\n", dirichletSum);
}

int SphereMap::unfold() {
  constexpr int kMaxPasses = 100;
  std::vector<std::array<Vertex*, 3>> faces;
  faces.reserve(static_cast<std::size_t>(sphere.numFaces()));
  for (AVL::TreeIterator<Face> it(sphere.faces); !it.end(); ++it) {
    const Face* f = it.value();
    if (f->halfedge())
      faces.push_back({creationCorner(f, 0), creationCorner(f, 1), creationCorner(f, 2)});
  }
  auto turn = [](const std::array<Vertex*, 3>& c) {
    const Point& a = c[0]->point;
    const Point& b = c[1]->point;
    const Point& d = c[2]->point;
    return ((b - a) ^ (d - a)) * (a + b + d);
  };
  // The map as it came, when it has folds: where the passes below leave
  // some, the shared repair starts again from it.
  std::vector<Point> before;
  std::vector<Vertex*> movers;
  int against = 0;
  for (int pass = 0;; ++pass) {
    int positive = 0;
    for (const auto& c : faces) positive += turn(c) > 0.0;
    const bool outward = 2 * positive >= static_cast<int>(faces.size());
    movers.clear();
    for (const auto& c : faces) {
      const double t = turn(c);
      if (outward ? t > 0.0 : t < 0.0) continue;
      movers.insert(movers.end(), c.begin(), c.end());
    }
    against = outward ? static_cast<int>(faces.size()) - positive : positive;
    if (movers.empty() || pass == kMaxPasses) break;
    if (pass == 0) {
      before.reserve(static_cast<std::size_t>(sphere.numVertices()));
      for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
        before.push_back(it.value()->point);
    }
    std::sort(movers.begin(), movers.end(),
              [](const Vertex* x, const Vertex* y) { return x->id < y->id; });
    movers.erase(std::unique(movers.begin(), movers.end()), movers.end());
    for (Vertex* v : movers) {
      Point sum;
      for (VertexVertexIterator it(v); !it.end(); ++it) sum += it.value()->point;
      if (normalizeInPlace(sum)) v->point = sum;
    }
  }
  if (against == 0) return 0;
  // Moving each corner of a turned face to its neighbours' mean can fold
  // the faces around it in turn (a noisy copy of a thin gyrus went from 12
  // turned faces to 75): the folds are laid out anew from the map as it
  // came, a patch of rings about each fold solved with its rim held, and
  // the corners still turned moved to where all their faces turn out.
  const FlatMesh adjacency(sphere, FlatMesh::kConnectivity | FlatMesh::kFaces);
  if (before.size() != static_cast<std::size_t>(adjacency.size())) return against;
  std::vector<Point> x = std::move(before);
  FoldRepair repair(adjacency, x, WrittenForm::kSignificant);
  const int sign = repair.orientation();
  repair.settleFolds(sign);
  const int left = repair.unfold(sign, false);
  if (left >= against) return against;
  for (int r = 0; r < adjacency.size(); ++r) adjacency.vertex[r]->point = x[r];
  return left;
}

namespace {

// Every face at rank r turns out with r at `at`.
bool turnsOutAround(const std::vector<Point>& x, const FlatMesh& adjacency, int r,
                    const Point& at) {
  for (int k = adjacency.faceFirst[r]; k < adjacency.faceFirst[r + 1]; ++k)
    if (!turnsOut(at, x[adjacency.faceAfter[k]], x[adjacency.faceBefore[k]])) return false;
  return true;
}

}  // namespace

void SphereMap::smooth(int passes) {
  bool closed = true;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end() && closed; ++it)
    closed = !it.value()->boundary;
  if (!closed) {
    // Boundary vertices stay and are reported by the smoother itself.
    Subdivision smoother;
    smoother.weight = 1.0f;
    smoother.fixed_vertex1 = -1;
    smoother.fixed_vertex2 = -1;
    smoother.scalar_passes = 100;
    for (int pass = 0; pass < passes; ++pass) smoother.minSurfaceEnergy(&sphere, true, false);
    return;
  }
  // On a closed mesh the neighbours across the outgoing halfedges, in the
  // smoother's order, are the targets of the face slots of the flat view.
  const FlatMesh adjacency(sphere, FlatMesh::kVertexFaces);
  const int n = adjacency.size();
  std::vector<Point> x(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) x[r] = adjacency.vertex[r]->point;
  for (int pass = 0; pass < passes; ++pass) {
    for (int r = 0; r < n; ++r) {
      const int first = adjacency.faceFirst[r], end = adjacency.faceFirst[r + 1];
      if (first == end) continue;
      Point sum;
      for (int k = first; k < end; ++k) sum += x[adjacency.faceAfter[k]];
      const int k = end - first;
      const double len = sum.norm();
      if (!(len > 0.0)) continue;
      sum = sum / len;
      const Point p = x[r] / 2.0 + sum / (2.0 * k);
      const double plen = p.norm();
      if (!(plen > 0.0)) continue;
      // A move that would turn over a face of a vertex whose faces all
      // turn out is not made: the smoothing adds no fold to the map.
      const Point to = p / plen;
      if (!turnsOutAround(x, adjacency, r, to) && turnsOutAround(x, adjacency, r, x[r])) continue;
      x[r] = to;
    }
  }
  for (int r = 0; r < n; ++r) adjacency.vertex[r]->point = x[r];
}

void SphereMap::rotateFaces() {
  for (AVL::TreeIterator<Face> it(sphere.faces); !it.end(); ++it) {
    Face* f = it.value();
    if (f->halfedge()) f->halfedge() = f->halfedge()->prev();
  }
}

std::string SphereMap::failure() const {
  char line[160];
  if (collapses_performed < collapses_requested) {
    std::snprintf(line, sizeof line, "simplification stopped after %li of %li collapses\n",
                  collapses_performed, collapses_requested);
    return line;
  }
  if (turned_over > 0) {
    std::snprintf(line, sizeof line, "spherical map turns %li of %i faces over\n", turned_over,
                  sphere.numFaces());
    return line;
  }
  const double area = sphere.surfaceArea();
  if (std::isnan(area)) return "collapsed spherical map: its area is not a number\n";
  if (area < kTwoPi) {
    std::snprintf(line, sizeof line, "collapsed spherical map: area %g is below 2 pi\n", area);
    return line;
  }
  return "";
}

}  // namespace Tessary
