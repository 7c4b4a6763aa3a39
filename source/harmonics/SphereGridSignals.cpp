/*
 * Smooths signals on the 2bw x 2bw sphere grid and builds simple maps and test patterns on it.
 * Arrays are stored row by row, with colatitude along the rows and longitude along the columns.
 * Smoothing goes through the harmonic coefficients and back into the caller's array. The pattern
 * with cleared bands starts from the plain cap pattern and edits its array.
 */
#include "harmonics/SphereGridSignals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Constants.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"

namespace {

using Tessary::kPi;

// Row and column counts computed from angles, truncated and kept inside the
// grid (NaN gives lo).
int truncateInto(double x, int lo, int hi) {
  if (!(x >= lo)) return lo;
  if (x > hi) return hi;
  return static_cast<int>(x);
}

}  // namespace

void regular_gauss_smooth(float* values, int bw, float s) {
  const int n = 4 * bw * bw;
  std::vector<double> copy(values, values + n);
  regular_gauss_smooth(copy.data(), bw, s);
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(copy[i]);
}

void regular_gauss_smooth(double* values, int bw, float s) {
  Tessary::FST fst(values, bw, true);
  fst.Process_FST();
  fst.convolve_gaussian2(static_cast<double>(s));
  fst.inverse_general(bw);
}

void VertexDistMap(Tessary::Point& p, int bw, double* out) {
  const double length = p.norm();
  // Without a usable direction, out is left untouched.
  if (!(length > 0.0) || !std::isfinite(length)) return;
  const int n = 2 * bw;
  for (int j = 0; j < n; ++j) {
    const double theta = kPi * (2 * j + 1) / (4.0 * bw);
    for (int k = 0; k < n; ++k) {
      const double phi = kPi * k / bw;
      const Tessary::Point q(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                             std::cos(theta));
      // Rounding can carry the cosine of a direction along p just past 1.
      const double cosine = std::clamp((q * p) / (q.norm() * length), -1.0, 1.0);
      // Pi minus the angle to p, so the map peaks at pi towards p and falls to 0 opposite.
      out[j * n + k] = 3.141592653589793 - std::acos(cosine);
    }
  }
}

// The caller owns the array and must release it with delete[].
double* make_sphere_circle(int bw, double rad) {
  std::FILE* file = Tessary::openOutput("test.txt", "w");
  if (!file) Tessary::refuseInput("ERROR: Can't open file %s\n", "test.txt");
  const int n = 2 * bw;
  const int samples = n * n;
  double* values = new double[samples + 2];

  std::printf("rad = %lf\n", rad);
  std::printf("floor(rad/PI) = %lf\n", std::floor(rad / kPi));
  // With bw = 64 and rad = 0.5, 128 * 0.5 / pi is 20.37, so the last 20 rows form the cap.
  const int off = truncateInto((n * rad) / kPi, 0, n);
  std::printf("off = %i\n", off);
  std::printf("bw = %i\n", bw);

  const int capStart = (n - off) * n;
  std::fill(values, values + capStart, 0.0);
  std::fill(values + capStart, values + samples, 0.1);
  // Two extra slots after the samples hold the pattern's low and high values; they are not written
  // to the file.
  values[samples] = 0.0;
  values[samples + 1] = 0.1;

  for (int i = 0; i < samples; ++i) std::fprintf(file, "%lf\n", values[i]);
  if (!Tessary::closeOutput(file)) Tessary::refuseInput("ERROR: Can't write file %s\n", "test.txt");
  return values;
}

double* make_sphere_C(int bw, double a, double b, double c) {
  // test.txt is written inside this call, so it shows the plain cap without the edits below.
  double* values = make_sphere_circle(bw, b);
  const int n = 2 * bw;
  const int samples = n * n;
  // With bw = 64 and c = 1, the cleared columns are 53 to 74, both included.
  const int c0 = truncateInto((c * (-0.5) + kPi) * bw / kPi, 0, n - 1);
  const int c1 = truncateInto((c * 0.5 + kPi) * bw / kPi, 0, n - 1);
  const int m = truncateInto((n * a) / kPi, 0, n);

  std::fill(values + (n - m) * n, values + samples, 0.0);
  for (int r = 0; r < n; ++r)
    for (int col = c0; col <= c1; ++col) values[r * n + col] = 0.0;
  values[samples + 1] = 0.0;
  return values;
}
