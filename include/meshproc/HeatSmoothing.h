#ifndef GYRANT_MESHPROC_HEATSMOOTHING_H
#define GYRANT_MESHPROC_HEATSMOOTHING_H

// Heat diffusion of a value per vertex over a triangle mesh: u_t = Laplacian
// u for a time t (in squared mesh units), on the piecewise-linear finite
// elements of the surface (cotangent stiffness K, lumped mass M: a third of
// each face's area at each corner), by implicit Euler steps
// (M + t/steps K) u' = M u solved by conjugate gradients. Like the heat
// kernel it approximates, it keeps the area-weighted mean and spreads a
// value over a distance of about sqrt(4 t); independent of the mesh's
// resolution. Vertices on no face keep their values.
//
//   std::vector<double> noise = ...;  // by vertex rank (ascending id)
//   heatSmooth(mesh, noise, 2.0);

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

void heatSmooth(Solid& mesh, std::vector<double>& values, double time, int steps = 8);

}  // namespace Tessary

#endif
