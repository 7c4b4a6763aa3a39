// End-to-end tests of the single-map demons words on bandwidth-8 maps: a
// smooth map registered to a turned copy of itself for a few iterations. The
// iteration itself is tested in tests/registration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace singleMapDemonsCommandsTest {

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

TEST(SingleMapDemons, EachWordRegistersATurnedCopyAndWritesBothMeshes) {
  struct Case {
    const char* word;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"-Demons_VSH", {}},
                        {"-Demons_spatial", {"-demon_iters", "2", "-eulerian", "-symm"}},
                        {"-Demons_VSH", {"-sigma_v", "0.01", "-max_dp", "0.001", "-symm"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + std::string(" ") + std::to_string(c.options.size()));
    TempDir dir;
    writeMaps(dir);
    auto args = demonsArgs(c.word, "3");
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("fst field norm pre-iters: 0.000000\n"), std::string::npos);
    EXPECT_NE(r.out.find("in loop 0\t"), std::string::npos);
    // One line per iteration and one for where the last step led.
    EXPECT_EQ(fidelities(r.out).size(), 4u) << r.out;
    EXPECT_EQ(vertexPoints(dir, "w.m").size(), static_cast<std::size_t>(kGrid + 2));
    EXPECT_EQ(vertexPoints(dir, "f.m").size(), static_cast<std::size_t>(kGrid + 2));
    EXPECT_FALSE(exists(dir, "vsh_test.txt"));
  }
}

