// Two-mesh alignments of the mesh constructor: radius and conformal factor
// (with its mirrored variant and a brute-force check), and SHREC on the
// coordinates.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CorrelationGrid.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"

namespace Tessary {

using corr::kPi;

namespace {

const int kAlignGrid = 200;

void requireSet(const std::vector<double>& v, const char* operation, const char* set) {
  if (v.empty())
    throw std::invalid_argument(std::string(operation) + ": the transform has no " + set +
                                " coefficients");
}

// The FST of mesh2 whose signals the alignments correlate: radius and
// conformal factor (vf), or the coordinates.
std::unique_ptr<FST> transformMovingMesh(Solid* mesh, int bw, bool vf) {
  auto F2 = std::make_unique<FST>(mesh, bw, vf, !vf);
  // Nothing is rebuilt from it: its copy of the mesh goes once sampled.
  F2->sphere.reset();
  std::printf("starting FST\n");
  F2->Process_FST();
  std::printf("spherical harmonics 1 computed\n");
  std::printf("spherical harmonics computed\n");
  return F2;
}

// For every degree l < L, with c = min(l, cap): adds f(l, p) conj(g(l, q))
// T_l(p, h) T_l(h, q) to cell (p, h, q) for the orders 0 <= p <= c and
// |h|, |q| <= c (order m at index m, or N + m when negative). The other half,
// p < 0, follows from the conjugate symmetry of the correlation of real
// signals (fillConjugateHalf).
void accumulateHalf(const CrossCor& engine, int L, int cap, const corr::SetPair& pair,
                    corr::FourierGrid& grid) {
  const int N = grid.N;
  const int bw = engine.bw;
  std::vector<long double> T;
  std::vector<double> fRe, fIm, gRe, gIm, pRe, pIm;
  for (int l = 0; l < L; ++l) {
    const int c = std::min(l, cap);
    const int w = 2 * c + 1;  // orders -c..c at slots 0..2c
    T.resize(static_cast<std::size_t>(w) * w);
    for (int a = -c; a <= c; ++a)
      for (int b = -c; b <= c; ++b) T[(a + c) * w + (b + c)] = engine.dlmn(l, a, b);
    fRe.resize(w);
    fIm.resize(w);
    gRe.resize(w);
    gIm.resize(w);
    for (int m = -c; m <= c; ++m) {
      const int i = tarnindex(m, l, bw);
      fRe[m + c] = pair.fRe[i];
      fIm[m + c] = pair.fIm[i];
      gRe[m + c] = pair.gRe[i];
      gIm[m + c] = pair.gIm[i];
    }
    pRe.resize(w);
    pIm.resize(w);
    for (int p = 0; p <= c; ++p) {
      const double fr = fRe[p + c], fi = fIm[p + c];
      for (int q = -c; q <= c; ++q) {
        pRe[q + c] = fr * gRe[q + c] + fi * gIm[q + c];
        pIm[q + c] = fi * gRe[q + c] - fr * gIm[q + c];
      }
      for (int h = -c; h <= c; ++h) {
        const long double tph = T[(p + c) * w + (h + c)];
        if (tph == 0.0L) continue;
        fftw_complex* row =
            grid.cells + (static_cast<std::size_t>(p) * N + corr::gridIndex(h, N)) * N;
        for (int q = -c; q <= c; ++q) {
          const long double t = tph * T[(h + c) * w + (q + c)];
          fftw_complex& cell = row[corr::gridIndex(q, N)];
          cell[0] = static_cast<double>(cell[0] + pRe[q + c] * t);
          cell[1] = static_cast<double>(cell[1] + pIm[q + c] * t);
        }
      }
    }
  }
}

// Cell (-p, -h, -q) := conj of cell (p, h, q) for the orders 1 <= p < N / 2.
void fillConjugateHalf(corr::FourierGrid& grid) {
  const int N = grid.N;
  const auto at = [&grid, N](int i, int j, int k) -> fftw_complex& {
    return grid.cells[(static_cast<std::size_t>(i) * N + j) * N + k];
  };
  for (int i = 1; i < N / 2; ++i)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        fftw_complex& to = at(N - i, (N - j) % N, (N - k) % N);
        to[0] = at(i, j, k)[0];
        to[1] = -at(i, j, k)[1];
      }
}

void printBest(const corr::Cell& best, double alpha, double beta, double gamma) {
  std::printf("max correlation, euler angles: %lf,  %lfPI %lfPI %lfPI\n", best.value, alpha / kPi,
              beta / kPi, gamma / kPi);
}

}  // namespace

