// The evolution's weights, centroids and nearest-point maps against their
// plain definitions: every vertex weighed, every face integrated, every
// sample and segment tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "curves/CurveFixtures.h"
#include "curves/FaceBoxTree.h"
#include "curves/MedialCurve.h"
#include "curves/TubeMeshes.h"
#include "meshproc/CurvatureTraits.h"

namespace medialBandTest {

namespace {

using curvetest::capturingStdout;
using curvetest::tempPath;
using Tessary::Face;
using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

// A capsule of radius 4 and length 40 along z, bent into a quarter circle
// of radius 25 in the x-z plane, so that normal planes of a curve inside it
// meet the surface obliquely and the bend.
void buildBentCapsule(Solid& mesh) {
  curvetest::buildCapsule(mesh, 4.0, 40.0, 32, 60, 6);
  const double R = 25.0, pi = 3.14159265358979323846;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    const double a = 0.5 * pi * p.z / 40.0;
    p = Point((R - p.x) * std::cos(a) - R, p.y, (R - p.x) * std::sin(a));
  }
}

// Points near the bent axis with a wobble, so that chords and planes vary.
std::vector<Point> wobblyAxis(int n) {
  const double R = 25.0, pi = 3.14159265358979323846;
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) {
    const double z = -2.0 + 44.0 * i / (n - 1);
    const double a = 0.5 * pi * z / 40.0, off = 1.2 * std::sin(0.7 * i);
    pts.push_back(
        Point((R - off) * std::cos(a) - R, 0.8 * std::cos(1.3 * i), (R - off) * std::sin(a)));
  }
  return pts;
}

// The weighted centroid of the surface for point c with direction chord d,
// straight from the definition.
Point plainCentroid(MedialCurve& mc, Solid& mesh, const Point& c, const Point& d, double& W) {
  Point sum;
  W = 0.0;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::HalfEdge* h = it.value()->halfedge();
    Point corners[3] = {h->target()->point, h->next()->target()->point,
                        h->next()->next()->target()->point};
    double weights[3];
    for (int i = 0; i < 3; ++i) weights[i] = static_cast<float>(mc.delta_weight(corners[i], c, d));
    mc.m_tri_flag = true;
    double mass = 0.0;
    sum += mc.triangle_integrate(corners, weights, c, d * -1.0, mass);
    W += mass;
  }
  return sum;
}

// Weights below this are left out of the band (about 2^-80); the centroids
// move by far less than their rounding.
constexpr double kNegligible = 1e-24;

TEST(MedialBand, WeightsAndCentroidsAgreeWithTheDefinition) {
  Solid mesh;
  buildBentCapsule(mesh);
  // The definition's weights and integrals, from an object that holds no
  // tables.
  MedialCurve plain(&mesh, &mesh);
  capturingStdout(tempPath("init"), [&] { plain.initialize(30, 30.0f); });
  plain.m_delta_w = 12.0f;
  // Alone, and with the tables held as the evolution holds them (then
  // visibility goes through the signs of the volume's cells).
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "alone");
    MedialCurve mc(&mesh, &mesh);
    capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
    mc.holdSurfaceTables(held);
    const int n = 24;
    const std::vector<Point> pts = wobblyAxis(n);
    mc.m_medial.initialize_curve(n, pts.data());
    mc.m_derivs.initialize_line(n, Point(), Point());
    mc.m_delta_w = 12.0f;
    mc.alloc(n);
    ucfmesh U, M;
    U.initialize_line(n, pts.front(), pts.back());
    M.initialize_line(n, pts.front(), pts.back());
    capturingStdout(tempPath("out"), [&] { mc.compute_medial_points(U, M); });
    double total = 0.0;
    const std::string printed =
        capturingStdout(tempPath("out"), [&] { total = mc.compute_total_energy(0.1, 0.0001); });
    EXPECT_EQ(printed, "returning from surf function\n");
    const double energy = mc.m_E_medial;

    double plainEnergy = 0.0;
    int banded = 0;
    for (int k = 1; k <= n - 2; ++k) {
      const Point c = mc.curvePoint(k);
      const Point d = mc.curvePoint(k + 1) - mc.curvePoint(k - 1);
      int v = 0;
      for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it, ++v) {
        const float w = static_cast<float>(plain.delta_weight(it.value()->point, c, d));
        if (w >= kNegligible)
          EXPECT_EQ(mc.m_f[k][v], w) << k << " " << v;
        else
          EXPECT_LE(mc.m_f[k][v], w) << k << " " << v;
        EXPECT_EQ(mc.m_g[k][v], 1.0f);
        if (w > 0.5f) ++banded;
      }
      double W = 0.0;
      Point L = plainCentroid(plain, mesh, c, d, W);
      ASSERT_GT(W, 1e-10) << k;
      L = L / W;
      const Point m = M.point(0, 0, k);
      EXPECT_NEAR(m.x, L.x, 1e-5) << k;
      EXPECT_NEAR(m.y, L.y, 1e-5) << k;
      EXPECT_NEAR(m.z, L.z, 1e-5) << k;
      plainEnergy += (c - L) * (c - L);
    }
    plainEnergy /= n - 1;
    EXPECT_NEAR(energy, plainEnergy, 1e-12 * plainEnergy);
    // The end caps: vertices whose nearest curve point is an end.
    std::vector<float> gof(mesh.numVertices()), thk(mesh.numVertices());
    mc.surf_function2(gof.data(), thk.data(), &mesh);
    double sums[2] = {0, 0}, areas[2] = {0, 0};
    int capVertices = 0, v = 0;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it, ++v) {
      const double a = Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value()).area;
      for (int end : {0, 1}) {
        if (!(std::fabs(gof[v] - end) < 1e-6)) continue;
        const Point tip = mc.curvePoint(end == 0 ? 0 : n - 1);
        const Point seg = mc.curvePoint(end == 0 ? 1 : n - 2) - tip;
        const Point chord = tip - it.value()->point;
        sums[end] += thk[v] * thk[v] * std::fabs(chord * seg) * a / (chord.norm() * seg.norm());
        areas[end] += a;
        ++capVertices;
      }
    }
    ASSERT_GT(capVertices, 10);
    const double plainTotal =
        plainEnergy + 0.0001 * mc.m_E_smooth + 0.1 * (sums[0] / areas[0] + sums[1] / areas[1]);
    EXPECT_NEAR(total, plainTotal, 1e-12 * plainTotal);
    // Every point sees a cross-section of the tube.
    EXPECT_GT(banded, 20 * (n - 2));
    mc.release(n);
  }
}

