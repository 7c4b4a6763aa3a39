// The words that compare a subject's surface with a template's whatever
// their meshes and poses: -align_rigid and -store_att_ray_disp.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace surfaceComparisonCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

std::string sampleText(const std::string& name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample moved rigidly: turned by 2.5 radians about (1, -2, 0.5), then
// shifted.
void writeMoved(const TempDir& dir, const std::string& name, const std::string& text) {
  Tessary::Solid mesh;
  std::istringstream in(text);
  ASSERT_TRUE(mesh.read(in, name.c_str()));
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->point = it.value()->point.rotate(2.5, Point(1, -2, 0.5)) + Point(12, -7, 30);
  mesh.write(pathIn(dir, name).c_str());
}

// A moved copy is put back where it came from, and the matrix written is the
// motion: -transform with it moves the copy to the same place.
TEST(AlignRigid, PutsAMovedCopyBackAndWritesTheMotionAsAMatrix) {
  TempDir dir;
  const std::string text = sampleText("putamen_L_1200.m");
  writeText(dir, "standard.m", text);
  writeMoved(dir, "moved.m", text);
  const RunResult r = gyrant(dir, {"-align_rigid", "standard.m", "moved.m", "back.m", "m.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("rotation = "), std::string::npos) << r.out;
  const std::map<int, Point> standard = vertexPoints(dir, "standard.m");
  const std::map<int, Point> back = vertexPoints(dir, "back.m");
  ASSERT_EQ(back.size(), standard.size());
  // The copy was written with six significant digits.
  for (const auto& v : standard) expectNear(back.at(v.first), v.second, 1e-3);

  ASSERT_EQ(gyrant(dir, {"-transform", "moved.m", "m.txt", "again.m"}).status, 0);
  // -transform works in single precision, and both meshes are written with
  // six significant digits: a coordinate near a rounding boundary may end
  // one unit of the last digit (1e-4 below 100) apart in the two.
  for (const auto& v : vertexPoints(dir, "again.m")) expectNear(v.second, back.at(v.first), 1.5e-4);
}

// A surface lies nowhere from itself; a template inside an icosahedron
// twice its size about the same centre reads 1 at each vertex (its normal,
// radial by symmetry, meets the big one's corner), and the big one against
// the small one -1, in vertex id order.
TEST(StoreAttRayDisp, MeasuresAlongTheNormalToTheWallFacingTheSameWay) {
  TempDir dir;
  writeText(dir, "s.m", sampleText("putamen_L_1200.m"));
  writeText(dir, "small.m", icosahedronText(1.0, Point(3, -1, 2)));
  writeText(dir, "big.m", icosahedronText(2.0, Point(3, -1, 2)));
  struct Case {
    const char* from;
    const char* to;
    std::size_t count;
    double expected;
  };
  const std::vector<Case> cases = {{"s.m", "s.m", vertexPoints(dir, "s.m").size(), 0.0},
                                   {"small.m", "big.m", 12, 1.0},
                                   {"big.m", "small.m", 12, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const RunResult r = gyrant(dir, {"-store_att_ray_disp", c.from, c.to, "d.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<float> d = readFloats(dir, "d.raw");
    ASSERT_EQ(d.size(), c.count);
    for (float v : d) EXPECT_NEAR(v, c.expected, 1e-6);
  }
}

// A mesh without triangles of any area gives neither a fit nor normals: the
// words refuse it naming the file, and write nothing.
TEST(SurfaceComparison, RefusesAMeshWithoutArea) {
  struct Case {
    std::vector<std::string> line;
    std::string message;
  };
  const std::string flat = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 2 0 0\nFace 1 1 2 3\n";
  const std::vector<Case> cases = {
      {{"-align_rigid", "points.m", "s.m", "out.m"},
       "gyrant -align_rigid: points.m: 2 vertices and no face; file refused\n"},
      {{"-align_rigid", "s.m", "flat.m", "out.m", "m.txt"},
       "gyrant -align_rigid: flat.m has faces of no area only\n"},
      {{"-store_att_ray_disp", "flat.m", "s.m", "out.raw"},
       "gyrant -store_att_ray_disp: flat.m has faces of no area only\n"},
      {{"-store_att_ray_disp", "s.m", "points.m", "out.raw"},
       "gyrant -store_att_ray_disp: points.m: 2 vertices and no face; file refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line[0] + " " + c.line[1] + " " + c.line[2]);
    TempDir dir;
    writeText(dir, "s.m", sampleText("putamen_L_1200.m"));
    writeText(dir, "points.m", "Vertex 1 0 0 0\nVertex 2 1 0 0\n");
    writeText(dir, "flat.m", flat);
    const RunResult r = gyrant(dir, c.line);
    EXPECT_EQ(r.status, 1);
    // After the reader's note of the vertices no face uses, if any.
    ASSERT_GE(r.err.size(), c.message.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message);
    EXPECT_FALSE(exists(dir, "out.m") || exists(dir, "out.raw") || exists(dir, "m.txt"));
  }
}

}  // namespace

}  // namespace surfaceComparisonCommandsTest
