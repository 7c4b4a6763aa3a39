#include "spheremap/GridResampling.h"

#include <array>
#include <cstddef>
#include <stdexcept>

namespace Tessary {

namespace {

// Where a coarse index falls among the fine samples: fine index `base` plus
// the fraction num / den, kept as integers so that a coincident point is
// found exactly.
struct Place {
  long base;
  long num, den;
};

// floor(a / b) and the remainder in [0, b) for b > 0.
Place placeOf(long a, long b) {
  long q = a / b, r = a % b;
  if (r < 0) {
    --q;
    r += b;
  }
  return {q, r, b};
}

// Lagrange weights of the nodes -1, 0, 1, 2 at t in [0, 1); at t = 0 they
// are exactly (0, 1, 0, 0).
std::array<double, 4> cubicWeights(const Place& p) {
  if (p.num == 0) return {0.0, 1.0, 0.0, 0.0};
  const double t = static_cast<double>(p.num) / static_cast<double>(p.den);
  return {-t * (t - 1.0) * (t - 2.0) / 6.0, (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0,
          -(t + 1.0) * t * (t - 2.0) / 2.0, (t + 1.0) * t * (t - 1.0) / 6.0};
}

}  // namespace

std::vector<Point> resampleRegularGrid(const std::vector<Point>& fine, int bw1, int bw2) {
  if (bw1 < 1 || bw2 < 1) throw std::invalid_argument("resampleRegularGrid: bandwidth below 1");
  const long n1 = 2L * bw1, n2 = 2L * bw2;
  if (fine.size() < static_cast<std::size_t>(n1 * n1))
    throw std::invalid_argument("resampleRegularGrid: fewer samples than the grid has");

  // Ring r and column c of the fine grid, rings past a pole continued on
  // the other side of it.
  auto at = [&](long r, long c) -> const Point& {
    if (r < 0) {
      r = -1 - r;
      c += bw1;
    } else if (r >= n1) {
      r = 2 * n1 - 1 - r;
      c += bw1;
    }
    c %= n1;
    if (c < 0) c += n1;
    return fine[static_cast<std::size_t>(r * n1 + c)];
  };

  std::vector<Point> out(static_cast<std::size_t>(n2 * n2));
  for (long j = 0; j < n2; ++j) {
    // Colatitude pi (2j + 1) / (4 bw2) is fine ring ((2j + 1) bw1 / bw2 - 1) / 2.
    const Place ring = placeOf((2 * j + 1) * bw1 - bw2, 2L * bw2);
    const std::array<double, 4> wr = cubicWeights(ring);
    for (long k = 0; k < n2; ++k) {
      // Longitude pi k / bw2 is fine column k bw1 / bw2.
      const Place column = placeOf(k * bw1, bw2);
      const std::array<double, 4> wc = cubicWeights(column);
      Point sum;
      for (int a = 0; a < 4; ++a) {
        if (wr[a] == 0.0) continue;
        Point along;
        for (int b = 0; b < 4; ++b)
          if (wc[b] != 0.0) along += at(ring.base - 1 + a, column.base - 1 + b) * wc[b];
        sum += along * wr[a];
      }
      out[static_cast<std::size_t>(j * n2 + k)] = sum;
    }
  }
  return out;
}

}  // namespace Tessary
