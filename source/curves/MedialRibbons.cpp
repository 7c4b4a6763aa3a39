// Medial curve: ribbons of surface edges by map level, level loops traced
// through the faces, the thickness and cross-section profiles along the curve
// and the curve rebuilt from the centroids of a map's level loops.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

#include "curves/MedialCurve.h"

namespace Tessary {

namespace {

// The per-vertex arrays of these operations are indexed by id2 - 1.
void requireRunningIndices(const Solid& mesh) {
  int k = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    if (it.value()->id2 != ++k)
      throw std::invalid_argument("MedialCurve: surface running indices are not 1..N in id order");
}

// g := (g - min) / (max - min) over the V values, max starting at 0 and min
// at 1; a map without spread (0/0) becomes 0.
void rescaleMap(float* map, int V) {
  float mx = 0.0f, mn = 1.0f;
  for (int i = 0; i < V; ++i) {
    if (map[i] > mx) mx = map[i];
    if (map[i] < mn) mn = map[i];
  }
  const float range = mx - mn;
  for (int i = 0; i < V; ++i) map[i] = range != 0.0f ? (map[i] - mn) / range : 0.0f;
}

// A double as an int for a message, clamped to the int range.
int clampedInt(double x) {
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// Resamples the curve to exactly m points at uniform arc length.
void resampleTo(ucfmesh& curve, int m) {
  ucfmesh target;
  target.initialize_line(m, Point(), Point());
  curve.resample(target);
}

// The loop the level loops of a map rescaled to [0, 1] close in on as the
// level falls to 0: the rim of the end region, the vertices at 0 (within
// 1e-4, the size of a nudge, for the rounding of a flat end moved or scaled)
// that have a neighbour outside it, in the order a walk through the faces
// along the rim meets them (a vertex once per edge that leaves the region).
// Traced from the first such edge in edge-tree order, into the face of the
// halfedge from its first vertex to its second, and closed on that edge
// again; the closing point repeats the first. A map without such an edge, or
// a rim that meets the boundary or does not close, prints "level loop 0
// skipped: ..." and returns false.
bool traceEndLoop(const Solid& surface, const float* map, std::vector<Point>& loop) {
  auto inside = [map](const Vertex* v) { return map[v->id2 - 1] <= 1e-4f; };
  auto leaves = [&](const HalfEdge* h) { return inside(h->source()) != inside(h->target()); };
  auto rim = [&](const HalfEdge* h) {
    return inside(h->source()) ? h->source()->point : h->target()->point;
  };
  auto skip = [](const char* why) {
    std::printf("level loop 0 skipped: %s\n", why);
    return false;
  };
  loop.clear();
  const Edge* startEdge = nullptr;
  HalfEdge* h = nullptr;
  for (AVL::TreeIterator<Edge> it(surface.edges); !it.end() && startEdge == nullptr; ++it) {
    const Edge* e = it.value();
    for (int slot = 0; slot < 2; ++slot) {
      HalfEdge* c = e->halfedge(slot);
      if (c == nullptr || !leaves(c)) continue;
      startEdge = e;
      if (c->source()->id == e->vertex(0)) h = c;
    }
  }
  if (startEdge == nullptr) return skip("no edge of its ribbon crosses the level");
  if (h == nullptr) return skip("it starts on a boundary edge");
  loop.push_back(rim(h));
  const int bound = surface.numFaces();
  for (int step = 0; step < bound; ++step) {
    HalfEdge* next = h->next();
    HalfEdge* crossed = leaves(next) ? next : next->next();
    loop.push_back(rim(crossed));
    if (crossed->edge() == startEdge) return true;
    h = crossed->twin();
    if (h == nullptr) return skip("it meets the surface boundary");
  }
  return skip("it does not close");
}

std::size_t largestRibbon(const std::vector<MedialCurve::Ribbon>& ribbons, int& index) {
  std::size_t largest = 0;
  index = 0;
  for (std::size_t j = 0; j < ribbons.size(); ++j)
    if (ribbons[j].size() > largest) {
      largest = ribbons[j].size();
      index = static_cast<int>(j);
    }
  return largest;
}

}  // namespace

std::vector<MedialCurve::Ribbon> MedialCurve::make_ribbons(float* map, int levels, double shift,
                                                           bool reportOutside) {
  if (levels < 1) throw std::invalid_argument("MedialCurve::make_ribbons: no levels");
  requireRunningIndices(*m_surface);
  std::vector<Ribbon> ribbons(static_cast<std::size_t>(levels));
  for (AVL::TreeIterator<Edge> it(m_surface->edges); !it.end(); ++it) {
    const Edge* e = it.value();
    const HalfEdge* h = e->halfedge(0);
    if (h == nullptr) continue;
    Vertex* a = h->source();
    Vertex* b = h->target();
    if (a->id != e->vertex(0)) std::swap(a, b);
    for (Vertex* v : {a, b}) {
      float& g = map[v->id2 - 1];
      const double x = levels * static_cast<double>(g) - shift;
      // A value on a level would put a loop point on a vertex.
      if (x == std::floor(x)) g = static_cast<float>(g + 0.0001);
    }
    const double ga = map[a->id2 - 1], gb = map[b->id2 - 1];
    if (!std::isfinite(ga) || !std::isfinite(gb)) continue;
    const double start = std::floor(levels * std::min(ga, gb) - shift);
    const double end = std::ceil(levels * std::max(ga, gb) - shift);
    if (reportOutside && start >= levels) {
      std::printf("start = %i\n", clampedInt(start));
      std::fflush(stdout);
    }
    if (reportOutside && end < 0) {
      std::printf("end = %i\n", clampedInt(end));
      std::fflush(stdout);
    }
    const int from = static_cast<int>(std::max(start, 0.0));
    const int to = static_cast<int>(std::min(end, static_cast<double>(levels - 1)));
    for (int j = from; j <= to; ++j) ribbons[j].emplace_back(a, b);
  }
  return ribbons;
}

namespace {

// The level loop traced from ribbon edge `from` (which spans the level) as
// trace_level_loop describes it; `crossed` gets every edge the walk crosses.
// Null when it closes, else why not.
const char* traceFrom(const Solid& surface, const std::pair<Vertex*, Vertex*>& from,
                      const float* map, double level, int minPoints, std::vector<Point>& loop,
                      std::vector<const Edge*>* crossed) {
  auto value = [map](const Vertex* v) { return static_cast<double>(map[v->id2 - 1]); };
  auto spans = [&](const Vertex* a, const Vertex* b) {
    const double ga = value(a), gb = value(b);
    return std::min(ga, gb) <= level && level <= std::max(ga, gb);
  };
  auto crossing = [&](const Vertex* a, const Vertex* b) {
    const double ga = value(a), gb = value(b);
    // Both ends on the level (0/0): the crossing is the first end.
    const float t = ga != gb ? static_cast<float>((ga - level) / (ga - gb)) : 0.0f;
    return a->point - (a->point - b->point) * t;
  };
  loop.clear();
  if (crossed != nullptr) crossed->clear();
  loop.push_back(crossing(from.first, from.second));
  // The halfedge from the edge's first vertex to its second; a boundary
  // edge may have only the other one.
  HalfEdge* h = nullptr;
  const Edge* startEdge = surface.vertexEdge(from.first, from.second);
  if (startEdge != nullptr)
    for (int slot = 0; slot < 2 && h == nullptr; ++slot)
      if (HalfEdge* c = startEdge->halfedge(slot); c != nullptr && c->source() == from.first) h = c;
  if (h == nullptr) return "it starts on a boundary edge";
  if (crossed != nullptr) crossed->push_back(startEdge);

  // Back at the first point means within a millionth of the first edge's
  // length, so that a scaled copy closes its loops where the surface does.
  const double near = 1e-6 * (from.first->point - from.second->point).norm();

  // Each step leaves one face; a closed loop crosses each face at most once.
  const int bound = surface.numFaces();
  for (int step = 0; step < bound; ++step) {
    HalfEdge* next = h->next();
    HalfEdge* edge = spans(next->source(), next->target()) ? next : next->next();
    loop.push_back(crossing(edge->source(), edge->target()));
    if (crossed != nullptr) crossed->push_back(edge->edge());
    // Back at the first point. Crossing the first edge again closes the loop
    // as well: its crossing is then taken from the other end of the edge,
    // and on long edges rounding can leave the two farther apart than that.
    if (static_cast<int>(loop.size()) >= minPoints &&
        ((loop.back() - loop.front()).norm() <= near || edge->edge() == startEdge))
      return nullptr;
    h = edge->twin();
    if (h == nullptr) return "it meets the surface boundary";
  }
  return "it does not close";
}

bool spansLevel(const float* map, const std::pair<Vertex*, Vertex*>& e, double level) {
  const double ga = map[e.first->id2 - 1], gb = map[e.second->id2 - 1];
  return std::min(ga, gb) <= level && level <= std::max(ga, gb);
}

}  // namespace

bool MedialCurve::trace_level_loop(const Ribbon& ribbon, int index, const float* map, double level,
                                   int minPoints, std::vector<Point>& loop) const {
  loop.clear();
  for (const auto& e : ribbon)
    if (spansLevel(map, e, level)) {
      const char* why = traceFrom(*m_surface, e, map, level, minPoints, loop, nullptr);
      if (why == nullptr) return true;
      std::printf("level loop %i skipped: %s\n", index, why);
      return false;
    }
  std::printf("level loop %i skipped: %s\n", index, "no edge of its ribbon crosses the level");
  return false;
}

bool MedialCurve::trace_longest_level_loop(const Ribbon& ribbon, int index, const float* map,
                                           double level, int minPoints,
                                           std::vector<Point>& loop) const {
  std::set<const Edge*> seen;
  std::vector<const Edge*> crossed;
  std::vector<Point> candidate;
  const char* firstWhy = nullptr;
  double longest = -1.0;
  loop.clear();
  for (const auto& e : ribbon) {
    if (!spansLevel(map, e, level)) continue;
    if (seen.count(m_surface->vertexEdge(e.first, e.second)) != 0) continue;
    const char* why = traceFrom(*m_surface, e, map, level, minPoints, candidate, &crossed);
    seen.insert(crossed.begin(), crossed.end());
    if (why != nullptr) {
      if (firstWhy == nullptr) firstWhy = why;
      continue;
    }
    double length = 0.0;
    for (std::size_t j = 1; j < candidate.size(); ++j)
      length += (candidate[j] - candidate[j - 1]).norm();
    if (length > longest) {
      longest = length;
      loop.swap(candidate);
    }
  }
  if (longest >= 0.0) return true;
  std::printf("level loop %i skipped: %s\n", index,
              firstWhy != nullptr ? firstWhy : "no edge of its ribbon crosses the level");
  return false;
}

void MedialCurve::average_thickness(int n, float* gof, float* profile, Point* range,
                                    bool cross_area) {
  if (n < 1) throw std::invalid_argument("MedialCurve::average_thickness: n must be at least 1");
  if (curvePointCount() < 1)
    throw std::out_of_range("MedialCurve::average_thickness: the curve has no points");
  const int levels = 2 * n;
  resampleTo(m_medial, levels);
  const int V = m_surface->numVertices();
  rescaleMap(gof, V);
  // Level 0 is the rim of the region at the map's least value, found on the
  // map before the nudges lift that region off it.
  std::vector<Point> endLoop;
  const bool endTraced = traceEndLoop(*m_surface, gof, endLoop);

  std::printf("ribbon alloc = %i\n", 6 * V);
  std::fflush(stdout);
  const std::vector<Ribbon> ribbons = make_ribbons(gof, levels, 0.0, false);
  std::printf("ribbons set\n");
  std::fflush(stdout);
  int largestAt = 0;
  const std::size_t largest = largestRibbon(ribbons, largestAt);
  std::printf("max ribbon size %i at ribbon %i\n", static_cast<int>(largest), largestAt);

  std::vector<Point> loop;
  loop.reserve(largest + 1);
  std::vector<double> rho;
  std::vector<Point> foot;
  for (int j = 0; j < levels; ++j) {
    const double L = static_cast<double>(j) / levels;
    if (j == 0) {
      loop.swap(endLoop);
      if (!endTraced) {
        profile[j] = 0.0f;
        continue;
      }
    } else if (!trace_level_loop(ribbons[j], j, gof, L, 4, loop)) {
      profile[j] = 0.0f;
      continue;
    }
    const int m = static_cast<int>(loop.size());
    const int used = cross_area ? m - 1 : m;
    // The cross area's last triangle reaches the closing point, which its
    // range leaves out.
    rho.assign(static_cast<std::size_t>(m), 0.0);
    foot.assign(static_cast<std::size_t>(m), Point());
    for (int k = 0; k < m; ++k) {
      foot[k] = closest_on_curve(loop[k], false, false);
      rho[k] = (loop[k] - foot[k]).norm();
      if (k >= used) continue;
      if (k == 0) {
        range[j].x = rho[0];
        range[j].y = rho[0];
      } else {
        range[j].x = std::min(range[j].x, rho[k]);
        range[j].y = std::max(range[j].y, rho[k]);
      }
    }
    if (!cross_area) {
      float sum = 0.0f;
      double weight = 0.0, plain = 0.0;
      for (int k = 0; k < m; ++k) {
        const double w =
            (loop[(k + 1) % m] - loop[k]).norm() + (loop[(k + m - 1) % m] - loop[k]).norm();
        sum = static_cast<float>(sum + w * rho[k]);
        weight += w;
        plain += rho[k];
      }
      // A loop of no length is one point (a rim of one vertex): its distance.
      profile[j] = weight > 0.0 ? static_cast<float>(sum / weight) : static_cast<float>(plain / m);
    } else {
      float area = 0.0f;
      for (int k = 0; k + 1 < m; ++k) {
        const Point a = loop[k] - foot[k];
        const Point b = loop[k + 1] - foot[k + 1];
        const Point cross = a ^ b;
        const double piece = cross.norm() / 2;
        if (!(piece > 0.0)) continue;
        // The triangle's sign: whether the loop turns about the curve the
        // same way as the segment's sweep.
        if ((a + b) * ((loop[k + 1] - loop[k]) ^ cross) > 0.0)
          area = static_cast<float>(area + piece);
        else
          area = static_cast<float>(area - piece);
      }
      profile[j] = std::fabs(area);
    }
  }
}

void MedialCurve::curve_from_surface_map(int n, float* map) {
  if (n < 1) throw std::invalid_argument("MedialCurve::curve_from_surface_map: n must be >= 1");
  const int levels = 2 * n;
  // Every point is replaced below; starting from a line of 2n points at the
  // origin spares resampling a curve that may have no length.
  m_medial.initialize_line(levels, Point(), Point());
  m_derivs.initialize_line(levels, Point(), Point());
  const int V = m_surface->numVertices();
  rescaleMap(map, V);

  std::printf("ribbon alloc = %i\n", 6 * V);
  std::fflush(stdout);
  const std::vector<Ribbon> ribbons = make_ribbons(map, levels, 0.5, true);
  std::printf("ribbons set\n");
  std::fflush(stdout);
  int largestAt = 0;
  const std::size_t largest = largestRibbon(ribbons, largestAt);
  std::printf("max ribbon size %i\n", static_cast<int>(largest));

  std::vector<Point> loop;
  loop.reserve(largest + 1);
  std::vector<char> traced(static_cast<std::size_t>(levels), 0);
  for (int i = 0; i < levels; ++i) {
    const double L = static_cast<double>(i) / levels + 0.25 / n;
    if (!trace_level_loop(ribbons[i], i, map, L, 3, loop)) continue;
    Point S;
    double W = 0.0;
    for (std::size_t k = 1; k < loop.size(); ++k) {
      const Point d = loop[k] - loop[k - 1];
      const double len = d.norm();
      S += (loop[k - 1] + d / 2) * len;
      W += len;
    }
    setCurvePoint(i, W > 1e-10 ? S / W : S);
    traced[i] = 1;
  }
  // A skipped level takes its point on the line between the nearest traced
  // levels (the nearest one's point beyond the last traced level).
  int previous = -1;
  for (int i = 0; i < levels; ++i) {
    if (traced[i]) {
      previous = i;
      continue;
    }
    int following = i + 1;
    while (following < levels && !traced[following]) ++following;
    if (previous < 0 && following >= levels) break;
    if (previous < 0) {
      setCurvePoint(i, curvePoint(following));
    } else if (following >= levels) {
      setCurvePoint(i, curvePoint(previous));
    } else {
      const double u = static_cast<double>(i - previous) / (following - previous);
      const Point a = curvePoint(previous), b = curvePoint(following);
      setCurvePoint(i, a + (b - a) * u);
    }
  }

  project_end_points(levels);
  smoothing_iters(200, 0.1f, false);
  m_medial.resample(1.0f);
}

}  // namespace Tessary