double CrossCor::turnedCorrelation(const std::vector<SetPair>& sets, int L, double a, double b,
                                   double g) const {
  L = std::min(L, std::min(bw, top_ + 1));
  double product = 0.0, first = 0.0, second = 0.0;
  for (const SetPair& s : sets) {
    // A turned copy leaves the transform as it was.
    std::vector<double> re = *s.gRe, im = *s.gIm;
    rotateSet(re.data(), im.data(), L, a, b, g);
    const std::vector<double>& fRe = *s.fRe;
    const std::vector<double>& fIm = *s.fIm;
    for (int l = 1; l < L; ++l)
      for (int m = -l; m <= l; ++m) {
        const int i = tarnindex(m, l, bw);
        product += fRe[i] * re[i] + fIm[i] * im[i];
        first += fRe[i] * fRe[i] + fIm[i] * fIm[i];
        second += re[i] * re[i] + im[i] * im[i];
      }
  }
  // Signals constant over the sphere have no correlation to give.
  const double norms = std::sqrt(first) * std::sqrt(second);
  return norms > 0 ? product / norms : 0.0;
}

CrossCor::Match CrossCor::matchOf(const char* signal, const std::vector<SetPair>& sets,
                                  int L) const {
  Match m{signal, turnedCorrelation(sets, L, alpha, beta, gamma),
          turnedCorrelation(sets, L, 0.0, 0.0, 0.0), 0.0};
  // One cell of the search's grid.
  const double s = 2 * kPi / grid_size;
  for (double d : {-s, s}) {
    m.step =
        std::max(m.step, std::fabs(turnedCorrelation(sets, L, alpha + d, beta, gamma) - m.turned));
    m.step =
        std::max(m.step, std::fabs(turnedCorrelation(sets, L, alpha, beta + d, gamma) - m.turned));
    m.step =
        std::max(m.step, std::fabs(turnedCorrelation(sets, L, alpha, beta, gamma + d) - m.turned));
  }
  return m;
}

void CrossCor::measureMatch(const char* signal, const FST& first, const FST& second) {
  requireEngineBandwidth(&first, "measureMatch");
  requireEngineBandwidth(&second, "measureMatch");
  requireSet(first.re1, "measureMatch", "first");
  requireSet(second.re1, "measureMatch", "first");
  measureMatch(signal, {{&first.re1, &first.im1, &second.re1, &second.im1}});
}

void CrossCor::measureMatch(const char* signal, const std::vector<SetPair>& sets) {
  const std::size_t size = static_cast<std::size_t>(bw) * bw;
  for (const SetPair& s : sets)
    for (const std::vector<double>* v : {s.fRe, s.fIm, s.gRe, s.gIm})
      if (v == nullptr || v->size() < size)
        throw std::invalid_argument("measureMatch: a coefficient set of another bandwidth");
  const int L = std::max(0, std::min(std::min(cutoff, 64), std::min(bw, top_ + 1)));
  matches.clear();
  matches.push_back(matchOf(signal, sets, L));
}

void CrossCor::Correlate_rad_conf(FST* F1) {
  requireEngineBandwidth(F1, "Correlate_rad_conf");
  requireSet(F1->radius_re, "Correlate_rad_conf", "radius");
  requireSet(F1->conf_re, "Correlate_rad_conf", "conformal-factor");
  int L = std::min(bw, cutoff);
  if (first_order) L = 2;
  L = std::max(0, std::min(L, std::min(bw, top_ + 1)));
  const int N = kAlignGrid;

  std::unique_ptr<FST> F2 = transformMovingMesh(mesh2, bw, true);

  // The two correlations are made one alpha slab at a time and their
  // products searched as they come: no whole grid is kept.
  corr::HalfSpectrum radius(N, L - 1);
  corr::accumulate(
      *this, L, N,
      {{F1->radius_re.data(), F1->radius_im.data(), F2->radius_re.data(), F2->radius_im.data()}},
      false, radius);
  std::unique_ptr<corr::HalfSpectrum> conf;
  if (!first_order) {
    conf = std::make_unique<corr::HalfSpectrum>(N, L - 1);
    corr::accumulate(
        *this, L, N,
        {{F1->conf_re.data(), F1->conf_im.data(), F2->conf_re.data(), F2->conf_im.data()}}, false,
        *conf);
  }
  // The second mesh's signals, for the correlations of the turn found.
  const std::vector<double> radiusRe = F2->radius_re, radiusIm = F2->radius_im;
  const std::vector<double> confRe = F2->conf_re, confIm = F2->conf_im;
  F2.reset();
  std::printf("about to start FFT\n");
  radius.transformAlpha();
  if (conf) conf->transformAlpha();
  std::printf("FFT done\n");
  if (local) corr::printLocalBounds(*this);

  const double* c1 = nullptr;
  const double* c2 = nullptr;
  const auto fill = [&](int i) {
    c1 = radius.slab(i);
    if (conf) c2 = conf->slab(i);
  };
  const auto score = [&c1, &c2](int j, int k) {
    const std::size_t at = static_cast<std::size_t>(j) * N + k;
    return c2 ? c1[at] * c2[at] : c1[at];
  };
  const corr::Cell best =
      corr::searchSlabs(N, N / 4, N / 2, N / 4, fill, score, local, max_beta, max_long);
  corr::printCellLines(best, N);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N);
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  printBest(best, alpha, beta, gamma);
  matches.clear();
  matches.push_back(matchOf("distance from the centre",
                            {{&F1->radius_re, &F1->radius_im, &radiusRe, &radiusIm}}, L));
  if (!first_order)
    matches.push_back(
        matchOf("conformal factor", {{&F1->conf_re, &F1->conf_im, &confRe, &confIm}}, L));

  writeTurnedSamples(*mesh2, alpha, beta, gamma);
}

