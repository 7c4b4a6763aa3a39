// Energy of one triangle of a spherical map and its gradient, in closed form.

#include "spheremap/TriangleEnergy.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "spheremap/BrumeRoutines.h"

namespace Tessary {

using triangle_energy::computeRadius;
using triangle_energy::Radius;
using triangle_energy::writeOut;

void BrumeRoutines::EvalRad(Point* p, double* out, bool /*flag*/) {
  triangle_energy::energy(p[0], p[1], p[2], p[3], p[4].y / p[4].x, p[4].z, out, last_dirichlet,
                          last_area);
}

double* BrumeRoutines::EvalRadExt(Point* p, double* out) {
  Radius r;
  computeRadius(p[0], p[1], p[2], false, r);
  writeOut(r.R2t, r.g, r.swapped, out);
  return out;
}

std::unique_ptr<double[]> BrumeRoutines::EvalHessian(Point* p) {
  std::unique_ptr<double[]> out(new double[10]);
  Radius r;
  computeRadius(p[0], p[1], p[2], false, r);
  writeOut(r.R2t, r.g, r.swapped, out.get());

  // Second derivatives of R^2 = LAB LAC LBC / (4N) by one coordinate i of C:
  // LAC and LBC are quadratic in C (second derivative 2 each), and N'' =
  // 2 |e_i x (A - B)|^2 because n is linear in C.
  const Point AB = r.A - r.B;
  const Point unit[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
  double second[3];
  for (int i = 0; i < 3; ++i) {
    const double dLAC = 2.0 * (r.C - r.A)[i];
    const double dLBC = 2.0 * (r.C - r.B)[i];
    const double f = r.LAC * r.LBC;
    const double df = dLAC * r.LBC + r.LAC * dLBC;
    const double ddf = 2.0 * r.LBC + 2.0 * dLAC * dLBC + 2.0 * r.LAC;
    const double dN = r.gN[2][i];
    const Point e = unit[i] ^ AB;
    const double ddN = 2.0 * (e * e);
    const double N = r.N;
    const double d2 =
        ddf / N - 2.0 * df * dN / (N * N) - f * ddN / (N * N) + 2.0 * f * dN * dN / (N * N * N);
    second[i] = r.LAB / 4.0 * d2;
  }
  std::printf("X3_X3 = %lf\nY3_Y3 = %lf\nZ3_Z3 = %lf\n", second[0], second[1], second[2]);
  return out;
}

}  // namespace Tessary
