#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/FlatMesh.h"
#include "mesh/Trait.h"
#include "mesh/VertexIterators.h"
#include "spheremap/CM_CG0.h"
#include "spheremap/ConformalTraits.h"
#include "spheremap/MapChecks.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/Optimizer.h"
#include "spheremap/SphereMap.h"
#include "spheremap/SurfaceFrame.h"
#include "support/Conformality.h"

namespace conformalMapTest {

using namespace spheremapTest;
using AVL::TreeIterator;
using meshtest::Conformality;
using meshtest::conformality;
using Tessary::CM_CG0;
using Tessary::Vertex;

namespace {

Point conformalOf(const Vertex* v) {
  Point c;
  const std::string value = Tessary::Trait::getTraitValue(v->string, "conformal");
  EXPECT_EQ(std::sscanf(value.c_str(), "%lf %lf %lf", &c.x, &c.y, &c.z), 3) << v->string;
  return c;
}

int countOf(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

std::string mapped(Solid& mesh) {
  CM_CG0 map(&mesh);
  testing::internal::CaptureStdout();
  const bool ok = map.general_process(1e-7);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok);
  std::ostringstream out;
  mesh.write(out);
  return out.str();
}

// A map that turns every face over: no vertex can be fixed.
class MirroredStart : public CM_CG0 {
 public:
  using CM_CG0::CM_CG0;
  bool spheremap() override {
    for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      p = Point(p.x, p.y, -p.z) / p.norm();
    }
    return true;
  }
};

}  // namespace

TEST(CM_CG0, EllipsoidGetsAUnitConformalItemPerVertexWithoutFolds) {
  auto input = ellipsoid(9, 50.0, 75.0, 35.0);
  auto reference = ellipsoid(9, 50.0, 75.0, 35.0);
  const std::string first = mapped(*input);
  for (TreeIterator<Vertex> it(input->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    const Vertex* r = reference->idVertex(v->id);
    // The positions are the input's, exactly.
    EXPECT_EQ(v->point.x, r->point.x);
    EXPECT_EQ(v->point.y, r->point.y);
    EXPECT_EQ(v->point.z, r->point.z);
    EXPECT_EQ(countOf(v->string, "conformal=("), 1) << v->string;
    EXPECT_NEAR(conformalOf(v).norm(), 1.0, 2e-6);
  }
  EXPECT_EQ(flippedFaces(*input, [&](int id) { return conformalOf(input->idVertex(id)); }), 0);

  // A second run gives the same bytes.
  auto again = ellipsoid(9, 50.0, 75.0, 35.0);
  EXPECT_EQ(mapped(*again), first);
}

TEST(CM_CG0, ConformalItemReplacesAnExistingOneAndFollowsOtherItems) {
  struct Case {
    std::string before;
    std::string prefix;  // what the string must start with afterwards
  };
  const std::vector<Case> cases = {{"", "conformal=("},
                                   {"rgb=(1 0 0)", "rgb=(1 0 0) conformal=("},
                                   {"conformal=(0 0 0) rgb=(1 1 1)", "conformal=("},
                                   {"rgb=(1 1 1) conformal=(5 5 5)", "rgb=(1 1 1) conformal=("}};
  auto mesh = ellipsoid(4, 50.0, 60.0, 45.0);
  int id = 1;
  for (const Case& c : cases) mesh->idVertex(id++)->string = c.before;
  mapped(*mesh);
  id = 1;
  for (const Case& c : cases) {
    const std::string& s = mesh->idVertex(id++)->string;
    EXPECT_EQ(s.rfind(c.prefix, 0), 0u) << s;
    EXPECT_EQ(countOf(s, "conformal=("), 1) << s;
    EXPECT_EQ(countOf(s, "rgb=("), countOf(c.before, "rgb=(")) << s;
    EXPECT_EQ(s.find("conformal=(0 0 0)"), std::string::npos);
    EXPECT_EQ(s.find("conformal=(5 5 5)"), std::string::npos);
  }
}

TEST(CM_CG0, NoFixedVertexLeavesTheMeshAsItWas) {
  auto mesh = ellipsoid(4, 50.0, 60.0, 45.0);
  auto reference = ellipsoid(4, 50.0, 60.0, 45.0);
  mesh->idVertex(3)->string = "rgb=(1 0 0)";
  bool ok = true;
  testing::internal::CaptureStdout();
  {
    MirroredStart map(mesh.get());
    ok = map.general_process(1e-7);
    EXPECT_EQ(map.fixed, nullptr);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("intiailized\nset fixed vertice failure\n"), std::string::npos) << out;
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    EXPECT_EQ(v->point.x, reference->idVertex(v->id)->point.x);
    EXPECT_EQ(v->point.z, reference->idVertex(v->id)->point.z);
    EXPECT_EQ(v->string, v->id == 3 ? "rgb=(1 0 0)" : "");
    // The destructor took its traits away again.
    EXPECT_EQ(v->trait(), nullptr);
  }
}

