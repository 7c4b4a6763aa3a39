// The sphere maps depend on the surface, not on where it lies: a copy of a
// real structure moved rigidly, scaled, or written with fewer digits (the
// same vertex ids) gets the same map, and so the same sampled measures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "mesh/FlatMesh.h"

namespace poseFreeMapTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The 2,000-face left hippocampus: long and bent, where the maps' old turn
// (six extreme vertices, a correlation on a grid of 5.6 degree steps) came
// out degrees apart for a moved copy.
std::string fixtureText() {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/hippocampus_L_2000.m");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rodrigues' turn of p by `degrees` about the unit axis.
Point turned(const Point& p, Point axis, double degrees) {
  axis = axis / axis.norm();
  const double t = degrees * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  return p * c + (axis ^ p) * s + axis * ((axis * p) * (1.0 - c));
}

struct Copy {
  const char* name;
  double scale;    // of the measures: 1, or the uniform scale
  double degrees;  // turn about (1, 2, 3)
  Point shift;     // after the turn and scale
  int digits;      // significant digits written
};

// The copy's .m text: every vertex moved, ids and faces as in the fixture.
std::string copyText(const TempDir& dir, const Copy& c) {
  const auto mesh = loadMesh(dir, "template.m");
  const Tessary::FlatMesh flat(*mesh, Tessary::FlatMesh::kFaces);
  std::string text;
  char line[200];
  for (int r = 0; r < flat.size(); ++r) {
    const Point p = turned(flat.vertex[r]->point, Point(1, 2, 3), c.degrees) * c.scale + c.shift;
    std::snprintf(line, sizeof line, "Vertex %d %.*g %.*g %.*g\n", flat.vertex[r]->id, c.digits,
                  p.x, c.digits, p.y, c.digits, p.z);
    text += line;
  }
  for (int f = 0; f < flat.faceCount(); ++f) {
    const int* k = &flat.corner[3 * static_cast<std::size_t>(f)];
    std::snprintf(line, sizeof line, "Face %d %d %d %d\n", flat.face[f]->id, flat.vertex[k[0]]->id,
                  flat.vertex[k[1]]->id, flat.vertex[k[2]]->id);
    text += line;
  }
  return text;
}

// The map a word wrote, by vertex id: the "conformal" items of
// -cgconformal, the positions of -spheremap.
std::map<int, Point> mapOf(const TempDir& dir, const std::string& word, const std::string& file) {
  if (word == "-spheremap") return vertexPoints(dir, file);
  std::map<int, Point> map;
  for (const auto& [id, text] : vertexStrings(dir, file)) {
    const std::size_t at = text.find("conformal=(");
    Point p;
    if (at != std::string::npos)
      std::sscanf(text.c_str() + at, "conformal=(%lf %lf %lf)", &p.x, &p.y, &p.z);
    map[id] = p;
  }
  return map;
}

double numberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size());
}

struct Measures {
  double area = 0, volume = 0;
  std::vector<float> radius;
  std::vector<double> degreeNorm;  // root of each degree's sum of squared moduli
};

// Sampled through the map at bandwidth 16: the closed grid's area and
// volume, its distance from the centroid per vertex, and the size of each
// degree of its harmonic coefficients.
Measures measures(const TempDir& dir, const std::string& word, const std::string& tag,
                  const std::string& bandwidth = "16", std::string sphere = "") {
  if (sphere.empty()) sphere = word == "-spheremap" ? "map_" + tag : "sphere_" + tag;
  const std::string& bw = bandwidth;
  if (word == "-cgconformal") {
    EXPECT_EQ(gyrant(dir, {"-ctopos", "map_" + tag, sphere}).status, 0);
  }
  const std::vector<std::vector<std::string>> steps = {
      {"-regularsample", bw, sphere, tag, "open_" + tag},
      {"-close_spherical_shape", bw, "open_" + tag, "grid_" + tag},
      {"-store_att_rad", "grid_" + tag, "rad_" + tag + ".raw"},
      {"-FSTInv", bw, "grid_" + tag, "inv_" + tag + ".txt"}};
  for (const auto& s : steps) EXPECT_EQ(gyrant(dir, s).status, 0) << join(s);
  Measures m;
  m.area = numberAfter(gyrant(dir, {"-printarea", "grid_" + tag}).out, "area = ");
  m.volume = numberAfter(gyrant(dir, {"-printvolume", "grid_" + tag}).out, "volume = ");
  m.radius = readFloats(dir, "rad_" + tag + ".raw");
  std::istringstream lines(readText(dir, "inv_" + tag + ".txt"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(" = ");
    if (at != std::string::npos)
      m.degreeNorm.push_back(std::sqrt(std::atof(line.c_str() + at + 3)));
  }
  return m;
}

}  // namespace

