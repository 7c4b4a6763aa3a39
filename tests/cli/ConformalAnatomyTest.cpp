// End-to-end test of -cgconformal on a surface of a real brain structure:
// long, bent and full of the sliver faces marching cubes makes, unlike the
// smooth shapes the mappers were first tried on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "mesh/Trait.h"
#include "spheremap/MapChecks.h"

namespace {

using namespace clitest;
using Tessary::Point;

double cornerAngle(const Point& a, const Point& b, const Point& c) {
  const Point u = b - a, v = c - a;
  return std::acos(std::max(-1.0, std::min(1.0, (u * v) / (u.norm() * v.norm()))));
}

const Tessary::Vertex* listedCorner(const Tessary::Face* f, int c) {
  Tessary::HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

struct Conformality {
  double energyRatio;  // harmonic energy of the map over 8 pi: 1 for a conformal map
  double distortion;   // mean |corner angle on the map - on the surface|, degrees
};

// The energy as the sum over the surface's corners of 1/2 cot(corner) times
// the squared image of the opposite edge; the angles corner by corner.
Conformality conformality(const Tessary::Solid& surface, const std::map<int, Point>& map) {
  double energy = 0.0, distortion = 0.0;
  int corners = 0;
  for (AVL::TreeIterator<Tessary::Face> it(surface.faces); !it.end(); ++it) {
    Point s[3], m[3];
    for (int c = 0; c < 3; ++c) {
      const Tessary::Vertex* v = listedCorner(it.value(), c);
      s[c] = v->point;
      m[c] = map.at(v->id);
    }
    for (int c = 0; c < 3; ++c) {
      const Point &a = s[c], &b = s[(c + 1) % 3], &d = s[(c + 2) % 3];
      const double cot = ((b - a) * (d - a)) / ((b - a) ^ (d - a)).norm();
      const Point edge = m[(c + 1) % 3] - m[(c + 2) % 3];
      energy += 0.5 * cot * (edge * edge);
      distortion +=
          std::fabs(cornerAngle(m[c], m[(c + 1) % 3], m[(c + 2) % 3]) - cornerAngle(a, b, d));
      ++corners;
    }
  }
  return {energy / (8.0 * M_PI), distortion / corners * 180.0 / M_PI};
}

}  // namespace

TEST(CgConformal, ALongBentBrainStructureGetsAConformalMapWithoutATurnedFace) {
  // The descent used to stop near its start (E / 8 pi 1.17, 15 degrees):
  // each candidate move paid for a finite recentring of its own, and the
  // moves long enough to gain more turned a sliver face over.
  TempDir dir;
  {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/hippocampus_L_2000.m");
    std::ostringstream text;
    text << in.rdbuf();
    writeText(dir, "in.m", text.str());
  }
  const RunResult r = gyrant(dir, {"-cgconformal", "in.m", "out.m"});
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  // The progress lines of the map: the start, the fixed vertex, the first
  // conjugate-gradient step.
  EXPECT_NE(r.out.find("\nintiailized\nvertex "), std::string::npos);
  EXPECT_NE(r.out.find(" is fixed.\nconjugate gradient...\n"), std::string::npos);

  // The map as written: the items' six decimals.
  const auto surface = loadMesh(dir, "in.m");
  std::map<int, Point> map;
  for (const auto& v : vertexStrings(dir, "out.m")) {
    Point c;
    const std::string value = Tessary::Trait::getTraitValue(v.second, "conformal");
    ASSERT_EQ(std::sscanf(value.c_str(), "%lf %lf %lf", &c.x, &c.y, &c.z), 3) << v.second;
    EXPECT_NEAR(c.norm(), 1.0, 2e-6);
    map[v.first] = c;
  }
  ASSERT_EQ(map.size(), static_cast<std::size_t>(surface->numVertices()));
  std::vector<Point> byRank;
  for (AVL::TreeIterator<Tessary::Vertex> it(surface->vertices); !it.end(); ++it)
    byRank.push_back(map.at(it.value()->id));
  EXPECT_EQ(Tessary::turnedOverFaces(*surface, byRank), 0);
  const Conformality measured = conformality(*surface, map);
  EXPECT_NEAR(measured.energyRatio, 1.0, 0.02);
  EXPECT_LT(measured.distortion, 6.0);
}
