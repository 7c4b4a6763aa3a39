// Faces turned against their neighbours: -fix_normals turns them back and
// faces the surface outward, and the words whose value needs agreeing faces
// refuse such a mesh.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandFixtures.h"

namespace faceOrientationCommandsTest {

using namespace clitest;

namespace {

std::string sampleText(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with the second and third corners of the chosen faces (by their
// place in the file, from 0) exchanged.
std::string withFacesTurned(const std::string& text, const std::function<bool(int)>& turned) {
  std::istringstream in(text);
  std::string out, line;
  int k = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Face ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      int id, a, b, c;
      fields >> id >> a >> b >> c;
      if (turned(k++)) std::swap(b, c);
      line = "Face " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) +
             " " + std::to_string(c);
    }
    out += line + "\n";
  }
  return out;
}

// Each face's corners from its smallest id on, by face id.
std::map<int, std::vector<int>> faceRings(const std::string& text) {
  std::map<int, std::vector<int>> rings;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Face ", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    int id;
    std::vector<int> c(3);
    fields >> id >> c[0] >> c[1] >> c[2];
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    rings[id] = c;
  }
  return rings;
}

std::string printedVolume(const TempDir& dir, const std::string& name) {
  const RunResult r = gyrant(dir, {"-printvolume", name});
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

// Faces of a thalamus-like surface turned in various ways come back as the
// outward surface, whose volume -printvolume then gives.
TEST(FixNormals, TurnsFacesToAgreeWithTheirNeighboursAndFaceOutward) {
  const std::string outward = sampleText("hippocampus_L_2000.m");
  struct Case {
    const char* name;
    std::function<bool(int)> turned;
    // Lines before the written mesh: the repair's count, or the whole-mesh
    // test of a surface that faces one way throughout.
    std::string out;
  };
  const std::vector<Case> cases = {
      {"every tenth face", [](int k) { return k % 10 == 9; },
       "200 of 2000 faces turned to agree with their neighbours and face outward\n"},
      {"one face", [](int k) { return k == 1234; },
       "1 of 2000 faces turned to agree with their neighbours and face outward\n"},
      {"all but every tenth face", [](int k) { return k % 10 != 9; },
       "1800 of 2000 faces turned to agree with their neighbours and face outward\n"},
      {"every face", [](int) { return true; }, "reversed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, "outward.m", outward);
    writeText(dir, "mixed.m", withFacesTurned(outward, c.turned));
    const RunResult r = gyrant(dir, {"-fix_normals", "mixed.m", "fixed.m"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.out.size(), c.out.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.out.size()), c.out) << r.out;
    const std::string fixed = readText(dir, "fixed.m");
    EXPECT_EQ(faceRings(fixed), faceRings(outward));
    EXPECT_EQ(printedVolume(dir, "fixed.m"), printedVolume(dir, "outward.m"));
  }
}

// Pieces that each face one way but not the same way are turned each on its
// own; pieces that agree keep the whole-mesh test.
TEST(FixNormals, TurnsEachPieceOutward) {
  const std::string far = cubeText(2.0, Tessary::Point(10, 0, 0));
  const std::string farInward = withFacesTurned(far, [](int) { return true; });
  auto pair = [](const std::string& a, const std::string& b) {
    // The second piece's ids follow the first's.
    std::string shifted;
    std::istringstream in(b);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      if (kind == "Vertex") {
        int id;
        std::string rest;
        fields >> id;
        std::getline(fields, rest);
        shifted += "Vertex " + std::to_string(id + 4) + rest + "\n";
      } else {
        int id, x, y, z;
        fields >> id >> x >> y >> z;
        shifted += "Face " + std::to_string(id + 4) + " " + std::to_string(x + 4) + " " +
                   std::to_string(y + 4) + " " + std::to_string(z + 4) + "\n";
      }
    }
    return std::string(a) + shifted;
  };
  TempDir dir;
  writeText(dir, "outward.m", pair(kTetra, far));
  writeText(dir, "mixed.m", pair(kTetra, farInward));
  const RunResult r = gyrant(dir, {"-fix_normals", "mixed.m", "fixed.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "12 of 16 faces turned to agree with their neighbours and face outward\n");
  EXPECT_EQ(faceRings(readText(dir, "fixed.m")), faceRings(pair(kTetra, far)));

  const RunResult same = gyrant(dir, {"-fix_normals", "outward.m", "same.m"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out.rfind("original volume = ", 0), 0u) << same.out;
  EXPECT_EQ(faceRings(readText(dir, "same.m")), faceRings(pair(kTetra, far)));
}

// A strip with a half twist of n rungs: no orientation its faces agree on.
std::string twistedStrip(int n) {
  std::vector<Tessary::Point> points;
  for (int i = 0; i < n; ++i) {
    const double u = 2 * M_PI * i / n;
    for (int w : {1, -1}) {
      const double r = 2 + 0.4 * w * std::cos(u / 2);
      points.emplace_back(r * std::cos(u), r * std::sin(u), 0.4 * w * std::sin(u / 2));
    }
  }
  std::vector<Corners> faces;
  for (int i = 0; i < n; ++i) {
    const int t = 2 * i + 1, b = 2 * i + 2;
    const int t1 = i + 1 < n ? t + 2 : 2, b1 = i + 1 < n ? b + 2 : 1;
    faces.push_back({static_cast<int>(faces.size()) + 1, t, b, b1});
    faces.push_back({static_cast<int>(faces.size()) + 1, t, b1, t1});
  }
  return meshText(points, faces);
}

TEST(FixNormals, RefusesAOneSidedSurface) {
  TempDir dir;
  writeText(dir, "strip.m", twistedStrip(12));
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, {"-fix_normals", "strip.m", "fixed.m"});
  EXPECT_EQ(r.status, 1);
  const std::string tail =
      " faces disagree with a neighbour whichever way they are turned: the surface is one-sided\n";
  EXPECT_EQ(r.err.rfind("gyrant -fix_normals: strip.m: ", 0), 0u) << r.out;
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(entries(dir), before);
}

void writeMixedAndCube(const TempDir& dir) {
  // Faces 10, 20, ... of the cube turned: 4, 8 and 12 turned against their
  // neighbours, each at its three edges.
  writeText(dir, "mixed.m", withFacesTurned(cubeText(), [](int k) { return k % 4 == 3; }));
  writeText(dir, "cube.m", cubeText());
}

// Every word whose value is a volume refuses a mesh whose faces disagree,
// naming the file and the edges where they do, and writes nothing.
TEST(VolumeMeasures, RefuseFacesOfOppositeOrientation) {
  const std::string message =
      "mixed.m: 9 edges join faces of opposite orientation: the volume is not defined "
      "(-fix_normals makes them agree)";
  const std::vector<std::vector<std::string>> lines = {
      {"-printvolume", "mixed.m"},
      {"-store_volume", "mixed.m", "v.txt"},
      {"-store_vol_diff", "mixed.m", "cube.m", "d.txt"},
      {"-store_vol_diff", "cube.m", "mixed.m", "d.txt"},
      {"-volume", "mixed.m", "4", "v.txt"},
      {"-equalizevolume", "mixed.m", "cube.m", "out.m"},
      {"-equalizevolume", "cube.m", "mixed.m", "out.m"},
  };
  for (const std::vector<std::string>& line : lines)
    expectRefusedWithLastLine(writeMixedAndCube, line, message);
}

// The same words measure a mesh whose faces agree as before.
TEST(VolumeMeasures, MeasureAMeshWhoseFacesAgree) {
  TempDir dir;
  writeText(dir, "inward.m", withFacesTurned(cubeText(2.0), [](int) { return true; }));
  const RunResult r = gyrant(dir, {"-printvolume", "inward.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "volume = 8.000000\n");
}

}  // namespace

}  // namespace faceOrientationCommandsTest
