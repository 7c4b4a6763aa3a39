// -align_principal puts a mesh in one pose: aligning its output again moves
// nothing beyond the rounding of the written numbers, and a turned copy of
// the input comes out in the same pose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace principalAxesCommandsTest {

using namespace clitest;
using Tessary::Point;

namespace {

std::string sampleText(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with every vertex turned by `angle` about `axis` through the
// origin, then scaled about it.
std::string turned(const std::string& text, double angle, Point axis, double scale = 1.0) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("Vertex ", 0) == 0) {
      std::istringstream fields(line.substr(7));
      int id;
      Point p;
      fields >> id >> p.x >> p.y >> p.z;
      p = p.rotate(angle, axis) * scale;
      line = "Vertex " + std::to_string(id) + " " + number(p.x) + " " + number(p.y) + " " +
             number(p.z);
    }
    out += line + "\n";
  }
  return out;
}

double largestMove(const std::map<int, Point>& a, const std::map<int, Point>& b) {
  EXPECT_EQ(a.size(), b.size());
  double most = 0;
  for (const auto& [id, p] : a) most = std::fmax(most, (p - b.at(id)).norm());
  return most;
}

TEST(AlignPrincipal, AnAlignedMeshComesBackUnchangedWhateverItsFirstPose) {
  // Rounding of the six-digit coordinates of a surface some 40 mm across.
  const double rounding = 2e-3;
  for (const char* name : {"hippocampus_L_2000.m", "amygdala_L_s1.m"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeText(dir, "t.m", sampleText(name));
    writeText(dir, "u.m", turned(sampleText(name), 2.2, Point(0.3, -1, 0.6)));
    ASSERT_EQ(gyrant(dir, {"-align_principal", "t.m", "a.m"}).status, 0);
    ASSERT_EQ(gyrant(dir, {"-align_principal", "a.m", "b.m"}).status, 0);
    ASSERT_EQ(gyrant(dir, {"-align_principal", "u.m", "c.m"}).status, 0);
    const std::map<int, Point> a = vertexPoints(dir, "a.m");
    EXPECT_LT(largestMove(a, vertexPoints(dir, "b.m")), rounding);
    EXPECT_LT(largestMove(a, vertexPoints(dir, "c.m")), rounding);
  }
}

// The third over the second moment of the faces' area along x, y and z
// about the area centroid.
Point marginsOf(const Tessary::Solid& mesh) {
  const Point c = mesh.center_mass();
  Point second(0, 0, 0), third(0, 0, 0);
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const double a = it.value()->area();
    const Point d = it.value()->barycenter() - c;
    for (int k = 0; k < 3; ++k) {
      second[k] += a * d[k] * d[k];
      third[k] += a * d[k] * d[k] * d[k];
    }
  }
  return Point(third.x / second.x, third.y / second.y, third.z / second.z);
}

// The margins it prints are those of the mesh it writes, in the mesh's unit;
// the decimated hippocampus, whose two least decided sides lie 0.31 mm from
// deciding otherwise, where bumps of its mean edge move them by more, is
// said to be at risk, naming -align_rigid, the amygdala (0.42 mm, bumps of
// 0.9 mm) is not; in millimetres and in metres alike.
TEST(AlignPrincipal, PrintsItsMarginsAndSaysWhenNoiseCouldTurnThePose) {
  const std::string key = "margins along x, y, z (third over second moment): ";
  for (const char* name : {"hippocampus_L_2000.m", "amygdala_L_s1.m"}) {
    const bool atRisk = std::string(name) == "hippocampus_L_2000.m";
    Point inMillimetres;
    for (double scale : {1.0, 1e-3}) {
      SCOPED_TRACE(std::string(name) + " scaled by " + std::to_string(scale));
      TempDir dir;
      writeText(dir, "in.m", turned(sampleText(name), 0.0, Point(0, 0, 1), scale));
      const RunResult r = gyrant(dir, {"-align_principal", "in.m", "out.m"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::size_t at = r.out.find(key);
      ASSERT_NE(at, std::string::npos) << r.out;
      Point printed;
      std::istringstream(r.out.substr(at + key.size())) >> printed.x >> printed.y >> printed.z;
      const Point expected = marginsOf(*loadMesh(dir, "out.m"));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(printed[k], expected[k], 1e-3 * scale) << k;
      if (scale == 1.0) inMillimetres = printed;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(printed[k], inMillimetres[k] * scale, 1e-5 * scale) << k;
      if (atRisk) {
        EXPECT_EQ(r.err.rfind("gyrant -align_principal: in.m: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("half round about x"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-align_rigid"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

}  // namespace

}  // namespace principalAxesCommandsTest