Point wallNear(const Solid& mesh, const Point& p) {
  Point best;
  double least = HUGE_VAL;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    if ((it.value()->point - p).norm() < least) {
      least = (it.value()->point - p).norm();
      best = it.value()->point;
    }
  return best;
}

TEST(MedialBand, HeldEndRaysMeetTheFacesOfThePlainScan) {
  Solid mesh;
  buildBentCapsule(mesh);
  MedialCurve plain(&mesh, &mesh), held(&mesh, &mesh);
  capturingStdout(tempPath("init"), [&] {
    plain.initialize(30, 30.0f);
    held.initialize(30, 30.0f);
  });
  held.holdSurfaceTables(true);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int moved = 0;
  for (int trial = 0; trial < 40; ++trial) {
    // Curves whose end directions point anywhere, some through vertices.
    std::vector<Point> pts = wobblyAxis(12);
    for (Point& p : pts) p += Point(unit(random), unit(random), unit(random)) * 1.5;
    if (trial % 4 == 0) pts[1] = pts[2] + (plain.curvePoint(0) - pts[2]) * 0.5;
    if (trial % 4 == 1) {
      // Inner points next to the wall, the end directions pointing away
      // from it: the nearest hit lies behind the ray's start.
      for (int end : {0, 1}) {
        const int inner = end == 0 ? 1 : 10, next = end == 0 ? 2 : 9;
        const Point wall = wallNear(mesh, pts[inner]);
        const Point in = pts[inner];
        pts[inner] = wall + (in - wall) * 0.1;
        pts[next] = wall + (in - wall) * 0.05;
      }
    }
    for (MedialCurve* mc : {&plain, &held}) {
      mc->m_medial.initialize_curve(12, pts.data());
      mc->m_end_fid[0] = mc->m_end_fid[1] = -1;
      mc->project_end_points(12);
    }
    for (int i : {0, 11}) {
      EXPECT_EQ(plain.curvePoint(i).x, held.curvePoint(i).x) << trial;
      EXPECT_EQ(plain.curvePoint(i).y, held.curvePoint(i).y) << trial;
      EXPECT_EQ(plain.curvePoint(i).z, held.curvePoint(i).z) << trial;
    }
    EXPECT_EQ(plain.m_end_fid[0], held.m_end_fid[0]) << trial;
    EXPECT_EQ(plain.m_end_fid[1], held.m_end_fid[1]) << trial;
    if (plain.m_end_fid[0] != -1 && plain.m_end_fid[1] != -1) ++moved;
  }
  EXPECT_GT(moved, 30);
}

// The nearest point of the polyline, tried against every sample and then
// every segment in order, as the GOF map is defined.
void plainGof(const std::vector<Point>& P, const Point& v, float& gof, float& thickness) {
  const int n = static_cast<int>(P.size());
  const float last = static_cast<float>(n - 1);
  gof = 0.0f;
  thickness = static_cast<float>((v - P[0]).norm());
  for (int k = 0; k < n; ++k) {
    const float d = static_cast<float>((v - P[k]).norm());
    if (thickness > d) {
      gof = static_cast<float>(k) / last;
      thickness = d;
    }
  }
  for (int k = 0; k + 1 < n; ++k) {
    const Point s = P[k + 1] - P[k], w = v - P[k];
    const float t = static_cast<float>((w * s) / (s * s));
    if (!(t > 0.0f && t < 1.0f)) continue;
    const double e = (w - s * t).norm();
    if (e < thickness) {
      gof = (static_cast<float>(k) + t) / last;
      thickness = static_cast<float>(e);
    }
  }
}

