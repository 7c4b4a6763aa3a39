// Whole-mesh measures: area, volume, centre of mass, bounds, edge lengths,
// rescaling and principal-axis alignment.

#include <cmath>
#include <cstdio>

#include "mesh/PrincipalFrame.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Corner positions in halfedge order from the face's halfedge (c1, c2, c0).
struct FaceCorners {
  Point p0, p1, p2;
  explicit FaceCorners(const Face& f)
      : p0(f.halfedge()->target()->point),
        p1(f.halfedge()->next()->target()->point),
        p2(f.halfedge()->next()->next()->target()->point) {}
};

enum class Bound { Min, Max };

Point vertexBound(const Solid& mesh, Bound which) {
  AVL::TreeIterator<Vertex> it(mesh.vertices);
  if (it.end()) return Point(0, 0, 0);
  Point b = it.value()->point;
  for (++it; !it.end(); ++it) {
    const Point& p = it.value()->point;
    for (int k = 0; k < 3; ++k) {
      // A coordinate that is not a number is passed over, also when it came
      // first.
      if ((which == Bound::Min ? p[k] < b[k] : p[k] > b[k]) ||
          (std::isnan(b[k]) && !std::isnan(p[k])))
        b[k] = p[k];
    }
  }
  return b;
}

}  // namespace

double Solid::surfaceArea() const {
  double total = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) total += it.value()->area();
  return total;
}

Point Solid::center_mass() const {
  Point weighted(0, 0, 0), plain(0, 0, 0);
  double weight = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const FaceCorners c(*it.value());
    const double w = ((c.p2 - c.p0) ^ (c.p1 - c.p0)).norm();
    const Point centroid = (c.p0 + c.p1 + c.p2) / 3.0;
    weighted += centroid * w;
    plain += centroid;
    weight += w;
  }
  if (weight > 0) return weighted / weight;
  // No area to weigh by: the faces count alike.
  if (numFaces() > 0) return plain / numFaces();
  return Point(0, 0, 0);
}

double Solid::volume() const {
  const Point c = center_mass();
  double positive = 0, negative = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    const Face& f = *it.value();
    const FaceCorners p(f);
    const double t = std::fabs(((p.p1 - c) ^ (p.p2 - c)) * (p.p0 - c)) / 6.0;
    const double side = (c - p.p0) * f.norm();
    if (side > 0)
      positive += t;
    else
      negative += t;
  }
  return std::fabs(positive - negative);
}

Point Solid::Min_corner() const { return vertexBound(*this, Bound::Min); }

Point Solid::Max_corner() const { return vertexBound(*this, Bound::Max); }

double Solid::max_eucledian_extent() const {
  std::printf("about to do extent loop\n");
  std::printf("num verts = %i\n", numVertices());
  const Point extent = Max_corner() - Min_corner();
  std::printf("thru extent loop\n");
  extent.print();
  double largest = extent.z > extent.y ? extent.z : extent.y;
  if (extent.x > largest) largest = extent.x;
  return largest;
}

double Solid::average_edge_length() const {
  if (numEdges() == 0) return 0;
  double total = 0;
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) total += it.value()->length();
  return total / numEdges();
}

double Solid::edgeLength(Edge* e) const {
  return (edgeVertex2(e)->point - edgeVertex1(e)->point).norm();
}

double Solid::resize_by_area(double target) {
  const double s = std::sqrt(target / surfaceArea());
  // A zero area or a negative target gives no usable factor.
  if (!std::isfinite(s)) return s;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    v->point = v->point * s;
  }
  return s;
}

Point Solid::align_main_axes() {
  const int F = numFaces();
  if (F == 0) return Point(0, 0, 0);
  // The principal-component solver's line, as it prints it.
  std::printf("No. of rows: %d, no. of columns: %d.\n", F, 3);
  // The solver leaves its eigenvectors in no fixed order or sense, so a mesh
  // aligned once could be turned again: they are put in a fixed frame.
  const PrincipalFrame frame = principalFrame(*this);
  for (int j = 0; j < 3; ++j)
    std::printf("%12.4f%12.4f%12.4f\n", frame.axis[0][j], frame.axis[1][j], frame.axis[2][j]);

  // The least axis goes to +z and the greatest to +x, so the middle one
  // comes to +y.
  const Point a = frame.axis[2];
  Point b = frame.axis[0];
  const double phi = 2 * M_PI - std::atan2(a.y, a.x);
  const double theta = M_PI / 2 - std::atan2(a.z, std::sqrt(a.x * a.x + a.y * a.y));
  b.EulerRotate(0, theta, phi);
  const double psi = 2 * M_PI - std::atan2(b.y, b.x);
  EulerRotate(psi, theta, phi, 0);
  return Point(psi, theta, phi);
}

}  // namespace Tessary
