// Conversion between the coefficients of a tangent field's two polar signals
// (v_phi / sin(theta), v_theta / sin(theta)) and its vector-spherical-harmonic
// coefficients (curl-free and divergence-free sets).
//
// The tables are the factors of
//   sin(theta) dY_l^m/dtheta = l c(l+1, m) Y_{l+1}^m - (l+1) c(l, m) Y_{l-1}^m,
//   c(l, m) = sqrt((l^2 - m^2) / ((2l - 1)(2l + 1))),
// and of dY_l^m/dphi = i m Y_l^m, divided by sqrt(l(l+1)).

#include <cmath>
#include <complex>

#include "CoefficientLayout.h"
#include "harmonics/FST.h"

namespace Tessary {

namespace {

using Complex = std::complex<double>;

// Entry (l, m) of a set; 0 outside 0 <= |m| <= l < bw.
Complex entry(const std::vector<double>& re, const std::vector<double>& im, int l, int m, int bw) {
  if (l < 0 || l >= bw || (m < 0 ? -m : m) > l) return 0.0;
  const int i = tarnindex(m, l, bw);
  return Complex(re[i], im[i]);
}

}  // namespace

void FST::set_normalizers() {
  norm_a.assign(bw, {});
  norm_b.assign(bw, {});
  norm_c.assign(bw, {});
  norm_a[0].assign(1, 0.0);
  norm_b[0].assign(1, 0.0);
  norm_c[0].assign(1, 0.0);
  for (int l = 1; l < bw; ++l) {
    norm_a[l].assign(2 * l + 1, 0.0);
    norm_b[l].assign(2 * l + 1, 0.0);
    norm_c[l].assign(2 * l + 1, 0.0);
    const double root = std::sqrt(static_cast<double>(l * (l + 1)));
    for (int m = -l; m <= l; ++m) {
      norm_a[l][m + l] = m / root;
      norm_b[l][m + l] = l * std::sqrt(static_cast<double>((l + 1) * (l + 1) - m * m)) /
                         (std::sqrt(2.0 * l + 1) * root * std::sqrt(2.0 * l + 3));
      norm_c[l][m + l] = (l + 1) * std::sqrt(static_cast<double>(l * l - m * m)) /
                         (std::sqrt(2.0 * l + 1) * root * std::sqrt(2.0 * l - 1));
    }
  }
  normalizers_ready = true;
}

void FST::polar_to_VSH() {
  if (!normalizers_ready) set_normalizers();
  for (auto* set : {&re1, &im1, &re2, &im2}) {
    (*set)[tarnindex(0, 0, bw)] = 0.0;
    for (int m = -(bw - 1); m < bw; ++m) (*set)[tarnindex(m, bw - 1, bw)] = 0.0;
  }
  for (int l = 1; l <= bw - 2; ++l) {
    for (int m = -l; m <= l; ++m) {
      const double A = norm_a[l][m + l], B = norm_b[l][m + l], C = norm_c[l][m + l];
      const Complex p1 = entry(polar_re, polar_im, l, m, bw);
      const Complex p1Up = entry(polar_re, polar_im, l + 1, m, bw);
      const Complex p1Down = entry(polar_re, polar_im, l - 1, m, bw);
      const Complex p2 = entry(conf_re, conf_im, l, m, bw);
      const Complex p2Up = entry(conf_re, conf_im, l + 1, m, bw);
      const Complex p2Down = entry(conf_re, conf_im, l - 1, m, bw);
      const int i = tarnindex(m, l, bw);
      // S1 = B P2[l+1] - C P2[l-1] - i A P1[l]; S2 = C P1[l-1] - B P1[l+1] - i A P2[l].
      re1[i] = (B * p2Up.real() - C * p2Down.real()) + A * p1.imag();
      im1[i] = (B * p2Up.imag() - C * p2Down.imag()) - A * p1.real();
      re2[i] = (C * p1Down.real() - B * p1Up.real()) + A * p2.imag();
      im2[i] = (C * p1Down.imag() - B * p1Up.imag()) - A * p2.real();
    }
  }
}

void FST::VSH_to_polar() {
  if (!normalizers_ready) set_normalizers();
  for (int L = 0; L < bw; ++L) {
    for (int M = -L; M <= L; ++M) {
      const int absM = M < 0 ? -M : M;
      const double a = (L >= 1 && L <= bw - 2) ? norm_a[L][M + L] : 0.0;
      const double b = (L >= 2 && absM <= L - 1) ? norm_b[L - 1][M + L - 1] : 0.0;
      const double c = (L <= bw - 3) ? norm_c[L + 1][M + L + 1] : 0.0;
      const Complex s1 = entry(re1, im1, L, M, bw);
      const Complex s1Up = entry(re1, im1, L + 1, M, bw);
      const Complex s1Down = entry(re1, im1, L - 1, M, bw);
      const Complex s2 = entry(re2, im2, L, M, bw);
      const Complex s2Up = entry(re2, im2, L + 1, M, bw);
      const Complex s2Down = entry(re2, im2, L - 1, M, bw);
      const int i = tarnindex(M, L, bw);
      // P2 = b S1[L-1] - c S1[L+1] + i a S2[L]; P1 = c S2[L+1] - b S2[L-1] + i a S1[L].
      conf_re[i] = (b * s1Down.real() - c * s1Up.real()) - a * s2.imag();
      conf_im[i] = (b * s1Down.imag() - c * s1Up.imag()) + a * s2.real();
      polar_re[i] = (c * s2Up.real() - b * s2Down.real()) - a * s1.imag();
      polar_im[i] = (c * s2Up.imag() - b * s2Down.imag()) + a * s1.real();
    }
  }
}

}  // namespace Tessary
