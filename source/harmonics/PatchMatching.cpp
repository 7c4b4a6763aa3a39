// Spherical patches: cutting a polar cap around a landmark, normalised
// cross-correlation of a patch against a whole signal, and the joint choice
// of one match per landmark.

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "CorrelationGrid.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"

namespace Tessary {

using corr::kPi;

// Overwrites both arrays in place. The smoothed signal is turned so that the landmark at (theta,
// phi) lies at the pole, which makes the cap the first rows of the grid. PatchMatch therefore
// passes a copy of its signal.
void CrossCor::select_patch(double* signal, double* mask, double theta, double phi, double radius,
                            double sigma) {
  const int n = 4 * bw * bw;
  std::fill(mask, mask + n, 1.0);
  {
    FST f(signal, bw, true);
    f.Process_FST();
    if (sigma > 0) f.convolve_gaussian2(sigma);
    general_rotate(&f, 0.0, theta, -phi);
  }
  std::printf("theta, phi = %lf %lf\n", theta, phi);
  // The nearest whole number of rows, halves going down, at least one.
  const double x = std::ceil(2.0 * bw * radius / kPi - 0.5);
  int rows;
  // Written as a negated comparison so that a NaN radius also gives one row. With bw = 64 and
  // radius 0.5, 128 * 0.5 / pi is 20.37, less 0.5 is 19.87, so x and rows become 20.
  if (!(x >= 2.0))
    rows = 1;
  else if (x >= 2.0 * bw)
    rows = 2 * bw;
  else
    rows = static_cast<int>(x);
  if (rows < 2 * bw) {
    std::fill(signal + rows * 2 * bw, signal + n, 0.0);
    std::fill(mask + rows * 2 * bw, mask + n, 0.0);
  }
}

// Correlates the zero-mean patch with f over all rotations and divides by the local spread of the
// signal under the rotated mask. That spread is a variance only if f2 transforms the square of the
// signal behind f. The patch array is overwritten.
std::unique_ptr<DoubleArray3D> CrossCor::NCC(FST* f, FST* f2, double* patch, double* mask,
                                             DoubleArray3D& A, DoubleArray3D& B, bool reuse) {
  const int n = 4 * bw * bw;
  const int N = grid_size;
  FST patchF(patch, bw, true);
  FST maskF(mask, bw, true);

  double S1 = 0.0, S2 = 0.0, area = 0.0;
  // Row step pi/(2bw) times column step pi/bw. Weighted by the sine of the row's colatitude and
  // summed over a full mask, this gives about 4 pi.
  const double cell = kPi * kPi / (2.0 * bw * bw);
  for (int i = 0; i < n; ++i) {
    if (mask[i] == 0.0) continue;
    const int j = i / (2 * bw);
    const double s = std::sin(kPi * (2 * j + 1) / (4.0 * bw));
    S1 += s;
    S2 += s * patch[i];
    area += s * cell;
  }
  // The mean is weighted by sine because cells shrink towards the poles. It must be removed before
  // the patch is transformed, as the normalisation below assumes a zero-mean patch.
  for (int i = 0; i < n; ++i) patch[i] = (mask[i] != 0.0) ? patch[i] - S2 / S1 : 0.0;
  patchF.Process_FST();
  const double nP = patchF.norm2();

  // A and B depend on f, f2 and the mask but not on the patch values, so a caller may keep them
  // for another patch with the same mask. With reuse set they must already be filled for these
  // inputs.
  if (!reuse) {
    A = *general_correlate(f, &maskF, false);
    B = *general_correlate(f2, &maskF, false);
  }
  // Catches reuse with grids that were never filled or came from another grid size, before the
  // cell loop indexes them.
  for (const DoubleArray3D* g : {&A, &B})
    if (g->extent[0] != N || g->extent[1] != N || g->extent[2] != N)
      throw std::invalid_argument("NCC: the mask correlations do not have the engine's grid size");
  std::unique_ptr<DoubleArray3D> C = general_correlate(f, &patchF, false);
  const std::size_t cells = static_cast<std::size_t>(N) * N * N;
  for (std::size_t c = 0; c < cells; ++c) {
    // Integral of the square minus the squared integral over the area: the signal's variation
    // under the mask at this rotation.
    const double V = B.data[c] - A.data[c] * A.data[c] / area;
    C->data[c] = C->data[c] / std::sqrt(V * nP);
  }
  return C;
}

std::unique_ptr<DoubleArray3D> CrossCor::NCC(FST* f, FST* f2, double* patch, double* mask) {
  DoubleArray3D A, B;
  return NCC(f, f2, patch, mask, A, B, false);
}

std::unique_ptr<DoubleArray3D> CrossCor::PatchMatch(FST* f, FST* f2, double* signal, double theta,
                                                    double phi, double radius, double sigma,
                                                    DoubleArray3D& A, DoubleArray3D& B,
                                                    bool reuse) {
  const int n = 4 * bw * bw;
  // select_patch rotates and clears its input, while the caller needs the signal intact for the
  // next landmark.
  std::vector<double> patch(signal, signal + n), mask(n);
  select_patch(patch.data(), mask.data(), theta, phi, radius, sigma);
  return NCC(f, f2, patch.data(), mask.data(), A, B, reuse);
}

std::unique_ptr<DoubleArray3D> CrossCor::PatchMatch(FST* f, FST* f2, double* signal, double theta,
                                                    double phi, double radius, double sigma) {
  DoubleArray3D A, B;
  return PatchMatch(f, f2, signal, theta, phi, radius, sigma, A, B, false);
}

namespace {

Point unitAt(double colatitude, double longitude) {
  return Point(std::sin(colatitude) * std::cos(longitude),
               std::sin(colatitude) * std::sin(longitude), std::cos(colatitude));
}

double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

// Central angle of two unit vectors from their chord.
double chordAngle(const Point& a, const Point& b) {
  double h = length(a - b) / 2;
  // Rounding can lift half the chord of opposite points just past 1, where asin gives NaN.
  if (h > 1.0) h = 1.0;
  return 2 * std::asin(h);
}

struct Candidate {
  float alpha, beta, gamma, score;
};

}  // namespace

// Finds three candidate rotations per landmark, then tries every combination and keeps the one
// with the best product of scores and pair factors. Those factors reward matches that preserve the
// distances and directions between landmarks. Each out[j] carries alpha, beta and gamma in x, y
// and z.
void CrossCor::PatchMatch_N(FST* f, FST* f2, double* signal, double* theta, double* phi,
                            double* radius, double sigma, int n, Point* out) {
  if (n <= 0) return;
  // 3^19 is 1162261467 and fits a 32-bit int; 3^20 does not.
  if (n > 19) throw std::out_of_range("PatchMatch_N: at most 19 landmarks (3^n combinations)");
  const int N = grid_size;

  std::vector<Point> p(n);
  for (int j = 0; j < n; ++j) p[j] = unitAt(theta[j], phi[j]);
  double aMin = 2 * kPi;
  for (int j = 0; j < n; ++j)
    for (int l = 0; l < n; ++l) {
      if (j == l) continue;
      const double a = chordAngle(p[j], p[l]);
      if (a < aMin) aMin = a;
    }

  // Cell angles and their sines and cosines, per axis.
  const corr::AngleTables angles(N, beta_offset);
  // Alpha and gamma have two folded values per index, chosen by the flip of the beta index, so
  // entry 2 * t + fl serves both cases.
  std::vector<double> cosA(2 * N), sinA(2 * N), cosB(N), sinB(N);
  std::vector<char> flipOf(N);
  for (int t = 0; t < N; ++t) {
    cosB[t] = std::cos(angles.beta(t));
    sinB[t] = std::sin(angles.beta(t));
    flipOf[t] = angles.flipped(t);
    for (int fl = 0; fl < 2; ++fl) {
      cosA[2 * t + fl] = std::cos(angles.folded(t, fl != 0));
      sinA[2 * t + fl] = std::sin(angles.folded(t, fl != 0));
    }
  }

  const double gammaDivisor = 1.6 - 1;
  const double directionDivisor = 1.7 - 1;
  const double suppress = std::cos(kPi / 16);
  std::vector<Candidate> candidates(3 * static_cast<std::size_t>(n));
  DoubleArray3D A, B;
  for (int j = 0; j < n; ++j) {
    // Alpha runs half a turn from the longitude of the matched point, so the expected position is
    // shifted by pi here and shifted back when D is filled.
    double lon = phi[j] - kPi;
    if (lon < 0) lon += 2 * kPi;
    const Point prior = unitAt(theta[j], lon);
    // A and B still hold the previous landmark's mask correlations, so only neighbours in the list
    // can share them. Listing equal radii together saves two correlations each time.
    const bool reuse = j > 0 && std::fabs(radius[j] - radius[j - 1]) < 1e-6;
    std::unique_ptr<DoubleArray3D> G =
        PatchMatch(f, f2, signal, theta[j], phi[j], radius[j], sigma, A, B, reuse);

    const auto u = [&](int i, int jj) {
      const int fl = flipOf[jj];
      return Point(sinB[jj] * cosA[2 * i + fl], sinB[jj] * sinA[2 * i + fl], cosB[jj]);
    };
    for (int i = 0; i < N; ++i)
      for (int jj = 0; jj < N; ++jj) {
        const Point ui = u(i, jj);
        // Divides by 1 at the landmark's own position and by 2.7 / 0.7, about 3.86, at the
        // opposite point, favouring matches that stay near.
        const double direction = (1.7 - dot(ui, prior)) / directionDivisor;
        for (int k = 0; k < N; ++k) {
          double& g = (*G)(i, jj, k);
          // The divisor is 1 where the cosine of gamma is -1 and 2.6 / 0.6, about 4.33, where it
          // is 1.
          g = g / ((cosA[2 * k + flipOf[jj]] + 1.6) / gammaDivisor);
          g = g / direction;
        }
      }
    for (int r = 0; r < 3; ++r) {
      if (r > 0) {
        const Candidate& prev = candidates[3 * j + r - 1];
        const Point c = Point(
            std::sin(static_cast<double>(prev.beta)) * std::cos(static_cast<double>(prev.alpha)),
            std::sin(static_cast<double>(prev.beta)) * std::sin(static_cast<double>(prev.alpha)),
            std::cos(static_cast<double>(prev.beta)));
        for (int i = 0; i < N; ++i)
          for (int jj = 0; jj < N; ++jj) {
            if (!(dot(u(i, jj), c) > suppress)) continue;
            // Clears every gamma within pi/16 of the previous pick, so the next maximum comes from
            // another place. -1 is the lowest value a normalised correlation can take. Earlier
            // clearings stay in G, so the third pick avoids both.
            for (int k = 0; k < N; ++k) (*G)(i, jj, k) = -1.0;
          }
      }
      const Vector4 best = FindMax2(*G);
      candidates[3 * j + r] = Candidate{best[0], best[1], best[2], best[3]};
    }
  }

  // A single landmark has no pairs to compare, so its first pick stands.
  if (n < 2) {
    const Candidate& c = candidates[0];
    out[0] = Point(c.alpha, c.beta, c.gamma);
    return;
  }

  // Matched positions R e_z of every candidate, and the pair factors of every
  // two landmarks under every two candidates.
  std::vector<Point> D(3 * static_cast<std::size_t>(n));
  for (int j = 0; j < 3 * n; ++j) {
    double lon = static_cast<double>(candidates[j].alpha) + kPi;
    if (lon > 2 * kPi) lon -= 2 * kPi;
    D[j] = unitAt(static_cast<double>(candidates[j].beta), lon);
  }
  const auto pairAt = [n](int j, int l, int rj, int rl) {
    // Index order is j, l, rj, rl. With n = 2, the values 1, 0, 2, 1 give ((1 * 2 + 0) * 3 + 2) *
    // 3 + 1 = 25 out of 36.
    return ((static_cast<std::size_t>(j) * n + l) * 3 + rj) * 3 + rl;
  };
  std::vector<double> factor(static_cast<std::size_t>(n) * n * 9, 1.0), dirOf(factor.size(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int l = 0; l < n; ++l) {
      if (l == j) continue;
      const double a = chordAngle(p[j], p[l]);
      for (int rj = 0; rj < 3; ++rj)
        for (int rl = 0; rl < 3; ++rl) {
          const Point& Dj = D[3 * j + rj];
          const Point& Dl = D[3 * l + rl];
          const double b = chordAngle(Dj, Dl);
          double dir = 0.0;
          // Near opposite points the direction from one to the other is poorly defined, so wide
          // pairs keep dir = 0 and are judged by distance alone.
          if (a < 0.67 * kPi && b < 0.67 * kPi) {
            const Point d1 = p[l] - p[j];
            // Removing the part along p[j] leaves the tangent pointing towards p[l]. It is carried
            // to Dj before being compared with w, because the two start out in different tangent
            // planes.
            const Point t = d1 - p[j] * dot(d1, p[j]);
            const Point carried = t.PT(Dj, p[j], false);
            const Point d2 = Dl - Dj;
            const Point w = d2 - Dj * dot(d2, Dj);
            double cosine = dot(carried, w) / (length(carried) * length(w));
            if (cosine > 1.0) cosine = 1.0;
            if (cosine < -1.0) cosine = -1.0;
            dir = std::acos(cosine);
          }
          // Direction errors count less for distant pairs. An error of 0.5 gives a factor of
          // exp(-0.2), about 0.82, for the closest pair, but exp(-0.05), about 0.95, at twice that
          // separation.
          const double ratio = dir * aMin / a;
          dirOf[pairAt(j, l, rj, rl)] = dir;
          factor[pairAt(j, l, rj, rl)] =
              std::exp(-0.03 * (a - b) * (a - b)) * std::exp(-0.8 * ratio * ratio);
        }
    }

  int combinations = 1;
  for (int j = 0; j < n; ++j) combinations *= 3;
  double bestCombined = -1.0, bestCombinedConsistency = -1.0, bestConsistency = -1.0;
  int bestCombinedIndex = 0, bestConsistencyIndex = 0;
  std::vector<int> digit(n);
  for (int v = 0; v < combinations; ++v) {
    // Reads v in base 3 with landmark 0 as the lowest digit: for n = 2, v = 5 picks candidate 2
    // for landmark 0 and 1 for landmark 1. The output loop must decode in the same order.
    for (int j = 0, rest = v; j < n; ++j, rest /= 3) digit[j] = rest % 3;
    double combined = 1.0, consistency = 1.0;
    for (int j = 0; j < n; ++j) {
      combined *= static_cast<double>(candidates[3 * j + digit[j]].score);
      for (int l = 0; l < n; ++l) {
        if (l == j) continue;
        const std::size_t at = pairAt(j, l, digit[j], digit[l]);
        if (v == 0) std::printf("i = %i l = %i, dir_dif = %lf\n", j, l, dirOf[at]);
        consistency *= factor[at];
        combined *= factor[at];
      }
    }
    if (combined > bestCombined) {
      bestCombined = combined;
      bestCombinedConsistency = consistency;
      bestCombinedIndex = v;
    }
    // Tracked for the printed report only; the output follows the combined score.
    if (consistency > bestConsistency) {
      bestConsistency = consistency;
      bestConsistencyIndex = v;
    }
  }
  std::printf("best combined score, mod, ind: %lf %lf %i\n", bestCombined, bestCombinedConsistency,
              bestCombinedIndex);
  std::printf("best mod, ind: %lf %i\n", bestConsistency, bestConsistencyIndex);
  for (int j = 0, rest = bestCombinedIndex; j < n; ++j, rest /= 3) {
    const int r = rest % 3;
    const Candidate& c = candidates[3 * j + r];
    out[j] = Point(c.alpha, c.beta, c.gamma);
    std::printf("Patch %i, best match: %i\n", j, r);
  }
}

}  // namespace Tessary
