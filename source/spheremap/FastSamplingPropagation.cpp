// FastSampling: location of an arbitrary query mesh by propagation over its
// edges, with growing rings of candidate faces, and the routines that no
// command reaches.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "mesh/VertexIterators.h"
#include "meshproc/PMRecords.h"
#include "spheremap/FastSampling.h"

namespace Tessary {

// Stores a hit through record and then makes the vertex part of the walk: the face id goes on its
// m_planes, and its own id joins the queue, so main_loop later takes it as a front vertex.
void FastSampling::recordPropagated(int qi, int fi, const Point& p) {
  record(qi, fi, p);
  vertexPlaneTrait* t = queryTraits_[static_cast<size_t>(qi)];
  Vertex* v = queryFlat_->vertex[static_cast<size_t>(qi)];
  Face* f = sphereFlat_->face[static_cast<size_t>(fi)];
  t->m_planes->push_back(f->id);
  // The queue holds vertex ids, not ranks; main_loop turns them back with rankOfId.
  queue[static_cast<size_t>(queue_tail++)] = v->id;
  ++found_count;
  if (propagate_fill && f->string.find("fill") != std::string::npos)
    Trait::updateTraitString(v->string, "fill", " ");
}

Solid* FastSampling::Process() {
  if (queryFlat_->vertex.empty()) return query;
  readPositions();

  // Seed: the query vertex of the smallest id, located by a scan.
  vertexPlaneTrait* t = queryTraits_[0];
  Vertex* seed = queryFlat_->vertex[0];
  t->m_tested = true;
  Point hit;
  // scanFaces answers with a face's position in sphereFlat_->face, negative for none, while
  // m_face_id keeps the face's id.
  const int fi = scanFaces(0, hit);
  if (fi >= 0) {
    t->m_found = true;
    t->m_face_id = sphereFlat_->face[static_cast<size_t>(fi)]->id;
    // An unlocated seed is left to the scan at the end: there is no face to
    // start a walk from.
    queue[static_cast<size_t>(queue_head)] = seed->id;
    queue_tail = queue_head + 1;
    found_count = 1;
    t->m_planes->push_back(t->m_face_id);
  }
  t->m_point = hit;
  if (!quiet) {
    std::printf("trait loc: %lf %lf %lf\n", t->m_point.x, t->m_point.y, t->m_point.z);
    std::printf("first vert = %i\n", seed->id);
    std::printf("the face = %i\n", t->m_face_id);
  }
  if (coordinate_mode && fi >= 0) record(0, fi, hit);

  main_loop();

  // What the propagation did not reach: a scan per vertex, neither queued nor
  // counted.
  for (size_t qi = 0; qi < queryFlat_->vertex.size(); ++qi) {
    // m_tested is put back after record, so a vertex located here keeps the state it had before
    // the scan.
    vertexPlaneTrait* u = queryTraits_[qi];
    if (u->m_found) continue;
    Point p;
    const int f = scanFaces(static_cast<int>(qi), p);
    if (f < 0) continue;
    const bool wasActive = u->m_tested;
    record(static_cast<int>(qi), f, p);
    u->m_tested = wasActive;
  }
  return query;
}

void FastSampling::main_loop() {
  const int queryCount = static_cast<int>(queryFlat_->vertex.size());
  // With an unlocated seed the queue is empty and the walk is skipped, which leaves every vertex
  // to the scan in Process.
  if (!(found_count < queryCount && queue_head < queue_tail)) return;
  if (!quiet) std::printf("counter_5 = %i\n", 0);

  std::vector<int> candidates;
  std::vector<int> pending;
  // Faces offered to the current front vertex so far. On an open sphere
  // the rings can come round to faces already offered without ever running
  // out; a ring with no new face ends the search as an empty one does.
  std::vector<std::uint8_t> offered(sphereFlat_->face.size(), 0);
  std::vector<int> offeredList;
  // Breadth-first over the query's edges: recordPropagated appends at queue_tail while this loop
  // advances queue_head, so the loop ends once no newly located vertex is waiting.
  for (int k = 0; queue_head < queue_tail; ++queue_head, ++k) {
    if (k % 500 == 0 && !quiet)
      std::printf("%i 1-rings searched, %i found so far\n", k, found_count);
    const int vi = queryFlat_->rankOfId(queue[static_cast<size_t>(queue_head)]);
    Vertex* v = queryFlat_->vertex[static_cast<size_t>(vi)];
    vertexPlaneTrait* t = queryTraits_[static_cast<size_t>(vi)];
    candidates.assign(1, t->m_face_id);
    // Only the flags set for the previous front vertex are cleared, which costs as much as the
    // faces it was offered and not the whole sphere.
    for (int fi : offeredList) offered[static_cast<size_t>(fi)] = 0;
    offeredList.clear();
    // Marks the candidates and tells whether at least one was new. Faces seen before stay in
    // candidates; only a ring made up wholly of them counts as exhausted.
    auto offerNew = [&]() {
      bool any = false;
      for (int faceId : candidates) {
        const int fi = sphereFlat_->faceRankOfId(faceId);
        if (fi < 0 || offered[static_cast<size_t>(fi)]) continue;
        offered[static_cast<size_t>(fi)] = 1;
        offeredList.push_back(fi);
        any = true;
      }
      return any;
    };
    // The result is not needed here: the call marks the front's own face, so that a later ring
    // cannot pass it off as new.
    offerNew();

    pending.clear();
    int neighbours = 0;
    for (VertexVertexIterator it(v); !it.end(); ++it) {
      ++neighbours;
      const int wi = queryIndexOf(it.value());
      if (wi >= 0 && !queryTraits_[static_cast<size_t>(wi)]->m_found) pending.push_back(wi);
    }
    // A neighbour that queryIndexOf does not know is not pending and so counts as located;
    // otherwise the loop below would wait for it.
    int located = neighbours - static_cast<int>(pending.size());

    while (located < neighbours) {
      for (int wi : pending) {
        if (queryTraits_[static_cast<size_t>(wi)]->m_found) continue;
        const Point& q = queryPos_[static_cast<size_t>(wi)];
        // The first candidate that crossFace accepts wins, so for a point on a shared edge the
        // order of the ring decides.
        for (int faceId : candidates) {
          const int fi = sphereFlat_->faceRankOfId(faceId);
          Point p;
          if (fi >= 0 && crossFace(fi, q, kVertexTolerance, p)) {
            recordPropagated(wi, fi, p);
            ++located;
            break;
          }
        }
      }
      if (located >= neighbours) break;
      generate_next_ring(candidates, v);
      if (!offerNew()) candidates.clear();
      // The rings have run out, so each neighbour still missing is scanned for over the sphere.
      // One that the scan misses too stays unfound, and the break below is needed because located
      // is not raised here.
      if (candidates.empty()) {
        for (int wi : pending) {
          vertexPlaneTrait* w = queryTraits_[static_cast<size_t>(wi)];
          if (w->m_found) continue;
          Point p;
          const int fi = scanFaces(wi, p);
          if (fi < 0) continue;
          recordPropagated(wi, fi, p);
          if (coordinate_mode)
            Point(w->m_barycentric[0], w->m_barycentric[1], w->m_barycentric[2]).print();
        }
        break;
      }
    }
    t->m_tested = false;
  }
}

// Replaces ring by the faces around its outside, found by walking from halfedge to halfedge along
// its border. The old ring is left in v's m_planes for the next call. The result is empty when no
// starting halfedge is found.
void FastSampling::generate_next_ring(std::vector<int>& ring, Vertex* v) {
  const int limit = sphere_face_count;
  // The inRing_ flags are shared between calls and must be all zero here; the loop near the end
  // clears them again from the same, still unchanged ring.
  for (int id : ring) {
    const int fi = sphereFlat_->faceRankOfId(id);
    if (fi >= 0) inRing_[static_cast<size_t>(fi)] = 1;
  }
  auto inRing = [&](const HalfEdge* h) {
    if (!h) return false;
    const int fi = sphereFlat_->faceRankOfId(h->face()->id);
    return fi >= 0 && inRing_[static_cast<size_t>(fi)] != 0;
  };

  const int vi = queryIndexOf(v);
  vertexPlaneTrait* t = vi >= 0 ? queryTraits_[static_cast<size_t>(vi)] : nullptr;
  // main_loop begins with the front's own face alone, so a ring that starts with m_face_id is
  // taken as the first.
  const bool firstCall = t && !ring.empty() && ring[0] == t->m_face_id;
  // A corner qualifies on the first call, or when none of the faces of the
  // previous ring (v's list) holds it.
  auto qualifies = [&](Vertex* u) {
    if (firstCall) return true;
    if (!t || !t->m_planes) return true;
    for (int id : *t->m_planes) {
      const int fi = sphereFlat_->faceRankOfId(id);
      if (fi >= 0 && sphereFlat_->face[static_cast<size_t>(fi)]->include_vertex(u)) return false;
    }
    return true;
  };

  // Start: around the first qualifying corner of a ring face, the first
  // outgoing halfedge whose face lies outside the ring while its clockwise
  // predecessor's lies inside.
  HalfEdge* start = nullptr;
  for (int id : ring) {
    const int fi = sphereFlat_->faceRankOfId(id);
    if (fi < 0) continue;
    HalfEdge* fh = sphereFlat_->face[static_cast<size_t>(fi)]->halfedge();
    Vertex* corner[3] = {fh->target(), fh->next()->target(), fh->next()->next()->target()};
    for (Vertex* u : corner) {
      if (!qualifies(u)) continue;
      VertexOutHalfedgeIterator it(sphere, u);
      // At a border the predecessor may be null, which inRing reports as outside, so the first
      // halfedge cannot then be chosen as the start.
      HalfEdge* before = it.end() ? nullptr : it.value()->clw_rotate_about_source();
      for (; !it.end(); ++it) {
        HalfEdge* h = it.value();
        if (!inRing(h) && inRing(before)) {
          start = h;
          break;
        }
        before = h;
      }
      break;
    }
    if (start) break;
  }

  ++rings_generated;
  // The least number of faces before a return to the first one may end the walk: a ring of 1 asks
  // for 6, a ring of 20 for 10. It keeps an early repeat from passing for a full round.
  const int wanted = std::max(6, static_cast<int>(ring.size()) / 2);
  std::vector<int>& collected = ringScratch_;
  collected.clear();
  int newCount = 0;
  if (start) {
    // m counts collected faces, l pivots to another vertex and s rotation steps; each is bounded
    // by limit so that the walk ends on an irregular mesh as well.
    int m = 0, l = 0, s = 0;
    bool open = false;
    HalfEdge* h = start;
    do {
      for (;;) {
        const Face* g = h->face();
        // After a pivot the walk can stand in the face it collected last, hence the comparison.
        // While l is 0 it is left out because collected starts empty; start lies outside the ring,
        // so slot 0 is filled before l grows.
        if (!inRing(h) && (l == 0 || g->id != collected[static_cast<size_t>(m) - 1])) {
          collected.push_back(g->id);
          ++m;
        }
        h = h->ccw_rotate_about_source();
        ++s;
        if (!h) {
          open = true;
          break;
        }
        if ((m >= wanted && collected[static_cast<size_t>(m) - 1] == collected[0]) || inRing(h) ||
            m >= limit || s >= limit)
          break;
      }
      if (open) break;
      // Pivot: on round the far end of this edge.
      h = h->twin();
      ++l;
      if (!h) {
        open = true;
        break;
      }
    } while ((m < wanted || collected[static_cast<size_t>(m) - 1] != collected[0]) && m < limit &&
             l < limit && s < limit);
    // A walk that closes has its first face at both ends of collected, so the last entry is
    // dropped: 13 ids ending on collected[0] give 12 faces.
    if (open)
      newCount = m;  // an open mesh: the walk never closed onto its first face
    else if (l == limit - 1 || s == limit - 1)
      newCount = 0;
    else
      newCount = m - 1;
  }

  for (int id : ring) {
    const int fi = sphereFlat_->faceRankOfId(id);
    if (fi >= 0) inRing_[static_cast<size_t>(fi)] = 0;
  }
  // Saved only now, since qualifies needed the ring before this one, and ahead of the assignment
  // below, which overwrites ring.
  if (t) {
    if (!t->m_planes) t->m_planes = std::make_unique<vertexPlaneTrait::PlaneList>();
    *t->m_planes = ring;
  }
  ring.assign(collected.begin(), collected.begin() + newCount);
}

// ---- Routines that no command reaches ----

bool FastSampling::face_cross2(Face* f, Vertex* v, Point& out) {
  // The segment runs from the origin to twice the vertex's point, so it reaches beyond it. out is
  // filled in even when there is no crossing.
  Point origin(0.0, 0.0, 0.0);
  Point far = v->point * 2.0;
  double st[2] = {0.0, 0.0};
  const bool crosses = f->segment_cross(origin, far, st);
  out = f->apply_coords(st);
  return crosses;
}

bool FastSampling::face_cross3(Face* f, Vertex* v, Point& out) {
  Point origin(0.0, 0.0, 0.0);
  Point far = v->point * 2.0;
  double st[2] = {0.0, 0.0};
  const bool crosses = f->segment_cross3(origin, far, st);
  // The crossing is computed on f, but its coordinates are applied to the face of the same id in
  // surface, which carries the point over to that mesh.
  Face* twin = surface->idFace(f->id);
  out = twin ? twin->apply_coords(st) : Point();
  return crosses;
}

// Orders the corners by phi into out and tells whether the middle one has a larger theta than the
// opposite side has at the same phi.
bool FastSampling::Euclid2Sphere(Face* f, Point* out) {
  HalfEdge* h = f->halfedge();
  const Point corner[3] = {h->target()->point, h->next()->target()->point,
                           h->next()->next()->target()->point};
  double phi[3];
  for (int i = 0; i < 3; ++i) phi[i] = corner[i].phi();
  double lo = std::min(phi[0], std::min(phi[1], phi[2]));
  double hi = std::max(phi[0], std::max(phi[1], phi[2]));
  // A spread above pi is taken as a face lying across the place where phi wraps round. The upper
  // bound may then be a full turn above the corner's own phi, so the search for last also tries hi
  // - 2 pi.
  if (hi - lo > M_PI) {
    const Point w = phi_min_max(f);
    lo = w.x;
    hi = w.y;
  }
  int first = -1, last = -1;
  for (int i = 0; i < 3 && first < 0; ++i)
    if (phi[i] == lo) first = i;
  for (int i = 0; i < 3 && last < 0; ++i)
    if (i != first && (phi[i] == hi || phi[i] == hi - 2.0 * M_PI)) last = i;
  if (first < 0) first = 0;
  if (last < 0) last = first == 2 ? 1 : 2;
  // The indices 0, 1 and 2 add up to 3, so first 2 and last 0 leave 1.
  const int middle = 3 - first - last;
  out[0] = corner[first];
  out[1] = corner[middle];
  out[2] = corner[last];
  return theta_of_phi(out[1].phi(), out[0], out[2]) < out[1].theta();
}

// Solves for the point a + (b - a) s whose y is tan(phi) times its x, and takes its theta. With a
// = (1, 0), b = (0, 1) in x and y and phi = pi/4, s is 1 / 2.
double FastSampling::theta_of_phi(double phi, Point a, Point b) {
  const double tp = std::tan(phi);
  const double s = (tp * a.x - a.y) / ((b.y - a.y) - tp * (b.x - a.x));
  return (a + (b - a) * s).theta();
}

}  // namespace Tessary
