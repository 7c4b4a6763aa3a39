// Gradients, angular derivatives, Jacobian sums and tangent-field smoothing
// on the regular sphere.

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/Vector4.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

namespace {

// Grid points of all 4 bw^2 + 2 entries, the poles included.
std::vector<Point> gridPoints(int bw) {
  // Entries 0 to 4 bw^2 - 1 are the rings, 2bw columns each; the last two are the poles next to
  // ring 0 and next to the last ring. For bw = 2 that is 16 ring entries and the poles 16 and 17.
  const int count = 4 * bw * bw + 2;
  std::vector<Point> p(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) p[i] = Solid::point_on_sphere(i, bw);
  return p;
}

// Neighbours of ring entry i in the order the gradient and the Jacobian sum
// them: columns k - 1 and k + 1, then ring j + 1 and ring j - 1; ring 0 takes
// its pole before ring 1, the last ring ring 2bw - 2 before its pole.
int gradientNeighbours(int i, int bw, int* out) {
  // For bw = 2, entry 7 is ring 1, column 3, and gets 6, 4, 11 and 3; entry 3 on ring 0 gets 2, 0,
  // 16 and 7. Adding n before the remainder keeps column 0 from giving a negative index.
  const int n = 2 * bw;
  const int j = i / n, k = i % n;
  out[0] = j * n + (k + n - 1) % n;
  out[1] = j * n + (k + 1) % n;
  if (j == 0) {
    out[2] = n * n;
    out[3] = n + k;
  } else if (j == n - 1) {
    out[2] = (n - 2) * n + k;
    out[3] = n * n + 1;
  } else {
    out[2] = (j + 1) * n + k;
    out[3] = (j - 1) * n + k;
  }
  return 4;
}

// Neighbours of the smoothing pass: columns k - 1, k + 1, then ring j - 1 and
// ring j + 1; the rings next to the poles take only their pole.
int smoothingNeighbours(int i, int bw, int* out) {
  // The return value matters here: out[3] is left unset for the first and last ring. For bw = 2,
  // entry 3 gets 2, 0 and 16 and the count 3.
  const int n = 2 * bw;
  const int j = i / n, k = i % n;
  out[0] = j * n + (k + n - 1) % n;
  out[1] = j * n + (k + 1) % n;
  if (j == 0) {
    out[2] = n * n;
    return 3;
  }
  if (j == n - 1) {
    out[2] = n * n + 1;
    return 3;
  }
  out[2] = (j - 1) * n + k;
  out[3] = (j + 1) * n + k;
  return 4;
}

// Each neighbour adds its difference quotient along the connecting chord, and the terms are summed
// without averaging: d = (0.1, 0, 0) with df = 0.2 adds (2, 0, 0). A neighbour must not coincide
// with the entry's own point, since d * d is the divisor. All arrays hold 4 bw^2 + 2 entries, and
// the two pole entries of f are rewritten.
void gradientOnPoints(float* f, float* gx, float* gy, float* gz, int bw,
                      const std::vector<Point>& P) {
  // Has to precede the sums, because the first and last ring read the pole entries.
  reset_pole_vals(f, bw);
  const int n = 2 * bw;
  const int samples = n * n;
  int nb[4];
  auto one = [&](int i) {
    gradientNeighbours(i, bw, nb);
    Point g;
    for (int m = 0; m < 4; ++m) {
      const double df = static_cast<float>(f[i] - f[nb[m]]);
      const Point d = P[i] - P[nb[m]];
      g += (d * df) / (d * d);
    }
    gx[i] = static_cast<float>(g.x);
    gy[i] = static_cast<float>(g.y);
    gz[i] = static_cast<float>(g.z);
  };
  // The three ranges together cover each ring entry once; their order does not affect the result,
  // as one entry's gradient never feeds another's.
  for (int i = n; i < samples - n; ++i) one(i);
  for (int i = 0; i < n; ++i) one(i);
  for (int i = samples - n; i < samples; ++i) one(i);

  // A pole takes the mean x and y of its adjacent ring. Its z is zero because the tangent plane at
  // a pole is horizontal.
  float sx0 = 0.0f, sy0 = 0.0f, sx1 = 0.0f, sy1 = 0.0f;
  for (int k = 0; k < n; ++k) {
    sx0 += gx[k];
    sy0 += gy[k];
    sx1 += gx[samples - n + k];
    sy1 += gy[samples - n + k];
  }
  const float count = static_cast<float>(n);
  gx[samples] = sx0 / count;
  gy[samples] = sy0 / count;
  gz[samples] = 0.0f;
  gx[samples + 1] = sx1 / count;
  gy[samples + 1] = sy1 / count;
  gz[samples + 1] = 0.0f;
}

// The pole entries of f are not read. They stay zero in the copy until the gradient code resets
// them from the rings.
std::vector<float> floatCopyOfRings(const double* f, int bw) {
  const int samples = 4 * bw * bw;
  std::vector<float> out(static_cast<size_t>(samples) + 2, 0.0f);
  for (int i = 0; i < samples; ++i) out[i] = static_cast<float>(f[i]);
  return out;
}

// The target needs room for as many entries as the source holds.
void widen(const std::vector<float>& from, double* to) {
  for (size_t i = 0; i < from.size(); ++i) to[i] = from[i];
}

// w := v/D + sum of lambda T_n/(d D) over the neighbours at distance d > 0,
// T_n the neighbour's vector carried to `at`. A result that is not a number
// (an overflowing weight) leaves the vector as it was.
Point smoothedVector(const Point& v, const Point& at, const Point* nbVectors, const Point* nbPoints,
                     int count, double lambda) {
  // The weights add up to one: with lambda 0.5 and two neighbours at distance 0.5, W is 4 and D is
  // 3, so the vector itself and each neighbour count one third. The distance array limits count to
  // 4.
  double W = 0.0;
  double d[4];
  for (int m = 0; m < count; ++m) {
    d[m] = (at - nbPoints[m]).norm();
    if (d[m] > 0.0) W += 1.0 / d[m];
  }
  const double D = 1.0 + lambda * W;
  Point w = v / D;
  for (int m = 0; m < count; ++m) {
    // A coinciding neighbour is left out here just as it was left out of W, which keeps the
    // weights' sum at one.
    if (!(d[m] > 0.0)) continue;
    w += (nbVectors[m].PT(at, nbPoints[m], false) * lambda) / (d[m] * D);
  }
  if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) return v;
  return w;
}

}  // namespace

