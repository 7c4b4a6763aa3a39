// End-to-end tests of the decussation re-timing and the sphere-grid
// resampling of a tube, on tetrahedra whose GOF is worked out by hand and on
// a capsule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "curves/TubeMeshes.h"
#include "curves/ucfmesh.h"
#include "support/Sanitizers.h"

namespace decussationCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

void writeCurve(const TempDir& dir, const std::string& name, Point a, Point b, int n) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back(a + (b - a) * (static_cast<double>(i) / (n - 1)));
  Tessary::ucfmesh c;
  c.initialize_curve(n, pts.data());
  c.print(pathIn(dir, name).c_str());
}

// Curve along z from -2 to 2, crossed at z = -1 (t* = 0.25) by a curve along
// x from -2 to 2 that it meets at its midpoint (s* = 0.5), 0.1 apart.
void writeCrossingCurves(const TempDir& dir) {
  writeCurve(dir, "along_z.ucf", {0, 0, -2}, {0, 0, 2}, 5);
  writeCurve(dir, "along_x.ucf", {-2, 0.1, -1}, {2, 0.1, -1}, 5);
  writeCurve(dir, "parallel.ucf", {1, 0, -2}, {1, 0, 2}, 5);
}

TEST(MedialDecussationReparamGof, RetimesTheMapAtTheCrossing) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeCrossingCurves(dir);
  writeFloats(dir, "gof.raw", {0.0f, 0.125f, 0.25f, 1.0f});
  struct Case {
    const char* cross;
    std::vector<float> want;
  };
  const std::vector<Case> cases = {{"along_x.ucf", {0.0f, 0.25f, 0.5f, 1.0f}},
                                   // No crossing: 0.5, the map as it was.
                                   {"parallel.ucf", {0.0f, 0.125f, 0.25f, 1.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cross);
    const RunResult r = gyrant(dir, {"-medial_decussation_reparam_gof", "tetra.m", "along_z.ucf",
                                     c.cross, "gof.raw", "out.raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> got = readFloats(dir, "out.raw");
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << i;
  }
}

TEST(MedialDecussationReparamGof, Refusals) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeCrossingCurves(dir);
  writeFloats(dir, "short.raw", {0.0f, 0.5f});
  RunResult r = gyrant(dir, {"-medial_decussation_reparam_gof", "tetra.m", "along_z.ucf",
                             "along_x.ucf", "short.raw", "out.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("short.raw"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "out.raw"));
  r = gyrant(dir, {"-medial_decussation_reparam_gof", "tetra.m", "along_z.ucf", "along_x.ucf",
                   "short.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -medial_decussation_reparam_gof  [mesh]  ['curve'.ucf] "
            "['cross_curve'.ucf] ['GOF'.raw] ['GOF_out'.raw]\n");
}

// The unit tetrahedron's corners against the curve along z (GOF (z + 2) / 4,
// thickness the distance from the axis) and a second tetrahedron moved by
// (0, 0, -1) against the curve along x (GOF (x + 2) / 4).
TEST(MedialDecussation, MapsOfBothSurfacesRetimed) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  const std::vector<Point> second = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {0, 0, 0}};
  writeText(dir, "second.m",
            meshText(second, {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}));
  writeCrossingCurves(dir);
  const RunResult r = gyrant(dir, {"-medial_decussation", "tetra.m", "second.m", "along_z.ucf",
                                   "along_x.ucf", "gof1.raw", "gof2.raw", "thk1.raw", "thk2.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("med declared\n"), std::string::npos);
  EXPECT_NE(r.out.find("hit, global decussation parameters (t,s): 0.250000 0.500000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("GOF's done\n"), std::string::npos);
  const std::vector<Point> first = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<float> g1 = readFloats(dir, "gof1.raw"), t1 = readFloats(dir, "thk1.raw");
  const std::vector<float> g2 = readFloats(dir, "gof2.raw"), t2 = readFloats(dir, "thk2.raw");
  ASSERT_EQ(g1.size(), 4u);
  ASSERT_EQ(t1.size(), 4u);
  ASSERT_EQ(g2.size(), 4u);
  ASSERT_EQ(t2.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const double g = (first[i].z + 2) / 4;
    // [0, 0.25] onto [0, 0.5], [0.25, 1] onto [0.5, 1].
    EXPECT_NEAR(g1[i], 0.5 + 0.5 * (g - 0.25) / 0.75, 1e-6) << i;
    EXPECT_NEAR(t1[i], std::hypot(first[i].x, first[i].y), 1e-6) << i;
    EXPECT_NEAR(g2[i], (second[i].x + 2) / 4, 1e-6) << i;
    EXPECT_NEAR(t2[i], std::hypot(second[i].y - 0.1, second[i].z + 1), 1e-6) << i;
  }
}

// Every vertex of `points` lies on a face of `mesh` (within 1e-4).
void expectOnSurface(const std::map<int, Point>& points, const Tessary::Solid& mesh, int rings) {
  for (const auto& [id, p] : points)
    EXPECT_LT(curvetest::distanceToSurface(p, mesh), 1e-4)
        << "vertex " << id << " of ring " << (id - 1) / rings;
}

void writeCapsule(const TempDir& dir) {
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 16, 11, 3);
  tube.write(pathIn(dir, "tube.m").c_str());
  writeCurve(dir, "axis.ucf", {0, 0, -3}, {0, 0, 23}, 14);
}

// The normalising words give each surface the thickness map that the
// curve-function words give it with the same normalisation.
TEST(MedialDecussation, NormalisingWordsNormaliseBothThicknessMapsAndUsageIsTwoLines) {
  TempDir dir;
  writeCapsule(dir);
  const std::vector<std::pair<const char*, const char*>> words = {
      {"-medial_decussation_normalize", "-curve_function_normalize"},
      {"-medial_decussation_normalize2", "-curve_function_normalize2"}};
  for (const auto& [word, single] : words) {
    SCOPED_TRACE(word);
    RunResult r = gyrant(dir, {word, "tube.m", "tube.m", "axis.ucf", "axis.ucf", "gof1.raw",
                               "gof2.raw", "thk1.raw", "thk2.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = gyrant(dir, {single, "tube.m", "axis.ucf", "gof.raw", "thk.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> t1 = readFloats(dir, "thk1.raw"), t2 = readFloats(dir, "thk2.raw");
    const std::vector<float> t = readFloats(dir, "thk.raw");
    ASSERT_EQ(t1.size(), t.size());
    EXPECT_EQ(t1, t);
    EXPECT_EQ(t2, t);
  }
  TempDir small;
  writeText(small, "tetra.m", kTetra);
  writeCrossingCurves(small);
  const RunResult r = gyrant(small, {"-medial_decussation", "tetra.m", "tetra.m", "along_z.ucf",
                                     "along_x.ucf", "gof1.raw", "gof2.raw", "thk1.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -medial_decussation [mesh input 1]  [mesh input 2] "
            "['curve input 1'.ucf] ['curve input 2'.ucf]\n['GOF_output 1'.raw] "
            "['GOF_output 2'.raw] ['thickness_output 1'.raw] ['thickness_output 2'.raw]\n");
}

// A capsule of radius 3 along z from 0 to 20 (poles at -3 and 23) and its
// axis.

// The resampling writes no side file, rotated.m included: a mesh of that name
// is an input like any other, which the run used to refuse as one it would
// replace.
TEST(CurveReparam, WritesNoSideFileSoAnInputMayBeNamedRotatedM) {
  TempDir dir;
  writeCapsule(dir);
  ASSERT_EQ(std::rename(pathIn(dir, "tube.m").c_str(), pathIn(dir, "rotated.m").c_str()), 0);
  const std::string tube = readText(dir, "rotated.m");
  const RunResult r = gyrant(dir, {"-curve_reparam", "4", "rotated.m", "axis.ucf", "grid.m",
                                   "thick.raw", "-optimize_phi_iterations", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readText(dir, "rotated.m"), tube);
  EXPECT_EQ(entries(dir),
            (std::vector<std::string>{"axis.ucf", "grid.m", "rotated.m", "thick.raw"}));
}

TEST(CurveReparam, ResamplesTheTubeOntoTheGrid) {
  TempDir dir;
  writeCapsule(dir);
  // One run only: the correlation of the final turn is the slow part, the
  // same for both words.
  for (const char* word : {"-curve_reparam"}) {
    SCOPED_TRACE(word);
    const RunResult r = gyrant(dir, {word, "4", "tube.m", "axis.ucf", "grid.m", "thick.raw",
                                     "-optimize_phi_iterations", "10", "-GOF_out", "gof.raw"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("anchor ids 1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("array1 val start 0.000000\narray1 val end 1.000000\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("in main again\n"), std::string::npos);
    // The side file name is handed to the back-transform, but nothing is written.
    EXPECT_FALSE(exists(dir, "rotated.m"));
    const std::vector<float> gof = readFloats(dir, "gof.raw");
    ASSERT_FALSE(gof.empty());
    // The bottom pole (vertex 1) is nearest the curve's first point.
    EXPECT_EQ(gof[0], 0.0f);
    EXPECT_EQ(gof.back(), 1.0f);
    const auto points = vertexPoints(dir, "grid.m");
    ASSERT_EQ(points.size(), 64u);
    // Every ring is a loop of the GOF drawn on the surface, the end rings too.
    Tessary::Solid tube;
    curvetest::buildCapsule(tube, 3.0, 20.0, 16, 11, 3);
    expectOnSurface(points, tube, 8);
    const std::vector<float> thick = readFloats(dir, "thick.raw");
    ASSERT_EQ(thick.size(), 64u);
    // Rings 2 .. 5 lie on the straight part: thickness and distance from the
    // axis both the radius.
    for (int id = 2 * 8 + 1; id <= 6 * 8; ++id) {
      const Point& p = points.at(id);
      EXPECT_NEAR(std::hypot(p.x, p.y), 3.0, 0.3) << id;
      EXPECT_NEAR(thick[id - 1], 3.0, 0.3) << id;
    }
  }
}

// The capsule of radius 3 with its curve along the wall only (z = 0..20): every
// surface point lies 3 from the curve (a cap's points from the curve's end),
// less where the 24-gon's faces cut inside the circle, at most
// 3 (1 - cos(pi/24)) on the wall and about 0.08 on the 4-ring caps.
TEST(CurveReparam, EndRingsLieOnTheSurfaceAndKeepTheTubesThickness) {
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 24, 21, 4);
  TempDir dir;
  tube.write(pathIn(dir, "tube.m").c_str());
  writeCurve(dir, "axis.ucf", {0, 0, 0}, {0, 0, 20}, 21);
  const RunResult r = gyrant(dir, {"-curve_reparam_no_smth", "8", "tube.m", "axis.ucf", "grid.m",
                                   "thick.raw", "-do_not_optimize_phi"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto points = vertexPoints(dir, "grid.m");
  const std::vector<float> thick = readFloats(dir, "thick.raw");
  ASSERT_EQ(points.size(), 256u);
  ASSERT_EQ(thick.size(), 256u);
  expectOnSurface(points, tube, 16);
  for (std::size_t i = 0; i < thick.size(); ++i) {
    EXPECT_GE(thick[i], 2.9f) << i;
    EXPECT_LE(thick[i], 3.0f + 1e-4f) << i;
  }
}

// A map along the capsule (radius 3, poles at -3 and 23: the GOF of its
// axis) with one vertex beside the bottom pole raised to 0.6: the levels up
// to 0.56 also close round that vertex in a small loop whose edges come
// first in their ribbons. Every ring follows the tube's own cross-section,
// round the axis at the height of its level, not the island.
TEST(CurveReparam, RingsFollowTheTubeNotAnIslandOfTheMap) {
  TempDir dir;
  writeCapsule(dir);
  Tessary::Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 16, 11, 3);
  std::vector<float> gof;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
    gof.push_back(static_cast<float>((it.value()->point.z + 3) / 26));
  gof[3] = 0.6f;  // vertex 4, on the first ring above the bottom pole
  writeFloats(dir, "island.raw", gof);
  const RunResult r = gyrant(dir, {"-curve_reparam_no_smth", "4", "tube.m", "axis.ucf", "grid.m",
                                   "thick.raw", "-GOF", "island.raw", "-do_not_optimize_phi"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const auto& [id, p] : vertexPoints(dir, "grid.m")) {
    const int ring = (id - 1) / 8;
    const double level = (ring + 0.5) / 8;
    EXPECT_NEAR(p.z, 26 * level - 3, 1.0) << "vertex " << id << " of ring " << ring;
    EXPECT_GT(std::hypot(p.x, p.y), 1.5) << "vertex " << id << " of ring " << ring;
  }
}

// The turn of the grid about its axis is looked for among the turns alone,
// not over every rotation on a grid of 256^3 angles (some 400 MB): a small
// tube at bandwidth 16 runs within 150 MB of address space. The address
// sanitizer's shadow memory does not fit under such a limit.
TEST(CurveReparam, NeedsMemoryInProportionToTheMeshAndTheGrid) {
#ifdef GYRANT_TEST_ADDRESS_SANITIZER
  GTEST_SKIP() << "a virtual memory limit and the address sanitizer do not mix";
#else
  TempDir dir;
  writeCapsule(dir);
  const RunResult r =
      gyrant_test::runProgram("/bin/sh",
                              {"sh", "-c", "ulimit -v 150000 && exec \"$0\" \"$@\"", GYRANT_BIN,
                               "-curve_reparam", "16", "tube.m", "axis.ucf", "grid.m", "thick.raw"},
                              dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFloats(dir, "thick.raw").size(), 1024u);
#endif
}

// -average_thick writes the profile (2 bw values) and nothing else changes:
// the grid and its thickness are byte for byte those of the run without it.
TEST(CurveReparam, TheProfileOptionAddsItsFileOnly) {
  TempDir dir;
  writeCapsule(dir);
  const std::vector<std::string> line = {"-curve_reparam",
                                         "4",
                                         "tube.m",
                                         "axis.ucf",
                                         "plain.m",
                                         "plain.raw",
                                         "-GOF_out",
                                         "plaing.raw",
                                         "-optimize_phi_iterations",
                                         "10"};
  ASSERT_EQ(gyrant(dir, line).status, 0);
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"-average_thick", "profile.raw"},
        std::vector<std::string>{"-average_thick", "profile.raw", "-cross_area"}}) {
    SCOPED_TRACE(join(extra));
    std::vector<std::string> args = {"-curve_reparam",
                                     "4",
                                     "tube.m",
                                     "axis.ucf",
                                     "with.m",
                                     "with.raw",
                                     "-GOF_out",
                                     "withg.raw",
                                     "-optimize_phi_iterations",
                                     "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(dir, "with.m"), readText(dir, "plain.m"));
    EXPECT_EQ(readText(dir, "with.raw"), readText(dir, "plain.raw"));
    EXPECT_EQ(readText(dir, "withg.raw"), readText(dir, "plaing.raw"));
    EXPECT_EQ(readFloats(dir, "profile.raw").size(), 8u);
  }
}

// A GOF map that places no vertex along the curve is refused before the
// reparameterisation, naming the file: a value that is not a number, one
// outside [0, 1], or one value everywhere (the grid would lie on one ring).
TEST(CurveReparam, RefusesAGofMapThatPlacesNothing) {
  struct Case {
    float first, rest;
    std::string message;
  };
  const std::vector<Case> cases = {
      {NAN, 0.25f, "GOF file g.raw: the value of vertex 1 is not a number"},
      {0.5f, 2.0f, "GOF file g.raw: the value of vertex 2, 2, lies outside [0, 1]"},
      {0.5f, 0.5f,
       "GOF file g.raw holds 0.5 at every vertex: it places no vertex along the curve"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (const char* word : {"-curve_reparam", "-curve_reparam_no_smth"}) {
      static Case at;
      at = c;
      expectRefusedWithLastErrorLine(
          [](const TempDir& dir) {
            writeCapsule(dir);
            std::vector<float> gof(16 * 15 + 2, at.rest);
            gof[0] = at.first;
            writeFloats(dir, "g.raw", gof);
          },
          {word, "4", "tube.m", "axis.ucf", "grid.m", "thick.raw", "-GOF", "g.raw"}, c.message);
    }
  }
}

TEST(CurveReparam, Refusals) {
  TempDir dir;
  writeCapsule(dir);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-curve_reparam", "4", "tube.m", "axis.ucf", "grid.m", "thick.raw", "-GOF", "none.raw"},
       "error reading none.raw: No such file or directory\n"},
      {{"-curve_reparam", "6", "tube.m", "axis.ucf", "grid.m", "thick.raw"}, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(exists(dir, "grid.m"));
    EXPECT_FALSE(exists(dir, "thick.raw"));
  }
  const RunResult r = gyrant(dir, {"-curve_reparam", "4", "tube.m", "axis.ucf", "grid.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("usage: gyrant -curve_reparam [bandwidth (2^n)] ", 0), 0u) << r.out;
}

}  // namespace

}  // namespace decussationCommandsTest