void CrossCor::Correlate_rad_conf2(FST* F1) {
  requireEngineBandwidth(F1, "Correlate_rad_conf2");
  requireSet(F1->radius_re, "Correlate_rad_conf2", "radius");
  requireSet(F1->conf_re, "Correlate_rad_conf2", "conformal-factor");
  const int L = std::max(0, std::min(std::min(128, bw), top_ + 1));
  const int N = kAlignGrid;
  const int half = N / 2;

  std::unique_ptr<FST> F2 = transformMovingMesh(mesh2, bw, true);
  corr::FourierGrid radius(N), conf(N);
  // Orders up to 99 in each index (those the grid of 200 holds without
  // folding), the first index non-negative only; the negative half is the
  // conjugate mirror of the correlation of real signals, (p, h, q) -> (-p, -h,
  // -q). Mirroring one index at a time is no symmetry of the correlation.
  const int cap = half - 1;
  accumulateHalf(
      *this, L, cap,
      {F1->radius_re.data(), F1->radius_im.data(), F2->radius_re.data(), F2->radius_im.data()},
      radius);
  accumulateHalf(*this, L, cap,
                 {F1->conf_re.data(), F1->conf_im.data(), F2->conf_re.data(), F2->conf_im.data()},
                 conf);
  std::printf("I get thru first loop\n");
  fillConjugateHalf(radius);
  fillConjugateHalf(conf);
  std::printf("about to start FFT\n");
  radius.inverse();
  conf.inverse();
  std::printf("FFT done\n");

  const fftw_complex* c1 = radius.cells;
  const fftw_complex* c2 = conf.cells;
  const auto score = [c1, c2](int i, int j, int k) {
    const std::size_t at = (static_cast<std::size_t>(i) * N + j) * N + k;
    return c1[at][0] * c2[at][0];
  };
  const corr::Cell best = corr::searchMax(N, 0, 0, 0, score, false, max_beta, max_long);
  corr::printCellLines(best, N);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N);
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  printBest(best, alpha, beta, gamma);
  matches.clear();
  matches.push_back(matchOf("distance from the centre",
                            {{&F1->radius_re, &F1->radius_im, &F2->radius_re, &F2->radius_im}}, L));
  matches.push_back(
      matchOf("conformal factor", {{&F1->conf_re, &F1->conf_im, &F2->conf_re, &F2->conf_im}}, L));

  F2.reset();
  writeTurnedSamples(*mesh2, alpha, beta, gamma);
}

void CrossCor::brute_force_correlate(FST* A, FST* B) {
  std::FILE* out = openOutput("brute_force_test.txt", "w");
  if (!out) refuseInput("ERROR: Can't open brute_force_test.txt\n");
  if (std::setvbuf(out, nullptr, _IOFBF, 65536) != 0)
    std::printf("ERROR: Setting IO stream buffer failed on line: %d\n", 2345);
  double best = 0.0;
  int bi = 0, bj = 0, bk = 0;
  for (int i = 0; i < 16; ++i) {
    std::printf("on i = %i\n", i);
    for (int j = 0; j < 16; ++j)
      for (int k = 0; k < 16; ++k) {
        double c;
        try {
          c = Rotate_Signal_On_Sphere3(A, B, 2 * kPi * i / 16, kPi * j / 16, 2 * kPi * k / 16);
        } catch (...) {
          abandonOutput(out);
          throw;
        }
        std::fprintf(out, "at %i %i %i, correlation = %lf\n", i, j, k, c);
        if (c > best) {
          best = c;
          bi = i;
          bj = j;
          bk = k;
        }
      }
  }
  if (!closeOutput(out)) refuseInput("ERROR: Can't write brute_force_test.txt\n");
  std::printf("max correlation: %lf at %lfPI, %lfPI, %lfPI\n", best, bi / 8.0, bj / 16.0, bk / 8.0);
}