TEST(PoseFreeMaps, AMovedScaledOrReroundedCopyGetsTheTemplatesMapAndMeasures) {
  const Copy copies[] = {
      // Turned, shifted, scaled, and rounded once more than the template
      // (a change of about 5e-8 mm on top of the move): a map that follows
      // any of the four comes out otherwise.
      {"moved.m", 1.04, 8.0, Point(3, -2, 4), 9},
  };
  TempDir dir;
  writeText(dir, "template.m", fixtureText());
  for (const Copy& c : copies) writeText(dir, c.name, copyText(dir, c));

  for (const std::string word : {"-cgconformal", "-spheremap"}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(gyrant(dir, {word, "template.m", "map_template.m"}).status, 0);
    const std::map<int, Point> reference = mapOf(dir, word, "map_template.m");
    const Measures base = measures(dir, word, "template.m");
    ASSERT_EQ(base.radius.size(), 4u * 16 * 16 + 2);
    ASSERT_EQ(base.degreeNorm.size(), 15u);
    for (const Copy& c : copies) {
      SCOPED_TRACE(c.name);
      const std::string tag = c.name;
      ASSERT_EQ(gyrant(dir, {word, tag, "map_" + tag}).status, 0);
      const std::map<int, Point> map = mapOf(dir, word, "map_" + tag);
      ASSERT_EQ(map.size(), reference.size());
      double worst = 0.0;
      for (const auto& [id, p] : reference) {
        const Point q = map.at(id);
        worst = std::max(worst, std::acos(std::min(1.0, p * q / (p.norm() * q.norm()))));
      }
      // The items are written with six decimals.
      EXPECT_LT(worst, 1e-3);

      const Measures m = measures(dir, word, tag);
      const double s = c.scale;
      EXPECT_NEAR(m.area / (s * s), base.area, 1e-3 * base.area);
      EXPECT_NEAR(m.volume / (s * s * s), base.volume, 1e-3 * base.volume);
      ASSERT_EQ(m.radius.size(), base.radius.size());
      double radius = 0.0;
      for (std::size_t i = 0; i < m.radius.size(); ++i)
        radius = std::max(radius, std::fabs(m.radius[i] / s - base.radius[i]) / base.radius[i]);
      EXPECT_LT(radius, 1e-3);
      ASSERT_EQ(m.degreeNorm.size(), base.degreeNorm.size());
      for (std::size_t l = 0; l < m.degreeNorm.size(); ++l)
        EXPECT_NEAR(m.degreeNorm[l] / s, base.degreeNorm[l], 1e-3 * base.degreeNorm[l]) << l + 1;
    }
  }
}

// The progressive map's simplification takes its collapses in another
// order for any change of its input; the relaxation that ends the map makes
// it one map of the surface. A copy with one vertex moved by a micrometre
// (as a re-rounding moves a coordinate across a half-multiple of the
// working pose's rounding) used to get a map turned 0.4 radian in places.
TEST(PoseFreeMaps, AMicrometreNudgeOfOneVertexLeavesTheProgressiveMapInPlace) {
  TempDir dir;
  std::string text = fixtureText();
  writeText(dir, "template.m", text);
  const std::size_t line = text.find("\nVertex ") + 1;
  int id = 0;
  Point p;
  ASSERT_EQ(std::sscanf(text.c_str() + line, "Vertex %d %lf %lf %lf", &id, &p.x, &p.y, &p.z), 4);
  char moved[200];
  std::snprintf(moved, sizeof moved, "Vertex %d %.9g %.9g %.9g", id, p.x + 0.001, p.y, p.z);
  text.replace(line, text.find('\n', line) - line, moved);
  writeText(dir, "nudged.m", text);
  for (const char* name : {"template.m", "nudged.m"})
    ASSERT_EQ(gyrant(dir, {"-spheremap", name, std::string("map_") + name}).status, 0) << name;
  const std::map<int, Point> reference = vertexPoints(dir, "map_template.m");
  const std::map<int, Point> map = vertexPoints(dir, "map_nudged.m");
  ASSERT_EQ(map.size(), reference.size());
  double worst = 0.0;
  for (const auto& [vertex, u] : reference) {
    const Point v = map.at(vertex);
    worst = std::max(worst, std::acos(std::min(1.0, u * v / (u.norm() * v.norm()))));
  }
  EXPECT_LT(worst, 1e-3);
}

