// End-to-end test of -cgconformal on a surface of a real brain structure:
// long, bent and full of the sliver faces marching cubes makes, unlike the
// smooth shapes the mappers were first tried on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include "support/Conformality.h"

namespace conformalAnatomyTest {

namespace {

using namespace clitest;
using meshtest::Conformality;
using meshtest::conformality;
using Tessary::Point;

}  // namespace

TEST(CgConformal, ALongBentBrainStructureGetsAConformalMapWithoutATurnedFace) {
  struct Case {
    const char* file;
    double maxDistortion;  // degrees
    const char* why;
    // Progress lines of the conjugate gradients allowed (one per hundred
    // steps).
    int maxHundreds = 5;
  };
  const Case cases[] = {
      // The descent used to stop near its start (E / 8 pi 1.17, 15
      // degrees): each candidate move paid for a finite recentring of its
      // own, and the moves long enough to gain more turned a sliver face.
      {"hippocampus_L_2000.m", 6.0, "a long bent structure"},
      // The conformal map squeezes the gyrus' thin end into faces of 1e-8,
      // below the items' six decimals: 11 faces were turned as written.
      // A copy this coarse keeps more distortion than the full surface.
      {"precuneus_L_1500.m", 20.0, "a gyrus with a thin end"},
      // The sliver faces of a whole marching-cubes surface give weights
      // over many orders of magnitude; the plain conjugate gradients
      // crawled there (2,272 steps on this amygdala, the limit of 10,000
      // on a brain's hull).
      {"amygdala_L_s1.m", 6.0, "sliver faces of a full marching-cubes surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    TempDir dir;
    {
      std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + c.file);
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
    int hundreds = 0;
    for (std::string::size_type at = r.out.find("\nconjugate gradient "); at != std::string::npos;
         at = r.out.find("\nconjugate gradient ", at + 1)) {
      if (std::isdigit(static_cast<unsigned char>(r.out[at + 20]))) ++hundreds;
    }
    EXPECT_LE(hundreds, c.maxHundreds);

    // The map as written: the items' six decimals.
    const auto surface = loadMesh(dir, "in.m");
    std::map<int, Point> map;
    for (const auto& v : vertexStrings(dir, "out.m")) {
      Point p;
      const std::string value = Tessary::Trait::getTraitValue(v.second, "conformal");
      ASSERT_EQ(std::sscanf(value.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z), 3) << v.second;
      EXPECT_NEAR(p.norm(), 1.0, 2e-6);
      map[v.first] = p;
    }
    ASSERT_EQ(map.size(), static_cast<std::size_t>(surface->numVertices()));
    std::vector<Point> byRank;
    for (AVL::TreeIterator<Tessary::Vertex> it(surface->vertices); !it.end(); ++it)
      byRank.push_back(map.at(it.value()->id));
    EXPECT_EQ(Tessary::turnedOverFaces(*surface, byRank), 0);
    const Conformality measured = conformality(*surface, [&](int id) { return map.at(id); });
    EXPECT_NEAR(measured.energyRatio, 1.0, 0.02);
    EXPECT_LT(measured.distortion, c.maxDistortion);
  }
}

}  // namespace conformalAnatomyTest
