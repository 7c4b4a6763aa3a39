/*
 * Checks the routines that move attributes between a closed sphere mesh and the regular grid of
 * bandwidth bw, and those that read attributes from raw files or rotate a sampled signal. The
 * smoothing and sampling tests share LocatedGrid, which places the grid in the sphere once; data
 * then goes from arrays with one entry per sphere vertex to arrays with one entry per grid vertex.
 * Inputs are simple functions of position, so the expected output comes from a formula instead of
 * stored results. The rotation test needs no mesh and works on grid directions alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "SphereFixtures.h"
#include "harmonics/CorrelationFixtures.h"
#include "harmonics/CrossCor.h"
#include "harmonics/RotationFixtures.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/ConformalTraits.h"
#include "support/TempFiles.h"

namespace sphereSamplingTest {

using Tessary::BrumeRoutines;
using Tessary::CM_CG0VertexTrait;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// The open grid of bandwidth 8 located in the closed regular sphere of the
// same bandwidth: every grid vertex sits on a corner, so sampling is exact.
struct LocatedGrid {
  // With bw = 8 the grid has 4 * 8 * 8 = 256 vertices, and the closed sphere has 258 because of
  // its poles. Input arrays therefore need samples + 2 entries, output arrays only samples.
  static constexpr int bw = 8;
  static constexpr int samples = 4 * bw * bw;
  std::unique_ptr<Solid> regular = spheremapTest::regularSphere(bw, false);
  std::unique_ptr<Solid> sphere = spheremapTest::regularSphere(bw, true);
  // Runs after both member initialisers, so the two meshes exist by then. The location is kept in
  // traits on the vertices of `regular`, which the samplers read later; without this call they
  // would have no face to sample from.
  LocatedGrid() { BrumeRoutines::find_spherical_uv(bw, regular.get(), sphere.get(), true); }

  // One value per sphere vertex (grid entries, then the two poles).
  template <class T, class F>
  std::vector<T> perVertex(F f) const {
    std::vector<T> out(samples + 2);
    // Vertex ids start at 1 and array slots at 0, so slot i belongs to vertex i + 1.
    for (int i = 0; i < samples + 2; ++i)
      out[i] = static_cast<T>(f(sphere->idVertex(i + 1)->point));
    return out;
  }
};

}  // namespace

TEST(SmoothRegularAttribute, KeepsDegreeOneAndScalesItByTheHeatKernel) {
  LocatedGrid g;
  // The constant 2 is pure degree 0 and z is pure degree 1, so the effect of smoothing on each
  // degree can be read off separately.
  std::vector<float> in = g.perVertex<float>([](const Point& p) { return 2.0 + p.z; });
  for (double sigma : {0.0, 0.05}) {
    // -9 lies outside the range of the expected values, 1 to 3, so an entry that was never written
    // fails the comparison below.
    std::vector<float> out(g.samples, -9.0f);
    // Only the float call is captured; its progress messages are compared in full, so a change to
    // their wording or order breaks this test.
    testing::internal::CaptureStdout();
    BrumeRoutines::smooth_regular_attribute(in.data(), out.data(), g.bw, g.bw, g.regular.get(),
                                            g.sphere.get(), sigma);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "in smooth regular\npast array sampling\npast fast smoothing\n");
    std::vector<double> outD(g.samples, -9.0);
    BrumeRoutines::smooth_regular_attribute(in.data(), outD.data(), g.bw, g.bw, g.regular.get(),
                                            g.sphere.get(), sigma);
    // The heat kernel scales degree l by exp(-l(l + 1) sigma). For l = 1 and sigma = 0.05 that is
    // exp(-0.1), about 0.905, while degree 0 keeps its factor of 1.
    const double keep = sigma > 0 ? std::exp(-2.0 * sigma) : 1.0;
    for (int i = 0; i < g.samples; ++i) {
      const double expected = 2.0 + keep * Solid::point_on_sphere(i, g.bw).z;
      EXPECT_NEAR(out[i], expected, 1e-5) << i;
      EXPECT_NEAR(outD[i], expected, 1e-5) << i;
    }
  }
  // Cutting below degree 1 leaves the mean.
  std::vector<double> mean(g.samples);
  // The fourth argument is the number of degrees kept. A value of 1 leaves degree 0 alone, so the
  // z part vanishes even though sigma is 0.
  BrumeRoutines::smooth_regular_attribute(in.data(), mean.data(), g.bw, 1, g.regular.get(),
                                          g.sphere.get(), 0.0);
  for (int i = 0; i < g.samples; ++i) EXPECT_NEAR(mean[i], 2.0, 1e-5);
}

TEST(SampleRegularAttribute, FloatAndDoubleOutputsAndUnlocatedVertices) {
  LocatedGrid g;
  std::vector<float> in = g.perVertex<float>([](const Point& p) { return p.x - 3 * p.y; });
  std::vector<float> out(g.samples);
  std::vector<double> outD(g.samples);
  BrumeRoutines::sample_regular_attribute(in.data(), out.data(), g.bw, g.regular.get(),
                                          g.sphere.get());
  BrumeRoutines::sample_regular_attribute(in.data(), outD.data(), g.bw, g.regular.get(),
                                          g.sphere.get());
  // Exact equality is intended: each grid vertex sits on a sphere corner with the same index, so
  // nothing is blended, and widening a float to double loses nothing.
  for (int i = 0; i < g.samples; ++i) {
    EXPECT_EQ(out[i], in[i]);
    EXPECT_EQ(outD[i], in[i]);
  }
  // A grid vertex no face held samples as 0.
  Tessary::findTrait<Tessary::vertexPlaneTrait>(g.regular->idVertex(5))->m_found = false;
  // Reuses `out`, which still holds the earlier samples, so the 0 expected below has to be written
  // by this call. Vertex id 5 corresponds to slot 4.
  BrumeRoutines::sample_regular_attribute(in.data(), out.data(), g.bw, g.regular.get(),
                                          g.sphere.get());
  EXPECT_EQ(out[4], 0.0f);
}

// A sampled vector v at direction p must come out as v - p (p . v), the part of v tangent to the
// sphere at p.
TEST(SampleField, GivesTangentVectors) {
  LocatedGrid g;
  std::vector<Point> in(g.samples + 2, Point(0.0, 0.0, 1.0));
  // Slot 6 is vertex id 7. Its vector is parallel to the normal there, so nothing is left after
  // the projection, whatever the factor 4.
  in[6] = g.sphere->idVertex(7)->point * 4.0;  // along its own grid direction
  std::vector<Point> out(g.samples, Point(9, 9, 9));
  BrumeRoutines::sample_field(in.data(), out.data(), g.regular.get(), g.sphere.get());
  for (int i = 0; i < g.samples; ++i) {
    const Point p = Solid::point_on_sphere(i, g.bw);
    // The product of two Points is the dot product, so this checks that no normal component
    // remains.
    EXPECT_NEAR(out[i] * p, 0.0, 1e-12) << i;
    if (i != 6) {
      // For v = (0, 0, 1) the dot product p . v is just p.z, which gives the expected (0, 0, 1) -
      // p * p.z.
      EXPECT_NEAR((out[i] - (Point(0, 0, 1) - p * p.z)).norm(), 0.0, 1e-12) << i;
    }
  }
  EXPECT_NEAR(out[6].norm(), 0.0, 1e-12);
}

TEST(SampleRegularDeriv, MixesTheCornersGradientsAndNeedsThem) {
  LocatedGrid g;
  // Gives each sphere vertex a gradient of twice its position. That is linear in position, so
  // mixing the corners with the right weights must return twice the grid direction.
  for (AVL::TreeIterator<Vertex> it(g.sphere->vertices); !it.end(); ++it) {
    auto* t = new CM_CG0VertexTrait;
    t->rhs = it.value()->point * 2.0;
    Tessary::attachTrait(it.value()->trait(), t);
  }
  std::vector<double> gx(g.samples), gy(g.samples), gz(g.samples);
  BrumeRoutines::sample_regular_deriv(gx.data(), gy.data(), gz.data(), g.bw, g.regular.get(),
                                      g.sphere.get());
  for (int i = 0; i < g.samples; ++i) {
    const Point p = Solid::point_on_sphere(i, g.bw) * 2.0;
    EXPECT_NEAR((Point(gx[i], gy[i], gz[i]) - p).norm(), 0.0, 1e-9) << i;
  }
  // Removing the trait from a single corner is enough to make the sampling throw. This step stays
  // last because it leaves the sphere without a complete set of gradients.
  Vertex* v = g.sphere->idVertex(3);
  Tessary::detachTrait(v->trait(), Tessary::findTrait<CM_CG0VertexTrait>(v));
  EXPECT_THROW(BrumeRoutines::sample_regular_deriv(gx.data(), gy.data(), gz.data(), g.bw,
                                                   g.regular.get(), g.sphere.get()),
               std::bad_cast);
}

TEST(ReadAttributes, ReadsTheListsTheWeightsAndTheBandwidth) {
  auto mesh = spheremapTest::icosphere(0);  // 12 vertices
  // Writes count consecutive floats base, base + 1, ... as raw 4-byte values, so an entry's value
  // reveals both its file and its index.
  auto write = [&](const std::string& name, int count, float base) {
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i) v[i] = base + i;
    const std::string path = support::tempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(count * 4));
    return path;
  };
  const std::string t1 = write("tmpl1.raw", 12, 0.0f), t2 = write("tmpl2.raw", 12, 100.0f);
  // A target holds one value per grid sample: 4 * bw * bw = 64 floats for the bandwidth 4 given in
  // the arguments.
  const std::string g1 = write("tar1.raw", 4 * 4 * 4, 10.0f);
  // Each list has to stop at the next option, and the leading -x has to be passed over.
  std::vector<std::string> args = {"gyrant",       "-x", "-attr_files",   t1,    t2,  "-bw", "4",
                                   "-attr_files2", g1,   "-attr_weights", "0.5", "2", "7"};
  std::vector<char*> argv;
  // The pointers refer to the strings' own buffers, so `args` must not be resized or destroyed
  // while `argv` is in use.
  for (std::string& a : args) argv.push_back(&a[0]);
  // Both start with values that differ from the expected 2 and 4, which shows that the call sets
  // them.
  int count = -1, bw = 1;
  testing::internal::CaptureStdout();
  Tessary::AttributeSets sets = BrumeRoutines::read_attributes(
      argv.data(), static_cast<int>(argv.size()), count, bw, mesh.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bw, 4);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(sets.templates.size(), 2u);
  // The last of 12 entries in the second file: 100 + 11 = 111.
  EXPECT_EQ(sets.templates[1][11], 111.0f);
  ASSERT_EQ(sets.targets.size(), 1u);
  // The 64 samples read are followed by two extra entries, making 66. Slot 63 still comes from the
  // file (10 + 63 = 73), while slot 65 is padding and holds 0.
  EXPECT_EQ(sets.targets[0].size(), 66u);
  EXPECT_EQ(sets.targets[0][63], 73.0f);
  EXPECT_EQ(sets.targets[0][65], 0.0f);
  EXPECT_EQ(sets.weights, (std::vector<float>{0.5f, 2.0f}));  // the third value has no file
  EXPECT_EQ(printed,
            "template attributes read\natt_tar[0][20] = 30.000000\ntarget attributes read\n"
            "2 template attributes, 1 target attributes\nattribute weights per-set\n"
            "weights 0 = 0.500000\nweights 1 = 2.000000\nattribute weights read\n");

  // A short file is named in the error.
  const std::string shortFile = write("short.raw", 5, 0.0f);
  // Five floats are too few for the 12 vertices of the mesh.
  std::vector<std::string> bad = {"gyrant", "-attr_files", shortFile};
  std::vector<char*> badArgv;
  for (std::string& a : bad) badArgv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  try {
    BrumeRoutines::read_attributes(badArgv.data(), 3, count, bw, mesh.get());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("short.raw"), std::string::npos);
  }
  // Reached whether or not the call threw, so the capture begun above is always ended.
  testing::internal::GetCapturedStdout();
}

TEST(RotateSignal, MatchesTheTurnedFunctionSampledAfreshAndTurnsBack) {
  // A signal of degrees below bw on the vertex-order grid: the transform
  // reads it mirrored in z, so R acts as M R M, M = diag(1, 1, -1).
  const int bw = 8;
  const int n = 4 * bw * bw;
  // The highest term, x y z z, has degree 4, below the bandwidth 8. The grid therefore represents
  // f fully, and a rotation should cost no more than rounding.
  const auto f = [](const Point& p) {
    return 1.0 + p.x - 0.5 * p.y * p.z + 0.3 * p.x * p.x - 0.2 * p.z * p.z * p.z +
           0.1 * p.x * p.y * p.z * p.z;
  };
  const auto mirror = [](const Point& p) { return Point(p.x, p.y, -p.z); };
  std::vector<float> in(n);
  for (int i = 0; i < n; ++i) in[i] = static_cast<float>(f(Solid::point_on_sphere(i, bw)));
  auto cc = fixtures::quietEngine(bw, 32);
  // The middle triple has beta = 0, where both remaining angles turn about the same axis; the
  // other two are general.
  const double angles[][3] = {{0.3, 1.1, -0.7}, {2.0, 0.0, 0.5}, {5.9, 2.7, 4.1}};
  for (const auto& a : angles) {
    double turn[3] = {a[0], a[1], a[2]};
    std::vector<float> out(n, -7.0f), back(n, -7.0f);
    BrumeRoutines::rotate_signal(in.data(), out.data(), turn, bw, cc.get());
    // A turned signal at u takes the value the original had at the inverse turn of u, and the
    // transpose of a rotation matrix is its inverse.
    const fixtures::Matrix3 inverse = fixtures::transpose(fixtures::eulerMatrix(a[0], a[1], a[2]));
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
      const Point u = Solid::point_on_sphere(i, bw);
      const double want = f(mirror(fixtures::apply(inverse, mirror(u))));
      worst = std::fmax(worst, std::fabs(out[i] - want));
    }
    EXPECT_LT(worst, 1e-5) << a[0] << " " << a[1] << " " << a[2];
    // The inverse turn, (-gamma, -beta, -alpha), restores the signal.
    double undo[3] = {-a[2], -a[1], -a[0]};
    BrumeRoutines::rotate_signal(out.data(), back.data(), undo, bw, cc.get());
    worst = 0.0;
    for (int i = 0; i < n; ++i) worst = std::fmax(worst, std::fabs(back[i] - in[i]));
    EXPECT_LT(worst, 1e-5) << a[0] << " " << a[1] << " " << a[2];
  }
}

}  // namespace sphereSamplingTest
