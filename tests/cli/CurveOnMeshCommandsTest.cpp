// End-to-end tests of the commands that relate curves to meshes: nearest
// vertex lists, curves inserted into meshes, anchors, landmark transfer and
// seeding, and regular-sphere masks cut by a closed curve. Most run on the
// unit cube, whose nearest corners and faces are known by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "curves/ucfmesh.h"
#include "meshproc/DiscreteCurvature.h"
#include "support/SmallMeshes.h"

namespace curveOnMeshCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Curve points and the cube corner nearest to each; the last three lie as
// near to two or four corners and take the lowest id.
const std::vector<Point> kCubeCurve = {
    {0.1, 0.1, 0.1}, {0.9, 0.9, 0.95}, {0.5, 0, 0}, {1, 0.5, 1}, {0.5, 1, 0.5}};
const std::vector<int> kNearestCorners = {1, 7, 1, 6, 3};

void writeCubeAndCurve(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText());
  writeCurve(dir, "curve.ucf", kCubeCurve);
}

TEST(Ucf2Landmarks, OneLinePerPointWithItsRadiusOnFileAndScreen) {
  // Exactly as many radii as points, and more (the surplus is ignored).
  for (const char* radii : {"1.5 2\n0.25 3 4\n", "1.5 2 0.25 3 4 9 9"}) {
    SCOPED_TRACE(radii);
    TempDir dir;
    writeCubeAndCurve(dir);
    writeText(dir, "radii.txt", radii);
    const RunResult r =
        gyrant(dir, {"-ucf2landmarks", "cube.m", "curve.ucf", "radii.txt", "lm.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string lines = "1 1.500000\n7 2.000000\n1 0.250000\n6 3.000000\n3 4.000000\n";
    EXPECT_EQ(readText(dir, "lm.txt"), lines);
    ASSERT_GE(r.out.size(), lines.size());
    EXPECT_EQ(r.out.substr(r.out.size() - lines.size()), lines);
  }
}

TEST(Ucf2Landmarks, ARadiusListTooShortWritesNothingAndEndsWithStatus1) {
  TempDir dir;
  writeCubeAndCurve(dir);
  writeText(dir, "radii.txt", "1.5 2 0.25 3");
  const RunResult r = gyrant(dir, {"-ucf2landmarks", "cube.m", "curve.ucf", "radii.txt", "lm.txt"});
  EXPECT_EQ(r.status, 1);
  // The lines before the failure are printed, but a failed run leaves no file.
  EXPECT_FALSE(exists(dir, "lm.txt"));
  const std::string tail = "6 3.000000\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.err,
            "gyrant -ucf2landmarks: list of radii radii.txt is too short for UCF file curve.ucf\n");
}

TEST(Ucf2Landmarks, WithoutTheLandmarkListItPrintsItsUsage) {
  TempDir dir;
  writeCubeAndCurve(dir);
  writeText(dir, "radii.txt", "1 2 3 4 5");
  const RunResult r = gyrant(dir, {"-ucf2landmarks", "cube.m", "curve.ucf", "radii.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -ucf2landmarks [mesh].m [ucf].ucf [patch radii].txt [output].txt\n");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "curve.ucf", "radii.txt"}));
}

