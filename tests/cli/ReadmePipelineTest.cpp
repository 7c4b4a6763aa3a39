// The README's walk through the main pipeline: its block of commands is the
// one scripts/pipeline runs, and that script, run on the bundled sample,
// goes through every step and writes what the README says each writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/ReadmeBlocks.h"
#include "cli/SphereFixtures.h"

namespace readmePipelineTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The mean difference of the points' distances from the centre, vertex by
// vertex.
double meanRadiusGap(const std::map<int, Point>& a, const std::map<int, Point>& b,
                     const Point& centre) {
  double sum = 0.0;
  for (const auto& v : a)
    sum += std::fabs((v.second - centre).norm() - (b.at(v.first) - centre).norm());
  return sum / static_cast<double>(a.size());
}

// The "fid" values of the demons' progress lines, in order.
std::vector<double> fidelities(const std::string& out) {
  std::vector<double> values;
  for (std::size_t at = out.find(" fid \t "); at != std::string::npos;
       at = out.find(" fid \t ", at + 1))
    values.push_back(std::atof(out.c_str() + at + 7));
  return values;
}

TEST(ReadmePipeline, TheReadmeBlockIsTheScriptsCommands) {
  const std::string readme = fileText(kRepo + "/README.md");
  const std::string script = fileText(kRepo + "/scripts/pipeline");
  const std::string block =
      between(readme, "## From a surface to a registration", "```sh\n", "```\n");
  const std::string commands =
      between(script, "", "# --- pipeline (README.md) ---\n", "# --- end of pipeline ---\n");
  ASSERT_NE(block, "");
  ASSERT_NE(commands, "");
  EXPECT_EQ(block, commands);
}

TEST(ReadmePipeline, RunsOnTheSampleAndEachStepWritesWhatTheReadmeSays) {
  TempDir dir;
  std::string bin = GYRANT_BIN;
  bin = bin.substr(0, bin.rfind('/'));
  const RunResult r = gyrant_test::runProgram(
      "/bin/bash", {"bash", kRepo + "/scripts/pipeline", bin, dir.path()}, dir.path(), 900);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const int bw = 16, grid = 4 * bw * bw;
  // The map in the positions: every vertex on the unit sphere.
  for (const auto& v : vertexPoints(dir, "sphere.m")) EXPECT_NEAR(v.second.norm(), 1.0, 1e-5);
  const std::map<std::string, int> vertexCounts = {
      {"surface.m", 258},    {"sampled.m", grid},    {"shape.m", grid + 2},
      {"shape_fst.m", grid}, {"shape_low.m", grid},  {"shape_smooth.m", grid + 2},
      {"aligned.m", grid},   {"warped.m", grid + 2}, {"field.m", grid + 2}};
  for (const auto& c : vertexCounts) EXPECT_EQ(counts(dir, c.first).vertices, c.second) << c.first;
  EXPECT_EQ(readFloats(dir, "target.raw").size(), static_cast<std::size_t>(grid + 2));
  EXPECT_EQ(readFloats(dir, "template.raw").size(), static_cast<std::size_t>(grid + 2));

  // The sampling follows the surface: the closed grid encloses nearly the
  // surface's volume.
  const auto surface = loadMesh(dir, "surface.m");
  const auto shape = loadMesh(dir, "shape.m");
  EXPECT_NEAR(shape->volume(), surface->volume(), 0.05 * surface->volume());

  // The correlation undoes the turn of the second map (one radian about z):
  // the aligned grid lies near the first, nearer than the turned one. The
  // sample is symmetric under a half turn, and the progressive map, one map
  // of the surface, keeps that symmetry: the half turn matches as well as
  // no turn, so the aligned grid is compared with the first by what the
  // correlation matches, each point's distance from the centre.
  const std::map<int, Point> first = vertexPoints(dir, "sampled.m");
  Point centre;
  for (const auto& v : first) centre += v.second;
  centre = centre / static_cast<double>(first.size());
  const double turned = meanRadiusGap(first, vertexPoints(dir, "sampled2.m"), centre);
  const double aligned = meanRadiusGap(first, vertexPoints(dir, "aligned.m"), centre);
  EXPECT_LT(aligned, 0.1 * turned) << aligned << " against " << turned;
  double alpha = 0, beta = 1, gamma = 0;
  ASSERT_EQ(std::sscanf(readText(dir, "angles.txt").c_str(), "%lf %lf %lf", &alpha, &beta, &gamma),
            3);
  // A turn about z (beta 0) by minus one radian, or that turn and the half
  // turn about an axis across z (beta pi) that the sample's symmetry allows.
  if (std::fabs(beta) < 1e-9)
    EXPECT_NEAR(std::remainder(alpha + gamma + 1.0, 2 * M_PI), 0.0, 0.05);
  else
    EXPECT_NEAR(beta, M_PI, 1e-5);

  // The registration undoes the template's turn of 10 degrees about z: the
  // warped grid is the grid turned back by about as much, and the mismatch
  // of the two maps falls to a small part of what it was.
  const std::vector<double> fid = fidelities(r.out);
  ASSERT_GE(fid.size(), 2u) << r.out;
  EXPECT_LT(fid.back(), 0.02 * fid.front());
  std::vector<double> turns;
  for (const auto& [id, w] : vertexPoints(dir, "warped.m")) {
    if (id > grid) continue;
    const Point p = gridPoint(id - 1, bw);
    if (std::fabs(p.z) > 0.7) continue;
    turns.push_back(std::remainder(std::atan2(w.y, w.x) - std::atan2(p.y, p.x), 2 * M_PI));
  }
  ASSERT_FALSE(turns.empty());
  std::sort(turns.begin(), turns.end());
  const double median = turns[turns.size() / 2] * 180 / M_PI;
  EXPECT_NEAR(median, -10.0, 1.0);
}

}  // namespace

}  // namespace readmePipelineTest
