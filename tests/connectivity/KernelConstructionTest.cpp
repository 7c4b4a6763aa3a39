#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ConnectivityFixtures.h"
#include "connectivity/CC.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"

namespace kernelConstructionTest {

using Tessary::CC;
using Tessary::Point;

namespace {

// A fibre set of `count` two-point fibres: only its size matters here.
void makeFibres(Tessary::ucfmesh& set, int count) {
  const float x[2] = {0, 1}, y[2] = {0, 0}, z[2] = {0, 0};
  for (int f = 0; f < count; ++f) set.add_contour(f, 2, x, y, z);
}

std::map<std::pair<int, int>, float> entries(CC& cc) {
  std::map<std::pair<int, int>, float> m;
  for (int e : cc.walk_order()) {
    const Tessary::EdgeKey& k = cc.m_kernel[e];
    m[{k.first, k.second}] = cc.m_weights[k.value];
  }
  return m;
}

}  // namespace

TEST(RadialProfile, FallsFromItsCentreAndWeighsTheWholeSphere) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  double P[2 * CC::kBw];
  testing::internal::CaptureStdout();
  const double norm = cc.oneD_profile(0.003, P);
  const std::string log = testing::internal::GetCapturedStdout();
  // The quadrature weights add up to the sphere's area.
  double area = 0;
  ASSERT_EQ(std::sscanf(log.substr(log.find("norm, total area = ")).c_str(),
                        "norm, total area = %*f %lf", &area),
            1);
  EXPECT_NEAR(area, 4 * M_PI, 1e-3);
  EXPECT_GT(norm, 0);
  EXPECT_GT(P[0], 0);
  for (int t = 1; t < 10; ++t) EXPECT_LT(P[t], P[t - 1]) << t;
  EXPECT_LT(std::fabs(P[60]), 1e-3 * P[0]);
}

TEST(AutoKernel2, MirrorsEveryPairScalesWithTheFibreCountAndAddsToEntriesRead) {
  support::InTempDir dir;
  conn::Meshes m;
  Tessary::ucfmesh two, four;
  makeFibres(two, 2);
  makeFibres(four, 4);
  CC a(&m.right, &m.left, &two), b(&m.right, &m.left, &four);
  conn::writeFile("in.txt", "1 2 0.5\n");
  testing::internal::CaptureStdout();
  b.read_kernel("in.txt");
  a.auto_kernel2();
  b.auto_kernel2();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.rfind("in auto kernel 2\n", 0), 0u);
  EXPECT_NE(log.find("on auto level 16256\n"), std::string::npos);
  EXPECT_EQ(conn::readFile("test_auto.raw").size(), 4u * CC::kHemi);

  // The pair read in is added to, not made again.
  ASSERT_EQ(a.entry_count(), b.entry_count());
  ASSERT_GT(a.entry_count(), 2 * CC::kHemi);  // every vertex with itself, and neighbours
  int across = 0, noTwin = 0, twinDiffers = 0, notPositive = 0, notDoubled = 0;
  for (const Tessary::EdgeKey& k : a.m_kernel) {
    const float w = a.m_weights[k.value];
    if ((k.first > CC::kHemi) != (k.second > CC::kHemi)) ++across;
    if (!(w > 0.0f)) ++notPositive;
    if (k.first == 1 && k.second == 2)
      EXPECT_FLOAT_EQ(b.lookup(1, 2), 0.5f + 2 * w);
    else if (b.lookup(k.first, k.second) != 2 * w)
      ++notDoubled;
    if (k.first > CC::kHemi) continue;
    bool found = false;
    const float twin = a.lookup(k.first + CC::kHemi, k.second + CC::kHemi, &found);
    if (!found)
      ++noTwin;
    else if (twin != w)
      ++twinDiffers;
  }
  EXPECT_EQ(across, 0);
  EXPECT_EQ(noTwin, 0);
  EXPECT_EQ(twinDiffers, 0);
  EXPECT_EQ(notPositive, 0);
  EXPECT_EQ(notDoubled, 0);
  // Neighbours on ring 0 are close: their pair is there, and the weight of
  // a vertex with itself is the profile's centre value, the largest.
  bool found = false;
  EXPECT_GT(a.lookup(1, 2, &found), 0.0f);
  EXPECT_TRUE(found);
  EXPECT_GE(a.lookup(1, 1), a.lookup(1, 2));

  // The angle between a grid direction and itself is 0 whatever the rounding
  // of its dot product: every vertex of both hemispheres is paired with
  // itself at the profile's centre value.
  double P[2 * CC::kBw];
  testing::internal::CaptureStdout();
  const double norm = a.oneD_profile(0.003, P);
  testing::internal::GetCapturedStdout();
  const float centre = static_cast<float>(P[0] * norm * (2 * 0.5) / (8 * M_PI));
  int missing = 0, offCentre = 0;
  for (int id = 1; id <= CC::kIds; ++id) {
    bool found = false;
    const float self = a.lookup(id, id, &found);
    if (!found)
      ++missing;
    else if (std::fabs(self - centre) > 1e-5f * centre)
      ++offCentre;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(offCentre, 0);
}

