// Words that lay a voxel grid over a mesh or need the inside of a surface:
// a mesh no grid fits (no vertices, a coordinate that is not finite, a step
// too small to hold) and an open surface are refused with status 1 and a
// message naming the mesh, while the plain measures of an open surface keep
// working and say that it is open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace insideNeededTest {

namespace {

using namespace clitest;

// The unit cube with its vertex 1 at (nan, 0, 0).
std::string nanCubeText() {
  std::string text = cubeText();
  const std::string first = "Vertex 1 0 0 0\n";
  const std::size_t at = text.find(first);
  if (at != std::string::npos) text.replace(at, first.size(), "Vertex 1 nan 0 0\n");
  return text;
}

// The unit cube without its first face: three boundary edges.
std::string openCubeText() {
  std::vector<Corners> faces(cubeFaces().begin() + 1, cubeFaces().end());
  return meshText(cubeCorners(), faces);
}

void writeInputs(const TempDir& dir) {
  writeText(dir, "empty.m", "");
  writeText(dir, "nancube.m", nanCubeText());
  writeText(dir, "cube.m", cubeText(4.0));
  writeText(dir, "open.m", openCubeText());
  writeCurve(dir, "curve.ucf", {{0.5, 0.5, 0.5}, {1, 1, 1}, {1.5, 1.5, 1.5}, {2, 2, 2}});
  writeImage(dir, "ref.img", {8, 8, 8}, {0.25f, 0.25f, 0.25f},
             [](long, long, long) { return 0.0; });
}

struct RefusalCase {
  std::vector<std::string> line;
  // The file the message names and a word of the reason.
  std::string names, reason;
};

TEST(InsideNeeded, MeshesNoVoxelGridFitsAreRefusedNamingThem) {
  TempDir dir;
  writeInputs(dir);
  const RefusalCase cases[] = {
      {{"-medial_curve", "empty.m", "1", "5", "o.ucf"}, "empty.m", "grid"},
      {{"-medial_curve", "nancube.m", "1", "5", "o.ucf"}, "nancube.m", "finite"},
      {{"-medial_curve_lim_res", "nancube.m", "1", "5", "o.ucf"}, "nancube.m", "finite"},
      {{"-skull_curve_match2", "cube.m", "curve.ucf", "1e308", "o.ucf"}, "cube.m", "grid"},
  };
  for (const RefusalCase& c : cases) {
    const RunResult r = gyrant(dir, c.line);
    SCOPED_TRACE(c.line[0] + " " + c.line[1]);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.names), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(exists(dir, "o.ucf"));
  }
}

TEST(InsideNeeded, OpenSurfacesAreRefusedWhereAnInsideIsNeeded) {
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::vector<std::string>> lines = {
      {"-signed_dist", "open.m", "1", "o.img"},
      {"-mask", "open.m", "1", "o.img"},
      {"-signed_dist2", "open.m", "ref.hdr", "o.img"},
      {"-mask2", "open.m", "ref.hdr", "o.img"},
      {"-radial_attribute", "open.m", "o.raw"},
      {"-medial_curve", "open.m", "1", "5", "o.ucf"},
      {"-medial_curve2", "open.m", "1", "5", "100", "o.ucf"},
      {"-volume", "open.m", "1", "o.txt"},
      // an enclosed volume: the signed sum of an open surface moves with the origin
      {"-printvolume", "open.m"},
      {"-store_volume", "open.m", "o.txt"},
      {"-store_vol_diff", "open.m", "cube.m", "o.txt"},
      {"-store_vol_diff", "cube.m", "open.m", "o.txt"},
      {"-equalizevolume", "open.m", "cube.m", "o.m"},
      {"-equalizevolume", "cube.m", "open.m", "o.m"},
  };
  for (const std::vector<std::string>& line : lines) {
    const RunResult r = gyrant(dir, line);
    SCOPED_TRACE(line[0]);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("open.m: not a closed surface (3 boundary edges)\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(exists(dir, "o.img") || exists(dir, "o.raw") || exists(dir, "o.ucf") ||
                 exists(dir, "o.txt") || exists(dir, "o.m"));
  }
  // The area still holds and says the surface is open.
  for (const char* word : {"-printarea"}) {
    const RunResult r = gyrant(dir, {word, "open.m"});
    EXPECT_EQ(r.status, 0) << word << r.out << r.err;
    EXPECT_NE(r.err.find("open.m: not a closed surface (3 boundary edges)\n"), std::string::npos)
        << word << r.err;
    const RunResult closed = gyrant(dir, {word, "cube.m"});
    EXPECT_EQ(closed.err.find("not a closed surface"), std::string::npos) << word << closed.err;
  }
}

// The open grid that -regularsample writes (no poles) measures no volume in
// any volume word, while its closed grid, the same points and the poles,
// measures one in each.
TEST(InsideNeeded, EveryVolumeWordRefusesTheOpenGridAndMeasuresTheClosedOne) {
  TempDir dir;
  writeSphere(dir, "r8.m", 8);
  writeSphere(dir, "c8.m", 8, true);
  struct Case {
    std::vector<std::string> open, closed;
    const char* output;
  };
  const Case cases[] = {
      {{"-printvolume", "r8.m"}, {"-printvolume", "c8.m"}, nullptr},
      {{"-store_volume", "r8.m", "v.txt"}, {"-store_volume", "c8.m", "v.txt"}, "v.txt"},
      {{"-equalizevolume", "c8.m", "r8.m", "o.m"},
       {"-equalizevolume", "c8.m", "c8.m", "o.m"},
       "o.m"},
      {{"-store_vol_diff", "c8.m", "r8.m", "d.txt"},
       {"-store_vol_diff", "c8.m", "c8.m", "d.txt"},
       "d.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open[0]);
    const RunResult open = gyrant(dir, c.open);
    EXPECT_EQ(open.status, 1) << open.out << open.err;
    EXPECT_EQ(open.err,
              "gyrant " + c.open[0] + ": r8.m: not a closed surface (32 boundary edges)\n");
    if (c.output != nullptr) {
      EXPECT_FALSE(exists(dir, c.output));
    }
    const RunResult closed = gyrant(dir, c.closed);
    EXPECT_EQ(closed.status, 0) << closed.out << closed.err;
    if (c.output != nullptr) {
      EXPECT_TRUE(exists(dir, c.output));
    }
  }
}

}  // namespace

}  // namespace insideNeededTest
