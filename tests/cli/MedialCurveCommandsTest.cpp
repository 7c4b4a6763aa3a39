#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "curves/TubeMeshes.h"
#include "curves/ucfmesh.h"

namespace medialCurveCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;
using Tessary::ucfmesh;

// A capsule along z (radius 5, round caps, poles at z = -5 and 25) as tube.m.
void writeTube(const TempDir& dir) {
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, 5.0, 20.0, 24, 21, 4);
  tube.write(pathIn(dir, "tube.m").c_str());
}

void writeCurve(const TempDir& dir, const std::string& name, const std::vector<Point>& pts) {
  ucfmesh c;
  c.initialize_curve(static_cast<int>(pts.size()), pts.data());
  c.print(pathIn(dir, name).c_str());
}

std::vector<Point> readCurve(const TempDir& dir, const std::string& name) {
  ucfmesh c;
  c.Read_contours(pathIn(dir, name).c_str(), false);
  std::vector<Point> pts;
  for (int i = 0; i < c.point_num[0][0]; ++i) pts.push_back(c.point(0, 0, i));
  return pts;
}

TEST(MedialCurveCommand, TubeCenterline) {
  for (const char* word : {"-medial_curve", "-medial_curve_lim_res"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeTube(dir);
    const RunResult r = gyrant(dir, {word, "tube.m", "3", "40", "axis.ucf"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("initialized\n"), std::string::npos);
    EXPECT_NE(r.out.find("in main again\n"), std::string::npos);
    const std::vector<Point> curve = readCurve(dir, "axis.ucf");
    curvetest::expectMedialOfTube(curve, 120, 154);
    // Limited resolution holds the ends and runs no search past 40 points.
    const bool searched = r.out.find("in search evols") != std::string::npos;
    if (std::string(word) == "-medial_curve_lim_res") {
      EXPECT_FALSE(searched);
    }
  }
}

TEST(MedialCurveCommand, RefusesTooFewPointsAndMissingMesh) {
  expectRefusedWithLastLine(
      writeTube, {"-medial_curve", "tube.m", "3", "3", "axis.ucf"},
      "gyrant -medial_curve: argument 3 (initial point count) '3' must be at least 4");
  expectUnreadableMeshRefused([](const TempDir&) {},
                              {"-medial_curve", "missing.m", "3", "40", "axis.ucf"});
}

TEST(MedialCurveCommand, TwoStagesWithFirstStageOnly) {
  TempDir dir;
  writeTube(dir);
  const RunResult r = gyrant(dir, {"-medial_curve2", "tube.m", "3", "20", "600", "axis.ucf",
                                   "-steps1", "60", "-steps2", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("PM inited \n"), std::string::npos);
  EXPECT_NE(r.out.find("PM done \n"), std::string::npos);
  EXPECT_NE(r.out.find("in main before print\n"), std::string::npos);
  const std::vector<Point> curve = readCurve(dir, "axis.ucf");
  ASSERT_GE(curve.size(), 4u);
  for (const Point& p : curve) EXPECT_LT(std::hypot(p.x, p.y), 2.0);
}

// The first stage simplifies the mesh to the face count given (raised to
// even); at or above the mesh's own count nothing is simplified, up to the
// largest int (whose raise to even overflowed, and simplified to nothing).
TEST(MedialCurveCommand, AFaceCountAtOrAboveTheMeshsSimplifiesNothing) {
  TempDir dir;
  writeTube(dir);
  const int faces = loadMesh(dir, "tube.m")->numFaces();
  std::vector<std::string> curves;
  for (const std::string& count : {std::to_string(faces), std::string("2147483647")}) {
    SCOPED_TRACE(count);
    const RunResult r = gyrant(dir, {"-medial_curve2", "tube.m", "3", "20", count, "axis.ucf",
                                     "-steps1", "2", "-steps2", "0"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    curves.push_back(readText(dir, "axis.ucf"));
  }
  EXPECT_EQ(curves[1], curves[0]);
}

// A stage's step count is the most it runs, not an estimate of its time:
// each stage ends on its own once its curve outgrows its points, so that
// the largest int of steps writes the curve a few thousand write, in about a
// second, where it was refused as a run of days.
TEST(MedialCurveCommand, TheStagesStepCountsAreLimitsOfRunsThatEndOnTheirOwn) {
  TempDir dir;
  writeTube(dir);
  for (const char* word : {"-medial_curve2", "-medial_curve_lim_res2", "-medial_curve_best2",
                           "-medial_curve_lim_res_best2"}) {
    SCOPED_TRACE(word);
    std::vector<std::string> curves;
    for (const char* steps : {"5000", "2147483647"}) {
      const RunResult r = gyrant_test::runProgram(GYRANT_BIN,
                                                  {"gyrant", word, "tube.m", "3", "20", "400",
                                                   "axis.ucf", "-steps1", steps, "-steps2", steps},
                                                  dir.path(), 60);
      ASSERT_EQ(r.status, 0) << r.err;
      curves.push_back(readText(dir, "axis.ucf"));
    }
    EXPECT_EQ(curves[1], curves[0]);
  }
}

// A short two-stage run on the tube, options to follow.
const std::vector<std::string> kTwoStageLine = {"-medial_curve2", "tube.m",  "3",  "20",      "400",
                                                "axis.ucf",       "-steps1", "10", "-steps2", "4"};

// A default value given changes nothing, the last of a repeated option
// counts, second-stage options are moot without a second stage, and the two
// end priors share one weight, given by whichever stands later.
TEST(MedialCurveCommand, TwoStageOptionsKeepTheirDefaultsAndTheLastValue) {
  const std::vector<OptionPair> pairs = {
      {{}, {"-alpha1", "0.001", "-alpha2", "0.0001"}, true},
      {{}, {"-delta1", "0.25", "-delta2", "0.25"}, true},
      {{"-alpha1", "0.5", "-alpha1", "0.001"}, {}, true},
      {{"-sep2", "-alpha2", "0.01"}, {"-alpha2", "0.01", "-sep2"}, true},
      {{"-steps2", "0"},
       {"-steps2", "0", "-alpha2", "0.5", "-delta2", "0.1", "-sep2", "-best2"},
       true},
      {{"-end_prior", "3", "-adaptive_end_prior", "1"},
       {"-end_prior", "1", "-adaptive_end_prior", "1"},
       true},
      {{"-adaptive_end_prior", "1", "-end_prior", "3"},
       {"-end_prior", "3", "-adaptive_end_prior", "3"},
       true},
  };
  expectOptionPairs(writeTube, kTwoStageLine, {"axis.ucf"}, pairs);
}

// Each stage option reaches its stage: the curve changes with it.
TEST(MedialCurveCommand, EachTwoStageOptionChangesTheCurve) {
  const std::vector<OptionPair> pairs = {
      {{}, {"-alpha1", "0.5"}, false},  {{}, {"-alpha2", "0.5"}, false},
      {{}, {"-delta1", "0.1"}, false},  {{}, {"-delta2", "0.1"}, false},
      {{}, {"-sep1"}, false},           {{}, {"-sep2"}, false},
      {{}, {"-best1"}, false},          {{}, {"-best2"}, false},
      {{}, {"-end_prior", "1"}, false}, {{"-end_prior", "1"}, {"-adaptive_end_prior", "1"}, false},
  };
  expectOptionPairs(writeTube, kTwoStageLine, {"axis.ucf"}, pairs);
}

TEST(MedialCurveCommand, TwoStagesWithProjectedEnds) {
  TempDir dir;
  writeTube(dir);
  // Vertex 1 is the bottom pole; the last vertex the top pole.
  const int top = 2 + (3 + 21 + 3) * 24;
  writeText(dir, "ends.txt", "1 1 0 0\n1 " + std::to_string(top) + " 0 0\n");
  const RunResult r =
      gyrant(dir, {"-medial_curve_lim_res_best2", "tube.m", "3", "20", "400", "axis.ucf", "-steps1",
                   "40", "-steps2", "20", "-proj_ends", "ends.txt", "-max_bd_pts", "30"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<Point> curve = readCurve(dir, "axis.ucf");
  ASSERT_GE(curve.size(), 4u);
  for (const Point& p : curve) {
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(std::hypot(p.x, p.y), 2.0);
  }
  EXPECT_NEAR(curve.front().z, -5.0, 0.5);
  EXPECT_NEAR(curve.back().z, 25.0, 0.5);
}

// The ends file -curve_function writes for the capsule's own axis (its two
// poles), as written or with its lines swapped: the curve's first and last
// points lie at the file's first and second location, both stages holding
// them there, whichever way the start curve ran.
TEST(MedialCurveCommand, ProjectedEndsStayAtTheEndsFilesPoints) {
  struct Case {
    const char* word;
    bool swapped;
  };
  for (const Case& c : {Case{"-medial_curve2", false}, Case{"-medial_curve2", true},
                        Case{"-medial_curve_best2", false}}) {
    SCOPED_TRACE(std::string(c.word) + (c.swapped ? " swapped" : ""));
    TempDir dir;
    writeTube(dir);
    writeCurve(dir, "exact.ucf", {Point(0, 0, -5), Point(0, 0, 10), Point(0, 0, 25)});
    ASSERT_EQ(gyrant(dir, {"-curve_function", "tube.m", "exact.ucf", "g.raw", "t.raw", "ends.txt"})
                  .status,
              0);
    Point first(0, 0, -5), last(0, 0, 25);
    if (c.swapped) {
      const std::string text = readText(dir, "ends.txt");
      const std::size_t cut = text.find('\n') + 1;
      writeText(dir, "ends.txt", text.substr(cut) + text.substr(0, cut));
      std::swap(first, last);
    }
    const RunResult r =
        gyrant(dir, {c.word, "tube.m", "0", "20", "400", "axis.ucf", "-proj_ends", "ends.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Point> curve = readCurve(dir, "axis.ucf");
    ASSERT_GE(curve.size(), 4u);
    EXPECT_LT((curve.front() - first).norm(), 1e-3);
    EXPECT_LT((curve.back() - last).norm(), 1e-3);
  }
}

// The adaptive end priors, found anew from the curve's own end bands, pull
// the points next to the ends while the ends stay at the tube's ends (its
// poles), whatever the weight.
TEST(MedialCurveCommand, AdaptiveEndPriorsKeepTheEndsAtTheTubesEnds) {
  for (const char* weight : {"1", "3", "30"}) {
    SCOPED_TRACE(weight);
    TempDir dir;
    writeTube(dir);
    const RunResult r = gyrant(dir, {"-medial_curve2", "tube.m", "3", "20", "400", "axis.ucf",
                                     "-adaptive_end_prior", weight});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Point> curve = readCurve(dir, "axis.ucf");
    ASSERT_GE(curve.size(), 4u);
    EXPECT_LT((curve.front() - Point(0, 0, -5)).norm(), 0.5);
    EXPECT_LT((curve.back() - Point(0, 0, 25)).norm(), 0.5);
  }
}

// Values with no meaning for the two-stage words are refused before any
// work, naming the argument: a step that is not above 0 or overshoots (above
// 1), a negative end weight or iteration count, and the boundary-point limit
// on the forms whose resolution is not limited.
TEST(MedialCurveCommand, TwoStageValuesWithNoMeaningAreRefused) {
  struct Case {
    const char* word;
    std::vector<std::string> options;
    std::string message;
  };
  const auto notLimited = [](const std::string& word) {
    return "gyrant " + word +
           ": -max_bd_pts acts only where the resolution is limited (-medial_curve_lim_res2, "
           "-medial_curve_lim_res_best2)";
  };
  const std::vector<Case> cases = {
      {"-medial_curve2",
       {"-delta1", "-1"},
       "argument 7 (delta of the first stage) '-1' must be above 0 and at most 1"},
      {"-medial_curve_lim_res2",
       {"-delta2", "-1"},
       "argument 7 (delta of the second stage) '-1' must be above 0 and at most 1"},
      {"-medial_curve_best2",
       {"-delta2", "1.5"},
       "argument 7 (delta of the second stage) '1.5' must be above 0 and at most 1"},
      {"-medial_curve2",
       {"-end_prior", "-100"},
       "argument 7 (end weight) '-100' must be at least 0"},
      {"-medial_curve_lim_res_best2",
       {"-adaptive_end_prior", "-1"},
       "argument 7 (end weight) '-1' must be at least 0"},
      {"-medial_curve2",
       {"-steps2", "-1"},
       "argument 7 (iteration count of the second stage) '-1' must be at least 0"},
      {"-medial_curve2", {"-max_bd_pts", "5"}, notLimited("-medial_curve2")},
      {"-medial_curve_best2", {"-max_bd_pts", "5"}, notLimited("-medial_curve_best2")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.word, "tube.m", "0", "20", "400", "axis.ucf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    expectRefusedBeforeAnyWork(writeTube, args, c.message + "\n");
  }
}

TEST(MedialCurveCommand, TwoStagesFromAMap) {
  TempDir dir;
  writeTube(dir);
  // A map that grows along the tube: its level loops' centres give the start.
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, 5.0, 20.0, 24, 21, 4);
  std::vector<float> map;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
    map.push_back(static_cast<float>(it.value()->point.z));
  writeFloats(dir, "map.raw", map);
  const RunResult r = gyrant(dir, {"-medial_curve2", "tube.m", "3", "20", "600", "axis.ucf",
                                   "-init_fcn", "map.raw", "-steps1", "20", "-steps2", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::size_t made = r.out.find("out of curve_from_surface_map\n");
  ASSERT_NE(made, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("PM done \n"), made);
  EXPECT_NE(r.out.find("ratio 0.312500\ncurve set\ninitialized\n", made), std::string::npos)
      << r.out;
  const std::vector<Point> curve = readCurve(dir, "axis.ucf");
  ASSERT_GE(curve.size(), 4u);
  for (const Point& p : curve) EXPECT_LT(std::hypot(p.x, p.y), 2.0);
}

TEST(MedialCurveCommand, TwoStageRefusals) {
  expectRefusedWithLastLine(
      writeTube, {"-medial_curve2", "tube.m", "3", "20", "400", "axis.ucf", "-init_fcn", "f.raw"},
      "can't open file f.raw: No such file or directory");
  // A map shorter than the mesh is refused before anything runs.
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        writeTube(dir);
        writeFloats(dir, "f.raw", {0.0f, 1.0f});
      },
      {"-medial_curve2", "tube.m", "3", "20", "400", "axis.ucf", "-init_fcn", "f.raw"},
      "array file f.raw holds 2 values, " + std::to_string(2 + 27 * 24) + " needed");
  expectRefusedWithLastLine(
      writeTube, {"-medial_curve2", "tube.m", "3", "20", "400", "axis.ucf", "-proj_ends", "no.txt"},
      "no.txt could not be read: No such file or directory");
  // A map whose level loops give no start curve: a value that is not a
  // number (it would spread through the curve), or one value everywhere.
  for (const float first : {NAN, 0.5f}) {
    static float at;
    at = first;
    expectRefusedWithLastErrorLine(
        [](const TempDir& dir) {
          writeTube(dir);
          std::vector<float> map(2 + 27 * 24, 0.5f);
          map[0] = at;
          writeFloats(dir, "f.raw", map);
        },
        {"-medial_curve2", "tube.m", "3", "20", "400", "axis.ucf", "-init_fcn", "f.raw"},
        std::isnan(first) ? "init function file f.raw: the value of vertex 1 is not a finite number"
                          : "init function file f.raw holds 0.5 at every vertex: its level loops "
                            "give no start curve");
  }
}

// A closed surface without room inside (one triangle's two sides) gives no
// curve from end to end: both families refuse it, naming the file, and
// write nothing.
TEST(MedialCurveCommand, RefusesASurfaceWithNothingInside) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-medial_curve", "flat.m", "0", "20", "axis.ucf"},
        std::vector<std::string>{"-medial_curve2", "flat.m", "0", "20", "1000", "axis.ucf"}}) {
    SCOPED_TRACE(args[0]);
    TempDir dir;
    writeText(dir, "flat.m",
              "Vertex 1 0 0 0\nVertex 2 10 0 0\nVertex 3 0 10 0\nFace 1 1 2 3\nFace 2 1 3 2\n");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant " + args[0] +
                         ": mesh file flat.m gives no medial curve from end to end: its "
                         "distance grid has fewer than two voxels inside the surface\n");
    EXPECT_FALSE(exists(dir, "axis.ucf"));
  }
}

// Two ellipsoids (semi-axes 6.5, 4 and 5) joined by a neck some 0.1 thick,
// far thinner than any voxel of the distance grid, turned by `angle` about
// (1, 2, 3): no curve runs through the neck from one end to the other.
void writeDumbbell(const TempDir& dir, double angle) {
  const double pi = 3.14159265358979323846;
  std::vector<double> zs, rs;
  for (int k = 1; k < 10; ++k) {
    zs.push_back(-5 * std::cos(pi * k / 10));
    rs.push_back(5 * std::sin(pi * k / 10));
  }
  for (double z : {5.5, 8.0, 10.0, 12.0, 14.5}) {
    zs.push_back(z);
    rs.push_back(0.05);
  }
  for (int k = 1; k < 10; ++k) {
    zs.push_back(20 - 5 * std::cos(pi * k / 10));
    rs.push_back(5 * std::sin(pi * k / 10));
  }
  Tessary::Solid mesh;
  curvetest::buildRingTube(mesh, zs, rs, -5, 25, 16);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point p = it.value()->point;
    it.value()->point = Point(1.3 * p.x, 0.8 * p.y, p.z).rotate(angle, Point(1, 2, 3));
  }
  mesh.write(pathIn(dir, "dumbbell.m").c_str());
}

// Both families refuse it in every pose, naming the file and the inside
// voxels cut off, and write nothing.
TEST(MedialCurveCommand, RefusesAShapeWhoseInsideBreaksInTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-medial_curve", "dumbbell.m", "0", "20", "axis.ucf"},
        std::vector<std::string>{"-medial_curve2", "dumbbell.m", "0", "20", "1000", "axis.ucf"}}) {
    for (double angle : {0.0, 0.7, 2.0}) {
      SCOPED_TRACE(args[0] + " turned by " + std::to_string(angle));
      TempDir dir;
      writeDumbbell(dir, angle);
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      const std::string lead =
          "gyrant " + args[0] + ": mesh file dumbbell.m gives no medial curve from end to end: ";
      EXPECT_EQ(r.err.substr(0, lead.size()), lead);
      EXPECT_NE(r.err.find("voxels inside it lie beyond parts thinner than its distance grid's "
                           "voxel\n"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(exists(dir, "axis.ucf"));
    }
  }
}

TEST(ProjectVolumeFromCurve, LargestValueAlongEachChord) {
  TempDir dir;
  // The cube [1, 3]^3 round the curve x = y = 2; the volume holds its x index
  // (voxel 0.5): 2x in world units, linear, so sampling is exact.
  writeText(dir, "cube.m", cubeText(2.0, Point(1, 1, 1)));
  writeCurve(dir, "axis.ucf", {Point(2, 2, 1), Point(2, 2, 2), Point(2, 2, 3)});
  writeImage(dir, "vol.img", {10, 10, 10}, {0.5f, 0.5f, 0.5f},
             [](long i, long, long) { return static_cast<double>(i); });
  const RunResult r =
      gyrant(dir, {"-project_volume_from_curve", "cube.m", "axis.ucf", "vol.img", "out.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("thru main loop\nprojection written\n"), std::string::npos);
  const std::vector<float> values = readFloats(dir, "out.raw");
  const auto corners = cubeCorners();
  ASSERT_EQ(values.size(), corners.size());
  for (size_t k = 0; k < corners.size(); ++k) {
    const double x = 1 + 2 * corners[k].x;
    EXPECT_NEAR(values[k], 2 * std::max(2.0, x), 1e-4) << k;
  }
}

TEST(PolyCurve, FitsALineAtUniformArcLength) {
  TempDir dir;
  // Unevenly spaced points of a straight line: the resampled curve is the
  // line at uniform arc length, which a polynomial of any degree fits exactly.
  std::vector<Point> pts;
  for (int i = 0; i <= 12; ++i) {
    const double t = (i * i) / 144.0;
    pts.push_back(Point(1 + 3 * t, 2 + 4 * t, 1.0));
  }
  writeCurve(dir, "p.ucf", pts);
  const RunResult r = gyrant(dir, {"-poly_curve", "p.ucf", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<Point> fit = readCurve(dir, "poly2.ucf");
  ASSERT_EQ(fit.size(), 1000u);
  for (size_t i = 0; i < fit.size(); ++i) {
    const double t = i / 999.0;
    expectNear(fit[i], Point(1 + 3 * t, 2 + 4 * t, 1.0), 1e-3);
  }

  // A term count is whole, at least 2 and no more than a contour's points.
  struct Refused {
    const char* terms;
    std::string err;
  };
  const std::vector<Refused> refused = {
      {"1", "argument 2 (number of polynomial terms) '1' must be at least 2"},
      {"2.5", "argument 2 (number of polynomial terms) '2.5' is not a whole number"},
      {"1e3",
       "argument 2 (number of polynomial terms) '1e3' is not a whole number as written: write 1000"},
      {"14",
       "a polynomial of 14 terms needs as many points: contour 0 of level 0 of p.ucf holds "
       "13"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.terms);
    TempDir bad;
    writeCurve(bad, "p.ucf", pts);
    const RunResult r = gyrant(bad, {"-poly_curve", "p.ucf", c.terms});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant -poly_curve: " + c.err + "\n");
    EXPECT_FALSE(exists(bad, "poly2.ucf"));
  }
}

TEST(PolyCurve, FitsEveryContourInItsPlace) {
  // Three straight contours, two on level 0 and one on level 1, unevenly
  // spaced and of different lengths: each fit is its own line at uniform
  // arc length, from its first point to its last.
  auto uneven = [](Point a, Point b, int n) {
    Contour c;
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i * i) / ((n - 1) * (n - 1));
      c.push_back(a + (b - a) * t);
    }
    return c;
  };
  const std::vector<Level> levels = {
      {uneven({1, 2, 1}, {4, 6, 1}, 13), uneven({0, 0, 5}, {0, -3, 9}, 6)},
      {uneven({-2, 1, 0}, {8, 1, 0}, 4)}};
  TempDir dir;
  writeText(dir, "two.ucf", ucfText(levels));
  const RunResult r = gyrant(dir, {"-poly_curve", "two.ucf", "3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Curves fit = readCurves(dir, "poly2.ucf");
  ASSERT_EQ(fit.levels.size(), 2u);
  for (std::size_t l = 0; l < levels.size(); ++l) {
    ASSERT_EQ(fit.levels[l].size(), levels[l].size()) << l;
    for (std::size_t c = 0; c < levels[l].size(); ++c) {
      SCOPED_TRACE("level " + std::to_string(l) + " contour " + std::to_string(c));
      const Point a = levels[l][c].front(), b = levels[l][c].back();
      const Contour& got = fit.levels[l][c];
      ASSERT_EQ(got.size(), 1000u);
      for (std::size_t i = 0; i < got.size(); ++i)
        expectNear(got[i], a + (b - a) * (i / 999.0), 1e-3);
    }
  }
  // A contour too short to fit is named, and nothing is written.
  TempDir shortOne;
  writeText(shortOne, "two.ucf", ucfText({{levels[0][0], {Point(1, 1, 1)}}}));
  const RunResult refused = gyrant(shortOne, {"-poly_curve", "two.ucf", "3"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "gyrant -poly_curve: curve file two.ucf: contour 1 of level 0 holds 1 point, fewer "
            "than two\n");
  EXPECT_FALSE(exists(shortOne, "poly2.ucf"));
}

TEST(ColorMedialWeight, MarksOnePointAndColoursTheRing) {
  TempDir dir;
  writeTube(dir);
  std::vector<Point> axis;
  for (int i = 0; i <= 20; ++i) axis.push_back(Point(0, 0, i));
  writeCurve(dir, "axis.ucf", axis);
  const RunResult r =
      gyrant(dir, {"-color_medial_weight", "tube.m", "axis.ucf", "10", "out.m", "0.5"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("total points = 21\n"), std::string::npos);
  EXPECT_NE(r.out.find("norm = 2.000000\n"), std::string::npos);
  EXPECT_TRUE(exists(dir, "sm_der.m"));
  EXPECT_TRUE(exists(dir, "out.m"));
  ucfmesh marked;
  marked.Read_contours(pathIn(dir, "curve.ucf").c_str(), true);
  ASSERT_TRUE(marked.has_attribute);
  int ones = 0;
  for (int i = 0; i < marked.total_points; ++i) {
    if (marked.attribute[i] == 1.0f) {
      ++ones;
      EXPECT_EQ(i, 10);
    } else {
      EXPECT_EQ(marked.attribute[i], 0.0f);
    }
  }
  EXPECT_EQ(ones, 1);
  const auto strings = vertexStrings(dir, "out.m");
  EXPECT_NE(strings.at(1).find("rgb="), std::string::npos);

  expectRefusedWithLastLine(
      [](const TempDir& d) {
        writeTube(d);
        std::vector<Point> a;
        for (int i = 0; i <= 20; ++i) a.push_back(Point(0, 0, i));
        writeCurve(d, "axis.ucf", a);
      },
      {"-color_medial_weight", "tube.m", "axis.ucf", "20", "out.m", "0.5"},
      "curve point index 20 is outside 1..19");
}

}  // namespace

}  // namespace medialCurveCommandsTest
