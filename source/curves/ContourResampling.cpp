// Arc-length resampling, long-axis cutting, bending-energy and averaging
// smoothing and the interpolation of contours between levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/RunEnd.h"
#include "curves/ucfmesh.h"

namespace Tessary {

namespace {

// One contour's coordinates, read-only.
struct ContourView {
  const float* x;
  const float* y;
  const float* z;
  int n;
  Point at(int i) const { return Point(x[i], y[i], z[i]); }
};

ContourView viewOf(const ucfmesh& set, int level, int contour) {
  return ContourView{set.x_data[level][contour].data(), set.y_data[level][contour].data(),
                     set.z_data[level][contour].data(), set.point_num[level][contour]};
}

struct Coords {
  std::vector<float> x, y, z;
  explicit Coords(size_t n = 0) : x(n), y(n), z(n) {}
  void set(size_t i, const Point& p) {
    x[i] = static_cast<float>(p.x);
    y[i] = static_cast<float>(p.y);
    z[i] = static_cast<float>(p.z);
  }
  Point at(size_t i) const { return Point(x[i], y[i], z[i]); }
  size_t size() const { return x.size(); }
};

// p + (q - p) (u - a) / (b - a) per component, in double.
Point along(const Point& p, const Point& q, double u, double a, double b) {
  return Point(p.x + (q.x - p.x) * (u - a) / (b - a), p.y + (q.y - p.y) * (u - a) / (b - a),
               p.z + (q.z - p.z) * (u - a) / (b - a));
}

// a + (b - a) (u - lo) / (hi - lo), in double.
float alongValue(float a, float b, double u, double lo, double hi) {
  return static_cast<float>(a + (static_cast<double>(b) - a) * (u - lo) / (hi - lo));
}

// The contour at m points evenly spaced in arc length, both ends kept. With a
// companion (a second contour of at least as many points), the companion's
// point at the parameter of every new interior point is appended to `out`.
// With `values` (one per point of the contour), the value at the parameter of
// every new point, ends included, is appended to `newValues`.
// A contour without length has no arc-length parameter: its new points are
// copies of its old ones (index scaled), so nothing turns into 0/0.
Coords resampleContour(const ContourView& p, int m, const ContourView* companion,
                       std::vector<Point>* out, const float* values = nullptr,
                       std::vector<float>* newValues = nullptr) {
  const int n = p.n;
  if (m <= 0 || n <= 0) return Coords();
  Coords result(static_cast<size_t>(m));
  const bool carry = values != nullptr && newValues != nullptr;
  std::vector<float> v(carry ? static_cast<size_t>(m) : 0);
  if (carry) {
    v[0] = values[0];
    v[static_cast<size_t>(m - 1)] = values[n - 1];
  }

  std::vector<float> cumulative(static_cast<size_t>(n > 1 ? n - 1 : 0));
  float running = 0.0f;
  for (int k = 0; k + 1 < n; ++k) {
    running = static_cast<float>(running + (p.at(k + 1) - p.at(k)).norm());
    cumulative[k] = running;
  }
  const float total = n > 1 ? cumulative[n - 2] : 0.0f;
  const bool degenerate = !(total > 0.0f) || !std::isfinite(total);

  result.set(0, p.at(0));
  result.set(static_cast<size_t>(m - 1), p.at(n - 1));
  int g = 0;
  for (int j = 1; j + 1 < m; ++j) {
    if (degenerate) {
      const int k =
          static_cast<int>((static_cast<long long>(j) * (n - 1) * 2 + (m - 1)) / (2LL * (m - 1)));
      result.set(static_cast<size_t>(j), p.at(k));
      if (carry) v[static_cast<size_t>(j)] = values[k];
      if (companion) out->push_back(companion->at(k));
      continue;
    }
    const float u = static_cast<float>(j) / static_cast<float>(m - 1);
    float a = 0.0f, b = 0.0f;
    for (; g + 1 < n; ++g) {
      a = g == 0 ? 0.0f : cumulative[g - 1] / total;
      b = cumulative[g] / total;
      if (a < u && u <= b) break;
    }
    if (g + 1 >= n) {
      // Rounding left u beyond the last segment: the contour's end.
      g = n - 2;
      result.set(static_cast<size_t>(j), p.at(n - 1));
      if (carry) v[static_cast<size_t>(j)] = values[n - 1];
      if (companion) out->push_back(companion->at(n - 1));
      continue;
    }
    result.set(static_cast<size_t>(j), along(p.at(g), p.at(g + 1), u, a, b));
    if (carry) v[static_cast<size_t>(j)] = alongValue(values[g], values[g + 1], u, a, b);
    if (companion) out->push_back(along(companion->at(g), companion->at(g + 1), u, a, b));
  }
  if (carry) newValues->insert(newValues->end(), v.begin(), v.end());
  return result;
}

// floor(n * factor), the product in single precision; 0 for a negative or
// undefined product.
int scaledCount(int n, float factor) {
  const float product = static_cast<float>(n) * factor;
  if (!(product >= 0.0f)) return 0;
  if (product >= 2147483648.0f) throw std::out_of_range("resample: point count out of range");
  return static_cast<int>(std::floor(product));
}

// Gradient of sum |p[i-1] - 2 p[i] + p[i+1]|^2, per component, each value
// formed in two partial sums (the terms up to the point itself, stored as a
// float, then the terms after it).
void bendingGradient(const std::vector<float>& v, std::vector<float>& d) {
  const int n = static_cast<int>(v.size());
  const auto P = [&v](int i) { return static_cast<double>(v[i]); };
  for (int i = 0; i < n; ++i) {
    float first;
    double second;
    if (i == 0) {
      first = static_cast<float>(2 * P(0));
      second = -4 * P(1) + 2 * P(2);
    } else if (i == 1) {
      first = static_cast<float>(-4 * P(0) + 10 * P(1));
      second = -8 * P(2) + 2 * P(3);
    } else if (i == n - 2) {
      first = static_cast<float>(2 * P(n - 4) - 8 * P(n - 3) + 10 * P(n - 2));
      second = -4 * P(n - 1);
    } else if (i == n - 1) {
      first = static_cast<float>(2 * P(n - 3) - 4 * P(n - 2) + 2 * P(n - 1));
      second = 0.0;
    } else {
      first = static_cast<float>(2 * P(i - 2) - 8 * P(i - 1) + 12 * P(i));
      second = -8 * P(i + 1) + 2 * P(i + 2);
    }
    d[i] = static_cast<float>(first + second);
  }
}

// Gradient descent on the bending energy of one contour (at least 4 points;
// shorter contours are left as they are). An iteration whose largest
// derivative is 0 has no scale and is skipped.
void smoothContour(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                   int iterations, double step, CurveEnds ends) {
  const int n = static_cast<int>(x.size());
  if (n < 4) return;
  std::vector<float> dx(x.size()), dy(x.size()), dz(x.size());
  const int s = ends == CurveEnds::Fixed ? 1 : 0;
  const int e = ends == CurveEnds::Fixed ? n - 1 : n;
  for (int it = 0; it < iterations; ++it) {
    bendingGradient(x, dx);
    bendingGradient(y, dy);
    bendingGradient(z, dz);
    double largest = 0.0;
    for (int i = s; i < e; ++i) {
      const double m = Point(dx[i], dy[i], dz[i]).norm();
      if (m > largest) largest = m;
    }
    double length = 0.0;
    for (int i = s; i < e - 1; ++i)
      length += Point(x[i] - static_cast<double>(x[i + 1]), y[i] - static_cast<double>(y[i + 1]),
                      z[i] - static_cast<double>(z[i + 1]))
                    .norm();
    const double scale = length / (e - s - 1) / largest * step;
    if (!(largest > 0.0) || !std::isfinite(scale)) continue;
    for (int i = s; i < e; ++i) {
      x[i] = static_cast<float>(x[i] - scale * dx[i]);
      y[i] = static_cast<float>(y[i] - scale * dy[i]);
      z[i] = static_cast<float>(z[i] - scale * dz[i]);
    }
  }
}

// Smoothing by neighbour averaging of one open contour: each step replaces
// every point by p + (step / 4)(p[i-1] - 2 p + p[i+1]), the average of its
// two segments' midpoints at step 1. The weights (step/4, 1 - step/2,
// step/4) are those of two corner cuts in a row for step in (0, 1], each of
// which puts every point on a segment of the polygon before it, so a step
// lengthens no curve and adds no turning. Fixed ends stay; a free end sees
// its neighbour on both sides (the curve mirrored at it), so it moves
// towards it by step / 2 of their segment. Contours of fewer than three
// points are left as they are. The steps run in double precision and the
// result is stored once.
void averageContour(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, int steps,
                    double step, CurveEnds ends) {
  const std::size_t n = x.size();
  if (n < 3 || steps <= 0) return;
  std::vector<Point> p(n), q(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = Point(x[i], y[i], z[i]);
  const double w = step / 4.0;
  for (int it = 0; it < steps; ++it) {
    for (std::size_t i = 1; i + 1 < n; ++i) q[i] = p[i] + (p[i - 1] - p[i] * 2.0 + p[i + 1]) * w;
    if (ends == CurveEnds::Fixed) {
      q[0] = p[0];
      q[n - 1] = p[n - 1];
    } else {
      q[0] = p[0] + (p[1] - p[0]) * (2.0 * w);
      q[n - 1] = p[n - 1] + (p[n - 2] - p[n - 1]) * (2.0 * w);
    }
    std::swap(p, q);
  }
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(p[i].x);
    y[i] = static_cast<float>(p[i].y);
    z[i] = static_cast<float>(p[i].z);
  }
}

}  // namespace

void ucfmesh::resample(float factor) {
  const std::vector<float> values = attributeValues();
  const bool carry = has_attribute && attribute != nullptr;
  std::vector<float> newValues;
  size_t offset = 0;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c) {
      const ContourView view = viewOf(*this, l, c);
      Coords r = resampleContour(view, scaledCount(view.n, factor), nullptr, nullptr,
                                 carry ? values.data() + offset : nullptr, &newValues);
      offset += static_cast<size_t>(view.n);
      replaceContour(l, c, std::move(r.x), std::move(r.y), std::move(r.z));
    }
  recountPoints();
  if (carry) take_attribute(std::move(newValues));
}

