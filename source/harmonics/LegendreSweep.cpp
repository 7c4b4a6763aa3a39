#include "harmonics/LegendreSweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/Contract.h"

namespace Tessary {

namespace {

// Every ring array is padded to whole chunks of ring data.
constexpr int kChunkPad = kRingChunk;

// A ring enters the recurrence once |Pbar_l^m| reaches this; smaller values
// change no sum by more than 2^-64 of its scale, and keeping them out skips
// the large m near the poles, where they would underflow.
constexpr int kNegligibleLog2 = -64;

// Mantissa range of the scaled start recurrence.
constexpr int kScaleStep = 400;

// Rings whose start recurrence runs in lockstep.
constexpr int kGroup = 8;

// Degrees per block of the analysis sweep: the block's accumulators (128
// bytes a degree at the widest vectors) stay within the first-level cache.
constexpr int kDegreeBlock = 128;

// Power-of-two scaled threshold for values carried with exponent e.
double startThreshold(int e) {
  const int t = kNegligibleLog2 - e;
  return t > 1000 ? std::numeric_limits<double>::infinity() : std::ldexp(1.0, t);
}

// Runs the start recurrence of a group of rings from degree m+1 until each
// has reached the threshold or degree bw-1 has passed.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void climbGroup(int m, int bw, int n, const double* A, const double* C, const double* x,
                double* q0, double* q1, double* thr, int* e, bool* done, int left,
                const int* ring, std::int32_t* st, double* r0, double* r1) {
  const double big = std::ldexp(1.0, kScaleStep);
  for (int l = m + 1; l < bw && left > 0; ++l) {
    const double a = A[l - m];
    const double c = C[l - m];
    for (int i = 0; i < kGroup; ++i) {
      const double q2 = a * x[i] * q1[i] - q0[i];
      q0[i] = q1[i];
      q1[i] = q2;
    }
    // Rescaling and arrival are rare: test all lanes at once first.
    int events = 0;
    for (int i = 0; i < kGroup; ++i)
      events |= (std::fabs(q1[i]) > big) | (std::fabs(c * q1[i]) >= thr[i]);
    if (!events) continue;
    for (int i = 0; i < n; ++i) {
      if (std::fabs(q1[i]) > big) {
        q0[i] = std::ldexp(q0[i], -kScaleStep);
        q1[i] = std::ldexp(q1[i], -kScaleStep);
        e[i] += kScaleStep;
        if (!done[i]) thr[i] = startThreshold(e[i]);
      }
      if (std::fabs(c * q1[i]) >= thr[i]) {
        const int j = ring[i];
        st[j] = l;
        r0[j] = std::ldexp(q0[i], e[i]);
        r1[j] = std::ldexp(q1[i], e[i]);
        thr[i] = std::numeric_limits<double>::infinity();
        done[i] = true;
        --left;
      }
    }
  }
}

}  // namespace

LegendreTables::LegendreTables(int bw) : bw_(bw) {
  GYRANT_CHECK(bw >= 1 && bw <= INT16_MAX);  // start degrees are kept in 16 bits
  paddedRings_ = (bw + kChunkPad - 1) / kChunkPad * kChunkPad;
  x_.assign(paddedRings_, 0.0);
  s_.assign(paddedRings_, 0.0);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int j = 0; j < bw; ++j) {
    const long double theta = pi * (2 * j + 1) / (4.0L * bw);
    x_[j] = static_cast<double>(std::cos(theta));
    s_[j] = static_cast<double>(std::sin(theta));
  }

  // Pbar_l = a_l x Pbar_{l-1} - b_l Pbar_{l-2}, a_l = sqrt((4l^2-1)/(l^2-m^2)),
  // b_l = sqrt((2l+1)((l-1)^2-m^2)/((2l-3)(l^2-m^2))); with Pbar_l = c_l Q_l,
  // c_m = c_{m+1} = 1, c_l = b_l c_{l-2}, A_l = a_l c_{l-1} / c_l.
  // Formed in extended precision once per bandwidth.
  a_.assign(offsetA(bw - 1) + 2, 0.0);
  c_.assign(offset(bw - 1) + 1, 0.0);
  std::vector<long double> cl(bw + 1);
  for (int m = 0; m < bw; ++m) {
    double* A = a_.data() + offsetA(m);
    double* C = c_.data() + offset(m);
    cl[m] = 1.0L;
    A[0] = 0.0;  // never used: the recurrence starts from (0, Pbar_m^m)
    for (int l = m + 1; l < bw; ++l) {
      const long double l2m2 = static_cast<long double>(l) * l - static_cast<long double>(m) * m;
      const long double a = std::sqrt((4.0L * l * l - 1.0L) / l2m2);
      if (l == m + 1) {
        cl[l] = 1.0L;
      } else {
        const long double lm1 =
            static_cast<long double>(l - 1) * (l - 1) - static_cast<long double>(m) * m;
        const long double b = std::sqrt((2.0L * l + 1.0L) * lm1 / ((2.0L * l - 3.0L) * l2m2));
        cl[l] = b * cl[l - 2];
      }
      A[l - m] = static_cast<double>(a * cl[l - 1] / cl[l]);
    }
    A[bw - m] = 0.0;
    for (int l = m; l < bw; ++l) C[l - m] = static_cast<double>(cl[l]);
  }
  computeStarts();
}

