#ifndef GYRANT_HARMONICS_GRIDTURN_H
#define GYRANT_HARMONICS_GRIDTURN_H

// A shape sampled on the regular sphere, turned on the sphere by Euler
// angles without passing through its harmonics: every grid point takes the
// shape's own value at the turned place.
//
// Grid and angles are those of Solid::point_on_sphere and CrossCor.h:
// sample i (vertex id i + 1) lies at u_i, ring-major from z = -1, and
// (alpha, beta, gamma) stand for R = Rz(alpha) Y(beta) Rz(gamma). The turned
// shape takes at u_i the shape's value at R^-1 u_i, as a rotation of the
// coefficients by the same angles does (CrossCor::Rotate_On_Sphere), but
// from the samples themselves: nothing above or below a degree is lost.
//
// The value at a direction q is read as the sampling words read a surface
// through its spherical map: the face of the closed grid (the open grid's
// faces and the two pole fans) whose cone holds q, and the linear mix of its
// corners' values by the barycentric weights of the point where the ray
// through q meets the face's plane. A direction within 1e-9 of a grid point
// takes that point's sample exactly, so a turn that carries the grid onto
// itself (the identity, turns about z by multiples of pi / bw) moves samples
// and changes none.
//
//   GridSamples s = gridSamplesOf(mesh, bw);
//   std::vector<Point> turned = turnedGridSamples(s, alpha, beta, gamma);

#include <vector>

#include "core/Point.h"

namespace Tessary {

class Solid;

struct GridSamples {
  int bw = 0;
  std::vector<Point> ring;  // 4 bw^2 values, sample i at index i
  Point south, north;       // the values at z = -1 and z = +1
};

// The positions of vertices 1..4bw^2 of a mesh sampled on the regular sphere
// of bandwidth bw, and its poles: vertices 4bw^2 + 1 (south) and 4bw^2 + 2
// (north) of a closed grid, the means of the first and last rings of an
// open one (where the closed grid puts them). Throws std::invalid_argument
// for a mesh lacking one of the ring vertices.
GridSamples gridSamplesOf(const Solid& mesh, int bw);

// The value of the samples at direction q (any length but zero), read as
// above.
Point sampleAtDirection(const GridSamples& samples, const Point& q);

// The 4 bw^2 values of the turned shape: value i is sampleAtDirection at
// R^-1 u_i.
std::vector<Point> turnedGridSamples(const GridSamples& samples, double alpha, double beta,
                                     double gamma);

}  // namespace Tessary

#endif
