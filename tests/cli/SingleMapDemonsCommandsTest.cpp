// End-to-end tests of the single-map demons words on bandwidth-8 maps: a
// smooth map registered to a turned copy of itself for a few iterations.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;
const int kGrid = 4 * kBw * kBw;

double smoothMap(const Point& p) { return p.x + 0.5 * p.z + 0.3 * p.x * p.y; }

// The map at every grid point, then the two poles (z = -1 first).
std::vector<float> mapOnGrid(double turn) {
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Point& p) {
    values.push_back(
        static_cast<float>(smoothMap(Point(c * p.x - s * p.y, s * p.x + c * p.y, p.z))));
  };
  for (int i = 0; i < kGrid; ++i) add(gridPoint(i, kBw));
  add(Point(0, 0, -1));
  add(Point(0, 0, 1));
  return values;
}

void writeMaps(const TempDir& dir) {
  writeFloats(dir, "tar.raw", mapOnGrid(0.0));
  writeFloats(dir, "tmp.raw", mapOnGrid(0.15));
}

std::vector<std::string> demonsArgs(const char* word, const char* iters) {
  return {word, std::to_string(kBw), "0.01", "tar.raw", "tmp.raw", "0.02", iters, "-1", "w.m",
          "f.m"};
}

// The fidelity printed by each progress line, in order.
std::vector<double> fidelities(const std::string& text) {
  std::vector<double> out;
  for (std::size_t at = text.find(" fid \t "); at != std::string::npos;
       at = text.find(" fid \t ", at + 1))
    out.push_back(std::atof(text.c_str() + at + 7));
  return out;
}

TEST(SingleMapDemons, NoIterationLeavesTheClosedSphereAndAZeroField) {
  TempDir dir;
  writeMaps(dir);
  writeSphere(dir, "grid.m", kBw, true);
  const RunResult r = gyrant(dir, demonsArgs("-Demons_VSH", "0"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("fst field norm pre-iters: 0.000000\n"), std::string::npos);
  EXPECT_EQ(r.out.find("in loop"), std::string::npos);
  const auto grid = vertexPoints(dir, "grid.m");
  const auto warped = vertexPoints(dir, "w.m");
  const auto field = vertexPoints(dir, "f.m");
  ASSERT_EQ(warped.size(), static_cast<std::size_t>(kGrid + 2));
  ASSERT_EQ(field.size(), warped.size());
  for (const auto& [id, p] : grid) expectNear(warped.at(id), p, 1e-5);
  for (const auto& [id, u] : field) expectNear(u, Point(0, 0, 0));
}

TEST(SingleMapDemons, EachVariantLowersTheFidelityOfATurnedCopy) {
  for (const char* word : {"-Demons_VSH", "-Demons_spatial"}) {
    for (bool eulerian : {false, true}) {
      SCOPED_TRACE(std::string(word) + (eulerian ? " eulerian symm" : ""));
      TempDir dir;
      writeMaps(dir);
      auto args = demonsArgs(word, "4");
      if (eulerian) {
        args.push_back("-eulerian");
        args.push_back("-symm");
      }
      const RunResult r = gyrant(dir, args);
      ASSERT_EQ(r.status, 0) << r.out;
      const auto fid = fidelities(r.out);
      ASSERT_EQ(fid.size(), 4u) << r.out;
      EXPECT_LT(fid.back(), fid.front());
      EXPECT_NE(r.out.find("in loop 0\t"), std::string::npos);
      const auto field = vertexPoints(dir, "f.m");
      ASSERT_EQ(field.size(), static_cast<std::size_t>(kGrid + 2));
      double largest = 0.0;
      for (const auto& [id, u] : field) largest = std::max(largest, std::sqrt(u * u));
      EXPECT_GT(largest, 0.0);
      EXPECT_LT(largest, 1.0);
      EXPECT_EQ(vertexPoints(dir, "w.m").size(), field.size());
    }
  }
}

TEST(SingleMapDemons, VerboseWordsWriteProgressAndArrowsToFixedFiles) {
  for (const char* word : {"-Demons_VSH_verb", "-Demons_spatial_verb"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeMaps(dir);
    const RunResult r = gyrant(dir, demonsArgs(word, "2"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("in loop"), std::string::npos);
    const std::string log = readText(dir, "vsh_test.txt");
    EXPECT_EQ(fidelities(log).size(), 2u) << log;
    EXPECT_NE(log.find("fst field norm pre-iters"), std::string::npos);
    EXPECT_TRUE(exists(dir, "output_svf.m"));
    EXPECT_TRUE(exists(dir, "f.m"));
  }
}

TEST(SingleMapDemons, APreviousWarpIsTheStartingField) {
  TempDir dir;
  writeMaps(dir);
  writeSphere(dir, "prev.m", kBw, true, [](int, Point p) { return Point(-p.y, p.x, 0.0) * 0.05; });
  auto args = demonsArgs("-Demons_spatial", "0");
  args.push_back("-prev_warp");
  args.push_back("prev.m");
  const RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto prev = vertexPoints(dir, "prev.m");
  const auto field = vertexPoints(dir, "f.m");
  for (int id = 1; id <= kGrid; ++id) expectNear(field.at(id), prev.at(id), 1e-5);
}

TEST(SingleMapDemons, RefusesBadInputsWithoutWritingOutputs) {
  {
    TempDir dir;
    writeMaps(dir);
    writeFloats(dir, "tmp.raw", std::vector<float>(10, 1.0f));
    const RunResult r = gyrant(dir, demonsArgs("-Demons_VSH", "2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("tmp.raw"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "f.m"));
  }
  {
    TempDir dir;
    writeMaps(dir);
    auto args = demonsArgs("-Demons_spatial", "2");
    args[1] = "6";
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unsupported bandwidth 6"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "w.m"));
  }
  {
    TempDir dir;
    writeMaps(dir);
    writeSphere(dir, "prev.m", 4, true);
    auto args = demonsArgs("-Demons_VSH", "1");
    args.push_back("-prev_warp");
    args.push_back("prev.m");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("warp prev.m doesn't match bandwidth 8"), std::string::npos) << r.out;
  }
}

}  // namespace
