// End-to-end tests of the landmark sphere warp commands on the closed regular
// sphere of bandwidth 4, with landmarks sitting on its vertices so that the
// warp's effect on those vertices is known exactly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"

namespace landmarkWarpCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 4;
// Two grid vertices of one ring away from the poles; each target is the next
// vertex of the same ring, a turn about z by pi / bw.
const std::vector<int> kSourceIds = {3 * 2 * kBw + 2, 3 * 2 * kBw + 5};

struct Fixture {
  TempDir dir;
  std::map<int, Point> sphere;
};

std::vector<Point> at(const std::map<int, Point>& points, const std::vector<int>& ids, int shift) {
  std::vector<Point> out;
  for (int id : ids) out.push_back(points.at(id + shift));
  return out;
}

void writeInputs(Fixture& f) {
  writeSphere(f.dir, "s.m", kBw, true);
  writeSphere(f.dir, "t.m", kBw, true);
  f.sphere = vertexPoints(f.dir, "s.m");
  writeCurve(f.dir, "s.ucf", at(f.sphere, kSourceIds, 0));
  writeCurve(f.dir, "t.ucf", at(f.sphere, kSourceIds, 1));
}

double angle(const Point& a, const Point& b) {
  return std::acos(std::max(-1.0, std::min(1.0, (a * b) / (a.norm() * b.norm()))));
}

TEST(LandmarkSphereWarp, FewArgumentsPrintTheUsageText) {
  for (const char* word : {"-landmark_sphere_warp", "-landmark_sphere_warp4"}) {
    TempDir dir;
    const RunResult r = gyrant(dir, {word, "4", "s.m", "t.m", "s.ucf", "t.ucf"});
    EXPECT_EQ(r.status, 1) << word;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << word;
    EXPECT_NE(r.out.find("-rotaton_pre_alignment [rotation angles].txt"), std::string::npos);
  }
}

TEST(LandmarkSphereWarp, OnePairMovesItsVerticesOntoTheTargetsAndWritesBothFieldConventions) {
  for (const char* word : {"-landmark_sphere_warp3", "-landmark_sphere_warp4"}) {
    SCOPED_TRACE(word);
    Fixture f;
    writeInputs(f);
    // A ratio of 1 keeps the two-point curves of the word that resamples.
    std::vector<std::string> line = {word,    "4",
                                     "s.m",   "t.m",
                                     "s.ucf", "t.ucf",
                                     "w.m",   "-print_arclength_field",
                                     "len.m", "-print_arcsin_field",
                                     "sin.m"};
    if (std::string(word) == "-landmark_sphere_warp3") line.insert(line.end(), {"-res_ratio", "1"});
    const RunResult r = gyrant(f.dir, line);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("argc1 = 8\n"), std::string::npos);
    EXPECT_NE(r.out.find("N = 1\n"), std::string::npos);
    const auto warped = vertexPoints(f.dir, "w.m");
    const auto arclength = vertexPoints(f.dir, "len.m");
    const auto arcsin = vertexPoints(f.dir, "sin.m");
    EXPECT_EQ(warped.size(), f.sphere.size());
    for (int id : kSourceIds) {
      expectNear(warped.at(id), f.sphere.at(id + 1), 1e-5);
      const double turn = angle(f.sphere.at(id), f.sphere.at(id + 1));
      EXPECT_NEAR(arclength.at(id).norm(), turn, 1e-5);
      EXPECT_NEAR(arcsin.at(id).norm(), std::sin(turn), 1e-5);
      // Same direction in both conventions, tangent to the sphere.
      EXPECT_NEAR(angle(arclength.at(id), arcsin.at(id)), 0.0, 1e-4);
      EXPECT_NEAR(arclength.at(id) * f.sphere.at(id), 0.0, 1e-5);
    }
  }
}