TEST(CM_CG0, FixesTheFirstVertexWhoseFacesAllTurnOutwards) {
  auto mesh = ellipsoid(3, 1.0, 1.0, 1.0);
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    it.value()->point = it.value()->point / it.value()->point.norm();
  // Vertex 1 pushed across its neighbours turns some of its faces over.
  Vertex* v1 = mesh->idVertex(1);
  Vertex* v2 = mesh->idVertex(2);
  const Point moved = v2->point * 2.0 - v1->point;
  v1->point = moved / moved.norm();
  CM_CG0 map(mesh.get());
  testing::internal::CaptureStdout();
  map.set_fix_vertex();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(map.fixed, nullptr);
  EXPECT_GT(map.fixed->id, 1);
  EXPECT_EQ(out, "vertex " + std::to_string(map.fixed->id) + " is fixed.\n");
  EXPECT_EQ(map.fixed2, nullptr);
}

TEST(CM_CG0, NonflippingMovesFoldedVerticesButNotObtuseCorners) {
  // Vertex 1 at the pole with five neighbours on a small circle, one gap of
  // 120 degrees: a correct fan with an obtuse corner.
  const double eps = 0.05;
  const double angles[] = {0, 60, 120, 180, 300};
  std::vector<Point> points = {Point(0, 0, 1)};
  for (double a : angles) {
    const double phi = a * M_PI / 180.0;
    points.emplace_back(std::sin(eps) * std::cos(phi), std::sin(eps) * std::sin(phi),
                        std::cos(eps));
  }
  const std::vector<std::array<int, 3>> faces = {
      {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}};
  {
    auto mesh = meshOf(points, faces);
    CM_CG0 map(mesh.get());
    map.nonflipping();
    EXPECT_EQ(mesh->idVertex(1)->point.x, 0.0);
    EXPECT_EQ(mesh->idVertex(1)->point.z, 1.0);
  }
  {
    // The pole pushed outside its ring: its fan folds, and it moves to the
    // weighted mean of its neighbours.
    auto mesh = meshOf(points, faces);
    CM_CG0 map(mesh.get());
    const Point outside(std::sin(3 * eps), 0, std::cos(3 * eps));
    mesh->idVertex(1)->point = outside;
    map.nonflipping();
    const Point p = mesh->idVertex(1)->point;
    EXPECT_GT((p - outside).norm(), 0.05);
    EXPECT_NEAR(p.norm(), 1.0, 1e-12);
    EXPECT_LT(std::acos(p.z), eps);
  }
}

TEST(CM_CG0, StepLengthsWithoutDenominatorMoveNothing) {
  auto mesh = ellipsoid(3, 1.0, 1.0, 1.0);
  CM_CG0 map(mesh.get());
  // Zero directions: both step lengths are 0, and a zero step moves nothing.
  EXPECT_EQ(map.calculate_alpha(), 0.0);
  EXPECT_EQ(map.calculate_beta(), 0.0);
  const Point before = mesh->idVertex(5)->point;
  map.move_x(0.0);
  EXPECT_EQ(mesh->idVertex(5)->point.x, before.x);
  EXPECT_EQ(mesh->idVertex(5)->point.y, before.y);
}

TEST(CM_CG0, EnergyIsTheWeightedSumOfSquaredEdges) {
  // One right isosceles triangle: the hypotenuse's opposite corner is 90
  // degrees (weight 0), each leg's 45 degrees (weight 1/2).
  auto mesh = meshOf({Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, {{1, 2, 3}});
  CM_CG0 map(mesh.get());
  EXPECT_NEAR(map.energy(), 0.5 * 1 + 0.5 * 1 + 0.0 * 2, 1e-15);
  EXPECT_EQ(map.max_id, 3);
}

namespace {

std::unique_ptr<Solid> stretchedIcosphere(int levels, double a, double b, double c) {
  auto mesh = icosphere(levels);
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(a * p.x, b * p.y, c * p.z);
  }
  return mesh;
}

// A map given from outside: the positions of `start` by id.
class GivenStart : public CM_CG0 {
 public:
  GivenStart(Solid* mesh, const Solid* start) : CM_CG0(mesh), start_(start) {}
  bool spheremap() override {
    for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
      it.value()->point = start_->idVertex(it.value()->id)->point;
    return true;
  }

 private:
  const Solid* start_;
};

// The icosphere with every vertex moved along the sphere by up to `amount`
// (a fraction of the edge length) in a seeded random direction.
std::unique_ptr<Solid> jittered(int levels, double amount, unsigned seed) {
  auto mesh = icosphere(levels);
  const double edge = 1.1 / (1 << levels);
  const std::vector<Point> d = randomDirections(mesh->numVertices(), seed);
  std::size_t i = 0;
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i) {
    Point& p = it.value()->point;
    Point t = d[i] - p * (d[i] * p);
    p = p + t * (amount * edge);
    p = p / p.norm();
  }
  return mesh;
}

