// -align_principal puts a mesh in one pose: aligning its output again moves
// nothing beyond the rounding of the written numbers, and a turned copy of
// the input comes out in the same pose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"

namespace principalAxesCommandsTest {

using namespace clitest;
using Tessary::Point;

namespace {

std::string sampleText(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text with every vertex turned by `angle` about `axis` through the
// origin, then scaled about it.
std::string turned(const std::string& text, double angle, Point axis, double scale = 1.0) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("Vertex ", 0) == 0) {
      std::istringstream fields(line.substr(7));
      int id;
      Point p;
      fields >> id >> p.x >> p.y >> p.z;
      p = p.rotate(angle, axis) * scale;
      line = "Vertex " + std::to_string(id) + " " + number(p.x) + " " + number(p.y) + " " +
             number(p.z);
    }
    out += line + "\n";
  }
  return out;
}

double largestMove(const std::map<int, Point>& a, const std::map<int, Point>& b) {
  EXPECT_EQ(a.size(), b.size());
  double most = 0;
  for (const auto& [id, p] : a) most = std::fmax(most, (p - b.at(id)).norm());
  return most;
}

TEST(AlignPrincipal, AnAlignedMeshComesBackUnchangedWhateverItsFirstPose) {
  // Rounding of the six-digit coordinates of a surface some 40 mm across.
  const double rounding = 2e-3;
  for (const char* name : {"hippocampus_L_2000.m", "amygdala_L_s1.m"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    writeText(dir, "t.m", sampleText(name));
    writeText(dir, "u.m", turned(sampleText(name), 2.2, Point(0.3, -1, 0.6)));
    ASSERT_EQ(gyrant(dir, {"-align_principal", "t.m", "a.m"}).status, 0);
    ASSERT_EQ(gyrant(dir, {"-align_principal", "a.m", "b.m"}).status, 0);
    ASSERT_EQ(gyrant(dir, {"-align_principal", "u.m", "c.m"}).status, 0);
    const std::map<int, Point> a = vertexPoints(dir, "a.m");
    EXPECT_LT(largestMove(a, vertexPoints(dir, "b.m")), rounding);
    EXPECT_LT(largestMove(a, vertexPoints(dir, "c.m")), rounding);
  }
}

// The third over the second moment of the area along x, y and z about the
// area centroid, integrated exactly over each flat triangle: a linear f of
// corner values f0, f1, f2 over a triangle of area A integrates in its
// square to A/6 (f0^2 + f1^2 + f2^2 + f0 f1 + f1 f2 + f2 f0) and in its cube
// to A/10 times the sum of the ten products of three corner values.
Point marginsOf(const Tessary::Solid& mesh) {
  const Point c = mesh.center_mass();
  Point second(0, 0, 0), third(0, 0, 0);
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const double a = it.value()->area();
    for (int k = 0; k < 3; ++k) {
      double f[3];
      for (int i = 0; i < 3; ++i) f[i] = (it.value()->cornerPoint(i) - c)[k];
      double square = 0, cube = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
          square += f[i] * f[j];
          for (int l = j; l < 3; ++l) cube += f[i] * f[j] * f[l];
        }
      second[k] += a / 6 * square;
      third[k] += a / 10 * cube;
    }
  }
  return Point(third.x / second.x, third.y / second.y, third.z / second.z);
}