// For every order and ring: the degree where |Pbar_l^m| first reaches the
// negligible threshold and the recurrence values there. Pbar_m^m =
// (-1)^m sqrt((2m+1)!!/(2 (2m)!!)) sin^m theta is carried per ring as a
// mantissa and a power of two, since it underflows for large m near the poles.
void LegendreTables::computeStarts() {
  const int pr = paddedRings_;
  start_.assign(std::size_t(bw_) * pr, bw_);
  q0_.assign(std::size_t(bw_) * pr, 0.0);
  q1_.assign(std::size_t(bw_) * pr, 0.0);

  const long double small = std::ldexp(1.0L, -kScaleStep);
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> sine(bw_);
  for (int j = 0; j < bw_; ++j) sine[j] = std::sin(pi * (2 * j + 1) / (4.0L * bw_));

  std::vector<long double> pmm(bw_, 1.0L / std::sqrt(2.0L));
  std::vector<int> expo(bw_, 0);
  std::vector<char> dead(bw_, 0);

  for (int m = 0; m < bw_; ++m) {
    if (m > 0) {
      const long double f = -std::sqrt((2.0L * m + 1.0L) / (2.0L * m));
      for (int j = 0; j < bw_; ++j) {
        pmm[j] *= f * sine[j];
        if (std::fabs(pmm[j]) < small) {
          pmm[j] = std::ldexp(pmm[j], kScaleStep);
          expo[j] -= kScaleStep;
        }
      }
    }
    const double* A = this->A(m);
    const double* C = scale(m);
    std::int32_t* st = start_.data() + std::size_t(m) * pr;
    double* r0 = q0_.data() + std::size_t(m) * pr;
    double* r1 = q1_.data() + std::size_t(m) * pr;
    // Rings already above the threshold start at m; the others run the
    // recurrence on scaled values until they reach it, kGroup rings in
    // lockstep so that their independent chains overlap.
    std::vector<int> pending;
    for (int j = 0; j < bw_; ++j) {
      if (dead[j]) continue;
      if (expo[j] == 0 && std::fabs(pmm[j]) >= std::ldexp(1.0L, kNegligibleLog2)) {
        st[j] = m;
        r1[j] = static_cast<double>(pmm[j]);
      } else {
        pending.push_back(j);
      }
    }
    for (std::size_t g0 = 0; g0 < pending.size(); g0 += kGroup) {
      const int n = static_cast<int>(std::min<std::size_t>(kGroup, pending.size() - g0));
      double x[kGroup] = {}, q0[kGroup] = {}, q1[kGroup] = {}, thr[kGroup];
      int e[kGroup] = {};
      bool done[kGroup] = {};
      int left = n;
      for (int i = 0; i < kGroup; ++i) thr[i] = std::numeric_limits<double>::infinity();
      for (int i = 0; i < n; ++i) {
        const int j = pending[g0 + i];
        x[i] = x_[j];
        q1[i] = static_cast<double>(pmm[j]);
        e[i] = expo[j];
        thr[i] = startThreshold(e[i]);
      }
      climbGroup(m, bw_, n, A, C, x, q0, q1, thr, e, done, left, pending.data() + g0, st, r0, r1);
      for (int i = 0; i < n; ++i) {
        // Still below the threshold at degree bw-1: beyond its turning point for
        // every degree of this order, and larger orders lie deeper in that region.
        const int j = pending[g0 + i];
        if (st[j] == bw_) dead[j] = 1;
      }
    }
  }

  const int chunks = pr / kRingChunk;
  events_.assign(std::size_t(bw_) * chunks * (kRingChunk + 1),
                 StartEvent{std::int16_t(bw_), 0xffff});
  for (int m = 0; m < bw_; ++m) {
    for (int c = 0; c < chunks; ++c) {
      const std::int32_t* st = startL(m) + c * kRingChunk;
      StartEvent* ev = events_.data() + (std::size_t(m) * chunks + c) * (kRingChunk + 1);
      int n = 0;
      for (int i = 0; i < kRingChunk; ++i) {
        if (st[i] >= bw_) continue;
        int k = 0;
        while (k < n && ev[k].degree < st[i]) ++k;
        if (k < n && ev[k].degree == st[i]) {
          ev[k].lanes |= std::uint16_t(1u << i);
          continue;
        }
        std::copy_backward(ev + k, ev + n, ev + n + 1);
        ev[k] = StartEvent{std::int16_t(st[i]), std::uint16_t(1u << i)};
        ++n;
      }
    }
  }
}

