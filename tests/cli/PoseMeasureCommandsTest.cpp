// End-to-end tests of the pose, size and whole-mesh measure commands on the
// unit cube and the unit tetrahedron, whose measures are known by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace poseMeasureCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Formats x with six decimals, as the commands' text is expected to show it, so expected strings
// can be built from computed values: 1.0 / 6 gives "0.166667".
std::string lf(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lf", x);
  return buffer;
}

// The unit tetrahedron has three right-angled faces of area 0.5, together 1.5, and one equilateral
// face of side sqrt(2), whose area is sqrt(3) / 4 * 2 = 0.866025. The total is about 2.366025.
const double kTetraArea = 1.5 + std::sqrt(3.0) / 2;

// The unit cube moved by (1, 2, 3) has its centre at (1.5, 2.5, 3.5). Both words print that centre
// unsigned; only the translation column of the written matrix changes sign.
TEST(MassCenterTranslation, PrintsTheCentreAndWritesItOrItsNegativeInColumnThree) {
  struct Case {
    const char* word;
    const char* sign;
  };
  for (const Case& c :
       {Case{"-mass_center_translation", ""}, Case{"-mass_center_inv_trans", "-"}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeText(dir, "cube.m", cubeText(1.0, Point(1, 2, 3)));
    const RunResult r = gyrant(dir, {c.word, "cube.m", "matrix.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Point: 1.5 2.5 3.5\n");
    // A std::string is needed here because the expected text is joined with +, which does not work
    // between a literal and a plain char pointer.
    const std::string s = c.sign;
    EXPECT_EQ(readText(dir, "matrix.txt"), "1.0 0.0 0.0 " + s + "1.500000\n0.0 1.0 0.0 " + s +
                                               "2.500000\n0.0 0.0 1.0 " + s +
                                               "3.500000\n0.0 0.0 0.0 1.0\n");
  }
}

// The meshes moved by (-5, 0, 7) also check that neither measure depends on where the shape lies.
// Standard error must stay empty, so an added warning would fail these cases.
TEST(PrintedMeasures, VolumeAndAreaOfTheCubeAndTheTetrahedron) {
  struct Case {
    const char* word;
    std::string mesh;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"-printvolume", cubeText(), "volume = 1.000000\n"},
      {"-printvolume", kTetra, "volume = 0.166667\n"},
      {"-printarea", cubeText(), "area = 6.000000\n"},
      {"-printarea", kTetra, "area = " + lf(kTetraArea) + "\n"},
      // Scaling by 2 multiplies the volume by 8 and the area by 4.
      {"-printvolume", cubeText(2.0, Point(-5, 0, 7)), "volume = 8.000000\n"},
      {"-printarea", cubeText(2.0, Point(-5, 0, 7)), "area = 24.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.out);
    TempDir dir;
    writeText(dir, "in.m", c.mesh);
    const RunResult r = gyrant(dir, {c.word, "in.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// A cube of side 0.0123456789 (a shape in metres): every measure printed or
// written reads back as the cube's own, where six decimals kept three digits
// of its area and one of its volume (0.000914, 0.000002).
TEST(PrintedMeasures, KeepTheirDigitsInMetres) {
  // With this side the area 6 s^2 is about 9.14e-4 and the volume s^3 about 1.88e-6, small enough
  // that a fixed count of decimals would lose most of their digits.
  const double s = 0.0123456789;
  struct Case {
    std::vector<std::string> args;
    std::string file;    // where the number is written; "" for standard output
    std::string prefix;  // the text before it
    double value;
    double tolerance;  // relative
  };
  const std::vector<Case> cases = {
      {{"-printarea", "cube.m"}, "", "area = ", 6 * s * s, 1e-12},
      {{"-printvolume", "cube.m"}, "", "volume = ", s * s * s, 1e-12},
      {{"-store_area", "cube.m", "out.txt"}, "out.txt", "", 6 * s * s, 1e-12},
      {{"-store_volume", "cube.m", "out.txt"}, "out.txt", "", s * s * s, 1e-12},
      // Moved by (0.3, 0.4, 0) s: every vertex lies 0.5 s away.
      {{"-shapedistance", "cube.m", "moved.m", "out.txt"}, "out.txt", "", 0.5 * s, 1e-12},
      // Twice the side: 7 s^3 more, in single precision.
      {{"-store_vol_diff", "cube.m", "double.m", "out.txt"}, "out.txt", "", 7 * s * s * s, 1e-6},
      // The unit cube scaled to the small one's area: by s.
      {{"-equalizearea", "cube.m", "unit.m", "scaled.m", "out.txt"}, "out.txt", "", s, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    TempDir dir;
    // Each case gets all four meshes, whichever of them its arguments name, so a new case can use
    // any of them without more setup.
    writeText(dir, "cube.m", cubeText(s));
    writeText(dir, "moved.m", cubeText(s, Point(0.3 * s, 0.4 * s, 0)));
    writeText(dir, "double.m", cubeText(2 * s));
    writeText(dir, "unit.m", cubeText());
    const RunResult r = gyrant(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = c.file.empty() ? r.out : readText(dir, c.file);
    // The prefix is checked first because the number is read from just behind it. An empty prefix
    // matches any text, and reading then starts at the first character.
    ASSERT_EQ(text.compare(0, c.prefix.size(), c.prefix), 0) << text;
    // strtod stops at the first character that cannot belong to the number, so only the leading
    // number counts: the difference before the tab for -store_vol_diff, the top left matrix entry
    // for -equalizearea.
    const double got = std::strtod(text.c_str() + c.prefix.size(), nullptr);
    // Dividing by the expected value makes the tolerance relative, so one bound serves an area
    // near 1e-3 and a volume near 1e-6 alike.
    EXPECT_NEAR(got / c.value, 1.0, c.tolerance) << text;
  }
}

// Unlike the printing words, these write the bare number and a line end to the named file, without
// a label, and leave standard output empty.
TEST(StoredMeasures, OneLineFilesOfVolumeAndArea) {
  struct Case {
    const char* word;
    std::string mesh;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"-store_volume", cubeText(), "1.000000\n"},
      {"-store_volume", kTetra, "0.166667\n"},
      {"-store_area", cubeText(), "6.000000\n"},
      {"-store_area", kTetra, lf(kTetraArea) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeText(dir, "in.m", c.mesh);
    const RunResult r = gyrant(dir, {c.word, "in.m", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readText(dir, "out.txt"), c.file);
  }
}

TEST(StoreVolDiff, DifferenceAndRelativeDifferenceInSinglePrecision) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeText(dir, "cube.m", cubeText());
  EXPECT_EQ(gyrant(dir, {"-store_vol_diff", "tetra.m", "cube.m", "diff.txt"}).status, 0);
  // The expected values are worked out in float, step by step, so that they carry single-precision
  // rounding too. The volumes 1/6 and 1 give a difference of about 0.833333 and, divided by the
  // first mesh's volume, a ratio of about 5.
  const float va = 1.0f / 6.0f;
  const float d = 1.0f - va;
  const float q = d / va;
  EXPECT_EQ(readText(dir, "diff.txt"), lf(d) + "\t" + lf(q) + "\n");

  EXPECT_EQ(gyrant(dir, {"-store_vol_diff", "cube.m", "cube.m", "self.txt"}).status, 0);
  EXPECT_EQ(readText(dir, "self.txt"), "0.000000\t0.000000\n");
}

// A triangle and its back: a closed surface that encloses nothing (an open
// one is refused before its volume is taken).
const char* const kFlat =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\nFace 2 1 3 2\n";

// The relative difference divides by the first mesh's volume, which is zero here. The run must
// fail with status 1 and leave no output file behind.
TEST(StoreVolDiff, FirstMeshWithoutVolumeIsRefused) {
  TempDir dir;
  writeText(dir, "flat.m", kFlat);
  writeText(dir, "cube.m", cubeText());
  const RunResult r = gyrant(dir, {"-store_vol_diff", "flat.m", "cube.m", "diff.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -store_vol_diff: flat.m encloses no volume\n");
  EXPECT_FALSE(exists(dir, "diff.txt"));
}

TEST(EqualizeArea, ScalesAboutTheOriginToTheStandardsAreaAndWritesTheScaling) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "tetra.m", kTetra);
  const RunResult r = gyrant(dir, {"-equalizearea", "cube.m", "tetra.m", "out.m", "scale.txt"});
  EXPECT_EQ(r.status, 0);
  // Area grows with the square of the scale, so the factor is the root of the area ratio: sqrt(6 /
  // 2.366025), about 1.592451.
  const double s = std::sqrt(6.0 / kTetraArea);
  auto points = vertexPoints(dir, "out.m");
  // The tetrahedron's corner at the origin must stay put, which shows that the scaling is about
  // the origin and not about the centre of mass.
  expectNear(points[1], Point(0, 0, 0));
  expectNear(points[2], Point(s, 0, 0), 1e-5);
  expectNear(points[4], Point(0, 0, s), 1e-5);
  EXPECT_NEAR(loadMesh(dir, "out.m")->surfaceArea(), 6.0, 1e-4);
  const std::string S = lf(s);
  // The match is exact down to the blanks: the first three rows end in a blank before the line
  // end, the last row does not.
  EXPECT_EQ(readText(dir, "scale.txt"),
            S + " 0.0 0.0 0.0 \n0.0 " + S + " 0.0 0.0 \n0.0 0.0 " + S + " 0.0 \n0.0 0.0 0.0 1.0\n");

  // Without the fifth argument no matrix is written.
  EXPECT_EQ(gyrant(dir, {"-equalizearea", "cube.m", "tetra.m", "out2.m"}).status, 0);
  // Comparing the whole directory listing, in this order, catches a matrix file written under any
  // name, not just a second scale.txt.
  EXPECT_EQ(entries(dir),
            (std::vector<std::string>{"cube.m", "out.m", "out2.m", "scale.txt", "tetra.m"}));
}

// Going from area 6 to 24 takes a factor of sqrt(24 / 6) = 2 about the origin, so corner 1 moves
// from (1, 0, 0) to (2, 0, 0) and corner 7 from (2, 1, 1) to (4, 2, 2).
TEST(EqualizeAreaNum, ScalesToTheGivenAreaAndRefusesAnImpossibleOne) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText(1.0, Point(1, 0, 0)));
  EXPECT_EQ(gyrant(dir, {"-equalizearea_num", "24", "cube.m", "out.m"}).status, 0);
  auto points = vertexPoints(dir, "out.m");
  expectNear(points[1], Point(2, 0, 0));
  expectNear(points[7], Point(4, 2, 2));

  // A negative area has no scale factor: nothing is written.
  const RunResult r = gyrant(dir, {"-equalizearea_num", "-6", "cube.m", "bad.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -equalizearea_num: argument 1 (desired area) '-6' must be above 0\n");
  EXPECT_FALSE(exists(dir, "bad.m"));
}

// The sizes are chosen so that both words arrive at the same factor, cbrt(8 / 1) = 2 by volume and
// sqrt(24 / 6) = 2 by area. Any difference between the two outputs then comes from the fixed point
// alone.
TEST(EqualizeVolume, ScalesAboutTheCentreOfMassUnlikeEqualizeArea) {
  TempDir dir;
  writeText(dir, "big.m", cubeText(2.0));
  writeText(dir, "small.m", cubeText(1.0, Point(1, 2, 3)));
  ASSERT_EQ(gyrant(dir, {"-equalizevolume", "big.m", "small.m", "vol.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-equalizearea", "big.m", "small.m", "area.m"}).status, 0);
  auto byVolume = vertexPoints(dir, "vol.m");
  auto byArea = vertexPoints(dir, "area.m");
  // Both double the cube; the centre (1.5, 2.5, 3.5) stays only with -equalizevolume.
  expectNear(byVolume[1], Point(0.5, 1.5, 2.5));
  // Corner 7 starts at (2, 3, 4), which is 0.5 from the centre along each axis; doubling that
  // offset to 1 gives (2.5, 3.5, 4.5).
  expectNear(byVolume[7], Point(2.5, 3.5, 4.5));
  expectNear(byArea[1], Point(2, 4, 6));
  expectNear(byArea[7], Point(4, 6, 8));
  EXPECT_NEAR(loadMesh(dir, "vol.m")->volume(), 8.0, 1e-9);

  writeText(dir, "flat.m", kFlat);
  // No factor turns a volume of zero into 8, so the command has to refuse the flat mesh and write
  // nothing.
  const RunResult r = gyrant(dir, {"-equalizevolume", "big.m", "flat.m", "flat_out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -equalizevolume: cannot scale flat.m to volume 8\n");
  EXPECT_FALSE(exists(dir, "flat_out.m"));
}

// The turn the Euler angles name: about z by gamma, in the x-z plane by
// beta, about z by alpha.
Point euler(Point p, double alpha, double beta, double gamma) {
  // Turns q anticlockwise about z by t radians, seen from positive z, and leaves its height
  // unchanged.
  auto aboutZ = [](Point q, double t) {
    return Point(q.x * std::cos(t) - q.y * std::sin(t), q.x * std::sin(t) + q.y * std::cos(t), q.z);
  };
  // Gamma is applied first and alpha last. Turns about different axes do not commute, so swapping
  // these steps would give another pose.
  p = aboutZ(p, gamma);
  // A positive beta carries the x axis towards positive z, the opposite sense to a right-handed
  // turn about y. The new Point is built whole from the old p, so z is still computed from the x
  // before the turn.
  p = Point(p.x * std::cos(beta) - p.z * std::sin(beta), p.y,
            p.x * std::sin(beta) + p.z * std::cos(beta));
  return aboutZ(p, alpha);
}

TEST(Rotate, TurnsPositionsAndConformalItemsAndInverseRotateUndoesIt) {
  TempDir dir;
  // One string per vertex, indexed from 0, so entry 1 belongs to vertex 2, where it is read back
  // below.
  std::vector<std::string> strings(8);
  strings[1] = "conformal=(1 0 0) id=(2)";
  writeText(dir, "cube.m", cubeText(1.0, Point(0, 0, 0), strings));
  // The uneven blanks and line breaks are deliberate input: the three angles, alpha, beta and
  // gamma in that order, must be read whatever white space parts them.
  writeText(dir, "angles.txt", "0.3\n0.2   0.1\n");
  ASSERT_EQ(gyrant(dir, {"-rotate", "cube.m", "angles.txt", "turned.m"}).status, 0);
  auto turned = vertexPoints(dir, "turned.m");
  for (int id = 1; id <= 8; ++id)
    expectNear(turned[id], euler(cubeCorners()[id - 1], 0.3, 0.2, 0.1), 1e-5);
  const std::string item = vertexStrings(dir, "turned.m")[2];
  Point conformal;
  // All three numbers must convert before they are compared, so a missing or differently spelled
  // item stops the test here and shows the string.
  ASSERT_EQ(std::sscanf(item.c_str(), "conformal=(%lf %lf %lf) id=(2)", &conformal.x, &conformal.y,
                        &conformal.z),
            3)
      << item;
  expectNear(conformal, euler(Point(1, 0, 0), 0.3, 0.2, 0.1), 1e-5);

  // The angles may also stand on the command line.
  ASSERT_EQ(gyrant(dir, {"-rotate", "cube.m", "0.3", "0.2", "0.1", "line.m"}).status, 0);
  // Both forms must give the same file character for character, so angles from the command line
  // and from a file have to end up as the same values.
  EXPECT_EQ(readText(dir, "line.m"), readText(dir, "turned.m"));
  // A count that fits neither form is refused before the mesh is read: with
  // the input typed again last, it would have been written over.
  const std::string cube = readText(dir, "cube.m");
  // The word takes three arguments with an angle file or five with typed angles; these four match
  // neither, and the last one names the input itself.
  const RunResult slip = gyrant(dir, {"-rotate", "cube.m", "angles.txt", "five.m", "cube.m"});
  EXPECT_EQ(slip.status, 1);
  EXPECT_NE(slip.err.find("gyrant -rotate: 4 arguments fit no form of -rotate"), std::string::npos)
      << slip.err;
  EXPECT_EQ(readText(dir, "cube.m"), cube);
  EXPECT_FALSE(exists(dir, "five.m"));

  // The inverse reads the same angle file, unnegated, and must bring each corner back to where it
  // was before the first turn.
  ASSERT_EQ(gyrant(dir, {"-inverserotate", "turned.m", "angles.txt", "back.m"}).status, 0);
  auto back = vertexPoints(dir, "back.m");
  for (int id = 1; id <= 8; ++id) expectNear(back[id], cubeCorners()[id - 1], 1e-5);
}

TEST(Rotate, UnopenableOrShortAngleFileEndsTheRunWithoutOutput) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  const RunResult missing = gyrant(dir, {"-rotate", "cube.m", "none.txt", "out.m"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "gyrant -rotate: error opening angle file none.txt: No such file or directory\n");

  // Two angles instead of three, this time through -inverserotate, so that the error is seen to
  // name the word that was run.
  writeText(dir, "short.txt", "0.1 0.2\n");
  const RunResult shortFile = gyrant(dir, {"-inverserotate", "cube.m", "short.txt", "out.m"});
  EXPECT_EQ(shortFile.status, 1);
  EXPECT_EQ(shortFile.err, "gyrant -inverserotate: short.txt holds fewer than three angles\n");
  // Both failing runs were given out.m, so this one check covers the missing file and the short
  // one.
  EXPECT_FALSE(exists(dir, "out.m"));
}

TEST(ShapeDistance, AreaWeightedMeanDistanceOfCorrespondingVertices) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "moved.m", cubeText(1.0, Point(0.3, 0.4, 0)));
  writeText(dir, "double.m", cubeText(2.0));
  ASSERT_EQ(gyrant(dir, {"-shapedistance", "cube.m", "cube.m", "self.txt"}).status, 0);
  EXPECT_EQ(readText(dir, "self.txt"), "0.000000\n");
  // Each vertex moves by (0.3, 0.4, 0), a distance of 0.5, so the weighted mean is 0.5 whatever
  // the weights are.
  ASSERT_EQ(gyrant(dir, {"-shapedistance", "cube.m", "moved.m", "moved.txt"}).status, 0);
  EXPECT_EQ(readText(dir, "moved.txt"), "0.500000\n");

  // Doubled about the origin: d = |p|; the weight a1 * a2 = 4 a1^2, where a1
  // is 3 at corners 1 and 7 (six faces) and 2 elsewhere (four faces).
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0);
  // The factor 4 common to all weights cancels, leaving 9 for corners 1 and 7 and 4 for the other
  // six. Corner 1 stays at distance 0, corner 7 moves sqrt(3), three corners move 1 and three
  // sqrt(2): 44.559 / 42, about 1.06093.
  const double expected = (4 * (1 + r2 + 1 + 1 + r2 + r2) + 9 * (0 + r3)) / (9 + 9 + 6 * 4);
  const RunResult r = gyrant(dir, {"-shapedistance", "cube.m", "double.m", "double.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readText(dir, "double.txt"), lf(expected) + "\n");
}

TEST(ShapeDistance, MissingPartnersAreReported) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "tetra.m", kTetra);
  // Vertex 1 renamed 9 in the second mesh.
  std::string renamed = cubeText();
  // The trailing blank in the search text ends the id, so only vertex 1 itself can match and not
  // an id that merely begins with 1.
  renamed.replace(renamed.find("Vertex 1 "), 9, "Vertex 9 ");
  for (const char* face :
       {"Face 1 1 ", "Face 2 1 ", "Face 5 1 ", "Face 6 1 ", "Face 9 1 ", "Face 10 1 "}) {
    std::string from = face;
    std::string to = from.substr(0, from.size() - 2) + "9 ";
    // The faces must follow the renamed vertex or the mesh would refer to an id it lacks. Only the
    // last two characters change, "Face 5 1 " becoming "Face 5 9 ". If a listed prefix were
    // absent, replace would throw, so this list has to keep in step with the faces of cubeText.
    renamed.replace(renamed.find(from), from.size(), to);
  }
  writeText(dir, "renamed.m", renamed);
  RunResult r = gyrant(dir, {"-shapedistance", "cube.m", "renamed.m", "out.txt"});
  EXPECT_EQ(r.status, 1);
  // Both meshes have 8 vertices, so a comparison of counts cannot tell them apart; the mismatch
  // shows only when vertex 1 is looked up by id.
  EXPECT_EQ(r.err,
            "gyrant -shapedistance: argument 2 (second mesh) 'renamed.m' has no vertex 1 of "
            "argument 1 (first mesh) 'cube.m' (each has 8 vertices): meshes compared vertex by "
            "vertex must share their vertex ids and faces\n");
  // The tetrahedron has vertex 1 but only faces 1 to 4.
  r = gyrant(dir, {"-shapedistance", "cube.m", "tetra.m", "out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -shapedistance: argument 1 (first mesh) 'cube.m' has 8 vertices and argument 2 "
            "(second mesh) 'tetra.m' 4: meshes compared vertex by vertex must share their vertex "
            "ids and faces\n");
  EXPECT_FALSE(exists(dir, "out.txt"));
}

// A box whose every side is a fan of four triangles about its centre, so that
// the face barycentres keep the box's mirror symmetries.
std::string fannedBox(Point size, double alpha, double beta, double gamma, Point shift) {
  std::vector<Point> points;
  for (const Point& p : cubeCorners()) points.push_back(p);
  // Corner ids count from 1. Two sides that share an edge run along it in opposite directions,
  // which keeps the winding of the closed surface consistent; reordering one row would break that.
  const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                           {4, 8, 7, 3}, {1, 5, 8, 4}, {2, 3, 7, 6}};
  std::vector<Corners> faces;
  for (const auto& q : quads) {
    Point centre;
    // The average is taken on the unit cube, but the later scaling, turn and shift are affine, so
    // the point remains the centre of its side.
    for (int k = 0; k < 4; ++k) centre += points[q[k] - 1] * 0.25;
    points.push_back(centre);
    // Taken after the push, the size is the 1-based id of the centre just added: 9 for the first
    // side, 14 for the last.
    const int c = static_cast<int>(points.size());
    for (int k = 0; k < 4; ++k)
      faces.push_back({static_cast<int>(faces.size()) + 1, c, q[k], q[(k + 1) % 4]});
  }
  // The box is centred on the origin before it is scaled and turned, and shifted last, so shift is
  // exactly where its centre ends up.
  for (Point& p : points)
    p = euler(Point((p.x - 0.5) * size.x, (p.y - 0.5) * size.y, (p.z - 0.5) * size.z), alpha, beta,
              gamma) +
        shift;
  return meshText(points, faces);
}

TEST(AlignPrincipal, PutsTheAxesOfATurnedBoxAlongTheCoordinateAxes) {
  TempDir dir;
  // The sides 4, 2 and 1 are all different, so each principal axis is well defined, and the turn
  // and small shift keep the box off the coordinate axes to begin with.
  writeText(dir, "box.m", fannedBox(Point(4, 2, 1), 0.4, 0.7, 0.2, Point(0.01, -0.02, 0.015)));
  const RunResult r = gyrant(dir, {"-align_principal", "box.m", "aligned.m"});
  ASSERT_EQ(r.status, 0);
  auto mesh = loadMesh(dir, "aligned.m");
  const Point extent = mesh->Max_corner() - mesh->Min_corner();
  std::vector<double> sides = {extent.x, extent.y, extent.z};
  // Sorting leaves open which side lies along which coordinate axis. A box still turned would show
  // larger extents than 1, 2 and 4.
  std::sort(sides.begin(), sides.end());
  EXPECT_NEAR(sides[0], 1.0, 1e-3);
  EXPECT_NEAR(sides[1], 2.0, 1e-3);
  EXPECT_NEAR(sides[2], 4.0, 1e-3);
  EXPECT_NEAR(mesh->volume(), 8.0, 1e-4);
}

TEST(MeshStats, RangesOfTriangleAreasAndEdgeLengths) {
  struct Case {
    std::string mesh;
    std::string out;
  };
  // The cube's faces are halves of unit squares, so each area is 0.5 and the longest edge is the
  // diagonal sqrt(2). For the tetrahedron the average is 2.366025 / 4 = 0.591506.
  const std::vector<Case> cases = {
      {cubeText(),
       "triangle area range: 0.5, 0.5\naverage triangle area 0.5\nedge length range: 1, 1.41421\n"},
      {kTetra,
       "triangle area range: 0.5, 0.866025\naverage triangle area 0.591506\n"
       "edge length range: 1, 1.41421\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeText(dir, "in.m", c.mesh);
    const RunResult r = gyrant(dir, {"-meshstats", "in.m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(MeshStats, UnreadableOrFacelessMeshEndsTheRun) {
  TempDir dir;
  RunResult r = gyrant(dir, {"-meshstats", "none.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -meshstats: Error is opening file none.m: No such file or directory\n");
  // This file opens and reads without trouble but yields no faces, so there is no range or average
  // to give; it must fail with its own message, not the one for an unopenable file.
  writeText(dir, "empty.m", "# QELVA 1.0\n");
  r = gyrant(dir, {"-meshstats", "empty.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -meshstats: empty.m holds no faces\n");
}

}  // namespace

}  // namespace poseMeasureCommandsTest