void CrossCor::average() {
  if (!mesh1 || !mesh2) throw std::invalid_argument("average: the engine holds no meshes");
  // A shorter mesh1 ends the walk: there is no vertex of the same rank.
  AVL::TreeIterator<Vertex> first(mesh1->vertices);
  for (AVL::TreeIterator<Vertex> it(mesh2->vertices); !it.end() && !first.end(); ++it, ++first) {
    Vertex* v = it.value();
    v->point = (first.value()->point + v->point) * 0.5;
  }
}

// ---- SHREC ----

void CrossCor::SHREC(FST* F1) {
  requireEngineBandwidth(F1, "SHREC");
  requireSet(F1->re2, "SHREC", "x, y and z");
  requireSet(F1->re3, "SHREC", "x, y and z");
  const int N = kAlignGrid;
  const int L = std::max(0, std::min(std::min(std::min(bw, 64), cutoff), top_ + 1));

  std::unique_ptr<FST> F2 = transformMovingMesh(mesh2, bw, false);

  // The sum of the three coordinates' correlations is the transform of the
  // summed accumulators, so one grid serves all three; it is made one alpha
  // slab at a time and searched as it comes.
  corr::HalfSpectrum grid(N, L - 1);
  corr::accumulate(*this, L, N,
                   {{F1->re1.data(), F1->im1.data(), F2->re1.data(), F2->im1.data()},
                    {F1->re2.data(), F1->im2.data(), F2->re2.data(), F2->im2.data()},
                    {F1->re3.data(), F1->im3.data(), F2->re3.data(), F2->im3.data()}},
                   false, grid);
  std::printf("about to start FFT\n");
  grid.transformAlpha();
  std::printf("FFT done\n");

  const double* cells = nullptr;
  const auto fill = [&](int i) { cells = grid.slab(i); };
  const auto score = [&cells](int j, int k) { return cells[static_cast<std::size_t>(j) * N + k]; };
  const corr::Cell best = corr::searchSlabs(N, 0, 0, 0, fill, score, false, max_beta, max_long);
  corr::printCellLines(best, N);
  const corr::Angles a = corr::cellAngles(best.i, best.j, best.k, N);
  alpha = a.alpha;
  beta = a.beta;
  gamma = a.gamma;
  printBest(best, alpha, beta, gamma);

  // One pass over the 27 neighbours at half the grid step, all about the
  // grid's best cell.
  const double s = kPi / N;
  const double a0 = alpha, b0 = beta, g0 = gamma;
  double bestValue = best.value;
  for (int da = 0; da < 3; ++da)
    for (int db = 0; db < 3; ++db)
      for (int dc = 0; dc < 3; ++dc) {
        const double ca = a0 + (da - 1) * s, cb = b0 + (db - 1) * s, cg = g0 + (dc - 1) * s;
        const double v = Rotation_product(F1, F2.get(), ca, cb, cg);
        if (v > bestValue) {
          std::printf("max refined: %lf, %lfPI, %lfPI, %lfPI\n", v, ca / kPi, cb / kPi, cg / kPi);
          alpha = ca;
          beta = cb;
          gamma = cg;
          bestValue = v;
        }
      }
  matches.clear();
  matches.push_back(matchOf("coordinates",
                            {{&F1->re1, &F1->im1, &F2->re1, &F2->im1},
                             {&F1->re2, &F1->im2, &F2->re2, &F2->im2},
                             {&F1->re3, &F1->im3, &F2->re3, &F2->im3}},
                            L));

  F2.reset();
  writeTurnedSamples(*mesh2, alpha, beta, gamma);
}

double CrossCor::Rotation_product(FST* F1, FST* F2, double a, double b, double g) {
  requireEngineBandwidth(F1, "Rotation_product");
  requireEngineBandwidth(F2, "Rotation_product");
  requireSet(F1->re3, "Rotation_product", "x, y and z");
  requireSet(F2->re3, "Rotation_product", "x, y and z");
  const int L =
      std::max(0, std::min(std::min(bw, std::min(rotation_cap, 64)), std::min(cutoff, top_ + 1)));
  const std::vector<double>* f1[3][2] = {
      {&F1->re1, &F1->im1}, {&F1->re2, &F1->im2}, {&F1->re3, &F1->im3}};
  const std::vector<double>* f2[3][2] = {
      {&F2->re1, &F2->im1}, {&F2->re2, &F2->im2}, {&F2->re3, &F2->im3}};
  double score = 0.0;
  for (int c = 0; c < 3; ++c) {
    // A rotated copy leaves F2 as it was.
    std::vector<double> re = *f2[c][0], im = *f2[c][1];
    rotateSet(re.data(), im.data(), L, a, b, g);
    const std::vector<double>& r1 = *f1[c][0];
    const std::vector<double>& i1 = *f1[c][1];
    for (int l = 0; l < L; ++l)
      for (int m = -l; m <= l; ++m) {
        const int i = tarnindex(m, l, bw);
        score += r1[i] * re[i] + i1[i] * im[i];
      }
  }
  return score;
}

}  // namespace Tessary