double LegendreTables::value(int l, int m, int j) const {
  GYRANT_CHECK(0 <= m && m <= l && l < bw_ && 0 <= j && j < bw_);
  const int s = startL(m)[j];
  if (l < s) return 0.0;
  double q0 = startQ0(m)[j];
  double q1 = startQ1(m)[j];
  const double* A = this->A(m);
  for (int k = s + 1; k <= l; ++k) {
    const double q2 = A[k - m] * x_[j] * q1 - q0;
    q0 = q1;
    q1 = q2;
  }
  return scale(m)[l - m] * q1;
}

namespace {

// Bit i of a chunk's start lanes names lane i.
constexpr std::int64_t kLaneBit[kRingChunk] = {1,   2,   4,    8,    16,   32,   64,    128,
                                               256, 512, 1024, 2048, 4096, 8192, 16384, 32768};

// The sweeps keep one chunk of NV vectors of W rings in registers and run the
// recurrence over its degrees (one chunk of ring data in every variant).
// Lanes that have not started hold zeros, which the recurrence keeps at zero,
// and are filled in when their degree comes.
template <int W, int NV>
struct Sweep {
  typedef double vd __attribute__((vector_size(8 * W)));
  typedef double vdu __attribute__((vector_size(8 * W), aligned(8)));
  typedef std::int64_t vl __attribute__((vector_size(8 * W)));
  typedef std::int64_t vlu __attribute__((vector_size(8 * W), aligned(8)));
  static constexpr int kLanes = W * NV;
  static constexpr int kParts = kRingChunk / kLanes;  // sweep chunks per chunk of ring data
  static_assert(kParts * kLanes == kRingChunk, "a sweep chunk is a part of a chunk of ring data");

  // Part p of the ring data of the sweep chunk from ring `ring` on.
  static const double* part(const double* data, int ring, int p) {
    return data + ringDataIndex(ring, p);
  }
  static double* part(double* data, int ring, int p) { return data + ringDataIndex(ring, p); }

  // The first event from `ev` on that starts one of the rings in `mine`, or the
  // closing one.
  static const StartEvent* firstOf(const StartEvent* ev, std::uint32_t mine) {
    while (!(ev->lanes & mine)) ++ev;
    return ev;
  }

  // Sets the lanes of the pair (Q0, Q1) named by `lanes`, shifted by `shift`,
  // to their start values.
  __attribute__((always_inline)) static inline void inject(std::uint32_t lanes, int shift,
                                                           const double* s0, const double* s1,
                                                           vd* Q0, vd* Q1) {
    const std::int64_t bits = lanes >> shift;
    for (int v = 0; v < NV; ++v) {
      const vl lane = *reinterpret_cast<const vlu*>(kLaneBit + v * W);
      const vl take = (lane & bits) != 0;
      Q0[v] = take ? *reinterpret_cast<const vdu*>(s0 + v * W) : Q0[v];
      Q1[v] = take ? *reinterpret_cast<const vdu*>(s1 + v * W) : Q1[v];
    }
  }

