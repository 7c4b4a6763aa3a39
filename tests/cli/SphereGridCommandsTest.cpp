// End-to-end tests of the commands that build the regular sphere, move
// meshes between it and other shapes, and draw marks and arrows on it. The
// expected positions come from the grid formula and from the geometry of the
// arrow glyph (base at glyph vertex 37, tip at 38, length = direction
// length times width).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"

namespace sphereGridCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kArrowVertices = 38;  // a closed bandwidth-3 sphere
const int kArrowFaces = 72;

TEST(RegularSphere, WritesTheOpenGridOfTheBandwidth) {
  for (int bw : {2, 3, 4}) {
    SCOPED_TRACE(bw);
    TempDir dir;
    const RunResult r = gyrant(dir, {"-regularsphere", std::to_string(bw), "s.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "on sphere\n");
    auto mesh = loadMesh(dir, "s.m");
    EXPECT_EQ(mesh->numVertices(), 4 * bw * bw);
    EXPECT_EQ(mesh->numFaces(), 4 * bw * (2 * bw - 1));
    for (int i = 0; i < 4 * bw * bw; ++i)
      expectNear(mesh->idVertex(i + 1)->point, gridPoint(i, bw));
    // Open at both poles: two boundary rings of 2 bw edges.
    int boundary = 0;
    for (AVL::TreeIterator<Tessary::Edge> it(mesh->edges); !it.end(); ++it)
      boundary += it.value()->boundary() ? 1 : 0;
    EXPECT_EQ(boundary, 4 * bw);
  }
}

// The ellipsoid with semi-axes 2, 1.2 and 0.8 met along the direction of p.
Point onEllipsoid(Point p) {
  const double a = p.x / 2.0, b = p.y / 1.2, c = p.z / 0.8;
  return p * (1.0 / std::sqrt(a * a + b * b + c * c));
}

// The coarser grid's ring j lies at colatitude pi (2j + 1) / (4 bw2), which
// for an even ratio of bandwidths falls between two rings of the finer grid:
// the subsampled surface must be the surface at the coarser grid's own
// points, as sampling at that bandwidth directly gives. An odd ratio puts
// every coarse point on a fine one, which is copied.
TEST(SubsampleRegular, GivesTheSurfaceAtTheCoarserGridsOwnPoints) {
  struct Case {
    int bw1, bw2;
    double tolerance;
  };
  for (const Case& c :
       {Case{16, 8, 2e-3}, Case{16, 4, 2e-3}, Case{12, 4, 1e-5}, Case{8, 8, 1e-5}}) {
    SCOPED_TRACE(std::to_string(c.bw1) + " to " + std::to_string(c.bw2));
    TempDir dir;
    writeSphere(dir, "fine.m", c.bw1, false, [](int, Point p) { return onEllipsoid(p); });
    const RunResult r = gyrant(dir, {"-subsample_regular", std::to_string(c.bw1),
                                     std::to_string(c.bw2), "fine.m", "coarse.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    auto coarse = loadMesh(dir, "coarse.m");
    ASSERT_EQ(coarse->numVertices(), 4 * c.bw2 * c.bw2);
    EXPECT_EQ(coarse->numFaces(), 4 * c.bw2 * (2 * c.bw2 - 1));
    for (int i = 0; i < 4 * c.bw2 * c.bw2; ++i)
      expectNear(coarse->idVertex(i + 1)->point, onEllipsoid(gridPoint(i, c.bw2)), c.tolerance);
  }

  // Odd ratio: coarse ring j is fine ring 3j + 1 and column k fine column
  // 3k, taken as written.
  TempDir dir;
  writeSphere(dir, "fine.m", 12, false, [](int id, Point p) { return p * (1.0 + id / 1000.0); });
  ASSERT_EQ(gyrant(dir, {"-subsample_regular", "12", "4", "fine.m", "coarse.m"}).status, 0);
  auto fine = loadMesh(dir, "fine.m");
  auto coarse = loadMesh(dir, "coarse.m");
  for (int j = 0; j < 8; ++j)
    for (int k = 0; k < 8; ++k)
      expectNear(coarse->idVertex(8 * j + k + 1)->point,
                 fine->idVertex(24 * (3 * j + 1) + 3 * k + 1)->point, 0.0);
  // Equal bandwidths copy the mesh.
  ASSERT_EQ(gyrant(dir, {"-subsample_regular", "12", "12", "fine.m", "same.m"}).status, 0);
  EXPECT_EQ(readText(dir, "same.m"), readText(dir, "fine.m"));
}

TEST(AddSphericalAnchors, GridVerticesGoToTheGridAndAnchorsBetweenTheirNeighbours) {
  const double c = std::cos(M_PI / 8);
  struct Case {
    const char* name;
    Point south;  // where the input puts anchor 17
  };
  for (const Case& k : {Case{"anchor at its ring's centre", Point(0, 0, -2 * c)},
                        Case{"anchor off centre", Point(0.3, -0.2, -1.5)},
                        Case{"anchor on a neighbour", Point(2 * std::sin(M_PI / 8), 0, -2 * c)}}) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    writeSphere(dir, "skull.m", 2, true,
                [&](int id, Point p) { return id == 17 ? k.south : p * 2.0; });
    const RunResult r = gyrant(dir, {"-add_spherical_anchors", "2", "skull.m", "out.m"});
    EXPECT_EQ(r.status, 0);
    auto in = loadMesh(dir, "skull.m");
    auto out = loadMesh(dir, "out.m");
    EXPECT_EQ(out->numVertices(), 18);
    EXPECT_EQ(out->numFaces(), 32);
    for (int i = 0; i < 16; ++i) expectNear(out->idVertex(i + 1)->point, gridPoint(i, 2));
    // Anchor 17's neighbours are ring 0, vertices 1 to 4, weighted by the
    // inverse of their distance in the input; their mean, inside the
    // sphere, goes back onto it (anchors used to end at radius 0.98 or so).
    Point sum;
    double weights = 0;
    const Point u = in->idVertex(17)->point;
    int coincident = 0;
    for (int id = 1; id <= 4; ++id) {
      const double d = (in->idVertex(id)->point - u).norm();
      if (d < 1e-9) coincident = id;
      sum += gridPoint(id - 1, 2) / d;
      weights += 1 / d;
    }
    const Point mean = sum / weights;
    expectNear(out->idVertex(17)->point,
               coincident ? gridPoint(coincident - 1, 2) : mean / mean.norm(), 1e-5);
    // Anchor 18's neighbours with smaller ids are ring 3, all equally far:
    // their mean (0, 0, cos(pi / 8)) lies on the axis.
    expectNear(out->idVertex(18)->point, Point(0, 0, 1), 1e-5);
    for (const auto& [id, p] : vertexPoints(dir, "out.m")) EXPECT_NEAR(p.norm(), 1.0, 1e-5) << id;
  }
}

TEST(AddSphericalAnchors, AnAnchorWithoutAPlacedNeighbourKeepsItsDirection) {
  TempDir dir;
  writeSphere(dir, "sphere.m", 2);
  std::string text = readText(dir, "sphere.m");
  text +=
      "Vertex 17 5 0 0\nVertex 18 6 0 0\nVertex 19 5 1 0\nVertex 20 5 0 1\n"
      "Face 25 17 19 18\nFace 26 17 18 20\nFace 27 17 20 19\nFace 28 18 19 20\n";
  writeText(dir, "anchored.m", text);
  const RunResult r = gyrant(dir, {"-add_spherical_anchors", "2", "anchored.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  const auto points = vertexPoints(dir, "out.m");
  // 17 has only larger neighbours: it goes onto the sphere along its own
  // direction; the others have 17 (and each other) already placed there.
  for (int id = 17; id <= 20; ++id) expectNear(points.at(id), Point(1, 0, 0));
}

TEST(RemoveSphericalAnchors, KeepsTheGridVerticesWithTheGridsFaces) {
  TempDir dir;
  writeSphere(dir, "closed.m", 2, true, [](int, Point p) { return p * 2.0; });
  const RunResult r = gyrant(dir, {"-remove_spherical_anchors", "2", "closed.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto in = loadMesh(dir, "closed.m");
  auto out = loadMesh(dir, "out.m");
  EXPECT_EQ(out->numVertices(), 16);
  EXPECT_EQ(out->numFaces(), 24);
  for (int id = 1; id <= 16; ++id) expectNear(out->idVertex(id)->point, in->idVertex(id)->point, 0);
}

TEST(ProjectToRegularSphere, AVertexOfTheSampledSurfaceGoesToItsGridPoint) {
  const std::vector<std::vector<std::string>> options = {{}, {"-reproject_resliced"}};
  for (const auto& extra : options) {
    SCOPED_TRACE(extra.empty() ? "plain" : extra[0]);
    TempDir dir;
    writeSphere(dir, "surface.m", 2, false, [](int, Point p) { return p * 2.0; });
    writeSphere(dir, "sampled.m", 2, false, [](int, Point p) { return p * 2.0; });
    std::vector<std::string> args = {"-project_to_regular_sphere", "2", "surface.m", "sampled.m",
                                     "out.m"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0);
    auto out = loadMesh(dir, "out.m");
    EXPECT_EQ(out->numVertices(), 16);
    for (int i = 0; i < 16; ++i) expectNear(out->idVertex(i + 1)->point, gridPoint(i, 2), 1e-5);
  }
}

TEST(ProjectToRegularSphere, APointInAFaceKeepsItsPlaceInTheFace) {
  TempDir dir;
  writeSphere(dir, "sampled.m", 2, false, [](int, Point p) { return p * 2.0; });
  // Each surface vertex sits at the centroid of the first sampled face
  // around the grid vertex of its id.
  auto sampled = loadMesh(dir, "sampled.m");
  std::map<int, std::vector<int>> faceOf;
  for (AVL::TreeIterator<Tessary::Face> it(sampled->faces); !it.end(); ++it) {
    for (int c = 0; c < 3; ++c) {
      const int id = it.value()->cornerVertex(c)->id;
      if (faceOf.count(id) == 0)
        for (int k = 0; k < 3; ++k) faceOf[id].push_back(it.value()->cornerVertex(k)->id);
    }
  }
  const auto centroid = [&](int id, const std::function<Point(int)>& corner) {
    const std::vector<int>& f = faceOf.at(id);
    return (corner(f[0]) + corner(f[1]) + corner(f[2])) / 3.0;
  };
  writeSphere(dir, "surface.m", 2, false, [&](int id, Point) {
    return centroid(id, [&](int v) { return sampled->idVertex(v)->point; });
  });
  const RunResult r =
      gyrant(dir, {"-project_to_regular_sphere", "2", "surface.m", "sampled.m", "out.m"});
  EXPECT_EQ(r.status, 0);
  auto out = loadMesh(dir, "out.m");
  // The same place in the same face of the unit grid mesh.
  for (int id = 1; id <= 16; ++id)
    expectNear(out->idVertex(id)->point, centroid(id, [](int v) { return gridPoint(v - 1, 2); }),
               1e-5);
}

TEST(ProjectToRegularSphere, AGofValueSetsThePolarAngle) {
  TempDir dir;
  writeSphere(dir, "surface.m", 2, false, [](int, Point p) { return p * 2.0; });
  writeSphere(dir, "sampled.m", 2, false, [](int, Point p) { return p * 2.0; });
  std::vector<float> gof(16, 0.25f);
  gof[0] = 0;
  gof[1] = 1;
  gof[2] = 0.5f;
  writeFloats(dir, "gof.raw", gof);
  const RunResult r = gyrant(dir, {"-project_to_regular_sphere", "2", "surface.m", "sampled.m",
                                   "out.m", "-gof_in", "gof.raw"});
  EXPECT_EQ(r.status, 0);
  auto out = loadMesh(dir, "out.m");
  expectNear(out->idVertex(1)->point, Point(0, 0, -1), 1e-6);
  expectNear(out->idVertex(2)->point, Point(0, 0, 1), 1e-6);
  expectNear(out->idVertex(3)->point, Point(-1, 0, 0), 1e-5);
  for (int i = 3; i < 16; ++i) {
    const Point g = gridPoint(i, 2);
    const double phi = std::atan2(g.y, g.x);
    const double s = std::sqrt(0.5);
    expectNear(out->idVertex(i + 1)->point, Point(s * std::cos(phi), s * std::sin(phi), -s), 1e-5);
  }
}

// Base and tip of the k-th arrow glyph of a mesh of arrows.
Point arrowBase(const Tessary::Solid& arrows, int k) {
  return arrows.idVertex(kArrowVertices * k + 37)->point;
}
Point arrowTip(const Tessary::Solid& arrows, int k) {
  return arrows.idVertex(kArrowVertices * k + 38)->point;
}

TEST(RegularDispArrows, AnArrowRunsFromTheDisplacedVertexTowardsTheStandard) {
  TempDir dir;
  writeSphere(dir, "standard.m", 2);
  // Vertex 3 is filler; vertex 5 moves too little to be drawn.
  std::string standard = readText(dir, "standard.m");
  const std::string three = "Vertex 3 ";
  const std::size_t at = standard.find('\n', standard.find(three));
  standard.insert(at, "{fill=( )}");
  writeText(dir, "standard.m", standard);
  writeSphere(dir, "moved.m", 2, false,
              [](int id, Point p) { return id == 5 ? p + Point(1e-7, 0, 0) : p * 1.1; });
  const RunResult r =
      gyrant(dir, {"-regular_disp_arrows", "2", "standard.m", "moved.m", "2", "0.5", "1", "a.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "fill\n");
  auto arrows = loadMesh(dir, "a.m");
  const std::vector<int> drawn = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_EQ(arrows->numVertices(), kArrowVertices * static_cast<int>(drawn.size()));
  EXPECT_EQ(arrows->numFaces(), kArrowFaces * static_cast<int>(drawn.size()));
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const Point g = gridPoint(drawn[k], 2);
    // Base at the displaced vertex, tip magnification x (standard - displaced) on.
    expectNear(arrowBase(*arrows, static_cast<int>(k)), g * 1.1, 1e-5);
    expectNear(arrowTip(*arrows, static_cast<int>(k)), g * 1.1 + (g - g * 1.1) * 2.0, 1e-5);
  }
  for (const auto& [id, s] : vertexStrings(dir, "a.m")) ASSERT_EQ(s, "rgb=(0.1 0.5 0.5)") << id;
}

TEST(RegularDispArrows, SpacingTwoKeepsEvenColumnsOfEvenRings) {
  TempDir dir;
  writeSphere(dir, "standard.m", 4);
  writeSphere(dir, "moved.m", 4, false, [](int, Point p) { return p * 0.5; });
  const RunResult r =
      gyrant(dir, {"-regular_disp_arrows", "4", "standard.m", "moved.m", "1", "1", "2", "a.m"});
  EXPECT_EQ(r.status, 0);
  auto arrows = loadMesh(dir, "a.m");
  ASSERT_EQ(arrows->numVertices(), 16 * kArrowVertices);
  int k = 0;
  for (int ring = 0; ring < 8; ring += 2) {
    for (int column = 0; column < 8; column += 2, ++k) {
      const Point g = gridPoint(8 * ring + column, 4);
      expectNear(arrowBase(*arrows, k), g * 0.5, 1e-5);
      expectNear(arrowTip(*arrows, k), g, 1e-5);
    }
  }
}

// An open grid and its closed grid pair either way round, the poles the open
// one lacks left out; a mesh of other ids (a tetrahedron, ids 1 to 4) is
// refused naming both counts, where it used to be drawn at the ids it shares.
TEST(RegularDispArrows, OnlyIdsBothMeshesHoldAreDrawn) {
  TempDir dir;
  writeSphere(dir, "closed.m", 2, true);
  writeSphere(dir, "half.m", 2, false, [](int, Point p) { return p * 0.5; });
  for (const bool closedFirst : {true, false}) {
    const std::string standard = closedFirst ? "closed.m" : "half.m";
    const std::string moved = closedFirst ? "half.m" : "closed.m";
    const RunResult r =
        gyrant(dir, {"-regular_disp_arrows", "2", standard, moved, "1", "1", "1", "a.m"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto arrows = loadMesh(dir, "a.m");
    ASSERT_EQ(arrows->numVertices(), 16 * kArrowVertices);
    for (int k = 0; k < 16; ++k)
      expectNear(arrowBase(*arrows, k), gridPoint(k, 2) * (closedFirst ? 0.5 : 1.0), 1e-5);
  }
  writeText(dir, "tetra.m", kTetra);
  const RunResult r =
      gyrant(dir, {"-regular_disp_arrows", "2", "closed.m", "tetra.m", "1", "1", "1", "t.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -regular_disp_arrows: argument 2 (standard mesh) 'closed.m' has 18 vertices "
            "and argument 3 (displaced mesh) 'tetra.m' 4: meshes compared vertex by vertex must "
            "share their vertex ids and faces\n");
  EXPECT_FALSE(exists(dir, "t.m"));
}

TEST(PrintSphericalField, ArrowsTenTimesTheStoredVectorsAtWidthATenth) {
  TempDir dir;
  // Tangent vectors at the even grid indices, zero at the odd ones.
  writeSphere(dir, "field.m", 2, false, [](int id, Point p) {
    return (id - 1) % 2 == 0 ? Point(-p.y, p.x, 0) * 0.05 * id : Point(0, 0, 0);
  });
  const RunResult r =
      gyrant(dir, {"-print_spherical_field", "2", "0.2", "0.3", "0.4", "field.m", "a.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto field = loadMesh(dir, "field.m");
  auto arrows = loadMesh(dir, "a.m");
  ASSERT_EQ(arrows->numVertices(), 8 * kArrowVertices);
  for (int k = 0; k < 8; ++k) {
    const Point g = gridPoint(2 * k, 2);
    expectNear(arrowBase(*arrows, k), g, 1e-5);
    expectNear(arrowTip(*arrows, k), g + field->idVertex(2 * k + 1)->point, 1e-5);
  }
  for (const auto& [id, s] : vertexStrings(dir, "a.m")) ASSERT_EQ(s, "rgb=(0.2 0.3 0.4)") << id;
}

TEST(PrintSphericalField, FromBandwidthSixteenEverySecondRowAndColumn) {
  TempDir dir;
  writeSphere(dir, "field.m", 16, false, [](int, Point p) { return Point(-p.y, p.x, 0) * 0.1; });
  const RunResult r =
      gyrant(dir, {"-print_spherical_field", "16", "1", "1", "1", "field.m", "a.m"});
  EXPECT_EQ(r.status, 0);
  // Every grid vector is non-zero; the even columns of the even rings are drawn.
  EXPECT_EQ(counts(dir, "a.m").vertices, 16 * 16 * kArrowVertices);
}

TEST(MarkVerts, WhitensTheListedVerticesAndKeepsTheirOtherItems) {
  TempDir dir;
  writeText(dir, "in.m",
            meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}},
                     {"", "a=(1)", "c=(3)", "rgb=(0 0 0) b=(2)"}));
  writeText(dir, "list.txt", "2 0.5\n4 1\n2 3\n");
  const RunResult r = gyrant(dir, {"-mark_verts", "in.m", "list.txt", "out.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const auto strings = vertexStrings(dir, "out.m");
  EXPECT_EQ(strings.at(1), "");
  EXPECT_EQ(strings.at(2), "rgb=(1.0 1.0 1.0) a=(1)");
  EXPECT_EQ(strings.at(3), "c=(3)");
  EXPECT_EQ(strings.at(4), "rgb=(1.0 1.0 1.0) b=(2)");

  // An empty list writes the mesh as it was.
  writeText(dir, "empty.txt", "");
  ASSERT_EQ(gyrant(dir, {"-mark_verts", "in.m", "empty.txt", "same.m"}).status, 0);
  auto mesh = loadMesh(dir, "in.m");
  mesh->write(pathIn(dir, "expected.m").c_str());
  EXPECT_EQ(readText(dir, "same.m"), readText(dir, "expected.m"));
}

TEST(MarkVerts, ReadsOneIdALineAsTheNearestVertexListIsWrittenAndRefusesOtherLayouts) {
  struct Case {
    const char* list;
    std::set<int> marked;  // empty: refused
    const char* says;
  };
  const std::vector<Case> cases = {
      {"1\n5\n9\n10\n", {1, 5, 9, 10}, ""},
      {"1\r\n5\r\n\r\n9\r\n10", {1, 5, 9, 10}, ""},
      {"1 0.5\n5 2\n9 -1\n10 0\n", {1, 5, 9, 10}, ""},
      {"1 5 9 10\n",
       {},
       "ids.txt:1: 4 fields on a line: a vertex list holds one vertex id a line, optionally "
       "followed by one number\n"},
      {"1\n5 0.5 9\n",
       {},
       "ids.txt:2: 3 fields on a line: a vertex list holds one vertex id a line, optionally "
       "followed by one number\n"},
      {"1\n5\n99\n", {}, "ico.m has no vertex 99\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TempDir dir;
    writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
    writeText(dir, "ids.txt", c.list);
    const RunResult r = gyrant(dir, {"-mark_verts", "ico.m", "ids.txt", "out.m"});
    if (c.marked.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("gyrant -mark_verts: ") + c.says);
      EXPECT_FALSE(exists(dir, "out.m"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<int> white;
    for (const auto& [id, text] : vertexStrings(dir, "out.m"))
      if (text.find("rgb=(1.0 1.0 1.0)") != std::string::npos) white.insert(id);
    EXPECT_EQ(white, c.marked);
  }
}

TEST(MarkVerts, MarksTheVerticesTheNearestVertexListNames) {
  // The list -closest_verts_to_curve writes for three corners of the
  // icosahedron, read back: those three vertices and no other.
  TempDir dir;
  writeText(dir, "ico.m", icosahedronText(10.0, Point(0, 0, 0)));
  const std::vector<Point> corners = icosahedronPoints(10.0, Point(0, 0, 0));
  writeCurve(dir, "c.ucf", {corners[2] * 1.01, corners[7] * 1.01, corners[10] * 1.01});
  ASSERT_EQ(gyrant(dir, {"-closest_verts_to_curve", "ico.m", "c.ucf", "ids.txt"}).status, 0);
  const RunResult r = gyrant(dir, {"-mark_verts", "ico.m", "ids.txt", "out.m"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<int> white;
  for (const auto& [id, text] : vertexStrings(dir, "out.m"))
    if (text.find("rgb=(1.0 1.0 1.0)") != std::string::npos) white.insert(id);
  EXPECT_EQ(white, (std::set<int>{3, 8, 11}));
}

// The sample surface the demonstration script works on.
TEST(BundledSample, IsAnOpenGridSurfaceOfBandwidthEightThatClosesWithItsPoles) {
  TempDir dir;
  const std::string sample = std::string(TEST_DATA_DIR) + "/sample/bumpy.m";
  const RunResult r = gyrant(dir, {"-close_spherical_shape", "8", sample, "closed.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto closed = loadMesh(dir, "closed.m");
  EXPECT_EQ(closed->numVertices(), 258);
  EXPECT_EQ(closed->numFaces(), 512);
  for (AVL::TreeIterator<Tessary::Edge> it(closed->edges); !it.end(); ++it)
    ASSERT_FALSE(it.value()->boundary());
  EXPECT_GT(closed->volume(), 0.0);
}

}  // namespace

}  // namespace sphereGridCommandsTest