// The words that smooth the field inside the warp write the field they
// applied: each grid vertex turned along its great circle by its vector's
// length (arclength), the arcsin file holding the sine of that turn.
TEST(LandmarkSphereWarp, WordsThatSmoothInsideWriteTheFieldTheyApply) {
  for (const char* word : {"-landmark_sphere_warp", "-landmark_sphere_warp2"}) {
    SCOPED_TRACE(word);
    Fixture f;
    writeInputs(f);
    std::vector<std::string> line = {word,    "4",
                                     "s.m",   "t.m",
                                     "s.ucf", "t.ucf",
                                     "w.m",   "-print_arclength_field",
                                     "len.m", "-print_arcsin_field",
                                     "sin.m"};
    // A ratio of 1 keeps the two-point curves of the word that resamples.
    if (std::string(word) == "-landmark_sphere_warp") line.insert(line.end(), {"-res_ratio", "1"});
    const RunResult r = gyrant(f.dir, line);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("warped\n"), std::string::npos);
    const auto warped = vertexPoints(f.dir, "w.m");
    const auto arclength = vertexPoints(f.dir, "len.m");
    const auto arcsin = vertexPoints(f.dir, "sin.m");
    ASSERT_EQ(warped.size(), f.sphere.size());
    ASSERT_EQ(arclength.size(), f.sphere.size());
    int moved = 0;
    for (const auto& [id, v] : arclength) {
      if (v.norm() < 1e-4) continue;
      EXPECT_NEAR(angle(f.sphere.at(id), warped.at(id)), v.norm(), 1e-5) << id;
      EXPECT_NEAR(arcsin.at(id).norm(), std::sin(v.norm()), 1e-5) << id;
      ++moved;
    }
    EXPECT_GT(moved, 2);
    // The landmarks are pulled toward their targets.
    for (int id : kSourceIds)
      EXPECT_LT(angle(warped.at(id), f.sphere.at(id + 1)),
                angle(f.sphere.at(id), f.sphere.at(id + 1)));
  }
}

// The rotation file is read, never written: the targets, here the sources
// turned by pi/4 about z, are turned back by it, so that no field is left
// and the warped sphere is the sphere turned by the rotation. A rotation of
// zero angles changes nothing.
TEST(LandmarkSphereWarp, PreAlignmentReadsItsAngles) {
  const double quarter = std::atan(1.0);
  for (const char* word : {"-landmark_sphere_warp2", "-landmark_sphere_warp4"}) {
    SCOPED_TRACE(word);
    Fixture f;
    writeInputs(f);
    const std::string angles = number(quarter) + " 0 0\n";
    writeText(f.dir, "rot.txt", angles);
    writeText(f.dir, "zero.txt", "0 0 0\n");
    const std::vector<std::string> line = {word, "4", "s.m", "t.m", "s.ucf", "t.ucf"};
    const auto with = [&line](std::vector<std::string> tail) {
      std::vector<std::string> all = line;
      all.insert(all.end(), tail.begin(), tail.end());
      return all;
    };
    const RunResult r = gyrant(f.dir, with({"w.m", "-rotaton_pre_alignment", "rot.txt"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(f.dir, "rot.txt"), angles);
    const auto warped = vertexPoints(f.dir, "w.m");
    ASSERT_EQ(warped.size(), f.sphere.size());
    for (const auto& [id, p] : f.sphere) {
      Point turned = p;
      turned.EulerRotate(quarter, 0, 0);
      expectNear(warped.at(id), turned, 1e-5);
    }
    ASSERT_EQ(gyrant(f.dir, with({"z.m", "-rotaton_pre_alignment", "zero.txt"})).status, 0);
    ASSERT_EQ(gyrant(f.dir, with({"plain.m"})).status, 0);
    EXPECT_EQ(readText(f.dir, "z.m"), readText(f.dir, "plain.m"));
  }
}

// Points of a small circle of the unit sphere at polar angle 1.2, from
// longitude `from` to `to`.
std::vector<Point> arc(int n, double from, double to) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const double phi = from + (to - from) * i / (n - 1);
    points.push_back(
        Point(std::sin(1.2) * std::cos(phi), std::sin(1.2) * std::sin(phi), std::cos(1.2)));
  }
  return points;
}

