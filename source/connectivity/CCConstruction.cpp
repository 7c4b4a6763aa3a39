// Kernel builders: the radial blob profile, the within-hemisphere part and
// the long-range part from located fibre ends.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "connectivity/CC.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "mesh/Solid.h"
#include "spheremap/RegularAttribute.h"

namespace Tessary {

namespace {

constexpr int kBw = CC::kBw;
constexpr int kSamples = CC::kHemi;
constexpr int kRing = 2 * kBw;
// Profile sample t is ring t of the blob centred on ring 0: t ring steps of
// pi / (2 bw) from its centre.
const double kStep = M_PI / (2.0 * kBw);

// Profile value at angle x, linear between samples; past the last sample the
// last value holds (the profile has no sample beyond it).
double profileAt(const double* P, double x) {
  const int E = static_cast<int>(std::floor(x / kStep));
  double v;
  if (E >= kRing - 1) {
    v = P[kRing - 1];
  } else {
    const double tE = E * kStep;
    const double tE1 = (E + 1) * kStep;
    v = ((tE1 - x) * P[E] + (x - tE) * P[E + 1]) / (tE1 - tE);
  }
  return v < 0 ? 0.0 : v;
}

double cutoffAngle(const double* P, double h) {
  double theta = M_PI;
  // Pairs t rings apart along a meridian lie at angle t kStep: rounding must
  // not decide whether they are closer than the cutoff, and they are not.
  for (int t = 1; t < kRing; ++t)
    if (P[t - 1] > h && P[t] <= h) theta = t * kStep * (1.0 - 1e-9);
  return theta;
}

// Sample rings [first, last] that can hold a direction within `cutoff` of a
// point of polar angle `theta` (|point| <= 1): the angle acos(p . q) is at least
// the difference of polar angles while it stays below pi/2. Beyond that every
// ring is kept.
void ringsWithin(double theta, double cutoff, int& first, int& last) {
  const double margin = 1e-6;
  if (cutoff + margin >= 0.5 * M_PI) {
    first = 0;
    last = kRing - 1;
    return;
  }
  first = kRing;
  last = -1;
  for (int r = 0; r < kRing; ++r) {
    const double tr = M_PI * (2 * r + 1) / (4.0 * kBw);
    if (std::fabs(tr - theta) < cutoff + margin) {
      first = std::min(first, r);
      last = std::max(last, r);
    }
  }
}

// Column spans [first, last] (ascending, at most two) of the ring holding
// `ringPoint` whose samples can lie within `cutoff` of p, a sample of column
// `column`: cos(angle) = z z' + s s' cos(dphi) for points (s cos phi,
// s sin phi, z), with a margin far above rounding. Returns the span count.
int columnsWithin(const Point& p, const Point& ringPoint, int column, double cutoff,
                  int spans[2][2]) {
  const double zi = p.z, zj = ringPoint.z;
  const double si = std::sqrt(std::max(0.0, 1 - zi * zi)),
               sj = std::sqrt(std::max(0.0, 1 - zj * zj));
  const double need = std::cos(cutoff) - 1e-9 - zi * zj;
  int reach = kRing;  // columns either side
  if (si * sj > 1e-12) {
    const double bound = need / (si * sj);
    if (bound > 1.0 + 1e-9) return 0;
    if (bound > -1.0) {
      const double dphi = std::acos(std::min(1.0, bound)) + 1e-7;
      reach = static_cast<int>(std::floor(dphi / (2.0 * M_PI / kRing))) + 1;
    }
  } else if (need > 0) {
    return 0;
  }
  if (2 * reach + 1 >= kRing) {
    spans[0][0] = 0;
    spans[0][1] = kRing - 1;
    return 1;
  }
  const int lo = column - reach, hi = column + reach;
  if (lo < 0) {
    spans[0][0] = 0;
    spans[0][1] = hi;
    spans[1][0] = lo + kRing;
    spans[1][1] = kRing - 1;
    return 2;
  }
  if (hi >= kRing) {
    spans[0][0] = 0;
    spans[0][1] = hi - kRing;
    spans[1][0] = lo;
    spans[1][1] = kRing - 1;
    return 2;
  }
  spans[0][0] = lo;
  spans[0][1] = hi;
  return 1;
}

const std::vector<Point>& samplePoints() {
  static const std::vector<Point> points = [] {
    std::vector<Point> p(kSamples);
    for (int s = 0; s < kSamples; ++s) p[s] = Solid::point_on_sphere(CC::sample_vertex(s), kBw);
    return p;
  }();
  return points;
}

// The ring-0 cap, smoothed by the heat kernel of parameter 0.003.
std::vector<double> makeBlob() {
  std::vector<double> B(kSamples, 0.0);
  std::fill(B.begin(), B.begin() + kRing, 1.0);
  FST f(B.data(), kBw, true);
  f.Process_FST();
  f.convolve_gaussian2(0.003);
  f.inverse_general(kBw);
  return B;
}

void writeImage(const char* path, const float* values, std::size_t n) {
  std::FILE* f = openOutput(path, "wb");
  if (!f) refuseInput("cannot create %s\n", path);
  const bool ok = n == 0 || std::fwrite(values, sizeof(float), n, f) == n;
  if (!ok || !closeOutput(f)) refuseInput("cannot write %s\n", path);
}

// Regular sphere of bandwidth 64, closed, on which fibre ends are centred.
void makeUnitSphere(Solid& S) {
  S.generate_regular_sphere(kBw, 0, 0);
  S.close_boundaries(false);
}

Point centreEnd(const Solid& S, int faceId, const Point& barry) {
  const Face* face = S.idFace(faceId);
  if (!face) throw std::out_of_range("fibre end face is not a face of the regular sphere");
  return face->set_barrycentric_coords(barry);
}

}  // namespace

double CC::oneD_profile(double sigma, double* profile) {
  std::vector<double> B(kSamples, 0.0);
  std::fill(B.begin(), B.begin() + kRing, 1.0);
  {
    FST f(B.data(), kBw, true);
    f.Process_FST();
    f.convolve_gaussian2(sigma);
    CrossCor rot(kBw, kBw);
    rot.Rotate_Signal_On_Sphere(&f, 0.0, -M_PI / (4.0 * kBw), 0.0, false);
    f.inverse_general(kBw);
  }
  double norm = 0, area = 0;
  for (int j = 0; j < kSamples; ++j) {
    const double wj =
        std::sin(Solid::point_on_sphere(j, kBw).theta()) * 2.0 * M_PI * M_PI / (4.0 * kBw * kBw);
    norm += B[j] * wj;
    area += wj;
  }
  std::printf("norm, total area = %f %f\n", norm, area);
  for (int t = 0; t < kRing; ++t) profile[t] = B[t * kRing];
  std::printf("profile[0] = %f\n", profile[0]);
  return norm;
}

void CC::auto_kernel2() {
  std::printf("in auto kernel 2\n");
  double P[kRing];
  const double norm = oneD_profile(0.003, P);
  const int fibres = m_fibers ? m_fibers->levels : 0;
  const double multiplier = norm * (fibres * 0.5) / 25.132741228718345;
  std::printf("multiplier = %lf\n", multiplier);
  for (double& p : P) p *= multiplier;
  const double cutoff = cutoffAngle(P, 3e-4 * multiplier);
  std::printf("cutoff_theta = %lf\n", cutoff);

  std::vector<float> T(kSamples, 0.0f);
  const std::vector<Point>& pts = samplePoints();
  for (int i = 0; i < kSamples; ++i) {
    const Point& pi = pts[i];
    const int a = sample_vertex(i) + 1, A = a + kHemi;
    if (i % kRing == 0) std::printf("on auto level %i\n", i);
    // Only the rings, and on each ring the arc of columns, that can lie
    // within the cutoff: the same pairs, in the same order, as a walk over
    // every later sample.
    int r0, r1;
    const int ri = i / kRing;
    ringsWithin(M_PI * (2 * ri + 1) / (4.0 * kBw), cutoff, r0, r1);
    for (int rj = std::max(ri, r0); rj <= r1; ++rj) {
      int spans[2][2];
      const int nSpans = columnsWithin(pi, pts[rj * kRing], i % kRing, cutoff, spans);
      for (int sp = 0; sp < nSpans; ++sp) {
        for (int c = spans[sp][0]; c <= spans[sp][1]; ++c) {
          const int j = rj * kRing + c;
          if (j < i) continue;
          // Rounding can carry the dot product of unit vectors past 1.
          const double gamma = std::acos(std::clamp(pi * pts[j], -1.0, 1.0));
          if (!(gamma < cutoff)) continue;
          const double v = profileAt(P, gamma);
          T[sample_vertex(j)] = static_cast<float>(v);
          const int b = sample_vertex(j) + 1, B = b + kHemi;
          accumulate(a, b, v);
          accumulate(A, B, v);
        }
      }
    }
    if (i % kRing == 0) std::printf("auto total entries %i\n", m_total_entries);
  }
  writeImage("test_auto.raw", T.data(), T.size());
}

void CC::compute_kernel2() {
  double P[kRing];
  oneD_profile(0.003, P);
  const double cutoff = cutoffAngle(P, 0.017320508075688773);
  Solid S;
  makeUnitSphere(S);
  const std::vector<Point>& pts = samplePoints();
  const int fibres = m_fibers ? m_fibers->levels : 0;

  struct Near {
    int id;
    double value;
  };
  // Samples within the cutoff of q, ascending, with their profile values.
  auto nearSamples = [&](const Point& q, int offset) {
    std::vector<Near> list;
    const double len = q.norm();
    int r0 = 0, r1 = kRing - 1;
    if (len > 0 && len <= 1.0 + 1e-12) ringsWithin(q.theta(), cutoff, r0, r1);
    for (int s = r0 * kRing; s < std::min(kSamples, (r1 + 1) * kRing); ++s) {
      const double angle = std::acos(std::clamp(pts[s] * q, -1.0, 1.0));
      if (angle < cutoff) list.push_back({sample_vertex(s) + 1 + offset, profileAt(P, angle)});
    }
    return list;
  };

  for (int f = 0; f < fibres; ++f) {
    std::printf("kernel for fiber %i\n", f);
    if (f >= static_cast<int>(m_end_face.size()) || m_end_face[f][0] < 0 || m_end_face[f][1] < 0)
      continue;
    const Point q0 = centreEnd(S, m_end_face[f][0], m_end_barry[f][0]);
    const Point q1 = centreEnd(S, m_end_face[f][1], m_end_barry[f][1]);
    const std::vector<Near> ends0 = nearSamples(q0, m_end_mesh[f][0] == 1 ? kHemi : 0);
    const std::vector<Near> ends1 = nearSamples(q1, m_end_mesh[f][1] == 1 ? kHemi : 0);
    for (const Near& u : ends0)
      for (const Near& v : ends1) accumulate(u.id, v.id, u.value * v.value);
    std::printf("total entries %i\n", m_total_entries);
  }
}

void CC::compute_kernel() {
  const std::vector<double> blob = makeBlob();
  std::vector<double> B0(kSamples), B1(kSamples);
  FST f0(B0.data(), kBw, true), f1(B1.data(), kBw, true);
  CrossCor rot(kBw, kBw);
  Solid S;
  makeUnitSphere(S);
  std::vector<float> R(kSamples + 2, 0.0f), L(kSamples + 2, 0.0f);
  const int fibres = static_cast<int>(m_end_face.size());

  for (int f = 3000; f <= 4800; f += 300) {
    std::printf("kernel for fiber %i\n", f);
    // A set with fewer fibres has nothing located at these numbers.
    if (f >= fibres || m_end_face[f][0] < 0 || m_end_face[f][1] < 0) continue;
    // The transforms read these arrays in place: copy into them.
    std::copy(blob.begin(), blob.end(), B0.begin());
    std::copy(blob.begin(), blob.end(), B1.begin());
    f0.Process_FST();
    f1.Process_FST();
    const Point q0 = centreEnd(S, m_end_face[f][0], m_end_barry[f][0]);
    const Point q1 = centreEnd(S, m_end_face[f][1], m_end_barry[f][1]);
    rot.Rotate_Signal_On_Sphere(&f0, q0.phi(), -q0.theta(), 0.0, false);
    rot.Rotate_Signal_On_Sphere(&f1, q1.phi(), -q1.theta(), 0.0, false);
    f0.inverse_general(kBw);
    f1.inverse_general(kBw);
    const bool left0 = m_end_mesh[f][0] == 1, left1 = m_end_mesh[f][1] == 1;
    if (f == 4800)
      std::printf("fiber #, mesh ids: %i %i %i\n", 4800, m_end_mesh[f][0], m_end_mesh[f][1]);

    for (int j = 0; j < kSamples; ++j) {
      const int k = sample_vertex(j);
      if (B0[j] > B1[j])
        (left0 ? L : R)[k] += static_cast<float>(B0[j]);
      else
        (left1 ? L : R)[k] -= static_cast<float>(B1[j]);
    }
    // A product above the threshold needs a positive B1 value.
    std::vector<int> positive1;
    for (int j = 0; j < kSamples; ++j)
      if (B1[j] > 0) positive1.push_back(j);
    for (int i = 0; i < kSamples; ++i) {
      if (!(B0[i] > 3e-4)) continue;
      const int a = sample_vertex(i) + 1 + (left0 ? kHemi : 0);
      for (int j : positive1) {
        const double v = B0[i] * B1[j];
        if (v > 3e-4) accumulate(a, sample_vertex(j) + 1 + (left1 ? kHemi : 0), v);
      }
    }
    std::printf("total entries %i\n", m_total_entries);
  }
  reset_pole_vals(R.data(), kBw);
  reset_pole_vals(L.data(), kBw);
  writeImage("ker_R.raw", R.data(), R.size());
  writeImage("ker_L.raw", L.data(), L.size());
  endRun(0);
}

void CC::auto_kernel() {
  std::vector<double> B(kSamples, 0.0);
  std::fill(B.begin(), B.begin() + kRing, 1.0);
  FST fb(B.data(), kBw, true);
  fb.Process_FST();
  fb.convolve_gaussian2(0.003);
  fb.inverse_general(kBw);
  std::vector<double> B2(kSamples);
  for (int j = 0; j < kSamples; ++j) B2[j] = B[j] * B[j];
  {
    FST f2(B2.data(), kBw, false);
    f2.Process_FST();
    std::printf("original norm and square %g %g\n", fb.norm2(), f2.norm2());
  }
  std::vector<double> B3(kSamples, 0.0);
  FST f3(B3.data(), kBw, true);
  CrossCor rot(kBw, kBw);
  for (int i = 0; i < kSamples; ++i) {
    f3.Copy_coeffs_from(fb);
    const Point p = Solid::point_on_sphere(sample_vertex(i), kBw);
    rot.Rotate_Signal_On_Sphere(&f3, p.phi(), -p.theta(), 0.0, false);
    f3.inverse_general(kBw);
    const int a = sample_vertex(i) + 1, A = a + kHemi;
    if (i % kRing == 0) std::printf("on auto level %i\n", i);
    for (int j = i; j < kSamples; ++j) {
      if (!(B3[j] > 3e-4)) continue;
      const int b = sample_vertex(j) + 1;
      accumulate(a, b, B3[j]);
      accumulate(A, b + kHemi, B3[j]);
    }
    if (i % kRing == 0) std::printf("auto total entries %i\n", m_total_entries);
  }
}

}  // namespace Tessary
