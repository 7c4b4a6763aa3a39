#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SphereFixtures.h"
#include "mesh/MeshBuilder.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"
#include "support/Snapshots.h"

namespace fastSamplingTest {

using spheremapTest::centralWeights;
using Tessary::BrumeRoutines;
using Tessary::Face;
using Tessary::FastSampling;
using Tessary::findTrait;
using Tessary::MeshBuilder;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;
using Tessary::vertexPlaneTrait;

namespace {

// One triangle with corners a, b, c created in that order (so the face's
// halfedge ends at a), and query vertices at the given positions.
struct OneFace {
  Solid sphere, surface, query;
  OneFace(const Point& a, const Point& b, const Point& c, double sa, double sb, double sc,
          const std::vector<Point>& queries) {
    fill(sphere, a, b, c);
    fill(surface, a * sa, b * sb, c * sc);
    MeshBuilder builder(query);
    for (size_t i = 0; i < queries.size(); ++i) builder.vertex(static_cast<int>(i) + 1, queries[i]);
    builder.finish();
    query.reset_id2s();
  }
  static void fill(Solid& mesh, const Point& a, const Point& b, const Point& c) {
    MeshBuilder builder(mesh);
    Vertex* va = builder.vertex(1, a);
    Vertex* vb = builder.vertex(2, b);
    Vertex* vc = builder.vertex(3, c);
    builder.face(va, vb, vc, 1);
    builder.finish();
    mesh.reset_id2s();
  }
};

vertexPlaneTrait& record(Vertex* v) { return *findTrait<vertexPlaneTrait>(v); }

Point weightsOf(const vertexPlaneTrait& t) {
  return Point(t.m_barycentric[0], t.m_barycentric[1], t.m_barycentric[2]);
}

Point unit(const Point& p) { return p / p.norm(); }

// The weights of direction d in face f, from the face's own corners c0, c1, c2.
Point weightsIn(const Face* f, const Point& d) {
  return centralWeights(f->cornerPoint(0), f->cornerPoint(1), f->cornerPoint(2), d);
}

bool holds(const Point& w, double slack) { return w.x >= -slack && w.y >= -slack && w.z >= -slack; }

}  // namespace

TEST(FastSampling, PinsBothCornerConventionsOnAKnownFace) {
  const Point a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
  const Point inside = a * 0.2 + b * 0.3 + c * 0.5;
  const Point onAB = a + (b - a) * 0.25;
  OneFace fx(a, b, c, 2.0, 3.0, 5.0, {unit(inside), unit(onAB)});

  FastSampling sampler(&fx.sphere, &fx.query, &fx.surface);
  sampler.quiet = true;
  sampler.coordinate_mode = true;
  sampler.Process();

  // The carried point: A (the first corner created, the halfedge's target) first,
  // s along A->B and t along A->C.
  const vertexPlaneTrait& in = record(fx.query.idVertex(1));
  ASSERT_TRUE(in.m_found);
  EXPECT_EQ(in.m_face_id, 1);
  EXPECT_NEAR((in.m_point - Point(0.4, 0.9, 2.5)).norm(), 0.0, 1e-12);
  // The barycentric record: the halfedge's source (c, created last) first.
  EXPECT_NEAR((weightsOf(in) - Point(0.5, 0.2, 0.3)).norm(), 0.0, 1e-12);
  // So does the crossing: c0 + s (c1 - c0) + t (c2 - c0) with c0 = c, c1 = a, c2 = b.
  const Point crossing = c + (a - c) * in.m_crossing[0] + (b - c) * in.m_crossing[1];
  EXPECT_NEAR((unit(crossing) - unit(inside)).norm(), 0.0, 1e-9);

  // On the edge line A B: placed by the ratio from A.
  const vertexPlaneTrait& edge = record(fx.query.idVertex(2));
  ASSERT_TRUE(edge.m_found);
  EXPECT_NEAR((edge.m_point - Point(1.5, 0.75, 0.0)).norm(), 0.0, 1e-12);
}

TEST(FastSampling, RayTestCornerToleranceFarSideAndParallelCases) {
  const Point a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
  OneFace fx(a, b, c, 2.0, 3.0, 5.0,
             {a + Point(0, 0, 1e-5), a + Point(0, 1e-5, 2e-5), Point(-1, -1, -1) * 0.4,
              Point(1, -1, 0) * 0.7});
  Face* f = fx.sphere.idFace(1);
  FastSampling sampler(&fx.sphere, &fx.query, &fx.surface);
  Point out;
  // Within 100 * 2^-23 of corner A: A's surface position, before any plane test.
  EXPECT_TRUE(sampler.face_cross(f, fx.query.idVertex(1), out));
  EXPECT_EQ((out - Point(2, 0, 0)).norm(), 0.0);
  // Just outside the tolerance: located by the plane, near but not at A'.
  EXPECT_TRUE(sampler.face_cross(f, fx.query.idVertex(2), out));
  EXPECT_GT((out - Point(2, 0, 0)).norm(), 0.0);
  // The opposite direction meets the plane behind the origin.
  EXPECT_FALSE(sampler.face_cross(f, fx.query.idVertex(3), out));
  EXPECT_EQ(out.norm(), 0.0);
  // A direction parallel to the plane never meets it.
  EXPECT_FALSE(sampler.face_cross(f, fx.query.idVertex(4), out));
  // Nor does a ray pointing away from an edge, nor a point on an edge's line
  // beyond its first corner.
  Point away(-0.5, -0.5, 0.0);
  EXPECT_FALSE(sampler.face_cross(f, away, out));
  Point beyond = unit(a - (b - a) * 0.5);
  EXPECT_FALSE(sampler.face_cross(f, beyond, out));
  // Bare directions use the tighter tolerance: 1e-5 from a corner is a plane test.
  Point near = a + Point(0, 0, 1e-5);
  EXPECT_TRUE(sampler.face_cross(f, near, out));
  EXPECT_GT((out - Point(2, 0, 0)).norm(), 0.0);
}

TEST(FindSphericalUV, LocatesEveryVertexOfAClosedRegularSphereInAnIdenticalOne) {
  const int bw = 8;
  auto regular = spheremapTest::regularSphere(bw, true);
  auto sphere = spheremapTest::regularSphere(bw, true);
  BrumeRoutines::find_spherical_uv(bw, regular.get(), sphere.get(), true);

  const int count = 4 * bw * bw + 2;
  std::vector<double> f(count), sampled(count, -7.0);
  for (int i = 0; i < count; ++i) f[i] = std::cos(0.3 * i) + i;
  for (int id = 1; id <= count; ++id) {
    Vertex* v = regular->idVertex(id);
    const vertexPlaneTrait& t = record(v);
    ASSERT_TRUE(t.m_found) << id;
    // The grid direction is a corner of the face: its weight is 1.
    const Face* face = sphere->idFace(t.m_face_id);
    for (int c = 0; c < 3; ++c) {
      const double expected = face->cornerVertex(c)->id == id ? 1.0 : 0.0;
      EXPECT_NEAR(t.m_barycentric[c], expected, 1e-9) << id;
    }
    EXPECT_EQ((v->point - sphere->idVertex(id)->point).norm(), 0.0);  // not moved
  }
  BrumeRoutines::sample_regular_attribute(f.data(), sampled.data(), bw, regular.get(),
                                          sphere.get());
  for (int i = 0; i < count; ++i) EXPECT_NEAR(sampled[i], f[i], 1e-9 * std::fabs(f[i])) << i;
}

TEST(FindSphericalUV, LocatesEveryGridVertexInAnIcosphereAndSamplesLinearFunctionsExactly) {
  const int bw = 8;
  auto ico = spheremapTest::icosphere(3);
  for (bool closed : {false, true}) {
    auto regular = spheremapTest::regularSphere(bw, closed);
    BrumeRoutines::find_spherical_uv(bw, regular.get(), ico.get(), true);

    const Point a(0.3, -1.2, 0.8);
    const double b = 0.25;
    std::vector<double> f(static_cast<size_t>(ico->numVertices()));
    for (AVL::TreeIterator<Vertex> it(ico->vertices); !it.end(); ++it)
      f[it.value()->id2 - 1] = a * it.value()->point + b;
    std::vector<double> sampled(static_cast<size_t>(regular->numVertices()));
    BrumeRoutines::sample_regular_attribute(f.data(), sampled.data(), bw, regular.get(), ico.get());

    for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      const vertexPlaneTrait& t = record(v);
      ASSERT_TRUE(t.m_found) << v->id;
      const Point d = Solid::point_on_sphere(v->id - 1, bw);
      const Face* face = ico->idFace(t.m_face_id);
      const Point w = weightsIn(face, d);
      EXPECT_TRUE(holds(w, 1e-12)) << v->id;
      EXPECT_NEAR((weightsOf(t) - w).norm(), 0.0, 1e-12) << v->id;
      // The linear function at the point where the ray meets the face's plane.
      const Point n = (face->cornerPoint(1) - face->cornerPoint(0)) ^
                      (face->cornerPoint(2) - face->cornerPoint(0));
      const Point X = d * ((n * face->cornerPoint(0)) / (n * d));
      EXPECT_NEAR(sampled[v->id - 1], a * X + b, 1e-12) << v->id;
    }
  }
}