  // Adds one degree's products over the chunk to its accumulator pair, one
  // fused multiply-add per vector and part.
  __attribute__((always_inline)) static inline void accumulate(vd* pair, const vd* Q, const vd* Gr,
                                                               const vd* Gi) {
    vd sr = pair[0];
    vd si = pair[1];
#pragma GCC unroll 4
    for (int v = 0; v < NV; ++v) {
      sr += Q[v] * Gr[v];
      si += Q[v] * Gi[v];
    }
    pair[0] = sr;
    pair[1] = si;
  }

  // The degrees are swept in blocks of kDegreeBlock for all chunks in turn, so
  // that the block's accumulator rows stay in the first-level cache; between
  // blocks each chunk's recurrence pair waits in `state`. Every accumulator
  // row still receives the chunks in ascending order.
  __attribute__((always_inline)) static inline void analysis(const LegendreTables& t, int m,
                                                             const double* data, double* sumRe,
                                                             double* sumIm,
                                                             std::vector<double>& scratch) {
    const int bw = t.bw();
    const int nl = bw - m;
    const int chunks = t.paddedRings() / kLanes;
    // The chunks' recurrence pairs (Q0 lanes, Q1 lanes), aligned to the vector
    // size, then the accumulator rows (real W lanes, imaginary W lanes per
    // degree). Between calls the scratch is all zeros: each call clears what
    // it used, so that only a larger bandwidth fills it anew.
    const std::size_t stateSize = std::size_t(chunks) * 2 * kLanes;
    const std::size_t need = W + stateSize + std::size_t(bw) * 2 * W;
    if (scratch.size() < need) scratch.assign(need, 0.0);
    double* state = scratch.data();
    while (reinterpret_cast<std::uintptr_t>(state) % (8 * W) != 0) ++state;
    double* accBase = state + stateSize;
    vd* acc = reinterpret_cast<vd*>(accBase);  // degree l at 2(l-m), 2(l-m)+1

    const double* A = t.A(m);
    const double* x = t.cosTheta();
    const double* s0 = t.startQ0(m);
    const double* s1 = t.startQ1(m);

    for (int l0 = m; l0 < bw; l0 += kDegreeBlock) {
      const int l1 = std::min(bw, l0 + kDegreeBlock);
      for (int c = 0; c < chunks; ++c) {
        const int base = c * kLanes;
        const int shift = base % kRingChunk;
        const std::uint32_t mine = ((std::uint32_t(1) << kLanes) - 1) << shift;
        const StartEvent* ev = firstOf(t.startEvents(m, base / kRingChunk), mine);
        if (ev->degree >= l1) continue;
        int l = std::max<int>(l0, ev->degree);
        while (ev->degree < l) ev = firstOf(ev + 1, mine);  // started in earlier blocks
        double* saved = state + std::size_t(c) * 2 * kLanes;
        vd X[NV], Er[NV], Ei[NV], Or[NV], Oi[NV], Q0[NV], Q1[NV];
        for (int v = 0; v < NV; ++v) {
          X[v] = *reinterpret_cast<const vdu*>(x + base + v * W);
          Er[v] = *reinterpret_cast<const vdu*>(part(data, base, 0) + v * W);
          Ei[v] = *reinterpret_cast<const vdu*>(part(data, base, 1) + v * W);
          Or[v] = *reinterpret_cast<const vdu*>(part(data, base, 2) + v * W);
          Oi[v] = *reinterpret_cast<const vdu*>(part(data, base, 3) + v * W);
          Q0[v] = *reinterpret_cast<const vdu*>(saved + v * W);
          Q1[v] = *reinterpret_cast<const vdu*>(saved + kLanes + v * W);
        }
        while (l < l1) {
          if (ev->degree == l) {
            inject(ev->lanes, shift, s0 + base, s1 + base, Q0, Q1);
            ev = firstOf(ev + 1, mine);
          }
          const int end = std::min<int>(l1, ev->degree);
          // Degrees alternate between the even and the odd ring-pair data.
          const bool evenFirst = ((l + m) & 1) == 0;
          vd G1r[NV], G1i[NV], G2r[NV], G2i[NV];
          for (int v = 0; v < NV; ++v) {
            G1r[v] = evenFirst ? Er[v] : Or[v];
            G1i[v] = evenFirst ? Ei[v] : Oi[v];
            G2r[v] = evenFirst ? Or[v] : Er[v];
            G2i[v] = evenFirst ? Oi[v] : Ei[v];
          }
          for (; l + 1 < end; l += 2) {
            accumulate(acc + 2 * (l - m), Q1, G1r, G1i);
            const double a1 = A[l + 1 - m];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) {
              const vd q = a1 * X[v] * Q1[v] - Q0[v];
              Q0[v] = q;  // Q0 now holds Q_{l+1}; Q1 still Q_l
            }
            accumulate(acc + 2 * (l - m) + 2, Q0, G2r, G2i);
            const double a2 = A[l + 2 - m];
#pragma GCC unroll 4
            for (int v = 0; v < NV; ++v) {
              const vd q = a2 * X[v] * Q0[v] - Q1[v];
              Q1[v] = q;  // Q_{l+2}; Q0 holds Q_{l+1}
            }
          }
          if (l < end) {
            accumulate(acc + 2 * (l - m), Q1, G1r, G1i);
            const double a1 = A[l + 1 - m];
            for (int v = 0; v < NV; ++v) {
              const vd q = a1 * X[v] * Q1[v] - Q0[v];
              Q0[v] = Q1[v];
              Q1[v] = q;
            }
            ++l;
          }
        }
        for (int v = 0; v < NV; ++v) {
          *reinterpret_cast<vdu*>(saved + v * W) = Q0[v];
          *reinterpret_cast<vdu*>(saved + kLanes + v * W) = Q1[v];
        }
      }
    }
    for (int k = 0; k < nl; ++k) {
      double* row = accBase + std::size_t(k) * 2 * W;
      double re = 0.0, im = 0.0;
      for (int i = 0; i < W; ++i) {
        re += row[i];
        im += row[W + i];
      }
      sumRe[k] = re;
      sumIm[k] = im;
      std::fill(row, row + 2 * W, 0.0);
    }
    std::fill(state, state + stateSize, 0.0);
  }

