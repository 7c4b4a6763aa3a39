// End-to-end tests of the cross-correlation commands on bandwidth-8 inputs.
// The inputs are band-limited signals and shapes turned by a known rotation
// R; the commands must find it to within their grid's angular step, so the
// checks compare rotations (their action on points), never angle triples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace crossCorrelationCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

struct Rotation {
  double alpha, beta, gamma;
  Point apply(Point p) const { return eulerRotate(p, alpha, beta, gamma); }
  Point inverse(Point p) const { return eulerRotate(p, -gamma, -beta, -alpha); }
};

const Point kA = Point(0.3, -0.5, 0.8) / Point(0.3, -0.5, 0.8).norm();
const Point kB = Point(0.9, 0.1, 0.4) / Point(0.9, 0.1, 0.4).norm();
const Point kC = Point(-0.2, 0.7, 0.3) / Point(-0.2, 0.7, 0.3).norm();

// A signal of degree 3 without symmetries, within +-0.5.
double signal(Point u) {
  return 0.2 * dot(u, kA) + 0.15 * dot(u, kB) * dot(u, kC) + 0.1 * std::pow(dot(u, kC), 3);
}

// The map f(R^-1 u) in vertex order, with pole entries.
std::vector<float> turnedMap(int bw, const Rotation& r) {
  const int n = 4 * bw * bw;
  std::vector<float> values(n + 2, 0.0f);
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(signal(r.inverse(gridPoint(i, bw))));
  return values;
}

// The largest distance between R p and the rotation of the angles file, over
// the three axes.
double anglesFileError(const TempDir& dir, const std::string& name, const Rotation& expected) {
  const std::string text = readText(dir, name);
  Rotation got{};
  EXPECT_EQ(std::sscanf(text.c_str(), "%lf %lf %lf\n", &got.alpha, &got.beta, &got.gamma), 3)
      << text;
  double worst = 0;
  for (Point axis : {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)})
    worst = std::max(worst, (got.apply(axis) - expected.apply(axis)).norm());
  return worst;
}

const Rotation kTurn{0.9, 1.1, -0.6};
const Rotation kSmallTurn{0.25, 0.2, -0.1};

TEST(CrosscorGen, FindsTheRotationBetweenTheMapsAndTurnsTheMeshBackByIt) {
  const int bw = 8;
  struct Case {
    const char* word;
    Rotation turn;
  };
  for (const Case& c : {Case{"-crosscor_gen", kTurn}, Case{"-crosscorloc_gen", kSmallTurn}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeFloats(dir, "template.raw", turnedMap(bw, Rotation{0, 0, 0}));
    writeFloats(dir, "target.raw", turnedMap(bw, c.turn));
    writeSphere(dir, "sphere.m", bw);
    const RunResult r =
        gyrant(dir, {c.word, "8", "target.raw", "template.raw", "sphere.m", "out.m", "angles.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("local flag on") != std::string::npos, c.word[9] == 'l') << r.out;
    // One cell of the 120-step grid is 0.052 rad.
    EXPECT_LT(anglesFileError(dir, "angles.txt", c.turn), 0.08);
    // The coordinates turned by R: vertex u moves to R^-1 u.
    auto out = loadMesh(dir, "out.m");
    ASSERT_EQ(out->numVertices(), 4 * bw * bw);
    for (int i = 0; i < 4 * bw * bw; ++i)
      EXPECT_LT((out->idVertex(i + 1)->point - c.turn.inverse(gridPoint(i, bw))).norm(), 0.08) << i;
  }
}

TEST(CrosscorGen, LocalSearchKeepsToRotationsNearTheIdentity) {
  // A half turn about z matches perfectly but lies outside the local bounds,
  // so the local word settles on a rotation near the identity.
  const int bw = 8;
  TempDir dir;
  const Rotation halfTurn{M_PI, 0, 0};
  writeFloats(dir, "template.raw", turnedMap(bw, Rotation{0, 0, 0}));
  writeFloats(dir, "target.raw", turnedMap(bw, halfTurn));
  writeSphere(dir, "sphere.m", bw);
  ASSERT_EQ(
      gyrant(dir, {"-crosscor_gen", "8", "target.raw", "template.raw", "sphere.m", "g.m", "g.txt"})
          .status,
      0);
  ASSERT_EQ(gyrant(dir, {"-crosscorloc_gen", "8", "target.raw", "template.raw", "sphere.m", "l.m",
                         "l.txt"})
                .status,
            0);
  EXPECT_LT(anglesFileError(dir, "g.txt", halfTurn), 0.08);
  Rotation local{};
  const std::string text = readText(dir, "l.txt");
  ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf %lf", &local.alpha, &local.beta, &local.gamma), 3);
  // Within 0.3 pi of the pole and a quarter turn about it.
  EXPECT_LE(std::acos(std::min(1.0, local.apply(Point(0, 0, 1)).z)), 0.3 * M_PI + 1e-9);
  EXPECT_GT(anglesFileError(dir, "l.txt", halfTurn), 1.0);
}

TEST(CrosscorGen, WithoutAnAnglesArgumentWritesOnlyTheMesh) {
  TempDir dir;
  writeFloats(dir, "t.raw", turnedMap(8, kSmallTurn));
  writeSphere(dir, "sphere.m", 8);
  ASSERT_EQ(gyrant(dir, {"-crosscor_gen", "8", "t.raw", "t.raw", "sphere.m", "out.m"}).status, 0);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"out.m", "sphere.m", "t.raw"}));
}

