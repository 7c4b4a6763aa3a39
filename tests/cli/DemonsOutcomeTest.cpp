// End-to-end tests of how the demons words end: a run that keeps no step and
// a warp that turns faces over are no registration (status 1, nothing
// written), the spatial warp keeps its points on the unit sphere, and the
// two outputs and the last energy told are one state, the kept one. The
// maps are a sharp step across the sphere and a turned copy of it, on the
// bandwidth-8 grid, where a large step overshoots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "spheremap/BrumeRoutines.h"

namespace demonsOutcomeTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;
const int kGrid = 4 * kBw * kBw;

// A step of width about 1/8 across the plane x = 0.3, turned about z; on the
// grid, then the two poles (z = -1 first).
std::vector<float> stepMap(double turn) {
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Point& p) {
    values.push_back(static_cast<float>(std::tanh(8.0 * (c * p.x - s * p.y - 0.3))));
  };
  for (int i = 0; i < kGrid; ++i) add(gridPoint(i, kBw));
  add(Point(0, 0, -1));
  add(Point(0, 0, 1));
  return values;
}

void writeMaps(const TempDir& dir) {
  writeFloats(dir, "tar.raw", stepMap(0.0));
  writeFloats(dir, "tmp.raw", stepMap(0.15));
}

std::vector<std::string> demonsArgs(const std::string& word, const char* step) {
  return {word, std::to_string(kBw), "0.01", "tar.raw", "tmp.raw", step, "5", "0", "w.m", "f.m"};
}

const char* const kNoStep = "spherical demons: no step was accepted (";

// Too long a step: the first one overshoots (a field vector past the unit
// ball, a turn past pi/2) or raises the energy, so the run would hand on its
// starting field, the identity, as if registered. A map against itself
// starts matched and needs no step: that run still ends well.
TEST(DemonsOutcome, ARunThatKeepsNoStepEndsWithStatus1AndWritesNothing) {
  for (const char* word : {"-Demons_VSH", "-Demons_spatial", "-Demons_VSH2", "-Demons_spatial2",
                           "-Demons_spatial_verb"}) {
    SCOPED_TRACE(word);
    {
      TempDir dir;
      writeMaps(dir);
      const RunResult r = gyrant(dir, demonsArgs(word, "0.5"));
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(kNoStep), std::string::npos) << r.out << r.err;
      EXPECT_FALSE(exists(dir, "w.m"));
      EXPECT_FALSE(exists(dir, "f.m"));
    }
    {
      TempDir dir;
      writeFloats(dir, "tar.raw", stepMap(0.0));
      writeFloats(dir, "tmp.raw", stepMap(0.0));
      const RunResult r = gyrant(dir, demonsArgs(word, "0.5"));
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(exists(dir, "f.m"));
    }
  }
}