TEST(ClosestVertsToCurve, NearestVertexIdPerPointLowestIdOnTies) {
  TempDir dir;
  writeCubeAndCurve(dir);
  const RunResult r = gyrant(dir, {"-closest_verts_to_curve", "cube.m", "curve.ucf", "ids.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string expected;
  for (int id : kNearestCorners) expected += std::to_string(id) + "\n";
  EXPECT_EQ(readText(dir, "ids.txt"), expected);
}

TEST(ClosestVertsToCurve, AMeshWithoutVerticesIsRefused) {
  TempDir dir;
  writeText(dir, "bare.m", kBareMesh);
  writeCurve(dir, "curve.ucf", kCubeCurve);
  const RunResult r = gyrant(dir, {"-closest_verts_to_curve", "bare.m", "curve.ucf", "ids.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mesh bare.m has no vertices\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "ids.txt"));
}

// Two points inside the two triangles of the cube's bottom side, away from
// every edge: each becomes a new vertex at the point itself.
const std::vector<Point> kBottomPoints = {{0.7, 0.2, 0}, {0.2, 0.7, 0}};

bool hasVertexAt(const std::map<int, Point>& points, const Point& p) {
  for (const auto& entry : points)
    if ((entry.second - p).norm() < 1e-5) return true;
  return false;
}

TEST(ProjectCurve, InsertsEveryPointAndTheClosedVariantLeavesOutTheClosingPoint) {
  struct Case {
    const char* word;
    std::vector<std::string> ratio;
    int inserted;
  };
  // Open: 2 points, resampled by 2 to 4. Closed: 3 points (the first
  // repeated), resampled by 2 to 6, all but the last inserted.
  const std::vector<Case> cases = {{"-project_curve", {}, 2},
                                   {"-project_curve2", {}, 2},
                                   {"-project_curve", {"2"}, 4},
                                   {"-project_curve2", {"2"}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + join(c.ratio));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeCurve(dir, "curve.ucf", kBottomPoints);
    std::vector<std::string> args = {c.word, "cube.m", "curve.ucf", "out.m"};
    args.insert(args.end(), c.ratio.begin(), c.ratio.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countLinesStarting(r.out, "point  "), c.inserted);
    EXPECT_NE(r.out.find("\npoint  0\n\n"), std::string::npos);
    const std::map<int, Point> points = vertexPoints(dir, "out.m");
    EXPECT_EQ(static_cast<int>(points.size()), 8 + c.inserted);
    EXPECT_TRUE(hasVertexAt(points, kBottomPoints[0]));
    if (c.ratio.empty()) {
      EXPECT_TRUE(hasVertexAt(points, kBottomPoints[1]));
    }
    // The surface stays closed: two faces more per inserted vertex.
    EXPECT_EQ(loadMesh(dir, "out.m")->numFaces(), 12 + 2 * c.inserted);
  }
}

// The mesh is written as .m text, which a reader of the name would take for
// a PLY file: such a name is refused before any work.
TEST(ProjectCurve, AnOutputNamedLikeAnotherFormatIsRefused) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeCurve(dir, "curve.ucf", kBottomPoints);
  const RunResult r = gyrant(dir, {"-project_curve", "cube.m", "curve.ucf", "out.ply"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "gyrant -project_curve: argument 3 (output mesh file) 'out.ply' ends in .ply, which "
            "names a PLY mesh, but -project_curve writes a mesh as .m text there\n");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "curve.ucf"}));
}

// The regular octahedron: vertices 1..6 in the file, so that with bw = 1
// (4 grid vertices) vertices 5 and 6 are the anchors.
void writeOctahedron(const TempDir& dir, const std::string& name) {
  Tessary::Solid mesh;
  support::buildRegularOctahedron(mesh);
  writeMeshFile(dir, name, mesh);
}

TEST(Anchors2Curve, TheVerticesBeyondTheGridInIdOrder) {
  TempDir dir;
  writeOctahedron(dir, "octa.m");
  const std::map<int, Point> points = vertexPoints(dir, "octa.m");
  ASSERT_EQ(points.size(), 6u);
  const RunResult r = gyrant(dir, {"-anchors2curve", "1", "octa.m", "anchors.ucf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Point> curve = curvePoints(dir, "anchors.ucf");
  ASSERT_EQ(curve.size(), 2u);
  expectNear(curve[0], points.at(5));
  expectNear(curve[1], points.at(6));
  char line[128];
  std::snprintf(line, sizeof line, "Point: %g %g %g\n", points.at(5).x, points.at(5).y,
                points.at(5).z);
  EXPECT_EQ(r.out.rfind(line, 0), 0u) << r.out;
}

TEST(Anchors2Curve, AMeshWithoutVerticesBeyondTheGridIsRefused) {
  // 6 vertices against 4 bw^2 = 16, and the tetrahedron's 4 against 4.
  expectRefusedWithLastLine([](const TempDir& dir) { writeOctahedron(dir, "mesh.m"); },
                            {"-anchors2curve", "2", "mesh.m", "anchors.ucf"},
                            "mesh mesh.m has 6 vertices, no more than the 16 of the regular grid "
                            "of bandwidth 2: it holds no anchors");
  expectRefusedWithLastLine([](const TempDir& dir) { writeText(dir, "mesh.m", kTetra); },
                            {"-anchors2curve", "1", "mesh.m", "anchors.ucf"},
                            "mesh mesh.m has 4 vertices, no more than the 4 of the regular grid "
                            "of bandwidth 1: it holds no anchors");
}

// Landmarks on the cube: two inside faces, one off the surface below the
// bottom side (located at its foot on the bottom).
const std::vector<Point> kLandmarks = {{0.7, 0.2, 0}, {1, 0.2, 0.7}, {0.3, 0.6, -0.5}};

TEST(ProjectLandmarks, LocatedOnTheStandardAndCarriedToTheNewMesh) {
  // The same mesh as standard and new, and the cube grown twofold: face
  // coordinates carry a point to its image under the scaling.
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeText(dir, "new.m", cubeText(scale));
    writeCurve(dir, "lm.ucf", kLandmarks);
    const RunResult r = gyrant(dir, {"-project_landmarks", "lm.ucf", "cube.m", "new.m", "out.ucf"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Point> out = curvePoints(dir, "out.ucf");
    ASSERT_EQ(out.size(), 3u);
    expectNear(out[0], Point(0.7, 0.2, 0) * scale, 1e-5);
    expectNear(out[1], Point(1, 0.2, 0.7) * scale, 1e-5);
    expectNear(out[2], Point(0.3, 0.6, 0) * scale, 1e-5);
  }
}

TEST(ProjectLandmarks, ANewMeshWithoutTheLocatedFaceEndsWithStatus1) {
  // (1, 0.2, 0.7) lies in face 12 of the cube; the tetrahedron has faces 1 to
  // 4: it is no mesh of the cube's elements, refused before the landmarks
  // are located.
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        writeText(dir, "cube.m", cubeText());
        writeText(dir, "tetra.m", kTetra);
        writeCurve(dir, "lm.ucf", {{1, 0.2, 0.7}});
      },
      {"-project_landmarks", "lm.ucf", "cube.m", "tetra.m", "out.ucf"},
      "argument 2 (standard mesh file) 'cube.m' has 8 vertices and argument 3 (new mesh file) "
      "'tetra.m' 4: meshes compared vertex by vertex must share their vertex ids and faces");
}

// The closed cube [-2, 2]^3 on a unit grid: every unit square of a side split
// by its diagonal from (u, v) to (u + 1, v + 1), faces outward.
std::string gridCubeText() {
  std::vector<Point> points;
  std::map<std::vector<int>, int> ids;
  auto id = [&](int x, int y, int z) {
    const std::vector<int> key = {x, y, z};
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    points.push_back(Point(x, y, z));
    return ids[key] = static_cast<int>(points.size());
  };
  std::vector<Corners> faces;
  for (int axis = 0; axis < 3; ++axis)
    for (int side : {-2, 2})
      for (int u = -2; u < 2; ++u)
        for (int v = -2; v < 2; ++v) {
          // (axis, axis + 1, axis + 2) cyclic: u then v turn about the outward normal.
          auto corner = [&](int du, int dv) {
            int c[3];
            c[axis] = side;
            c[(axis + 1) % 3] = u + du;
            c[(axis + 2) % 3] = v + dv;
            return id(c[0], c[1], c[2]);
          };
          const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
          const int n = static_cast<int>(faces.size());
          if (side > 0) {
            faces.push_back({n + 1, a, b, c});
            faces.push_back({n + 2, a, c, d});
          } else {
            faces.push_back({n + 1, a, c, b});
            faces.push_back({n + 2, a, d, c});
          }
        }
  return meshText(points, faces);
}

// A point on an edge or a diagonal of the grid cube is located where it is,
// and the same point moved by 1e-7 comes back within that move.
TEST(ProjectLandmarks, APointOnAnEdgeIsCarriedWhereItIs) {
  const std::vector<Point> exact = {{2, 0.5, 0},     // on an edge
                                    {2, 0.5, 0.5},   // on a diagonal
                                    {2, 0.3, 1},     // on an edge, off its middle
                                    {-1, 2, -1.7},   // on an edge of another side
                                    {2, 1, 1},       // a vertex
                                    {2, 0.7, 0.2}};  // inside a face
  std::vector<Point> landmarks;
  for (const Point& p : exact)
    for (const Point& move : {Point(), Point(0, 1e-7, 0), Point(0, -1e-7, 1e-7)})
      landmarks.push_back(p + move);
  TempDir dir;
  writeText(dir, "cube.m", gridCubeText());
  writeCurve(dir, "lm.ucf", landmarks);
  const RunResult r = gyrant(dir, {"-project_landmarks", "lm.ucf", "cube.m", "cube.m", "o.ucf"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Point> out = curvePoints(dir, "o.ucf");
  ASSERT_EQ(out.size(), landmarks.size());
  // Six digits written: the move is below them.
  for (std::size_t i = 0; i < out.size(); ++i) expectNear(out[i], exact[i / 3], 2e-6);
}

// Inserted, the point on an edge becomes a vertex at that point.
TEST(ProjectCurve, APointOnAnEdgeIsInsertedWhereItIs) {
  TempDir dir;
  writeText(dir, "cube.m", gridCubeText());
  const std::vector<Point> curve = {{2, 0.5, 0}, {2, 0.5, 0.5}};
  writeCurve(dir, "curve.ucf", curve);
  const RunResult r = gyrant(dir, {"-project_curve", "cube.m", "curve.ucf", "out.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::map<int, Point> points = vertexPoints(dir, "out.m");
  ASSERT_EQ(points.size(), 98u + 2u);
  for (const Point& p : curve)
    EXPECT_TRUE(hasVertexAt(points, p)) << p.x << " " << p.y << " " << p.z;
}

// The ends file of the curve function locates curve ends on edges as edge
// locations that give back the ends.
TEST(CurveFunction, EndsOnAnEdgeAreLocatedOnThatEdge) {
  TempDir dir;
  writeText(dir, "cube.m", gridCubeText());
  const std::vector<Point> axis = {
      {2, 0.5, 0}, {1, 0.5, 0}, {0, 0.5, 0}, {-1, 0.5, 0}, {-2, 0.5, 0}};
  writeCurve(dir, "axis.ucf", axis);
  const RunResult r =
      gyrant(dir, {"-curve_function", "cube.m", "axis.ucf", "gof.raw", "thk.raw", "ends.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::map<int, Point> points = vertexPoints(dir, "cube.m");
  std::istringstream ends(readText(dir, "ends.txt"));
  for (const Point& end : {axis.front(), axis.back()}) {
    double type = 0, a = 0, b = 0, t = 0;
    ASSERT_TRUE(ends >> type >> a >> b >> t);
    EXPECT_EQ(type, 2.0);
    const Point pa = points.at(static_cast<int>(a)), pb = points.at(static_cast<int>(b));
    expectNear(pa + (pb - pa) * t, end, 1e-5);
  }
}

// An icosahedron away from the origin: no vertex lies at (0, 0, 0).
void writeIcosahedron(const TempDir& dir) {
  writeText(dir, "ico.m", icosahedronText(2.0, Point(5, 6, 7)));
}

// A sphere with seeded radial jitter, so that the curvature extremes are
// distinct vertices.
void writeLumpySphere(const TempDir& dir, const std::string& name) {
  Tessary::Solid mesh;
  support::buildSphere(mesh, 1, 2.0, 0.0, 0.2);
  writeMeshFile(dir, name, mesh);
}

TEST(SeedRandomLandmarks, EightCurvatureExtremesWithoutADraw) {
  TempDir dir;
  writeLumpySphere(dir, "lumpy.m");
  // The extremes found over the curvature of the same mesh file.
  Tessary::Solid mesh;
  ASSERT_TRUE(mesh.read(pathIn(dir, "lumpy.m").c_str()));
  Tessary::DiscreteCurvature curvature(&mesh);
  curvature.Compute_Principal();
  std::vector<Point> expected(8);
  std::vector<double> best(8);
  bool first = true;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    const auto& c = Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value());
    const double q[8] = {c.k1, c.k2, c.gauss, c.mean, -c.k1, -c.k2, -c.gauss, -c.mean};
    for (int k = 0; k < 8; ++k)
      if (first || q[k] > best[k]) {
        best[k] = q[k];
        expected[k] = it.value()->point;
      }
    first = false;
  }
  // A mesh whose extremes are not all one vertex.
  ASSERT_GT((expected[0] - expected[4]).norm(), 0.0);
  for (std::vector<std::string> count : {std::vector<std::string>{}, {"8"}}) {
    SCOPED_TRACE(join(count));
    std::vector<std::string> args = {"-seed_random_landmarks", "lumpy.m", "lm.ucf"};
    args.insert(args.end(), count.begin(), count.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Point> out = curvePoints(dir, "lm.ucf");
    ASSERT_EQ(out.size(), 8u);
    for (int k = 0; k < 8; ++k) expectNear(out[k], expected[k], 1e-5);
  }
}

TEST(SeedRandomLandmarks, DrawnLandmarksAreVerticesOfTheMesh) {
  TempDir dir;
  writeIcosahedron(dir);
  const RunResult r = gyrant(dir, {"-seed_random_landmarks", "ico.m", "lm.ucf", "40"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Point> out = curvePoints(dir, "lm.ucf");
  ASSERT_EQ(out.size(), 40u);
  const std::map<int, Point> vertices = vertexPoints(dir, "ico.m");
  for (std::size_t j = 8; j < out.size(); ++j) {
    SCOPED_TRACE(j);
    bool onVertex = false;
    for (const auto& v : vertices) onVertex = onVertex || (v.second - out[j]).norm() < 1e-5;
    EXPECT_TRUE(onVertex);
  }
}

TEST(SeedRandomLandmarks, AMeshWithoutVerticesIsRefused) {
  expectRefusedWithLastLine([](const TempDir& dir) { writeText(dir, "bare.m", kBareMesh); },
                            {"-seed_random_landmarks", "bare.m", "lm.ucf", "10"},
                            "mesh bare.m has no vertices");
}

// A circle of latitude z = 0.7 round the z = +1 pole of the regular sphere
// of bandwidth 4 (rings at z = -0.98 ... 0.98).
std::vector<Point> polarCircle(int n) {
  std::vector<Point> circle;
  const double z = 0.7, r = std::sqrt(1 - z * z);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (i + 0.5) / n;
    circle.push_back({r * std::cos(a), r * std::sin(a), z});
  }
  return circle;
}

TEST(SegmentByCurve, TheCapInsideAPolarCircleIsLabelled) {
  const int bw = 4;
  std::vector<float> plain;
  for (const char* word : {"-segment_by_curve", "-segment_by_curve2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeSphere(dir, "sphere.m", bw, true);
    writeCurve(dir, "circle.ucf", polarCircle(64));
    const RunResult r = gyrant(dir, {word, "4", "sphere.m", "circle.ucf", "mask.raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> labels = readFloats(dir, "mask.raw");
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(4 * bw * bw + 2));
    for (int i = 0; i < 4 * bw * bw; ++i) {
      SCOPED_TRACE(i);
      // Rings 6 and 7 (z = 0.83, 0.98) inside, the others outside.
      EXPECT_EQ(labels[i], gridPoint(i, bw).z > 0.7 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(labels[4 * bw * bw], 0.0f);      // z = -1 pole
    EXPECT_EQ(labels[4 * bw * bw + 1], 1.0f);  // z = +1 pole
    if (plain.empty())
      plain = labels;
    else
      EXPECT_EQ(labels, plain);  // no unusually long edges to widen across
  }
}

TEST(SegmentByCurve, ABandwidthTheSegmentationRefusesWritesNoMask) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        writeSphere(dir, "sphere.m", 4, true);
        writeCurve(dir, "circle.ucf", polarCircle(16));
      },
      {"-segment_by_curve", "1", "sphere.m", "circle.ucf", "mask.raw"},
      "argument 1 (bw) '1' must be between 2 and 16383");
}

}  // namespace

}  // namespace curveOnMeshCommandsTest