  __attribute__((always_inline)) static inline void synthesis(const LegendreTables& t, int m,
                                                              const double* fr, const double* fi,
                                                              double* data) {
    const int bw = t.bw();
    const int chunks = t.paddedRings() / kLanes;
    const double* A = t.A(m);
    const double* x = t.cosTheta();
    const double* s0 = t.startQ0(m);
    const double* s1 = t.startQ1(m);

    for (int c = 0; c < chunks; ++c) {
      const int base = c * kLanes;
      const int shift = base % kRingChunk;
      const std::uint32_t mine = ((std::uint32_t(1) << kLanes) - 1) << shift;
      const StartEvent* ev = firstOf(t.startEvents(m, base / kRingChunk), mine);
      int l = ev->degree;
      vd S1r[NV], S1i[NV], S2r[NV], S2i[NV], X[NV], Q0[NV], Q1[NV];
      for (int v = 0; v < NV; ++v) {
        S1r[v] = S1i[v] = S2r[v] = S2i[v] = Q0[v] = Q1[v] = vd{};
        X[v] = *reinterpret_cast<const vdu*>(x + base + v * W);
      }
      // S1 collects the degrees of the parity of the first degree, S2 the other.
      const bool evenFirst = ((l + m) & 1) == 0;
      while (l < bw) {
        if (ev->degree == l) {
          inject(ev->lanes, shift, s0 + base, s1 + base, Q0, Q1);
          ev = firstOf(ev + 1, mine);
        }
        const int end = ev->degree;
        const bool swapped = (((l + m) & 1) == 0) != evenFirst;
        vd* P1r = swapped ? S2r : S1r;
        vd* P1i = swapped ? S2i : S1i;
        vd* P2r = swapped ? S1r : S2r;
        vd* P2i = swapped ? S1i : S2i;
        vd T1r[NV], T1i[NV], T2r[NV], T2i[NV];
        for (int v = 0; v < NV; ++v) {
          T1r[v] = P1r[v];
          T1i[v] = P1i[v];
          T2r[v] = P2r[v];
          T2i[v] = P2i[v];
        }
        for (; l + 1 < end; l += 2) {
          const double c1r = fr[l - m], c1i = fi[l - m], a1 = A[l + 1 - m];
          const double c2r = fr[l + 1 - m], c2i = fi[l + 1 - m], a2 = A[l + 2 - m];
#pragma GCC unroll 4
          for (int v = 0; v < NV; ++v) {
            T1r[v] += c1r * Q1[v];
            T1i[v] += c1i * Q1[v];
            Q0[v] = a1 * X[v] * Q1[v] - Q0[v];
            T2r[v] += c2r * Q0[v];
            T2i[v] += c2i * Q0[v];
            Q1[v] = a2 * X[v] * Q0[v] - Q1[v];
          }
        }
        if (l < end) {
          const double c1r = fr[l - m], c1i = fi[l - m], a1 = A[l + 1 - m];
          for (int v = 0; v < NV; ++v) {
            T1r[v] += c1r * Q1[v];
            T1i[v] += c1i * Q1[v];
            const vd q = a1 * X[v] * Q1[v] - Q0[v];
            Q0[v] = Q1[v];
            Q1[v] = q;
          }
          ++l;
        }
        for (int v = 0; v < NV; ++v) {
          P1r[v] = T1r[v];
          P1i[v] = T1i[v];
          P2r[v] = T2r[v];
          P2i[v] = T2i[v];
        }
      }
      vd* er = evenFirst ? S1r : S2r;
      vd* ei = evenFirst ? S1i : S2i;
      vd* orr = evenFirst ? S2r : S1r;
      vd* oi = evenFirst ? S2i : S1i;
      for (int v = 0; v < NV; ++v) {
        *reinterpret_cast<vdu*>(part(data, base, 0) + v * W) = er[v];
        *reinterpret_cast<vdu*>(part(data, base, 1) + v * W) = ei[v];
        *reinterpret_cast<vdu*>(part(data, base, 2) + v * W) = orr[v];
        *reinterpret_cast<vdu*>(part(data, base, 3) + v * W) = oi[v];
      }
    }
  }
};

