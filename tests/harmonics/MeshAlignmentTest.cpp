// Two-mesh alignments of the mesh constructor: a mesh against itself, a
// re-parameterised copy turned by a known rotation, and the side routines.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "RotationFixtures.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "mesh/Solid.h"

namespace meshAlignmentTest {

namespace {

using fixtures::kPi;
using Tessary::CrossCor;
using Tessary::FST;
using Tessary::Point;
using Tessary::Solid;

// A lumpy, band-limited shape with no rotational symmetry.
Point shape(const Point& u) {
  const double r = 1.0 + 0.25 * u.x + 0.2 * u.y * u.z + 0.15 * u.x * u.y - 0.1 * u.z * u.z * u.x;
  return u * r;
}

struct Alignment {
  std::unique_ptr<CrossCor> engine;
  std::string out;
};

Alignment align(Solid* a, Solid* b, int bw, int mode, int cutoff, const std::string& path) {
  testing::internal::CaptureStdout();
  Alignment r;
  r.engine = std::make_unique<CrossCor>(a, b, bw, path.c_str(), mode, cutoff);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

double rotationOf(const CrossCor& cc, const fixtures::Matrix3& want) {
  return fixtures::rotationDistance(fixtures::eulerMatrix(cc.alpha, cc.beta, cc.gamma), want);
}

// A shape with a crease: no degree below the bandwidth holds it exactly.
Point creased(const Point& u) {
  return u * (1.0 + 0.4 * std::fmax(0.0, 0.6 * u.x - 0.8 * u.z - 0.3) + 0.2 * u.y);
}

TEST(MeshAlignment, AMeshAlignedWithItselfIsWrittenUnchanged) {
  fixtures::InTempDir dir;
  const int bw = 8;
  auto mesh = fixtures::sphereMesh(bw, creased);
  auto copy = fixtures::sphereMesh(bw, creased);
  const fixtures::Matrix3 I = fixtures::eulerMatrix(0, 0, 0);
  for (int mode : {0, 2, 4}) {
    SCOPED_TRACE(mode);
    const std::string path = "self" + std::to_string(mode) + ".m";
    Alignment r = align(mesh.get(), copy.get(), bw, mode, 64, path);
    EXPECT_LT(rotationOf(*r.engine, I), 1e-9);
    EXPECT_EQ(r.engine->first_order, mode == 4);
    EXPECT_EQ(r.engine->local, mode == 4);
    EXPECT_EQ(r.out.rfind(mode == 2 ? "starting cross cor\ndlmns computed\nxyz\n"
                                    : "starting cross cor\ndlmns computed\nvf\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("spherical harmonics computed\nabout to start FFT\nFFT done\n"),
              std::string::npos);
    EXPECT_EQ(r.out.find("local flag on") != std::string::npos, mode == 4);
    // The output is the shape's own samples, not a rebuild from its degrees
    // below bw, which would round the crease off.
    Solid back;
    std::ifstream in(path);
    ASSERT_TRUE(back.read(in));
    ASSERT_EQ(back.numVertices(), 4 * bw * bw);
    for (AVL::TreeIterator<Tessary::Vertex> it(back.vertices); !it.end(); ++it) {
      const Point p = mesh->idVertex(it.value()->id)->point;
      const Point got = it.value()->point;
      // The mesh file holds six significant digits of each coordinate.
      for (int c = 0; c < 3; ++c)
        ASSERT_LE(std::fabs(got[c] - p[c]), 5e-6 * std::fabs(p[c]) + 1e-15) << it.value()->id;
    }
  }
}

TEST(MeshAlignment, ShrecRecoversTheRotationOfAReparameterisedCopy) {
  fixtures::InTempDir dir;
  const int bw = 16;
  const fixtures::Matrix3 R = fixtures::eulerMatrix(0.7, 1.1, 2.5);
  const fixtures::Matrix3 Rinv = fixtures::transpose(R);
  auto fixed = fixtures::sphereMesh(bw, shape);
  // The copy holds at direction u what the first holds at R^-1 u: its
  // coordinate functions are the first's turned by R.
  auto moved =
      fixtures::sphereMesh(bw, [&](const Point& u) { return shape(fixtures::apply(Rinv, u)); });
  Alignment r = align(fixed.get(), moved.get(), bw, 2, 64, "shrec.m");
  EXPECT_LT(rotationOf(*r.engine, Rinv), 2 * kPi / 200) << r.out;
  EXPECT_NE(r.out.find("xyz\n"), std::string::npos);
  EXPECT_EQ(r.out.find("vf\n"), std::string::npos);

  // The written mesh is the copy turned back onto the first (read between
  // its samples).
  Solid back;
  std::ifstream in("shrec.m");
  ASSERT_TRUE(back.read(in));
  double worst = 0.0;
  for (AVL::TreeIterator<Tessary::Vertex> it(back.vertices); !it.end(); ++it) {
    const Point d = it.value()->point - fixed->idVertex(it.value()->id)->point;
    worst = std::fmax(worst, d.norm());
  }
  EXPECT_LT(worst, 0.05);
}

TEST(MeshAlignment, RadiusAndConformalFactorRecoverTheRotationOfACopy) {
  fixtures::InTempDir dir;
  const int bw = 16;
  const fixtures::Matrix3 R = fixtures::eulerMatrix(2.0, 0.6, 0.9);
  const fixtures::Matrix3 Rinv = fixtures::transpose(R);
  auto fixed = fixtures::sphereMesh(bw, shape);
  auto moved =
      fixtures::sphereMesh(bw, [&](const Point& u) { return shape(fixtures::apply(Rinv, u)); });
  Alignment r = align(fixed.get(), moved.get(), bw, 0, 64, "full.m");
  EXPECT_LT(rotationOf(*r.engine, Rinv), 2 * 2 * kPi / 200) << r.out;
  EXPECT_NE(r.out.find("max correlation, euler angles: "), std::string::npos);

  // Near the identity only: the local search may not reach this rotation.
  Alignment near = align(fixed.get(), moved.get(), bw, 3, 64, "local.m");
  EXPECT_LE(near.engine->beta, 0.3 * kPi + 1e-12);
}

TEST(MeshAlignment, MirroredVariantFindsTheIdentityForItselfAndAKnownRotationOfACopy) {
  fixtures::InTempDir dir;
  const int bw = 16;
  const fixtures::Matrix3 R = fixtures::eulerMatrix(2.0, 0.6, 0.9);
  const fixtures::Matrix3 Rinv = fixtures::transpose(R);
  auto fixed = fixtures::sphereMesh(bw, shape);
  auto copy = fixtures::sphereMesh(bw, shape);
  auto moved =
      fixtures::sphereMesh(bw, [&](const Point& u) { return shape(fixtures::apply(Rinv, u)); });
  struct Case {
    const char* name;
    Solid* second;
    fixtures::Matrix3 want;
  };
  const Case cases[] = {{"itself", copy.get(), fixtures::eulerMatrix(0, 0, 0)},
                        {"turned copy", moved.get(), Rinv}};
  for (const Case& c : cases) {
    // The first-order mode keeps the constructor's own alignment cheap.
    Alignment r = align(fixed.get(), c.second, bw, 1, 64, "first.m");
    FST F1(fixed.get(), bw, true, false);
    F1.Process_FST();
    r.engine->outname = "second.m";
    testing::internal::CaptureStdout();
    r.engine->Correlate_rad_conf2(&F1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("I get thru first loop\nabout to start FFT\nFFT done\nINTS: "),
              std::string::npos)
        << out;
    // Within one cell of the grid of 200 per angle.
    EXPECT_LT(rotationOf(*r.engine, c.want), 2 * kPi / 200) << c.name << "\n" << out;
  }
}

TEST(MeshAlignment, AverageMovesTheSecondMeshHalfWay) {
  fixtures::InTempDir dir;
  const int bw = 8;
  auto a = fixtures::sphereMesh(bw, shape);
  auto b = fixtures::sphereMesh(bw, [](const Point& u) { return u * 2.0; });
  Alignment r = align(a.get(), b.get(), bw, 1, 64, "first.m");
  r.engine->average();
  for (AVL::TreeIterator<Tessary::Vertex> it(b->vertices); !it.end(); ++it) {
    const Point u = Tessary::Solid::point_on_sphere(it.value()->id - 1, bw);
    const Point want = (shape(u) + u * 2.0) * 0.5;
    ASSERT_LT((it.value()->point - want).norm(), 1e-12);
  }
  // The first mesh is untouched.
  for (AVL::TreeIterator<Tessary::Vertex> it(a->vertices); !it.end(); ++it) {
    const Point u = Tessary::Solid::point_on_sphere(it.value()->id - 1, bw);
    ASSERT_LT((it.value()->point - shape(u)).norm(), 1e-12);
  }
}

TEST(MeshAlignment, BruteForceWritesEveryOneOf4096Rotations) {
  fixtures::InTempDir dir;
  const int bw = 8;  // degrees 0..7 only: the table of bw 8 stops there
  auto mesh = fixtures::sphereMesh(bw, shape);
  testing::internal::CaptureStdout();
  CrossCor cc(bw, 32);
  FST a(mesh.get(), bw, true, false);
  a.Process_FST();
  cc.brute_force_correlate(&a, &a);
  const std::string out = testing::internal::GetCapturedStdout();
  std::ifstream in("brute_force_test.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4096u);
  EXPECT_EQ(lines[0].rfind("at 0 0 0, correlation = ", 0), 0u);
  EXPECT_EQ(lines[4095].rfind("at 15 15 15, correlation = ", 0), 0u);
  EXPECT_NE(out.find("on i = 15\n"), std::string::npos);
  EXPECT_NE(out.find("max correlation: "), std::string::npos);
}

}  // namespace

}  // namespace meshAlignmentTest
