// The words that pair two curve sets point by point (the displacements of a
// set from its standard, the distances of sets from a reference, their
// average) take only sets of the same levels, contours and points: a set
// that differs at some level is refused whichever of the two has more,
// naming that level and both counts, before anything is written. The
// displacement words used to ignore a standard's level the input lacks, and
// the distances a set's points past the reference's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CurveFixtures.h"

namespace pairedCurveSetsTest {

namespace {

using namespace clitest;
using Tessary::Point;

TEST(PairedCurveSets, SetsThatDifferLevelByLevelAreRefusedEitherWayRound) {
  const gyrant_test::MessageSweep sweep;  // the subject is the refusal
  const Level first = {segment(3, Point(0, 0, 0), Point(2, 0, 0))};
  const std::vector<Level> one = {first};
  // A second level the first set lacks.
  const std::vector<Level> two = {first, {segment(2, Point(0, 1, 1), Point(0, 1, 3))}};
  // The same level with a point more.
  const std::vector<Level> four = {{segment(4, Point(0, 0, 0), Point(2, 0, 0))}};
  struct Pair {
    const char* a;
    const char* b;
    std::string difference;  // told of b against a
  };
  const std::vector<Pair> pairs = {
      {"one.ucf", "two.ucf", "at level 1: 2 points in 1 contours where one.ucf has 0 in 0\n"},
      {"two.ucf", "one.ucf", "at level 1: 0 points in 0 contours where two.ucf has 2 in 1\n"},
      {"one.ucf", "four.ucf", "at level 0: 4 points in 1 contours where one.ucf has 3 in 1\n"},
      {"four.ucf", "one.ucf", "at level 0: 3 points in 1 contours where four.ucf has 4 in 1\n"},
  };
  TempDir dir;
  writeText(dir, "one.ucf", ucfText(one));
  writeText(dir, "two.ucf", ucfText(two));
  writeText(dir, "four.ucf", ucfText(four));
  const std::vector<std::string> before = entries(dir);
  for (const Pair& p : pairs) {
    // A stands for the set the other is measured against, B for the other.
    const std::vector<std::vector<std::string>> lines = {
        {"-store_disp_ucf", "A", "B", "d.raw"},
        {"-store_disp_ucf", "A", "B", "d.raw", "o.ucf"},
        {"-store_disp_ucf2", "A", "B", "d.raw", "o.ucf"},
        {"-store_disp_ucf3", "A", "B", "x.raw", "y.raw", "z.raw"},
        {"-curve_stats", "A", "A", "B", "o.ucf"},
        {"-average_ucf", "A", "B", "o.ucf"},
    };
    for (std::vector<std::string> args : lines) {
      for (std::string& w : args) w = w == "A" ? p.a : w == "B" ? p.b : w;
      SCOPED_TRACE(join(args));
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << r.out;
      const std::string lead = "gyrant " + args[0] + ": ";
      EXPECT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
      ASSERT_GT(r.err.size(), p.difference.size()) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - p.difference.size()), p.difference);
      // Both files are named.
      EXPECT_NE(r.err.find(p.b), std::string::npos) << r.err;
      EXPECT_EQ(entries(dir), before);
    }
  }
}

}  // namespace

}  // namespace pairedCurveSetsTest