TEST(ComputeKernelDeathTest, EachSampledFibreLeavesABlobAtEitherEndOnItsOwnHemisphere) {
  // Fibres 3000, 3300, ..., 4800 are drawn: fibre 3000 here, from a point
  // of the right hemisphere to one of the left. Near the first end its own
  // blob wins and is added to ker_R, elsewhere the second end's blob is
  // subtracted from ker_L: the largest value of ker_R lies at the grid
  // vertex nearest the first end, the smallest of ker_L at the one nearest
  // the second. Every other fibre is unlocated.
  support::InTempDir dir;
  conn::Meshes m;
  Tessary::ucfmesh fibres;
  makeFibres(fibres, 3001);
  CC cc(&m.right, &m.left, &fibres);
  cc.m_end_face.assign(3001, {-1, -1});
  cc.m_end_mesh.assign(3001, {-1, -1});
  cc.m_end_barry.assign(3001, {Point(), Point()});
  const int faces[2] = {5000, 21000};
  const Point w(0.2, 0.3, 0.5);
  cc.m_end_face[3000] = {faces[0], faces[1]};
  cc.m_end_mesh[3000] = {0, 1};
  cc.m_end_barry[3000] = {w, w};
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        cc.compute_kernel();
      },
      testing::ExitedWithCode(0), "");

  const auto floatsOf = [](const std::string& bytes) {
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
  };
  const std::vector<float> R = floatsOf(conn::readFile("ker_R.raw"));
  const std::vector<float> L = floatsOf(conn::readFile("ker_L.raw"));
  ASSERT_EQ(R.size(), static_cast<size_t>(CC::kHemi + 2));
  ASSERT_EQ(L.size(), static_cast<size_t>(CC::kHemi + 2));

  Tessary::Solid S;
  testing::internal::CaptureStdout();
  S.generate_regular_sphere(CC::kBw, 0, 0);
  S.close_boundaries(false);
  testing::internal::GetCapturedStdout();
  const double spacing = M_PI / CC::kBw;
  for (int e = 0; e < 2; ++e) {
    const Point q = S.idFace(faces[e])->set_barrycentric_coords(w);
    const std::vector<float>& K = e == 0 ? R : L;
    const double sign = e == 0 ? 1.0 : -1.0;
    int peak = 0;
    for (int k = 0; k < CC::kHemi; ++k)
      if (sign * K[k] > sign * K[peak]) peak = k;
    EXPECT_GT(sign * K[peak], 0.01) << e;
    const Point at = Tessary::Solid::point_on_sphere(peak, CC::kBw);
    const double angle = std::acos(std::fmin(1.0, at * q / q.norm()));
    EXPECT_LT(angle, spacing) << "end " << e;
  }
  // Each end's blob stays on its own hemisphere's file, of its own sign;
  // the other sign holds no more than rounding.
  float rLow = 0, lHigh = 0, rHigh = 0, lLow = 0;
  for (int k = 0; k < CC::kHemi; ++k) {
    rLow = std::fmin(rLow, R[k]);
    rHigh = std::fmax(rHigh, R[k]);
    lLow = std::fmin(lLow, L[k]);
    lHigh = std::fmax(lHigh, L[k]);
  }
  EXPECT_LT(-rLow, 1e-4 * rHigh);
  EXPECT_LT(lHigh, 1e-4 * -lLow);
}