// Lanes of two vectors a, b picked by constant indices (lane i of b is index
// W + i): clang and GCC from version 12 spell it __builtin_shufflevector,
// older GCC only __builtin_shuffle with an index vector of type VI.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define GYRANT_SHUFFLE(a, b, VI, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#endif
#endif
#ifndef GYRANT_SHUFFLE
#define GYRANT_SHUFFLE(a, b, VI, ...) __builtin_shuffle(a, b, VI{__VA_ARGS__})
#endif

// Orders ahead whose ring data the regrouping requests early.
constexpr int kPrefetchOrders = 8;

// Regrouping between the row spectra of a block of rings and the ring data
// of every order: tiles of V rings by V/2 orders (one vector of each ring's
// spectrum), transposed in registers. L names the vector type and its V x V
// transpose (row r's component k to row k's lane r).
struct Lanes2 {
  static constexpr int V = 2;
  typedef double vd __attribute__((vector_size(16)));
  typedef double vdu __attribute__((vector_size(16), aligned(8)));
  typedef std::int64_t vi __attribute__((vector_size(16)));
  __attribute__((always_inline)) static inline void transpose(vd* r) {
    const vd a = r[0], b = r[1];
    r[0] = GYRANT_SHUFFLE(a, b, vi, 0, 2);
    r[1] = GYRANT_SHUFFLE(a, b, vi, 1, 3);
  }
};

struct Lanes4 {
  static constexpr int V = 4;
  typedef double vd __attribute__((vector_size(32)));
  typedef double vdu __attribute__((vector_size(32), aligned(8)));
  typedef std::int64_t vi __attribute__((vector_size(32)));
  __attribute__((always_inline)) static inline void transpose(vd* r) {
    const vd t0 = GYRANT_SHUFFLE(r[0], r[1], vi, 0, 4, 2, 6);
    const vd t1 = GYRANT_SHUFFLE(r[0], r[1], vi, 1, 5, 3, 7);
    const vd t2 = GYRANT_SHUFFLE(r[2], r[3], vi, 0, 4, 2, 6);
    const vd t3 = GYRANT_SHUFFLE(r[2], r[3], vi, 1, 5, 3, 7);
    r[0] = GYRANT_SHUFFLE(t0, t2, vi, 0, 1, 4, 5);
    r[1] = GYRANT_SHUFFLE(t1, t3, vi, 0, 1, 4, 5);
    r[2] = GYRANT_SHUFFLE(t0, t2, vi, 2, 3, 6, 7);
    r[3] = GYRANT_SHUFFLE(t1, t3, vi, 2, 3, 6, 7);
  }
};

template <class L>
struct Regroup {
  typedef typename L::vd vd;
  typedef typename L::vdu vdu;
  static constexpr int V = L::V;
  static constexpr int K = V / 2;  // orders per tile

