#ifndef GYRANT_SPHEREMAP_TRIANGLEENERGY_H
#define GYRANT_SPHEREMAP_TRIANGLEENERGY_H

// The spherical triangle energy of BrumeRoutines::EvalRad as inline
// functions, so that the descents, which evaluate it hundreds of millions of
// times, get it compiled into their loops. EvalRad, EvalRadExt and
// EvalHessian are built on the same functions, so every caller gets the
// same bits.

#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/Point.h"

namespace Tessary {
namespace triangle_energy {

// R~^2 of a triangle and the pieces its callers reuse, all on the relabelled
// triangle (obtuse corner first). Gradients are per corner of that triangle.
struct Radius {
  Point A, B, C;
  // 0: no relabelling; 1: A and B swapped; 2: A and C swapped.
  int swapped = 0;
  double N = 0.0;
  double LAB = 0.0, LAC = 0.0, LBC = 0.0;
  double R2 = 0.0;   // uncorrected
  double R2t = 0.0;  // corrected for an obtuse triangle
  Point gN[3];
  Point g[3];  // gradient of R2t
};

inline double length(const Point& p) { return std::sqrt(p * p); }

// Bit k of a block mask: the gradient block of the caller's corner k is
// wanted. Blocks not wanted are left unset, which saves most of the
// gradient's work where a caller moves only some corners.
constexpr unsigned kAllBlocks = 7u;

// The mask of the relabelled triangle's corners.
inline unsigned relabelledBlocks(unsigned blocks, int swapped) {
  const unsigned a = blocks & 1u, b = (blocks >> 1) & 1u, c = (blocks >> 2) & 1u;
  if (swapped == 1) return b | (a << 1) | (c << 2);
  if (swapped == 2) return c | (b << 1) | (a << 2);
  return blocks;
}

// `clamp`: N below 1e-12 becomes 1e-8 and side lengths are raised to 1e-8
// for the choice of the largest angle (the energy's rules). Fills gN and g
// for the corners of `blocks` (the caller's order) only.
[[gnu::always_inline]] inline void computeRadius(const Point& a, const Point& b, const Point& c,
                                                 bool clamp, Radius& r,
                                                 unsigned blocks = kAllBlocks) {
  Point A = a, B = b, C = c;
  const Point n0 = (B - A) ^ (C - A);
  double N = n0 * n0;
  if (clamp && N < 1e-12) N = 1e-8;

  // The largest angle is obtuse exactly when its cosine, and so the dot
  // product of its sides, is negative; only one angle can be. The cosines
  // themselves decide only when rounding makes more than one dot negative.
  const double dotA = (C - A) * (B - A), dotC = (B - C) * (A - C), dotB = (B - C) * (B - A);
  const int negatives = (dotA < 0.0) + (dotB < 0.0) + (dotC < 0.0);
  int pick = 0;
  double smallest = 0.0;
  if (negatives == 1) {
    pick = dotA < 0.0 ? 0 : dotC < 0.0 ? 2 : 1;
    smallest = -1.0;
  } else if (negatives > 1) {
    double lab = length(B - A), lac = length(C - A), lbc = length(B - C);
    if (clamp) {
      if (lab < 1e-8) lab = 1e-8;
      if (lac < 1e-8) lac = 1e-8;
      if (lbc < 1e-8) lbc = 1e-8;
    }
    const double cosA = dotA / (lab * lac);
    const double cosC = dotC / (lbc * lac);
    const double cosB = dotB / (lab * lbc);
    // The smallest cosine; ties keep A over C, and A or C over B.
    smallest = cosA;
    if (cosA > cosC) {
      pick = 2;
      smallest = cosC;
    }
    if (smallest > cosB) {
      pick = 1;
      smallest = cosB;
    }
  }
  const bool obtuse = smallest < 0.0;
  r.swapped = 0;
  if (obtuse) {
    if (pick == 1) std::swap(A, B);
    if (pick == 2) std::swap(A, C);
    r.swapped = pick;
  }

  // Without relabelling this is n0 again, bit for bit.
  const Point n = r.swapped == 0 ? n0 : (B - A) ^ (C - A);
  const double LAB = (B - A) * (B - A), LAC = (C - A) * (C - A), LBC = (B - C) * (B - C);
  const double prod = LAB * LAC * LBC;
  const double R2 = prod / (4.0 * N);

  const unsigned want = relabelledBlocks(blocks, r.swapped);
  if (want & 1u) r.gN[0] = ((B - C) ^ n) * 2.0;
  if (want & 2u) r.gN[1] = ((C - A) ^ n) * 2.0;
  if (want & 4u) r.gN[2] = ((A - B) ^ n) * 2.0;
  // Gradients of the squared sides: d LAB = -2(B - A) at A, 2(B - A) at B;
  // d LAC = -2(C - A) at A, 2(C - A) at C; d LBC = 2(B - C) at B, -2(B - C) at C.
  const Point AB = (B - A) * 2.0, AC = (C - A) * 2.0, CB = (B - C) * 2.0;
  const double inv4N = 1.0 / (4.0 * N);
  const double byN2 = prod / (4.0 * N * N);
  const double acbc = LAC * LBC * inv4N, abbc = LAB * LBC * inv4N, abac = LAB * LAC * inv4N;
  Point gR2[3];
  if (want & 1u) gR2[0] = (AB * acbc + AC * abbc) * -1.0 - r.gN[0] * byN2;
  if (want & 2u) gR2[1] = AB * acbc + CB * abac - r.gN[1] * byN2;
  if (want & 4u) gR2[2] = AC * abbc - CB * abac - r.gN[2] * byN2;

  if (obtuse) {
    const double P = (B - A) * (B - C);
    const double Q = (B - C) * (A - C);
    const double m = P * Q;
    const double tau = 2.0 * N / (N + m) - 1.0;
    r.R2t = (1.0 - tau * tau) * R2;
    Point gm[3];
    if (want & 1u) gm[0] = (B - C) * (P - Q);
    if (want & 2u) gm[1] = ((B - A) + (B - C)) * Q + (A - C) * P;
    if (want & 4u) gm[2] = (B - A) * -Q - ((B - C) + (A - C)) * P;
    const double d = (N + m) * (N + m);
    const double f = 4.0 * R2 * tau / d;
    for (int k = 0; k < 3; ++k)
      if (want & (1u << k))
        r.g[k] = (gR2[k] * (tau * tau - 1.0) + (r.gN[k] * m - gm[k] * N) * f) * -1.0;
  } else {
    r.R2t = R2;
    for (int k = 0; k < 3; ++k)
      if (want & (1u << k)) r.g[k] = gR2[k];
  }
  r.A = A;
  r.B = B;
  r.C = C;
  r.N = N;
  r.LAB = LAB;
  r.LAC = LAC;
  r.LBC = LBC;
  r.R2 = R2;
}

// slot[k] := the caller's corner of the relabelled triangle's corner k.
inline void callerCorners(int swapped, int slot[3]) {
  slot[0] = 0;
  slot[1] = 1;
  slot[2] = 2;
  if (swapped == 1) std::swap(slot[0], slot[1]);
  if (swapped == 2) std::swap(slot[0], slot[2]);
}

// Writes value and the three gradient blocks, giving each block back to the
// caller's corner.
[[gnu::always_inline]] inline void writeOut(double value, const Point* g, int swapped,
                                            double* out) {
  int slot[3];
  callerCorners(swapped, slot);
  out[0] = value;
  for (int k = 0; k < 3; ++k) {
    double* o = out + 1 + 3 * slot[k];
    o[0] = g[k].x;
    o[1] = g[k].y;
    o[2] = g[k].z;
  }
}

// The energy of corners a, b, c with corner weights w and the area and
// Dirichlet terms weighted by alpha and beta, returned; emit(k, g) receives
// the gradient block g of each caller's corner k in `blocks`. dirichlet :=
// beta D, area := alpha N. Weights that are not all > 0 throw
// std::invalid_argument.
// Without `value` the energy itself is not computed and 0 is returned.
template <class Emit>
[[gnu::always_inline]] inline double energyWith(const Point& a, const Point& b, const Point& c,
                                                const Point& weights, double alpha, double beta,
                                                double& dirichlet, double& area, unsigned blocks,
                                                Emit&& emit, bool value = true) {
  Radius r;
  computeRadius(a, b, c, true, r, blocks);

  double w[3] = {weights.x, weights.y, weights.z};
  if (!(w[0] > 0.0 && w[1] > 0.0 && w[2] > 0.0))
    throw std::invalid_argument("Cots[0] > 0.0 && Cots[1] > 0.0 && Cots[2] > 0.0");
  if (r.swapped == 1) std::swap(w[0], w[1]);
  if (r.swapped == 2) std::swap(w[0], w[2]);

  const double D = 0.5 * (w[0] * r.LBC + w[1] * r.LAC + w[2] * r.LAB);
  const double Q = alpha * r.N + beta * D;
  const double den = 1.0 - r.R2t;
  const double E = value ? Q / den : 0.0;
  const double byDen2 = Q / (den * den);
  const Point BA = r.B - r.A, CA = r.C - r.A, BC = r.B - r.C;
  const double invDen = 1.0 / den;
  int slot[3];
  callerCorners(r.swapped, slot);
  for (int k = 0; k < 3; ++k) {
    if (!(blocks & (1u << slot[k]))) continue;
    // Gradient of D: each weight times half the gradient of its opposite side.
    const Point gD = k == 0   ? (CA * w[1] + BA * w[2]) * -1.0
                     : k == 1 ? BC * w[0] + BA * w[2]
                              : CA * w[1] - BC * w[0];
    emit(slot[k], r.g[k] * byDen2 + (r.gN[k] * alpha + gD * beta) * invDen);
  }
  dirichlet = beta * D;
  area = alpha * r.N;
  return E;
}

// The same energy written out: out[0] := E, out[1..9] := its gradient by the
// caller's corners (the blocks of `blocks` only).
[[gnu::always_inline]] inline void energy(const Point& a, const Point& b, const Point& c,
                                          const Point& weights, double alpha, double beta,
                                          double* out, double& dirichlet, double& area,
                                          unsigned blocks = kAllBlocks) {
  out[0] = energyWith(a, b, c, weights, alpha, beta, dirichlet, area, blocks,
                      [out](int k, const Point& g) {
                        double* o = out + 1 + 3 * k;
                        o[0] = g.x;
                        o[1] = g.y;
                        o[2] = g.z;
                      });
}

}  // namespace triangle_energy
}  // namespace Tessary

#endif