void ucfmesh::resample(const ucfmesh& target) {
  const std::vector<float> values = attributeValues();
  const bool carry = has_attribute && attribute != nullptr;
  std::vector<float> newValues;
  size_t offset = 0;
  total_points = 0;
  if (levels != target.levels)
    Tessary::refuseInput(
        "error in resample: target ucf and resampled ucf have unequal level "
        "numbers: %d in the target, %d resampled\n",
        target.levels, levels);
  for (int l = 0; l < levels; ++l) {
    if (contour_num[l] != target.contour_num[l])
      Tessary::refuseInput(
          "error in resample: target ucf and resampled ucf have unequal curve nmber at level "
          "%i: %d in the target, %d resampled\n",
          l, target.contour_num[l], contour_num[l]);
    for (int c = 0; c < contour_num[l]; ++c) {
      Coords r = resampleContour(viewOf(*this, l, c), target.point_num[l][c], nullptr, nullptr,
                                 carry ? values.data() + offset : nullptr, &newValues);
      offset += static_cast<size_t>(point_num[l][c]);
      replaceContour(l, c, std::move(r.x), std::move(r.y), std::move(r.z));
    }
  }
  recountPoints();
  if (carry) take_attribute(std::move(newValues));
}

void ucfmesh::resample(float factor, const ucfmesh& companion, std::vector<Point>& out) {
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      if (l >= companion.levels || c >= companion.contour_num[l] ||
          companion.point_num[l][c] < point_num[l][c])
        throw std::out_of_range("resample: the companion lacks points of contour " +
                                std::to_string(c) + " of level " + std::to_string(l));
  const std::vector<float> values = attributeValues();
  const bool carry = has_attribute && attribute != nullptr;
  std::vector<float> newValues;
  size_t offset = 0;
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c) {
      const ContourView view = viewOf(*this, l, c);
      const ContourView other = viewOf(companion, l, c);
      Coords r = resampleContour(view, scaledCount(view.n, factor), &other, &out,
                                 carry ? values.data() + offset : nullptr, &newValues);
      offset += static_cast<size_t>(view.n);
      replaceContour(l, c, std::move(r.x), std::move(r.y), std::move(r.z));
    }
  recountPoints();
  if (carry) take_attribute(std::move(newValues));
}