TEST(MedialBand, GofMapsAgreeWithThePlainScan) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // A curve that folds back on itself, with a repeated point, so that far
  // runs of it come near again; samples on a coarse lattice make exact ties.
  std::vector<Point> curve;
  for (int i = 0; i < 70; ++i) {
    const double t = i / 69.0;
    curve.push_back(Point(std::round(8 * std::cos(6 * t)), std::round(8 * std::sin(9 * t)),
                          std::round(20 * t)));
  }
  curve.insert(curve.begin() + 30, curve[30]);
  std::vector<Point> vertices;
  for (int i = 0; i < 1500; ++i)
    vertices.push_back(Point(12 * unit(random), 12 * unit(random), 10 + 14 * unit(random)));
  // Lattice points, equally near to several samples, and the samples and
  // segment midpoints themselves.
  for (int x = -9; x <= 9; x += 3)
    for (int y = -9; y <= 9; y += 3)
      for (int z = -2; z <= 22; z += 4) vertices.push_back(Point(x + 0.5, y, z));
  for (std::size_t k = 0; k + 1 < curve.size(); ++k) {
    vertices.push_back(curve[k]);
    vertices.push_back((curve[k] + curve[k + 1]) * 0.5);
  }
  Solid cloud;
  int id = 1;
  for (const Point& p : vertices) cloud.createVertex(id++)->point = p;
  cloud.reset_id2s();

  for (int count : {1, 2, 9, 71}) {
    SCOPED_TRACE(count);
    const std::vector<Point> P(curve.begin(), curve.begin() + count);
    MedialCurve mc(&cloud, &cloud);
    mc.m_medial.initialize_curve(count, P.data());
    std::vector<float> gof(vertices.size()), thk(vertices.size());
    mc.surf_function2(gof.data(), thk.data(), &cloud);
    // The curve as stored (floats).
    std::vector<Point> stored;
    for (int k = 0; k < count; ++k) stored.push_back(mc.curvePoint(k));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      float g = 0.0f, t = 0.0f;
      plainGof(stored, vertices[i], g, t);
      EXPECT_EQ(gof[i], g) << i;
      EXPECT_EQ(thk[i], t) << i;
    }
  }
}

TEST(MedialBand, BoxTreeHoldsEveryFaceALineCrosses) {
  Solid mesh;
  buildBentCapsule(mesh);
  std::vector<Point> positions(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    positions[it.value()->id2 - 1] = it.value()->point;
  std::vector<int> corners;
  std::vector<Face*> faces;
  double scale = 0.0;
  for (const Point& p : positions)
    scale = std::max({scale, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::HalfEdge* h = it.value()->halfedge();
    corners.push_back(h->target()->id2 - 1);
    corners.push_back(h->next()->target()->id2 - 1);
    corners.push_back(h->next()->next()->target()->id2 - 1);
    faces.push_back(it.value());
  }
  Tessary::FaceBoxTree tree;
  // The margins the medial curve builds its tree with.
  tree.build(positions, corners, 1e-4, 1e-6 * (1.0 + scale));

  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(positions.size()) - 1);
  int hits = 0;
  std::vector<int> candidates;
  for (int trial = 0; trial < 60; ++trial) {
    // Rays from inside, half of them aimed through a vertex or an edge's
    // middle, where the crossing tests' tolerances matter most.
    const Point from(-14 + 4 * unit(random), 2 * unit(random), 14 + 8 * unit(random));
    Point target = trial % 3 == 0   ? positions[pick(random)]
                   : trial % 3 == 1 ? (positions[pick(random)] + positions[pick(random)]) * 0.5
                                    : from + Point(unit(random), unit(random), unit(random));
    Point dir = target - from;
    dir = dir / dir.norm();
    const double L = 60.0;
    Point far = from + dir * L;
    Point lineFrom = from - dir * 1e6, lineTo = from + dir * 1e6;
    tree.segmentCandidates(from * 2.0 - far, far, candidates);
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
    std::vector<int> lineCandidates;
    tree.segmentCandidates(lineFrom, lineTo, lineCandidates);
    for (std::size_t q = 0; q < faces.size(); ++q) {
      const int index = static_cast<int>(q);
      Point start = from, hit;
      if (faces[q]->segment_cross2(start, far, hit) && (start - hit).norm() < L) {
        ++hits;
        EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), index)) << trial;
      }
      double st[2];
      if (faces[q]->segment_cross(lineFrom, lineTo, st)) {
        EXPECT_TRUE(std::binary_search(lineCandidates.begin(), lineCandidates.end(), index))
            << trial;
      }
    }
    // Far fewer candidates than faces.
    EXPECT_LT(candidates.size(), faces.size() / 10);
  }
  EXPECT_GT(hits, 60);
}

}  // namespace

}  // namespace medialBandTest