// Noise of 0.05 mm on every coordinate of a subject (as a scanner's leaves)
// moves its shape a little, and its measures through its own map must move
// as little: the grid's radii at bandwidth 32 within a median of 0.05 mm
// and at most 0.5 mm of the template's, the sizes of degrees 1 to 8 within
// 6 %, as through the template's own map. The room for curvature read each
// vertex's noise divided by the squared edge length, and a sliver's
// conformal energy could fall as its triangle on the sphere grew: the
// radii were a median of 0.22 mm and up to 2.3 mm apart, degree 2 off by
// more than its size.
TEST(PoseFreeMaps, ANoisySubjectsOwnMapSamplesItAsTheTemplatesMapDoes) {
  TempDir dir;
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/amygdala_L_s1.m");
  std::ostringstream text;
  text << in.rdbuf();
  writeText(dir, "template.m", text.str());
  // Seeded normal noise by Box and Muller's rule, the same on every library.
  std::string noisy;
  {
    const auto mesh = loadMesh(dir, "template.m");
    const Tessary::FlatMesh flat(*mesh, Tessary::FlatMesh::kFaces);
    std::mt19937_64 random(7);
    auto uniform = [&random]() { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
    auto normal = [&]() {
      return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
    };
    char line[200];
    for (int r = 0; r < flat.size(); ++r) {
      Point p = flat.vertex[r]->point;
      p = p + Point(normal(), normal(), normal()) * 0.05;
      std::snprintf(line, sizeof line, "Vertex %d %.6f %.6f %.6f\n", flat.vertex[r]->id, p.x, p.y,
                    p.z);
      noisy += line;
    }
    for (int f = 0; f < flat.faceCount(); ++f) {
      const int* k = &flat.corner[3 * static_cast<std::size_t>(f)];
      std::snprintf(line, sizeof line, "Face %d %d %d %d\n", flat.face[f]->id,
                    flat.vertex[k[0]]->id, flat.vertex[k[1]]->id, flat.vertex[k[2]]->id);
      noisy += line;
    }
  }
  writeText(dir, "noisy.m", noisy);
  for (const char* name : {"template.m", "noisy.m"})
    ASSERT_EQ(gyrant(dir, {"-spheremap", name, std::string("map_") + name}).status, 0) << name;
  const Measures base = measures(dir, "-spheremap", "template.m", "32");
  const Measures own = measures(dir, "-spheremap", "noisy.m", "32");
  ASSERT_EQ(base.radius.size(), 4u * 32 * 32 + 2);
  ASSERT_EQ(own.radius.size(), base.radius.size());
  std::vector<double> apart;
  for (std::size_t i = 0; i < base.radius.size(); ++i)
    apart.push_back(std::fabs(double(own.radius[i]) - double(base.radius[i])));
  std::sort(apart.begin(), apart.end());
  EXPECT_LT(apart[apart.size() / 2], 0.05);
  EXPECT_LT(apart.back(), 0.5);
  ASSERT_GE(own.degreeNorm.size(), 8u);
  for (std::size_t l = 0; l < 8; ++l) {
    // -FSTInv writes each degree's summed squared moduli; degreeNorm holds
    // their roots.
    const double ratio =
        own.degreeNorm[l] * own.degreeNorm[l] / (base.degreeNorm[l] * base.degreeNorm[l]);
    EXPECT_NEAR(ratio, 1.0, 0.06) << "degree " << l + 1;
  }
}

}  // namespace poseFreeMapTest