void ucfmesh::resample_level_by_long_axis(Point axis, int n, int level, int contour,
                                          ucfmesh& out) const {
  checkContour(level, contour, "resample_level_by_long_axis");
  const ContourView p = viewOf(*this, level, contour);
  const int g = p.n;
  const Point c = centroid(level, contour);
  const Point& d = axis;
  const double A = d * d;

  int iPos = -1, iNeg = -1;
  double sPos = 0.0, sNeg = 0.0, uPos = 0.0, uNeg = 0.0;
  for (int i = 0; i < g; ++i) {
    const Point pi = p.at(i);
    const Point e = p.at((i + 1) % g) - pi;
    const Point w = c - pi;
    const double B = e * e, G = e * d;
    const double J = A * B - G * G;
    if (!(J > 0.0)) continue;
    const double ew = e * w, dw = d * w;
    const double s = (A * ew - dw * G) / J;
    const double t = (ew * G - B * dw) / J;
    if (!(s > -0.05 && s <= 1.05)) continue;
    const double U = (pi + e * s - c).norm();
    if (t > 0.0 && U > uPos) {
      uPos = U;
      iPos = i;
      sPos = s;
    } else if (t < 0.0 && U > uNeg) {
      uNeg = U;
      iNeg = i;
      sNeg = s;
    }
  }
  if (iPos < 0 || iNeg < 0)
    throw std::domain_error("the long axis does not cross contour " + std::to_string(contour) +
                            " of level " + std::to_string(level) +
                            " on both sides of its centroid");

  const auto crossing = [&](int i, double s) {
    const Point a = p.at(i);
    return a + (p.at((i + 1) % g) - a) * s;
  };
  // The attribute goes round with the points; a crossing takes the value
  // between its segment's ends.
  const float* values = attributeOf(level, contour);
  std::vector<float> cutValues;
  const auto valueAt = [&](int i) { cutValues.push_back(values[i % g]); };
  const auto valueCrossing = [&](int i, double s) {
    cutValues.push_back(alongValue(values[i], values[(i + 1) % g], s, 0.0, 1.0));
  };
  Coords cut(static_cast<size_t>(g) + 2);
  const int k = ((iPos - iNeg) % g + g) % g;
  size_t r = 0;
  for (int j = 1; j <= k; ++j) {
    cut.set(r++, p.at((iNeg + j) % g));
    if (values) valueAt(iNeg + j);
  }
  cut.set(r++, crossing(iPos, sPos));
  if (values) valueCrossing(iPos, sPos);
  for (int j = 1; j <= g - k; ++j) {
    cut.set(r++, p.at((iPos + j) % g));
    if (values) valueAt(iPos + j);
  }
  cut.set(r++, crossing(iNeg, sNeg));
  if (values) valueCrossing(iNeg, sNeg);

  // The cut curve goes to exactly n points: a resampling factor of
  // n / (g + 2) rounds to one point fewer for some large contours.
  const ContourView view{cut.x.data(), cut.y.data(), cut.z.data(), g + 2};
  std::vector<float> newValues;
  Coords resampled =
      resampleContour(view, n, nullptr, nullptr, values ? cutValues.data() : nullptr, &newValues);
  out.initialize_line(g + 2, Point(), Point());
  out.replaceContour(0, 0, std::move(resampled.x), std::move(resampled.y), std::move(resampled.z));
  out.recountPoints();
  if (values) out.take_attribute(std::move(newValues));
}

