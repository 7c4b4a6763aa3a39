// Rotation of spherical-harmonic coefficients by Euler angles, degree by
// degree, as E(a') T_l E(b') T_l E(g') (see CrossCor.h).

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"

namespace Tessary {

namespace {

// cos(m x) and sin(m x) for m = 0..count-1.
struct Phases {
  std::vector<double> c, s;
  Phases(double x, int count) : c(count), s(count) {
    for (int m = 0; m < count; ++m) {
      c[m] = std::cos(m * x);
      s[m] = std::sin(m * x);
    }
  }
  // exp(-i n x) applied to (re, im) in place.
  void turn(int n, double& re, double& im) const {
    const double cn = c[n < 0 ? -n : n];
    const double sn = n < 0 ? -s[-n] : s[n];
    const double r = re * cn + im * sn;
    im = im * cn - re * sn;
    re = r;
  }
};

// out(m) := sum over n of T_l(m, n) in(n), m and n from -l at index 0. Row -m
// of the table is row m with the sign (-1)^(l+n), so the even and odd
// columns of row m give both rows.
void applyTable(const CrossCor& cc, int l, const double* inRe, const double* inIm, double* outRe,
                double* outIm) {
  const int w = 2 * l + 1;
  for (int m = 0; m <= l; ++m) {
    const long double* row = &cc.dlmns[CrossCor::blockOffset(l) + static_cast<long>(m + l) * w];
    long double eRe = 0.0L, eIm = 0.0L, oRe = 0.0L, oIm = 0.0L;
    int x = 0;
    for (; x + 1 < w; x += 2) {
      eRe += row[x] * inRe[x];
      eIm += row[x] * inIm[x];
      oRe += row[x + 1] * inRe[x + 1];
      oIm += row[x + 1] * inIm[x + 1];
    }
    eRe += row[x] * inRe[x];  // w is odd: the last column is even
    eIm += row[x] * inIm[x];
    outRe[m + l] = static_cast<double>(eRe + oRe);
    outIm[m + l] = static_cast<double>(eIm + oIm);
    if (m > 0) {
      outRe[l - m] = static_cast<double>(eRe - oRe);
      outIm[l - m] = static_cast<double>(eIm - oIm);
    }
  }
}

}  // namespace

void CrossCor::rotateSet(double* re, double* im, int lmax, double a, double b, double g) const {
  lmax = std::min(lmax, std::min(bw, top_ + 1));
  if (lmax <= 0) return;
  // An angle so large that its multiples overflow is taken modulo 2 pi (the
  // same turn); others as given.
  const auto turn = [lmax](double x) {
    return std::isfinite((x + 2 * kPi) * lmax) ? x : std::remainder(x, 2 * kPi);
  };
  a = turn(a);
  b = turn(b);
  g = turn(g);
  const Phases pa(a + kPi / 2, lmax), pb(b + kPi, lmax), pg(g + kPi / 2, lmax);
  const int width = 2 * lmax - 1;
  std::vector<double> fRe(width), fIm(width), tRe(width), tIm(width);
  std::vector<int> index(width);
  for (int l = 0; l < lmax; ++l) {
    const int w = 2 * l + 1;
    for (int n = -l; n <= l; ++n) {
      const int i = tarnindex(n, l, bw);
      index[n + l] = i;
      fRe[n + l] = re[i];
      fIm[n + l] = im[i];
      pg.turn(n, fRe[n + l], fIm[n + l]);
    }
    applyTable(*this, l, fRe.data(), fIm.data(), tRe.data(), tIm.data());
    for (int m = -l; m <= l; ++m) pb.turn(m, tRe[m + l], tIm[m + l]);
    applyTable(*this, l, tRe.data(), tIm.data(), fRe.data(), fIm.data());
    for (int m = 0; m < w; ++m) {
      pa.turn(m - l, fRe[m], fIm[m]);
      re[index[m]] = fRe[m];
      im[index[m]] = fIm[m];
    }
  }
}

namespace {

void requireSets(const std::vector<double>& re, const std::vector<double>& im,
                 const char* operation, const char* sets) {
  if (re.empty() || im.empty())
    throw std::invalid_argument(std::string(operation) + ": the transform has no " + sets +
                                " coefficients");
}

// Zeros degrees from..bw-1 of one set.
void zeroFrom(std::vector<double>& re, std::vector<double>& im, int from, int bw) {
  for (int l = std::max(from, 0); l < bw; ++l)
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, bw);
      re[i] = 0.0;
      im[i] = 0.0;
    }
}

}  // namespace

void CrossCor::general_rotate(FST* f, double a, double b, double g) {
  requireEngineBandwidth(f, "general_rotate");
  requireSets(f->re1, f->im1, "general_rotate", "first");
  const int L = std::min(bw, rotation_cap);
  rotateSet(f->re1.data(), f->im1.data(), L, a, b, g);
  // Degrees the table lacks are dropped with the rest from the cutoff up.
  f->inverse_general(std::min(L, top_ + 1));
}

void CrossCor::Rotate_On_Sphere(FST* f, double a, double b, double g, bool write) {
  requireEngineBandwidth(f, "Rotate_On_Sphere");
  requireSets(f->re2, f->im2, "Rotate_On_Sphere", "x, y and z");
  requireSets(f->re3, f->im3, "Rotate_On_Sphere", "x, y and z");
  // Refused before anything is turned, so that a refusal changes nothing.
  if (write && !outname) throw std::invalid_argument("Rotate_On_Sphere: no output mesh name set");
  const int L = std::min(bw, rotation_cap);
  rotateSet(f->re1.data(), f->im1.data(), L, a, b, g);
  rotateSet(f->re2.data(), f->im2.data(), L, a, b, g);
  rotateSet(f->re3.data(), f->im3.data(), L, a, b, g);
  if (write) {
    f->reprint_mesh2(outname, std::min(L, top_ + 1), true);
  }
}

