/*
 * Checks the map optimizers first against values worked out by hand on a small open fan, then on
 * closed ellipsoids for the Gauss map and the whole process. The optimizers keep their state in
 * traits attached to the mesh's vertices and edges, and the tests read results from there. So the
 * driver's AddTrait comes before any optimizer call or trait access, and RemTrait after the last
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/VertexIterators.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"

namespace optimizerTest {

using namespace spheremapTest;
using AVL::TreeIterator;
using Tessary::Edge;
using Tessary::HarmonicOptimizer;
using Tessary::OPTIMIZEREdgeTrait;
using Tessary::OPTIMIZERVertexTrait;
using Tessary::Process_CG0_CM;
using Tessary::TuetteOptimizer;
using Tessary::Vertex;

namespace {

// The reference is usable only between the driver's AddTrait and RemTrait.
OPTIMIZERVertexTrait& vt(Solid& mesh, int id) {
  return Tessary::trait<OPTIMIZERVertexTrait>(mesh.idVertex(id));
}

// A fan of four triangles around vertex 1, open at the rim.
std::unique_ptr<Solid> openFan() {
  // No face joins vertices 5 and 2, so edges 1-2 and 1-5 are boundary edges like the rim, and
  // vertex 1 lies on the boundary too.
  return meshOf({Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(-1, 0, 0), Point(0, -1, 0)},
                {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}});
}

}  // namespace

TEST(Optimizer, EnergyLeavesOutBoundaryEdgesWhichTheLaplacianKeeps) {
  auto mesh = openFan();
  Process_CG0_CM driver(mesh.get());
  driver.AddTrait();
  {
    TuetteOptimizer tutte(mesh.get());
    tutte.compute_parameter();
    const Point u[5] = {Point(0, 0, 1), Point(1, 0, 0), Point(0, 1, 0), Point(-1, 0, 0),
                        Point(0, -1, 0)};
    for (int i = 0; i < 5; ++i) vt(*mesh, i + 1).conformal = u[i];
    // Interior edges: 1-3 and 1-4, each |u_1 - u_k|^2 = 2.
    EXPECT_DOUBLE_EQ(tutte.Energy(), 0.5 * (2 + 2));
    tutte.Laplacian();
    // Vertex 2 (rim) takes both of its edges, the boundary ones included.
    const Point g2 = (u[1] - u[0]) + (u[1] - u[2]);
    // g2 is (2, -1, -1), computed from small whole numbers, so exact equality is fair.
    EXPECT_EQ(vt(*mesh, 2).grad.x, g2.x);
    EXPECT_EQ(vt(*mesh, 2).grad.y, g2.y);
    EXPECT_EQ(vt(*mesh, 2).grad.z, g2.z);
    // Areas: a third of each vertex's faces.
    EXPECT_DOUBLE_EQ(vt(*mesh, 1).area, 1.5 / 3);
    // Vertex 2 has one face of area 1/2, while vertex 1 has three.
    EXPECT_DOUBLE_EQ(vt(*mesh, 2).area, 0.5 / 3);
  }
  {
    HarmonicOptimizer harmonic(mesh.get());
    harmonic.compute_parameter();
    // Half the cotangent of the opposite corner: 45 degrees gives 1/2 per
    // face; the 90-degree corner gives 0; edge 1-3 has two faces.
    auto weight = [&](int a, int b) {
      return Tessary::trait<OPTIMIZEREdgeTrait>(mesh->idEdge(a, b)).weight;
    };
    EXPECT_NEAR(weight(1, 2), 0.5, 1e-15);
    // The corners opposite edge 1-3, at vertices 2 and 4, are both 45 degrees: 1/2 + 1/2 = 1.
    EXPECT_NEAR(weight(1, 3), 1.0, 1e-15);
    EXPECT_NEAR(weight(2, 3), 0.0, 1e-15);
  }
  driver.RemTrait();
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    EXPECT_EQ(it.value()->trait(), nullptr);
}

TEST(Optimizer, GaussMapStartsTheMapAtTheUnitNormals) {
  auto mesh = ellipsoid(3, 1.0, 1.0, 1.0);
  Process_CG0_CM driver(mesh.get());
  driver.AddTrait();
  TuetteOptimizer tutte(mesh.get());
  // Runs without compute_parameter: the traits added above are all it needs from the test.
  tutte.gauss_map();
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const auto& t = Tessary::trait<OPTIMIZERVertexTrait>(v);
    EXPECT_NEAR(t.conformal.norm(), 1.0, 1e-12);
    EXPECT_EQ(t.conformal.x, t.normal.x);
    // Outward on a sphere.
    EXPECT_GT(t.conformal * v->point, 0.9 * v->point.norm());
  }
  driver.RemTrait();
}

TEST(Optimizer, ProcessMapsAnEllipsoidAndLeavesItsPositions) {
  auto mesh = ellipsoid(6, 1.0, 1.3, 0.8);
  // A second, identical mesh that is never processed, to compare positions with and to measure
  // face turns on.
  auto reference = ellipsoid(6, 1.0, 1.3, 0.8);
  Process_CG0_CM driver(mesh.get());
  driver.AddTrait();
  testing::internal::CaptureStderr();
  driver.Process(1e-6, 0.05, 0.05);
  const std::string err = testing::internal::GetCapturedStderr();
  // Each stage prints its first energy and ends by the threshold.
  EXPECT_EQ(err.rfind("Energy is ", 0), 0u);
  // Counts the stop messages, each search starting one past the last hit; two stages must give
  // two. The spelling has to match the printed text.
  int stops = 0;
  for (auto at = err.find("Energey differency is too small\n"); at != std::string::npos;
       at = err.find("Energey differency is too small\n", at + 1))
    ++stops;
  EXPECT_EQ(stops, 2);
  std::vector<Point> map;
  for (TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    EXPECT_EQ(v->point.x, reference->idVertex(v->id)->point.x);
    const Point u = Tessary::trait<OPTIMIZERVertexTrait>(const_cast<Vertex*>(v)).conformal;
    EXPECT_NEAR(u.norm(), 1.0, 1e-12);
  }
  // Zero also results if the whole map is mirrored, as the smaller count is returned.
  EXPECT_EQ(flippedFaces(*reference, [&](int id) { return vt(*mesh, id).conformal; }), 0);
  // Overwrites the mesh's positions with the map, so it follows the position checks, and it needs
  // the traits still attached.
  driver.conformal_to_positions();
  EXPECT_EQ(mesh->idVertex(7)->point.x, vt(*mesh, 7).conformal.x);
  driver.RemTrait();
}

}  // namespace optimizerTest