  // The ring data of the orders kPrefetchOrders ahead, requested before they
  // are written or read: successive orders lie too far apart for the
  // hardware to foresee.
  __attribute__((always_inline)) static inline void prefetch(const SpectraBlock& b,
                                                             const double* ringData, int m0,
                                                             bool forWriting) {
    if (m0 + kPrefetchOrders + K > b.orders) return;
    for (int k = 0; k < K; ++k) {
      const double* d = ringData + std::size_t(m0 + kPrefetchOrders + k) * b.orderStride +
                        ringDataIndex(b.firstRing, 0);
      for (int line = 0; line < 4 * kRingChunk; line += 8) {
        if (forWriting)
          __builtin_prefetch(d + line, 1, 3);
        else
          __builtin_prefetch(d + line, 0, 3);
      }
    }
  }

  __attribute__((always_inline)) static inline void toRingData(const SpectraBlock& b,
                                                               const double* weight,
                                                               double* ringData) {
    for (int m0 = 0; m0 < b.orders; m0 += K) {
      prefetch(b, ringData, m0, true);
      for (int r0 = 0; r0 < b.rings; r0 += V) {
        vd n[V], s[V];
        for (int r = 0; r < V; ++r) {
          n[r] = *reinterpret_cast<const vdu*>(b.north + 2 * (std::size_t(r0 + r) * b.stride + m0));
          s[r] = *reinterpret_cast<const vdu*>(
              b.south + 2 * (std::size_t(b.rings - 1 - r0 - r) * b.stride + m0));
        }
        L::transpose(n);
        L::transpose(s);
        const vd w = *reinterpret_cast<const vdu*>(weight + b.firstRing + r0);
        for (int k = 0; k < K; ++k) {
          double* d =
              ringData + std::size_t(m0 + k) * b.orderStride + ringDataIndex(b.firstRing + r0, 0);
          *reinterpret_cast<vdu*>(d) = w * (n[2 * k] + s[2 * k]);
          *reinterpret_cast<vdu*>(d + kRingChunk) = w * (n[2 * k + 1] + s[2 * k + 1]);
          *reinterpret_cast<vdu*>(d + 2 * kRingChunk) = w * (n[2 * k] - s[2 * k]);
          *reinterpret_cast<vdu*>(d + 3 * kRingChunk) = w * (n[2 * k + 1] - s[2 * k + 1]);
        }
      }
    }
  }

  __attribute__((always_inline)) static inline void toSpectra(const SpectraBlock& b,
                                                              const double* ringData) {
    for (int m0 = 0; m0 < b.orders; m0 += K) {
      prefetch(b, ringData, m0, false);
      for (int r0 = 0; r0 < b.rings; r0 += V) {
        vd n[V], s[V];
        for (int k = 0; k < K; ++k) {
          const double* d =
              ringData + std::size_t(m0 + k) * b.orderStride + ringDataIndex(b.firstRing + r0, 0);
          const vd er = *reinterpret_cast<const vdu*>(d);
          const vd ei = *reinterpret_cast<const vdu*>(d + kRingChunk);
          const vd orr = *reinterpret_cast<const vdu*>(d + 2 * kRingChunk);
          const vd oi = *reinterpret_cast<const vdu*>(d + 3 * kRingChunk);
          n[2 * k] = er + orr;
          n[2 * k + 1] = ei + oi;
          s[2 * k] = er - orr;
          s[2 * k + 1] = ei - oi;
        }
        L::transpose(n);
        L::transpose(s);
        for (int r = 0; r < V; ++r) {
          *reinterpret_cast<vdu*>(b.north + 2 * (std::size_t(r0 + r) * b.stride + m0)) = n[r];
          *reinterpret_cast<vdu*>(b.south +
                                  2 * (std::size_t(b.rings - 1 - r0 - r) * b.stride + m0)) = s[r];
        }
      }
    }
  }
};

using AnalysisFn = void (*)(const LegendreTables&, int, const double*, double*, double*,
                            std::vector<double>&);
using SynthesisFn = void (*)(const LegendreTables&, int, const double*, const double*, double*);

