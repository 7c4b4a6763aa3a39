// What damaged inputs do to the messages and the colours: a NaN among the
// values no longer disables the colouring, text echoed from a file is cut, a
// warning a file triggers over and over is shown a few times and counted, and
// a malformed object file gets a plain message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace damagedInputMessagesTest {

namespace {

using namespace clitest;

long countOf(const std::string& text, const std::string& piece) {
  long n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

TEST(Colouring, RangeComesFromTheFiniteValues) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The NaN in first place used to make the range NaN to NaN and no vertex
  // got a colour.
  writeFloats(dir, "data.raw", {nan, -3, -2, -1, 1, 2, inf, 4});
  for (const char* word :
       {"-color_hot", "-color_hot_cold", "-color_attribute", "-color_attribute2", "-color_hot2"}) {
    const RunResult r = gyrant(dir, {word, "cube.m", "data.raw", "out.m"});
    ASSERT_EQ(r.status, 0) << word << r.out << r.err;
    const std::map<int, std::string> strings = vertexStrings(dir, "out.m");
    for (int id : {2, 3, 4, 5, 6, 8})
      EXPECT_NE(strings.at(id).find("rgb=("), std::string::npos) << word << " vertex " << id;
    for (const auto& s : strings) EXPECT_EQ(s.second.find("nan"), std::string::npos) << word;
  }
  // -color_hot_cold prints the range it found.
  const RunResult r = gyrant(dir, {"-color_hot_cold", "cube.m", "data.raw", "out.m"});
  EXPECT_NE(r.out.find("min, max = -3.000000 4.000000\n"), std::string::npos) << r.out;
}

TEST(FileText, LongTokenIsCutInTheMessage) {
  TempDir dir;
  const std::string huge(200000, '9');
  writeText(dir, "long.m", std::string(kTetra) + "Vertex " + huge + " 0 0 0\n");
  const RunResult r = gyrant(dir, {"-printarea", "long.m"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
  EXPECT_NE(r.err.find("long.m:9: id " + std::string(64, '9') +
                       "... does not fit in an int; file refused\n"),
            std::string::npos)
      << r.err.substr(0, 300);
}

TEST(FileText, RepeatedWarningIsShownAFewTimesAndCounted) {
  TempDir dir;
  std::string text = kTetra;
  for (int i = 0; i < 50; ++i) text += "Edge 9\n";
  text += "Edge 1 99 {a=(1)}\n";
  writeText(dir, "flood.m", text);
  const RunResult r = gyrant(dir, {"-printarea", "flood.m"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.err, "Edge line with too few fields; line skipped"), 10) << r.err;
  EXPECT_EQ(countOf(r.err, "(40 more such lines not shown)\n"), 1) << r.err;
  // Another warning has its own few.
  EXPECT_EQ(countOf(r.err, "flood.m:59: Edge 1 99 names no edge of the mesh"), 1) << r.err;
}

TEST(FileText, RepeatedTrianglesOfOneLongPolygonAreCounted) {
  TempDir dir;
  // The fan of this polygon is one triangle 4000 times over: each copy was a
  // "duplicate" line of its own.
  std::string polygon = "f 1";
  for (int i = 0; i < 2000; ++i) polygon += " 2 3";
  writeText(dir, "poly.obj",
            "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n" + polygon + "\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  const RunResult r = gyrant(dir, {"-printarea", "poly.obj"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countOf(r.out, "duplicate "), 10) << r.out.substr(0, 2000);
  EXPECT_EQ(countOf(r.out, " more such lines not shown)\n"), 1) << r.out.substr(0, 2000);
  EXPECT_LT(r.out.size(), 2000u);
}

TEST(FileText, MalformedObjectFileHasAPlainMessage) {
  TempDir dir;
  writeText(dir, "bad.obj", "P 0.3 0.7\n");
  const RunResult r = gyrant(dir, {"-obj2mesh", "bad.obj", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gyrant -obj2mesh: invalid obj file bad.obj\n");
  EXPECT_FALSE(exists(dir, "out.m"));
}

}  // namespace

}  // namespace damagedInputMessagesTest