void CrossCor::Rotate_On_Sphere(FST* f) {
  requireEngineBandwidth(f, "Rotate_On_Sphere");
  requireSets(f->re2, f->im2, "Rotate_On_Sphere", "x, y and z");
  requireSets(f->re3, f->im3, "Rotate_On_Sphere", "x, y and z");
  const int L = std::min(bw, top_ + 1);
  std::vector<double> inRe(2 * bw), inIm(2 * bw), outRe(2 * bw), outIm(2 * bw);
  std::vector<double>* sets[3][2] = {{&f->re1, &f->im1}, {&f->re2, &f->im2}, {&f->re3, &f->im3}};
  for (auto& set : sets) {
    std::vector<double>& re = *set[0];
    std::vector<double>& im = *set[1];
    for (int l = 0; l < L; ++l) {
      for (int n = -l; n <= l; ++n) {
        const int i = tarnindex(n, l, bw);
        inRe[n + l] = re[i];
        inIm[n + l] = im[i];
      }
      applyTable(*this, l, inRe.data(), inIm.data(), outRe.data(), outIm.data());
      for (int n = -l; n <= l; ++n) {
        const int i = tarnindex(n, l, bw);
        re[i] = outRe[n + l];
        im[i] = outIm[n + l];
      }
    }
    zeroFrom(re, im, L, bw);
  }
  f->reprint_mesh("rotateonsphere.m", bw);
}

void CrossCor::Rotate_Signal_On_Sphere(FST* f, double a, double b, double g, bool) {
  std::printf("alpha, beta, gamma: %lf %lf %lf\n", a, b, g);
  requireEngineBandwidth(f, "Rotate_Signal_On_Sphere");
  requireSets(f->re1, f->im1, "Rotate_Signal_On_Sphere", "first");
  const int L = std::min(bw, top_ + 1);
  rotateSet(f->re1.data(), f->im1.data(), L, a, b, g);
  zeroFrom(f->re1, f->im1, L, bw);
}

double CrossCor::Rotate_Signal_On_Sphere2(FST* fa, FST* fb, double a, double b, double g) {
  requireEngineBandwidth(fa, "Rotate_Signal_On_Sphere2");
  requireEngineBandwidth(fb, "Rotate_Signal_On_Sphere2");
  requireSets(fa->radius_re, fa->radius_im, "Rotate_Signal_On_Sphere2", "radius");
  requireSets(fb->radius_re, fb->radius_im, "Rotate_Signal_On_Sphere2", "radius");
  const int L = std::min(16, std::min(bw, top_ + 1));
  // The rotated copy leaves b as it was.
  std::vector<double> re = fb->radius_re, im = fb->radius_im;
  rotateSet(re.data(), im.data(), L, a, b, g);
  double sum = 0.0;
  for (int l = 0; l < L; ++l)
    for (int m = -l; m <= l; ++m) {
      const int i = tarnindex(m, l, bw);
      sum += re[i] * fa->radius_re[i] + im[i] * fa->radius_im[i];
    }
  return sum;
}

double CrossCor::Rotate_Signal_On_Sphere3(FST* fa, FST* fb, double a, double b, double g) {
  requireEngineBandwidth(fa, "Rotate_Signal_On_Sphere3");
  requireEngineBandwidth(fb, "Rotate_Signal_On_Sphere3");
  requireSets(fa->radius_re, fa->radius_im, "Rotate_Signal_On_Sphere3", "radius");
  requireSets(fb->radius_re, fb->radius_im, "Rotate_Signal_On_Sphere3", "radius");
  const int L = std::min(16, std::min(bw, top_ + 1));
  if (L <= 0) return 0.0;
  const Phases pa(a + kPi / 2, L), pb(b + kPi, L), pg(g + kPi / 2, L);
  double total = 0.0;
  // Every order, negative ones included: the sum is then the degree-weighted
  // match Re <a, R b> of the correlation engine at this one rotation.
  const auto phase = [](const Phases& ph, int m, double& c, double& sn) {
    c = ph.c[m < 0 ? -m : m];
    sn = m < 0 ? -ph.s[-m] : ph.s[m];
  };
  for (int l = 0; l < L; ++l) {
    const double weight = static_cast<double>(l * (l + 1));
    for (int m = -l; m <= l; ++m) {
      const int im = tarnindex(m, l, bw);
      const double aRe = fa->radius_re[im], aIm = fa->radius_im[im];
      double cm, sm;
      phase(pa, m, cm, sm);
      for (int n = -l; n <= l; ++n) {
        const int in = tarnindex(n, l, bw);
        const double bRe = fb->radius_re[in], bIm = fb->radius_im[in];
        const double cosPart = aRe * bRe + aIm * bIm;
        const double sinPart = aRe * bIm - aIm * bRe;
        double cn, sn;
        phase(pg, n, cn, sn);
        // exp(i (m a' + n g')), then times exp(i h b') per h.
        const double mnRe = cm * cn - sm * sn;
        const double mnIm = sm * cn + cm * sn;
        for (int h = -l; h <= l; ++h) {
          double ch, sh;
          phase(pb, h, ch, sh);
          const double cosPhi = mnRe * ch - mnIm * sh;
          const double sinPhi = mnIm * ch + mnRe * sh;
          const double tt = static_cast<double>(dlmn(l, m, h) * dlmn(l, h, n));
          total += weight * cosPart * (tt * cosPhi);
          total += weight * sinPart * (tt * sinPhi);
        }
      }
    }
  }
  return total;
}

}  // namespace Tessary
