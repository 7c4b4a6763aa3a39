#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"
#include "curves/TubeMeshes.h"

namespace curveFunctionCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

constexpr double kPi = 3.14159265358979323846;
constexpr double kR = 5.0;

// A capsule along z (radius 5, wall z = 0..20, poles at z = -5 and 25,
// 24 vertices round) as tube.m, and its pole-to-pole axis as axis.ucf.
void writeTube(const TempDir& dir) {
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, kR, 20.0, 24, 21, 4);
  tube.write(pathIn(dir, "tube.m").c_str());
  writeText(dir, "axis.ucf", curveText(segment(31, Point(0, 0, -5), Point(0, 0, 25))));
}

std::vector<Point> tubePoints() {
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, kR, 20.0, 24, 21, 4);
  std::vector<Point> pts;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
    pts.push_back(it.value()->point);
  return pts;
}

double along(const Point& p) { return (p.z + 5) / 30; }

// ---- Per-vertex GOF and thickness ----

TEST(CurveFunctionCommand, GofAndThicknessWithAndWithoutEnds) {
  const std::vector<Point> pts = tubePoints();
  for (bool ends : {false, true}) {
    SCOPED_TRACE(ends);
    TempDir dir;
    writeTube(dir);
    std::vector<std::string> args = {"-curve_function", "tube.m", "axis.ucf", "g.raw", "t.raw"};
    if (ends) args.push_back("ends.dat");
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("returning from surf function\n"), std::string::npos);
    const std::vector<float> gof = readFloats(dir, "g.raw"), thk = readFloats(dir, "t.raw");
    ASSERT_EQ(gof.size(), pts.size());
    ASSERT_EQ(thk.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      EXPECT_NEAR(gof[i], along(pts[i]), 1e-5) << i;
      EXPECT_NEAR(thk[i], std::hypot(pts[i].x, pts[i].y), 1e-4) << i;
    }
    EXPECT_EQ(gof.front(), 0.0f);
    EXPECT_EQ(gof.back(), 1.0f);
    EXPECT_EQ(exists(dir, "ends.dat"), ends);
    if (ends) {
      // Two mesh locations of four numbers each.
      std::istringstream in(readText(dir, "ends.dat"));
      std::string line;
      int lines = 0;
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        double x;
        int count = 0;
        while (fields >> x) ++count;
        EXPECT_EQ(count, 4) << line;
        ++lines;
      }
      EXPECT_EQ(lines, 2);
    }
  }
}