TEST(CrosscorGen, UnreadableInputsAreNamed) {
  auto inputs = [](const TempDir& dir) {
    writeFloats(dir, "t.raw", turnedMap(8, kSmallTurn));
    writeFloats(dir, "short.raw", std::vector<float>(256, 0.0f));
    writeSphere(dir, "sphere.m", 8);
  };
  expectRefusedWithLastLine(inputs, {"-crosscor_gen", "8", "none.raw", "t.raw", "sphere.m", "o.m"},
                            "can\'t open file none.raw: No such file or directory");
  expectRefusedWithLastLine(
      inputs, {"-crosscor_gen", "8", "t.raw", "short.raw", "sphere.m", "o.m"},
      "short.raw holds 256 values, 258 needed at bandwidth 8: sample onto the "
      "closed sphere (`-close_spherical_shape`)");
  expectUnreadableMeshRefused(inputs, {"-crosscor_gen", "8", "t.raw", "t.raw", "missing.m", "o.m"});
}

// Shape S(u) = r(u) u with a radius of degree 2; the second mesh is the same
// surface with its parameterisation turned: vertex u at S(R^-1 u).
Point shape(Point u) { return u * (1.0 + 0.25 * dot(u, kA) + 0.3 * dot(u, kB) * dot(u, kC)); }

void writeShapes(const TempDir& dir, int bw, const Rotation& turn) {
  writeSphere(dir, "fixed.m", bw, false,
              [&](int id, Point) { return shape(gridPoint(id - 1, bw)); });
  writeSphere(dir, "moved.m", bw, false,
              [&](int id, Point) { return shape(turn.inverse(gridPoint(id - 1, bw))); });
}

