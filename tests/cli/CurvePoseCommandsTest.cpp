// End-to-end tests of the commands that move meshes and curve sets alike
// (-transform, -transform_ucf, the -reflect_ words), of the balls drawn at
// curve points and of -readtest.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "mesh/Trait.h"

namespace curvePoseCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Shared input for the transform and reflection tests. The coordinates mix signs and zeros, and in
// the first three points they differ from axis to axis, so a swapped axis or a lost sign changes
// the result.
const Contour kCurve = {{1, 2, 3}, {-4, 0.5, 2}, {0, 0, -1}, {2, 2, 2}};

// Rows of the 4x4 matrix, row by row.
std::string rows(const std::array<double, 16>& m) { return matrixText(m); }

// The shift sits in the last column of each row, so x becomes 2x + 1, y becomes 2y - 2 and z
// becomes 2z + 0.5: (1, 2, 3) goes to (3, 2, 6.5). The "inverse" case uses the same matrix and
// must undo exactly this.
const std::array<double, 16> kShiftAndDouble = {2, 0, 0, 1, 0, 2, 0, -2, 0, 0, 2, 0.5, 0, 0, 0, 1};

// Each case sends a mesh and a curve set through the same matrix file and holds both to one
// hand-written map, so the two commands cannot drift apart.
TEST(Transform, MeshesAndCurvesGoThroughTheMatrixOrItsInverse) {
  struct Case {
    std::string name;
    std::array<double, 16> matrix;
    bool inverse;
    // The expected movement, written out by hand and not computed from the matrix. With inverse
    // set it is the inverse map, while matrix stays the forward one.
    std::function<Point(const Point&)> map;
  };
  const std::vector<Case> cases = {
      {"identity",
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       false,
       [](const Point& p) { return p; }},
      {"scale and shift", kShiftAndDouble, false,
       [](const Point& p) { return Point(2 * p.x + 1, 2 * p.y - 2, 2 * p.z + 0.5); }},
      {"inverse", kShiftAndDouble, true,
       [](const Point& p) { return Point((p.x - 1) / 2, (p.y + 2) / 2, (p.z - 0.5) / 2); }},
      // The fourth coordinate divides every position.
      {"projective",
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2},
       false,
       [](const Point& p) { return p * 0.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "cube.m", cubeText(1.0, Point(1, 2, 3)));
    writeText(dir, "c.ucf", curveText(kCurve));
    writeText(dir, "m.txt", rows(c.matrix));
    std::vector<std::string> meshArgs = {"-transform", "cube.m", "m.txt", "o.m"};
    std::vector<std::string> curveArgs = {"-transform_ucf", "c.ucf", "m.txt", "o.ucf"};
    // The flag has to come directly after the output name, so it is appended last.
    if (c.inverse) {
      meshArgs.push_back("-inv");
      curveArgs.push_back("-inv");
    }
    const RunResult meshRun = gyrant(dir, meshArgs);
    EXPECT_EQ(meshRun.status, 0);
    // Comparing the search result with the flag checks both ways: the inverse is reported when
    // asked for, and not otherwise.
    EXPECT_EQ(meshRun.out.find("inverse:") != std::string::npos, c.inverse);
    const std::map<int, Point> moved = vertexPoints(dir, "o.m");
    // File ids start at 1 and cubeCorners() at index 0, hence k + 1. The added (1, 2, 3) repeats
    // the offset the cube was written with.
    for (int k = 0; k < 8; ++k)
      expectNear(moved.at(k + 1), c.map(cubeCorners()[k] + Point(1, 2, 3)), 1e-5);

    EXPECT_EQ(gyrant(dir, curveArgs).status, 0);
    std::vector<Point> want;
    for (const Point& p : kCurve) want.push_back(c.map(p));
    expectSamePoints(readCurves(dir, "o.ucf").points(), want, 1e-5);
  }
}

