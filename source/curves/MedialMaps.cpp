// Medial curve: per-vertex GOF and thickness maps and the thickness
// normalisations by the tube's profile.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "curves/MedialCurve.h"

namespace Tessary {

namespace {

std::vector<Point> curvePoints(const MedialCurve& curve) {
  const int n = curve.curvePointCount();
  std::vector<Point> P(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) P[k] = curve.curvePoint(k);
  return P;
}

// The nearest point of a polyline to given points: the first of the
// nearest samples (distances compared in single precision, so that equally
// near samples tie), then any segment interior strictly nearer than the
// best so far, in segment order.
//
// Balls round runs of kRun samples (with the next sample, so that they hold
// the run's segments too) let it pass over runs that cannot change the
// result, every test being a strict improvement on the running best.
class NearestOnCurve {
 public:
  explicit NearestOnCurve(const std::vector<Point>& P)
      : P_(P), n_(static_cast<int>(P.size())), last_(static_cast<float>(n_ - 1)) {
    const int runs = (n_ + kRun - 1) / kRun;
    centre_.resize(static_cast<std::size_t>(runs));
    radius_.resize(static_cast<std::size_t>(runs));
    away_.resize(static_cast<std::size_t>(runs));
    for (int r = 0; r < runs; ++r) {
      const int first = r * kRun, end = std::min(n_ - 1, first + kRun);
      Point lo = P[first], hi = P[first];
      for (int k = first; k <= end; ++k) {
        lo = Point(std::min(lo.x, P[k].x), std::min(lo.y, P[k].y), std::min(lo.z, P[k].z));
        hi = Point(std::max(hi.x, P[k].x), std::max(hi.y, P[k].y), std::max(hi.z, P[k].z));
      }
      centre_[r] = (lo + hi) * 0.5;
      double most = 0.0;
      for (int k = first; k <= end; ++k) most = std::max(most, (P[k] - centre_[r]).norm());
      // Room for the rounding of the distances compared against it.
      radius_[r] = most * (1.0 + 1e-9) + 1e-12 * centre_[r].norm();
    }
  }

  void find(const Point& v, float& gof, float& thickness) {
    const int runs = static_cast<int>(centre_.size());
    int nearestRun = 0;
    for (int r = 0; r < runs; ++r) {
      const Point e = v - centre_[r];
      away_[r] = e * e;
      if (away_[r] < away_[nearestRun]) nearestRun = r;
    }
    // Samples: start from the run nearest the vertex, then visit every run
    // that may hold a nearer sample.
    float best = static_cast<float>((v - P_[0]).norm());
    int bestIndex = 0;
    auto scanSamples = [&](int r) {
      const int end = std::min(n_, (r + 1) * kRun);
      // A sample this far (squared) cannot reach `best` even rounded.
      const double beyond = static_cast<double>(best) * best * (1.0 + 1e-6);
      for (int k = r * kRun; k < end; ++k) {
        const Point e = v - P_[k];
        const double e2 = e * e;
        if (e2 > beyond) continue;
        const float d = static_cast<float>(std::sqrt(e2));
        if (d < best || (d == best && k < bestIndex)) {
          best = d;
          bestIndex = k;
        }
      }
    };
    scanSamples(nearestRun);
    for (int r = 0; r < runs; ++r)
      if (r != nearestRun && mayBeat(r, best)) scanSamples(r);
    gof = bestIndex > 0 ? static_cast<float>(bestIndex) / last_ : 0.0f;
    thickness = best;
    // Segments, in order: a later one wins only when strictly nearer than
    // the best so far, as rounded to single precision.
    for (int r = 0; r < runs; ++r) {
      if (!mayBeat(r, thickness)) continue;
      const int end = std::min(n_ - 1, (r + 1) * kRun);
      for (int k = r * kRun; k < end; ++k) {
        const Point s = P_[k + 1] - P_[k], w = v - P_[k];
        const double ws = w * s;
        // The foot lies before the segment's start.
        if (!(ws > 0.0)) continue;
        const float t = static_cast<float>(ws / (s * s));
        if (!(t > 0.0f && t < 1.0f)) continue;
        const Point foot = w - s * t;
        const double e2 = foot * foot;
        if (e2 > static_cast<double>(thickness) * thickness * (1.0 + 1e-6)) continue;
        const double e = std::sqrt(e2);
        if (e < thickness) {
          gof = (static_cast<float>(k) + t) / last_;
          thickness = static_cast<float>(e);
        }
      }
    }
  }

