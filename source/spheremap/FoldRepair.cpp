// Fold repair and written points of a map onto the sphere.

#include "spheremap/FoldRepair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "spheremap/MapChecks.h"

namespace Tessary {

namespace {

// The step between written values next to the written value x: a unit of
// the sixth decimal, or of the sixth significant digit (at 0, where that
// has no size, the step of the point's largest coordinate).
double writtenStep(double x, double largest, WrittenForm form) {
  if (form == WrittenForm::kDecimals) return 1e-6;
  const double a = std::fabs(x) > 0.0 ? std::fabs(x) : largest;
  if (!(a > 0.0) || !std::isfinite(a)) return 1e-6;
  return std::pow(10.0, std::floor(std::log10(a)) - 5.0);
}

// A side of the region a vertex may take: a x + b y + c >= w t.
struct Line {
  double a, b, c, w;
};

// The point nearest m where every one of the first `count` sides holds
// with `inside` to spare (a x + b y + c >= inside, (a, b) unit normals),
// which must exist: m itself, or its projection onto one side, or the
// corner of two, whichever nearest holds them all.
Planar nearestInside(const std::vector<Line>& sides, std::size_t count, const Planar& m,
                     double inside, double reach) {
  const double slack = 1e-12 * (reach + 1e-300);
  auto holds = [&](const Planar& p) {
    for (std::size_t i = 0; i < count; ++i)
      if (sides[i].a * p.x + sides[i].b * p.y + sides[i].c < inside - slack) return false;
    return true;
  };
  if (holds(m)) return m;
  Planar best = m;
  double nearest = HUGE_VAL;
  auto consider = [&](const Planar& p) {
    const double d = std::hypot(p.x - m.x, p.y - m.y);
    if (std::isfinite(d) && d < nearest && holds(p)) {
      nearest = d;
      best = p;
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Line& l = sides[i];
    const double short_ = inside - (l.a * m.x + l.b * m.y + l.c);
    if (short_ > 0.0) consider({m.x + short_ * l.a, m.y + short_ * l.b});
  }
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j) {
      const Line &l = sides[i], &k = sides[j];
      const double det = l.a * k.b - l.b * k.a;
      if (!(std::fabs(det) > 1e-14)) continue;
      const double ri = inside - l.c, rj = inside - k.c;
      consider({(ri * k.b - l.b * rj) / det, (l.a * rj - ri * k.a) / det});
    }
  return best;
}

}  // namespace

double writtenValue(double x, WrittenForm form) {
  if (form == WrittenForm::kDecimals) {
    // Six decimals are the nearest integer to x 1e6 over 1e6, and the
    // quotient of two exact doubles is the double nearest the decimal, as
    // the reader makes it; only where x 1e6 lies too near a half for its
    // own rounding to tell is the text made.
    const double scaled = x * 1e6;
    if (std::fabs(scaled) < 1e9) {
      const double below = std::floor(scaled);
      if (std::fabs(scaled - below - 0.5) > 1e-6) return std::round(scaled) / 1e6;
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, form == WrittenForm::kDecimals ? "%lf" : "%g", x);
  return std::strtod(text, nullptr);
}

Point writtenPoint(const Point& p, WrittenForm form) {
  return Point(writtenValue(p.x, form), writtenValue(p.y, form), writtenValue(p.z, form));
}

FoldRepair::FoldRepair(const FlatMesh& adjacency, std::vector<Point>& points, WrittenForm form,
                       const std::vector<double>* slotWeight)
    : adj_(adjacency), x_(points), form_(form), slotWeight_(slotWeight) {}

int FoldRepair::turnedFaces(int sign) const {
  int turned = 0;
  for (std::size_t f = 0; f < adj_.corner.size(); f += 3) {
    const int* c = &adj_.corner[f];
    if (c[0] < 0) continue;
    if (!(sign * turnOf(x_[c[0]], x_[c[1]], x_[c[2]]) > 0.0)) ++turned;
  }
  return turned;
}

int FoldRepair::orientation() const {
  long positive = 0, negative = 0;
  for (std::size_t f = 0; f < adj_.corner.size(); f += 3) {
    const int* c = &adj_.corner[f];
    if (c[0] < 0) continue;
    const double turn = turnOf(x_[c[0]], x_[c[1]], x_[c[2]]);
    positive += turn > 0.0;
    negative += turn < 0.0;
  }
  return negative > positive ? -1 : 1;
}

bool FoldRepair::soundAt(int v, int sign) const {
  const Point& p = x_[v];
  for (int k = adj_.faceFirst[v]; k < adj_.faceFirst[v + 1]; ++k) {
    const int a = adj_.faceAfter[k], b = adj_.faceBefore[k];
    if (a < 0 || b < 0) continue;
    // The turn from each corner: the face list may start at any of them.
    const Point &A = x_[a], &B = x_[b];
    if (!(sign * turnOf(p, A, B) > 0.0 && sign * turnOf(A, B, p) > 0.0 &&
          sign * turnOf(B, p, A) > 0.0))
      return false;
  }
  return true;
}

bool FoldRepair::placeAt(int v, const Point& q, int sign, bool grid) {
  if (!grid) {
    x_[v] = q;
    return soundAt(v, sign);
  }
  const Point g = writtenPoint(q, form_);
  x_[v] = g;
  if (soundAt(v, sign)) return true;
  // The written points about q, nearest first.
  const double largest = std::max({std::fabs(g.x), std::fabs(g.y), std::fabs(g.z)});
  const Point step(writtenStep(g.x, largest, form_), writtenStep(g.y, largest, form_),
                   writtenStep(g.z, largest, form_));
  std::vector<std::pair<double, Point>> near;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        const Point c(writtenValue(g.x + i * step.x, form_), writtenValue(g.y + j * step.y, form_),
                      writtenValue(g.z + k * step.z, form_));
        near.emplace_back((c - q) * (c - q), c);
      }
  std::stable_sort(near.begin(), near.end(),
                   [](const std::pair<double, Point>& l, const std::pair<double, Point>& r) {
                     return l.first < r.first;
                   });
  for (const auto& c : near) {
    x_[v] = c.second;
    if (soundAt(v, sign)) return true;
  }
  return false;
}

bool FoldRepair::relocate(int v, int sign, bool grid) {
  // The places where every face at v turns the right way form a convex
  // region: seen from the origin, each face asks for one side of the great
  // circle through its other two corners. In the plane tangent to the
  // sphere at the middle of v's neighbours (the gnomonic chart, in which
  // great circles are lines) it is the kernel of the neighbours' polygon.
  Point centre;
  for (int k = adj_.faceFirst[v]; k < adj_.faceFirst[v + 1]; ++k) {
    if (adj_.faceAfter[k] < 0 || adj_.faceBefore[k] < 0) return false;
    centre += x_[adj_.faceAfter[k]];
  }
  if (!unitOf(centre, centre)) return false;
  Point e1, e2;
  if (!tangentFrame(centre, e1, e2)) return false;
  auto chart = [&](const Point& p, Planar& q) {
    const double h = p * centre;
    if (!(h > 0.05 * p.norm())) return false;
    q = {(p * e1) / h, (p * e2) / h};
    return std::isfinite(q.x) && std::isfinite(q.y);
  };
  // Each face's side as a signed distance from the line through its other
  // corners, positive on the side the face asks for (the twice signed area
  // of (a, b, p) over |b - a|); then a box that keeps the point near.
  std::vector<Line> sides;
  double reach = 0.0;
  for (int k = adj_.faceFirst[v]; k < adj_.faceFirst[v + 1]; ++k) {
    Planar a, b;
    if (!chart(x_[adj_.faceAfter[k]], a) || !chart(x_[adj_.faceBefore[k]], b)) return false;
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (!(l > 0.0)) return false;
    sides.push_back({-sign * dy / l, sign * dx / l, sign * (dy * a.x - dx * a.y) / l, 1.0});
    reach = std::max(reach, std::max(std::hypot(a.x, a.y), std::hypot(b.x, b.y)));
  }
  const std::size_t faceSides = sides.size();
  reach *= 4.0;
  sides.push_back({1.0, 0.0, reach, 0.0});
  sides.push_back({-1.0, 0.0, reach, 0.0});
  sides.push_back({0.0, 1.0, reach, 0.0});
  sides.push_back({0.0, -1.0, reach, 0.0});
  auto margin = [&](const Planar& p) {
    double m = HUGE_VAL;
    for (std::size_t i = 0; i < faceSides; ++i)
      m = std::min(m, sides[i].a * p.x + sides[i].b * p.y + sides[i].c);
    return m;
  };
  // The point whose nearest side is farthest (on the right side of it when
  // the kernel is not empty): the largest t with a_i.p + c_i >= t.
  Planar middle = {0.0, 0.0};
  double depth = -HUGE_VAL;
  for (std::size_t i = 0; i < sides.size(); ++i)
    for (std::size_t j = i + 1; j < sides.size(); ++j)
      for (std::size_t k = j + 1; k < sides.size(); ++k) {
        // a.p - w t = -c for the three sides (w = 1 for faces, 0 for the box).
        const Line* l[3] = {&sides[i], &sides[j], &sides[k]};
        const Point r0(l[0]->a, l[0]->b, -l[0]->w), r1(l[1]->a, l[1]->b, -l[1]->w),
            r2(l[2]->a, l[2]->b, -l[2]->w);
        const double det = r0 * (r1 ^ r2);
        if (!(std::fabs(det) > 1e-14)) continue;
        const Point rhs(-l[0]->c, -l[1]->c, -l[2]->c);
        // Cramer's rule over the rows.
        const Point c0(r0.x, r1.x, r2.x), c1(r0.y, r1.y, r2.y), c2(r0.z, r1.z, r2.z);
        const Planar p = {rhs * (c1 ^ c2) / det, c0 * (rhs ^ c2) / det};
        const double t = c0 * (c1 ^ rhs) / det;
        if (!(t > depth) || !std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        bool feasible = true;
        for (const Line& side : sides)
          feasible = feasible &&
                     side.a * p.x + side.b * p.y + side.c - side.w * t >= -1e-12 * (reach + 1e-300);
        if (feasible) {
          depth = t;
          middle = p;
        }
      }
  if (!(depth > -HUGE_VAL)) return false;
  const Point before = x_[v];
  auto toSphere = [&](const Planar& q, Point& p) {
    return unitOf(centre + e1 * q.x + e2 * q.y, p);
  };
  if (!(depth > 0.0)) {
    // No place turns all the faces: the one that turns them least wrongly,
    // when that is better than where v is, leaves more room to its
    // neighbours.
    Planar now, moved;
    Point p;
    if (!chart(before, now) || !(margin(now) < depth) || !toSphere(middle, p)) return false;
    x_[v] = grid ? writtenPoint(p, form_) : p;
    if (!chart(x_[v], moved) || !(margin(moved) > margin(now))) x_[v] = before;
    return false;
  }
  // Without weights the neighbours' mean is no optimum of anything: the
  // point towards it from the middle, as far as the kernel reaches, drawn
  // back towards the middle so that the faces keep some turn.
  Point pull;
  for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
    const int u = adj_.edgeOther[k];
    if (u >= 0) pull += slotWeight_ ? x_[u] * (*slotWeight_)[k] : x_[u];
  }
  Planar target = middle;
  double shares[3] = {0.9, 0.5, 0.0};
  if (slotWeight_) {
    // The energy of v alone is W_v |p - m|^2 and a constant, m the
    // neighbours' weighted mean and W_v > 0 (each face adds half the sine
    // of v's corner over the product of the other two), in the chart as on
    // the sphere nearby: its lowest point in the kernel is the one nearest
    // m. Kept a few units of the sixth decimal inside, the faces keep their
    // turn when written; a fixed margin rather than a share of the kernel,
    // since a sliver's corner (whose weights are large) pays for every step
    // off m.
    Planar optimum;
    if (chart(pull, optimum)) {
      const double inside = std::min(0.5 * depth, 4e-6);
      target = nearestInside(sides, faceSides, optimum, inside, reach);
    }
    shares[0] = 1.0;
  } else if (chart(pull, target)) {
    const double dx = target.x - middle.x, dy = target.y - middle.y;
    double s = 1.0;
    for (std::size_t i = 0; i < faceSides; ++i) {
      const double along = sides[i].a * dx + sides[i].b * dy;
      const double at = sides[i].a * middle.x + sides[i].b * middle.y + sides[i].c;
      if (along < 0.0) s = std::min(s, at / -along);
    }
    target = {middle.x + s * dx, middle.y + s * dy};
  }
  for (double share : shares) {
    const Planar q = {middle.x + share * (target.x - middle.x),
                      middle.y + share * (target.y - middle.y)};
    Point p;
    if (toSphere(q, p) && placeAt(v, p, sign, grid)) return true;
  }
  x_[v] = before;
  return false;
}

int FoldRepair::settleFolds(int sign) {
  const int n = adj_.size();
  const std::size_t faces = adj_.corner.size() / 3;
  auto turned = [&](std::size_t f) {
    const int* c = &adj_.corner[3 * f];
    return c[0] >= 0 && !(sign * turnOf(x_[c[0]], x_[c[1]], x_[c[2]]) > 0.0);
  };
  // The turned faces at each vertex, and the folds as groups of turned faces
  // sharing corners (each named by its smallest corner).
  std::vector<int> turnedAt(n, 0), group(n, -1);
  for (std::size_t f = 0; f < faces; ++f)
    if (turned(f))
      for (int k = 0; k < 3; ++k) ++turnedAt[adj_.corner[3 * f + k]];
  auto root = [&](int v) {
    while (group[v] != v) v = group[v] = group[group[v]];
    return v;
  };
  for (std::size_t f = 0; f < faces; ++f) {
    if (!turned(f)) continue;
    const int* c = &adj_.corner[3 * f];
    for (int k = 0; k < 3; ++k)
      if (group[c[k]] < 0) group[c[k]] = c[k];
    for (int k = 1; k < 3; ++k) {
      const int a = root(c[0]), b = root(c[k]);
      if (a != b) group[std::max(a, b)] = std::min(a, b);
    }
  }
  // Only a fold with a vertex all of whose faces are turned: such a vertex
  // has no place of its own (its neighbours wind the wrong way round it),
  // and the fold comes undone only when many vertices move together.
  std::vector<int> folds;
  for (int v = 0; v < n; ++v) {
    const int all = adj_.faceFirst[v + 1] - adj_.faceFirst[v];
    if (group[v] >= 0 && all > 0 && turnedAt[v] == all) folds.push_back(root(v));
  }
  std::sort(folds.begin(), folds.end());
  folds.erase(std::unique(folds.begin(), folds.end()), folds.end());

  std::vector<int> depth(n, -1), slot(n, -1), patch, seen;
  std::vector<double> u[2], b, r, p, q;
  for (int fold : folds) {
    // Rings about the fold's corners, by breadth-first depth.
    for (int v : seen) depth[v] = -1;
    seen.clear();
    for (int v = 0; v < n; ++v)
      if (group[v] >= 0 && root(v) == fold) {
        depth[v] = 0;
        seen.push_back(v);
      }
    // The narrowest patch that lays the fold out flat; failing that, the one
    // that leaves fewest turned faces, when it leaves fewer than before.
    const int before = turnedFaces(sign);
    int fewest = before;
    std::vector<std::pair<int, Point>> best;
    for (int rings : {2, 4, 8, 16, 32}) {
      for (std::size_t i = 0; i < seen.size(); ++i) {
        const int v = seen[i];
        if (depth[v] >= rings) continue;
        for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
          const int w = adj_.edgeOther[k];
          if (w >= 0 && depth[w] < 0) {
            depth[w] = depth[v] + 1;
            seen.push_back(w);
          }
        }
      }
      // The patch: the rings and whatever they enclose (the parts of the
      // rest cut off from its largest part), so that its rim is one loop.
      std::fill(slot.begin(), slot.end(), -1);
      for (int v : seen)
        if (depth[v] <= rings) slot[v] = 0;
      int largest = -1, parts = 0;
      std::size_t largestSize = 0;
      std::vector<int> stack;
      for (int v = 0; v < n; ++v) {
        if (slot[v] != -1) continue;
        const int part = -2 - parts++;
        std::size_t size = 0;
        slot[v] = part;
        stack.push_back(v);
        while (!stack.empty()) {
          const int a = stack.back();
          stack.pop_back();
          ++size;
          for (int k = adj_.edgeFirst[a]; k < adj_.edgeFirst[a + 1]; ++k) {
            const int w = adj_.edgeOther[k];
            if (w >= 0 && slot[w] == -1) {
              slot[w] = part;
              stack.push_back(w);
            }
          }
        }
        if (size > largestSize) {
          largestSize = size;
          largest = part;
        }
      }
      patch.clear();
      for (int v = 0; v < n; ++v) {
        if (slot[v] == largest) {
          slot[v] = -1;
        } else {
          slot[v] = static_cast<int>(patch.size());
          patch.push_back(v);
        }
      }
      const std::size_t m = patch.size();
      if (m == 0 || largest == -1 || 2 * m > static_cast<std::size_t>(n)) break;
      // The gnomonic chart about the patch; it must hold the patch and its
      // rim well inside one hemisphere.
      Point centre;
      for (int v : patch) centre += x_[v];
      if (!unitOf(centre, centre)) break;
      Point e1, e2;
      if (!tangentFrame(centre, e1, e2)) break;
      bool charted = true;
      auto chart = [&](int v, Planar& c) {
        const double h = x_[v] * centre;
        if (!(h > 0.5)) return false;
        c = {(x_[v] * e1) / h, (x_[v] * e2) / h};
        return true;
      };
      // The lowest energy of the patch with its rim held is the solution of
      // L u = 0 over the patch (L the weighted graph Laplacian, symmetric
      // positive definite once the rim is held), found by conjugate
      // gradients, one chart coordinate at a time.
      std::vector<Planar> at(m);
      for (std::size_t i = 0; i < m && charted; ++i) {
        charted = chart(patch[i], at[i]);
        for (int k = adj_.edgeFirst[patch[i]]; k < adj_.edgeFirst[patch[i] + 1] && charted; ++k) {
          Planar c;
          const int w = adj_.edgeOther[k];
          charted = w >= 0 && chart(w, c);
        }
      }
      if (!charted) break;
      auto weight = [&](int k) { return slotWeight_ ? (*slotWeight_)[k] : 1.0; };
      auto apply = [&](const std::vector<double>& y, std::vector<double>& out) {
        for (std::size_t i = 0; i < m; ++i) {
          const int v = patch[i];
          double sum = 0.0, W = 0.0;
          for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
            const int w = adj_.edgeOther[k];
            W += weight(k);
            if (slot[w] >= 0) sum += weight(k) * y[slot[w]];
          }
          out[i] = W * y[i] - sum;
        }
      };
      b.assign(m, 0.0);
      r.assign(m, 0.0);
      p.assign(m, 0.0);
      q.assign(m, 0.0);
      for (int axis = 0; axis < 2; ++axis) {
        std::vector<double>& y = u[axis];
        y.assign(m, 0.0);
        double bb = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
          const int v = patch[i];
          y[i] = axis ? at[i].y : at[i].x;
          double pull = 0.0;
          for (int k = adj_.edgeFirst[v]; k < adj_.edgeFirst[v + 1]; ++k) {
            const int w = adj_.edgeOther[k];
            if (slot[w] >= 0) continue;
            Planar c = {0.0, 0.0};
            chart(w, c);
            pull += weight(k) * (axis ? c.y : c.x);
          }
          b[i] = pull;
          bb += pull * pull;
        }
        apply(y, q);
        double rr = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
          r[i] = b[i] - q[i];
          p[i] = r[i];
          rr += r[i] * r[i];
        }
        for (std::size_t it = 0; it < 10 * m + 100 && rr > 1e-28 * bb; ++it) {
          apply(p, q);
          double pq = 0.0;
          for (std::size_t i = 0; i < m; ++i) pq += p[i] * q[i];
          if (!(pq > 0.0)) break;
          const double alpha = rr / pq;
          double next = 0.0;
          for (std::size_t i = 0; i < m; ++i) {
            y[i] += alpha * p[i];
            r[i] -= alpha * q[i];
            next += r[i] * r[i];
          }
          const double beta = next / rr;
          rr = next;
          for (std::size_t i = 0; i < m; ++i) p[i] = r[i] + beta * p[i];
        }
      }
      std::vector<Point> kept(m);
      for (std::size_t i = 0; i < m; ++i) {
        kept[i] = x_[patch[i]];
        Point moved;
        if (unitOf(centre + e1 * u[0][i] + e2 * u[1][i], moved)) x_[patch[i]] = moved;
      }
      // The rim is held, so only the patch's faces can change.
      int inPatch = 0;
      for (std::size_t f = 0; f < faces; ++f) {
        const int* c = &adj_.corner[3 * f];
        if (c[0] >= 0 && (slot[c[0]] >= 0 || slot[c[1]] >= 0 || slot[c[2]] >= 0) && turned(f))
          ++inPatch;
      }
      const int after = turnedFaces(sign);
      if (inPatch == 0) {
        best.clear();
        fewest = before;
        break;
      }
      if (after < fewest) {
        fewest = after;
        best.clear();
        for (std::size_t i = 0; i < m; ++i) best.emplace_back(patch[i], x_[patch[i]]);
      }
      for (std::size_t i = 0; i < m; ++i) x_[patch[i]] = kept[i];
    }
    for (const auto& moved : best) x_[moved.first] = moved.second;
  }
  return turnedFaces(sign);
}