// The arcsin convention moves grid point p by a tangent vector u to
// sqrt(1 - |u|^2) p + u, on the sphere only while u is tangent at p; the
// spatial update must keep it so.
TEST(DemonsOutcome, TheSpatialWarpKeepsItsPointsOnTheUnitSphere) {
  TempDir dir;
  writeMaps(dir);
  const RunResult r = gyrant(dir, demonsArgs("-Demons_spatial", "0.02"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto warped = vertexPoints(dir, "w.m");
  const auto field = vertexPoints(dir, "f.m");
  double largest = 0.0;
  for (int id = 1; id <= kGrid; ++id) {
    const Point p = gridPoint(id - 1, kBw);
    const Point w = warped.at(id), u = field.at(id);
    EXPECT_NEAR(std::sqrt(w * w), 1.0, 1e-5) << id;
    EXPECT_NEAR(u * p, 0.0, 1e-5) << id;
    largest = std::max(largest, std::sqrt(u * u));
  }
  // The warp is no identity.
  EXPECT_GT(largest, 0.05);
}

// Steps the energy accepts can still fold the warp; a folded warp is no
// registration, as a folded spherical map is none.
TEST(DemonsOutcome, AWarpThatTurnsFacesOverEndsWithStatus1) {
  const std::regex told("spherical demons: the warp turns [1-9][0-9]* of 512 faces over\n");
  for (const char* word : {"-Demons_VSH", "-Demons_spatial2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeMaps(dir);
    const RunResult r = gyrant(dir, demonsArgs(word, "0.1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.err, told)) << r.out;
    EXPECT_FALSE(exists(dir, "w.m"));
    EXPECT_FALSE(exists(dir, "f.m"));
  }
}

// The "fid" values of the progress lines, in order.
std::vector<double> fidelities(const std::string& log) {
  std::vector<double> values;
  const std::regex line("iter \t[0-9]+\t fid \t ([-0-9.]+)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it)
    values.push_back(std::stod((*it)[1].str()));
  return values;
}

// The single-map words' energy of a warp: the target read where the warp
// takes each grid point, against the template there, weighted by the
// point's sin(theta), as the words measure it.
double lagrangianEnergy(const std::map<int, Point>& warped, std::vector<float> target,
                        const std::vector<float>& templ) {
  double E = 0.0;
  for (int i = 0; i < kGrid; ++i) {
    const Point w = warped.at(i + 1);
    const float D =
        Tessary::BrumeRoutines::sphere_interpolate(target.data(), w.phi(), w.theta(), kBw, true) -
        templ[static_cast<std::size_t>(i)];
    E += static_cast<double>(D) * D * std::sin(gridPoint(i, kBw).theta());
  }
  return E;
}

// Runs whose last iteration raises the energy after steps that lowered it
// (the iteration stops there, toler 0): the kept state is the one before.
// Its field, applied to the grid in the arcsin convention, gives the written
// warped sphere; and the last energy told is the written warp's, the lowest
// told.
TEST(DemonsOutcome, BothOutputsAndTheLastEnergyToldAreTheKeptState) {
  struct Case {
    const char* word;
    const char* sigma;
    const char* step;
    bool singleMap;  // energy measured where the warp takes the grid
  };
  const std::vector<Case> cases = {
      {"-Demons_VSH", "0.01", "0.08", true},      {"-Demons_spatial", "0.01", "0.05", true},
      {"-Demons_VSH_verb", "0.01", "0.08", true}, {"-Demons_spatial_verb", "0.01", "0.05", true},
      {"-Demons_VSH2", "1", "0.3", false},        {"-Demons_spatial2", "1", "0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeMaps(dir);
    std::vector<std::string> args = demonsArgs(c.word, c.step);
    args[2] = c.sigma;
    args[6] = "30";
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const bool verbose = std::string(c.word).find("_verb") != std::string::npos;
    const std::vector<double> told = fidelities(verbose ? readText(dir, "vsh_test.txt") : r.out);
    ASSERT_GE(told.size(), 3u);
    const double lowest = *std::min_element(told.begin(), told.end());
    // The fixture's run does raise the energy at its end.
    EXPECT_GT(told[told.size() - 2], lowest);
    EXPECT_EQ(told.back(), lowest);

    const auto warped = vertexPoints(dir, "w.m");
    const auto field = vertexPoints(dir, "f.m");
    double apart = 0.0;
    for (int i = 0; i < kGrid; ++i) {
      const Point p = gridPoint(i, kBw), u = field.at(i + 1), w = warped.at(i + 1);
      const Point moved = p * std::sqrt(1.0 - u * u) + u;
      apart = std::max(apart, (moved - w).norm());
    }
    EXPECT_LT(apart, 2e-5);
    if (c.singleMap) {
      EXPECT_NEAR(lagrangianEnergy(warped, stepMap(0.0), stepMap(0.15)), told.back(), 1e-5);
    }
  }
}

}  // namespace

}  // namespace demonsOutcomeTest
