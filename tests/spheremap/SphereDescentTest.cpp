// The plain descent of the per-triangle spherical energy on an ellipsoid:
// the result lies on the unit sphere with no face turned over, the energy
// has fallen by the hundredth iteration, and the round structure (progress
// every hundred iterations, a second round, no iteration at all) holds.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "MapFixtures.h"
#include "spheremap/MapChecks.h"
#include "spheremap/SphereDescent.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace sphereDescentTest {

namespace {

using namespace spheremapTest;
using Tessary::SphereDescentSettings;
using Tessary::Vertex;

// Changes the mesh in place and returns what the descent printed, which is the tests' only view of
// its iterations.
std::string descend(Solid& mesh, const SphereDescentSettings& settings) {
  return support::capturedStdout([&] { Tessary::sphereDescent(mesh, settings); });
}

// Counts the lines that begin with `start`: rfind from position 0 can match only there, so
// "cur_sd_ratio = " is not counted as "ratio = ".
int lineCount(const std::string& text, const std::string& start) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0) ++n;
  return n;
}

void expectOnTheUnitSphere(const Solid& mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-5) << it.value()->id;
}

TEST(SphereDescent, EndsOnTheSphereWithLowerEnergyAndNoTurnedFace) {
  auto mesh = ellipsoid(5, 50.0, 60.0, 40.0);
  SphereDescentSettings settings;
  settings.maxIters = 250;
  const std::string out = descend(*mesh, settings);
  EXPECT_EQ(out.rfind("in Initialize\ndoing edge atts\ncur_sd_ratio = ", 0), 0u)
      << out.substr(0, 200);
  // With a limit of 250, reports can fall at iterations 0, 100 and 200. The first two are certain,
  // the third depends on when the descent stops, hence two or three.
  EXPECT_EQ(lineCount(out, "ratio = "), lineCount(out, "dirichlet = "));
  EXPECT_GE(lineCount(out, "ratio = "), 2);
  EXPECT_LE(lineCount(out, "ratio = "), 3);
  // The energy printed at iterations 0 and 100.
  double f0 = 0, f100 = 0;
  // If the first search finds nothing, at0 + 1 wraps to 0 and the second finds nothing either, so
  // the one assertion below covers both.
  const std::size_t at0 = out.find("ff = "), at100 = out.find("ff = ", at0 + 1);
  ASSERT_NE(at100, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + at0, "ff = %lf, iter 0", &f0), 1);
  ASSERT_EQ(std::sscanf(out.c_str() + at100, "ff = %lf, iter 100", &f100), 1);
  EXPECT_LT(f100, f0);
  // The loop tests for its end only after iteration 100.
  int iterations = -1;
  // Searching from size - 2 skips the newline that ends the text and finds the one before the last
  // line, which holds the iteration count.
  const std::size_t last = out.rfind('\n', out.size() - 2);
  ASSERT_EQ(std::sscanf(out.c_str() + last + 1, "%d iterations", &iterations), 1) << out;
  EXPECT_GT(iterations, 101);
  EXPECT_LE(iterations, 250);
  expectOnTheUnitSphere(*mesh);
  EXPECT_EQ(Tessary::turnedOverFaces(*mesh), 0);
}

TEST(SphereDescent, NoIterationLeavesTheStartMapAndASecondRoundRunsOnce) {
  auto star = ellipsoid(4, 50.0, 60.0, 40.0);
  SphereDescentSettings none;
  // The loop body never runs, so no progress is printed, yet the vertices must already lie on the
  // unit sphere: the start map alone puts them there.
  none.maxIters = 0;
  const std::string out = descend(*star, none);
  // The leading newline keeps a count such as 10 or 100 from matching.
  EXPECT_NE(out.find("\n0 iterations\n"), std::string::npos);
  EXPECT_EQ(lineCount(out, "ratio = "), 0);
  expectOnTheUnitSphere(*star);

  auto two = ellipsoid(4, 50.0, 60.0, 40.0);
  SphereDescentSettings second;
  second.maxIters = 150;
  second.secondRound = true;
  second.secondDirichletWeight = 1.0;
  second.secondStepRatio = 0.01;
  const std::string twice = descend(*two, second);
  // Each search resumes one character past the last hit, so every announcement is counted; a
  // second round that started another would give more than one.
  std::size_t rounds = 0;
  for (std::size_t at = twice.find(" iterations, starting second round\n"); at != std::string::npos;
       at = twice.find(" iterations, starting second round\n", at + 1))
    ++rounds;
  EXPECT_EQ(rounds, 1u);
  expectOnTheUnitSphere(*two);
}

TEST(SphereDescent, AnInitSphereGivesTheStartingPositions) {
  auto mesh = ellipsoid(4, 50.0, 60.0, 40.0);
  auto start = regularSphere(4, true);
  const std::string path = support::tempPath("start.m");
  start->write(path.c_str());
  Solid init;
  // The start map goes through a file and back, so the comparison below allows for rounding.
  // Vertices are paired by id, not by traversal order.
  ASSERT_TRUE(init.read(path.c_str()));
  SphereDescentSettings settings;
  settings.maxIters = 0;
  settings.init = &init;
  settings.initPath = path.c_str();
  descend(*mesh, settings);
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    EXPECT_NEAR((it.value()->point - start->idVertex(it.value()->id)->point).norm(), 0.0, 1e-5);
}

TEST(SphereDescentDeathTest, AnInitSphereWithoutAVertexEndsTheRunNamingBoth) {
  auto mesh = ellipsoid(4, 50.0, 60.0, 40.0);
  // Without its poles the bandwidth-4 sphere has 4 * 4^2 = 64 vertices, so id 65, the first pole
  // of the closed numbering, is the one reported.
  auto open = regularSphere(4, false);
  const std::string path = support::tempPath("open.m");
  open->write(path.c_str());
  Solid init;
  ASSERT_TRUE(init.read(path.c_str()));
  SphereDescentSettings settings;
  settings.maxIters = 0;
  settings.init = &init;
  settings.initPath = path.c_str();
  // No such file is created here; the name only has to appear in the message.
  settings.inputPath = "in.m";
  const std::string printed = support::stdoutFile();
  // The statement runs in a child process that sends its stderr to a file, so the matcher here is
  // empty and the parent reads the message from that file. A failed redirection aborts, which is
  // not an exit with code 1 and so fails the test.
  EXPECT_EXIT(
      {
        if (!std::freopen(printed.c_str(), "w", stderr)) std::abort();
        Tessary::sphereDescent(*mesh, settings);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string text = support::readFile(printed);
  const std::string want = "vertex 65 of in.m has no partner in " + path + "\n";
  // Guards the unsigned subtraction below, which would wrap for a shorter text. Only the tail is
  // compared, since other output may come before the message.
  ASSERT_GE(text.size(), want.size());
  EXPECT_EQ(text.substr(text.size() - want.size()), want);
  std::remove(printed.c_str());
}

}  // namespace

}  // namespace sphereDescentTest
