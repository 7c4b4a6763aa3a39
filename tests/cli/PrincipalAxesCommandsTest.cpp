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

// The text with every vertex turned by `angle` about `axis` through the origin.
std::string turned(const std::string& text, double angle, Point axis) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("Vertex ", 0) == 0) {
      std::istringstream fields(line.substr(7));
      int id;
      Point p;
      fields >> id >> p.x >> p.y >> p.z;
      p = p.rotate(angle, axis);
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

}  // namespace

}  // namespace principalAxesCommandsTest