TEST(FindSphericalUV2, AgreesWithABruteForceScanForRandomDirections) {
  const int bw = 8;
  auto regular = spheremapTest::regularSphere(bw, true);
  std::vector<Point> dirs = spheremapTest::randomDirections(1000, 20240607);
  // Directions that take the special paths: the poles, grid directions, a
  // longitude exactly on a column next to each pole.
  dirs.push_back(Point(0, 0, 1));
  dirs.push_back(Point(0, 0, -1));
  dirs.push_back(Point(std::sin(0.01), 0, std::cos(0.01)));
  dirs.push_back(Point(0, std::sin(0.01), -std::cos(0.01)));
  for (int i : {0, 17, 100, 255}) dirs.push_back(Solid::point_on_sphere(i, bw));
  Solid points;
  for (size_t i = 0; i < dirs.size(); ++i)
    points.createVertex(static_cast<int>(i) + 1)->point = dirs[i];
  points.reset_id2s();

  BrumeRoutines::find_spherical_uv2(bw, regular.get(), &points, true);

  for (size_t i = 0; i < dirs.size(); ++i) {
    const vertexPlaneTrait& t = record(points.idVertex(static_cast<int>(i) + 1));
    ASSERT_TRUE(t.m_found) << i;
    // The scan: every face of the closed sphere that the ray passes through.
    std::vector<int> holding;
    for (AVL::TreeIterator<Face> it(regular->faces); !it.end(); ++it)
      if (holds(weightsIn(it.value(), dirs[i]), 1e-12)) holding.push_back(it.value()->id);
    ASSERT_FALSE(holding.empty()) << i;
    EXPECT_NE(std::find(holding.begin(), holding.end(), t.m_face_id), holding.end())
        << "direction " << i << " located in face " << t.m_face_id;
    const Point w = weightsIn(regular->idFace(t.m_face_id), dirs[i]);
    EXPECT_NEAR((weightsOf(t) - w).norm(), 0.0, 1e-9) << i;
  }
}