int FoldRepair::unfold(int sign, bool grid) {
  const int n = adj_.size();
  std::vector<int> listed(n, -1);
  int left = turnedFaces(sign), idle = 0;
  for (int round = 0; left > 0 && round < 200 && idle < 20; ++round) {
    // The corners of the turned faces, and, while that does not help,
    // rings of their neighbours: a vertex whose neighbours fold about it
    // may have no place left until they move.
    std::vector<int> todo;
    for (std::size_t f = 0; f < adj_.corner.size(); f += 3) {
      const int* c = &adj_.corner[f];
      if (c[0] < 0 || sign * turnOf(x_[c[0]], x_[c[1]], x_[c[2]]) > 0.0) continue;
      for (int k = 0; k < 3; ++k)
        if (listed[c[k]] != round) {
          listed[c[k]] = round;
          todo.push_back(c[k]);
        }
    }
    for (int ring = 0; ring < std::min(idle, 3); ++ring) {
      const std::size_t end = todo.size();
      for (std::size_t i = 0; i < end; ++i)
        for (int k = adj_.edgeFirst[todo[i]]; k < adj_.edgeFirst[todo[i] + 1]; ++k) {
          const int u = adj_.edgeOther[k];
          if (u >= 0 && listed[u] != round) {
            listed[u] = round;
            todo.push_back(u);
          }
        }
    }
    std::sort(todo.begin(), todo.end());
    for (int v : todo) relocate(v, sign, grid);
    const int now = turnedFaces(sign);
    idle = now < left ? 0 : idle + 1;
    left = now;
  }
  return left;
}

