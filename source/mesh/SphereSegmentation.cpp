#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Vector4.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Crossing parameters are accepted in [-2^-23, 1).
constexpr double kParameterSlack = 1.1920928955078125e-7;

struct Crossing {
  Point point;  // on the meridian
  int segment;  // meridian segment m
  int curve;    // curve segment q
};

// Where the meridian segment P0 + t D comes closest to the curve segment
// C + s E, when that is a crossing: both parameters in range, the two lines
// close enough, and not parallel.
bool crossMeridian(const Point& p0, const Point& d, const Point& c, const Point& e, Point& at) {
  const double b = d * e;
  const double a = d * d;
  const double cc = e * e;
  const double den = b * b - a * cc;
  if (std::fabs(den) / (b * b) < 1e-4) return false;
  const double s = (b * (d * (p0 - c)) + a * ((c - p0) * e)) / den;
  const double t = (d * (c - p0) + b * s) / a;
  if (!(s >= -kParameterSlack && s < 1.0)) return false;
  if (!(t >= -kParameterSlack && t < 1.0)) return false;
  const Point pc = c + e * s;
  const Point pd = p0 + d * t;
  if (!((pc - pd).norm() < 3.0 * d.norm())) return false;
  at = pd;
  return true;
}

}  // namespace

void Solid::segment_regular_by_curve(int bw, Point* curve, int n, float* labels, bool fill) {
  if (bw < 2 || bw > 16383) {
    std::printf("segment_regular_by_curve: bandwidth %d is %s\n", bw,
                bw < 2 ? "below 2" : "too large");
    return;
  }
  const int rings = 2 * bw;
  const int samples = rings * rings;
  const int southLabel = samples;
  const int northLabel = samples + 1;
  labels[southLabel] = 0.0f;

  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  sphere.close_boundaries(false);
  close_boundaries(false);

  // The curve carried onto the unit sphere through its mesh locations.
  std::vector<Point> carried(static_cast<size_t>(n > 0 ? n : 0));
  for (int j = 0; j < n; ++j)
    carried[j] = sphere.apply_coords(project_point(curve[j], false), nullptr);

  std::vector<Point> grid(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) grid[i] = sphere.idVertex(i + 1)->point;
  const Point south(0.0, 0.0, -1.0), north(0.0, 0.0, 1.0);
  auto startOf = [&](int m, int k) { return m == 0 ? southLabel : (m - 1) * rings + k; };
  auto endOf = [&](int m, int k) { return m == rings ? northLabel : m * rings + k; };

  const double duplicateRadius = (M_PI / 4.0) / (4.0 * bw);
  std::vector<std::vector<Crossing>> found(static_cast<size_t>(rings));
  int evenColumns = 0, oddColumns = 0;
  for (int k = 0; k < rings; ++k) {
    std::vector<Crossing>& list = found[k];
    for (int m = 0; m <= rings; ++m) {
      const Point p0 = m == 0 ? south : grid[(m - 1) * rings + k];
      const Point p1 = m == rings ? north : grid[m * rings + k];
      const Point d = p1 - p0;
      int count = 0;
      for (int q = 0; q < n; ++q) {
        const Point& c = carried[q];
        const Point e = carried[(q + 1) % n] - c;
        Point at;
        if (!crossMeridian(p0, d, c, e, at)) continue;
        bool duplicate = false;
        for (const Crossing& x : list) {
          if (x.curve == q || x.curve == (q + 1) % n || (x.point - at).norm() < duplicateRadius) {
            duplicate = true;
            break;
          }
        }
        if (duplicate) continue;
        list.push_back({at, m, q});
        ++count;
      }
      const float start = labels[startOf(m, k)];
      labels[endOf(m, k)] = (count % 2) ? 1.0f - start : start;
    }
    if (list.size() % 2)
      ++oddColumns;
    else
      ++evenColumns;
  }

  // Columns whose parity disagrees with the majority lose the later of their
  // two closest crossings (or their only one) and are labelled again.
  for (int k = 0; k < rings; ++k) {
    std::vector<Crossing>& list = found[k];
    const bool odd = list.size() % 2 != 0;
    const bool repair =
        (evenColumns > oddColumns && odd) || (oddColumns > evenColumns && !odd && !list.empty());
    if (!repair) continue;
    if (list.size() == 1) {
      list.clear();
    } else {
      double closest = 2.0;
      size_t drop = 0;
      for (size_t r = 1; r < list.size(); ++r) {
        const double gap = (list[r].point - list[r - 1].point).norm();
        if (gap < closest) {
          closest = gap;
          drop = r;
        }
      }
      list.erase(list.begin() + static_cast<long>(drop));
    }
    for (int m = 0; m <= rings; ++m) {
      int count = 0;
      for (const Crossing& x : list) count += (x.segment == m) ? 1 : 0;
      const float start = labels[startOf(m, k)];
      labels[endOf(m, k)] = (count % 2) ? 1.0f - start : start;
    }
  }

  reset_id2s();
  if (!fill) return;

  // Widen the region across long edges: a vertex outside it, next to it, with
  // an edge more than four times the mean length of the rim's outward edges.
  const int entries = samples + 2;
  auto slot = [entries](const Vertex* v) {
    return (v->id2 >= 1 && v->id2 <= entries) ? v->id2 - 1 : -1;
  };
  std::vector<char> marked(static_cast<size_t>(entries), 0);
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int i = slot(v);
    if (i < 0 || labels[i] != 1.0f) continue;
    for (VertexVertexIterator w(v); !w.end(); ++w) {
      const int j = slot(w.value());
      if (j >= 0 && labels[j] == 0.0f) marked[j] = 1;
    }
  }
  double total = 0.0;
  int edgesOut = 0;
  std::vector<Vertex*> rim;
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int i = slot(v);
    if (i < 0 || !marked[i]) continue;
    rim.push_back(v);
    for (VertexVertexIterator w(v); !w.end(); ++w) {
      const int j = slot(w.value());
      if (j < 0 || labels[j] != 0.0f) continue;
      total += (w.value()->point - v->point).norm();
      ++edgesOut;
    }
  }
  if (edgesOut == 0) return;
  const double limit = 4.0 * (total / edgesOut);
  std::vector<float> widened(labels, labels + entries);
  for (Vertex* v : rim) {
    for (VertexVertexIterator w(v); !w.end(); ++w) {
      if ((w.value()->point - v->point).norm() > limit) {
        widened[slot(v)] = 1.0f;
        break;
      }
    }
  }
  std::copy(widened.begin(), widened.end(), labels);
}

}  // namespace Tessary
