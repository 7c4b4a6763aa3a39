#include <cmath>

#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Colours every vertex of a glyph when all three components are >= 0 (a NaN
// fails the test).
void colourGlyph(Solid& glyph, double r, double g, double b) {
  if (!(r >= 0.0 && g >= 0.0 && b >= 0.0)) return;
  for (AVL::TreeIterator<Vertex> it(glyph.vertices); !it.end(); ++it)
    it.value()->color_vertex(r, g, b);
}

}  // namespace

void Solid::add_point_sphere(Point centre, double radius, double r, double g, double b) {
  const int vertexOffset = numVertices();
  const int faceOffset = numFaces();
  Solid glyph;
  glyph.generate_regular_sphere(2, vertexOffset, faceOffset);
  glyph.close_std_shape(2, vertexOffset, faceOffset);
  for (AVL::TreeIterator<Vertex> it(glyph.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(radius * p.x + centre.x, radius * p.y + centre.y, radius * p.z + centre.z);
  }
  colourGlyph(glyph, r, g, b);
  add(glyph);
}

// A closed bandwidth-3 sphere squeezed into a shaft (rings 0 to 4, radius
// 0.1) with a head (ring 5 as its rim, the upper pole as its tip), stretched
// along z to the direction's length and turned onto it.
void Solid::add_arrow(Point direction, Point base, double width, double r, double g, double b) {
  const int vertexOffset = numVertices();
  const int faceOffset = numFaces();
  const double thetaD = direction.theta();
  const double phiD = direction.phi();
  const double length = direction.norm();

  Solid glyph;
  glyph.generate_regular_sphere(3, vertexOffset, faceOffset);
  glyph.close_std_shape(3, vertexOffset, faceOffset);
  auto at = [&glyph, vertexOffset](int k) -> Point& {
    return glyph.idVertex(vertexOffset + k)->point;
  };
  at(38) = Point(0.0, 0.0, 1.0);
  at(37) = Point(0.0, 0.0, -1.0);
  for (int ring = 0; ring <= 4; ++ring) {
    for (int column = 0; column < 6; ++column) {
      Point& p = at(1 + 6 * ring + column);
      const double scale = std::sqrt(p.x * p.x + p.y * p.y) / 0.1;
      p.x /= scale;
      p.y /= scale;
      if (ring == 4) p.z -= 0.2;
      if (ring == 0) p.z = -1.0;
    }
  }
  for (int k = 31; k <= 36; ++k) at(k).z = at(k - 6).z;

  for (AVL::TreeIterator<Vertex> it(glyph.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p.z = (1.0 + p.z) * length;
    const double shrink = 2.0 / width;
    p = Point(p.x / shrink, p.y / shrink, p.z / shrink);
    p.EulerRotate(phiD, -thetaD, 0.0);
    p += base;
  }
  colourGlyph(glyph, r, g, b);
  add(glyph);
}

}  // namespace Tessary
