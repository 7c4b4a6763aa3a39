// Finite arguments give finite results, or none: a word whose arithmetic
// would overflow into inf or NaN (a scale past what its warp convention
// takes, a step that throws points out of the float range, a weight near
// the double limit) refuses the run with status 1 and writes nothing. And an
// argument that implies more than the inputs or the machine hold is named
// in the refusal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"
#include "cli/SphereFixtures.h"
#include "support/SmallMeshes.h"

namespace finiteResultsTest {

namespace {

using namespace clitest;
using Tessary::Point;

void writeInputs(const TempDir& dir) {
  writeSphere(dir, "s4.m", 4);
  writeSphere(dir, "s2.m", 2);
  Contour zigzag;
  for (int i = 0; i < 9; ++i) zigzag.emplace_back(i, (i % 2) ? 1.0 : -1.0, 0);
  writeText(dir, "c.ucf", curveText(zigzag));
  Tessary::Solid target, shape;
  support::buildBox(target, Point(9, 6, 4), Point(0, 0, 0));
  target.write(pathIn(dir, "target.m").c_str());
  support::buildSphere(shape, 2, 1.5);
  shape.write(pathIn(dir, "template.m").c_str());
}

TEST(FiniteResults, AnArgumentThatWouldOverflowTheResultIsRefusedAndNothingWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string told;  // the start of the last line of the refusal
    std::vector<std::string> outputs;
  };
  const std::vector<Case> cases = {
      // Field vectors longer than 1 have no arcsin turn. The warp is drawn
      // at random, so the scales are ones that always make some.
      {{"-random_sphere_warp", "4", "s4.m", "0.5", "1000", "o.m", "f.m"},
       "the warp is not finite at vertex ",
       {"o.m", "f.m"}},
      {{"-random_sphere_warp", "4", "s4.m", "0.1", "100", "o.m"},
       "the warp is not finite at vertex ",
       {"o.m"}},
      // A step is a fraction of the averaging, at most 1.
      {{"-smooth_ucf", "c.ucf", "3.4e38", "3", "o.ucf"},
       "gyrant -smooth_ucf: argument 2 (step size) '3.4e38' must be above 0 and at most 1",
       {"o.ucf"}},
      {{"-smooth_ucf2", "c.ucf", "3.4e38", "3", "o.ucf"},
       "gyrant -smooth_ucf2: argument 2 (step size) '3.4e38' must be above 0 and at most 1",
       {"o.ucf"}},
      // A step at the double limit overflows the flow's moves (the template's
      // vertices lie 0.5 to 2 from the box).
      {{"-signed_distance_flow", "target.m", "template.m", "10", "2", "1.79e308", "1", "0.1",
        "o.m"},
       "the flow is not finite at vertex ",
       {"o.m"}},
      // The arrows are float lengths.
      {{"-VSH_illustrate", "8", "1", "0.01", "1e308", "a.m", "b.m", "c.m"},
       "gyrant -VSH_illustrate: argument 4 (arrow length factor) '1e308' must be between",
       {"a.m", "b.m", "c.m"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string text = r.out + r.err;
    EXPECT_NE(text.find(c.told), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    for (const std::string& out : c.outputs) EXPECT_FALSE(exists(dir, out)) << out;
  }
}

// A rotation by an angle is the rotation by that angle modulo 2 pi: Euler
// angles near the double limit give the same finite maps as their
// remainders.
TEST(FiniteResults, EulerAnglesOfAnySizeTurnAsTheirRemaindersModuloTwoPi) {
  const char* const huge = "1e308";
  char remainder[64];
  std::snprintf(remainder, sizeof remainder, "%.17g", std::remainder(1e308, 2 * M_PI));
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    auto args = [&](const char* angle, const char* tag) {
      std::vector<std::string> a = {
          "-make_circle_C", "8", "0.2", "0.3", "0.5", "0.5", "0.3", "0.4", "0.5", "", ""};
      a[6 + which] = angle;
      a[9] = std::string("circle") + tag + ".raw";
      a[10] = std::string("C") + tag + ".raw";
      return a;
    };
    TempDir dir;
    ASSERT_EQ(gyrant(dir, args(huge, "1")).status, 0);
    ASSERT_EQ(gyrant(dir, args(remainder, "2")).status, 0);
    for (const char* name : {"circle", "C"}) {
      const std::vector<float> got = readFloats(dir, std::string(name) + "1.raw");
      const std::vector<float> want = readFloats(dir, std::string(name) + "2.raw");
      ASSERT_EQ(got.size(), 4u * 8 * 8 + 2);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(std::isfinite(got[i])) << name << " " << i;
        EXPECT_EQ(got[i], want[i]) << name << " " << i;
      }
    }
  }
}

// A count the machine cannot hold is told by the arguments that ask for it,
// and a grid vertex a mesh lacks by the bandwidth that implies it.
TEST(FiniteResults, WhatAnArgumentImpliesIsToldByThatArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string told;
  };
  const std::vector<Case> cases = {
      {{"-regular2ucf", "65536", "s2.m", "o.ucf"},
       "s2.m has 16 vertices: -regular2ucf works on the regular sphere of bandwidth 65536, which "
       "has 17,179,869,184 (17,179,869,186 closed)"},
      {{"-regular2ucf", "4", "s2.m", "o.ucf"},
       "s2.m has 16 vertices: -regular2ucf works on the regular sphere of bandwidth 4, which has "
       "64 (66 closed)"},
      {{"-print_spherical_field", "8", "1", "0", "0", "s4.m", "o.m"},
       "s4.m has 64 vertices: -print_spherical_field works on the regular sphere of bandwidth 8, "
       "which has 256 (258 closed)\n"},
      {{"-subsample_regular", "8", "4", "s4.m", "o.m"},
       "s4.m has 64 vertices: -subsample_regular works on the regular sphere of bandwidth 8, "
       "which has 256 (258 closed)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find(c.told), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(exists(dir, c.args.back()));
  }
}

// Faces of no area (here vertex 10 of the closed sphere moved onto its
// neighbour 2, as six written digits merge vertices closer than that) have
// no corner angles, edge length ratios or area weights: a word that needs
// them names the faces and the file and writes nothing, where it wrote NaN
// or descended with an infinite energy. The same words take the sphere as it
// was.
TEST(FiniteResults, FacesOfNoAreaAreNamedWhereAWordNeedsTheirAngleOrArea) {
  auto writeMeshes = [](const TempDir& dir) {
    writeSphere(dir, "s.m", 4, true);
    Tessary::Solid sphere;
    sphere.generate_regular_sphere(4, 0, 0);
    sphere.close_std_shape(4, 0, 0);
    sphere.idVertex(10)->point = sphere.idVertex(2)->point;
    sphere.write(pathIn(dir, "d.m").c_str());
  };
  const std::string distortion = ": their corner angles and edge length ratios are not defined\n";
  struct Case {
    std::vector<std::string> args;
    std::string told;  // the last line of the refusal, after the run's name
    std::vector<std::string> outputs;
  };
  const std::vector<std::string> raws = {"c.raw", "e.raw", "a.raw", "l.raw"};
  const std::vector<Case> cases = {
      {{"-store_metric_distortion", "d.m", "d.m", "c.raw", "e.raw", "a.raw", "l.raw"},
       "d.m has 2 faces of no area (faces 1, 3)" + distortion,
       raws},
      {{"-store_metric_distortion", "s.m", "d.m", "c.raw", "e.raw", "a.raw", "l.raw"},
       "d.m has 2 faces of no area (faces 1, 3)" + distortion,
       raws},
      {{"-spheremaptest", "d.m", "o.m", "0.5", "0.5"},
       "d.m has 2 faces of no area (faces 1, 3): the descent divides by the area of each face\n",
       {"o.m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    writeMeshes(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    const std::string text = r.out + r.err;
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "gyrant " + c.args[0] + ": " + c.told)
        << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    for (const std::string& out : c.outputs) EXPECT_FALSE(exists(dir, out)) << out;

    // The sphere before the move: finite numbers, status 0.
    std::vector<std::string> plain = c.args;
    for (std::string& a : plain)
      if (a == "d.m") a = "s.m";
    if (c.args[0] == "-spheremaptest") plain.insert(plain.end(), {"-max_iters", "150"});
    const RunResult ok = gyrant(dir, plain);
    ASSERT_EQ(ok.status, 0) << ok.out << ok.err;
    EXPECT_EQ((ok.out + ok.err).find("nan"), std::string::npos);
    EXPECT_EQ((ok.out + ok.err).find("inf"), std::string::npos);
    for (const std::string& out : c.outputs) {
      if (out.size() < 4 || out.compare(out.size() - 4, 4, ".raw") != 0) continue;
      for (float v : readFloats(dir, out)) ASSERT_TRUE(std::isfinite(v)) << out;
    }
  }
}

}  // namespace

}  // namespace finiteResultsTest
