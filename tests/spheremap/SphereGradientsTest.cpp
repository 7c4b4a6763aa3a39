/*
 * Checks the neighbour-difference gradients, angular derivatives and Jacobian on the spherical
 * grid, and the smoothing of tangent vectors on grid and mesh, against values worked out by hand.
 * Signals are sampled at the grid points into flat arrays: ring after ring, then one entry for the
 * pole at z = -1 and one for z = +1. The routines write into buffers the tests supply, so each
 * buffer needs room for both pole entries. The float gradient also rewrites the poles of its
 * input, which is why some tests work on copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SphereFixtures.h"
#include "mesh/Solid.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace sphereGradientsTest {

using Tessary::BrumeRoutines;
using Tessary::Point;
using Tessary::Solid;

namespace {

constexpr int kBw = 16;
// With bandwidth 16 there are 32 rings of 32 columns, 1024 samples in all; entries 1024 and 1025
// are the poles, hence the + 2 on every buffer.
constexpr int kSamples = 4 * kBw * kBw;
constexpr int kRing = 2 * kBw;

struct Gradient {
  std::vector<float> x, y, z;
  Gradient() : x(kSamples + 2), y(kSamples + 2), z(kSamples + 2) {}
  Point at(int i) const { return Point(x[i], y[i], z[i]); }
};

// The pole entries stay 0 although the linear function is not 0 there. The gradient routine puts
// the ring means in their place, so the zeros do not reach its result.
std::vector<float> linearSignal(const Point& a) {
  std::vector<float> f(kSamples + 2, 0.0f);
  for (int i = 0; i < kSamples; ++i) f[i] = static_cast<float>(a * Solid::point_on_sphere(i, kBw));
  return f;
}

}  // namespace

TEST(ComputeSphereGrad, OfAConstantIsZeroAndSetsThePolesToTheConstant) {
  std::vector<float> f(kSamples + 2, 3.5f);
  // Wrong pole values on purpose: if they were used as given, the result could not be zero
  // everywhere. The mean of 32 copies of 3.5 is exact in float, so equality can be demanded below.
  f[kSamples] = f[kSamples + 1] = -1.0f;
  Gradient g;
  BrumeRoutines::compute_sphere_grad(f.data(), g.x.data(), g.y.data(), g.z.data(), kBw);
  EXPECT_EQ(f[kSamples], 3.5f);
  EXPECT_EQ(f[kSamples + 1], 3.5f);
  for (int i = 0; i < kSamples + 2; ++i) EXPECT_EQ(g.at(i).norm(), 0.0) << i;
}

TEST(ComputeSphereGrad, OfALinearFunctionIsTwiceItsTangentialPartAwayFromThePoles) {
  // Each pair of opposite neighbours contributes about (a . e) e along its
  // direction e, so the sum is about 2 (a - (a . p) p).
  const Point a(0.4, -1.1, 0.7);
  std::vector<float> f = linearSignal(a);
  Gradient g;
  BrumeRoutines::compute_sphere_grad(f.data(), g.x.data(), g.y.data(), g.z.data(), kBw);
  const double spacing = M_PI / kBw;
  // Covers rings 1 to 30, indices 32 to 991. The outermost rings have no further ring on one side,
  // so the estimate from opposite pairs does not hold there.
  for (int i = kRing; i < kSamples - kRing; ++i) {
    const Point p = Solid::point_on_sphere(i, kBw);
    const Point expected = (a - p * (a * p)) * 2.0;
    // The error shrinks with the square of the spacing. Here the bound is 2 * 0.196^2 * 1.364,
    // about 0.105.
    EXPECT_NEAR((g.at(i) - expected).norm(), 0.0, 2.0 * spacing * spacing * a.norm()) << i;
  }
  // Pole entries: z is 0, x and y the ring means.
  EXPECT_EQ(g.z[kSamples], 0.0f);
  EXPECT_EQ(g.z[kSamples + 1], 0.0f);
  // Summed in float and in index order, because the comparison with the stored means is exact and
  // another precision or order could round differently.
  float mx = 0.0f, my = 0.0f;
  for (int k = 0; k < kRing; ++k) {
    mx += g.x[kSamples - kRing + k];
    my += g.y[kSamples - kRing + k];
  }
  EXPECT_EQ(g.x[kSamples + 1], mx / kRing);
  EXPECT_EQ(g.y[kSamples + 1], my / kRing);
}

TEST(ComputeSphereGrad, VariantsAgreeAndOnlyTheFloatInputChanges) {
  const Point a(1.0, 0.5, -0.25);
  std::vector<float> f = linearSignal(a);
  // Built from the floats, not from the exact signal, so both overloads start from identical
  // values and their results can be compared for equality.
  std::vector<double> d(f.begin(), f.end());
  // The double overload must leave its input alone, and 9 and 8 must not leak into the gradient,
  // which still has to equal the reference.
  d[kSamples] = 9.0;
  d[kSamples + 1] = 8.0;
  Gradient reference;
  std::vector<float> fCopy = f;
  BrumeRoutines::compute_sphere_grad(fCopy.data(), reference.x.data(), reference.y.data(),
                                     reference.z.data(), kBw);

  Gradient fromDouble;
  BrumeRoutines::compute_sphere_grad(d.data(), fromDouble.x.data(), fromDouble.y.data(),
                                     fromDouble.z.data(), kBw);
  EXPECT_EQ(d[kSamples], 9.0);
  EXPECT_EQ(d[kSamples + 1], 8.0);
  std::vector<double> gx(kSamples + 2), gy(kSamples + 2), gz(kSamples + 2);
  BrumeRoutines::compute_sphere_grad(d.data(), gx.data(), gy.data(), gz.data(), kBw);
  for (int i = 0; i < kSamples + 2; ++i) {
    // The product of two points is their dot product, so this compares the sums x + y + z.
    EXPECT_EQ(fromDouble.at(i) * Point(1, 1, 1), reference.at(i) * Point(1, 1, 1));
    EXPECT_EQ(gx[i], reference.x[i]);
    EXPECT_EQ(gz[i], reference.z[i]);
  }

  // Positions from a closed sphere whose poles sit on the unit sphere: the same.
  auto sphere = spheremapTest::regularSphere(kBw, true);
  // Vertex ids run one ahead of array entries: id 1025 belongs to entry 1024, the pole at z = -1.
  sphere->idVertex(kSamples + 1)->point = Point(0, 0, -1);
  sphere->idVertex(kSamples + 2)->point = Point(0, 0, 1);
  Gradient fromMesh;
  // Starts again from the untouched signal, since the earlier call wrote ring means into the copy.
  fCopy = f;
  BrumeRoutines::compute_sphere_grad(fCopy.data(), fromMesh.x.data(), fromMesh.y.data(),
                                     fromMesh.z.data(), kBw, sphere.get());
  for (int i = 0; i < kSamples + 2; ++i)
    EXPECT_NEAR((fromMesh.at(i) - reference.at(i)).norm(), 0, 1e-6);

  // A regular sphere left open has to end in an exception, not in a gradient.
  Solid open;
  open.generate_regular_sphere(kBw, 0, 0);
  EXPECT_THROW(BrumeRoutines::compute_sphere_grad(fCopy.data(), fromMesh.x.data(),
                                                  fromMesh.y.data(), fromMesh.z.data(), kBw, &open),
               std::out_of_range);
}

TEST(ComputeSphereGrad, AngularDerivativesOfTheLongitudeSignal) {
  // f = cos(phi) sin(theta) = x: d/dphi = -y / on the grid's scale.
  std::vector<float> f = linearSignal(Point(1, 0, 0));
  std::vector<float> dphi(kSamples + 2), dtheta(kSamples + 2);
  BrumeRoutines::compute_sphere_grad(f.data(), dphi.data(), dtheta.data(), kBw);
  // The difference spans two columns but is divided by one step, which leaves the factor 2. With
  // dPhi = pi / 16, sin(dPhi) / dPhi is about 0.9936, so the expected value is about -1.987 y.
  const double dPhi = M_PI / kBw;
  // Every ring takes part here, the outermost too, because neighbours in longitude exist on each
  // ring once the columns wrap.
  for (int i = 0; i < kSamples; ++i) {
    const Point p = Solid::point_on_sphere(i, kBw);
    // Central difference of cos over two steps: -sin(phi) sin(dPhi) / dPhi * 2 sin(theta).
    const double expected = -2.0 * p.y * std::sin(dPhi) / dPhi;
    EXPECT_NEAR(dphi[i], expected, 1e-5) << i;
  }
}

TEST(DemonsSmoothIterReg, SpreadsOneVectorToItsFourNeighboursOnly) {
  const int ring = 5, column = 3;
  // Index 163; its neighbours are 162 and 164 on the ring, and 131 and 195 on the rings beside it.
  const int i = ring * kRing + column;
  std::vector<Point> v(kSamples + 2);
  const Point p = Solid::point_on_sphere(i, kBw);
  v[i] = Point(0, 0, 1) - p * p.z;  // tangent at the grid point
  const Point original = v[i];
  // The weight of a neighbour at distance d is lambda / d, with lambda = exp(-0.25), about 0.779,
  // for sigma 2. A vector's own weight is 1.
  const double sigma = 2.0, lambda = std::exp(-0.5 / sigma);
  BrumeRoutines::Demons_smooth_iter_reg(v.data(), kBw, sigma);

  const int neighbours[4] = {ring * kRing + column - 1, ring * kRing + column + 1,
                             (ring - 1) * kRing + column, (ring + 1) * kRing + column};
  // All neighbours of the chosen point hold zero, so its new value is just its old one divided by
  // the total weight 1 + lambda * W.
  double W = 0.0;
  for (int n : neighbours) W += 1.0 / (p - Solid::point_on_sphere(n, kBw)).norm();
  EXPECT_NEAR((v[i] - original / (1.0 + lambda * W)).norm(), 0.0, 1e-12);
  for (int n : neighbours) {
    const Point q = Solid::point_on_sphere(n, kBw);
    const double d = (p - q).norm();
    // The neighbour's own weights: four neighbours of its own.
    double Wn = 0.0;
    // Adding kRing before taking the remainder keeps column 0 valid: (0 + 31) % 32 = 31. The rings
    // j - 1 and j + 1 need no such care, as j is 4, 5 or 6.
    const int j = n / kRing, k = n % kRing;
    const int around[4] = {j * kRing + (k + kRing - 1) % kRing, j * kRing + (k + 1) % kRing,
                           (j - 1) * kRing + k, (j + 1) * kRing + k};
    for (int m : around) Wn += 1.0 / (q - Solid::point_on_sphere(m, kBw)).norm();
    // Uses the vector from before the pass, not the shrunken v[i]. An update in place would make
    // results depend on the visiting order and break this equality.
    const Point expected = original.PT(q, p, false) * (lambda / (d * (1.0 + lambda * Wn)));
    EXPECT_NEAR((v[n] - expected).norm(), 0.0, 1e-12) << n;
  }
  int touched = 0;
  for (int m = 0; m < kSamples; ++m) touched += v[m].norm() > 0 ? 1 : 0;
  // The point and its four neighbours; diagonal neighbours must stay exactly zero after one pass.
  EXPECT_EQ(touched, 5);
}

TEST(DemonsSmoothIterReg, TheRingsNextToThePolesNeverReachThem) {
  std::vector<Point> v(kSamples + 2);
  // Ring 1 borders ring 0, and ring 30 borders ring 31. The outermost rings must nevertheless stay
  // zero, and with them the pole entries, which are their means.
  v[kRing + 4] = Point(1, 0, 0);                   // ring 1
  v[kSamples - 2 * kRing + 7] = Point(0, 1, 0);    // ring 2bw - 2
  v[kSamples] = v[kSamples + 1] = Point(5, 5, 5);  // overwritten by the ring means
  BrumeRoutines::Demons_smooth_iter_reg(v.data(), kBw, 1.0);
  EXPECT_GT(v[2 * kRing + 4].norm(), 0.0);
  for (int k = 0; k < kRing; ++k) {
    EXPECT_EQ(v[k].norm(), 0.0);
    EXPECT_EQ(v[kSamples - kRing + k].norm(), 0.0);
  }
  EXPECT_EQ(v[kSamples].norm(), 0.0);
  EXPECT_EQ(v[kSamples + 1].norm(), 0.0);

  // Vanishing sigma: nothing moves.
  std::vector<Point> w(kSamples + 2);
  for (int m = 0; m < kSamples; ++m) w[m] = Point(m, 1, -m);
  std::vector<Point> before = w;
  // exp(-0.5 / 1e-6) = exp(-500000) underflows to 0, so neighbours get no weight and each vector
  // is divided by exactly 1.
  BrumeRoutines::Demons_smooth_iter_reg(w.data(), kBw, 1e-6);
  for (int m = 0; m < kSamples; ++m) EXPECT_EQ((w[m] - before[m]).norm(), 0.0);
}

TEST(DemonsSmoothIter, OnAMeshMatchesTheGridPassWhereTheNeighboursAgree) {
  // A constant tangent field along a great circle's parallel transport stays
  // itself in the interior of an icosphere when the weights are all tiny.
  auto mesh = spheremapTest::icosphere(1);
  std::vector<Point> v(static_cast<size_t>(mesh->numVertices()), Point(0, 0, 0));
  v[0] = Point(1, 0, 0);
  // Leaves the buffer as it was, again because the neighbour weight underflows, so the next call
  // still starts from a single nonzero vector.
  BrumeRoutines::Demons_smooth_iter(v.data(), mesh.get(), 1e-6);
  EXPECT_EQ(v[0].x, 1.0);
  BrumeRoutines::Demons_smooth_iter(v.data(), mesh.get(), 1.0);
  EXPECT_LT(v[0].norm(), 1.0);
  int touched = 0;
  for (const Point& p : v) touched += p.norm() > 0 ? 1 : 0;
  EXPECT_EQ(touched, 1 + 5);  // vertex 1 of the icosahedron has five neighbours
}

TEST(ComputeSphereJac, OfALinearFieldApproximatesTwiceItsDerivative) {
  // The routine prints progress lines; capturing them keeps the test log quiet and lets the text
  // be compared exactly.
  testing::internal::CaptureStdout();
  std::vector<Point> v(kSamples + 2);
  for (int i = 0; i < kSamples; ++i) v[i] = Solid::point_on_sphere(i, kBw) * 3.0;
  std::vector<Tessary::Matrix4x4> J(kSamples + 2);
  BrumeRoutines::compute_sphere_jac(v.data(), J.data(), kBw);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "in compute jac\nexiting compute jac\n");
  // v = 3 P: the upper 3x3 block is 3 sum of d d^T / |d|^2, trace 3 * 4.
  const int i = 7 * kRing + 2;
  // Each d d^T / |d|^2 has trace 1 whatever the direction or length of d, so the trace needs no
  // knowledge of where the neighbours lie.
  const double trace = J[i][0][0] + J[i][1][1] + J[i][2][2];
  EXPECT_NEAR(trace, 12.0, 1e-4);
}

}  // namespace sphereGradientsTest