TEST(FindSphericalUV2, EndsTheRunOnAMissingTraitOrAnUnclosedPole) {
  const int bw = 4;
  auto closed = spheremapTest::regularSphere(bw, true);
  Solid points;
  points.createVertex(1)->point = Point(0.1, 0.0, 1.0);
  {
    FastSampling sampler(closed.get(), &points, closed.get());
    Vertex bare(9);
    bare.point = Point(1, 0, 0);
    EXPECT_EXIT_PRINTING(BrumeRoutines::find_spherical_uv_point(closed.get(), &bare, bw, &sampler),
                         1, "in find_spherical_uv_point: vertexPlaneTrait undefined, id 9\n");
  }
  auto open = spheremapTest::regularSphere(bw, false);
  FastSampling sampler(open.get(), &points, open.get());
  EXPECT_EXIT_PRINTING(
      BrumeRoutines::find_spherical_uv_point(open.get(), points.idVertex(1), bw, &sampler), 1,
      "error in find_spherical_uv_point: poles not defined\n");
}

TEST(FastSamplingProcess, PropagatesOverTheQueryMeshAndFallsBackForTheRest) {
  auto sphere = spheremapTest::icosphere(3);
  auto query = spheremapTest::icosphere(2);
  for (AVL::TreeIterator<Vertex> it(query->vertices); !it.end(); ++it)
    it.value()->point = it.value()->point.rotate(0.3, unit(Point(1, 2, 3)));
  FastSampling sampler(sphere.get(), query.get(), sphere.get());
  sampler.quiet = true;
  sampler.coordinate_mode = true;
  sampler.Process();
  EXPECT_GT(sampler.found_count, query->numVertices() / 2);
  for (AVL::TreeIterator<Vertex> it(query->vertices); !it.end(); ++it) {
    const vertexPlaneTrait& t = record(it.value());
    ASSERT_TRUE(t.m_found) << it.value()->id;
    const Point w = weightsIn(sphere->idFace(t.m_face_id), it.value()->point);
    EXPECT_TRUE(holds(w, 1e-12)) << it.value()->id;
    EXPECT_NEAR((weightsOf(t) - w).norm(), 0.0, 1e-9);
    // The carried point lies on the sphere face along the vertex's direction.
    EXPECT_NEAR((unit(t.m_point) - unit(it.value()->point)).norm(), 0.0, 1e-9);
  }
}

