// Resampling of a tube surface onto the regular sphere grid along the level
// loops of its GOF map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "curves/MedialCurve.h"
#include "harmonics/AlphaCorrelation.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "harmonics/SphereGridSignals.h"
#include "mesh/Elements.h"
#include "mesh/PrincipalFrame.h"

namespace Tessary {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The angle optimisation's steps: a sample moves along its loop by its force
// over this many times the loop's perimeter (a fraction of the loop). The
// springs about a sample (two along its ring, two of twice the weight across)
// make the energy's curvature along the loop at most 24 perimeter squared,
// so a step of the force over 24 perimeters never overshoots: the sliding
// settles instead of swinging, and it is the same in any unit of length.
constexpr double kPhiStiffness = 24.0;

bool samePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

Point floatPoint(const Point& p) {
  return Point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// The closed loop resampled to `count` points at uniform arc length (the
// curve-set resampling), first and last point kept.
std::vector<Point> resampleLoop(const std::vector<Point>& loop, int count) {
  const int m = static_cast<int>(loop.size());
  std::vector<float> xs(loop.size()), ys(loop.size()), zs(loop.size());
  for (std::size_t j = 0; j < loop.size(); ++j) {
    xs[j] = static_cast<float>(loop[j].x);
    ys[j] = static_cast<float>(loop[j].y);
    zs[j] = static_cast<float>(loop[j].z);
  }
  ucfmesh copy;
  copy.add_contour(0, m, xs.data(), ys.data(), zs.data());
  // A factor whose single-precision product with m rounds down to count.
  float factor = (static_cast<float>(count) + 0.5f) / static_cast<float>(m);
  while (std::floor(static_cast<float>(m) * factor) > count) factor = std::nextafter(factor, 0.0f);
  while (std::floor(static_cast<float>(m) * factor) < count) factor = std::nextafter(factor, 1e30f);
  copy.resample(factor);
  std::vector<Point> out(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) out[k] = copy.point(0, 0, k);
  return out;
}

// Normalised arc length at each point of a polyline; all 0 for a polyline
// without length.
std::vector<float> arcFractions(const std::vector<Point>& loop) {
  std::vector<float> a(loop.size(), 0.0f);
  double total = 0.0;
  std::vector<double> run(loop.size(), 0.0);
  for (std::size_t j = 1; j < loop.size(); ++j) {
    total += (loop[j] - loop[j - 1]).norm();
    run[j] = total;
  }
  if (total > 0.0)
    for (std::size_t j = 0; j < loop.size(); ++j) a[j] = static_cast<float>(run[j] / total);
  return a;
}

// The arc fraction (as arcFractions gives) of the point of the polyline
// nearest to p.
double arcFractionOf(const std::vector<Point>& loop, const std::vector<float>& arc,
                     const Point& p) {
  double best = 1e300, at = 0.0;
  for (std::size_t j = 0; j + 1 < loop.size(); ++j) {
    const Point d = loop[j + 1] - loop[j];
    const double dd = d * d;
    const double t = dd > 0.0 ? std::clamp(((p - loop[j]) * d) / dd, 0.0, 1.0) : 0.0;
    const double dist = (loop[j] + d * t - p).norm();
    if (dist < best) {
      best = dist;
      at = arc[j] + t * (arc[j + 1] - arc[j]);
    }
  }
  return at;
}

// The point of the polyline at arc fraction f in [0, 1].
Point pointAtArcFraction(const std::vector<Point>& loop, const std::vector<float>& arc, double f) {
  if (loop.size() < 2) return loop.empty() ? Point() : loop[0];
  std::size_t j = static_cast<std::size_t>(
      std::upper_bound(arc.begin(), arc.end(), static_cast<float>(f)) - arc.begin());
  j = std::clamp<std::size_t>(j, 1, loop.size() - 1) - 1;
  const double span = static_cast<double>(arc[j + 1]) - arc[j];
  const double t = span > 0.0 ? std::clamp((f - arc[j]) / span, 0.0, 1.0) : 0.0;
  return loop[j] + (loop[j + 1] - loop[j]) * t;
}

// Half the stretch of loop, in columns, whose chord gives a sample's
// direction in the angle sliding.
constexpr double kChordHalf = 1.0 / 32.0;

// An arc fraction taken round the closed loop into [0, 1).
double wrapArc(double f) { return f - std::floor(f); }

// Turns a ring's `columns` vertices by `shift` columns round its loop: column
// k moves to where column k - shift lay, which between two columns is the
// point of the loop at the arc fraction interpolated between theirs, so that
// every vertex stays on the loop.
void turnRing(std::vector<Vertex*>::iterator ring, int columns, const std::vector<Point>& loop,
              double shift) {
  const std::vector<float> arc = arcFractions(loop);
  std::vector<double> s(static_cast<std::size_t>(columns));
  for (int k = 0; k < columns; ++k) s[k] = arcFractionOf(loop, arc, ring[k]->point);
  std::vector<Point> turned(static_cast<std::size_t>(columns));
  for (int k = 0; k < columns; ++k) {
    const double from = k - shift;
    const double whole = std::floor(from);
    const double u = from - whole;
    const int k0 =
        static_cast<int>(((static_cast<long long>(whole) % columns) + columns) % columns);
    const int k1 = (k0 + 1) % columns;
    // Forward round the loop from column k0 to column k1.
    double ahead = s[k1] - s[k0];
    if (ahead < 0.0) ahead += 1.0;
    double f = s[k0] + u * ahead;
    if (f >= 1.0) f -= 1.0;
    turned[k] = pointAtArcFraction(loop, arc, f);
  }
  for (int k = 0; k < columns; ++k) ring[k]->point = turned[k];
}

}  // namespace

std::unique_ptr<Solid> MedialCurve::reparameterize(int bw, float* gof, int n) {
  requireSupportedBandwidth(bw);
  const int N = curvePointCount();
  if (N < 2) throw std::domain_error("MedialCurve::reparameterize: the curve needs two points");
  const int rings = 2 * bw;
  const double scale = rings;

  auto result = std::make_unique<Solid>();
  result->generate_regular_sphere(bw, 0, 0);
  result->reset_id2s();
  std::vector<Vertex*> grid;
  grid.reserve(static_cast<std::size_t>(rings) * rings);
  for (AVL::TreeIterator<Vertex> it(result->vertices); !it.end(); ++it) grid.push_back(it.value());
  auto at = [&](int i, int k) -> Vertex* { return grid[static_cast<std::size_t>(i * rings + k)]; };

  // 1. Ribbons: the edges whose map range reaches each ring's level.
  const std::vector<Ribbon> ribbons = make_ribbons(gof, rings, 0.5, false);
  std::printf("ribbons set\n");
  std::fflush(stdout);
  std::size_t largest = 0;
  for (const auto& r : ribbons) largest = std::max(largest, r.size());
  std::printf("max ribbon size %i\n", static_cast<int>(largest));

  // The frame of the surface's own that fixes the grid's angles.
  const PrincipalFrame own = principalFrame(*m_surface);

  // 2. Level loops, ring by ring, each begun where the previous ring's start
  // direction meets it.
  std::vector<std::vector<Point>> loops(static_cast<std::size_t>(rings));
  std::vector<bool> traced(static_cast<std::size_t>(rings), false);
  std::vector<Point> normals(static_cast<std::size_t>(rings));
  std::vector<Point> starts(static_cast<std::size_t>(rings));
  int previous = -1;
  std::vector<Point> loop;
  for (int i = 0; i < rings; ++i) {
    const double level = i / scale + 0.25 / bw;
    const double x = (N - 1) * level;
    int H = static_cast<int>(std::floor(x)), J = static_cast<int>(std::ceil(x));
    if (H == J) {
      if (J >= N - 1)
        H = N - 2;
      else
        ++J;
    }
    const Point T = curvePoint(J) - curvePoint(H);
    const Point c = Curve_point(static_cast<float>(level));
    if (!trace_longest_level_loop(ribbons[static_cast<std::size_t>(i)], i, gof, level, 4, loop)) {
      std::printf("level loop %i does not close; ring %i skipped\n", i, i);
      continue;
    }
    // A walk that set out clockwise about the tangent is turned round: the
    // same loop run the other way, begun at its second point, as a walk out
    // of the start edge's other face would have traced it.
    if (T * ((loop[1] - loop[0]) ^ (loop[0] - c)) > 0) {
      const std::size_t distinct = loop.size() - 1;
      std::vector<Point> turned;
      turned.reserve(loop.size());
      for (std::size_t j = 0; j < distinct; ++j)
        turned.push_back(loop[(1 + distinct - j) % distinct]);
      turned.push_back(turned[0]);
      loop.swap(turned);
    }
    const int m = static_cast<int>(loop.size());
    Point Nrm = T;
    bool reversed = false;
    if (m > 20) {
      const int o1 = m / 4, o2 = m / 2, o3 = (3 * m) / 4;
      Nrm = Point(0, 0, 0);
      for (int k = 0; k < m; ++k)
        Nrm += (loop[(k + o2) % m] - loop[k]) ^ (loop[(k + o3) % m] - loop[(k + o1) % m]);
    }
    if (Nrm * T < 0) {
      Nrm = Nrm * -1.0;
      reversed = true;
    }
    if (Nrm.norm() > 0) Nrm = Nrm / Nrm.norm();
    Nrm.print();

    // Restarts the loop where it crosses the plane through s spanned by the
    // direction from `centre` to s and the normal `A`, at the crossing
    // nearest to s.
    auto restartNear = [&](const Point& s, const Point& centre, const Point& A) {
      Point R = (s - centre) ^ A;
      if (R.norm() > 0) R = R / R.norm();
      Point q = loop[0];
      int kStar = 0;
      double best = 1e20;
      for (int k = 0; k + 1 < m; ++k) {
        const float alpha = static_cast<float>((s - loop[k]) * R);
        const float beta = static_cast<float>((loop[k + 1] - loop[k]) * R);
        if (beta == 0.0f) continue;
        const float t = alpha / beta;
        if (!(t >= 0.0f && t <= 1.0f)) continue;
        const Point hit = loop[k] + (loop[k + 1] - loop[k]) * static_cast<double>(t);
        const double dist = (hit - s).norm();
        if (dist < best) {
          best = dist;
          q = hit;
          kStar = k;
        }
      }
      // Restart the closed loop at q: the m - 1 distinct points taken
      // cyclically, q first, the closing point equal to q.
      const int distinct = m - 1;
      std::vector<Point> restarted;
      restarted.reserve(static_cast<std::size_t>(m) + 1);
      int from;
      if (samePoint(q, loop[kStar])) {
        from = kStar;
      } else if (samePoint(q, loop[kStar + 1])) {
        from = (kStar + 1) % distinct;
      } else {
        restarted.push_back(q);
        from = (kStar + 1) % distinct;
      }
      for (int j = 0; j < distinct; ++j) restarted.push_back(loop[(from + j) % distinct]);
      restarted.push_back(restarted[0]);
      loop.swap(restarted);
    };

    if (previous < 0) {
      // The first ring starts where it meets the half plane from its centre
      // along the axis of the surface's own frame that lies most across the
      // curve: a point the surface fixes, not the order of its edges, so
      // that the grid's angles follow the surface continuously.
      const Point t = T.norm() > 0 ? T / T.norm() : T;
      int across = 0;
      for (int a = 1; a < 3; ++a)
        if (std::fabs(own.axis[a] * t) < std::fabs(own.axis[across] * t)) across = a;
      Point d = own.axis[across] - t * (own.axis[across] * t);
      if (d.norm() > 0) d = d / d.norm();
      double reach = 0.0;
      for (int k = 0; k + 1 < m; ++k) reach += (loop[k] - c).norm();
      reach /= std::max(m - 1, 1);
      restartNear(c + d * reach, c, Nrm);
    } else {
      const Point& prevN = normals[static_cast<std::size_t>(previous)];
      if (Nrm * prevN < 0) {
        Nrm = Nrm * -1.0;
        std::printf("reversing normal\n");
      }
      if (reversed) {
        std::printf("winding number mismatch\n");
        std::reverse(loop.begin(), loop.end());
      }
      const Point A = (Nrm + prevN) / 2.0;
      const double prevLevel = previous / scale + 0.25 / bw;
      restartNear(starts[static_cast<std::size_t>(previous)],
                  Curve_point(static_cast<float>(prevLevel)), A);
    }
    starts[i] = loop[0];
    for (Point& p : loop) p = floatPoint(p);
    normals[i] = Nrm;
    loops[i] = loop;
    traced[i] = true;
    previous = i;

    const std::vector<Point> placed = resampleLoop(loop, rings + 1);
    for (int k = 0; k < rings; ++k) at(i, k)->point = placed[k];
  }
  if (previous < 0)
    throw std::domain_error("MedialCurve::reparameterize: no level loop of the map closes");
  // A skipped ring takes the loop of the nearest traced ring before it (after
  // it for leading rings), so that the grid stays whole.
  {
    int source = -1;
    for (int i = 0; i < rings; ++i)
      if (traced[i]) {
        source = i;
        break;
      }
    for (int i = 0; i < rings; ++i) {
      if (traced[i]) {
        source = i;
        continue;
      }
      loops[i] = loops[source];
      for (int k = 0; k < rings; ++k) at(i, k)->point = at(source, k)->point;
    }
  }

  // 3. Even out the angular spacing by sliding the samples along their loops.
  if (m_optimize_phi && n > 0) {
    const std::size_t S = static_cast<std::size_t>(rings) * rings;
    std::vector<std::vector<float>> arc(static_cast<std::size_t>(rings));
    std::vector<double> perimeters(static_cast<std::size_t>(rings), 0.0);
    for (int i = 0; i < rings; ++i) {
      arc[i] = arcFractions(loops[i]);
      for (std::size_t j = 1; j < loops[i].size(); ++j)
        perimeters[i] += (loops[i][j] - loops[i][j - 1]).norm();
    }
    std::vector<float> phi(S), force(S);
    std::vector<Point> tangent(S);
    for (int i = 0; i < rings; ++i)
      for (int k = 0; k < rings; ++k) phi[i * rings + k] = static_cast<float>(k) / rings;
    for (int iter = 0; iter < n; ++iter) {
      for (int i = 0; i < rings; ++i) {
        const std::vector<float>& a = arc[i];
        const std::vector<Point>& p = loops[i];
        for (int k = 0; k < rings; ++k) {
          const std::size_t idx = static_cast<std::size_t>(i * rings + k);
          const float f = phi[idx];
          // The first segment j with a[j] <= f <= a[j + 1].
          const auto it = std::lower_bound(a.begin() + 1, a.end(), f);
          tangent[idx] = Point(0, 0, 0);
          if (it == a.end() || f < a[0]) continue;
          const std::size_t j = static_cast<std::size_t>(it - (a.begin() + 1));
          const double span = static_cast<double>(a[j + 1]) - a[j];
          const double u = span > 0.0 ? std::clamp((f - a[j]) / span, 0.0, 1.0) : 0.0;
          at(i, k)->point = p[j] + (p[j + 1] - p[j]) * u;
          // The loop's direction at the sample: the chord across a sixteenth
          // of a column about it, which turns continuously as the sample
          // slides. The segment under the sample alone turns at once at each
          // corner, and where a level passes by a vertex its tiny segments
          // point wherever rounding puts them: a copy rounded otherwise then
          // slid its samples apart.
          const Point chord = pointAtArcFraction(p, a, wrapArc(f + kChordHalf / rings)) -
                              pointAtArcFraction(p, a, wrapArc(f - kChordHalf / rings));
          const double length = chord.norm();
          tangent[idx] = length > 0.0 ? chord / length : Point(0, 0, 0);
        }
      }
      for (int i = 0; i < rings; ++i)
        for (int k = 0; k < rings; ++k) {
          const Point v = at(i, k)->point;
          Point G =
              (v - at(i, (k + 1) % rings)->point) + (v - at(i, (k + rings - 1) % rings)->point);
          if (i > 0) G += (v - at(i - 1, k)->point) * 2.0;
          if (i + 1 < rings) G += (v - at(i + 1, k)->point) * 2.0;
          const std::size_t idx = static_cast<std::size_t>(i * rings + k);
          force[idx] = static_cast<float>(-(G * tangent[idx]));
        }
      regular_gauss_smooth(force.data(), bw, 3e-5f);
      for (std::size_t idx = 0; idx < S; ++idx) {
        const double perimeter = perimeters[idx / static_cast<std::size_t>(rings)];
        const double step = perimeter > 0.0 ? force[idx] / (kPhiStiffness * perimeter) : 0.0;
        float f = static_cast<float>(phi[idx] + step);
        f = f - std::floor(f);
        phi[idx] = f;
        if (!(f >= 0.0f && f <= 1.0f))
          std::printf("sampled_time[%i][%i] = %f\n", static_cast<int>(idx) / rings,
                      static_cast<int>(idx) % rings, f);
      }
    }
  }

  // 4. Turn the grid about its axis so that column 0 follows the widest
  // direction of the cross-sections.
  const std::size_t S = static_cast<std::size_t>(rings) * rings;
  std::vector<float> gofGrid(S), thick(S);
  surf_function2(gofGrid.data(), thick.data(), result.get());
  std::vector<double> data(S), templ(S);
  double mu = 0.0;
  for (int i = 0; i < rings; ++i) {
    float top = 0.0f;
    for (int k = 0; k < rings; ++k) top = std::max(top, thick[i * rings + k]);
    float low = 1.0f;
    for (int k = 0; k < rings; ++k) {
      float& u = thick[i * rings + k];
      // A ring of zero thickness has no scale: 0 rather than 0/0.
      u = top > 0.0f ? u / top : 0.0f;
      data[i * rings + k] = u;
      low = std::min(low, u);
    }
    mu += low;
  }
  mu /= rings;
  for (int i = 0; i < rings; ++i)
    for (int k = 0; k < rings; ++k) {
      const double sn = std::sin(kTwoPi * k / rings);
      templ[i * rings + k] = 1.0 - (1.0 - mu) * sn * sn;
    }
  CrossCor correlator(bw, 256);
  FST templateTransform(templ.data(), bw, false);
  FST dataTransform(data.data(), bw, false);

  // Widest pair of columns per ring, ends matched from ring to ring. Which
  // end of the widest direction column 0 follows is decided along the axes of
  // the surface's own frame, so that it turns with the surface.
  auto e = [](double angle) { return Point(std::cos(angle), std::sin(angle), 0.0); };
  std::vector<int> end0(static_cast<std::size_t>(rings)), end1(static_cast<std::size_t>(rings));
  std::vector<int> axis(static_cast<std::size_t>(rings));
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < rings; ++i) {
    double widest = 0.0;
    int k0 = 0, k1 = 0;
    for (int a = 0; a < rings; ++a)
      for (int b = 0; b < rings; ++b) {
        const double dist = (at(i, a)->point - at(i, b)->point).norm();
        if (dist > widest) {
          widest = dist;
          k0 = a;
          k1 = b;
        }
      }
    if (i > 0) {
      const Point pf = e(kTwoPi * end0[i - 1] / rings), ps = e(kTwoPi * end1[i - 1] / rings);
      const Point tf = e(kTwoPi * k0 / rings), ts = e(kTwoPi * k1 / rings);
      if (pf * ts + ps * tf > pf * tf + ps * ts) std::swap(k0, k1);
    }
    end0[i] = k0;
    end1[i] = k1;
    const Point D = own.toFrame(at(i, k1)->point) - own.toFrame(at(i, k0)->point);
    const double ax = std::fabs(D.x), ay = std::fabs(D.y), az = std::fabs(D.z);
    axis[i] = (2 * ax > ay && 2 * ax > az) ? 0 : (2 * ay > az ? 1 : 2);
    ++counts[axis[i]];
  }
  const int major = (counts[0] > counts[1] && counts[0] > counts[2]) ? 0
                    : (counts[1] > counts[2])                        ? 1
                                                                     : 2;
  std::printf("orient %i %i %i\n", counts[0], counts[1], counts[2]);
  auto coordinate = [](const Point& p, int a) { return a == 0 ? p.x : (a == 1 ? p.y : p.z); };
  Point sum(0, 0, 0);
  for (int i = 0; i < rings; ++i) {
    if (axis[i] != major) continue;
    const double c0 = coordinate(own.toFrame(at(i, end0[i])->point), major);
    const double c1 = coordinate(own.toFrame(at(i, end1[i])->point), major);
    sum += e(kTwoPi * (c0 < c1 ? end0[i] : end1[i]) / rings);
  }
  const float alphaCenter = static_cast<float>(kTwoPi - sum.phi());
  std::printf("alpha center = %fPI\n", alphaCenter / (kTwoPi / 2));
  // Only turns about the grid's axis are looked at: their correlation is one
  // line of the rotation grid, made on its own rather than with the whole
  // grid (hundreds of megabytes), and its best turn is taken between the
  // line's cells, so that the grid turns with the surface by any angle.
  const double alpha = bestTurnAboutPole(correlator, &templateTransform, &dataTransform,
                                         alphaCenter, 0.3490658402442932);

  FST shape(result.get(), bw, false, true);
  shape.keep_tables = true;
  shape.Process_FST();
  correlator.Rotate_On_Sphere(&shape, alpha, 0.0, 0.0, false);
  std::printf("done with rotate on sphere\n");
  shape.reprint_mesh2("rotated.m", bw, false);
  // The transform gives the vertex strings; the positions are turned along
  // each ring's own loop instead, since the band-limited back-transform
  // pulls the rings off the surface where the tube's coordinates change
  // fastest over the sphere, at its ends.
  for (Vertex* v : grid) {
    const Vertex* r = shape.sphere->idVertex(v->id);
    if (r != nullptr) v->string = r->string;
  }
  // A turn by alpha about the grid's polar axis moves column k to the angle
  // of column k + alpha (2 bw) / (2 pi).
  const double shift = alpha * rings / kTwoPi;
  for (int i = 0; i < rings; ++i)
    turnRing(grid.begin() + static_cast<std::ptrdiff_t>(i) * rings, rings, loops[i], shift);
  return result;
}

}  // namespace Tessary
