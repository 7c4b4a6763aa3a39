// Filters and measures on the coefficient sets.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "CoefficientLayout.h"
#include "core/Constants.h"
#include "core/Contract.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"

namespace Tessary {

namespace {

// Multiplies every degree-l entry of the set by weights[l]; an empty set (one
// the mode does not hold) is left alone.
void scaleByDegree(std::vector<double>& re, std::vector<double>& im,
                   const std::vector<double>& weights, int bw) {
  if (re.empty()) return;
  forEachCoefficient(bw, [&](int index, int l, int) {
    re[index] *= weights[l];
    im[index] *= weights[l];
  });
}

std::FILE* createTextFile(char const* path) {
  std::FILE* file = openOutput(path, "w");
  if (!file) refuseInput("ERROR: Can't open file %s\n", path);
  return file;
}

}  // namespace

// Each degree is damped by exp(-l(l+1)s), the decay of the heat equation on the unit sphere, so
// degree 0 and with it the mean stay untouched. With s = 0.1, degree 2 keeps exp(-0.6), about
// 0.55. fill_grid_samples relies on this and puts the first-degree entries back itself.
void FST::convolve_gaussian2(double s) {
  std::vector<double> w(bw);
  for (int l = 0; l < bw; ++l) w[l] = std::exp(static_cast<double>(-l * (l + 1)) * s);
  scaleByDegree(re1, im1, w, bw);
  if (vector_field) scaleByDegree(re2, im2, w, bw);
  if (xyz) {
    scaleByDegree(re2, im2, w, bw);
    scaleByDegree(re3, im3, w, bw);
  }
}

// Unlike convolve_gaussian2, the decay is linear in the degree, a larger s damps less, and only
// the first set is changed. With s = 2, degree 4 keeps exp(-2), about 0.14.
void FST::convolve_gaussian(double s) {
  std::vector<double> w(bw);
  for (int l = 0; l < bw; ++l) {
    w[l] = std::exp(-l / s);
    // 0/0 at s = 0: degree 0 keeps its weight of 1, the limit for s -> 0.
    if (std::isnan(w[l])) w[l] = 1.0;
  }
  scaleByDegree(re1, im1, w, bw);
}

// Only the kernel's order-0 entries enter, so the kernel counts as symmetric about the polar axis
// and its other orders have no effect. Every order of degree l is multiplied by the same complex
// number, and the result replaces the first set.
void FST::convolve(FST& kernel) {
  GYRANT_CHECK(kernel.bw == bw);
  if (re1.empty() || kernel.re1.empty()) return;
  std::vector<double> c(bw), hRe(bw), hIm(bw);
  for (int l = 0; l < bw; ++l) {
    c[l] = 12.566370614359172 * std::sqrt(kPi / (2 * l + 1));
    // Copied out before the product loop writes anything, so the result stays right even when the
    // kernel is this same object.
    hRe[l] = kernel.re1[tarnindex(0, l, bw)];
    hIm[l] = kernel.im1[tarnindex(0, l, bw)];
  }
  forEachCoefficient(bw, [&](int index, int l, int) {
    // Both parts are read first because the new real part overwrites re1 before the imaginary part
    // is worked out.
    const double fRe = re1[index], fIm = im1[index];
    re1[index] = (fRe * hRe[l] - fIm * hIm[l]) * c[l];
    im1[index] = (fRe * hIm[l] + fIm * hRe[l]) * c[l];
  });
}

double FST::norm2() {
  const auto sumOf = [this](const std::vector<double>& re, const std::vector<double>& im) {
    double sum = 0.0;
    if (re.empty()) return sum;
    for (int l = 0; l < bw; ++l)
      for (int m = -l; m <= l; ++m) {
        const int i = tarnindex(m, l, bw);
        sum += re[i] * re[i] + im[i] * im[i];
      }
    return sum;
  };
  double sum = sumOf(re1, im1);
  if (vector_field) sum += sumOf(re2, im2);
  return sum;
}

// A rotation mixes entries only within one degree, so the sum of squares over all orders of a
// degree does not depend on the pose. Degree 1, for example, sums three orders over each set
// present.
void FST::compute_invariants() {
  std::vector<double> s(bw, 0.0);
  // Outside xyz mode the sets present stand in for the three coordinates.
  const std::vector<double>* re[3] = {&re1, &re2, &re3};
  const std::vector<double>* im[3] = {&im1, &im2, &im3};
  for (int l = 0; l < bw; ++l) {
    double sum = 0.0;
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, bw);
      for (const auto* set : re)
        if (!set->empty()) sum += (*set)[i] * (*set)[i];
      for (const auto* set : im)
        if (!set->empty()) sum += (*set)[i] * (*set)[i];
    }
    s[l] = sum;
  }
  invariants.swap(s);
}

void FST::print_invariants(char const* path) {
  std::FILE* file = createTextFile(path);
  // The buffer has to be set before the first write to the stream.
  if (std::setvbuf(file, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 1926);
  // Degree 0 is left out. compute_invariants has to run first, since an empty list gives a file
  // without lines.
  for (int l = 1; l < static_cast<int>(invariants.size()); ++l)
    std::fprintf(file, "s(%i) = %g\n", l, invariants[l]);
  // Buffered text may reach the disk only at the close, so a failed write can first show here.
  if (!closeOutput(file)) refuseInput("ERROR: Can't write file %s\n", path);
}

void FST::print_spectrum(char const* realPath, char const* imagPath) {
  OutputStream realOut, imagOut;
  realOut.open(realPath);
  if (!realOut) refuseInput("ERROR: Can't open file %s\n", realPath);
  imagOut.open(imagPath);
  if (!imagOut) refuseInput("ERROR: Can't open file %s\n", imagPath);

  const auto write = [this](std::ostream& out, const std::vector<double>& a,
                            const std::vector<double>& b, const std::vector<double>& c) {
    // The number after "I" is the storage index, not a degree or order. Sets the mode does not
    // hold add no column.
    for (int i = 0; i < n_coeffs; ++i) {
      out << "I " << i;
      for (const auto* set : {&a, &b, &c})
        if (!set->empty()) out << ' ' << (*set)[i];
      out << '\n';
    }
  };
  write(realOut, re1, re2, re3);
  write(imagOut, im1, im2, im3);
  if (!realOut.commit()) refuseInput("ERROR: Can't write file %s\n", realPath);
  if (!imagOut.commit()) refuseInput("ERROR: Can't write file %s\n", imagPath);
}

void FST::create_Gaussian(double sigma) {
  GYRANT_CHECK(samples1 != nullptr);
  const double v = sigma * (sigma + sigma);
  const int n = 2 * bw;
  double sum = 0.0;
  // Rows sit at half steps and so miss both poles: for bw = 4 theta runs from pi/16 to 15pi/16.
  // The value is constant along a row, and the sum counts every sample equally, without area
  // weights.
  for (int j = 0; j < n; ++j) {
    const double theta = kPi * (2 * j + 1) / (4.0 * bw);
    const double value = std::exp(-theta / v);
    for (int k = 0; k < n; ++k) {
      samples1[j * n + k] = value;
      sum += value;
    }
  }
  // sigma = 0 leaves no mass to normalise.
  if (!(sum > 0.0) || !std::isfinite(sum)) return;
  for (int s = 0; s < n_samples; ++s) samples1[s] /= sum;
}

}  // namespace Tessary