TEST(FastSamplingProcess, ASeedNoFaceHoldsGoesStraightToTheScan) {
  auto sphere = spheremapTest::icosphere(2);
  auto query = spheremapTest::icosphere(1);
  query->idVertex(1)->point = Point(0, 0, 0);  // no ray at all
  FastSampling sampler(sphere.get(), query.get(), sphere.get());
  sampler.quiet = true;
  sampler.Process();
  EXPECT_EQ(sampler.found_count, 0);
  EXPECT_EQ(sampler.queue_tail, 0);
  const vertexPlaneTrait& seed = record(query->idVertex(1));
  EXPECT_FALSE(seed.m_found);
  EXPECT_EQ(seed.m_face_id, 0);
  for (int id = 2; id <= query->numVertices(); ++id) {
    const vertexPlaneTrait& t = record(query->idVertex(id));
    EXPECT_TRUE(t.m_found) << id;
    EXPECT_FALSE(t.m_tested) << id;  // the scan neither activates nor counts
  }
}

TEST(FastSamplingProcess, EndsOnAnOpenSphereWhoseHolesHoldQueryVertices) {
  // The open regular sphere of bandwidth 4 as the map; the closed one of
  // bandwidth 2 as the query: its two pole vertices look through the holes.
  // The rings round a front vertex near a hole come back to faces already
  // offered; the search must give up on them rather than walk for ever.
  Solid sphere, query;
  sphere.generate_regular_sphere(4, 0, 0);
  query.generate_regular_sphere(2, 0, 0);
  query.close_std_shape(2, 0, 0);
  FastSampling sampler(&sphere, &query, &sphere);
  sampler.quiet = true;
  sampler.coordinate_mode = true;
  sampler.Process();
  for (AVL::TreeIterator<Vertex> it(query.vertices); !it.end(); ++it) {
    const vertexPlaneTrait& t = record(it.value());
    const bool pole = it.value()->id > 16;
    EXPECT_EQ(t.m_found, !pole) << it.value()->id;
    if (pole) {
      EXPECT_EQ(t.m_face_id, 0);
    }
  }
}

