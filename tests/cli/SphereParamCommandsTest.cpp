/*
 * Runs the sphere mapping commands end to end on small synthetic meshes, then judges exit status,
 * printed text and written files. Two checks recur for a good map: its points have length 1, and
 * flippedFaces finds no face turned over against the input. Where the map sits depends on the
 * command: -cgconformal and -postoc keep the surface's positions and store the map in
 * "conformal=(x y z)" vertex strings, while -spheremap, -conformal and -spheremaptest write it as
 * positions. -ctopos turns the first form into the second, which -regularsample needs. Points and
 * corners are compared by vertex and face id, not by order in the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"

namespace sphereParamCommandsTest {

using namespace clitest;
using Tessary::Point;

namespace {

// The closed regular sphere of bandwidth bw stretched to semi-axes (a, b, c)
// in millimetres, as anatomical surfaces are measured.
void writeEllipsoid(const TempDir& dir, const std::string& name, int bw, double a, double b,
                    double c) {
  // A closed sphere of bandwidth bw has 4 bw^2 + 2 vertices, the 2 being the poles: 66 for 4, 146
  // for 6, 326 for 9. The counts expected in the tests below follow from this.
  writeSphere(dir, name, bw, true, [=](int, Point p) { return Point(a * p.x, b * p.y, c * p.z); });
}

// Corner ids of every face of a mesh file, in listed order.
std::map<int, std::array<int, 3>> faceCorners(const TempDir& dir, const std::string& name) {
  // Keyed by id, so two files compare equal whatever order they list their faces in. The order of
  // the corners within a face is kept, and counts in a comparison. A repeated id would keep its
  // last face only, which shows as a smaller size.
  std::map<int, std::array<int, 3>> faces;
  for (const Corners& f : faceLines(readText(dir, name))) faces[f.id] = {f.a, f.b, f.c};
  return faces;
}

// Faces of `input` whose image under `map` turns against the input's turn
// seen from its centre of mass (the smaller of the agreeing and disagreeing
// counts, so that a mirror image has none).
int flippedFaces(const std::map<int, Point>& input, const std::map<int, std::array<int, 3>>& faces,
                 const std::map<int, Point>& map) {
  // The turn is measured about the origin, so the input is first moved to the mean of its
  // vertices. The map needs no such shift, being a sphere about the origin already.
  Point centre;
  for (const auto& v : input) centre += v.second;
  centre = centre / static_cast<double>(input.size());
  // Face normal dotted with three times the face's centroid: positive when the corners run
  // counter-clockwise seen from outside. For (1,0,0), (0,1,0), (0,0,1) it is (1,1,1) * (1,1,1) =
  // 3; with two corners swapped it is -3.
  auto turn = [](const Point& a, const Point& b, const Point& c) {
    return ((b - a) ^ (c - a)) * (a + b + c);
  };
  int flipped = 0;
  for (const auto& f : faces) {
    const auto& k = f.second;
    const double before =
        turn(input.at(k[0]) - centre, input.at(k[1]) - centre, input.at(k[2]) - centre);
    const double after = turn(map.at(k[0]), map.at(k[1]), map.at(k[2]));
    // Written as "not positive" so that a face of no area, or one with a NaN coordinate, counts as
    // flipped too; a plain "< 0" would let both pass.
    if (!(before * after > 0.0)) ++flipped;
  }
  const int total = static_cast<int>(faces.size());
  // A mirrored map of 128 faces disagrees on all 128, and min(128, 0) gives 0. Two faces turned
  // over give 2, whether the rest is mirrored or not.
  return flipped < total - flipped ? flipped : total - flipped;
}

// The points of every "conformal=(x y z)" item of each vertex string.
std::map<int, std::vector<Point>> conformalItems(const TempDir& dir, const std::string& name) {
  // A vertex gets an entry only once an item is found in its string, so comparing the size of the
  // result with the vertex count shows whether some vertex has no item.
  std::map<int, std::vector<Point>> items;
  for (const auto& v : vertexStrings(dir, name)) {
    const std::string& s = v.second;
    for (std::size_t at = s.find("conformal=("); at != std::string::npos;
         at = s.find("conformal=(", at + 1)) {
      Point p;
      // A malformed item fails the test here but does not stop the scan. The point is still
      // stored, so the item counts keep matching the file.
      EXPECT_EQ(std::sscanf(s.c_str() + at, "conformal=(%lf %lf %lf)", &p.x, &p.y, &p.z), 3) << s;
      items[v.first].push_back(p);
    }
  }
  return items;
}

// Counts the lines that begin with the given text; the rest of the line may be anything. The check
// on the character before the match keeps "cur_sd_ratio = " from counting as "ratio = ".
int lineCount(const std::string& text, const std::string& line) {
  int n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

}  // namespace

// Three runs: the first is checked for its map, the second must repeat it byte for byte, and the
// third takes the first's output as input, so that it meets vertices that already carry an item.
TEST(CgConformal, EllipsoidGetsOneUnitConformalItemPerVertexWithoutFoldsAndRerunsIdentically) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 9, 50.0, 70.0, 35.0);
  const auto input = vertexPoints(dir, "in.m");
  ASSERT_EQ(input.size(), 326u);
  RunResult r = gyrant(dir, {"-cgconformal", "in.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(" is fixed.\n"), std::string::npos);

  // The positions stay those of the input.
  const auto output = vertexPoints(dir, "out.m");
  ASSERT_EQ(output.size(), input.size());
  // Files hold six significant digits. A coordinate between 10 and 70 is therefore rounded by up
  // to 5e-5, which the tolerance of 1e-4 allows.
  for (const auto& v : input) expectNear(output.at(v.first), v.second, 1e-4);

  const auto items = conformalItems(dir, "out.m");
  ASSERT_EQ(items.size(), input.size());
  std::map<int, Point> map;
  for (const auto& v : items) {
    // Exactly one item per vertex is required before its point is used: with two, the map built
    // here would silently take the first.
    ASSERT_EQ(v.second.size(), 1u) << v.first;
    EXPECT_NEAR(v.second[0].norm(), 1.0, 1e-5) << v.first;
    map[v.first] = v.second[0];
  }
  EXPECT_EQ(flippedFaces(input, faceCorners(dir, "in.m"), map), 0);

  r = gyrant(dir, {"-cgconformal", "in.m", "again.m"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(readText(dir, "again.m"), readText(dir, "out.m"));

  // Mapping the output again replaces its item instead of adding one.
  r = gyrant(dir, {"-cgconformal", "out.m", "twice.m"});
  ASSERT_EQ(r.status, 0);
  for (const auto& v : conformalItems(dir, "twice.m")) EXPECT_EQ(v.second.size(), 1u) << v.first;
}

// Besides the map itself this pins how faces are written: same ids, same orientation, but each
// corner list starting one place earlier. Code that compares the faces of input and output corner
// by corner must allow for it.
TEST(SphereMapCommand, EllipsoidMapsOntoTheUnitSphereWithoutFoldsFacesTurnedByOnePlace) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 6, 50.0, 60.0, 40.0);
  const RunResult r = gyrant(dir, {"-spheremap", "in.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The input has 4 * 6^2 + 2 = 146 vertices, and the expected collapse count is four fewer. The
  // text must stand at the very start of the output, so a line printed earlier breaks the test.
  EXPECT_EQ(r.out.rfind("about to process\nin process\ncollapse number = 142\n", 0), 0u) << r.out;
  const auto input = vertexPoints(dir, "in.m");
  const auto sphere = vertexPoints(dir, "out.m");
  ASSERT_EQ(sphere.size(), input.size());
  for (const auto& v : sphere) EXPECT_NEAR(v.second.norm(), 1.0, 1e-5) << v.first;
  const auto before = faceCorners(dir, "in.m");
  const auto after = faceCorners(dir, "out.m");
  EXPECT_EQ(flippedFaces(input, before, sphere), 0);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& f : before) {
    const auto& k = f.second;
    // The last corner moves to the front: a face 1 2 3 comes out as 3 1 2. That is a cyclic shift,
    // so the face keeps its orientation.
    const std::array<int, 3> turned = {k[2], k[0], k[1]};
    EXPECT_EQ(after.at(f.first), turned) << f.first;
  }
}

TEST(SphereMapCommand, TheInputIsReadAgainSilentlyAndMapsAsTheMeshFile) {
  // The same surface as .m and as .off: the second reading of the input
  // (the first one's elements go to the simplification) prints nothing, so
  // the .off reader's banner comes once, and both give the same sphere.
  TempDir dir;
  writeEllipsoid(dir, "in.m", 6, 50.0, 60.0, 40.0);
  const auto points = vertexPoints(dir, "in.m");
  const auto faces = faceCorners(dir, "in.m");
  std::map<int, int> index;
  std::string off =
      "OFF\n" + std::to_string(points.size()) + " " + std::to_string(faces.size()) + " 0\n";
  char line[128];
  for (const auto& v : points) {
    // OFF faces refer to vertices by position from 0, while mesh ids start at 1. The size must be
    // read before the new entry is inserted, as C++17 guarantees for an assignment: the first
    // vertex then gets 0, not 1.
    index[v.first] = static_cast<int>(index.size());
    // 17 significant digits bring a double back exactly, so both inputs describe the same points
    // and a difference in the maps cannot come from the conversion. A number takes at most 24
    // characters, so three of them fit the buffer easily.
    std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", v.second.x, v.second.y, v.second.z);
    off += line;
  }
  for (const auto& f : faces)
    off += "3 " + std::to_string(index[f.second[0]]) + " " + std::to_string(index[f.second[1]]) +
           " " + std::to_string(index[f.second[2]]) + "\n";
  writeText(dir, "in.off", off);
  const RunResult m = gyrant(dir, {"-spheremap", "in.m", "m.m"});
  const RunResult o = gyrant(dir, {"-spheremap", "in.off", "off.m"});
  ASSERT_EQ(m.status, 0) << m.out;
  ASSERT_EQ(o.status, 0) << o.out;
  const std::string banner = "reading off file...\n";
  // The banner must come first, at position 0. The next search starts at 1, so it can only find a
  // second copy, which would mean the repeated reading had printed.
  ASSERT_EQ(o.out.find(banner), 0u) << o.out;
  EXPECT_EQ(o.out.find(banner, 1), std::string::npos) << o.out;
  EXPECT_EQ(o.err, m.err);
  const auto fromM = vertexPoints(dir, "m.m"), fromOff = vertexPoints(dir, "off.m");
  ASSERT_EQ(fromOff.size(), fromM.size());
  for (const auto& v : fromM) {
    // Vertices are matched by id, so this also needs the OFF reader to number them from 1 in file
    // order, as the mesh file does.
    ASSERT_EQ(fromOff.count(v.first), 1u) << v.first;
    EXPECT_NEAR((fromOff.at(v.first) - v.second).norm(), 0.0, 1e-9) << v.first;
  }
}

TEST(SphereMapCommand, MatrixFileMovesTheInputFirst) {
  // Coordinates on a quarter-millimetre grid survive the rounding to single
  // precision and their doubling exactly, so the maps can be compared byte
  // for byte.
  auto grid = [](double x) { return std::round(4.0 * x) / 4.0; };
  TempDir dir;
  writeSphere(dir, "in.m", 5, true,
              [&](int, Point p) { return Point(grid(50 * p.x), grid(60 * p.y), grid(40 * p.z)); });
  // Doubles after rounding to the grid. Rounding the doubled value instead could land on another
  // quarter, 24.75 for 12.34 in place of 24.5, and the mesh would no longer equal the moved input.
  writeSphere(dir, "doubled.m", 5, true, [&](int, Point p) {
    return Point(2 * grid(50 * p.x), 2 * grid(60 * p.y), 2 * grid(40 * p.z));
  });
  writeText(dir, "identity.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "double.txt", "2 0 0 0\n0 2 0 0\n0 0 2 0\n0 0 0 1\n");
  struct Case {
    std::vector<std::string> withMatrix, without;
  };
  // The identity must change nothing, and the doubling matrix must act as if the input had been
  // written at twice the size. Together they show that the matrix is applied, and applied before
  // the mapping.
  const Case cases[] = {
      {{"-spheremap", "in.m", "a.m", "identity.txt"}, {"-spheremap", "in.m", "b.m"}},
      {{"-spheremap", "in.m", "a.m", "double.txt"}, {"-spheremap", "doubled.m", "b.m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.withMatrix));
    RunResult r = gyrant(dir, c.withMatrix);
    ASSERT_EQ(r.status, 0) << r.out;
    r = gyrant(dir, c.without);
    ASSERT_EQ(r.status, 0) << r.out;
    // Both cases write a.m and b.m in the same directory, so the files are compared inside the
    // loop, before the next case replaces them.
    EXPECT_EQ(readText(dir, "a.m"), readText(dir, "b.m"));
  }
}

TEST(SphereMapCommand, FailuresEndTheRunAndWriteNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string lastLine;
  };
  const std::vector<Case> cases = {
      {"matrix file missing",
       {"-spheremap", "in.m", "out.m", "nothere.txt"},
       "gyrant -spheremap: ERROR: Can't open file nothere.txt: No such file or directory\n"},
      {"transform to infinity",
       {"-spheremap", "in.m", "out.m", "flat.txt"},
       "gyrant -spheremap: the transform of flat.txt sends vertex 1 to infinity\n"},
      // A torus has no map onto the sphere: refused before any work.
      {"torus",
       {"-spheremap", "torus.m", "out.m"},
       "gyrant -spheremap: torus.m: not a closed genus-0 surface (V - E + F = 0, 0 boundary "
       "edges, 1 components)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeEllipsoid(dir, "in.m", 4, 50.0, 60.0, 40.0);
    // The last row is all zeros, so the homogeneous coordinate is 0 for every point and there is
    // nothing finite to divide by. Vertex 1 is the first one met, hence its name in the message.
    writeText(dir, "flat.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 0\n");
    {
      const int nu = 8, nv = 6;
      std::vector<Point> points;
      std::string text;
      // Both indices wrap round, which closes the grid into a torus: id(8, j) is id(0, j), and
      // id(7, 5) = 7 * 6 + 5 + 1 = 48 is the largest id.
      auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv + 1; };
      for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
          const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
          text += "Vertex " + std::to_string(id(i, j)) + " " +
                  number(20 * (2 + 0.7 * std::cos(v)) * std::cos(u)) + " " +
                  number(20 * (2 + 0.7 * std::cos(v)) * std::sin(u)) + " " +
                  number(14 * std::sin(v)) + "\n";
        }
      int f = 0;
      for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
          // Each grid cell is split along the same diagonal into two faces of equal turn. That
          // gives 48 vertices, 96 faces and 144 edges, so V - E + F = 0 with no boundary, as the
          // expected message says.
          text += "Face " + std::to_string(++f) + " " + std::to_string(id(i, j)) + " " +
                  std::to_string(id(i + 1, j)) + " " + std::to_string(id(i + 1, j + 1)) + "\n";
          text += "Face " + std::to_string(++f) + " " + std::to_string(id(i, j)) + " " +
                  std::to_string(id(i + 1, j + 1)) + " " + std::to_string(id(i, j + 1)) + "\n";
        }
      writeText(dir, "torus.m", text);
    }
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    // The search starts before the final newline, so it finds the end of the line before the last.
    // Earlier lines on standard error are allowed; the refusal has to be the last one.
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
    const std::string lastLine = r.err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(lastLine.rfind(c.lastLine, 0), 0u) << r.err;
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

// The number of iterations is held to a range and not to one value, since the descent may stop by
// itself before its limit. The output is checked for being on the sphere, not for its quality.
TEST(SphereMapTest, DescentPrintsEveryHundredIterationsAndEndsOnTheSphere) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 5, 50.0, 60.0, 40.0);
  RunResult r =
      gyrant(dir, {"-spheremaptest", "in.m", "out.m", "5.0", "0.03", "-max_iters", "250"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("in Initialize\ndoing edge atts\ncur_sd_ratio = ", 0), 0u)
      << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("ff = "), std::string::npos);
  // Every progress report prints the two lines as a pair, so their counts must agree.
  EXPECT_EQ(lineCount(r.out, "ratio = "), lineCount(r.out, "dirichlet = "));
  // A limit of 250 covers the reports of iterations 100 and 200; the upper bound leaves room for
  // one more.
  EXPECT_GE(lineCount(r.out, "ratio = "), 2);
  EXPECT_LE(lineCount(r.out, "ratio = "), 3);
  EXPECT_NE(r.out.find(", iter 100\n"), std::string::npos);
  // The loop tests for its end only after iteration 100.
  int iterations = -1;
  // Finds the start of the last line by skipping the final newline. With a single line rfind gives
  // npos, and npos + 1 wraps to 0, the start of the text.
  const std::size_t at = r.out.rfind('\n', r.out.size() - 2);
  ASSERT_EQ(std::sscanf(r.out.c_str() + at + 1, "%d iterations", &iterations), 1) << r.out;
  EXPECT_GT(iterations, 101);
  EXPECT_LE(iterations, 250);
  for (const auto& v : vertexPoints(dir, "out.m"))
    EXPECT_NEAR(v.second.norm(), 1.0, 1e-5) << v.first;

  // The descent itself is tested on its routine (tests/spheremap/SphereDescentTest.cpp);
  // here the second-round option reaches it.
  r = gyrant(dir, {"-spheremaptest", "in.m", "two.m", "5.0", "0.03", "-max_iters", "150",
                   "-second_round", "1.0", "0.01"});
  ASSERT_EQ(r.status, 0);
  // Counts the announcement wherever it stands in the output: the option must start a second
  // round, and start it once only.
  std::size_t rounds = 0;
  for (std::size_t at = r.out.find(" iterations, starting second round\n"); at != std::string::npos;
       at = r.out.find(" iterations, starting second round\n", at + 1))
    ++rounds;
  EXPECT_EQ(rounds, 1u);
}

// With no iterations the output is the starting map: the last -max_iters
// counts, and -smart_init starts from another map than the default.
TEST(SphereMapTest, IterationLimitAndStartComeFromTheOptions) {
  auto setup = [](const TempDir& dir) { writeEllipsoid(dir, "in.m", 4, 50.0, 60.0, 40.0); };
  // Each entry holds two option lists and whether they must give the same out.m. The middle pair
  // must differ: without it, an ignored -smart_init would go unnoticed in the last pair, where
  // only the order of the options changes.
  const std::vector<OptionPair> pairs = {
      {{"-max_iters", "150", "-max_iters", "0"}, {"-max_iters", "0"}, true},
      {{"-max_iters", "0"}, {"-max_iters", "0", "-smart_init"}, false},
      {{"-max_iters", "0", "-smart_init"}, {"-smart_init", "-max_iters", "0"}, true},
  };
  expectOptionPairs(setup, {"-spheremaptest", "in.m", "out.m", "5.0", "0.03"}, {"out.m"}, pairs);
}

TEST(SphereMapTest, InitMeshGivesTheStartingPositions) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 4, 50.0, 60.0, 40.0);
  // Start and input are made with the same bandwidth, so they share vertex ids and faces. Only the
  // positions differ, which is what lets the output be compared with the start by id.
  writeSphere(dir, "start.m", 4, true);
  RunResult r = gyrant(dir, {"-spheremaptest", "in.m", "out.m", "5.0", "0.03", "-init", "start.m",
                             "-max_iters", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto start = vertexPoints(dir, "start.m");
  for (const auto& v : vertexPoints(dir, "out.m")) expectNear(v.second, start.at(v.first), 1e-5);
}

// The surface's vertices carry a foreign item, no string, and an old conformal item beside another
// one. All of these must give way to the new item alone, so nothing of the old strings may
// survive.
TEST(Postoc, ReplacesEveryVertexStringByTheNormalisedSpherePoint) {
  TempDir dir;
  writeText(
      dir, "surface.m",
      "Vertex 1 0 0 0 {rgb=(1 0 0)}\nVertex 2 1 0 0\nVertex 3 0 1 0 {conformal=(0 0 1) x=(2)}\n"
      "Vertex 4 0 0 1\nFace 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n");
  // The lengths are 2, 3, 0.5 and the square root of 3, so every point needs normalising: (0, -3,
  // 0) becomes (0, -1, 0), and (1, 1, 1) becomes 0.577350 in each coordinate.
  writeText(dir, "sphere.m",
            "Vertex 1 2 0 0\nVertex 2 0 -3 0\nVertex 3 0 0 0.5\nVertex 4 1 1 1\n"
            "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n");
  RunResult r = gyrant(dir, {"-postoc", "surface.m", "sphere.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "done setting\n");
  const double k = 1.0 / std::sqrt(3.0);
  char fourth[128];
  // Printed with the format expected of the command, so the six decimals are rounded the same way
  // on both sides and the strings can be compared exactly.
  std::snprintf(fourth, sizeof fourth, "conformal=(%lf %lf %lf)", k, k, k);
  const std::map<int, std::string> want = {{1, "conformal=(1.000000 0.000000 0.000000)"},
                                           {2, "conformal=(0.000000 -1.000000 0.000000)"},
                                           {3, "conformal=(0.000000 0.000000 1.000000)"},
                                           {4, fourth}};
  EXPECT_EQ(vertexStrings(dir, "out.m"), want);
  // The positions are the surface's.
  expectNear(vertexPoints(dir, "out.m").at(2), Point(1, 0, 0));

  // A surface vertex missing from the sphere.
  writeText(dir, "short.m", "Vertex 1 2 0 0\nVertex 2 0 -3 0\nVertex 3 0 0 0.5\nFace 1 1 3 2\n");
  // Vertex 4 has no partner on the sphere. The sizes are compared before anything is written, so
  // no output with a partly set map is left behind.
  r = gyrant(dir, {"-postoc", "surface.m", "short.m", "none.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -postoc: argument 1 (surface mesh) 'surface.m' has 4 vertices and argument 2 "
            "(sphere mesh) 'short.m' 3: a surface and its map must share their vertex ids and "
            "faces\n");
  EXPECT_FALSE(exists(dir, "none.m"));
}

TEST(Conformal, WritesTheDescentsMapAsThePositions) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 4, 50.0, 60.0, 40.0);
  const RunResult r = gyrant(dir, {"-conformal", "in.m", "out.m", "1e-6", "0.05", "0.05"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto input = vertexPoints(dir, "in.m");
  const auto map = vertexPoints(dir, "out.m");
  ASSERT_EQ(map.size(), input.size());
  for (const auto& v : map) EXPECT_NEAR(v.second.norm(), 1.0, 1e-5) << v.first;
  EXPECT_EQ(flippedFaces(input, faceCorners(dir, "in.m"), map), 0);
  // Unlike -spheremap, this command must keep each corner list as it was, including which corner
  // comes first.
  EXPECT_EQ(faceCorners(dir, "out.m"), faceCorners(dir, "in.m"));
}

TEST(SphereParamCommands, ADescentThatCannotStartNamesTheMeshFile) {
  struct Case {
    const char* mesh;
    std::string text;
    const char* told;
  };
  // A closed icosahedron with every vertex at one point has faces of no
  // area, told before any work; one stretched 1e12 times along x needs more
  // voxels than any machine holds for its starting map.
  std::vector<Point> stretched = icosahedronPoints(1.0, {1, 2, 3});
  // Only x is stretched, after the points are made, so the faces keep an area and the mesh passes
  // the check that stops point.m. It has to fail later, when the starting map is built.
  for (Point& p : stretched) p.x *= 1e12;
  const std::vector<Case> cases = {
      {"point.m", icosahedronText(0.0, {1, 2, 3}), "point.m has 20 faces of no area (faces 1, "},
      {"long.m", meshText(stretched, icosahedronFaces()),
       "gyrant -spheremaptest: mesh long.m: voxel grid of "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh);
    TempDir dir;
    writeText(dir, c.mesh, c.text);
    const RunResult r = gyrant(dir, {"-spheremaptest", c.mesh, "out.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.out << r.err;
    // The message must go to standard error alone; finding it on standard output as well would
    // fail the test.
    EXPECT_EQ(r.out.find(c.told), std::string::npos) << r.out;
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

TEST(SphereParamCommands, UnreadableInputsAreNamedAndNothingIsWritten) {
  const std::vector<std::vector<std::string>> runs = {
      {"-conformal", "missing.m", "out.m", "1e-6", "0.05", "0.05"},
      {"-cgconformal", "missing.m", "out.m"},
      {"-spheremaptest", "missing.m", "out.m"},
      {"-postoc", "missing.m", "in.m", "out.m"},
      {"-postoc", "in.m", "missing.m", "out.m"},
  };
  // in.m is written for every run, so the missing file is the only reason to refuse. -postoc is
  // tried with each of its two inputs missing in turn.
  for (const auto& args : runs)
    expectUnreadableMeshRefused([](const TempDir& dir) { writeText(dir, "in.m", kTetra); }, args);
}

TEST(Ctopos, UndoesPostocWhateverTheSphereRadius) {
  // A sphere of uneven radius about 100: -postoc keeps its directions in the
  // surface's items, and -ctopos makes them the positions again.
  TempDir dir;
  writeEllipsoid(dir, "surface.m", 4, 50.0, 70.0, 35.0);
  // The radii run from 100 to 106 with the vertex id, so dividing by one common radius would not
  // give unit vectors: each point has to be normalised by its own length.
  writeSphere(dir, "sphere.m", 4, true,
              [](int id, Point p) { return p * (100.0 + static_cast<double>(id % 7)); });
  ASSERT_EQ(gyrant(dir, {"-postoc", "surface.m", "sphere.m", "mapped.m"}).status, 0);
  const RunResult r = gyrant(dir, {"-ctopos", "mapped.m", "back.m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::map<int, Point> sphere = vertexPoints(dir, "sphere.m");
  const std::map<int, Point> back = vertexPoints(dir, "back.m");
  ASSERT_EQ(back.size(), sphere.size());
  for (const auto& v : sphere) {
    SCOPED_TRACE("vertex " + std::to_string(v.first));
    // An item holds six decimals, so each coordinate is off by at most 5e-7 and the whole point by
    // about 8.7e-7, just within this tolerance.
    expectNear(back.at(v.first), v.second / v.second.norm(), 1e-6);
  }
  EXPECT_EQ(faceCorners(dir, "back.m"), faceCorners(dir, "surface.m"));
  // The items stay, so that the file still says what map it holds.
  EXPECT_EQ(vertexStrings(dir, "back.m"), vertexStrings(dir, "mapped.m"));
}

// Follows the whole path from surface to regular grid. The step through -ctopos is needed because
// cg.m still has the ellipsoid's positions, which are not a sphere for the sampling to search.
TEST(Ctopos, PutsTheConformalMapWhereTheSamplingFindsEveryGridPoint) {
  TempDir dir;
  writeEllipsoid(dir, "in.m", 6, 50.0, 70.0, 35.0);
  ASSERT_EQ(gyrant(dir, {"-cgconformal", "in.m", "cg.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-ctopos", "cg.m", "sphere.m"}).status, 0);
  for (const auto& v : vertexPoints(dir, "sphere.m")) EXPECT_NEAR(v.second.norm(), 1.0, 1e-5);
  const RunResult r = gyrant(dir, {"-regularsample", "8", "sphere.m", "in.m", "sampled.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Looks at both streams, so the complaint is caught wherever it is printed, even if the run were
  // to end with status 0.
  EXPECT_EQ((r.out + r.err).find("lie in no face"), std::string::npos) << r.out << r.err;
  // The grid is 2 * 8 by 2 * 8 = 256 points and has no poles, unlike the closed spheres used as
  // inputs, which have 2 vertices more.
  EXPECT_EQ(counts(dir, "sampled.m").vertices, 4 * 8 * 8);
}

// An item counts only if it holds exactly three finite numbers and nothing else. Too few or too
// many values, nan, inf, a decimal comma and trailing letters must all be refused, not read as far
// as they make sense.
TEST(Ctopos, RefusesNamingTheFirstVertexWithoutAMapAndWritesNothing) {
  // Vertex 3 (and in one case vertex 4 as well) holds no usable map.
  const std::vector<std::string> bad = {"",
                                        "rgb=(1 0 0)",
                                        "conformal=(1 0)",
                                        "conformal=(1 0 0 0)",
                                        "conformal=(nan 0 0)",
                                        "conformal=(1 inf 0)",
                                        "conformal=(1,5 0 0)",
                                        "conformal=(0.5x 0 0)",
                                        "conformal=()"};
  for (const std::string& item : bad) {
    // With vertex 4 bad as well, the message must still name vertex 3, which pins that the first
    // vertex in order is reported, not the last.
    for (bool alsoFourth : {false, true}) {
      SCOPED_TRACE("'" + item + "'" + (alsoFourth ? " on vertices 3 and 4" : ""));
      TempDir dir;
      const std::vector<std::string> strings = {"conformal=(1 0 0)", "conformal=(0 1 0)", item,
                                                alsoFourth ? item : "conformal=(0 0 -1)"};
      writeText(dir, "in.m",
                meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                         {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}, strings));
      const RunResult r = gyrant(dir, {"-ctopos", "in.m", "out.m"});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("in.m: vertex 3 has no 'conformal' value"), std::string::npos) << r.out;
      EXPECT_FALSE(exists(dir, "out.m"));
    }
  }
}

}  // namespace sphereParamCommandsTest