TEST(ComputeKernel2, LinksTheNeighbourhoodsOfTheTwoEndsSymmetrically) {
  support::InTempDir dir;
  conn::Meshes m;
  Tessary::ucfmesh one;
  makeFibres(one, 2);
  CC cc(&m.right, &m.left, &one);
  // Fibre 0: both ends in the same face of the regular sphere, one on each
  // hemisphere; fibre 1 not located.
  const int faceId = 5000;
  const Point w(0.2, 0.3, 0.5);
  cc.m_end_face = {{faceId, faceId}, {-1, 7}};
  cc.m_end_mesh = {{0, 1}, {-1, 0}};
  cc.m_end_barry = {{w, w}, {Point(), Point()}};
  testing::internal::CaptureStdout();
  cc.compute_kernel2();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("kernel for fiber 0\n"), std::string::npos);
  EXPECT_NE(log.find("kernel for fiber 1\n"), std::string::npos);

  const auto k = entries(cc);
  ASSERT_FALSE(k.empty());
  // The end point on the unit sphere and the grid vertex nearest to it.
  Tessary::Solid S;
  testing::internal::CaptureStdout();
  S.generate_regular_sphere(CC::kBw, 0, 0);
  S.close_boundaries(false);
  testing::internal::GetCapturedStdout();
  const Point q = S.idFace(faceId)->set_barrycentric_coords(w);
  int nearest = 0;
  for (int i = 1; i < CC::kHemi; ++i)
    if (Tessary::Solid::point_on_sphere(i, CC::kBw) * q >
        Tessary::Solid::point_on_sphere(nearest, CC::kBw) * q)
      nearest = i;
  std::pair<int, int> best{0, 0};
  float bestW = 0;
  for (const auto& [pair, weight] : k) {
    ASSERT_LE(pair.first, CC::kHemi);
    ASSERT_GT(pair.second, CC::kHemi);
    // The same profile at both ends: (i, j') and (j, i') carry one weight.
    const auto twin = k.find({pair.second - CC::kHemi, pair.first + CC::kHemi});
    ASSERT_NE(twin, k.end());
    EXPECT_EQ(twin->second, weight);
    if (weight > bestW) {
      bestW = weight;
      best = pair;
    }
  }
  EXPECT_EQ(best.first, nearest + 1);
  EXPECT_EQ(best.second, nearest + 1 + CC::kHemi);
}

// The blob is zonal, so its turned copies are one function of the angle
// from each grid point: every point weighs the same with itself, pairs one
// step apart on a ring weigh the same all round that ring (turning about z
// maps the grid onto itself), nothing outweighs a point's pair with itself,
// and the second hemisphere repeats the first.
TEST(AutoKernel, EveryPointGetsTheSameTurnedBlobMirroredOnBothHemispheres) {
  conn::Meshes m;
  CC cc(&m.right, &m.left);
  testing::internal::CaptureStdout();
  cc.auto_kernel();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.rfind("original norm and square ", 0), 0u);
  EXPECT_NE(log.find("on auto level 16256\n"), std::string::npos);

  const int ring = 2 * CC::kBw;
  const int vertex0 = CC::sample_vertex(0) + 1;
  bool found = false;
  const float self0 = cc.lookup(vertex0, vertex0, &found);
  ASSERT_TRUE(found);
  ASSERT_GT(self0, 0.0f);
  int missingSelf = 0, selfDiffers = 0, mirrorDiffers = 0, ringDiffers = 0, aboveSelf = 0;
  for (int i = 0; i < CC::kHemi; ++i) {
    const int a = CC::sample_vertex(i) + 1;
    const float self = cc.lookup(a, a, &found);
    if (!found) {
      ++missingSelf;
      continue;
    }
    if (std::fabs(self - self0) > 1e-3f * self0) ++selfDiffers;
    if (cc.lookup(a + CC::kHemi, a + CC::kHemi) != self) ++mirrorDiffers;
    if (i % ring == ring - 1) continue;
    // The next point on the ring, against the first pair of that ring.
    const int b = CC::sample_vertex(i + 1) + 1;
    const int first = i - i % ring;
    const float step = cc.lookup(a, b);
    const float firstStep =
        cc.lookup(CC::sample_vertex(first) + 1, CC::sample_vertex(first + 1) + 1);
    if (std::fabs(step - firstStep) > 1e-3f * self0) ++ringDiffers;
    if (step > self * (1 + 1e-6f)) ++aboveSelf;
    if (cc.lookup(a + CC::kHemi, b + CC::kHemi) != step) ++mirrorDiffers;
  }
  EXPECT_EQ(missingSelf, 0);
  EXPECT_EQ(selfDiffers, 0);
  EXPECT_EQ(mirrorDiffers, 0);
  EXPECT_EQ(ringDiffers, 0);
  EXPECT_EQ(aboveSelf, 0);
  // No pair crosses between the hemispheres.
  int across = 0;
  for (const Tessary::EdgeKey& k : cc.m_kernel)
    if ((k.first > CC::kHemi) != (k.second > CC::kHemi)) ++across;
  EXPECT_EQ(across, 0);
}

}  // namespace kernelConstructionTest
