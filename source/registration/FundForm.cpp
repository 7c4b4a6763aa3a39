/*
 * Measures the first fundamental form of a surface, and its derivatives, through the surface's
 * spherical parametrization. Compute_I() takes samples already located on the sphere, builds a
 * tangent frame at each and lets local_I_dI() fit a quadratic patch to the surface points around
 * it. local_I() is a separate route that follows a plane cut and returns one tangent vector.
 * Sphere and surface vertices are matched by id. The ring buffers are scratch shared by
 * local_I_dI() calls, so one object cannot run them in parallel.
 */
#include "registration/FundForm.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Matrix.h"
#include "curves/PolyCurve.h"
#include "curves/ucfmesh.h"
#include "meshproc/PMRecords.h"
#include "registration/PolySurf.h"

namespace Tessary {

FundForm::FundForm(Solid* surface_, Solid* sphere_, Solid* samples_)
    : surface(surface_), sphere(sphere_), samples(samples_) {
  const size_t nSamples = static_cast<size_t>(samples->numVertices());
  const size_t nSphere = static_cast<size_t>(sphere->numVertices());
  metric.assign(nSamples, Point());
  metric_ds.assign(nSamples, Point());
  metric_dt.assign(nSamples, Point());
  ring_surf.assign(nSphere, Point());
  ring_sph.assign(nSphere, Point());
  ring_s.assign(nSphere, 0.0);
  ring_t.assign(nSphere, 0.0);
}

void FundForm::tangentFrame(const Point& q, Point& e1, Point& e2) {
  // Away from the poles e1 points along growing phi and e2 completes the frame: q = (1, 0, 0)
  // gives (0, 1, 0) and (0, 0, 1). On the equator q.z is 0 and the infinite quotient still picks
  // this branch; at a pole phi has no meaning, hence the fixed axes.
  if (std::sqrt(q.x * q.x + q.y * q.y) / std::fabs(q.z) > 1e-10) {
    const double a = q.phi() + M_PI / 2.0;
    e1 = Point(std::sin(M_PI / 2.0) * std::cos(a), std::sin(M_PI / 2.0) * std::sin(a),
               std::cos(M_PI / 2.0));
    e2 = q ^ e1;
  } else {
    e1 = Point(1, 0, 0);
    e2 = Point(0, 1, 0);
  }
}

const Point& FundForm::surfacePosition(const Vertex* v) const {
  const Vertex* s = surfaceFlat_->vertexOfId(v->id);
  if (!s) throw std::out_of_range("FundForm: the surface has no vertex " + std::to_string(v->id));
  return s->point;
}

void FundForm::buildSurfaceTable() { surfaceFlat_ = std::make_unique<FlatMesh>(*surface, 0u); }

void FundForm::Compute_I() {
  buildSurfaceTable();
  const FlatMesh sphereFaces(*sphere, FlatMesh::kFaces);
  const FlatMesh sampleVertices(*samples, 0u);
  for (Vertex* v : sampleVertices.vertex) {
    vertexPlaneTrait* trait = findTrait<vertexPlaneTrait>(v);
    const size_t slot = static_cast<size_t>(v->id2 - 1);
    // An id2 of 0 wraps to a huge slot and is skipped here; skipped samples keep the values they
    // had.
    if (!trait || slot >= metric.size()) continue;
    Face* face = sphereFaces.faceOfId(trait->m_face_id);
    if (!face) continue;
    const Point w(trait->m_barycentric[0], trait->m_barycentric[1], trait->m_barycentric[2]);
    Point q = face->set_barrycentric_coords(w);
    q = q / q.norm();
    Point e1, e2;
    tangentFrame(q, e1, e2);
    local_I_dI(face, q, e1, e2, metric[slot], metric_ds[slot], metric_dt[slot]);
  }
}

void FundForm::local_I_dI(Face* face, Point q, Point e1, Point e2, Point& I, Point& I_s,
                          Point& I_t) {
  if (!surfaceFlat_) buildSurfaceTable();
  // The face's corners and every vertex next to one of them, turning
  // clockwise about the first corner, then the third, then the second.
  const size_t capacity = ring_sph.size();
  size_t count = 0;
  auto visit = [&](const Vertex* v) {
    ring_sph[count] = v->point;
    ring_surf[count] = surfacePosition(v);
    ++count;
  };
  HalfEdge* h = face->halfedge();
  visit(h->source());
  const Vertex* firstAppended = nullptr;
  // A closed fan ends the walk well before this many turns; it guards open meshes.
  for (size_t turns = 0; turns < 4 * capacity + 8 && count < capacity; ++turns) {
    HalfEdge* next = h->clw_rotate_about_source();
    if (!next) break;
    if (firstAppended && next->target() == firstAppended) break;
    h = next;
    if (!firstAppended) firstAppended = h->target();
    visit(h->target());
    HalfEdge* twin = h->twin();
    // The turn has come round to the face itself and moves on to the corner at the far end of h.
    // The half-edge stepped to is not visited: its target neighbours both corners and is already
    // in the ring. With six neighbours per corner the walk gathers 12 vertices, the 3 corners and
    // 9 around them.
    if (twin && twin->face() == face) h = h->next();
  }
  for (size_t i = 0; i < count; ++i) {
    const Point d = ring_sph[i] - q;
    // Offsets in the tangent plane put q at (0, 0), so the fitted coefficients give the
    // derivatives at q directly.
    ring_s[i] = e1 * d;
    ring_t[i] = e2 * d;
  }
  PolySurf patch;
  patch.points = ring_surf.data();
  patch.n_terms = 6;
  patch.initialize(ring_s.data(), ring_t.data(), static_cast<int>(count));
  patch.ata->cg(1000, 1e-30, patch.coef.data(), patch.atb.data());
  const Point S_s = patch.term(1);
  const Point S_t = patch.term(2);
  const Point S_ss = patch.term(3) * 2.0;
  const Point S_tt = patch.term(4) * 2.0;
  const Point S_st = patch.term(5);
  I = Point(S_s * S_s, S_s * S_t, S_t * S_t);
  I_s = Point(2.0 * (S_s * S_ss), S_s * S_st + S_t * S_ss, 2.0 * (S_t * S_st));
  I_t = Point(2.0 * (S_s * S_st), S_t * S_st + S_s * S_tt, 2.0 * (S_t * S_tt));
}

// Cuts the sphere mesh with the plane through p with normal n, walks up to three edge crossings
// each way along d, and returns the slope at p of a quadratic fitted to the matching surface
// points.
Point FundForm::local_I(Face* face, Point p, Point d, Point n) {
  buildSurfaceTable();
  std::vector<double> params;
  std::vector<Point> points;
  const Vertex* startVertex = nullptr;

  // One crossing of the plane with the sphere edge (u, w), if admissible.
  struct Crossing {
    Point x, surface;
    Face* across;
  };
  const auto cross = [&](HalfEdge* e, const Point& current, const Point* previous, double sign,
                         Crossing& out) {
    const Vertex* u = e->source();
    const Vertex* w = e->target();
    const double a = (u->point - p) * n;
    const double b = (w->point - p) * n;
    if (a * b > 0.0) return false;
    const double wa = std::fabs(a), wb = std::fabs(b);
    if (!(wa + wb > 0.0)) return false;  // the edge lies in the plane
    // Each end is weighted by the other end's distance from the plane: a = 1 and b = -3 put x a
    // quarter of the way from u to w.
    const Point x = (w->point * wa + u->point * wb) / (wa + wb);
    if (!((x - current).norm() > 1e-8)) return false;
    if (previous) {
      const Point back = x - *previous;
      if (!(back * back > 1e-16)) return false;
    }
    if (!((x - p) * d * sign > 0.0)) return false;
    out.x = x;
    out.surface = (surfacePosition(w) * wa + surfacePosition(u) * wb) / (wa + wb);
    out.across = e->twin() ? e->twin()->face() : nullptr;
    return true;
  };

  for (int half = 0; half < 2; ++half) {
    const double sign = half == 0 ? 1.0 : -1.0;
    Face* current = face;
    Point at = p, previous = p;
    double walked = 0.0;
    for (int step = 0; step < 3 && current; ++step) {
      HalfEdge* h0 = current->halfedge();
      Vertex* corner = nullptr;
      for (HalfEdge* h = h0;;) {
        if ((h->source()->point - at).norm() < 1e-10) corner = h->source();
        h = h->next();
        if (h == h0 || corner) break;
      }
      Crossing c{};
      bool found = false;
      // From a vertex the cut may leave through any face around it, so the edges opposite the
      // corner are tried in turn; previous bars the way back.
      if (corner) {
        if (half == 0 && step == 0) startVertex = corner;
        HalfEdge* first = corner->most_clw_out_halfedge();
        for (HalfEdge* h = first; h && !found;) {
          found = cross(h->next(), at, &previous, sign, c);
          if (h == corner->most_ccw_out_halfedge()) break;
          h = h->ccw_rotate_about_source();
          if (h == first) break;
        }
      } else {
        HalfEdge* h = h0;
        do {
          found = cross(h, at, nullptr, sign, c);
          h = h->next();
        } while (!found && h != h0);
      }
      if (!found) break;
      // Chord lengths add up outward, with a minus sign in the second half, so the parameter is 0
      // at p and grows along d.
      walked += sign * (c.x - at).norm();
      params.push_back(walked);
      points.push_back(c.surface);
      previous = at;
      at = c.x;
      current = c.across;
    }
  }
  if (startVertex) {
    params.push_back(0.0);
    points.push_back(surfacePosition(startVertex));
  }
  if (points.size() < 3)
    throw std::domain_error("local_I: fewer than three surface points to fit a slope");

  ucfmesh curve;
  curve.initialize_line(static_cast<int>(points.size()), Point(), Point());
  for (size_t i = 0; i < points.size(); ++i) curve.set_point(0, 0, static_cast<int>(i), points[i]);
  PolyCurve fit;
  fit.m_curve = &curve;
  fit.m_nterms = 3;
  fit.m_t0 = 0.0;
  fit.initialize(params.data());
  fit.m_ATA->cg(1000, 1e-20, fit.m_coeffs.data(), fit.m_ATb.data());
  // There are three coefficients per coordinate, so 1, 4 and 7 are the linear terms of x, y and z,
  // which are the derivative at parameter 0.
  return Point(fit.m_coeffs[1], fit.m_coeffs[4], fit.m_coeffs[7]);
}

}  // namespace Tessary
