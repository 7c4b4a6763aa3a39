// The edge-weighted average of corresponding meshes in an image whose
// intensity is a ramp along x: its gradient magnitude is the same
// everywhere, so every normal line inside the grid weighs the same, and a
// line leaving the grid weighs nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "curves/EdgeWeightedAverage.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"

namespace edgeWeightedAverageTest {

namespace {

using Tessary::EdgeWeightedAverageSettings;
using Tessary::Point;
using Tessary::Solid;

std::vector<Point> tetraAt(Point c) {
  return {c + Point(1, 1, 1), c + Point(1, -1, -1), c + Point(-1, 1, -1), c + Point(-1, -1, 1)};
}

void writeTetra(const std::string& name, Point c) {
  std::string text;
  const std::vector<Point> p = tetraAt(c);
  for (int i = 0; i < 4; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "Vertex %d %.17g %.17g %.17g\n", i + 1, p[i].x, p[i].y,
                  p[i].z);
    text += line;
  }
  text += "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";
  support::writeFile(name, text);
}

std::vector<float> readFloats(const std::string& name) {
  const std::string bytes = support::readFile(name);
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

struct Averaged {
  std::unique_ptr<Solid> result = std::make_unique<Solid>();
  std::string printed;
};

// Voxels 0 .. 17 of size 1 on each axis, intensity 15 x: already 0 .. 255,
// so the scaled image and its gradient (15) are exact. The result mesh is
// read from the second input, as the command does.
Averaged average(bool soft, Point first, Point second) {
  Tessary::floatArray3D ramp(18, 18, 18);
  for (long i = 0; i < 18; ++i)
    for (long j = 0; j < 18; ++j)
      for (long k = 0; k < 18; ++k) ramp(i, j, k) = static_cast<float>(15 * i);
  Tessary::Grid3D grid;
  grid.m = grid.n = grid.p = 18;
  grid.dx = grid.dy = grid.dz = 1;
  Tessary::FileIO_3D::write_bin_double(ramp, "ramp.img", "ramp.hdr", &grid);
  writeTetra("a.m", first);
  writeTetra("b.m", second);
  Averaged run;
  run.printed = support::capturedStdout([&] {
    Tessary::Grid3D read;
    Tessary::floatArray3D image =
        Tessary::INIT_img3D::read_img(Tessary::header("ramp.img"), "ramp.img", &read, false);
    EdgeWeightedAverageSettings settings;
    settings.inputs = {"a.m", "b.m"};
    settings.soft = soft;
    settings.resultPath = "b.m";
    Tessary::edgeWeightedAverage(image, read, *run.result, settings);
  });
  return run;
}

void expectTetraAt(const Solid& got, Point c) {
  const std::vector<Point> want = tetraAt(c);
  ASSERT_EQ(got.numVertices(), 4);
  for (int id = 1; id <= 4; ++id)
    EXPECT_NEAR((got.idVertex(id)->point - want[id - 1]).norm(), 0.0, 1e-4) << id;
}

TEST(EdgeWeightedAverage, EqualWeightsAverageOrVoteForTheFirst) {
  support::InTempDir here;
  // Both inside, normal lines (5 voxels) too, two voxels apart: equal
  // weights. Soft averaging gives the midpoint, the vote goes to the first
  // input.
  Averaged soft = average(true, {7.5, 8.5, 8.5}, {9.5, 8.5, 8.5});
  EXPECT_NE(soft.printed.find("N = 2\n"), std::string::npos) << soft.printed;
  expectTetraAt(*soft.result, {8.5, 8.5, 8.5});
  ASSERT_EQ(readFloats("Edge_wt2.raw").size(), 4u);
  for (float w : readFloats("Edge_wt2.raw")) EXPECT_NEAR(w, 0.5f, 1e-6);
  Averaged vote = average(false, {7.5, 8.5, 8.5}, {9.5, 8.5, 8.5});
  expectTetraAt(*vote.result, {7.5, 8.5, 8.5});
  EXPECT_EQ(readFloats("Edge_wt2.raw"), std::vector<float>(4, 1.0f));
  EXPECT_EQ(readFloats("Edge_wt3.raw"), std::vector<float>(4, 0.0f));
  EXPECT_EQ(support::readFile("Edge_wt1.raw"), "");
}

TEST(EdgeWeightedAverage, LinesLeavingTheGridWeighNothing) {
  support::InTempDir here;
  // The second input lies outside the image: its lines have no weight, so
  // the first input takes every vertex under both rules.
  for (bool soft : {false, true}) {
    SCOPED_TRACE(soft ? "soft" : "vote");
    expectTetraAt(*average(soft, {8.5, 8.5, 8.5}, {100, 100, 100}).result, {8.5, 8.5, 8.5});
    EXPECT_EQ(readFloats("Edge_wt3.raw"), std::vector<float>(4, 0.0f));
  }
  // Both outside: every total is 0 and the result keeps the position of the
  // mesh it is read from.
  for (bool soft : {false, true}) {
    SCOPED_TRACE(soft ? "soft" : "vote");
    Averaged run = average(soft, {-50, 0, 0}, {100, 100, 100});
    expectTetraAt(*run.result, {100, 100, 100});
    EXPECT_EQ(run.printed.find("total_weight[0] = 0\n") != std::string::npos, soft) << run.printed;
    EXPECT_EQ(run.printed.find("nan"), std::string::npos);
  }
}

}  // namespace

}  // namespace edgeWeightedAverageTest