void BrumeRoutines::compute_sphere_grad(float* f, float* gx, float* gy, float* gz, int bw) {
  gradientOnPoints(f, gx, gy, gz, bw, gridPoints(bw));
}

// Works on a float copy, so the caller's array keeps its pole values, unlike in the overloads that
// take float samples.
void BrumeRoutines::compute_sphere_grad(double* f, float* gx, float* gy, float* gz, int bw) {
  std::vector<float> scratch = floatCopyOfRings(f, bw);
  compute_sphere_grad(scratch.data(), gx, gy, gz, bw);
}

void BrumeRoutines::compute_sphere_grad(float* f, double* gx, double* gy, double* gz, int bw) {
  const size_t count = 4 * static_cast<size_t>(bw) * bw + 2;
  std::vector<float> x(count), y(count), z(count);
  compute_sphere_grad(f, x.data(), y.data(), z.data(), bw);
  widen(x, gx);
  widen(y, gy);
  widen(z, gz);
}

void BrumeRoutines::compute_sphere_grad(double* f, double* gx, double* gy, double* gz, int bw) {
  std::vector<float> scratch = floatCopyOfRings(f, bw);
  compute_sphere_grad(scratch.data(), gx, gy, gz, bw);
}

// Takes the positions from a mesh in which vertex id i + 1 stands for grid entry i, so ids 1 to 4
// bw^2 + 2 must exist. A missing one throws before f or the outputs are touched.
void BrumeRoutines::compute_sphere_grad(float* f, float* gx, float* gy, float* gz, int bw,
                                        Solid* sphere) {
  const int count = 4 * bw * bw + 2;
  std::vector<Point> P(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Vertex* v = sphere->idVertex(i + 1);
    if (!v)
      throw std::out_of_range("compute_sphere_grad: the sphere has no vertex " +
                              std::to_string(i + 1));
    P[i] = v->point;
  }
  gradientOnPoints(f, gx, gy, gz, bw, P);
}

void BrumeRoutines::compute_sphere_grad(float* f, float* dphi, float* dtheta, int bw) {
  // The rings next to the poles use f[samples] and f[samples + 1] below, so these must be set
  // first.
  reset_pole_vals(f, bw);
  const int n = 2 * bw;
  const int samples = n * n;
  const double s = (1.0 - 1.0 / (2.0 * bw)) * M_PI;
  auto at = [&](int j, int k) { return f[j * n + k]; };
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k) {
      const int i = j * n + k;
      // The columns wrap around: for bw = 2, column 0 takes the difference of columns 1 and 3.
      const float dp = at(j, (k + 1) % n) - at(j, (k + n - 1) % n);
      dphi[i] = static_cast<float>(dp / (M_PI / bw));
      double dt;
      if (j == 0) {
        dt = (0.5 * at(0, k) + 0.5 * at(1 % n, k) - f[samples]) / (s / (4.0 * bw));
      } else if (j == n - 1) {
        dt = (f[samples + 1] - 0.5 * at(n - 1, k) - 0.5 * at(n - 2, k)) / (s / (4.0 * bw));
      } else {
        const float d = at(j - 1, k) - at(j + 1, k);
        dt = d / (s / (2.0 * bw));
      }
      dtheta[i] = static_cast<float>(dt);
    }
  }
  // No column passes through a pole alone, so each pole entry is the mean over its adjacent ring.
  float p0 = 0.0f, p1 = 0.0f, t0 = 0.0f, t1 = 0.0f;
  for (int k = 0; k < n; ++k) {
    p0 += dphi[k];
    t0 += dtheta[k];
    p1 += dphi[samples - n + k];
    t1 += dtheta[samples - n + k];
  }
  const float count = static_cast<float>(n);
  dphi[samples] = p0 / count;
  dtheta[samples] = t0 / count;
  dphi[samples + 1] = p1 / count;
  dtheta[samples + 1] = t1 / count;
}