TEST(CurveFunctionCommand, SmoothedGofIsPinnedAtTheEnds) {
  TempDir dir;
  writeTube(dir);
  const RunResult r =
      gyrant(dir, {"-curve_function_smooth", "tube.m", "axis.ucf", "g.raw", "t.raw"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<float> gof = readFloats(dir, "g.raw");
  const std::vector<Point> pts = tubePoints();
  ASSERT_EQ(gof.size(), pts.size());
  // The poles are the vertices nearest to the curve's ends.
  EXPECT_EQ(gof.front(), 0.0f);
  EXPECT_EQ(gof.back(), 1.0f);
  for (std::size_t i = 0; i < gof.size(); ++i) {
    EXPECT_GE(gof[i], 0.0f) << i;
    EXPECT_LE(gof[i], 1.0f) << i;
  }
  // Smoothing keeps the order along the tube: the lower half stays below.
  EXPECT_LT(gof[1], 0.5f);
  EXPECT_GT(gof[gof.size() - 2], 0.5f);
  // And it did smooth: the map differs from the unsmoothed one.
  const RunResult plain = gyrant(dir, {"-curve_function", "tube.m", "axis.ucf", "p.raw", "q.raw"});
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_NE(gof, readFloats(dir, "p.raw"));
}

TEST(CurveFunctionCommand, NormalisedThickness) {
  const std::vector<Point> pts = tubePoints();
  for (const char* word : {"-curve_function_normalize", "-curve_function_normalize2"}) {
    SCOPED_TRACE(word);
    const bool first = std::string(word) == "-curve_function_normalize";
    TempDir dir;
    writeTube(dir);
    const RunResult r = gyrant(dir, {word, "tube.m", "axis.ucf", "g.raw", "t.raw"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("max ribbon size "), std::string::npos);
    const std::vector<float> gof = readFloats(dir, "g.raw"), thk = readFloats(dir, "t.raw");
    ASSERT_EQ(thk.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // Profile entry k lies at GOF k / 256; the first and last two steps
      // are the ends.
      const double e = 256.0 * gof[i];
      const bool end = std::floor(e) < 2 || std::ceil(e) > 254;
      if (end) {
        EXPECT_EQ(thk[i], first ? 1.0f : 0.5f) << i;
      } else if (first && pts[i].z > 1 && pts[i].z < 19) {
        // Wall vertices at distance r over loops on the 24-gon's sides,
        // between r cos(pi/24) and r from the axis.
        EXPECT_GE(thk[i], 1.0f - 1e-5f) << i;
        EXPECT_LE(thk[i], 1.0 / std::cos(kPi / 24) + 1e-5) << i;
      } else if (!first) {
        EXPECT_GE(thk[i], 0.0f) << i;
        EXPECT_LE(thk[i], 1.0f) << i;
      }
    }
  }
}

// ---- Ring averages on a regularly resampled tube ----

// bw = 2: four rings of four vertices at radius 3 round the z axis, at
// z = 2.5, 7.5, 12.5, 17.5; with poles, vertex 17 at z = 0 and 18 at z = 20.
// `lastId` renames vertex 16.
void writeRings(const TempDir& dir, bool poles, int lastId = 16) {
  auto name = [lastId](int id) { return id == 16 ? lastId : id; };
  std::string text;
  auto vertex = [&](int id, const Point& p) {
    text += "Vertex " + std::to_string(name(id)) + " " + number(p.x) + " " + number(p.y) + " " +
            number(p.z) + "\n";
  };
  int f = 1;
  auto face = [&](int a, int b, int c) {
    text += "Face " + std::to_string(f++) + " " + std::to_string(name(a)) + " " +
            std::to_string(name(b)) + " " + std::to_string(name(c)) + "\n";
  };
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      const double a = kPi / 2 * k;
      vertex(4 * i + k + 1, Point(3 * std::cos(a), 3 * std::sin(a), 2.5 + 5 * i));
    }
  if (poles) {
    vertex(17, Point(0, 0, 0));
    vertex(18, Point(0, 0, 20));
  }
  auto id = [](int i, int k) { return 4 * i + k % 4 + 1; };
  for (int i = 0; i + 1 < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      face(id(i, k), id(i, k + 1), id(i + 1, k + 1));
      face(id(i, k), id(i + 1, k + 1), id(i + 1, k));
    }
  if (poles)
    for (int k = 0; k < 4; ++k) {
      face(17, id(0, k + 1), id(0, k));
      face(18, id(3, k), id(3, k + 1));
    }
  writeText(dir, "rings.m", text);
  writeText(dir, "axis.ucf", curveText(segment(11, Point(0, 0, 0), Point(0, 0, 20))));
}

TEST(CurveFunctionRegAv, RingsCarryTheirLevelAndMeanDistance) {
  for (bool poles : {true, false}) {
    SCOPED_TRACE(poles);
    TempDir dir;
    writeRings(dir, poles);
    const RunResult r = gyrant(
        dir, {"-curve_function_reg_av", "2", "rings.m", "axis.ucf", "g.raw", "t.raw", "p.raw"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<float> gof = readFloats(dir, "g.raw"), thk = readFloats(dir, "t.raw"),
                             profile = readFloats(dir, "p.raw");
    ASSERT_EQ(gof.size(), poles ? 18u : 16u);
    ASSERT_EQ(thk.size(), gof.size());
    ASSERT_EQ(profile.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(profile[i], 3.0f, 1e-5) << i;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gof[4 * i + k], static_cast<float>((i + 0.5) / 4)) << i << " " << k;
        EXPECT_EQ(thk[4 * i + k], profile[i]);
      }
    }
    if (poles) {
      EXPECT_EQ(gof[16], 0.0f);
      EXPECT_EQ(gof[17], 1.0f);
      EXPECT_EQ(thk[16], 0.0f);
      EXPECT_EQ(thk[17], 0.0f);
    }
  }
}

TEST(CurveFunctionRegAv, Refusals) {
  auto rings = [](const TempDir& dir) { writeRings(dir, true); };
  expectRefusedWithLastLine(
      rings, {"-curve_function_reg_av", "3", "rings.m", "axis.ucf", "g.raw", "t.raw", "p.raw"},
      "mesh rings.m holds 18 vertices, fewer than the 6 rings of 6 of bandwidth 3");
  expectRefusedWithLastLine(
      rings, {"-curve_function_reg_av", "1", "rings.m", "axis.ucf", "g.raw", "t.raw", "p.raw"},
      "argument 1 (bw) '1' must be between 2 and 16383");
  // Ids that do not run 1..N would index past the arrays.
  expectRefusedWithLastLine(
      [](const TempDir& dir) { writeRings(dir, false, 99); },
      {"-curve_function_reg_av", "2", "rings.m", "axis.ucf", "g.raw", "t.raw", "p.raw"},
      "vertex ids of rings.m do not run from 1 to 16");
  // No usage text: a missing argument names the command on standard error.
  TempDir dir;
  writeRings(dir, true);
  const RunResult r =
      gyrant(dir, {"-curve_function_reg_av", "2", "rings.m", "axis.ucf", "g.raw", "t.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("-curve_function_reg_av"), std::string::npos) << r.err;
}

// ---- Profiles along the curve ----

// The profile lines a run printed with "%lf" (prefix "" or "smooth ").
std::vector<double> printedValues(const std::string& out, const std::string& prefix) {
  std::vector<double> values;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = line.substr(prefix.size());
    if (rest.empty() || rest.find_first_not_of("0123456789.-") != std::string::npos) continue;
    values.push_back(std::stod(rest));
  }
  return values;
}

TEST(CurveProfileCommand, AverageThicknessAndCrossAreaOfTheTube) {
  const std::vector<Point> pts = tubePoints();
  std::vector<float> gof;
  for (const Point& p : pts) gof.push_back(static_cast<float>(along(p)));
  struct Case {
    std::vector<std::string> args;
    const char* output;
    double expected;
  };
  const double area = kPi * kR * kR;
  const std::vector<Case> cases = {
      {{"-curve_av_thick", "8", "tube.m", "axis.ucf", "p.raw"}, "p.raw", kR},
      {{"-curve_cross_area", "8", "tube.m", "axis.ucf", "p.raw"}, "p.raw", area},
      {{"-curve_av_thick2", "8", "tube.m", "axis.ucf", "g.raw", "p.raw"}, "p.raw", kR},
      {{"-curve_cross_area2", "8", "tube.m", "axis.ucf", "g.raw", "p.raw"}, "p.raw", area},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeTube(dir);
    writeFloats(dir, "g.raw", gof);
    const RunResult r = gyrant(dir, c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("mesh read\ncurve set\n"), 0u) << r.out;
    EXPECT_NE(r.out.find("fcn set\n"), std::string::npos);
    EXPECT_NE(r.out.find("av thick/cross area set\n"), std::string::npos);
    EXPECT_EQ(r.out.find("smooth "), std::string::npos);
    const std::vector<float> profile = readFloats(dir, c.output);
    ASSERT_EQ(profile.size(), 16u);
    const std::vector<double> printed = printedValues(r.out, "");
    ASSERT_EQ(printed.size(), 16u);
    // GOF 0 is the bottom pole, on the curve's first point; GOF 15/16 rings
    // the top cap at z = 23.125, within the sphere's section there and
    // outside it shrunk by the coarse cap's faces.
    EXPECT_EQ(profile[0], 0.0f);
    const double section = std::sqrt(kR * kR - 3.125 * 3.125);
    const double last = c.expected == kR ? profile[15] : std::sqrt(profile[15] / kPi);
    EXPECT_LE(last, section * (1 + 1e-5));
    EXPECT_GE(last, 0.9 * section);
    for (int j = 0; j < 16; ++j) {
      EXPECT_NEAR(printed[j], profile[j], 1e-6);
      const double z = j / 16.0 * 30 - 5;
      // Loop points lie on the 24-gon's sides, within r cos(pi/24) of r.
      if (z > 0.5 && z < 19.5) {
        EXPECT_NEAR(profile[j], c.expected, 0.02 * c.expected) << j;
      }
    }
  }
}

// A tube whose radius grows from 2 at z = 0 to 4 at z = 20, flat at both
// ends, and its axis: the profile's 2bw samples lie at GOF j / (2bw), on the
// 48-gon rings of radius r = 2 + 2 j / (2bw), the first on the bottom cap's
// rim. Each mean distance lies between r cos(pi/48) and r; each area between
// pi r^2 cos^4(pi/48) and pi r^2.
void writeTaperedTube(const TempDir& dir, double r0, double r1) {
  Tessary::Solid tube;
  // 40 rings: no level falls on a ring.
  curvetest::buildTaperedTube(tube, r0, r1, 20.0, 48, 40);
  tube.write(pathIn(dir, "cone.m").c_str());
  writeText(dir, "axis.ucf", curveText(segment(21, Point(0, 0, 0), Point(0, 0, 20))));
}

TEST(CurveProfileCommand, EverySampleOfATaperedTubeFromItsFirstEnd) {
  const double cosine = std::cos(kPi / 48);
  for (const char* word : {"-curve_av_thick", "-curve_cross_area"})
    for (const char* bw : {"2", "4"}) {
      SCOPED_TRACE(std::string(word) + " " + bw);
      const bool area = std::string(word) == "-curve_cross_area";
      TempDir dir;
      writeTaperedTube(dir, 2.0, 4.0);
      const RunResult r = gyrant(dir, {word, bw, "cone.m", "axis.ucf", "pr.raw"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<float> profile = readFloats(dir, "pr.raw");
      const int levels = 2 * std::stoi(bw);
      ASSERT_EQ(profile.size(), static_cast<std::size_t>(levels));
      for (int j = 0; j < levels; ++j) {
        const double radius = 2.0 + 2.0 * j / levels;
        if (area) {
          EXPECT_GE(profile[j], kPi * radius * radius * std::pow(cosine, 4) * (1 - 1e-5)) << j;
          EXPECT_LE(profile[j], kPi * radius * radius * (1 + 1e-5)) << j;
        } else {
          EXPECT_GE(profile[j], radius * cosine * (1 - 1e-5)) << j;
          EXPECT_LE(profile[j], radius * (1 + 1e-5)) << j;
        }
      }
    }
  // A tube of even radius 3: the smoothed profile stays 3 to the end, with no
  // missing end sample to pull it down.
  TempDir dir;
  writeTaperedTube(dir, 3.0, 3.0);
  const RunResult r = gyrant(dir, {"-curve_av_thick", "8", "cone.m", "axis.ucf", "pr.raw", "0.05"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<float> smooth = readFloats(dir, "pr.raw");
  ASSERT_EQ(smooth.size(), 16u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_GE(smooth[j], 3 * cosine * (1 - 1e-5)) << j;
    EXPECT_LE(smooth[j], 3 * (1 + 1e-5)) << j;
  }
}

TEST(CurveProfileCommand, SigmaIsTheLastArgument) {
  TempDir dir;
  writeTube(dir);
  // An argument between the output and sigma is refused; sigma follows the output.
  EXPECT_EQ(gyrant(dir, {"-curve_av_thick", "8", "tube.m", "axis.ucf", "p.raw", "ignored", "0.05"})
                .status,
            1);
  const RunResult r = gyrant(dir, {"-curve_av_thick", "8", "tube.m", "axis.ucf", "p.raw", "0.05"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<double> plain = printedValues(r.out, "");
  const std::vector<double> smooth = printedValues(r.out, "smooth ");
  ASSERT_EQ(plain.size(), 16u);
  ASSERT_EQ(smooth.size(), 16u);
  const std::vector<float> profile = readFloats(dir, "p.raw");
  ASSERT_EQ(profile.size(), 16u);
  for (int j = 0; j < 16; ++j) EXPECT_NEAR(profile[j], smooth[j], 1e-6);
  // The smoothing copies the two ends and changes the inner values.
  EXPECT_EQ(smooth.front(), plain.front());
  EXPECT_NE(smooth[7], plain[7]);
  // A sigma of 0 smooths nothing; a negative one has no meaning.
  const RunResult none = gyrant(dir, {"-curve_av_thick", "8", "tube.m", "axis.ucf", "q.raw", "0"});
  ASSERT_EQ(none.status, 0);
  EXPECT_EQ(none.out.find("smooth "), std::string::npos);
  const RunResult negative =
      gyrant(dir, {"-curve_av_thick", "8", "tube.m", "axis.ucf", "q.raw", "-1"});
  EXPECT_EQ(negative.status, 1);
  EXPECT_EQ(negative.err,
            "gyrant -curve_av_thick: argument 5 (smoothing sigma) '-1' must be at least 0\n");
}

TEST(CurveProfileCommand, Refusals) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        writeTube(dir);
        writeFloats(dir, "g.raw", {0.0f, 0.5f});
      },
      {"-curve_av_thick2", "8", "tube.m", "axis.ucf", "g.raw", "p.raw"},
      "array file g.raw holds 2 values, 650 needed");
  expectRefusedWithLastLine(writeTube, {"-curve_cross_area2", "8", "tube.m", "axis.ucf", "g.raw"},
                            "");
  expectRefusedWithLastLine(writeTube, {"-curve_av_thick", "0", "tube.m", "axis.ucf", "p.raw"},
                            "argument 1 (bw) '0' must be between 1 and 23170");
  expectUnreadableMeshRefused(writeTube,
                              {"-curve_av_thick", "8", "missing.m", "axis.ucf", "p.raw"});
  expectRefusedWithLastLine(
      writeTube, {"-curve_av_thick2", "8", "tube.m", "axis.ucf", "axis.ucf", "p.raw", "-1"},
      "gyrant -curve_av_thick2: argument 6 (smoothing sigma) '-1' must be at "
      "least 0");
}

// A GOF map read from a file must place the vertices along the curve: a
// value that is not a number or lies outside [0, 1], or one value at every
// vertex, is refused naming the file and the vertex.
TEST(CurveProfileCommand, RefusesAGofMapThatPlacesNothing) {
  struct Case {
    float value;  // of vertex 3; the others run from 0 to 1
    bool constant;
    std::string message;
  };
  static const std::vector<Case> cases = {
      {NAN, false, "GOF file g.raw: the value of vertex 3 is not a number"},
      {1.5f, false, "GOF file g.raw: the value of vertex 3, 1.5, lies outside [0, 1]"},
      {-0.25f, false, "GOF file g.raw: the value of vertex 3, -0.25, lies outside [0, 1]"},
      {0.5f, true,
       "GOF file g.raw holds 0.5 at every vertex: it places no vertex along the curve"}};
  static std::size_t at = 0;
  for (at = 0; at < cases.size(); ++at)
    for (const char* word : {"-curve_av_thick2", "-curve_cross_area2"})
      expectRefusedWithLastErrorLine(
          [](const TempDir& dir) {
            writeTube(dir);
            const std::vector<Point> pts = tubePoints();
            std::vector<float> gof;
            for (const Point& p : pts)
              gof.push_back(cases[at].constant ? 0.5f : static_cast<float>(along(p)));
            gof[2] = cases[at].value;
            writeFloats(dir, "g.raw", gof);
          },
          {word, "8", "tube.m", "axis.ucf", "g.raw", "p.raw"}, cases[at].message);
}

// ---- Stretching along the curve ----

TEST(StretchCompressCommand, MovesAlongNormalsByGof) {
  TempDir dir;
  writeTube(dir);
  for (const char* magnitude : {"0", "2"}) {
    SCOPED_TRACE(magnitude);
    const RunResult r =
        gyrant(dir, {"-stretch_compress", "tube.m", "axis.ucf", "out.m", magnitude});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("returning from surf function\nin main\n"), std::string::npos);
    const auto before = vertexPoints(dir, "tube.m");
    const auto after = vertexPoints(dir, "out.m");
    ASSERT_EQ(after.size(), before.size());
    const double s = std::stod(magnitude);
    const int top = static_cast<int>(before.size());
    // The poles: GOF 0 and 1, normals straight down and up.
    expectNear(after.at(1), Point(0, 0, -5 + 0.55 * s), 1e-5);
    expectNear(after.at(top), Point(0, 0, 25 + 0.45 * s), 1e-5);
    // A wall vertex moves radially by (g - 0.55) s.
    for (const auto& [id, p] : before) {
      if (p.z < 1 || p.z > 19) continue;
      const double g = along(p);
      const double radius = std::hypot(after.at(id).x, after.at(id).y);
      EXPECT_NEAR(radius, kR + (g - 0.55) * s, 0.05 * s + 1e-5) << id;
    }
  }
}

TEST(StretchCompressCommand, RefusesIdsThatAreNotOneToN) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        // Ids 2..5: the GOF of id k would be read from index k - 1.
        const std::string text =
            "Vertex 5 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
            "Face 1 5 3 2\nFace 2 5 2 4\nFace 3 5 4 3\nFace 4 2 3 4\n";
        writeText(dir, "t.m", text);
        writeText(dir, "axis.ucf", curveText(segment(4, Point(0, 0, 0), Point(1, 1, 1))));
      },
      {"-stretch_compress", "t.m", "axis.ucf", "out.m", "1"},
      "vertex ids of t.m do not run from 1 to 4");
}

}  // namespace

}  // namespace curveFunctionCommandsTest
