// Geometry of single faces and edges: measures, barycentric interpolation,
// texture coordinates, edge-basis coordinates and sphere tests.

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <ostream>

#include "FormatText.h"
#include "mesh/Elements.h"

namespace Tessary {

namespace {

// Vertices marked "valid=(0)" take no part in the sphere tests.
bool markedInvalid(const Vertex* v) { return v->string.find("valid=(0)") != std::string::npos; }

// Unit vectors (u, v) spanning the face's plane: u along c0 c1, v towards c2.
void inPlaneFrame(const Face& f, Point& u, Point& v) {
  // Removes from the second side its part along u, leaving w at a right angle to it. With corners
  // (0,0,0), (2,0,0), (1,3,0), d = (1,3,0) loses (1,0,0), so v = (0,1,0). Needs c1 apart from c0
  // and c2 off their line, or a norm below is 0.
  const Point c0 = f.cornerPoint(0);
  const Point e1 = f.cornerPoint(1) - c0;
  u = e1 / e1.norm();
  const Point d = f.cornerPoint(2) - c0;
  const Point w = d - u * (d * u);
  v = w / w.norm();
}

}  // namespace

// ---- Face ----

Vertex* Face::cornerVertex(int i) const {
  // Corners count from the source of the stored halfedge; barycentric weights and (s, t) pairs
  // rest on this order.
  GYRANT_CHECK(0 <= i && i < 3);
  switch (i) {
    case 0: return halfedge_->source();
    case 1: return halfedge_->target();
    default: return halfedge_->next()->target();
  }
}

double Face::area() const {
  const Point c0 = cornerPoint(0), c1 = cornerPoint(1), c2 = cornerPoint(2);
  // Using c2 - c1 in place of c2 - c0 leaves the cross product unchanged, since the two differ by
  // c1 - c0, the first factor itself.
  return 0.5 * ((c1 - c0) ^ (c2 - c1)).norm();
}

Point Face::norm() const {
  const Point c0 = cornerPoint(0), c1 = cornerPoint(1), c2 = cornerPoint(2);
  const Point n = (c1 - c0) ^ (c2 - c1);
  // The divisor is twice the face's area, so the face must have some.
  return n / n.norm();
}

Point Face::barycenter() const { return (cornerPoint(0) + cornerPoint(1) + cornerPoint(2)) / 3.0; }

Barry Face::find_barrycentric_coords(Point p) const {
  Point T[3] = {cornerPoint(0), cornerPoint(1), cornerPoint(2)};
  return Barry(T, p);
}

Point Face::set_barrycentric_coords(const Point& w) const {
  return cornerPoint(0) * w.x + cornerPoint(1) * w.y + cornerPoint(2) * w.z;
}

double Face::set_barrycentric_coords(const Point& w, const double* values) const {
  // id2 serves as a 1-based index into values, so the vertices must be numbered to match the array
  // before the call.
  return w.x * values[cornerVertex(0)->id2 - 1] + w.y * values[cornerVertex(1)->id2 - 1] +
         w.z * values[cornerVertex(2)->id2 - 1];
}

Point Face::set_barrycentric_coords(const Point& w, const Point* values) const {
  return values[cornerVertex(0)->id2 - 1] * w.x + values[cornerVertex(1)->id2 - 1] * w.y +
         values[cornerVertex(2)->id2 - 1] * w.z;
}

float Face::set_barrycentric_coords(const Point& w, const float* values, bool nearest) const {
  const float v0 = values[cornerVertex(0)->id2 - 1];
  const float v1 = values[cornerVertex(1)->id2 - 1];
  const float v2 = values[cornerVertex(2)->id2 - 1];
  // No blending here: the largest weight wins and a tie goes to the lower corner. Weights (0.2,
  // 0.4, 0.4) give v1, (0.4, 0.4, 0.2) give v0.
  if (nearest) {
    if (w.z > w.x && w.z > w.y) return v2;
    if (w.y > w.x) return v1;
    return v0;
  }
  return static_cast<float>(w.x * v0 + w.y * v1 + w.z * v2);
}

// The pairs are stored as given, but set_UV_barrycentric_coords reads a "UV" value as corners 1,
// 2, 0, so a belongs to corner 1 and c to corner 0.
void Face::set_UV_attribute(Point a, Point b, Point c, const char* key) {
  Trait::updateTraitString(string, key,
                           formatText("%g %g %g %g %g %g", a.x, a.y, b.x, b.y, c.x, c.y));
}

Point Face::set_UV_barrycentric_coords(const Point& w) const {
  const std::string value = Trait::getTraitValue(string, "UV");
  if (value.empty()) return Point(0, 0, 0);
  // Numbers the value does not supply count as 0.
  double uv[6] = {0, 0, 0, 0, 0, 0};
  std::sscanf(value.c_str(), "%lf %lf %lf %lf %lf %lf", &uv[0], &uv[1], &uv[2], &uv[3], &uv[4],
              &uv[5]);
  // The pairs belong to the listed corners c1, c2, c0.
  return Point(w.y * uv[0] + w.z * uv[2] + w.x * uv[4], w.y * uv[1] + w.z * uv[3] + w.x * uv[5], 0);
}

Point Face::apply_coords(const double* st) const {
  const Point c0 = cornerPoint(0);
  return c0 + (cornerPoint(1) - c0) * st[0] + (cornerPoint(2) - c0) * st[1];
}

Point Face::project(Point p) const {
  Point u, v;
  inPlaneFrame(*this, u, v);
  // p is measured from the origin, not from c0, and its part along the face's normal is dropped.
  return Point(p * u, p * v, 0);
}

Point Face::find_projection(Point p) const { return project(p - cornerPoint(0)); }

// Gives an offset within the plane: to undo find_projection, the caller must still add
// cornerPoint(0).
Point Face::apply_projection(Point uv) const {
  Point u, v;
  inPlaneFrame(*this, u, v);
  return u * uv.x + v * uv.y;
}

int Face::in_sphere(Point centre, double r) const {
  int count = 0;
  for (int i : {1, 2, 0}) {
    const Vertex* v = cornerVertex(i);
    if ((v->point - centre).norm() <= r && !markedInvalid(v)) ++count;
  }
  return count;
}

int Face::on_sphere(Point centre, double r) const {
  // One marked corner rules out the whole face here, whereas in_sphere merely leaves that corner
  // uncounted.
  for (int i = 0; i < 3; ++i)
    if (markedInvalid(cornerVertex(i))) return 0;
  int count = 0;
  const HalfEdge* h = halfedge_;
  for (int i = 0; i < 3; ++i, h = h->next())
    if (h->edge()->on_sphere(centre, r)) ++count;
  return count;
}

Edge* Face::conjunction(Face* f) const {
  const HalfEdge* h = halfedge_;
  for (int i = 0; i < 3; ++i, h = h->next()) {
    const HalfEdge* g = f->halfedge();
    for (int j = 0; j < 3; ++j, g = g->next())
      if (g->edge() == h->edge()) return h->edge();
  }
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, const Face& f) {
  os << "Face " << f.id << std::endl;
  return os;
}

// ---- Edge ----

namespace {

const HalfEdge* slot0(const Edge& e) {
  const HalfEdge* h = e.halfedge(0);
  GYRANT_CHECK(h != nullptr);
  return h;
}

Point edgeStart(const Edge& e) { return slot0(e)->source()->point; }
Point edgeEnd(const Edge& e) { return slot0(e)->target()->point; }

}  // namespace

double Edge::length() const { return (edgeEnd(*this) - edgeStart(*this)).norm(); }

Point Edge::project_segment(double t) const {
  const Point s = edgeStart(*this);
  return s + (edgeEnd(*this) - s) * t;
}

bool Edge::include_point(const Point& p) const {
  const Point s = edgeStart(*this), e = edgeEnd(*this);
  // By the triangle inequality the detour through p is at least the edge's length, so the
  // difference falls to 0 just for p on the segment.
  return (s - p).norm() + (e - p).norm() - (s - e).norm() <= 0;
}

bool Edge::on_sphere(Point centre, double r) const {
  const double ds = (edgeStart(*this) - centre).norm() - r;
  const double de = (edgeEnd(*this) - centre).norm() - r;
  // The product is negative when one end is inside and the other outside, and 0 when an end lies
  // on the sphere. An edge with both ends outside does not count, even if its middle dips in.
  return ds * de <= 0;
}

// t1 and t2 are distances from the edge's start, not the fractions project_segment takes, and may
// lie outside the edge. For start (0,0,0), end (10,0,0), centre (3,4,0) and r = 5: d = 5, k = 0.6,
// along = 3, disc = 9, so t1 = 6 and t2 = 0. A line that misses gives -1 for both.
void Edge::crosspoint(Point centre, double r, double& t1, double& t2) const {
  const Point s = edgeStart(*this), e = edgeEnd(*this);
  const Point toCentre = centre - s;
  const double d = toCentre.norm();
  if (d < 1e-15) {
    t1 = t2 = r;
    return;
  }
  const Point dir = e - s;
  const double k = (toCentre * dir) / (dir.norm() * d);
  const double along = d * k;
  const double disc = r * r - d * d + along * along;
  if (disc < 0) {
    t1 = t2 = -1;
    return;
  }
  // The same quantity as disc, grouped differently; fabs keeps a rounding error just below 0 from
  // turning the root into a NaN.
  const double q = std::sqrt(std::fabs(r * r + (along * along - d * d)));
  t1 = along + q;
  t2 = along - q;
}

}  // namespace Tessary