void FoldRepair::writtenMap(int sign, bool relocateStuck) {
  // Vertex by vertex, each to the written point nearest it that keeps its
  // faces turning the right way; those that find none wait for their
  // neighbours to be written, and then take the nearest written point.
  std::vector<int> waiting;
  for (int v = 0; v < adj_.size(); ++v) {
    const Point q = x_[v];
    if (!placeAt(v, q, sign, true)) {
      x_[v] = q;
      waiting.push_back(v);
    }
  }
  for (int v : waiting) {
    const Point q = x_[v];
    if (placeAt(v, q, sign, true)) continue;
    x_[v] = q;
    if (!relocateStuck || !relocate(v, sign, true)) x_[v] = writtenPoint(q, form_);
  }
}

long writeReadyMap(Solid& mesh, bool repair) {
  const FlatMesh adjacency(mesh, FlatMesh::kConnectivity | FlatMesh::kFaces);
  std::vector<Point> x(static_cast<std::size_t>(adjacency.size()));
  for (int r = 0; r < adjacency.size(); ++r) x[r] = adjacency.vertex[r]->point;
  FoldRepair fold(adjacency, x, WrittenForm::kSignificant);
  const int sign = fold.orientation();
  if (repair) fold.unfold(sign, false);
  fold.writtenMap(sign, repair);
  if (repair) fold.unfold(sign, true);
  for (int r = 0; r < adjacency.size(); ++r) adjacency.vertex[r]->point = x[r];
  return turnedOverFaces(mesh, x);
}

}  // namespace Tessary
