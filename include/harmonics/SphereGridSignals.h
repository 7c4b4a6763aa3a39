#ifndef GYRANT_HARMONICS_SPHEREGRIDSIGNALS_H
#define GYRANT_HARMONICS_SPHEREGRIDSIGNALS_H

// Signals on the regular sphere of bandwidth bw made or processed without a
// mesh. Vertex order: index 2bw r + c, ring r from the z = -1 side, then the
// z = -1 and z = +1 pole values (4bw^2 + 2 entries). Grid order: index
// 2bw j + k, row j from the z = +1 side (4bw^2 entries).

#include "core/Point.h"

// Heat-kernel smoothing of values[0 .. 4bw^2 - 1] in place (either order:
// the smoothing commutes with the mirror z -> -z); later entries are left.
// bw must be a bandwidth the transform supports.
void regular_gauss_smooth(float* values, int bw, float s);
void regular_gauss_smooth(double* values, int bw, float s);

// out[i] := pi - angle between p and grid sample i (grid order): pi at the
// direction of p, 0 at its antipode. A zero or non-finite p writes nothing.
void VertexDistMap(Tessary::Point& p, int bw, double* out);

// Polar cap in vertex order (new[] array of 4bw^2 + 2, the caller's): 0.1 on
// the rings within rad of z = +1, 0 elsewhere; pole values 0 and 0.1. Prints
// four diagnostic lines and writes the ring values to "test.txt".
double* make_sphere_circle(int bw, double rad);

// make_sphere_circle(bw, b) with the cap of radius a cleared and a gap of
// width about c centred on longitude pi in every ring; the z = +1 pole value 0.
double* make_sphere_C(int bw, double a, double b, double c);

#endif