// Each option reaches the registration: the last of a repeated option
// counts, flags commute, and each setting changes the warp where it applies.
TEST(SingleMapDemons, EachOptionReachesTheRegistration) {
  const std::vector<OptionPair> pairs = {
      {{"-max_dp", "0.001", "-max_dp", "1"}, {"-max_dp", "1"}, true},
      {{"-symm", "-eulerian"}, {"-eulerian", "-symm"}, true},
      {{}, {"-max_dp", "0.001"}, false},
      {{}, {"-sigma_v", "0.01"}, false},
      {{}, {"-symm"}, false},
      {{}, {"-eulerian"}, false},
      {{"-eulerian"}, {"-eulerian", "-out_eul"}, false},
  };
  expectOptionPairs(writeMaps, demonsArgs("-Demons_VSH", "3"), {"w.m", "f.m"}, pairs);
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
    EXPECT_EQ(fidelities(log).size(), 3u) << log;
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

TEST(SingleMapDemons, MetricCostReadsFourMeshesAndReportsItsSetup) {
  // An ellipsoid against itself over its own spherical map, with maps that
  // differ, so that the one step has something to lower.
  const int sphereBw = 16;
  TempDir dir;
  writeMaps(dir);
  writeSphere(dir, "sph.m", sphereBw, true, [](int, Point p) { return p / std::sqrt(p * p); });
  writeSphere(dir, "surf.m", sphereBw, true, [](int, Point p) {
    const Point u = p / std::sqrt(p * p);
    return Point(2.0 * u.x, u.y, u.z);
  });
  auto args = demonsArgs("-Demons_spatial", "1");
  for (const char* a :
       {"-metric_cost", "surf.m", "surf.m", "sph.m", "sph.m", "1", "-metric_normalize"})
    args.push_back(a);
  const RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  // The setup lines in order, then the cost of each iteration.
  std::size_t at = 0;
  for (const char* line :
       {"MSM2 about to declare\n", "MSM2 declared\n", "MSM set\n", "MSM normalization set\n",
        "fst field norm pre-iters: ", "in loop 0\t", "metric cost: "}) {
    at = r.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << r.out;
  }
  EXPECT_EQ(fidelities(r.out).size(), 2u);
  EXPECT_EQ(vertexPoints(dir, "f.m").size(), static_cast<std::size_t>(kGrid + 2));
}

TEST(SingleMapDemons, RefusesBadInputsWithoutWritingOutputs) {
  {
    TempDir dir;
    writeMaps(dir);
    writeFloats(dir, "tmp.raw", std::vector<float>(10, 1.0f));
    const RunResult r = gyrant(dir, demonsArgs("-Demons_VSH", "2"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tmp.raw"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "f.m"));
  }
  {
    TempDir dir;
    writeMaps(dir);
    auto args = demonsArgs("-Demons_spatial", "2");
    args[1] = "6";
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("argument 1 (bw) '6' must be a power of two from 4 to 1024"),
              std::string::npos)
        << r.err;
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
    EXPECT_NE(r.err.find("warp prev.m doesn't match bandwidth 8"), std::string::npos) << r.out;
  }
}

// A value with no meaning, or an option that cannot act on the word, is
// refused before any work, naming the argument or the option: the
// smoothing passes act in the spatial words only, the step limit in the
// harmonic ones, the Eulerian options in the Eulerian formulation and the
// normalisation with the metric cost.
TEST(SingleMapDemons, RefusesBeforeAnyWorkWhatHasNoMeaningOrCannotAct) {
  struct Case {
    std::vector<const char*> words;
    std::vector<std::string> extra;  // replaces argument `at` when at > 0, else is appended
    int at;
    const char* told;  // the start of the line after "gyrant WORD: "
  };
  const std::vector<const char*> all = {"-Demons_VSH", "-Demons_spatial", "-Demons_VSH_verb",
                                        "-Demons_spatial_verb"};
  const std::vector<const char*> spatial = {"-Demons_spatial", "-Demons_spatial_verb"};
  const std::vector<const char*> harmonic = {"-Demons_VSH", "-Demons_VSH_verb"};
  // The four share one body: one harmonic and one spatial word stand for them.
  const std::vector<const char*> two = {"-Demons_VSH", "-Demons_spatial_verb"};
  const std::vector<Case> cases = {
      {all, {"-1"}, 6, "argument 6 (iters) '-1' must be at least 0"},
      {two, {"-0.01"}, 2, "argument 2 (sigma) '-0.01' must be at least 0"},
      {two, {"-sigma_v", "-1"}, 0, "argument 11 (sigma_v) '-1' must be at least 0"},
      {two,
       {"-metric_cost", "a.m", "b.m", "c.m", "d.m", "-1"},
       0,
       "argument 15 (scalar mismatch weight) '-1' must be at least 0"},
      {spatial,
       {"-demon_iters", "-1"},
       0,
       "argument 11 (demon smoothing passes) '-1' must be at least 1"},
      {spatial,
       {"-demon_iters", "0"},
       0,
       "argument 11 (demon smoothing passes) '0' must be at least 1"},
      {harmonic, {"-demon_iters", "10"}, 0, "argument 10 '-demon_iters' is not an option of "},
      {spatial, {"-max_dp", "0.1"}, 0, "argument 10 '-max_dp' is not an option of "},
      {two, {"-in_eul", "-prev_warp", "f.m"}, 0, "-in_eul needs -eulerian or -metric_cost"},
      {two,
       {"-eulerian", "-in_eul"},
       0,
       "-in_eul needs -prev_warp: it says the previous warp is Eulerian"},
      {two, {"-out_eul"}, 0, "-out_eul needs -eulerian or -metric_cost"},
      {two,
       {"-metric_normalize"},
       0,
       "-metric_normalize needs -metric_cost: it normalises the force of that cost"},
  };
  for (const Case& c : cases) {
    for (const char* word : c.words) {
      std::vector<std::string> args = demonsArgs(word, "3");
      if (c.at > 0)
        args[static_cast<std::size_t>(c.at)] = c.extra[0];
      else
        args.insert(args.end(), c.extra.begin(), c.extra.end());
      SCOPED_TRACE(join(args));
      TempDir dir;
      writeMaps(dir);
      writeSphere(dir, "f.m", kBw, true, [](int, Point p) { return Point(-p.y, p.x, 0.0) * 0.05; });
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string("gyrant ") + word + ": " + c.told, 0), 0u) << r.err;
      EXPECT_EQ(entries(dir).size(), 3u);
    }
  }
}

}  // namespace

}  // namespace singleMapDemonsCommandsTest