void ucfmesh::smoothing_derivs(ucfmesh& D) const {
  checkContour(0, 0, "smoothing_derivs");
  D.checkContour(0, 0, "smoothing_derivs");
  const size_t n = x_data[0][0].size();
  if (n < 4) throw std::out_of_range("smoothing_derivs: a curve of fewer than 4 points");
  if (D.x_data[0][0].size() != n)
    throw std::out_of_range("smoothing_derivs: the gradient curve has another point count");
  bendingGradient(x_data[0][0], D.x_data[0][0]);
  bendingGradient(y_data[0][0], D.y_data[0][0]);
  bendingGradient(z_data[0][0], D.z_data[0][0]);
}

void ucfmesh::smoothing_iters(int iterations, double step, CurveEnds ends) {
  if (levels < 1 || contour_num[0] < 1) return;
  smoothContour(x_data[0][0], y_data[0][0], z_data[0][0], iterations, step, ends);
}

void ucfmesh::smooth_all_contours(int iterations, double step, CurveEnds ends) {
  for (int l = 0; l < levels; ++l)
    for (int c = 0; c < contour_num[l]; ++c)
      averageContour(x_data[l][c], y_data[l][c], z_data[l][c], iterations, step, ends);
}

void ucfmesh::interp_between_levels(ucfmesh& out, int steps, int smoothing) {
  if (steps < 1) throw std::out_of_range("interp_between_levels: steps below 1");
  if (levels < 1) throw std::out_of_range("interp_between_levels: a set without levels");
  for (int l = 0; l < levels; ++l)
    if (contour_num[l] < 1)
      throw std::out_of_range("interp_between_levels: level " + std::to_string(l) +
                              " holds no contour");

  const int n0 = point_num[0][0];
  out.initialize_line(n0, Point(), Point());
  out.x_data[0][0] = x_data[0][0];
  out.y_data[0][0] = y_data[0][0];
  out.z_data[0][0] = z_data[0][0];
  const bool carry = has_attribute && attribute != nullptr;
  if (carry) {
    const float* first = attributeOf(0, 0);
    out.take_attribute(std::vector<float>(first, first + n0));
  }

  int base = 0;
  for (int i = 0; i + 1 < levels; ++i) {
    // The long axis: the farthest pair of points, the first found on a tie.
    // Distances are symmetric, so the first such ordered pair has k < l.
    const ContourView p = viewOf(*this, i, 0);
    int bestK = 0, bestL = 0;
    double best = 0.0;
    for (int k = 0; k < p.n; ++k)
      for (int l = k + 1; l < p.n; ++l) {
        const double dist = (p.at(l) - p.at(k)).norm();
        if (dist > best) {
          best = dist;
          bestK = k;
          bestL = l;
        }
      }
    const Point axis = p.n > 0 ? p.at(bestL) - p.at(bestK) : Point();
    const int N = 3 * std::max(point_num[i][0], point_num[i + 1][0]);

    ucfmesh A, B;
    resample_level_by_long_axis(axis, N, i, 0, A);
    resample_level_by_long_axis(axis, N, i + 1, 0, B);
    const ContourView a = viewOf(A, 0, 0), b = viewOf(B, 0, 0);
    const float* va = A.attributeOf(0, 0);
    const float* vb = B.attributeOf(0, 0);
    for (int k = 1; k < steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      Coords C(static_cast<size_t>(N));
      std::vector<float> values(carry ? static_cast<size_t>(N) : 0);
      for (int j = 0; j < N; ++j) {
        const Point aj = a.at(j);
        C.set(static_cast<size_t>(j), aj + (b.at(j) - aj) * t);
        if (carry) values[static_cast<size_t>(j)] = alongValue(va[j], vb[j], t, 0.0, 1.0);
      }
      if (smoothing > 0) averageContour(C.x, C.y, C.z, smoothing, 1.0, CurveEnds::Free);
      out.add_contour(base + k, N, C.x.data(), C.y.data(), C.z.data(),
                      carry ? values.data() : nullptr);
    }
    out.add_contour(base + steps, point_num[i + 1][0], x_data[i + 1][0].data(),
                    y_data[i + 1][0].data(), z_data[i + 1][0].data(), attributeOf(i + 1, 0));
    base += steps;
  }
}

}  // namespace Tessary
