// End-to-end tests of simplification, subdivision and polygon object
// conversion. A closed genus-0 mesh loses exactly two faces per edge
// collapse, so simplified face counts are known; the subdivision's numbering
// puts the edge midpoints after the old vertices in edge-key order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "meshproc/PM.h"

namespace meshProcessCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The closed regular sphere of bandwidth 4: 66 vertices, 128 faces.
void writeSphere(const TempDir& dir, const std::string& name) {
  Tessary::Solid sphere;
  sphere.generate_regular_sphere(4, 0, 0);
  sphere.close_std_shape(4, 0, 0);
  sphere.write(pathIn(dir, name).c_str());
}

const char* const kProgressLines =
    "about to start initializing\nI get thru init\ndone with lists\n"
    "done computing quadratic matrices\n";

// Every edge of a closed mesh has two faces: no vertex is on a boundary.
bool closedMesh(const Tessary::Solid& mesh) {
  for (AVL::TreeIterator<Tessary::Edge> it(mesh.edges); !it.end(); ++it)
    if (it.value()->boundary()) return false;
  return true;
}

TEST(Simplify, AClosedSphereReachesAnEvenTargetExactly) {
  for (int target : {100, 64, 20}) {
    SCOPED_TRACE(target);
    TempDir dir;
    writeSphere(dir, "sphere.m");
    const RunResult r = gyrant(dir, {"-simplify", "sphere.m", std::to_string(target), "out.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(kProgressLines, 0), 0u) << r.out;
    const std::string tail = "about to print\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_NE(r.out.find("total includes:"), std::string::npos);
    EXPECT_EQ(readText(dir, "out.m").rfind("# QELVA 1.0\n", 0), 0u);
    auto out = loadMesh(dir, "out.m");
    EXPECT_EQ(out->numFaces(), target);
    // Euler: V - E + F = 2 on a closed genus-0 surface, E = 3F/2.
    EXPECT_EQ(out->numVertices(), target / 2 + 2);
    EXPECT_TRUE(closedMesh(*out));
  }
}

TEST(Simplify, CollapseCountTruncatesTowardZero) {
  struct Case {
    const char* target;
    int faces;
  };
  // (F - t - t mod 2) / 2 collapses, two faces each; an odd target keeps one
  // face more. A count of 0 (t = F - 1, odd) still collapses once. A
  // negative target is refused (NumberArguments).
  const std::vector<Case> cases = {{"101", 102}, {"127", 126}, {"126", 126}, {"4", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir dir;
    writeSphere(dir, "sphere.m");
    const RunResult r = gyrant(dir, {"-simplify", "sphere.m", c.target, "out.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(loadMesh(dir, "out.m")->numFaces(), c.faces);
  }
}

TEST(Simplify, ATargetNotBelowTheFaceCountRewritesTheMeshUnchanged) {
  for (const char* target : {"128", "129", "100000"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    writeSphere(dir, "sphere.m");
    const RunResult r = gyrant(dir, {"-simplify", "sphere.m", target, "out.m", "-theta", "0.5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "already at 128 faces\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readText(dir, "out.m"), readText(dir, "sphere.m"));
  }
}

TEST(Simplify, AMeshWithoutFacesIsAlreadyAtAnyTarget) {
  TempDir dir;
  writeText(dir, "empty.m", "# nothing\n");
  const RunResult r = gyrant(dir, {"-simplify", "empty.m", "0", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "already at 0 faces\n");
  EXPECT_EQ(readText(dir, "out.m"), "# QELVA 1.0\n");
}

// The written mesh of a progressive mesh built here with the given settings.
std::string simplifiedHere(const TempDir& dir, double theta, double angleWeight, bool inversion) {
  Tessary::Solid mesh;
  EXPECT_TRUE(mesh.read(pathIn(dir, "sphere.m").c_str()));
  Tessary::PM pm(&mesh);
  pm.m_theta = theta;
  pm.m_angle_wt = angleWeight;
  pm.m_hard_inversion = inversion;
  pm.Simplify((128 - 100) / 2);
  pm.write(pathIn(dir, "here.m").c_str());
  return readText(dir, "here.m");
}

TEST(Simplify, OptionsSetTheProgressiveMeshesSettings) {
  const double kHalfPi = 1.5707963267948966;
  struct Case {
    std::vector<std::string> options;
    double theta;
    double angleWeight;
    bool inversion;
  };
  // On this sphere a limit of 0.2 changes which collapses are taken; the
  // default limit and 0.3 or more do not.
  const std::vector<Case> cases = {
      {{}, kHalfPi, 3e-5, false},
      {{"-inv"}, kHalfPi, 3e-5, true},
      {{"-theta", "0.2"}, 0.2, 3e-5, false},
      {{"-inv", "-theta", "0.2"}, 0.2, 3e-5, true},
      {{"-angle_wt", "0.001"}, kHalfPi, 0.001, false},
      {{"-theta", "0", "-angle_wt", "0.001"}, 0.0, 0.001, false},
      // The last occurrence wins.
      {{"-theta", "0.05", "-theta", "0.2"}, 0.2, 3e-5, false},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    TempDir dir;
    writeSphere(dir, "sphere.m");
    std::vector<std::string> args = {"-simplify", "sphere.m", "100", "out.m"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0);
    outputs.push_back(readText(dir, "out.m"));
    EXPECT_EQ(outputs.back(), simplifiedHere(dir, c.theta, c.angleWeight, c.inversion));
  }
  // Each option shows in the result, but -inv alone: no collapse of this
  // convex sphere makes it cross itself, so the exact test refuses none (its
  // reaching the progressive mesh is checked against simplifiedHere above).
  for (std::size_t i = 2; i + 1 < cases.size(); ++i) EXPECT_NE(outputs[i], outputs[0]) << i;
  EXPECT_EQ(outputs[1], outputs[0]);
}

TEST(Simplify, AZeroNormalTurnLimitRefusesEveryCollapse) {
  TempDir dir;
  writeSphere(dir, "sphere.m");
  const RunResult r =
      gyrant(dir, {"-simplify", "sphere.m", "100", "out.m", "-theta", "0", "-angle_wt", "0.001"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(loadMesh(dir, "out.m")->numFaces(), 128);
  // Short of the target, the run says so.
  EXPECT_EQ(r.err,
            "gyrant -simplify: stopped at 128 faces after 0 of the 14 edge collapses asked for: "
            "no edge is left whose collapse passes the checks\n");
}

TEST(Simplify, TheExactTestKeepsASurfaceWhoseVerticesMeetAtPoints) {
  // A marching-cubes sphere of radius 3 (tests/data/simplify) where several
  // vertices share a point and 144 of its 344 faces have no area. Vertices at
  // one point touch the faces around them without crossing them: the exact
  // test refuses no collapse of this convex surface, so -inv simplifies it as
  // the run without does, to the target, the faces without area gone, none
  // turned over.
  const std::string sphere = std::string(TEST_DATA_DIR) + "/simplify/marching_sphere.m";
  for (const char* target : {"100", "60"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    const RunResult plain = gyrant(dir, {"-simplify", sphere, target, "plain.m"});
    const RunResult r = gyrant(dir, {"-simplify", sphere, target, "out.m", "-inv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("self intersection"), std::string::npos);
    EXPECT_EQ(readText(dir, "out.m"), readText(dir, "plain.m"));
    auto mesh = loadMesh(dir, "out.m");
    EXPECT_EQ(mesh->numFaces(), std::stoi(target));
    EXPECT_TRUE(closedMesh(*mesh));
    for (AVL::TreeIterator<Tessary::Face> it(mesh->faces); !it.end(); ++it) {
      const Point a = it.value()->cornerPoint(0), b = it.value()->cornerPoint(1),
                  c = it.value()->cornerPoint(2);
      const Point n = (b - a) ^ (c - a);
      const Point centre = (a + b + c) / 3.0;
      EXPECT_GT(n.norm(), 1e-6);
      EXPECT_GT((n * centre) / (n.norm() * centre.norm()), -0.5);
    }
    // The sphere's volume is 36 pi; the simplified one lies within it.
    EXPECT_GT(mesh->volume(), 0.7 * 36 * M_PI);
    EXPECT_LT(mesh->volume(), 36 * M_PI);
  }
}

TEST(Simplify, AnOptionWithoutItsValueEndsWithTheUsageTextBeforeAnyWork) {
  for (const char* option : {"-theta", "-angle_wt"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    writeSphere(dir, "sphere.m");
    const RunResult r = gyrant(dir, {"-simplify", "sphere.m", "100", "out.m", "-inv", option});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("usage: gyrant -simplify [input mesh].m", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("about to start"), std::string::npos);
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

// Two unit icosahedra. With `touching` the second sits where the first's
// vertex 1 is its own vertex 4 (its antipode), and the two share vertex 1:
// 23 vertices, 40 faces, every edge on two faces, and at vertex 1 two fans
// that meet at a point (as marching cubes makes where two blobs touch at a
// voxel corner). Otherwise they lie apart: two components.
std::string twoIcosahedraText(bool touching) {
  const std::vector<Point> first = icosahedronPoints(1.0, {0, 0, 0});
  const Point shift = touching ? (first[0] - first[3]) : Point(3, 0, 0);
  const std::vector<Point> second = icosahedronPoints(1.0, shift);
  std::vector<Point> points = first;
  auto image = [&](int k) { return touching && k == 4 ? 1 : (touching && k > 4 ? 11 : 12) + k; };
  for (int k = 1; k <= 12; ++k)
    if (image(k) > 12) points.push_back(second[static_cast<std::size_t>(k - 1)]);
  std::vector<Corners> faces = icosahedronFaces();
  for (const Corners& f : icosahedronFaces())
    faces.push_back({f.id + 20, image(f.a), image(f.b), image(f.c)});
  return meshText(points, faces);
}

TEST(Simplify, SurfacesTouchingAtAVertexOrApartKeepEveryClosedPiece) {
  struct Case {
    std::vector<std::string> line;
    // V - E + F of the result: 3 for two spheres sharing a vertex, 4 for two apart.
    int euler;
    // The faces of the result; 0: fewer than the input's.
    int faces;
  };
  const std::vector<Case> cases = {
      {{"-simplify", "touching.m", "10", "out.m"}, 3, 0},
      {{"-simplify", "touching.m", "4", "out.m"}, 3, 0},
      // Each closed piece stops at a tetrahedron.
      {{"-simplify", "apart.m", "4", "out.m"}, 4, 8},
      {{"-simplify", "apart.m", "0", "out.m"}, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.line));
    TempDir dir;
    writeText(dir, "touching.m", twoIcosahedraText(true));
    writeText(dir, "apart.m", twoIcosahedraText(false));
    const RunResult r = gyrant(dir, c.line);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto out = loadMesh(dir, "out.m");
    EXPECT_TRUE(closedMesh(*out));
    EXPECT_EQ(out->numVertices() - out->numEdges() + out->numFaces(), c.euler);
    if (c.faces > 0)
      EXPECT_EQ(out->numFaces(), c.faces);
    else
      EXPECT_LT(out->numFaces(), 40);
  }
  // The medial curve words simplify such a surface first, then find that its
  // inside breaks in two at the touching vertex: no curve runs from end to
  // end, and they say so.
  for (const char* word : {"-medial_curve2", "-medial_curve_best2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeText(dir, "touching.m", twoIcosahedraText(true));
    const RunResult r = gyrant(dir, {word, "touching.m", "1", "5", "10", "out.ucf"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("touching.m gives no medial curve from end to end"), std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(dir, "out.ucf"));
  }
}

TEST(Subdivision, ATetrahedronBecomesTenVerticesAndSixteenFaces) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  const RunResult r = gyrant(dir, {"-subdivision", "tetra.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "thru reading\nthru degen components\nthru smoothing\n");
  auto out = loadMesh(dir, "out.m");
  EXPECT_EQ(out->numVertices(), 10);
  EXPECT_EQ(out->numFaces(), 16);
  EXPECT_EQ(out->numEdges(), 24);
  EXPECT_TRUE(closedMesh(*out));
}

TEST(Subdivision, WithoutPassesTheNewVerticesAreTheEdgeMidpointsInKeyOrder) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  ASSERT_EQ(gyrant(dir, {"-subdivision", "tetra.m", "out.m", "0"}).status, 0);
  const std::map<int, Point> points = vertexPoints(dir, "out.m");
  ASSERT_EQ(points.size(), 10u);
  const std::vector<Point> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) expectNear(points.at(i + 1), corners[i], 0);
  const int edges[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    expectNear(points.at(5 + k), (corners[edges[k][0] - 1] + corners[edges[k][1] - 1]) * 0.5, 0);
  }
}

TEST(Subdivision, PassesDefaultToThreeAndMoveTheVertices) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  ASSERT_EQ(gyrant(dir, {"-subdivision", "tetra.m", "default.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-subdivision", "tetra.m", "three.m", "3"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-subdivision", "tetra.m", "none.m", "0"}).status, 0);
  EXPECT_EQ(readText(dir, "default.m"), readText(dir, "three.m"));
  EXPECT_NE(readText(dir, "default.m"), readText(dir, "none.m"));
}

TEST(Subdivision, DegenerateComponentsAreDroppedFirst) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  // Two triangles sharing all three edges, beside the tetrahedron.
  writeText(dir, "both.m",
            std::string(kTetra) +
                "Vertex 5 3 0 0\nVertex 6 4 0 0\nVertex 7 3 1 0\nFace 5 5 6 7\nFace 6 5 7 6\n");
  ASSERT_EQ(gyrant(dir, {"-subdivision", "tetra.m", "a.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-subdivision", "both.m", "b.m"}).status, 0);
  EXPECT_EQ(readText(dir, "a.m"), readText(dir, "b.m"));
}

// A tetrahedron with ids that are not 1..4, colours and positions that six
// significant digits hold exactly.
const char* const kColouredTetra =
    "Vertex 10 0 0 0 {rgb=(1 0 0)}\n"
    "Vertex 20 2.5 0 0 {rgb=(0 1 0)}\n"
    "Vertex 30 0 1.25 0 {rgb=(0 0 1)}\n"
    "Vertex 40 0 0 -3 {rgb=(0.5 0.25 0.125)}\n"
    "Face 1 10 30 20\n"
    "Face 2 10 20 40\n"
    "Face 3 10 40 30\n"
    "Face 4 20 30 40\n";

TEST(MeshObjectConversion, RoundTripKeepsPositionsCornerOrderAndColours) {
  TempDir dir;
  writeText(dir, "in.m", kColouredTetra);
  RunResult r = gyrant(dir, {"-mesh2obj", "in.m", "mid.obj"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "finished\n");
  EXPECT_EQ(readText(dir, "mid.obj").rfind("P 0.3 0.7 0.5 100 1 4\n0 0 0\n2.5 0 0\n", 0), 0u);
  r = gyrant(dir, {"-obj2mesh", "mid.obj", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "finished\n");

  auto in = loadMesh(dir, "in.m");
  in->UpdateNormals();
  auto out = loadMesh(dir, "out.m");
  ASSERT_EQ(out->numVertices(), 4);
  ASSERT_EQ(out->numFaces(), 4);
  // Ids become the ranks 1..4 of the input's ids.
  std::map<int, int> rank = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};
  for (AVL::TreeIterator<Tessary::Vertex> it(in->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    const Tessary::Vertex* w = out->idVertex(rank.at(v->id));
    ASSERT_NE(w, nullptr);
    expectNear(w->point, v->point, 0);
    double n[3], c[3], want[3];
    ASSERT_EQ(std::sscanf(Tessary::Trait::getTraitValue(w->string, "normal").c_str(), "%lf %lf %lf",
                          &n[0], &n[1], &n[2]),
              3);
    expectNear(Point(n[0], n[1], n[2]), v->normal, 1e-5);
    ASSERT_EQ(std::sscanf(Tessary::Trait::getTraitValue(w->string, "rgb").c_str(), "%lf %lf %lf",
                          &c[0], &c[1], &c[2]),
              3);
    ASSERT_EQ(std::sscanf(Tessary::Trait::getTraitValue(v->string, "rgb").c_str(), "%lf %lf %lf",
                          &want[0], &want[1], &want[2]),
              3);
    expectNear(Point(c[0], c[1], c[2]), Point(want[0], want[1], want[2]), 0);
  }
  // Same faces, same corner order.
  const std::string text = readText(dir, "out.m");
  for (const char* face : {"Face 1 1 3 2\n", "Face 2 1 2 4\n", "Face 3 1 4 3\n", "Face 4 2 3 4\n"})
    EXPECT_NE(text.find(face), std::string::npos) << face;
}

TEST(MeshObjectConversion, AMeshWithoutColoursGetsTheSingleColour) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  ASSERT_EQ(gyrant(dir, {"-mesh2obj", "tetra.m", "t.obj"}).status, 0);
  EXPECT_NE(readText(dir, "t.obj").find("\n 4\n 0 1 0.7 0.5 1\n\n 3 6 9 12\n\n"),
            std::string::npos);
  ASSERT_EQ(gyrant(dir, {"-obj2mesh", "t.obj", "t.m"}).status, 0);
  for (const auto& entry : vertexStrings(dir, "t.m"))
    EXPECT_EQ(Tessary::Trait::getTraitValue(entry.second, "rgb"), "1.000000 0.700000 0.500000");
}

struct FailureCase {
  std::vector<std::string> args;
  std::string out;  // standard output, exactly
  std::string err;  // the start of standard error
};

TEST(Anchors, CutsLinesAtTheAnchorsHeightsWithoutChangingTheSurface) {
  // The closed regular sphere of bandwidth 4, turned off the axes so that
  // no line runs exactly through vertices, at a radius of 100.
  TempDir dir;
  Tessary::Solid input;
  input.generate_regular_sphere(4, 0, 0);
  input.close_std_shape(4, 0, 0);
  input.EulerRotate(0.3, 0.2, 0.1, 2);
  for (AVL::TreeIterator<Tessary::Vertex> it(input.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point * 100.0;
  input.write(pathIn(dir, "in.m").c_str());
  const RunResult r = gyrant(dir, {"-anchors", "in.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto read = loadMesh(dir, "in.m");
  const auto out = loadMesh(dir, "out.m");

  // Edge splits only: the surface, its topology and the old vertices stay
  // (the area and volume to the six digits in which new vertices are written).
  EXPECT_TRUE(closedMesh(*out));
  EXPECT_EQ(out->numVertices() - out->numEdges() + out->numFaces(), 2);
  EXPECT_NEAR(out->surfaceArea(), read->surfaceArea(), 1e-6 * read->surfaceArea());
  EXPECT_NEAR(out->volume(), read->volume(), 1e-6 * read->volume());
  int lastInputId = 0;
  const Tessary::Vertex* lowest = nullptr;
  const Tessary::Vertex* highest = nullptr;
  for (AVL::TreeIterator<Tessary::Vertex> it(read->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    lastInputId = v->id;
    if (!lowest || v->point.z < lowest->point.z) lowest = v;
    if (!highest || v->point.z > highest->point.z) highest = v;
    expectNear(out->idVertex(v->id)->point, v->point, 0.0);
  }
  ASSERT_GT(out->numVertices(), read->numVertices());

  // Lines leave the lowest and the highest vertex; every vertex the cuts
  // add lies at the height (y) of one of three anchors, those two among them.
  std::map<int, int> sharpEdgesAt;
  for (AVL::TreeIterator<Tessary::Edge> it(out->edges); !it.end(); ++it) {
    Tessary::Edge* e = it.value();
    if (e->string != "sharp") continue;
    ++sharpEdgesAt[out->edgeVertex1(e)->id];
    ++sharpEdgesAt[out->edgeVertex2(e)->id];
  }
  EXPECT_GT(sharpEdgesAt[lowest->id], 0);
  EXPECT_GT(sharpEdgesAt[highest->id], 0);
  std::vector<double> heights = {lowest->point.y, highest->point.y};
  for (AVL::TreeIterator<Tessary::Vertex> it(out->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    if (v->id <= lastInputId) continue;
    EXPECT_GT(sharpEdgesAt[v->id], 0) << "vertex " << v->id << " is on no line";
    bool known = false;
    for (double y : heights) known = known || std::fabs(v->point.y - y) < 1e-9;
    if (!known) heights.push_back(v->point.y);
  }
  EXPECT_LE(heights.size(), 3u);
  int sharpEdges = 0;
  for (const auto& v : sharpEdgesAt) sharpEdges += v.second;
  EXPECT_EQ(r.out, std::to_string(sharpEdges / 2) + " edges marked sharp, " +
                       std::to_string(out->numVertices() - read->numVertices()) +
                       " vertices added\n");
}

TEST(MeshProcessFailures, EndWithStatusOneAndWriteNothing) {
  const std::vector<FailureCase> cases = {
      {{"-simplify", "missing.m", "10", "out.m"},
       "",
       "gyrant -simplify: Error is opening file missing.m: No such file or directory\n"},
      {{"-subdivision", "missing.m", "out.m"},
       "",
       "gyrant -subdivision: Error is opening file missing.m: No such file or directory\n"},
      {{"-mesh2obj", "missing.m", "out.obj"},
       "",
       "gyrant -mesh2obj: Error is opening file missing.m: No such file or directory\n"},
      {{"-obj2mesh", "missing.obj", "out.m"},
       "",
       "gyrant -obj2mesh: ERROR: Can't open file missing.obj: No such file or directory\n"},
      // Nothing is read or printed before both arguments are known.
      {{"-mesh2obj", "tetra.m"},
       "usage: gyrant -mesh2obj input_mesh output_polygon_obj\n",
       "gyrant -mesh2obj: argument 2 (output polygon obj) is missing\n"},
      {{"-obj2mesh", "bad.obj"},
       "usage: gyrant -obj2mesh input_polygon_obj output_mesh\n",
       "gyrant -obj2mesh: argument 2 (output mesh) is missing\n"},
      {{"-anchors", "missing.m", "out.m"},
       "",
       "gyrant -anchors: Error is opening file missing.m: No such file or directory\n"},
      {{"-anchors", "tetra.m"},
       "usage: gyrant -anchors input_mesh output_mesh\n",
       "gyrant -anchors: argument 2 (output mesh) is missing\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    writeText(dir, "tetra.m", kTetra);
    writeText(dir, "bad.obj", "P 0.3 0.7 0.5 100 1 0\n\n 0\n 5\n");
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(MeshProcessFailures, AMalformedObjectFileIsRefusedByItsReader) {
  TempDir dir;
  writeText(dir, "bad.obj", "P 0.3 0.7 0.5 100 1 0\n\n 0\n 5\n");
  const RunResult r = gyrant(dir, {"-obj2mesh", "bad.obj", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("gyrant -obj2mesh: invalid obj file bad.obj\n", 0), 0u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.m")) << "no empty mesh is left behind";
}

TEST(MeshProcessFailures, AnOutputThatCannotBeCreatedIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"-simplify", "tetra.m", "2", "no/out.m"}, "no/out.m"},
      {{"-simplify", "tetra.m", "10", "no/out.m"}, "no/out.m"},
      {{"-subdivision", "tetra.m", "no/out.m"}, "no/out.m"},
      {{"-mesh2obj", "tetra.m", "no/out.obj"}, "no/out.obj"},
      {{"-obj2mesh", "t.obj", "no/out.m"}, "no/out.m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    TempDir dir;
    writeText(dir, "tetra.m", kTetra);
    ASSERT_EQ(gyrant(dir, {"-mesh2obj", "tetra.m", "t.obj"}).status, 0);
    expectOutputRefusedAtOnce(gyrant(dir, c.args), c.output);
  }
}

}  // namespace

}  // namespace meshProcessCommandsTest
