#pragma once

// Surface routines of vellum that its reversal does not use: a BYU surface
// read into global arrays, written back, and its vertex normals.

#include <vector>

struct point {
  double x, y, z;
};

// Corners as zero-based vertex indices.
struct triangle {
  int a, b, c;
};

extern std::vector<point> vert;  // vertices, for callers that want a global array
extern std::vector<point> n;     // normals accumulated over the triangles
extern std::vector<point> nn;    // unit vertex normals
extern std::vector<triangle> face;
extern int dim, numpoints, numfaces, numedges;

// Reads `name` into `vert` and `face`, sizing them (and `n`, zeroed, and `nn`)
// from what the file holds. Ends the run with status 1 on a file that cannot be
// opened, is short of its header's counts or holds a polygon that is not a
// triangle of its vertices.
void readbyu(const char* name, std::vector<point>& vert);

// Writes `numpoints` vertices of `vert` and the `numfaces` triangles of `face`.
// Ends the run with status 1 when the file cannot be created or written.
void writesurface(const char* name, const std::vector<point>& vert);

// Area-weighted unit normals of the vertices of `face` into `nn`, oriented by
// the right-hand rule of the triangles' corner order. A vertex whose summed
// normal is zero (in no triangle, or only in flat ones) gets the zero vector.
void computenormals(const std::vector<point>& vert);

// u = u1 x u2.
void cross(const point* u1, const point* u2, point* u);

// Scales u to unit length in place and returns its former length; a zero
// vector is left as it is.
double norm(point* u);