TEST(Transform, InvIsLookedForOnlyRightAfterTheOutputAndRefusedMatricesEndTheRun) {
  TempDir dir;
  writeText(dir, "c.ucf", curveText(kCurve));
  writeText(dir, "m.txt", rows(kShiftAndDouble));
  // A word between the output and -inv is refused, not skipped.
  EXPECT_EQ(gyrant(dir, {"-transform_ucf", "c.ucf", "m.txt", "o.ucf", "x", "-inv"}).status, 1);
  // Must be checked before the next run, which writes the same o.ucf.
  EXPECT_FALSE(exists(dir, "o.ucf"));
  EXPECT_EQ(gyrant(dir, {"-transform_ucf", "c.ucf", "m.txt", "o.ucf"}).status, 0);
  std::vector<Point> want;
  for (const Point& p : kCurve) want.push_back(Point(2 * p.x + 1, 2 * p.y - 2, 2 * p.z + 0.5));
  expectSamePoints(readCurves(dir, "o.ucf").points(), want, 1e-5);

  // Setup for the three refusals below. It leaves out missing.txt on purpose, as the first of them
  // needs a matrix file that does not exist.
  const auto inputs = [](const TempDir& d) {
    writeText(d, "c.ucf", curveText(kCurve));
    // The third row is all zero, so every z is flattened to 0 and no inverse exists.
    writeText(d, "singular.txt", rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Eight numbers, half of the sixteen a matrix needs.
    writeText(d, "short.txt", "1 0 0 0\n0 1 0 0\n");
  };
  expectRefusedWithLastLine(inputs, {"-transform_ucf", "c.ucf", "missing.txt", "o.ucf"},
                            "ERROR: Can't open file missing.txt: No such file or directory");
  expectRefusedWithLastLine(inputs, {"-transform_ucf", "c.ucf", "short.txt", "o.ucf"},
                            "matrix file short.txt holds fewer than 16 numbers");
  expectRefusedWithLastLine(inputs, {"-transform_ucf", "c.ucf", "singular.txt", "o.ucf", "-inv"},
                            "the transform of singular.txt is singular");
}

TEST(Reflect, MirrorsOneCoordinateInTheHeadersUpperExtentOrAboutZero) {
  struct Case {
    const char* word;
    int axis;
  };
  // The axis number indexes both the point coordinates and the extents in top.
  for (const Case& c : {Case{"-reflect_x", 0}, Case{"-reflect_y", 1}, Case{"-reflect_z", 2}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeText(dir, "tetra.m", kTetra);
    writeText(dir, "c.ucf", curveText(kCurve));
    // Grid of 5 x 6 x 7 voxels of size 2: upper extents 8, 10, 12.
    writeImage(dir, "ref.img", {5, 6, 7}, {2, 2, 2}, [](long, long, long) { return 0.0; });
    // Each extent is (voxels - 1) times the voxel size: 4 * 2 = 8, 5 * 2 = 10, 6 * 2 = 12.
    const double top[3] = {8, 10, 12};

    // Without a header argument the grid is reported as 0 0 0 and the mirror plane passes through
    // zero, so the coordinate just changes sign.
    const RunResult plain = gyrant(dir, {c.word, "tetra.m", "o.m"});
    EXPECT_EQ(plain.status, 0);
    // 17 is the length of the expected prefix, newline included; the two must change together.
    EXPECT_EQ(plain.out.substr(0, 17), "m,n,p = 0 0 0\ndx,");
    auto mesh = loadMesh(dir, "o.m");
    // Mirrored and turned back: the volume stays positive.
    EXPECT_NEAR(mesh->volume(), 1.0 / 6, 1e-9);
    const std::map<int, Point> tetra = vertexPoints(dir, "tetra.m");
    for (const auto& [id, p] : vertexPoints(dir, "o.m")) {
      Point want = tetra.at(id);
      want[c.axis] = -want[c.axis];
      expectNear(p, want);
    }

    EXPECT_EQ(gyrant(dir, {c.word, "c.ucf", "o.ucf", "ref.hdr"}).status, 0);
    std::vector<Point> want = kCurve;
    // With -reflect_x the point (1, 2, 3) goes to (7, 2, 3), and x = -4 goes to 12, beyond the
    // grid: points outside the extent are mirrored too, not clamped.
    for (Point& p : want) p[c.axis] = top[c.axis] - p[c.axis];
    expectSamePoints(readCurves(dir, "o.ucf").points(), want, 1e-5);
  }
}

TEST(MarkCurvePoints, OneBallPerPointColouredByItsIndex) {
  TempDir dir;
  // The centres lie at least 10 apart against a radius of 0.5, so a vertex can match one ball at
  // most. A ball drawn for the second contour at (50, 50, 50) would match none.
  writeText(dir, "c.ucf", ucfText({{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{50, 50, 50}}}}));
  const RunResult r = gyrant(dir, {"-mark_curve_points", "c.ucf", "0.5", "balls.m"});
  EXPECT_EQ(r.status, 0);
  auto balls = loadMesh(dir, "balls.m");
  const std::vector<Point> centres = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  // Each channel grows by a fixed step per point index: 0.17 in red, 0.23 in green, 0.12 in blue.
  const std::vector<std::string> colours = {"0.2 0.4 0.7", "0.37 0.63 0.82", "0.54 0.86 0.94"};
  // Every vertex belongs to one of the three balls of radius 0.5 (the poles
  // of a ball lie just inside it), in its colour; the second contour draws
  // nothing.
  std::vector<int> perBall(3, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(balls->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    int k = 0;
    while (k < 3 && (v->point - centres[k]).norm() > 0.5 + 1e-5) ++k;
    // k is 3 when no centre is near enough. The assertion has to end the test here, before k
    // indexes centres, perBall and colours.
    ASSERT_LT(k, 3);
    // Together with the search radius this keeps vertices in a thin shell, so one left at the
    // centre fails.
    EXPECT_GT((v->point - centres[k]).norm(), 0.4);
    ++perBall[k];
    double rgb[3];
    // An assertion because rgb is uninitialised until all three numbers are read.
    ASSERT_EQ(std::sscanf(Tessary::Trait::getTraitValue(v->string, "rgb").c_str(), "%lf %lf %lf",
                          &rgb[0], &rgb[1], &rgb[2]),
              3);
    double want[3];
    std::sscanf(colours[k].c_str(), "%lf %lf %lf", &want[0], &want[1], &want[2]);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(rgb[a], want[a], 1e-6);
  }
  // Needed beside the equalities below, which three empty balls would also satisfy.
  EXPECT_GT(perBall[0], 0);
  EXPECT_EQ(perBall[0], perBall[1]);
  EXPECT_EQ(perBall[1], perBall[2]);
}

TEST(Readtest, RewritesTheMeshInPlaceOrThroughTheCurvesFaceFilter) {
  {
    // Given a single name, the command writes its result over its input, so cube.m is read back
    // and must still hold 8 vertices and 12 faces.
    TempDir dir;
    writeText(dir, "cube.m", cubeText(3.0));
    const RunResult r = gyrant(dir, {"-readtest", "cube.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(vertexPoints(dir, "cube.m").size(), 8u);
    EXPECT_EQ(loadMesh(dir, "cube.m")->numFaces(), 12);
  }
  {
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeText(dir, "c.ucf", curveText({{0.5, 0.5, 0.5}}));
    const RunResult r = gyrant(dir, {"-readtest", "cube.m", "c.ucf", "o.m"});
    EXPECT_EQ(r.status, 0);
    // The count matches the single point written to c.ucf.
    EXPECT_NE(r.out.find("total_points = 1\n"), std::string::npos);
    EXPECT_TRUE(exists(dir, "o.m"));
  }
  // The setup writes nothing, so missing.m is absent from the directory.
  expectUnreadableMeshRefused([](const TempDir&) {}, {"-readtest", "missing.m", "o.m"});
}

}  // namespace

}  // namespace curvePoseCommandsTest
