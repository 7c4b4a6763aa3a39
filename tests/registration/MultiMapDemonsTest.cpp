// The channel demons laid out as two spheres, on bandwidth-8 maps.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/MultiMapDemons.h"
#include "spheremap/RegularAttribute.h"

namespace multiMapDemonsTest {

using namespace Tessary;
using namespace registrationTest;

namespace {

const int kBw = 8;
const int kGrid = 4 * kBw * kBw;
const int kN = kGrid + 2;

std::vector<float> turnedMap(double turn, float scale = 1.0f) {
  return turnedMapOnGrid(kBw, turn, scale);
}

MultiMapDemonsSettings settings(bool spatial) {
  MultiMapDemonsSettings s;
  s.bw = kBw;
  s.sigmaU = 0.001;
  s.stepsize = 0.05;
  s.iters = 3;
  s.toler = -1;
  s.spatial = spatial;
  return s;
}

}  // namespace

TEST(MultiMapDemons, EachModeMovesTheGridOnTheUnitSphereByAFieldInsideTheBall) {
  for (bool spatial : {false, true}) {
    SCOPED_TRACE(spatial ? "spatial" : "vsh");
    MultiMapDemonsInput in;
    in.channels.push_back({turnedMap(0.0), turnedMap(0.15), 1.0});
    Solid warped, field;
    testing::internal::CaptureStdout();
    multiMapDemons(settings(spatial), in, warped, field);
    const std::string out = testing::internal::GetCapturedStdout();
    // Set up before the first of the three iterations; a line for each and
    // one for where the third step led.
    const std::size_t ready = out.find("SPD initialized\n");
    ASSERT_NE(ready, std::string::npos) << out;
    EXPECT_LT(ready, out.find("iter \t0\t"));
    EXPECT_NE(out.find("iter \t3\t"), std::string::npos);
    EXPECT_EQ(out.find("iter \t4\t"), std::string::npos);
    const std::vector<Vertex*> w = vertices(warped), f = vertices(field);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(kN));
    ASSERT_EQ(w.size(), f.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const Point& u = f[i]->point;
      ASSERT_LT(u * u, 1.0);
      largest = std::max(largest, u.norm());
      // Grid vertices stay on the unit sphere (the closing poles sit on their rings' plane).
      if (f[i]->id <= kGrid) {
        EXPECT_NEAR(w[i]->point.norm(), 1.0, 1e-5);
        // The warp moves each grid point p to sqrt(1 - |u|^2) p + u.
        const Point p = Solid::point_on_sphere(static_cast<int>(i), kBw);
        const Point moved = p * std::sqrt(1 - u * u) + u;
        EXPECT_NEAR((w[i]->point - moved).norm(), 0.0, 1e-5);
      }
    }
    EXPECT_GT(largest, 0.0);
  }
}

TEST(MultiMapDemons, ANegativeWeightRegistersTheNegatedTemplate) {
  // Templates whose poles are already their rings' means, so that negating
  // the grid and recomputing the poles negates the whole map exactly.
  std::vector<float> tmp = turnedMap(0.1, 2.0f);
  ::reset_pole_vals(tmp.data(), kBw);
  std::vector<float> negated = tmp;
  for (float& v : negated) v = -v;
  std::vector<Point> fields[2];
  for (int k = 0; k < 2; ++k) {
    MultiMapDemonsInput in;
    in.channels.push_back({turnedMap(0.0), turnedMap(0.1), 1.0});
    in.channels.push_back({turnedMap(0.0, 2.0f), k == 0 ? tmp : negated, k == 0 ? 0.5 : -0.5});
    Solid warped, field;
    testing::internal::CaptureStdout();
    multiMapDemons(settings(false), in, warped, field);
    testing::internal::GetCapturedStdout();
    // The channel now holds what was registered.
    EXPECT_EQ(in.channels[1].weight, 0.5);
    EXPECT_EQ(in.channels[1].templ, tmp);
    for (Vertex* v : vertices(field)) fields[k].push_back(v->point);
  }
  ASSERT_EQ(fields[0].size(), static_cast<std::size_t>(kN));
  ASSERT_EQ(fields[1].size(), fields[0].size());
  for (std::size_t i = 0; i < fields[0].size(); ++i) {
    EXPECT_EQ(fields[0][i].x, fields[1][i].x);
    EXPECT_EQ(fields[0][i].y, fields[1][i].y);
    EXPECT_EQ(fields[0][i].z, fields[1][i].z);
  }
}

}  // namespace multiMapDemonsTest