TEST(FastSamplingProcessRegular, MovesTheGridOntoTheSurfaceAndPlacesTheRestAtHalfTheRadius) {
  const int bw = 8;
  auto sphere = spheremapTest::icosphere(3);
  auto surface = spheremapTest::icosphere(3);
  for (AVL::TreeIterator<Vertex> it(surface->vertices); !it.end(); ++it)
    it.value()->point = it.value()->point * 2.0;

  for (bool skipBand : {false, true}) {
    auto regular = spheremapTest::regularSphere(bw, false);
    FastSampling sampler(sphere.get(), regular.get(), surface.get());
    sampler.quiet = true;
    sampler.Process_regular(bw, Point(0, 0, 0), false, skipBand);
    int unfound = 0;
    double R = -1;
    for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      const Point d = Solid::point_on_sphere(v->id - 1, bw);
      const vertexPlaneTrait& t = record(v);
      const int column = (v->id - 1) % (2 * bw);
      const bool inBand = column / double(bw) >= 0.245 && column / double(bw) <= 0.755;
      EXPECT_EQ(t.m_found, !(skipBand && inBand)) << v->id;
      if (t.m_found) {
        const Face* face = sphere->idFace(t.m_face_id);
        EXPECT_TRUE(holds(weightsIn(face, d), 1e-12));
        // Twice the crossing with the unit face, along the grid direction.
        const Point n = (face->cornerPoint(1) - face->cornerPoint(0)) ^
                        (face->cornerPoint(2) - face->cornerPoint(0));
        const Point X = d * ((n * face->cornerPoint(0)) / (n * d));
        EXPECT_NEAR((v->point - X * 2.0).norm(), 0.0, 1e-12) << v->id;
        EXPECT_EQ(v->string.find("fill()"), std::string::npos);
      } else {
        ++unfound;
        if (R < 0) R = v->point.norm();
        EXPECT_NEAR(v->point.norm(), R, 1e-12);
        EXPECT_NE(v->string.find("fill()"), std::string::npos);
      }
    }
    if (skipBand) {
      EXPECT_GT(unfound, 0);
      // About half the mean radius (2) of the located points.
      EXPECT_NEAR(R, 0.98, 0.03);
    }
    EXPECT_NE(regular->idVertex(1)->string.find("center=(0.000000 0.000000 0.000000 "),
              std::string::npos);
  }
}

// The radius of the points in no face is half the area-weighted mean radius
// of the located grid points: each weighs sin of its ring's colatitude
// pi (2j + 1) / (4 bw), and the poles, at colatitude 0 and pi, nothing. A
// surface stretched along z puts its poles far out, which a weight of its
// own (it had -sin(pi / (4 bw))) would show.
TEST(FastSamplingProcessRegular, UnfoundPointsTakeHalfTheAreaWeightedMeanRadius) {
  const int bw = 8, n = 4 * bw * bw;
  auto sphere = spheremapTest::icosphere(3);
  auto surface = spheremapTest::icosphere(3);
  for (AVL::TreeIterator<Vertex> it(surface->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(p.x, p.y, 3.0 * p.z);
  }
  auto regular = spheremapTest::regularSphere(bw, true);
  FastSampling sampler(sphere.get(), regular.get(), surface.get());
  sampler.quiet = true;
  sampler.Process_regular(bw, Point(0, 0, 0), true, true);
  double sum = 0.0, weights = 0.0;
  int polesFound = 0;
  std::vector<Vertex*> unfound;
  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (!record(v).m_found) {
      unfound.push_back(v);
      continue;
    }
    if (v->id > n) {
      ++polesFound;
      continue;
    }
    const double w = std::sin(M_PI * (2 * ((v->id - 1) / (2 * bw)) + 1) / (4.0 * bw));
    sum += v->point.norm() * w;
    weights += w;
  }
  EXPECT_EQ(polesFound, 2);
  ASSERT_FALSE(unfound.empty());
  for (Vertex* v : unfound) EXPECT_NEAR(v->point.norm(), 0.5 * sum / weights, 1e-9) << v->id;
}

