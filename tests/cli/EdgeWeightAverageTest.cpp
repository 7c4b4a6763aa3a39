// End-to-end tests of the edge-weighted average of corresponding meshes, in
// an image whose intensity is a ramp along x: its gradient magnitude is the
// same everywhere, so every normal line inside the grid weighs the same.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace edgeWeightAverageTest {

namespace {

using namespace clitest;
using Tessary::Point;

const std::vector<Corners> kTetraFaces = {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}};

std::vector<Point> tetraAt(Point c) {
  return {c + Point(1, 1, 1), c + Point(1, -1, -1), c + Point(-1, 1, -1), c + Point(-1, -1, 1)};
}

// Voxels 0 .. 17 of size 1 on each axis, intensity 15 x: already 0 .. 255,
// so the scaled image and its gradient (15) are exact.
void writeRamp(const TempDir& dir) {
  writeImage(dir, "ramp.img", {18, 18, 18}, {1, 1, 1},
             [](long i, long, long) { return 15.0 * static_cast<double>(i); });
}

struct Inputs {
  Point first, second;
};

std::map<int, Point> average(const TempDir& dir, const char* word, const Inputs& in,
                             RunResult* result = nullptr) {
  writeText(dir, "a.m", meshText(tetraAt(in.first), kTetraFaces));
  writeText(dir, "b.m", meshText(tetraAt(in.second), kTetraFaces));
  const RunResult r = gyrant(dir, {word, "ramp.img", "a.m", "b.m", "mean.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("N = 2\n"), std::string::npos);
  if (result != nullptr) *result = r;
  return vertexPoints(dir, "mean.m");
}

void expectTetraAt(const std::map<int, Point>& got, Point c) {
  const std::vector<Point> want = tetraAt(c);
  ASSERT_EQ(got.size(), 4u);
  for (int id = 1; id <= 4; ++id) expectNear(got.at(id), want[id - 1], 1e-4);
}

TEST(AverageEdgeWeight, EqualWeightsAverageOrVoteForTheFirst) {
  TempDir dir;
  writeRamp(dir);
  // Both inside, normal lines (5 voxels) too, two voxels apart: equal
  // weights. Soft averaging gives the midpoint, the vote goes to the first
  // input.
  const Inputs inside{{7.5, 8.5, 8.5}, {9.5, 8.5, 8.5}};
  expectTetraAt(average(dir, "-average_edge_weight2", inside), {8.5, 8.5, 8.5});
  EXPECT_EQ(readFloats(dir, "Edge_wt2.raw").size(), 4u);
  for (float w : readFloats(dir, "Edge_wt2.raw")) EXPECT_NEAR(w, 0.5f, 1e-6);
  expectTetraAt(average(dir, "-average_edge_weight", inside), {7.5, 8.5, 8.5});
  EXPECT_EQ(readFloats(dir, "Edge_wt2.raw"), std::vector<float>(4, 1.0f));
  EXPECT_EQ(readFloats(dir, "Edge_wt3.raw"), std::vector<float>(4, 0.0f));
  EXPECT_FALSE(exists(dir, "Edge_wt1.raw"));
}

TEST(AverageEdgeWeight, Refusals) {
  TempDir dir;
  writeRamp(dir);
  writeText(dir, "a.m", meshText(tetraAt({10, 10, 10}), kTetraFaces));
  writeText(dir, "c.m", cubeText(1.0, {10, 10, 10}));
  RunResult r = gyrant(dir, {"-average_edge_weight", "ramp.img", "a.m", "mean.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -average_edge_weight [target image].img [input 1].m ... "
            "[input N].m [output].m\n\n-average_edge_weight -- smooth voting\n"
            "-average_edge_weight2 -- soft averaging\n");
  // An input whose vertices do not match the others' is named, with both
  // counts.
  r = gyrant(dir, {"-average_edge_weight2", "ramp.img", "c.m", "a.m", "mean.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("argument 2 (input mesh) 'c.m' has 8 vertices and argument 3 (input mesh) "
                       "'a.m' 4: meshes compared vertex by vertex must share their vertex ids and "
                       "faces\n"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_FALSE(exists(dir, "mean.m"));
}

}  // namespace

}  // namespace edgeWeightAverageTest