long turnedByAWholeFirstStepFrom(Solid& mesh, const Solid& start) {
  GivenStart map(&mesh, &start);
  map.spheremap();
  map.calculate_Uf();
  std::vector<Point> x, r;
  for (TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    auto& t = Tessary::trait<Tessary::CM_CG0VertexTrait>(it.value());
    t.direction = t.residual;
    x.push_back(it.value()->point);
    r.push_back(t.residual);
  }
  map.calculate_Ax();
  double rr = 0.0, rAd = 0.0;
  std::size_t i = 0;
  for (TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i) {
    const auto& t = Tessary::trait<Tessary::CM_CG0VertexTrait>(it.value());
    rr += r[i] * r[i];
    rAd += r[i] * t.a_direction;
  }
  const double alpha = rr / rAd;
  for (i = 0; i < x.size(); ++i) {
    x[i] = x[i] + r[i] * alpha;
    x[i] = x[i] / x[i].norm();
  }
  return Tessary::turnedOverFaces(mesh, x);
}

}  // namespace

TEST(CM_CG0, AMapWhoseWholeFirstStepFoldsEndsUnfolded) {
  // The surface lies on the unit sphere, so it is its own conformal map (up
  // to rotation); the start is the icosphere it was jittered from. Its
  // whole first conjugate-gradient step turns faces over: the backtracking
  // steps take shorter ones, and no face is left turned.
  auto surface = jittered(2, 0.5, 3);
  auto start = icosphere(2);
  ASSERT_EQ(Tessary::turnedOverFaces(*surface), 0);
  {
    auto probe = jittered(2, 0.5, 3);
    ASSERT_GT(turnedByAWholeFirstStepFrom(*probe, *start), 0);
  }
  auto mesh = jittered(2, 0.5, 3);
  const Conformality before =
      conformality(*surface, [&](int id) { return start->idVertex(id)->point; });
  int fixedId = 0;
  testing::internal::CaptureStdout();
  {
    GivenStart map(mesh.get(), start.get());
    ASSERT_TRUE(map.general_process(1e-7));
    ASSERT_NE(map.fixed, nullptr);
    fixedId = map.fixed->id;
    EXPECT_EQ(map.turned_over, 0);
    EXPECT_GT(map.map_area, 2 * M_PI);
  }
  testing::internal::GetCapturedStdout();
  auto image = [&](int id) { return conformalOf(mesh->idVertex(id)); };
  EXPECT_EQ(flippedFaces(*surface, image), 0);
  // The fixed vertex held the map while it relaxed; the map then went into
  // the surface's own frame: the turn that fits it best to the vertices'
  // directions in that frame is none.
  EXPECT_GT(fixedId, 0);
  {
    const std::vector<Point> pose = Tessary::framedWorkingPositions(*surface);
    std::vector<Point> direction, map;
    std::vector<int> corners;
    for (AVL::TreeIterator<Tessary::Vertex> it(surface->vertices); !it.end(); ++it) {
      map.push_back(image(it.value()->id));
      direction.push_back(pose[direction.size()] / pose[direction.size()].norm());
    }
    const Tessary::FlatMesh flat(*surface, Tessary::FlatMesh::kFaces);
    const Point turn =
        Tessary::turnMapOnto(map, direction, Tessary::vertexAreas(pose, flat.corner));
    // Euler angles of the identity: beta 0, alpha + gamma 0 (mod 2 pi).
    EXPECT_LT(std::fabs(turn.y), 1e-4);
    EXPECT_LT(std::fabs(std::remainder(turn.x + turn.z, 2 * M_PI)), 1e-4);
  }
  // The map reaches the surface's own shape (up to a rotation): its angles,
  // and the energy of the identity, twice the surface's area.
  const Conformality after = conformality(*surface, image);
  EXPECT_GT(before.distortion, 5.0);
  EXPECT_LT(after.distortion, 1.0);
  EXPECT_LT(after.distortion, before.distortion / 10.0) << before.distortion;
  EXPECT_NEAR(after.energyRatio, surface->surfaceArea() / (4.0 * M_PI), 0.002);
}