// The margins it prints are those of the mesh it writes, in the mesh's unit;
// the decimated hippocampus, whose two least decided sides lie 0.29 mm from
// deciding otherwise, where bumps of 1.6 mm (a tenth of the radius of the
// sphere of its area) move them by more, is said to be at risk, naming
// -align_rigid, the amygdala (0.41 mm, bumps of 0.78 mm) is not; in
// millimetres and in metres alike.
TEST(AlignPrincipal, PrintsItsMarginsAndSaysWhenNoiseCouldTurnThePose) {
  const std::string key = "margins along x, y, z (third over second moment): ";
  for (const char* name : {"hippocampus_L_2000.m", "amygdala_L_s1.m"}) {
    const bool atRisk = std::string(name) == "hippocampus_L_2000.m";
    Point inMillimetres;
    for (double scale : {1.0, 1e-3}) {
      SCOPED_TRACE(std::string(name) + " scaled by " + std::to_string(scale));
      TempDir dir;
      writeText(dir, "in.m", turned(sampleText(name), 0.0, Point(0, 0, 1), scale));
      const RunResult r = gyrant(dir, {"-align_principal", "in.m", "out.m"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::size_t at = r.out.find(key);
      ASSERT_NE(at, std::string::npos) << r.out;
      Point printed;
      std::istringstream(r.out.substr(at + key.size())) >> printed.x >> printed.y >> printed.z;
      const Point expected = marginsOf(*loadMesh(dir, "out.m"));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(printed[k], expected[k], 1e-3 * scale) << k;
      if (scale == 1.0) inMillimetres = printed;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(printed[k], inMillimetres[k] * scale, 1e-5 * scale) << k;
      if (atRisk) {
        EXPECT_EQ(r.err.rfind("gyrant -align_principal: in.m: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("half round about x"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("-align_rigid"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
      }
    }
  }
}

// An egg of the closed regular grid: the unit sphere's x, y and z scaled by
// 20, 10 and 5 (mm), each the `longer` times that on its positive side.
std::function<Point(int, Point)> egg(const Point& longer) {
  return [longer](int, Point p) {
    const double base[3] = {20, 10, 5};
    for (int k = 0; k < 3; ++k) p[k] *= base[k] * (p[k] > 0 ? longer[k] : 1.0);
    return p;
  };
}

struct Verdict {
  Point margins;
  // The share of the surface the warning gives, -1 without a warning.
  double share = -1;
  std::string err;
};

Verdict alignPrincipal(const TempDir& dir, const std::string& mesh) {
  const std::string key = "margins along x, y, z (third over second moment): ";
  const RunResult r = gyrant(dir, {"-align_principal", mesh, "out.m"});
  EXPECT_EQ(r.status, 0) << r.err;
  Verdict v;
  v.err = r.err;
  const std::size_t at = r.out.find(key);
  EXPECT_NE(at, std::string::npos) << r.out;
  if (at != std::string::npos)
    std::istringstream(r.out.substr(at + key.size())) >> v.margins.x >> v.margins.y >> v.margins.z;
  const std::string share = "turns the pose, or all but turns it, at ";
  if (const std::size_t s = r.err.find(share); s != std::string::npos)
    v.share = std::stod(r.err.substr(s + share.size())) / 100;
  return v;
}

int faceCount(const std::string& text) {
  int faces = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) faces += line.rfind("Face ", 0) == 0;
  return faces;
}

// One shape, one verdict: the same shape meshed at any resolution gets the
// same margins, and the same warning with the same share of the surface or
// none, since its measures are integrals over the surface and the bump that
// probes it is measured in the shape's terms. The egg, decided on every
// side, never warns, from the grid of bandwidth 8 (edges of 7 mm) to 64; the
// amygdalae as made, split into four at their edges' midpoints and
// simplified to a quarter of their faces: the left (sides 0.41 mm from
// deciding otherwise) never warns, the right (0.03 mm) always, at shares
// within 15 points. The bump was one mean edge high: the egg warned at
// bandwidths 8 and 16 (50 and 31 %), the left amygdala simplified (6 %),
// and the right at 90 % as made, 28 % split and 70 % simplified.
TEST(AlignPrincipal, TheSameShapeMeshedAnyWayGetsTheSameVerdict) {
  {
    TempDir dir;
    std::vector<Verdict> eggs;
    for (int bw : {8, 16, 32, 64}) {
      SCOPED_TRACE("the egg at bandwidth " + std::to_string(bw));
      writeSphere(dir, "egg.m", bw, true, egg(Point(1.3, 1.3, 1.3)));
      eggs.push_back(alignPrincipal(dir, "egg.m"));
      EXPECT_EQ(eggs.back().err, "");
    }
    for (const Verdict& v : eggs)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.margins[k], eggs.back().margins[k], 0.01) << k;
  }
  struct Case {
    const char* file;
    bool atRisk;
  };
  for (const Case& c : {Case{"amygdala_L_s1.m", false}, Case{"amygdala_R_s1.m", true}}) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const std::string text = sampleText(c.file);
    writeText(dir, "plain.m", text);
    ASSERT_EQ(gyrant(dir, {"-subdivision", "plain.m", "split.m", "0"}).status, 0);
    ASSERT_EQ(
        gyrant(dir, {"-simplify", "plain.m", std::to_string(faceCount(text) / 4), "quarter.m"})
            .status,
        0);
    std::vector<Verdict> verdicts;
    for (const char* mesh : {"plain.m", "split.m", "quarter.m"}) {
      SCOPED_TRACE(mesh);
      verdicts.push_back(alignPrincipal(dir, mesh));
      EXPECT_EQ(verdicts.back().share > 0, c.atRisk) << verdicts.back().err;
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(verdicts.back().margins[k], verdicts.front().margins[k], 0.05) << k;
    }
    for (const Verdict& v : verdicts) EXPECT_NEAR(v.share, verdicts.front().share, 0.15);
  }
}

// A margin near nought keeps its digits: the egg whose least axis is only
// 0.03 % longer on one side prints its third margin, 2.8e-4 mm, as the value
// itself (that of the mesh it writes), where it printed 0.000000, the
// skewness being too small to decide the axis's sense by.
TEST(AlignPrincipal, ASmallMarginKeepsItsDigits) {
  TempDir dir;
  writeSphere(dir, "egg.m", 32, true, egg(Point(1.3, 1.3, 1.0003)));
  const Verdict v = alignPrincipal(dir, "egg.m");
  const Point expected = marginsOf(*loadMesh(dir, "out.m"));
  ASSERT_GT(std::fabs(expected.z), 1e-4);
  ASSERT_LT(std::fabs(expected.z), 1e-3);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(v.margins[k], expected[k], 2e-3 * std::fabs(expected[k])) << k;
}

}  // namespace

}  // namespace principalAxesCommandsTest
