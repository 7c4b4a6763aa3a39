// The same surface in metres, millimetres and micrometres: a word gives the
// millimetre result scaled by the power of length its output carries
// (positions by s, curvatures by 1/s), and chooses the same vertices and the
// same orientation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace unitScaleTest {

namespace {

using namespace clitest;
using Tessary::Point;

const double kScales[] = {1e-3, 1e3};

// A sample surface with its positions multiplied by s (17 digits, so that
// the copy holds the scaled numbers), its faces reversed when asked.
std::string scaledSample(const std::string& file, double s, bool reversed = false) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + file);
  std::string text, line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "Vertex") {
      int id;
      double x, y, z;
      fields >> id >> x >> y >> z;
      text += "Vertex " + std::to_string(id) + " " + number(x * s) + " " + number(y * s) + " " +
              number(z * s) + "\n";
    } else if (kind == "Face") {
      int id, a, b, c;
      fields >> id >> a >> b >> c;
      if (reversed) std::swap(b, c);
      text += "Face " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) +
              " " + std::to_string(c) + "\n";
    }
  }
  EXPECT_FALSE(text.empty()) << file;
  return text;
}

// The points of a landmark file's contour, in order.
std::vector<Point> contourPoints(const std::string& text) {
  std::vector<Point> points;
  std::istringstream in(text.substr(text.find("<contour_data=>") + 15));
  Point p;
  while (in >> p.x >> p.y >> p.z) points.push_back(p);
  return points;
}

}  // namespace

TEST(UnitScale, CurvaturesScaleAsInverseLengths) {
  struct Case {
    const char* word;
    int firstPower, secondPower;  // powers of 1/s of the two outputs
  };
  const Case cases[] = {{"-store_att_curv", 1, 2},
                        {"-store_att_curv2", 1, 1},
                        {"-store_att_curv3", 1, 1},
                        {"-store_att_curv4", 1, 0}};
  const std::string file = "hippocampus_L_2000.m";
  TempDir dir;
  writeText(dir, "mm.m", scaledSample(file, 1.0));
  for (const Case& c : cases) {
    ASSERT_EQ(gyrant(dir, {c.word, "mm.m", "a.raw", "b.raw"}).status, 0);
    const std::vector<float> mm[2] = {readFloats(dir, "a.raw"), readFloats(dir, "b.raw")};
    for (double s : kScales) {
      SCOPED_TRACE(file + " " + c.word + " at scale " + number(s));
      writeText(dir, "s.m", scaledSample(file, s));
      ASSERT_EQ(gyrant(dir, {c.word, "s.m", "a.raw", "b.raw"}).status, 0);
      const std::vector<float> got[2] = {readFloats(dir, "a.raw"), readFloats(dir, "b.raw")};
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(got[k].size(), mm[k].size());
        const double factor = std::pow(s, -(k == 0 ? c.firstPower : c.secondPower));
        double largest = 0.0;
        for (float v : mm[k]) largest = std::max(largest, std::fabs(v * factor));
        int differ = 0;
        for (std::size_t i = 0; i < got[k].size(); ++i) {
          const double want = mm[k][i] * factor;
          if (std::fabs(got[k][i] - want) > 1e-4 * std::fabs(want) + 1e-5 * largest) ++differ;
        }
        EXPECT_EQ(differ, 0) << "output " << k + 1 << " of " << got[k].size();
      }
    }
  }
}

TEST(UnitScale, DisplacementAlongTheNormalsScalesAsALength) {
  // The surface grown by 1 % about the origin, against the surface: each
  // vertex moves along the standard's vertex normal by a length.
  TempDir dir;
  std::vector<float> mm;
  for (double s : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE("scale " + number(s));
    writeText(dir, "standard.m", scaledSample("hippocampus_L_2000.m", s));
    writeText(dir, "grown.m", scaledSample("hippocampus_L_2000.m", 1.01 * s));
    ASSERT_EQ(gyrant(dir, {"-store_att_disp", "grown.m", "standard.m", "d.raw"}).status, 0);
    const std::vector<float> got = readFloats(dir, "d.raw");
    if (s == 1.0) {
      mm = got;
      continue;
    }
    ASSERT_EQ(got.size(), mm.size());
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (std::fabs(got[i] - mm[i] * s) > 1e-4 * std::fabs(mm[i] * s) + 1e-6 * s) ++differ;
    EXPECT_EQ(differ, 0) << "of " << got.size();
  }
}

TEST(UnitScale, FixNormalsTurnsAnInwardSurfaceOutInAnyUnit) {
  for (double s : {1.0, 1e-3, 1e3}) {
    SCOPED_TRACE("scale " + number(s));
    TempDir dir;
    writeText(dir, "out.m", scaledSample("amygdala_L_s1.m", s));
    writeText(dir, "in.m", scaledSample("amygdala_L_s1.m", s, true));
    const RunResult r = gyrant(dir, {"-fix_normals", "in.m", "fixed.m"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nreversed\n"), std::string::npos) << r.out;
    // Turned back, every face has the outward surface's orientation.
    const auto fixed = loadMesh(dir, "fixed.m");
    const auto outward = loadMesh(dir, "out.m");
    int differ = 0;
    for (AVL::TreeIterator<Tessary::Face> it(outward->faces); !it.end(); ++it) {
      const Tessary::Face* f = fixed->idFace(it.value()->id);
      ASSERT_NE(f, nullptr);
      if (f->norm() * it.value()->norm() < 0) ++differ;
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST(UnitScale, RandomLandmarksLandOnTheSameVertices) {
  TempDir dir;
  writeText(dir, "mm.m", scaledSample("amygdala_L_s1.m", 1.0));
  ASSERT_EQ(gyrant(dir, {"-seed_random_landmarks", "mm.m", "mm.ucf"}).status, 0);
  const std::vector<Point> mm = contourPoints(readText(dir, "mm.ucf"));
  ASSERT_EQ(mm.size(), 8u);
  for (double s : kScales) {
    SCOPED_TRACE("scale " + number(s));
    writeText(dir, "s.m", scaledSample("amygdala_L_s1.m", s));
    ASSERT_EQ(gyrant(dir, {"-seed_random_landmarks", "s.m", "s.ucf"}).status, 0);
    const std::vector<Point> got = contourPoints(readText(dir, "s.ucf"));
    ASSERT_EQ(got.size(), mm.size());
    // Both written with six decimals.
    for (std::size_t i = 0; i < got.size(); ++i) expectNear(got[i], mm[i] * s, 1e-6 + 1e-6 * s);
  }
}

}  // namespace unitScaleTest