TEST(CM_CG0, MapOfAThreeToOneEllipsoidIsConformalAsMeasured) {
  auto surface = stretchedIcosphere(3, 3.0, 1.0, 1.0);
  auto mesh = stretchedIcosphere(3, 3.0, 1.0, 1.0);
  mapped(*mesh);
  auto cg = [&](int id) { return conformalOf(mesh->idVertex(id)); };
  const Conformality measured = conformality(*surface, cg);
  EXPECT_EQ(flippedFaces(*surface, cg), 0);
  // The harmonic descent of -conformal on the same surface, for reference.
  auto reference = stretchedIcosphere(3, 3.0, 1.0, 1.0);
  Tessary::Process_CG0_CM descent(reference.get());
  descent.AddTrait();
  testing::internal::CaptureStderr();
  descent.Process(1e-6, 0.01, 0.01);
  testing::internal::GetCapturedStderr();
  descent.conformal_to_positions();
  const Conformality harmonic =
      conformality(*surface, [&](int id) { return reference->idVertex(id)->point; });
  descent.RemTrait();
  EXPECT_NEAR(measured.energyRatio, harmonic.energyRatio, 0.01 * harmonic.energyRatio);
  EXPECT_NEAR(measured.energyRatio, 1.0, 0.02);
  EXPECT_LT(measured.distortion, 5.0);
  // The progressive map it starts from is far from conformal.
  Tessary::SphereMap progressive(surface.get());
  testing::internal::CaptureStdout();
  Solid* sphere = progressive.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_GT(conformality(*surface, [&](int id) { return sphere->idVertex(id)->point; }).distortion,
            3.0 * measured.distortion);
}

TEST(CM_CG0, ResidualIsTheTangentialDescentOfTheEnergyWithTheFixedVertexPulling) {
  // For a free vertex v, rhs - (L x)_v = sum over its edges of w (x_u - x_v)
  // = -1/2 dE/dx_v, the fixed vertex's pull (its neighbours' rhs, set by the
  // conjugate-gradient step from where the fixed vertex stood then)
  // completing the graph operator; calculate_Uf keeps the part tangent to
  // the sphere. The drift removal moves the fixed vertex too, so its pull is
  // off by w times that move.
  auto mesh = ellipsoid(3, 1.0, 1.3, 0.8);
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    it.value()->point = it.value()->point / it.value()->point.norm();
  CM_CG0 map(mesh.get());
  testing::internal::CaptureStdout();
  map.set_fix_vertex();
  ASSERT_NE(map.fixed, nullptr);
  const Point fixedBefore = map.fixed->point;
  map.conjugate_gradient(1e-7);
  map.calculate_Uf();
  testing::internal::GetCapturedStdout();
  const Point fixedMove = map.fixed->point - fixedBefore;
  int pulled = 0;
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (v == map.fixed) continue;
    const Point x = v->point;
    Point gradient;
    const double h = 1e-6;
    for (int i = 0; i < 3; ++i) {
      v->point[i] = x[i] + h;
      const double up = map.energy();
      v->point[i] = x[i] - h;
      const double down = map.energy();
      v->point[i] = x[i];
      gradient[i] = (up - down) / (2 * h);
    }
    Point g = gradient * -0.5;
    for (Tessary::VertexEdgeIterator e(v); !e.end(); ++e)
      if (e.value()->other_vertex(v) == map.fixed)
        g = g - fixedMove * Tessary::trait<Tessary::CM_CG0EdgeTrait>(e.value()).weight;
    const Point expected = g - x * ((x * g) / (x * x));
    const auto& t = Tessary::trait<Tessary::CM_CG0VertexTrait>(v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.residual[i], expected[i], 1e-6) << v->id;
    pulled += t.rhs.norm() > 0.0;
  }
  // The fixed vertex's neighbours, and they only, are pulled.
  int neighbours = 0;
  for (Tessary::VertexVertexIterator it(map.fixed); !it.end(); ++it) ++neighbours;
  EXPECT_GT(neighbours, 0);
  EXPECT_EQ(pulled, neighbours);
}

}  // namespace conformalMapTest