void analysisGeneric(const LegendreTables& t, int m, const double* d, double* sr, double* si,
                     std::vector<double>& scratch) {
  Sweep<2, 4>::analysis(t, m, d, sr, si, scratch);
}
void synthesisGeneric(const LegendreTables& t, int m, const double* fr, const double* fi,
                      double* d) {
  Sweep<2, 4>::synthesis(t, m, fr, fi, d);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GYRANT_SWEEP_X86 1
__attribute__((target("avx2,fma"))) void analysisAvx2(const LegendreTables& t, int m,
                                                      const double* d, double* sr, double* si,
                                                      std::vector<double>& scratch) {
  Sweep<4, 4>::analysis(t, m, d, sr, si, scratch);
}
__attribute__((target("avx2,fma"))) void synthesisAvx2(const LegendreTables& t, int m,
                                                       const double* fr, const double* fi,
                                                       double* d) {
  Sweep<4, 4>::synthesis(t, m, fr, fi, d);
}
__attribute__((target("avx512f,avx512dq,avx2,fma"))) void analysisAvx512(
    const LegendreTables& t, int m, const double* d, double* sr, double* si,
    std::vector<double>& scratch) {
  Sweep<8, 2>::analysis(t, m, d, sr, si, scratch);
}
__attribute__((target("avx512f,avx512dq,avx2,fma"))) void synthesisAvx512(const LegendreTables& t,
                                                                          int m, const double* fr,
                                                                          const double* fi,
                                                                          double* d) {
  Sweep<8, 2>::synthesis(t, m, fr, fi, d);
}
#endif

using ToRingDataFn = void (*)(const SpectraBlock&, const double*, double*);
using ToSpectraFn = void (*)(const SpectraBlock&, const double*);

void toRingDataGeneric(const SpectraBlock& b, const double* w, double* d) {
  Regroup<Lanes2>::toRingData(b, w, d);
}
void toSpectraGeneric(const SpectraBlock& b, const double* d) { Regroup<Lanes2>::toSpectra(b, d); }
#ifdef GYRANT_SWEEP_X86
__attribute__((target("avx2,fma"))) void toRingDataAvx2(const SpectraBlock& b, const double* w,
                                                        double* d) {
  Regroup<Lanes4>::toRingData(b, w, d);
}
__attribute__((target("avx2,fma"))) void toSpectraAvx2(const SpectraBlock& b, const double* d) {
  Regroup<Lanes4>::toSpectra(b, d);
}
#endif

struct SweepSet {
  AnalysisFn analysis;
  SynthesisFn synthesis;
  ToRingDataFn toRingData;
  ToSpectraFn toSpectra;
  const char* kind;
};

// Widest first; the first the processor runs is the default.
std::vector<SweepSet> runnableSweeps() {
  std::vector<SweepSet> sets;
#ifdef GYRANT_SWEEP_X86
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq"))
    sets.push_back({analysisAvx512, synthesisAvx512, toRingDataAvx2, toSpectraAvx2, "avx512"});
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    sets.push_back({analysisAvx2, synthesisAvx2, toRingDataAvx2, toSpectraAvx2, "avx2"});
#endif
  sets.push_back(
      {analysisGeneric, synthesisGeneric, toRingDataGeneric, toSpectraGeneric, "generic"});
  return sets;
}

SweepSet& sweeps() {
  static SweepSet set = runnableSweeps().front();
  return set;
}

}  // namespace

void legendreAnalysis(const LegendreTables& t, int m, const double* ringData, double* sumRe,
                      double* sumIm) {
  thread_local std::vector<double> scratch;
  sweeps().analysis(t, m, ringData, sumRe, sumIm, scratch);
}

void legendreSynthesis(const LegendreTables& t, int m, const double* coeffRe, const double* coeffIm,
                       double* ringData) {
  sweeps().synthesis(t, m, coeffRe, coeffIm, ringData);
}

void spectraToRingData(const SpectraBlock& block, const double* weight, double* ringData) {
  sweeps().toRingData(block, weight, ringData);
}

void ringDataToSpectra(const SpectraBlock& block, const double* ringData) {
  sweeps().toSpectra(block, ringData);
}

const char* legendreSweepKind() { return sweeps().kind; }

std::vector<std::string> runnableLegendreSweeps() {
  std::vector<std::string> kinds;
  for (const SweepSet& s : runnableSweeps()) kinds.push_back(s.kind);
  return kinds;
}

bool useLegendreSweep(const std::string& kind) {
  for (const SweepSet& s : runnableSweeps()) {
    if (kind == s.kind) {
      sweeps() = s;
      return true;
    }
  }
  return false;
}

}  // namespace Tessary