void BrumeRoutines::Demons_smooth_iter_reg(Point* v, int bw, double sigma) {
  const int n = 2 * bw;
  const int samples = n * n;
  reset_pole_vals(v, bw);
  // A tangent vector at a pole has no z component.
  v[samples].z = 0.0;
  v[samples + 1].z = 0.0;
  // For positive sigma lambda lies between 0 and 1 and grows with sigma: 0.5 gives about 0.37 and
  // 1 about 0.61.
  const double lambda = std::exp(-0.5 / sigma);
  const std::vector<Point> P = gridPoints(bw);
  // Results go to a second array so that every entry is smoothed from the old field, whatever the
  // loop order. The poles are not smoothed and keep the values set above.
  std::vector<Point> w(v, v + samples + 2);
  int nb[4];
  Point nbVectors[4], nbPoints[4];
  for (int i = 0; i < samples; ++i) {
    const int count = smoothingNeighbours(i, bw, nb);
    for (int m = 0; m < count; ++m) {
      nbVectors[m] = v[nb[m]];
      nbPoints[m] = P[nb[m]];
    }
    w[i] = smoothedVector(v[i], P[i], nbVectors, nbPoints, count, lambda);
  }
  for (int i = 0; i < samples + 2; ++i) v[i] = w[i];
}

// One smoothing pass over an arbitrary mesh, where v[id2 - 1] is the vector of the vertex with
// rank id2. Ranks must be distinct and within 1 to the vertex count.
void BrumeRoutines::Demons_smooth_iter(Point* v, Solid* mesh, double sigma) {
  const int count = mesh->numVertices();
  std::vector<Vertex*> order;
  order.reserve(static_cast<size_t>(count));
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* u = it.value();
    // Checking all ranks before the smoothing starts means that a throw leaves v unchanged.
    if (u->id2 < 1 || u->id2 > count)
      throw std::out_of_range("Demons_smooth_iter: vertex " + std::to_string(u->id) +
                              " has no rank 1.." + std::to_string(count));
    order.push_back(u);
  }
  const double lambda = std::exp(-0.5 / sigma);
  std::vector<Point> w(v, v + count);
  std::vector<Point> nbVectors, nbPoints;
  for (Vertex* c : order) {
    nbVectors.clear();
    nbPoints.clear();
    for (VertexOutHalfedgeIterator h(mesh, c); !h.end(); ++h) {
      const Vertex* t = h.value()->target();
      nbVectors.push_back(v[t->id2 - 1]);
      nbPoints.push_back(t->point);
    }
    // Same weights as the grid pass, over however many neighbours there are.
    double W = 0.0;
    std::vector<double> d(nbPoints.size());
    for (size_t m = 0; m < nbPoints.size(); ++m) {
      d[m] = (c->point - nbPoints[m]).norm();
      if (d[m] > 0.0) W += 1.0 / d[m];
    }
    const double D = 1.0 + lambda * W;
    const Point old = v[c->id2 - 1];
    Point r = old / D;
    for (size_t m = 0; m < nbPoints.size(); ++m) {
      if (!(d[m] > 0.0)) continue;
      r += (nbVectors[m].PT(c->point, nbPoints[m], false) * lambda) / (d[m] * D);
    }
    // w started as a copy of v, so a result that is not finite leaves the old vector in place.
    if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) w[c->id2 - 1] = r;
  }
  for (int i = 0; i < count; ++i) v[i] = w[i];
}

// Accumulates one matrix per neighbour, built from the vector difference and the position
// difference and divided by the squared chord length, in the same neighbour order as the gradient.
// J needs 4 bw^2 + 2 entries, and the pole entries of v are reset on the way.
void BrumeRoutines::compute_sphere_jac(Point* v, Matrix4x4* J, int bw) {
  std::printf("in compute jac\n");
  reset_pole_vals(v, bw);
  const int n = 2 * bw;
  const int samples = n * n;
  const std::vector<Point> P = gridPoints(bw);
  int nb[4];
  for (int i = 0; i < samples; ++i) {
    gradientNeighbours(i, bw, nb);
    Matrix4x4 sum;
    for (int m = 0; m < 4; ++m) {
      const Point dp = P[i] - P[nb[m]];
      const float len2 = static_cast<float>(dp * dp);
      sum += Matrix4x4(Vector4(v[i] - v[nb[m]], 1.0f), Vector4(dp, 1.0f)) / len2;
    }
    J[i] = sum;
  }
  // Each pole matrix is the mean over its adjacent ring, ring 0 for J[samples] and the last ring
  // for J[samples + 1].
  const float factor = 1.0f / static_cast<float>(n);
  Matrix4x4 low, high;
  for (int k = 0; k < n; ++k) {
    low += J[k];
    high += J[samples - n + k];
  }
  low *= factor;
  high *= factor;
  J[samples] = low;
  J[samples + 1] = high;
  std::printf("exiting compute jac\n");
}

}  // namespace Tessary