// The words that smooth and resample their curves do so to every pair, the
// first as the later ones: given pairs of unequal counts, they warp as the
// words that take the curves as given do on the same curves smoothed
// (-smooth_ucf) and resampled (-resample_ucf, -resample_ucf2) beforehand.
TEST(LandmarkSphereWarp, EveryPairIsSmoothedAndResampledFirst) {
  struct Case {
    const char* word;
    const char* asGiven;
  };
  for (const Case& c : {Case{"-landmark_sphere_warp", "-landmark_sphere_warp2"},
                        Case{"-landmark_sphere_warp3", "-landmark_sphere_warp4"}}) {
    SCOPED_TRACE(c.word);
    Fixture f;
    writeInputs(f);
    // Two arcs of 20 and 10 points, each turned by 0.3 about z with 12 and 7.
    writeCurve(f.dir, "a.ucf", arc(20, 0.2, 1.4));
    writeCurve(f.dir, "ta.ucf", arc(12, 0.5, 1.7));
    writeCurve(f.dir, "b.ucf", arc(10, 3.0, 4.0));
    writeCurve(f.dir, "tb.ucf", arc(7, 3.3, 4.3));
    const RunResult r =
        gyrant(f.dir, {c.word, "4", "s.m", "t.m", "a.ucf", "b.ucf", "ta.ucf", "tb.ucf", "w.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // 0.3 of 20 and of 10 points: 6 and 3.
    for (const auto& [in, out, count] : {std::tuple{"a", "ra", "6"}, std::tuple{"b", "rb", "3"}}) {
      const std::string name = in;
      ASSERT_EQ(gyrant(f.dir, {"-smooth_ucf", name + ".ucf", "0.1", "50", name + "s.ucf"}).status,
                0);
      ASSERT_EQ(
          gyrant(f.dir, {"-smooth_ucf", "t" + name + ".ucf", "0.1", "50", "t" + name + "s.ucf"})
              .status,
          0);
      ASSERT_EQ(
          gyrant(f.dir, {"-resample_ucf", name + "s.ucf", count, std::string(out) + ".ucf"}).status,
          0);
      ASSERT_EQ(gyrant(f.dir, {"-resample_ucf2", "t" + name + "s.ucf", std::string(out) + ".ucf",
                               "t" + std::string(out) + ".ucf"})
                    .status,
                0);
    }
    const RunResult given = gyrant(
        f.dir, {c.asGiven, "4", "s.m", "t.m", "ra.ucf", "rb.ucf", "tra.ucf", "trb.ucf", "g.m"});
    ASSERT_EQ(given.status, 0) << given.out << given.err;
    const auto warped = vertexPoints(f.dir, "w.m"), expected = vertexPoints(f.dir, "g.m");
    ASSERT_EQ(warped.size(), expected.size());
    double moved = 0;
    for (const auto& [id, p] : warped) {
      expectNear(p, expected.at(id), 1e-4);
      moved = std::max(moved, angle(p, f.sphere.at(id)));
    }
    EXPECT_GT(moved, 0.05);
  }
}

// p turned as -rotate turns it: z by gamma, then (x, z) by beta, then z by
// alpha.
Point eulerTurned(Point p, const Point& angles) {
  p.EulerRotate(angles.x, angles.y, angles.z);
  return p;
}

// A point of the unit sphere at polar angle theta and longitude phi.
Point onSphere(double theta, double phi) {
  return Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
}

// A one-contour curve file with its coordinates written to `digits` digits.
std::string ucfDigits(const std::vector<Point>& points, int digits) {
  std::string text =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
      "<levels>\n1\n<level number=>\n0\n<point_num=>\n" +
      std::to_string(points.size()) + "\n<contour_data=>\n";
  char line[128];
  for (const Point& p : points) {
    std::snprintf(line, sizeof line, "%.*g %.*g %.*g\n", digits, p.x, digits, p.y, digits, p.z);
    text += line;
  }
  return text + "<end of level>\n<end>\n";
}

// The targets are the sources turned by a rotation, off the grid's vertices
// (a longitude of 0.2 lies 0.004 from a column of the bandwidth-16 grid):
// given that rotation, every word leaves every vertex within 0.1 degree of
// the grid turned by it, the field between the landmarks and the turned-back
// targets being nothing, on grids from the coarsest up. Each landmark used
// to be placed at a vertex when it lay within a tenth of an edge of one, and
// the field to read landmarks of the grid's polyhedron, inside the unit
// sphere, as if they were on it (acos of their product): vertices ended 1.4
// to 4.3 degrees off. Then a landmark off the grid's flat triangles went to
// the nearest point of the grid, which a turn does not carry with it: 0.15
// degree off at bandwidth 8 and 0.8 at 4, and 0.2 at 16 for the words that
// smooth the curves inwards first.
TEST(LandmarkSphereWarp, GivenTheExactTurnTheWarpedSphereIsTheGridTurned) {
  struct Case {
    const char* name;
    Point angles;
    int digits;
    std::vector<std::vector<Point>> curves;
  };
  std::vector<Point> meridian, parallel, wave, southern;
  for (int i = 0; i < 20; ++i) meridian.push_back(onSphere(0.6 + 1.8 * i / 19, 0.0));
  for (int i = 0; i < 25; ++i) parallel.push_back(onSphere(1.1, 0.4 + 2.0 * i / 24));
  for (int i = 0; i < 30; ++i)
    wave.push_back(onSphere(0.5 + 0.3 * std::sin(3 * M_PI * i / 29), 1.0 + 1.5 * i / 29));
  for (int i = 0; i < 18; ++i)
    southern.push_back(onSphere(2.3 - 0.5 * i / 17, -1.0 + 0.4 * std::cos(4.0 * i / 17)));
  const std::vector<Case> cases = {
      {"a meridian turned 0.2 about z", {0.2, 0, 0}, 6, {meridian}},
      {"two curves, a full turn, eight digits", {0.3, 0.4, -0.2}, 8, {meridian, parallel}},
      {"a wave and a southern curve", {-1.0, 0.7, 0.5}, 6, {wave, southern}},
  };
  TempDir dir;
  for (const int bw : {4, 8, 16}) writeSphere(dir, "grid" + std::to_string(bw) + ".m", bw, true);
  for (const int bw : {4, 8, 16})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at bandwidth " + std::to_string(bw));
      const std::string mesh = "grid" + std::to_string(bw) + ".m";
      const std::map<int, Point> grid = vertexPoints(dir, mesh);
      std::vector<std::string> sources, targets;
      for (std::size_t k = 0; k < c.curves.size(); ++k) {
        std::vector<Point> turned;
        for (const Point& p : c.curves[k]) turned.push_back(eulerTurned(p, c.angles));
        sources.push_back("s" + std::to_string(k) + ".ucf");
        targets.push_back("t" + std::to_string(k) + ".ucf");
        writeText(dir, sources.back(), ucfDigits(c.curves[k], c.digits));
        writeText(dir, targets.back(), ucfDigits(turned, c.digits));
      }
      writeText(dir, "ang.txt",
                number(c.angles.x) + " " + number(c.angles.y) + " " + number(c.angles.z) + "\n");
      for (const char* word : {"-landmark_sphere_warp", "-landmark_sphere_warp2",
                               "-landmark_sphere_warp3", "-landmark_sphere_warp4"}) {
        SCOPED_TRACE(word);
        std::vector<std::string> line = {word, std::to_string(bw), mesh, mesh};
        line.insert(line.end(), sources.begin(), sources.end());
        line.insert(line.end(), targets.begin(), targets.end());
        line.insert(line.end(), {"w.m", "-rotaton_pre_alignment", "ang.txt"});
        const RunResult r = gyrant(dir, line);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::map<int, Point> warped = vertexPoints(dir, "w.m");
        ASSERT_EQ(warped.size(), grid.size());
        double worst = 0.0;
        for (const auto& [id, p] : grid)
          worst = std::max(worst, angle(warped.at(id), eulerTurned(p, c.angles)));
        EXPECT_LT(worst * 180 / M_PI, 0.1);
      }
    }
}

TEST(LandmarkSphereWarp, RefusesCurvesOfDifferentSizesAndARotationFileThatCannotBeRead) {
  {
    // Resampled by the default 0.3, a curve of two points would keep none.
    Fixture f;
    writeInputs(f);
    const RunResult r =
        gyrant(f.dir, {"-landmark_sphere_warp3", "4", "s.m", "t.m", "s.ucf", "t.ucf", "w.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gyrant -landmark_sphere_warp3: curve file s.ucf: a curve of 2 points resampled by "
              "the ratio 0.3 keeps 0, fewer than its two ends (-res_ratio)\n");
    EXPECT_FALSE(exists(f.dir, "w.m"));
  }
  {
    Fixture f;
    writeInputs(f);
    writeCurve(f.dir, "t3.ucf", at(f.sphere, {20, 21, 22}, 0));
    const RunResult r =
        gyrant(f.dir, {"-landmark_sphere_warp2", "4", "s.m", "t.m", "s.ucf", "t3.ucf", "w.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gyrant -landmark_sphere_warp2: Error in SP_LM_warp: target and source curve sets "
              "have different numbers of points\ntar: 3 (t3.ucf), src: 2 (s.ucf)\n");
    EXPECT_FALSE(exists(f.dir, "w.m"));
  }
  {
    // As many points and levels, but the target's level holds one contour
    // where the source's holds two: points are paired by their place.
    Fixture f;
    writeInputs(f);
    const std::vector<Point> p = at(f.sphere, kSourceIds, 1);
    std::string two =
        "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
        "<levels>\n1\n<level number=>\n0\n";
    for (const Point& q : p)
      two += "<point_num=>\n1\n<contour_data=>\n" + number(q.x) + " " + number(q.y) + " " +
             number(q.z) + "\n";
    writeText(f.dir, "t2.ucf", two + "<end of level>\n<end>\n");
    const RunResult r =
        gyrant(f.dir, {"-landmark_sphere_warp2", "4", "s.m", "t.m", "s.ucf", "t2.ucf", "w.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_NE(r.err.find("Error in SP_LM_warp: level 0 of the target curve set holds other "
                         "contours than the source's\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(exists(f.dir, "w.m"));
  }
  {
    // The rotation file is an input: one that cannot be read is named.
    Fixture f;
    writeInputs(f);
    writeText(f.dir, "two.txt", "0.5 0.25\n");
    for (const char* rotation : {"no/such/dir/rot.txt", "two.txt"}) {
      const RunResult r = gyrant(f.dir, {"-landmark_sphere_warp4", "4", "s.m", "t.m", "s.ucf",
                                         "t.ucf", "w.m", "-rotaton_pre_alignment", rotation});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(rotation), std::string::npos) << r.err;
      EXPECT_FALSE(exists(f.dir, "w.m"));
    }
  }
}

}  // namespace

}  // namespace landmarkWarpCommandsTest