 private:
  static constexpr int kRun = 8;
  const std::vector<Point>& P_;
  const int n_;
  const float last_;
  std::vector<Point> centre_;
  std::vector<double> radius_, away_;

  // Whether run r may hold a distance below `best`.
  bool mayBeat(int r, double best) const {
    const double reach = (best + radius_[r]) * (1.0 + 1e-6);
    return away_[r] <= reach * reach;
  }
};

}  // namespace

void MedialCurve::surf_function2(float* gof, float* thickness, Solid* mesh) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::surf_function2: the curve has no points");
  // The normalisations index the maps by m_surface's vertices.
  if ((m_normalize_thickness || m_normalize_thickness2) && mesh != m_surface)
    throw std::invalid_argument(
        "MedialCurve::surf_function2: thickness normalisation of a mesh other than the surface");
  const std::vector<Point> P = curvePoints(*this);
  NearestOnCurve nearest(P);
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i)
    nearest.find(it.value()->point, gof[i], thickness[i]);
  if (m_normalize_thickness || m_normalize_thickness2) normalize_thickness(gof, thickness);
}

void MedialCurve::capMaps(const SurfaceTables& t, float* gof, float* thickness) {
  const int n = curvePointCount();
  if (n < 3 || m_normalize_thickness || m_normalize_thickness2 ||
      t.positions.size() != static_cast<std::size_t>(m_surface->numVertices())) {
    surf_function2(gof, thickness);
    return;
  }
  const std::vector<Point> P = curvePoints(*this);
  NearestOnCurve nearest(P);
  const std::size_t V = t.positions.size();
  const double last = n - 1;
  // How near an end a vertex's nearest point lies when its GOF is within
  // 1e-6 of 0 or 1: along the end segment, a little over 1e-6 (n - 1) of it.
  const double reach0 = 2e-6 * last * (P[1] - P[0]).norm();
  const double reach1 = 2e-6 * last * (P[n - 1] - P[n - 2]).norm();
  for (std::size_t first = 0; first < V; first += kBlock) {
    const std::size_t end = std::min(V, first + kBlock);
    const double* box = &t.vertexBoxes[7 * (first / kBlock)];
    const Point centre(box[0], box[1], box[2]);
    int m = 0;
    for (int k = 1; k < n; ++k)
      if ((centre - P[k]) * (centre - P[k]) < (centre - P[m]) * (centre - P[m])) m = k;
    for (std::size_t v = first; v < end; ++v) {
      // Sample m lies within `most`; if both ends lie farther than that, the
      // vertex's nearest point is not at an end.
      const Point& p = t.positions[v];
      const double most = (p - P[m]).norm() * (1.0 + 1e-6);
      const double toStart = (p - P[0]).norm() * (1.0 - 1e-9) - reach0;
      const double toEnd = (p - P[n - 1]).norm() * (1.0 - 1e-9) - reach1;
      if (toStart > most && toEnd > most) {
        gof[v] = 0.5f;
        thickness[v] = 0.0f;
      } else {
        nearest.find(p, gof[v], thickness[v]);
      }
    }
  }
  std::printf("returning from surf function\n");
}

void MedialCurve::surf_function2(float* gof, float* thickness) {
  surf_function2(gof, thickness, m_surface);
  std::printf("returning from surf function\n");
}

