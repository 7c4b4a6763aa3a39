#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/spdemons.h"

using namespace Tessary;
using namespace registrationTest;

namespace {

// A smooth map on the regular sphere of bandwidth bw, turned by `angle` about z.
std::vector<float> smoothMap(int bw, double angle) {
  const int n = 4 * bw * bw + 2;
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const Point p = Solid::point_on_sphere(i, bw);
    const double c = std::cos(angle), s = std::sin(angle);
    const Point q(c * p.x + s * p.y, -s * p.x + c * p.y, p.z);
    out[i] = static_cast<float>(q.x + 0.5 * q.y * q.z);
  }
  return out;
}

size_t countLines(const std::string& s, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = s.find(prefix); at != std::string::npos; at = s.find(prefix, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(Demons, ZeroIterationsPrintNothingAndReturnZeros) {
  const int bw = 4;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.2);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  testing::internal::GetCapturedStdout();
  for (int n : {0, -3}) {
    testing::internal::CaptureStdout();
    const std::vector<Point> field = d.iterate_demons(n, 1e-6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(field.size(), static_cast<size_t>(4 * bw * bw + 2));
    for (const Point& v : field) EXPECT_EQ(v.norm(), 0.0);
  }
  d.release_all();
}

TEST(Demons, OneIterationPrintsOneLineAndReturnsTheStartingField) {
  const int bw = 8;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.2);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const std::vector<Point> field = d.iterate_demons(1, 1e-6);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countLines(out, "iter \t"), 1u);
  EXPECT_EQ(out.rfind("iter \t0\t fid \t ", 0), 0u);
  for (const Point& v : field) EXPECT_EQ(v.norm(), 0.0);
  // The update itself was applied to the working warp.
  double moved = 0.0;
  for (const Point& v : d.total_field) moved = std::fmax(moved, v.norm());
  EXPECT_GT(moved, 0.0);
  d.release_all();
}

TEST(Demons, RegisteringARotatedCopyReducesTheFidelityTermThreefold) {
  const int bw = 16;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.15);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  d.sigma_v = 0.0;
  d.smooth_field = false;
  d.step = 0.4;
  const double start = d.compute_update();
  d.iterate_demons(10, -1e10);
  const double end = d.compute_update();
  testing::internal::GetCapturedStdout();
  ASSERT_GT(start, 0.0);
  EXPECT_LE(end, 0.3 * start) << "start " << start << " end " << end;
  EXPECT_FALSE(d.beyond_half_pi);
  d.release_all();
}