TEST(Crosscor, TurnsTheSecondMeshOntoTheFirst) {
  const int bw = 8;
  struct Case {
    std::vector<std::string> args;
    std::string lines;  // printed before "cutoff = "
    int cutoff;
    Rotation turn;
    const char* angles;
  };
  const std::vector<Case> cases = {
      {{"-crosscor", "8", "fixed.m", "moved.m", "out.m", "angles.txt"},
       "full order alignment\n",
       64,
       kTurn,
       "angles.txt"},
      {{"-shrec", "-cutoff", "8", "8", "fixed.m", "moved.m", "out.m", "angles.txt"},
       "",
       8,
       kTurn,
       "angles.txt"},
      {{"-crosscorloc", "8", "fixed.m", "moved.m", "out.m"}, "", 64, kSmallTurn, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeShapes(dir, bw, c.turn);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string head =
        "crosscor...\n" + c.lines + "cutoff = " + std::to_string(c.cutoff) + "\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_EQ(r.out.substr(r.out.size() - 11), "correlated\n");
    auto fixed = loadMesh(dir, "fixed.m");
    auto out = loadMesh(dir, "out.m");
    ASSERT_EQ(out->numVertices(), 4 * bw * bw);
    double worst = 0;
    for (int i = 1; i <= 4 * bw * bw; ++i)
      worst = std::max(worst, (out->idVertex(i)->point - fixed->idVertex(i)->point).norm());
    EXPECT_LT(worst, 0.1);
    // The angles turn the second map back: R^-1.
    if (c.angles) {
      const Rotation back{-c.turn.gamma, -c.turn.beta, -c.turn.alpha};
      EXPECT_LT(anglesFileError(dir, c.angles, back), 0.08);
    } else {
      EXPECT_FALSE(exists(dir, "angles.txt"));
    }
  }
}

// Every word of the family prints how well the second input correlates with
// the first turned by the angles found and not turned, per signal it matched
// (the mesh words before "correlated", the map words last): a copy whose map
// is turned matches (to the grid's step) once turned back, and less without
// the turn; nothing is said on standard error.
TEST(Crosscor, EveryWordPrintsHowWellTheTurnFoundAndNoTurnCorrelate) {
  const int bw = 8;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> signals;
    Rotation turn;
    bool maps;  // the inputs are the maps of -crosscor_gen, not two shapes
  };
  const std::vector<std::string> radiusAndConf = {"distance from the centre", "conformal factor"};
  const std::vector<Case> cases = {
      {{"-crosscor", "8", "fixed.m", "moved.m", "out.m"}, radiusAndConf, kTurn, false},
      {{"-shrec", "-cutoff", "8", "8", "fixed.m", "moved.m", "out.m"},
       {"coordinates"},
       kTurn,
       false},
      {{"-foe", "8", "fixed.m", "moved.m", "out.m"}, {"distance from the centre"}, kTurn, false},
      {{"-crosscorloc", "8", "fixed.m", "moved.m", "out.m"}, radiusAndConf, kSmallTurn, false},
      // Degree 1 alone hardly tells a small turn from none.
      {{"-foeloc", "8", "fixed.m", "moved.m", "out.m"},
       {"distance from the centre"},
       Rotation{0.6, 0.7, -0.3},
       false},
      {{"-crosscor_gen", "8", "target.raw", "template.raw", "sphere.m", "out.m"},
       {"map"},
       kTurn,
       true},
      {{"-crosscorloc_gen", "8", "target.raw", "template.raw", "sphere.m", "out.m", "a.txt"},
       {"map"},
       kSmallTurn,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    if (c.maps) {
      writeFloats(dir, "template.raw", turnedMap(bw, Rotation{0, 0, 0}));
      writeFloats(dir, "target.raw", turnedMap(bw, c.turn));
      writeSphere(dir, "sphere.m", bw);
    } else {
      writeShapes(dir, bw, c.turn);
    }
    const RunResult r = gyrant(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    if (!c.maps) {
      ASSERT_FALSE(all.empty());
      EXPECT_EQ(all.back(), "correlated");
      all.pop_back();
    }
    ASSERT_GE(all.size(), c.signals.size());
    for (std::size_t k = 0; k < c.signals.size(); ++k) {
      const std::string& line = all[all.size() - c.signals.size() + k];
      const std::string key = "correlation of the " + c.signals[k] + ": ";
      ASSERT_EQ(line.rfind(key, 0), 0u) << line;
      double turned = 0, unturned = 0;
      ASSERT_EQ(std::sscanf(line.c_str() + key.size(), "%lf turned, %lf with no turn", &turned,
                            &unturned),
                2)
          << line;
      EXPECT_GT(turned, 0.99) << line;
      EXPECT_LE(turned, 1.0 + 1e-9) << line;
      EXPECT_LT(unturned, turned - 0.01) << line;
    }
  }
}

// A turn that the distance from the centre calls for and the conformal
// factor does not: both meshes sample one surface, a sphere whose radius
// grows along x, through one map that crowds the samples towards +y (so
// that their conformal factors are alike as they lie), the second through
// that map turned about z. The search, led by the distance, turns the second
// mesh, and its conformal factor then correlates worse than with no turn,
// which is said on standard error.
TEST(Crosscor, SaysWhenTheTurnFoundCorrelatesWorseThanNoTurn) {
  const int bw = 8;
  const Point towards(0, 1, 0);
  const auto crowd = [&](Point u) {
    const Point v = u + towards * 0.5;
    return v / v.norm();
  };
  const auto surface = [](Point p) { return p * (1.0 + 0.1 * (p.x * p.x - p.z * p.z)); };
  TempDir dir;
  writeSphere(dir, "fixed.m", bw, false,
              [&](int id, Point) { return surface(crowd(gridPoint(id - 1, bw))); });
  writeSphere(dir, "moved.m", bw, false, [&](int id, Point) {
    return surface(crowd(gridPoint(id - 1, bw)).rotate(1.0, Point(0, 0, 1)));
  });
  const RunResult r = gyrant(dir, {"-crosscor", "8", "fixed.m", "moved.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.err;
  double turned[2] = {0, 0}, unturned[2] = {0, 0};
  const char* keys[2] = {"correlation of the distance from the centre: ",
                         "correlation of the conformal factor: "};
  for (int k = 0; k < 2; ++k) {
    const std::size_t at = r.out.find(keys[k]);
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + std::strlen(keys[k]), "%lf turned, %lf with no turn",
                          &turned[k], &unturned[k]),
              2);
  }
  EXPECT_GT(turned[0], unturned[0] + 0.1) << r.out;
  EXPECT_LT(turned[1], unturned[1] - 0.1) << r.out;
  EXPECT_EQ(r.err.rfind("gyrant -crosscor: moved.m turned by the angles found correlates worse "
                        "with fixed.m than with no turn: its conformal factor ",
                        0),
            0u)
      << r.out << r.err;
}

// The first "max correlation, euler angles: " value a run printed.
double printedBest(const std::string& out) {
  const std::string key = "max correlation, euler angles: ";
  const std::size_t at = out.find(key);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + key.size());
}

// -shrec correlates the degrees below its cutoff: matched with itself, its
// best cell is the identity, worth the squared coefficients of those degrees,
// so that raising the cutoff adds the invariants -FSTInv gives per degree.
TEST(Crosscor, ShrecCorrelatesTheDegreesBelowItsCutoff) {
  const int bw = 8;
  TempDir dir;
  writeSphere(dir, "shape.m", bw, false,
              [&](int id, Point) { return shape(gridPoint(id - 1, bw)) * 10.0; });
  ASSERT_EQ(gyrant(dir, {"-FSTInv", "8", "shape.m", "inv.txt"}).status, 0);
  std::vector<double> s(bw, 0.0);
  std::istringstream in(readText(dir, "inv.txt"));
  for (std::string line; std::getline(in, line);) {
    int l = 0;
    double v = 0;
    if (std::sscanf(line.c_str(), "s(%d) = %lf", &l, &v) == 2 && l < bw) s[l] = v;
  }
  std::vector<double> best(bw + 1, 0.0);
  for (int cutoff : {2, 3, 5}) {
    const RunResult r = gyrant(
        dir, {"-shrec", "-cutoff", std::to_string(cutoff), "8", "shape.m", "shape.m", "out.m"});
    ASSERT_EQ(r.status, 0) << r.err;
    best[cutoff] = printedBest(r.out);
  }
  EXPECT_NEAR(best[3] - best[2], s[2], 1e-4 * best[5]);
  EXPECT_NEAR(best[5] - best[3], s[3] + s[4], 1e-4 * best[5]);
  EXPECT_GT(s[2], 1e-2 * best[5]);
}

// A cutoff with no meaning, and one where it cannot act, are refused before
// any work, naming them.
TEST(Crosscor, CutoffsWithNoMeaningAreRefusedBeforeAnyWork) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  auto notHere = [](const std::string& word) {
    return "gyrant " + word +
           ": -cutoff applies to -crosscor, -crosscorloc and -shrec only: this word matches "
           "degrees 0 and 1 of the distance from the centre, whatever the cutoff";
  };
  const std::vector<Case> cases = {
      {{"-crosscor", "-cutoff", "1", "8", "fixed.m", "moved.m", "out.m"},
       "gyrant -crosscor: argument 2 (cutoff) '1' must be at least 2"},
      {{"-crosscorloc", "-cutoff", "-1", "8", "fixed.m", "moved.m", "out.m"},
       "gyrant -crosscorloc: argument 2 (cutoff) '-1' must be at least 2"},
      {{"-shrec", "-cutoff", "0", "8", "fixed.m", "moved.m", "out.m"},
       "gyrant -shrec: argument 2 (cutoff) '0' must be at least 2"},
      {{"-foe", "-cutoff", "4", "8", "fixed.m", "moved.m", "out.m"}, notHere("-foe")},
      {{"-foeloc", "8", "fixed.m", "moved.m", "out.m", "-cutoff", "4"}, notHere("-foeloc")},
      {{"-FST", "8", "fixed.m", "out.m", "-1"},
       "gyrant -FST: argument 4 (frequency cutoff) '-1' must be at least 1"},
      {{"-FST", "8", "fixed.m", "out.m", "0"},
       "gyrant -FST: argument 4 (frequency cutoff) '0' must be at least 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeShapes(dir, 8, kSmallTurn);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

// A shape with a crease, which no degree below the bandwidth holds exactly:
// a rebuild from the harmonics rounds it off and ripples round it.
Point creased(Point u) {
  return u * (1.0 + 0.4 * std::fmax(0.0, dot(u, kA) - 0.3) + 0.2 * dot(u, kB));
}

// Both meshes' vertices 1..n agree to the six significant digits of the
// mesh file.
void expectSameVertices(const TempDir& dir, const std::string& a, const std::string& b, int n) {
  auto ma = loadMesh(dir, a);
  auto mb = loadMesh(dir, b);
  ASSERT_EQ(ma->numVertices(), n);
  for (int id = 1; id <= n; ++id) {
    const Point p = ma->idVertex(id)->point, q = mb->idVertex(id)->point;
    for (int c = 0; c < 3; ++c)
      ASSERT_LE(std::fabs(p[c] - q[c]), 5e-6 * std::fabs(q[c]) + 1e-12) << id << " " << c;
  }
}

// What the words write is the second shape's own samples turned by the
// rotation found: a shape against itself, or against a copy turned by a
// rotation that carries the grid onto itself, comes back as written.
TEST(Crosscor, TheSamplesOfTheSecondShapeAreWrittenTurnedNotRebuilt) {
  const int bw = 8;
  // A quarter of a half turn about z: two columns of the grid, 25 cells of
  // the alignments' grid of 200.
  const Rotation eighthTurn{M_PI / 4, 0, 0};
  struct Case {
    std::vector<std::string> args;
    Rotation secondTurned;
  };
  // The mesh words share one body: one row a way of aligning (full, shape,
  // local first order) stands for them.
  const std::vector<Case> cases = {
      {{"-crosscor", "8", "first.m", "first.m", "out.m"}, {0, 0, 0}},
      {{"-foeloc", "8", "first.m", "first.m", "out.m"}, {0, 0, 0}},
      {{"-crosscor", "8", "first.m", "second.m", "out.m"}, eighthTurn},
      {{"-shrec", "8", "first.m", "second.m", "out.m"}, eighthTurn},
      {{"-crosscor_gen", "8", "map.raw", "map.raw", "first.m", "out.m"}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeSphere(dir, "first.m", bw, false,
                [&](int id, Point) { return creased(gridPoint(id - 1, bw)) * 10.0; });
    writeSphere(dir, "second.m", bw, false, [&](int id, Point) {
      return creased(c.secondTurned.inverse(gridPoint(id - 1, bw))) * 10.0;
    });
    writeFloats(dir, "map.raw", turnedMap(bw, Rotation{0, 0, 0}));
    const RunResult r = gyrant(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectSameVertices(dir, "out.m", "first.m", 4 * bw * bw);
  }
}

// Between grid points the turned samples are read as the sampling words read
// a surface through its map: -regularsample through the grid turned by the
// angles found gives the same points.
TEST(Crosscor, BetweenGridPointsTheSamplesAreReadAsTheSamplingWordsReadThem) {
  const int bw = 8;
  TempDir dir;
  writeShapes(dir, bw, kTurn);
  ASSERT_EQ(gyrant(dir, {"-crosscor", "8", "fixed.m", "moved.m", "out.m", "angles.txt"}).status, 0);
  Rotation found{};
  ASSERT_EQ(std::sscanf(readText(dir, "angles.txt").c_str(), "%lf %lf %lf", &found.alpha,
                        &found.beta, &found.gamma),
            3);
  writeSphere(dir, "turned_grid.m", bw, true, [&](int, Point p) { return found.apply(p); });
  ASSERT_EQ(gyrant(dir, {"-close_spherical_shape", "8", "moved.m", "moved_closed.m"}).status, 0);
  ASSERT_EQ(
      gyrant(dir, {"-regularsample", "8", "turned_grid.m", "moved_closed.m", "sampled.m"}).status,
      0);
  auto out = loadMesh(dir, "out.m");
  auto sampled = loadMesh(dir, "sampled.m");
  ASSERT_EQ(out->numVertices(), 4 * bw * bw);
  for (int id = 1; id <= 4 * bw * bw; ++id)
    expectNear(out->idVertex(id)->point, sampled->idVertex(id)->point, 2e-5);
}

TEST(Crosscor, FirstOrderWordsPrintTheirModeLine) {
  for (const auto& c : {std::make_pair("-foe", "first order GLOBAL alignment\n"),
                        std::make_pair("-foeloc", "first order LOCAL alignment\n")}) {
    SCOPED_TRACE(c.first);
    TempDir dir;
    writeShapes(dir, 8, kSmallTurn);
    const RunResult r = gyrant(dir, {c.first, "8", "fixed.m", "moved.m", "out.m", "a.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, 12 + std::strlen(c.second)), std::string("crosscor...\n") + c.second);
    EXPECT_TRUE(exists(dir, "out.m"));
    double a, b, g;
    EXPECT_EQ(std::sscanf(readText(dir, "a.txt").c_str(), "%lf %lf %lf\n", &a, &b, &g), 3);
  }
}

TEST(Crosscor, MissingOrUnreadableInputsAreRefused) {
  TempDir dir;
  writeShapes(dir, 8, kSmallTurn);
  // The "-cutoff" form shifts every argument by two.
  RunResult r = gyrant(dir, {"-crosscor", "-cutoff", "8", "8", "fixed.m", "moved.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("usage: gyrant -crosscor ", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("-crosscor"), std::string::npos) << r.err;
  r = gyrant(dir, {"-crosscor", "8", "fixed.m", "missing.m", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "crosscor...\n");
  EXPECT_EQ(r.err,
            "gyrant -crosscor: Error is opening file missing.m: No such file or directory\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

// The map of signal(), clipped within +-0.5 already.
std::vector<float> plainMap(int bw) { return turnedMap(bw, Rotation{0, 0, 0}); }

// A map matched with itself finds each landmark where it is, with either
// word, and the warp from the matches to the landmarks leaves the sphere as
// it is.
TEST(TestPatchSelect, APatchMatchedAgainstItsOwnSignalFindsItsCentre) {
  for (const char* word : {"-test_patch_select", "-N_patch_match"}) {
    SCOPED_TRACE(word);
    const int bw = 8;
    TempDir dir;
    writeFloats(dir, "map.raw", plainMap(bw));
    // Landmarks on the equator and in the southern half, radius 0.3 pi.
    const std::vector<int> ids = {2 * bw * bw + 3, 3 * 2 * bw + 10};
    std::string list;
    for (int id : ids) list += std::to_string(id) + " 0.3\n";
    writeText(dir, "lms.txt", list);
    const RunResult r =
        gyrant(dir, {word, "8", "map.raw", "map.raw", "lms.txt", "matches.txt", "warped.m"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream in(readText(dir, "matches.txt"));
    std::string line;
    std::size_t k = 0;
    while (std::getline(in, line)) {
      ASSERT_LT(k, ids.size());
      Point q, p;
      ASSERT_EQ(
          std::sscanf(line.c_str(), "%lf %lf %lf\t%lf %lf %lf", &q.x, &q.y, &q.z, &p.x, &p.y, &p.z),
          6);
      expectNear(p, gridPoint(ids[k] - 1, bw), 1e-6);
      // Both points are written to six decimals.
      expectNear(q, p, 2e-6);
      ++k;
    }
    EXPECT_EQ(k, ids.size());
    // The warped sphere: the closed regular sphere, coloured, unmoved.
    auto warped = loadMesh(dir, "warped.m");
    EXPECT_EQ(warped->numVertices(), 4 * bw * bw + 2);
    EXPECT_NE(warped->idVertex(1)->string.str().find("rgb"), std::string::npos);
    for (int i = 0; i < 4 * bw * bw; ++i)
      expectNear(warped->idVertex(i + 1)->point, gridPoint(i, bw), 1e-5);
  }
}

TEST(TestPatchSelect, BadInputsAreRefused) {
  auto inputs = [](const TempDir& dir) {
    writeFloats(dir, "map.raw", plainMap(8));
    writeText(dir, "far.txt", "300 0.2\n");
    writeText(dir, "bad.txt", "3 0.2\nx\n");
    std::string many;
    for (int id = 1; id <= 20; ++id) many += std::to_string(id * 10) + " 0.1\n";
    writeText(dir, "many.txt", many);
  };
  expectRefusedWithLastErrorLine(
      inputs, {"-test_patch_select", "8", "none.raw", "map.raw", "far.txt", "m.txt"},
      "file none.raw can't be opened: No such file or directory");
  expectRefusedWithLastErrorLine(
      inputs, {"-test_patch_select", "8", "map.raw", "none.raw", "far.txt", "m.txt"},
      "file none.raw can't be opened: No such file or directory");
  expectRefusedWithLastLine(
      inputs, {"-test_patch_select", "8", "map.raw", "map.raw", "far.txt", "m.txt"},
      "far.txt: landmark vertex 300 is not on the regular sphere of bandwidth 8");
  expectRefusedWithLastLine(inputs,
                            {"-test_patch_select", "8", "map.raw", "map.raw", "bad.txt", "m.txt"},
                            "bad.txt:2: 'x' is not a number");
  // The matching weighs 3^n combinations: more than 19 landmarks are refused
  // before the match file is made.
  TempDir dir;
  inputs(dir);
  const RunResult r =
      gyrant(dir, {"-test_patch_select", "8", "map.raw", "map.raw", "many.txt", "m.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -test_patch_select: PatchMatch_N: at most 19 landmarks (3^n combinations)\n");
  EXPECT_FALSE(exists(dir, "m.txt"));
}

}  // namespace

}  // namespace crossCorrelationCommandsTest
