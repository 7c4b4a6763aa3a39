// Patch matching of a regular-sphere map against itself: every patch must
// find its own centre.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "registration/PatchMatching.h"

namespace patchMatchingTest {

namespace {

using Tessary::PatchLandmark;
using Tessary::PatchMatchSettings;
using Tessary::Point;

double dot(const Point& a, const Point& b) { return a * b; }

const Point kA = Point(0.3, -0.5, 0.8) / Point(0.3, -0.5, 0.8).norm();
const Point kB = Point(0.9, 0.1, 0.4) / Point(0.9, 0.1, 0.4).norm();
const Point kC = Point(-0.2, 0.7, 0.3) / Point(-0.2, 0.7, 0.3).norm();

// Regular-sphere vertex i + 1 of bandwidth bw: rings from the south pole.
Point gridPoint(int i, int bw) {
  const int j = i / (2 * bw);
  const int k = i % (2 * bw);
  const double theta = M_PI * (2 * j + 1) / (4.0 * bw);
  const double phi = M_PI * k / bw;
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta)};
}

// A signal of degree 3 without symmetries, within +-0.5, in vertex order
// with two pole entries.
std::vector<float> signalMap(int bw) {
  const int n = 4 * bw * bw;
  std::vector<float> values(n + 2, 0.0f);
  for (int i = 0; i < n; ++i) {
    const Point u = gridPoint(i, bw);
    values[i] = static_cast<float>(0.2 * dot(u, kA) + 0.15 * dot(u, kB) * dot(u, kC) +
                                   0.1 * std::pow(dot(u, kC), 3));
  }
  return values;
}

// Landmarks are grid vertices, whose colatitudes pi (2j + 1) / (4 bw) lie
// half a grid step off the betas 2 pi j / N - pi of a plain correlation
// grid: each match landed pi / (4 bw) from its landmark, in colatitude. The
// map matched with itself must find every landmark where it is, so that the
// warp from the matches to the landmarks leaves the sphere as it is.
TEST(PatchMatching, APatchMatchedAgainstItsOwnSignalFindsItsCentre) {
  for (const int bw : {8, 16}) {
    SCOPED_TRACE(bw);
    const std::vector<float> map = signalMap(bw);
    // Landmarks on the equator, in the southern half and in the northern.
    const std::vector<int> ids = {2 * bw * bw + 3, 3 * 2 * bw + 10, 4 * bw * bw - 5 * bw + 1};
    std::vector<PatchLandmark> patches;
    for (int id : ids) patches.push_back({id, 0.3});
    PatchMatchSettings settings;
    settings.bw = bw;
    settings.warpSphere = true;
    testing::internal::CaptureStdout();
    const Tessary::PatchMatches m = Tessary::matchPatches(map, map, patches, settings);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(m.matched.size(), ids.size());
    ASSERT_EQ(m.landmarks.size(), ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
      EXPECT_NEAR((m.landmarks[k] - gridPoint(ids[k] - 1, bw)).norm(), 0.0, 1e-6) << k;
      EXPECT_NEAR(m.matched[k].norm(), 1.0, 1e-12);
      // The angles are kept in single precision.
      EXPECT_LT((m.matched[k] - m.landmarks[k]).norm(), 1e-6) << k;
    }
    // The warped sphere: the closed regular sphere, coloured, each grid
    // vertex where it was.
    ASSERT_NE(m.warp, nullptr);
    EXPECT_EQ(m.warp->sphere.numVertices(), 4 * bw * bw + 2);
    EXPECT_NE(m.warp->sphere.idVertex(1)->string.str().find("rgb"), std::string::npos);
    for (int i = 0; i < 4 * bw * bw; ++i)
      ASSERT_LT((m.warp->sphere.idVertex(i + 1)->point - gridPoint(i, bw)).norm(), 1e-5) << i;

    settings.warpSphere = false;
    EXPECT_EQ(Tessary::matchPatches(map, map, {}, settings).warp, nullptr);
  }
}

TEST(PatchMatching, MoreThanNineteenLandmarksAreRefused) {
  const int bw = 8;
  const std::vector<float> map = signalMap(bw);
  std::vector<PatchLandmark> patches;
  for (int id = 1; id <= 20; ++id) patches.push_back({id * 10, 0.1});
  PatchMatchSettings settings;
  settings.bw = bw;
  EXPECT_THROW(Tessary::matchPatches(map, map, patches, settings), std::out_of_range);
}

}  // namespace

}  // namespace patchMatchingTest
