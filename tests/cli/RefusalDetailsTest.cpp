// End-to-end tests of what a refusal tells: the file it is about, both
// counts where two things disagree, the system's reason where a file cannot
// be opened, and a line end, so that the next output is not glued to it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"

namespace clitest {
namespace {

// A contour of `n` points on a circle at height z.
Contour ring(int n, double z) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    c.push_back({std::cos(a), std::sin(a), z});
  }
  return c;
}

// Points on a line: a contour with no width across its long axis.
Contour segment(double z) { return {{0, 0, z}, {1, 0, z}, {2, 0, z}}; }

void writeInputs(const TempDir& dir) {
  writeText(dir, "tetra.m", kTetra);
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "sphere.m", icosahedronText(1.0, {0, 0, 0}));
  writeFloats(dir, "map.raw", {0, 1, 2, 3});
  writeText(dir, "a.ucf", ucfText({{ring(3, 0)}, {ring(3, 1)}}));
  writeText(dir, "fewer.ucf", ucfText({{ring(3, 0)}, {ring(2, 1)}}));
  writeText(dir, "more.ucf", ucfText({{ring(3, 0)}, {ring(4, 1)}}));
  writeText(dir, "hollow.ucf", ucfText(std::vector<Level>{{ring(3, 0)}, {}}));
  writeText(dir, "flat.ucf", ucfText({{segment(0)}, {segment(1)}}));
}

TEST(RefusalDetails, NameTheFileBothCountsOrTheReasonAndEndTheLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the cause, as it ends standard error
  };
  const Case cases[] = {
      {{"-compare_sphere_warps", "2", "tetra.m", "sphere.m", "o.txt"},
       "target warp doesn't match bandwidth: tetra.m has 4 vertices, where bandwidth 2 needs 16 "
       "or 18\n"},
      {{"-compare_sphere_warps", "0", "tetra.m", "sphere.m", "o.txt"},
       "argument 1 (bw) '0' must be between 2 and 16383\n"},
      {{"-apply_sphere_warp_arcsin2", "2", "sphere.m", "tetra.m", "o.m"},
       "warp tetra.m doesn't match bandwidth 2: it has 4 vertices, where bandwidth 2 needs 16 or "
       "18\n"},
      {{"-invert_sphere_warp_arcsin", "4", "cube.m", "o.m"},
       "warp cube.m doesn't match bandwidth 4: it has 8 vertices, where bandwidth 4 needs 64 or "
       "66\n"},
      {{"-postoc", "cube.m", "tetra.m", "o.m"},
       "argument 1 (surface mesh) 'cube.m' has 8 vertices and argument 2 (sphere mesh) 'tetra.m' "
       "4: a surface and its map must share their vertex ids and faces\n"},
      {{"-N_patch_match", "8", "nosuch.raw", "map.raw", "far.txt", "m.txt"},
       "file nosuch.raw can't be opened: No such file or directory\n"},
      {{"-test_patch_select", "8", "map.raw", "nosuch.raw", "far.txt", "m.txt"},
       "file nosuch.raw can't be opened: No such file or directory\n"},
      {{"-average_ucf", "a.ucf", "a.ucf", "fewer.ucf", "o.ucf"},
       "curve set 4 has only 5 points, first entry: 6 points; fewer.ucf at level 1: 2 points in "
       "1 contours where a.ucf has 3 in 1\n"},
      {{"-average_ucf", "a.ucf", "more.ucf", "o.ucf"},
       "input curves have variable number of points, more.ucf: 7 points, first entry a.ucf: 6; "
       "at level 1: 4 points in 1 contours where a.ucf has 3 in 1\n"},
      {{"-ucf_interp_levels", "hollow.ucf", "2", "0", "o.ucf"},
       "curve file hollow.ucf: level 1 holds no contour, and the levels are interpolated by their "
       "first contours\n"},
      {{"-ucf_interp_levels", "flat.ucf", "2", "0", "o.ucf"},
       "curve file flat.ucf: the long axis does not cross contour 0 of level 0 on both sides of "
       "its centroid\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    TempDir dir;
    writeInputs(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    // One line, the run's lead first, the cause after it, ended.
    const std::string lead = "gyrant " + c.args[0] + ": ";
    const std::size_t from = r.err.size() > c.message.size() ? r.err.size() - c.message.size() : 0;
    EXPECT_EQ(r.err.substr(from), c.message) << r.err << r.out;
    EXPECT_NE(r.err.find(lead + c.message), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir, c.args.back()));
  }
}

}  // namespace
}  // namespace clitest