void MedialCurve::surf_function(float* gof, float* thickness) {
  const int n = curvePointCount();
  if (n < 1) throw std::out_of_range("MedialCurve::surf_function: the curve has no points");
  const std::vector<Point> P = curvePoints(*this);
  // Does v project onto the segment from P[D] to P[D] + f? Both tests in
  // single precision; a zero-length segment holds no projection.
  auto onSegment = [](const Point& f, const Point& v, const Point& from, const Point& to) {
    if (!(f * f > 0.0)) return false;
    return static_cast<float>(f * (v - from)) >= 0.0f && static_cast<float>(f * (v - to)) <= 0.0f;
  };
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(m_surface->vertices); !it.end(); ++it, ++i) {
    const Point& v = it.value()->point;
    int D = 0;
    float best = static_cast<float>((v - P[0]).norm());
    for (int k = 0; k < n; ++k) {
      const float d = static_cast<float>((v - P[k]).norm());
      if (d < best) {
        best = d;
        D = k;
      }
    }
    double parameter = D;
    bool found = false;
    if (D < n - 1) {
      const Point f = P[D + 1] - P[D];
      if (onSegment(f, v, P[D], P[D + 1])) {
        const Point q = P[D] + f * ((f * (v - P[D])) / (f * f));
        parameter = D + (q - P[D]).norm() / f.norm();
        found = true;
      }
    }
    if (!found && D > 0) {
      const Point b = P[D - 1] - P[D];
      if (onSegment(b, v, P[D], P[D - 1])) {
        const Point q = P[D] + b * ((b * (v - P[D])) / (b * b));
        parameter = D - (q - P[D]).norm() / b.norm();
      }
    }
    // A one-point curve has no parameter range: every vertex is at its start.
    gof[i] = n > 1 ? static_cast<float>(parameter / (n - 1)) : 0.0f;
    const double x = static_cast<double>(n - 1) * gof[i];
    const int lo = std::min(std::max(static_cast<int>(std::floor(x)), 0), n - 1);
    const int hi = std::min(std::max(static_cast<int>(std::ceil(x)), 0), n - 1);
    const Point c = P[lo] + (P[hi] - P[lo]) * (x - lo);
    thickness[i] = static_cast<float>((c - v).norm());
  }
}

void MedialCurve::normalize_thickness(float* gof, float* thickness) {
  constexpr int kLevels = 256;
  std::vector<float> P(kLevels, 0.0f);
  std::vector<Point> R(kLevels);
  average_thickness(kLevels / 2, gof, P.data(), R.data(), false);
  float M = 0.0f;
  for (int k = 1; k <= kLevels - 2; ++k) M += P[k];
  M /= static_cast<float>(kLevels - 2);

  // Profile entry k lies at GOF k / 256; the first two and the last two of
  // the 256 steps between 0 and 1 are the ends, whose thickness the curve's
  // resolution leaves unmeasured.
  const int V = m_surface->numVertices();
  for (int j = 0; j < V; ++j) {
    const float e = 256.0f * gof[j];
    const bool inRange = std::isfinite(e) && e >= 0.0f && e <= 256.0f;
    const int lo = inRange ? static_cast<int>(std::floor(e)) : 0;
    const int hi = inRange ? static_cast<int>(std::ceil(e)) : 0;
    const bool end = !inRange || lo < 2 || hi > 254;
    float T = 0.0f, mn = 0.0f, mx = 0.0f;
    if (!end) {
      const float delta = static_cast<float>(hi) - e;
      T = delta * P[lo] + (1.0f - delta) * P[hi];
      mn = static_cast<float>(delta * R[lo].x + (1.0f - delta) * R[hi].x);
      mx = static_cast<float>(delta * R[lo].y + (1.0f - delta) * R[hi].y);
    }
    if (m_normalize_thickness) {
      if (end) {
        thickness[j] = 1.0f;
      } else {
        // A hundredth of the mean thickness bounds the divisor where a loop
        // went untraced (0) or pinches; a profile of zeros gives 0.
        const float scale = std::max(T, 0.01f * M);
        thickness[j] = scale > 0.0f ? thickness[j] / scale : 0.0f;
      }
    }
    if (m_normalize_thickness2) {
      if (end) {
        thickness[j] = 0.5f;
      } else {
        if (std::fabs(mn - mx) < 0.0001f) mx += 0.0001f;
        const float t = (thickness[j] - mn) / (mx - mn);
        thickness[j] = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
      }
    }
  }
}

}  // namespace Tessary
