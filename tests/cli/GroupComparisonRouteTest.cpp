// The README's route from subjects' surfaces to a group statistic: its block
// of commands is the one scripts/group_comparison runs, and run on a group
// of subjects that differ from the template by a known bump, it finds the
// bump and flags nothing far from it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/ReadmeBlocks.h"
#include "meshproc/NormalRayDistance.h"

namespace groupComparisonRouteTest {

namespace {

using namespace clitest;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

constexpr double kSigma = 4.0;

double bump(const Point& p, const Point& centre, double height) {
  const Point d = p - centre;
  return height * std::exp(-(d * d) / (2 * kSigma * kSigma));
}

struct Group {
  Point centre;  // of the bump every subject carries
};

// Eight subjects from the template: each carries a 1 mm bump about the same
// vertex and three bumps of 0.3 mm, outward or inward, about vertices drawn
// at random (all of sigma 4 mm, along the normals), and is then turned by a
// random angle about a random axis and shifted by a few millimetres.
Group writeSubjects(const TempDir& dir, const std::string& templateText) {
  Solid base;
  std::istringstream in(templateText);
  EXPECT_TRUE(base.read(in, "template.m"));
  std::vector<Point> points;
  for (AVL::TreeIterator<Vertex> it(base.vertices); !it.end(); ++it)
    points.push_back(it.value()->point);
  // Along the normals the distances are measured along, so that the coarse
  // template's facets, whose own normals turn by tens of degrees from one
  // vertex to the next, move as the surface they stand for would.
  const std::vector<Point> normals = Tessary::surfaceNormals(base, 2 * base.average_edge_length());

  // The bump sits on the lateral face, about its outermost vertex.
  Group group;
  group.centre = points[0];
  for (const Point& p : points)
    if (p.x < group.centre.x) group.centre = p;

  std::mt19937 random(78);
  std::uniform_int_distribution<std::size_t> anyVertex(0, points.size() - 1);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> angle(0.0, M_PI);
  for (int s = 1; s <= 8; ++s) {
    std::vector<Point> centres = {group.centre};
    std::vector<double> heights = {1.0};
    for (int k = 0; k < 3; ++k) {
      centres.push_back(points[anyVertex(random)]);
      heights.push_back(random() % 2 ? 0.3 : -0.3);
    }
    const Point axis(normal(random), normal(random), normal(random));
    const double turn = angle(random);
    const Point shift = Point(normal(random), normal(random), normal(random)) * 5.0;
    Solid subject;
    std::istringstream again(templateText);
    EXPECT_TRUE(subject.read(again, "template.m"));
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(subject.vertices); !it.end(); ++it, ++i) {
      double h = 0.0;
      for (std::size_t k = 0; k < centres.size(); ++k) h += bump(points[i], centres[k], heights[k]);
      it.value()->point = (points[i] + normals[i] * h).rotate(turn, axis) + shift;
    }
    subject.write(pathIn(dir, "subject_" + std::to_string(s) + ".m").c_str());
  }
  return group;
}

TEST(GroupComparisonRoute, TheReadmeBlockIsTheScriptsCommands) {
  const std::string block =
      between(fileText(kRepo + "/README.md"), "## From subjects' surfaces to a group statistic",
              "```sh\n", "```\n");
  const std::string commands =
      between(fileText(kRepo + "/scripts/group_comparison"), "",
              "# --- group comparison (README.md) ---\n", "# --- end of group comparison ---\n");
  ASSERT_NE(block, "");
  ASSERT_NE(commands, "");
  EXPECT_EQ(block, commands);
}

// Eight subjects of a small putamen, each carrying the same bump and bumps
// of its own, in random poses: the mean displacement peaks at the bump with
// its height, and of the vertices farther than three sigmas from it at most
// 0.2 % pass p < 0.001.
TEST(GroupComparisonRoute, FindsTheBumpAndFlagsNothingFarFromIt) {
  TempDir dir;
  const std::string templateText =
      fileText(std::string(TEST_DATA_DIR) + "/sample/putamen_L_1200.m");
  writeText(dir, "template.m", templateText);
  const Group group = writeSubjects(dir, templateText);
  std::string build = GYRANT_BIN;
  build = build.substr(0, build.rfind('/'));
  const RunResult r = gyrant_test::runProgram(
      "/bin/bash", {"bash", kRepo + "/scripts/group_comparison", build, dir.path()}, dir.path(),
      120);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::map<int, Point> grid = vertexPoints(dir, "template.m");
  const std::vector<float> mean = readFloats(dir, "mean.raw");
  const std::vector<float> outward = readFloats(dir, "outward.raw");
  const std::vector<float> inward = readFloats(dir, "inward.raw");
  ASSERT_EQ(grid.size(), 602u);
  ASSERT_EQ(mean.size(), grid.size());
  ASSERT_EQ(outward.size(), grid.size());
  ASSERT_EQ(inward.size(), grid.size());

  std::vector<Point> at;
  for (const auto& v : grid) at.push_back(v.second);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < mean.size(); ++i)
    if (mean[i] > mean[peak]) peak = i;
  EXPECT_NEAR(mean[peak], 1.0, 0.1);
  EXPECT_LT((at[peak] - group.centre).norm(), 1.0);
  EXPECT_EQ(outward[peak], 1.0f);

  int far = 0, passed = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    if ((at[i] - group.centre).norm() <= 3 * kSigma) continue;
    ++far;
    passed += outward[i] != 0.0f || inward[i] != 0.0f;
  }
  EXPECT_GT(far, 300);
  EXPECT_LE(passed, 0.002 * far) << passed << " of " << far;
}

}  // namespace

}  // namespace groupComparisonRouteTest
