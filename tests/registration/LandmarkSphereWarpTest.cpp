// The landmark sphere warp from curve files, on the closed regular sphere of
// bandwidth 4 with landmarks sitting on its vertices, so that the warp's
// effect on those vertices is known exactly: each target is the next vertex
// of the same ring, a turn about z by pi / bw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "registration/LandmarkSphereWarp.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace landmarkSphereWarpTest {

namespace {

using Tessary::LandmarkSphereWarpSettings;
using Tessary::Point;
using Tessary::Solid;

const int kBw = 4;
// Two grid vertices of one ring away from the poles.
const std::vector<int> kSourceIds = {3 * 2 * kBw + 2, 3 * 2 * kBw + 5};

std::unique_ptr<Solid> closedSphere() {
  auto s = std::make_unique<Solid>();
  s->generate_regular_sphere(kBw, 0, 0);
  s->close_std_shape(kBw, 0, 0);
  return s;
}

// A one-level, one-contour curve file of the points of `sphere` with the
// given ids shifted by `shift`.
std::string writeCurve(const std::string& name, const Solid& sphere, const std::vector<int>& ids,
                       int shift) {
  std::string text =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
      "<levels>\n1\n<level number=>\n0\n<point_num=>\n" +
      std::to_string(ids.size()) + "\n<contour_data=>\n";
  for (int id : ids) {
    const Point p = sphere.idVertex(id + shift)->point;
    char line[128];
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
    text += line;
  }
  const std::string path = support::tempPath(name);
  support::writeFile(path, text + "<end of level>\n<end>\n");
  return path;
}

double angle(const Point& a, const Point& b) {
  return std::acos(std::max(-1.0, std::min(1.0, (a * b) / (a.norm() * b.norm()))));
}

struct Fixture {
  std::unique_ptr<Solid> source = closedSphere(), target = closedSphere();
  LandmarkSphereWarpSettings settings;
  Fixture() {
    settings.bw = kBw;
    settings.sourceCurves = {writeCurve("s.ucf", *source, kSourceIds, 0)};
    settings.targetCurves = {writeCurve("t.ucf", *source, kSourceIds, 1)};
  }
  std::unique_ptr<Tessary::SP_LM_warp> run() {
    std::unique_ptr<Tessary::SP_LM_warp> warp;
    support::capturedStdout(
        [&] { warp = Tessary::landmarkSphereWarp(settings, *source, *target); });
    return warp;
  }
};

TEST(LandmarkSphereWarp, OnePairMovesItsVerticesOntoTheTargetsInBothFieldConventions) {
  Fixture f;
  f.settings.fieldHere = true;
  const auto warp = f.run();
  ASSERT_EQ(warp->sphere.numVertices(), f.source->numVertices());
  std::vector<Point> arclength;
  for (int id : kSourceIds) {
    const Point s = f.source->idVertex(id)->point, t = f.source->idVertex(id + 1)->point;
    EXPECT_NEAR((warp->sphere.idVertex(id)->point - t).norm(), 0.0, 1e-5) << id;
    const Point v = warp->field.idVertex(id)->point;
    EXPECT_NEAR(v.norm(), angle(s, t), 1e-5);
    // Tangent to the sphere at the landmark.
    EXPECT_NEAR(v * s, 0.0, 1e-5);
    arclength.push_back(v);
  }
  // The same field in the arcsin convention: lengths sin(turn), directions kept.
  warp->convert_to_arcsin();
  for (std::size_t k = 0; k < kSourceIds.size(); ++k) {
    const Point v = warp->field.idVertex(kSourceIds[k])->point;
    EXPECT_NEAR(v.norm(), std::sin(arclength[k].norm()), 1e-5);
    EXPECT_NEAR(angle(v, arclength[k]), 0.0, 1e-4);
  }
  EXPECT_EQ(warp->src_curves, nullptr);
  EXPECT_EQ(warp->tar_curves, nullptr);
}

TEST(LandmarkSphereWarp, ResampledCurvesAndTheWarpsOwnSmoothingPullTowardTheTargets) {
  Fixture f;
  // Every pair is resampled to half its points on both sides, its ends
  // kept: a first pair of four ring vertices ending at the landmarks, and
  // a second pair of six ring vertices each, both turned as above.
  f.settings.sourceCurves = {writeCurve("s4.ucf", *f.source, {26, 27, 28, 29}, 0)};
  f.settings.targetCurves = {writeCurve("t4.ucf", *f.source, {26, 27, 28, 29}, 1)};
  std::vector<int> ring;
  for (int k = 0; k < 6; ++k) ring.push_back(5 * 2 * kBw + 1 + k);
  f.settings.sourceCurves.push_back(writeCurve("s2.ucf", *f.source, ring, 0));
  f.settings.targetCurves.push_back(writeCurve("t2.ucf", *f.source, ring, 1));
  f.settings.resampleCurves = true;
  f.settings.resampleRatio = 0.5;
  const auto warp = f.run();
  for (int id : kSourceIds) {
    const Point s = f.source->idVertex(id)->point, t = f.source->idVertex(id + 1)->point;
    EXPECT_LT(angle(warp->sphere.idVertex(id)->point, t), angle(s, t)) << id;
  }
}

TEST(LandmarkSphereWarpDeathTest, CurveSetsOfDifferentSizesEndTheRun) {
  Fixture f;
  f.settings.targetCurves = {writeCurve("t3.ucf", *f.source, {20, 21, 22}, 0)};
  EXPECT_EXIT(
      {
        support::capturedStdout(
            [&] { Tessary::landmarkSphereWarp(f.settings, *f.source, *f.target); });
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace

}  // namespace landmarkSphereWarpTest