TEST(FastSamplingProcessRegular, ReportsItsCountsUnlessQuiet) {
  const int bw = 4;
  auto sphere = spheremapTest::icosphere(2);
  auto regular = spheremapTest::regularSphere(bw, true);
  FastSampling sampler(sphere.get(), regular.get(), sphere.get());
  sampler.coordinate_mode = true;
  testing::internal::CaptureStdout();
  sampler.Process_regular(bw, Point(0, 0, 0), true, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sampler.regular_found_count, 4 * bw * bw + 2);
  EXPECT_EQ(sampler.active_count, 4 * bw * bw + 2);
  const std::string summary = std::to_string(sampler.active_count) + " active, " +
                              std::to_string(sampler.regular_found_count) + " found, " +
                              std::to_string(sampler.check_count) + " face checks\n";
  EXPECT_EQ(out.substr(0, 12), "counter = 0\n");
  EXPECT_NE(out.find(summary), std::string::npos);
  EXPECT_NE(out.find("average number of faces checked per active vertex: "), std::string::npos);
  // coordinate_mode: nothing of the query moved or annotated.
  for (AVL::TreeIterator<Vertex> it(regular->vertices); !it.end(); ++it)
    EXPECT_TRUE(it.value()->string.empty());
}

TEST(FastSampling, EndsTheRunWhenTheSurfaceLacksAFaceOfTheSphere) {
  auto sphere = spheremapTest::icosphere(1);
  auto surface = spheremapTest::icosphere(1);
  surface->destroyFace(surface->idFace(7));
  auto query = spheremapTest::regularSphere(4, false);
  EXPECT_EXIT_PRINTING(FastSampling(sphere.get(), query.get(), surface.get()), 1,
                       "input original mesh does not match input spherical mesh\n"
                       "bad face id 7 does not exist in original mesh\n");
}

TEST(FastSampling, WindowRoutines) {
  auto sphere = spheremapTest::icosphere(0);
  Solid query;
  FastSampling sampler(sphere.get(), &query, sphere.get());
  // An arc over the pole reaches polar angle 0 in its middle.
  Point a = unit(Point(1, 0, 0.1)), b = unit(Point(-1, 0, 0.1));
  const Point w = sampler.theta_min_max(a, b);
  EXPECT_NEAR(w.x, 0.0, 1e-12);
  EXPECT_NEAR(w.y, a.theta(), 1e-12);
  EXPECT_NEAR(w.z, 0.5, 1e-12);
  // No interior extreme along a meridian arc.
  Point c = unit(Point(1, 0, 0.5)), d = unit(Point(1, 0, -0.5));
  const Point m = sampler.theta_min_max(c, d);
  EXPECT_NEAR(m.x, c.theta(), 1e-12);
  EXPECT_NEAR(m.y, d.theta(), 1e-12);

  // Corners off the unit sphere by different lengths (a warped sphere's, a
  // written mesh's): the window still reaches the arc's true extreme, the
  // largest polar angle along the chord, found here by sampling it.
  Point e(-0.128122, 0.0740491, -0.988832), f(-0.138918, 0.0479308, -0.989036);
  const Point ef = sampler.theta_min_max(e, f);
  double extreme = 0.0;
  for (int k = 0; k <= 100000; ++k) extreme = std::max(extreme, (e + (f - e) * (k / 1e5)).theta());
  EXPECT_GE(ef.y, extreme - 1e-12);
  EXPECT_LT(ef.y, extreme + 1e-9);

  // A face across longitude 0 with two corners of one longitude: the window
  // runs from that longitude to 2 pi, and the grid vertices inside it are found.
  OneFace seam(Point(0.016701416362568815, -0.010322042972331164, -0.99980724048206482),
               Point(0.0083511106299964336, -0.0051612702131483426, -0.999951808959328),
               Point(0.016702306156293211, 0, -0.9998605067553481), 1.0, 1.0, 1.0, {});
  const Point window = sampler.phi_min_max(seam.sphere.idFace(1));
  EXPECT_NEAR(window.x, 5.7296109482825415, 1e-12);
  EXPECT_NEAR(window.y, 2 * M_PI, 1e-12);
  Solid grid;
  grid.generate_regular_sphere(256, 0, 0);
  FastSampling located(&seam.sphere, &grid, &seam.sphere);
  located.quiet = true;
  located.coordinate_mode = true;
  located.Process_regular(256, Point(0, 0, 0), true, false);
  EXPECT_GT(located.regular_found_count, 0);
  EXPECT_TRUE(record(grid.idVertex(1492)).m_found);
}

}  // namespace fastSamplingTest
