#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "curves/CurveFixtures.h"
#include "curves/MedialCurve.h"
#include "curves/TubeMeshes.h"
#include "meshproc/CurvatureTraits.h"
#include "support/SmallMeshes.h"

namespace medialCurveTest {

namespace {

using curvetest::capturingStdout;
using curvetest::expectNear;
using curvetest::setCurve;
using curvetest::tempPath;
using Tessary::MedialCurve;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

std::vector<Point> curveOf(const MedialCurve& mc) {
  std::vector<Point> out;
  for (int i = 0; i < mc.curvePointCount(); ++i) out.push_back(mc.curvePoint(i));
  return out;
}

// A 10^3 volume of unit voxels from the origin holding one value.
void setConstantVolume(MedialCurve& mc, float value) {
  mc.m_grid = Tessary::Grid3D();
  mc.m_grid.m = mc.m_grid.n = mc.m_grid.p = 10;
  mc.m_grid.dx = mc.m_grid.dy = mc.m_grid.dz = 1.0f;
  mc.m_grid.xMax = mc.m_grid.yMax = mc.m_grid.zMax = 9.0f;
  mc.m_SD.resize(10, 10, 10);
  for (long i = 0; i < 10; ++i)
    for (long j = 0; j < 10; ++j)
      for (long k = 0; k < 10; ++k) mc.m_SD(i, j, k) = value;
  mc.m_max_step = 1.0f;
}

bool allFinite(const std::vector<Point>& pts) {
  for (const Point& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

// ---- Data model and setters ----

TEST(MedialCurveModel, Defaults) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  EXPECT_FLOAT_EQ(mc.m_length, static_cast<float>(std::sqrt(cube.surfaceArea())));
  EXPECT_FLOAT_EQ(mc.m_length, static_cast<float>(std::sqrt(24.0)));
  EXPECT_EQ(mc.m_delta, 0.25);
  EXPECT_EQ(mc.m_prior_wt, 0.0);
  EXPECT_EQ(mc.m_max_bd_pts, 40);
  EXPECT_TRUE(mc.m_optimize_phi);
  expectNear(mc.m_prior0, Point(0, 0, 0), 0);
  expectNear(mc.m_prior1, Point(0, 0, 0), 0);
  for (bool flag :
       {mc.m_orient_x, mc.m_orient_y, mc.m_orient_z, mc.m_lim_res, mc.m_best, mc.m_sep,
        mc.m_use_priors, mc.m_adaptive_prior, mc.m_normalize_thickness, mc.m_normalize_thickness2})
    EXPECT_FALSE(flag);
  EXPECT_EQ(mc.m_surface, &cube);
  EXPECT_EQ(mc.curvePointCount(), 0);
}

TEST(MedialCurveModel, OrientFlags) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  struct Case {
    int flag;
    bool x, y, z;
  };
  for (const Case& c :
       {Case{1, true, false, false}, Case{2, false, true, false}, Case{3, false, false, true},
        Case{0, false, false, false}, Case{7, false, false, false}}) {
    mc.set_orient_flag(2);
    mc.set_orient_flag(c.flag);
    EXPECT_EQ(mc.m_orient_x, c.x) << c.flag;
    EXPECT_EQ(mc.m_orient_y, c.y) << c.flag;
    EXPECT_EQ(mc.m_orient_z, c.z) << c.flag;
  }
}

TEST(MedialCurveModel, SetEndsAndPriors) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)});
  mc.set_ends(Point(-1, 2, 3), Point(5, 6, 7));
  expectNear(mc.curvePoint(0), Point(-1, 2, 3), 0);
  expectNear(mc.curvePoint(1), Point(1, 0, 0), 0);
  expectNear(mc.curvePoint(2), Point(5, 6, 7), 0);

  // One point: the last end is written over the first.
  setCurve(mc, {Point(0, 0, 0)});
  mc.set_ends(Point(1, 1, 1), Point(2, 2, 2));
  expectNear(mc.curvePoint(0), Point(2, 2, 2), 0);

  mc.set_end_priors(Point(1, 2, 3), Point(1, 2, 4), 0.5);
  EXPECT_TRUE(mc.m_use_priors);
  EXPECT_EQ(mc.m_prior_wt, 0.5);
  expectNear(mc.m_prior0, Point(1, 2, 3), 0);
  expectNear(mc.m_prior1, Point(1, 2, 4), 0);

  // Mesh locations: vertex 1 and vertex 8 of the cube.
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0)});
  mc.set_end_projections(Tessary::Vector4(1, 1, 0, 0), Tessary::Vector4(1, 8, 0, 0));
  expectNear(mc.curvePoint(0), cube.idVertex(1)->point, 1e-6);
  expectNear(mc.curvePoint(2), cube.idVertex(8)->point, 1e-6);
}

TEST(MedialCurveModelDeathTest, EqualEndPriorsEndTheRun) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  EXPECT_EXIT(mc.set_end_priors(Point(1, 2, 3), Point(1, 2, 3), 1.0), ::testing::ExitedWithCode(1),
              "");
  EXPECT_FALSE(mc.m_use_priors);
}

TEST(MedialCurveModel, EqualEndPriorsMessage) {
  // The message goes to standard output, which the death test cannot see.
  const std::string out = tempPath("out");
  EXPECT_EXIT(
      {
        Solid cube;
        support::buildCube(cube, Point(0, 0, 0));
        MedialCurve mc(&cube, &cube);
        std::fflush(stdout);
        std::freopen(out.c_str(), "w", stdout);
        mc.set_end_priors(Point(1, 2, 3), Point(1, 2, 3), 1.0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(curvetest::readFile(out),
            "priors on curve ends cannot be the same point!Point: 1 2 3\nPoint: 1 2 3\n");
  std::remove(out.c_str());
}

TEST(MedialCurveModel, AllocSizesAndRelease) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  mc.alloc(5);
  ASSERT_EQ(mc.m_f.size(), 5u);
  ASSERT_EQ(mc.m_g.size(), 5u);
  EXPECT_EQ(mc.m_f[4].size(), 8u);
  EXPECT_EQ(mc.m_grad.size(), 5u);
  EXPECT_EQ(mc.m_P.size(), 5u);
  cube.createVertex(100);
  EXPECT_EQ(mc.m_g[0].size(), 8u);
  EXPECT_EQ(mc.allocatedVertices(), 8);
  mc.release(5);
  EXPECT_TRUE(mc.m_f.empty());
  EXPECT_TRUE(mc.m_grad.empty());
  EXPECT_EQ(mc.allocatedVertices(), 0);
  mc.alloc(0);
  EXPECT_TRUE(mc.m_f.empty());
  mc.release(0);
}

// ---- Initial axis ----

// The deepest path of a capsule, however the capsule is turned, runs along
// its axis from pole to pole: its ends on the poles and every point on the
// axis, to a voxel of the grid (the straight slice axis of initialize does
// not: it follows whichever grid axis is longest).
TEST(MedialCurveDeepestAxis, RunsFromPoleToPoleWhateverThePose) {
  struct Turn {
    double a, b;  // about x, then about z
  };
  for (const Turn& turn : {Turn{0.0, 0.0}, Turn{0.7, 0.4}, Turn{1.2, -2.1}, Turn{0.785, 0.785}}) {
    SCOPED_TRACE(std::to_string(turn.a) + " " + std::to_string(turn.b));
    auto place = [&](const Point& p) {
      const Point q(p.x, std::cos(turn.a) * p.y - std::sin(turn.a) * p.z,
                    std::sin(turn.a) * p.y + std::cos(turn.a) * p.z);
      return Point(std::cos(turn.b) * q.x - std::sin(turn.b) * q.y,
                   std::sin(turn.b) * q.x + std::cos(turn.b) * q.y, q.z);
    };
    Solid tube;
    curvetest::buildCapsule(tube, 5.0, 20.0, 24, 21, 4);
    for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
      it.value()->point = place(it.value()->point);
    const Point pole0 = place(Point(0, 0, -5)), pole1 = place(Point(0, 0, 25));
    MedialCurve mc(&tube, &tube);
    bool made = false;
    capturingStdout(tempPath("init"), [&] {
      mc.initialize(20, 30.0f);
      mc.set_orient_flag(0);
      made = mc.deepest_axis(20) == MedialCurve::AxisOutcome::Found;
    });
    ASSERT_TRUE(made);
    const std::vector<Point> c = curveOf(mc);
    ASSERT_GE(c.size(), 19u);
    const double voxel = mc.m_max_step;
    const double ends = std::min(std::max((c.front() - pole0).norm(), (c.back() - pole1).norm()),
                                 std::max((c.front() - pole1).norm(), (c.back() - pole0).norm()));
    EXPECT_LE(ends, voxel);
    const Point axis = (pole1 - pole0) / (pole1 - pole0).norm();
    for (const Point& p : c) {
      const Point d = p - pole0;
      EXPECT_LE((d - axis * (d * axis)).norm(), voxel);
    }
  }
}

TEST(MedialCurveInitialize, BoxAlongZRunsFromLowestToHighestVertex) {
  Solid box;
  support::buildBox(box, Point(2, 2, 4), Point(0, 0, 2));
  MedialCurve mc(&box, &box);
  const std::string out = capturingStdout(tempPath("out"), [&] { mc.initialize(20, 30.0f); });
  EXPECT_NE(out.find("z-orient\n"), std::string::npos);
  EXPECT_EQ(out.find("x-orient"), std::string::npos);
  const int n = mc.curvePointCount();
  EXPECT_GE(n, 19);
  EXPECT_LE(n, 20);
  EXPECT_EQ(mc.m_derivs.point_num[0][0], n);
  // Lowest and highest vertices, the first in id order: 1 and 5.
  expectNear(mc.curvePoint(0), box.idVertex(1)->point, 1e-6);
  expectNear(mc.curvePoint(n - 1), box.idVertex(5)->point, 1e-6);
  EXPECT_TRUE(mc.m_orient_z);
  for (int i = 1; i < n; ++i) EXPECT_GT(mc.curvePoint(i).z, mc.curvePoint(i - 1).z);
  EXPECT_EQ(mc.m_max_bd_pts, 200);
  EXPECT_FLOAT_EQ(mc.m_delta_w, 25.0f);
  EXPECT_FLOAT_EQ(mc.m_max_step, std::max({mc.m_grid.dx, mc.m_grid.dy, mc.m_grid.dz}));
  // Away from the corners they start from, points stay well inside the box.
  for (int i = 3; i < n - 3; ++i) {
    EXPECT_LT(std::fabs(mc.curvePoint(i).x), 0.75) << i;
    EXPECT_LT(std::fabs(mc.curvePoint(i).y), 0.75) << i;
  }
  // Vertex areas for the energies are on the surface.
  EXPECT_NO_THROW(Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(box.idVertex(1)));
}

TEST(MedialCurveInitialize, BoxAlongXEndsAtFaceBarycentres) {
  Solid box;
  support::buildBox(box, Point(4, 2, 2), Point(0, 0, 0));
  MedialCurve mc(&box, &box);
  const std::string out = capturingStdout(tempPath("out"), [&] { mc.initialize(20, 30.0f); });
  EXPECT_NE(out.find("x-orient\n"), std::string::npos);
  EXPECT_EQ(out.find("z-orient"), std::string::npos);
  const int n = mc.curvePointCount();
  const Point b0 = box.idFace(mc.m_end_fid[0])->barycenter();
  const Point b1 = box.idFace(mc.m_end_fid[1])->barycenter();
  const Point first = mc.curvePoint(0), last = mc.curvePoint(n - 1);
  const bool direct = (first - b0).norm() < 1e-5 && (last - b1).norm() < 1e-5;
  const bool reversed = (first - b1).norm() < 1e-5 && (last - b0).norm() < 1e-5;
  EXPECT_TRUE(direct || reversed);
}

TEST(MedialCurveInitialize, EqualVoxelCountsTieToZ) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  const std::string out = capturingStdout(tempPath("out"), [&] { mc.initialize(10, 30.0f); });
  const size_t y = out.find("y-orient\n"), x = out.find("x-orient\n"), z = out.find("z-orient\n");
  ASSERT_NE(y, std::string::npos);
  ASSERT_NE(x, std::string::npos);
  ASSERT_NE(z, std::string::npos);
  EXPECT_LT(y, x);
  EXPECT_LT(x, z);
  const int n = mc.curvePointCount();
  EXPECT_DOUBLE_EQ(std::min(mc.curvePoint(0).z, mc.curvePoint(n - 1).z), -1.0);
  EXPECT_DOUBLE_EQ(std::max(mc.curvePoint(0).z, mc.curvePoint(n - 1).z), 1.0);
}

// ---- Smoothing and visibility ----

TEST(MedialCurveSmoothing, StencilsOnTinyCurves) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 1, 0), Point(3, 1, 0), Point(4, 1, 0)});
  mc.smoothing_derivs();
  expectNear(mc.m_derivs.point(0, 0, 0), Point(0, 32, 0), 1e-9);
  expectNear(mc.m_derivs.point(0, 0, 1), Point(0, -96, 0), 1e-9);
  expectNear(mc.m_derivs.point(0, 0, 2), Point(0, 96, 0), 1e-9);
  // (n - 1)^2 times the sum of squared second differences: 16 (1 + 1).
  mc.smoothing_energy();
  EXPECT_DOUBLE_EQ(mc.m_E_smooth, 32.0);

  setCurve(mc, {Point(0, 0, 0), Point(1, 2, 3), Point(2, 4, 6), Point(3, 6, 9), Point(4, 8, 12),
                Point(5, 10, 15)});
  mc.smoothing_derivs();
  for (int i = 0; i < 6; ++i) expectNear(mc.m_derivs.point(0, 0, i), Point(0, 0, 0), 1e-9);
  mc.smoothing_energy();
  EXPECT_EQ(mc.m_E_smooth, 0.0);
  // Straight: the largest derivative is 0 and the step is skipped.
  const auto before = curveOf(mc);
  setConstantVolume(mc, 5.0f);
  mc.smoothing_iters(3, 0.25f, false);
  EXPECT_EQ(curveOf(mc), before);
}

TEST(MedialCurveSmoothing, GuardedStepsKeepEndsAndDeepPoints) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  const std::vector<Point> bent = {Point(1, 1, 1), Point(2, 1, 1), Point(3, 3, 1),
                                   Point(4, 1, 1), Point(5, 1, 1), Point(6, 1, 1)};
  setCurve(mc, bent);
  setConstantVolume(mc, 5.0f);
  mc.smoothing_iters(0, 0.25f, false);
  EXPECT_EQ(curveOf(mc), bent);
  mc.smoothing_iters(4, 0.25f, false);
  auto after = curveOf(mc);
  EXPECT_EQ(after.front(), bent.front());
  EXPECT_EQ(after.back(), bent.back());
  EXPECT_LT(after[2].y, 3.0);

  // Deep points whose trial leaves the deep region stay: a volume deep
  // (5) nowhere but shallow (0.5 < max step) at the trial points moves them
  // anyway (the current point is within a voxel of the surface).
  setCurve(mc, bent);
  setConstantVolume(mc, 0.5f);
  mc.smoothing_iters(1, 0.25f, false);
  EXPECT_FALSE(curveOf(mc)[2] == bent[2]);

  // A grid that holds no voxel samples 1e20 everywhere: every trial is taken.
  setCurve(mc, bent);
  mc.m_SD = Tessary::floatArray3D();
  mc.m_grid.m = mc.m_grid.n = mc.m_grid.p = 0;
  mc.smoothing_iters(1, 0.25f, false);
  EXPECT_FALSE(curveOf(mc)[2] == bent[2]);
}

TEST(MedialCurveSmoothing, MedialEnergyAgainstTargets) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0)});
  ucfmesh targets;
  const std::vector<Point> t = {Point(9, 9, 9), Point(1, 1, 0), Point(2, 0, 2), Point(9, 9, 9)};
  targets.initialize_curve(4, t.data());
  mc.medial_energy(targets);
  EXPECT_DOUBLE_EQ(mc.m_E_medial, (1.0 + 4.0) / 3.0);
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0)});
  mc.medial_energy(targets);
  EXPECT_EQ(mc.m_E_medial, 0.0);
}

TEST(MedialCurveVisibility, DeltaWeightCases) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  mc.m_delta_w = 2.0f;
  const double along = std::exp(-4.0);
  struct Case {
    float sd;
    Point vp, cur, deriv;
    double expected;
  };
  const Case cases[] = {
      // Inside: perpendicular chord 1, parallel chord exp(-w^2), 45 degrees exp(-w^2/2).
      {1.0f, Point(5, 5, 5), Point(5, 7, 5), Point(1, 0, 0), 1.0},
      {1.0f, Point(3, 5, 5), Point(5, 5, 5), Point(1, 0, 0), along},
      {1.0f, Point(3, 3, 5), Point(5, 5, 5), Point(0, 3, 0), std::exp(-2.0)},
      // Outside, chord of 4 voxels: the along weight whatever the angle.
      {-1.0f, Point(3, 5, 5), Point(3, 9, 5), Point(1, 0, 0), along},
      // Outside, chord of 3 voxels (below 2 sqrt 3): the angular weight.
      {-1.0f, Point(3, 5, 5), Point(3, 8, 5), Point(1, 0, 0), 1.0},
  };
  for (const Case& c : cases) {
    setConstantVolume(mc, c.sd);
    EXPECT_NEAR(mc.delta_weight(c.vp, c.cur, c.deriv), c.expected, 1e-12);
  }
  // A midpoint outside the grid samples 1e20 and counts as inside.
  setConstantVolume(mc, -1.0f);
  EXPECT_NEAR(mc.delta_weight(Point(20, 5, 5), Point(20, 15, 5), Point(1, 0, 0)), 1.0, 1e-12);
  // No chord direction: counted as perpendicular, never NaN.
  EXPECT_EQ(mc.delta_weight(Point(5, 5, 5), Point(5, 5, 5), Point(1, 0, 0)), 1.0);
  EXPECT_EQ(mc.delta_weight(Point(5, 5, 5), Point(5, 7, 5), Point(0, 0, 0)), 1.0);

  setConstantVolume(mc, 1.0f);
  double value = 0;
  const std::string out = capturingStdout(tempPath("out"), [&] {
    value = mc.delta_weight2(Point(3, 5, 5), Point(5, 5, 5), Point(1, 0, 0));
  });
  EXPECT_NEAR(value, along, 1e-12);
  EXPECT_EQ(out,
            "in delta weight\ncur_p\nPoint: 5 5 5\nvp\nPoint: 3 5 5\np_deriv\nPoint: 1 0 0\n"
            "f,g = 4.000000 4.000000\n");
}

TEST(MedialCurveSmoothing, UpdateCurveCgKeepsAZeroCurve) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  const std::vector<Point> zero(5, Point(0, 0, 0));
  setCurve(mc, zero);
  mc.update_curve_cg(nullptr);
  EXPECT_EQ(curveOf(mc), zero);
  // Otherwise the descent on the positive definite system pulls towards 0.
  setCurve(mc, {Point(1, 1, 1), Point(2, 1, 1), Point(3, 1, 1)});
  mc.update_curve_cg(nullptr);
  for (const Point& p : curveOf(mc)) EXPECT_LT(p.norm(), 1e-3);
}

// ---- Queries ----

TEST(MedialCurveQueries, CurvePointAndClosest) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(0, 0, 0), Point(2, 0, 0), Point(2, 2, 0)});
  struct Case {
    float t;
    Point expected;
  };
  for (const Case& c :
       {Case{0.0f, Point(0, 0, 0)}, Case{1.0f, Point(2, 2, 0)}, Case{1.5f, Point(2, 2, 0)},
        Case{-0.2f, Point(0, 0, 0)}, Case{0.25f, Point(1, 0, 0)}, Case{0.75f, Point(2, 1, 0)}})
    expectNear(mc.Curve_point(c.t), c.expected, 1e-6);

  expectNear(mc.closest_on_curve(Point(1, 3, 0), false, false), Point(2, 2, 0), 0);
  expectNear(mc.closest_on_curve(Point(0.5, 1, 0), false, false), Point(0.5, 0, 0), 1e-6);
  expectNear(mc.closest_on_curve(Point(-1, -1, 0), false, false), Point(0, 0, 0), 0);
  expectNear(mc.closest_on_curve(Point(-1, -1, 0), false, true), Point(2, 0, 0), 0);
  expectNear(mc.closest_on_curve(Point(3, 3, 0), false, true), Point(0, 2, 0), 0);
  // Beside the corner sample, at equal distance from both segments' lines
  // beyond their ends: the sample.
  expectNear(mc.closest_on_curve(Point(3, -1, 0), false, false), Point(2, 0, 0), 0);

  // Equal distance from two samples, no segment interior nearer: the earlier.
  setCurve(mc, {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)});
  expectNear(mc.closest_on_curve(Point(-1, 0.5, 0), false, false), Point(0, 0, 0), 0);
}

TEST(MedialCurveQueries, ClosestVerticesToEnds) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setCurve(mc, {Point(-1.1, -1.1, -1.1), Point(0, 0, 0), Point(1.1, 1.1, 1.2)});
  int ids[2] = {0, 0};
  mc.closest_vert_to_ends(ids);
  EXPECT_EQ(ids[0], cube.idVertex(1)->id2);
  EXPECT_EQ(ids[1], cube.idVertex(8)->id2);
  setCurve(mc, {Point(-1.1, -1.1, -1.1), Point(0, 0, 0), Point(-1.2, -1.1, -1.1)});
  mc.closest_vert_to_ends(ids);
  EXPECT_EQ(ids[0], ids[1]);
}

// ---- Triangle integration ----

// Exact for quadratics: the three edge midpoints, each with a third of the area.
Point midpointRule(const Point* P, const double* w, double& mass) {
  const double A = 0.5 * ((P[1] - P[0]) ^ (P[2] - P[0])).norm();
  Point moment;
  mass = 0;
  for (int e = 0; e < 3; ++e) {
    const Point m = (P[e] + P[(e + 1) % 3]) * 0.5;
    const double wm = 0.5 * (w[e] + w[(e + 1) % 3]);
    moment += m * (wm * A / 3);
    mass += wm * A / 3;
  }
  return moment;
}

TEST(MedialCurveIntegration, TriangleMomentsAreExact) {
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  MedialCurve mc(&cube, &cube);
  setConstantVolume(mc, 1.0f);
  Point P[3] = {Point(1, 1, 1), Point(3, 1, 1.5), Point(1, 4, 2)};
  double w[3] = {0.5, 2.0, 1.0};
  double expectedMass = 0;
  const Point expected = midpointRule(P, w, expectedMass);

  mc.m_tri_flag = false;
  double mass = 0;
  const Point moment = mc.triangle_integrate(P, w, Point(2, 2, 1), Point(1, 0, 0), mass);
  expectNear(moment, expected, 1e-12);
  EXPECT_NEAR(mass, expectedMass, 1e-12);

  // Equal weights: weight times area times the centroid.
  double ones[3] = {1, 1, 1};
  const double A = 0.5 * ((P[1] - P[0]) ^ (P[2] - P[0])).norm();
  mc.m_tri_flag = false;
  expectNear(mc.triangle_integrate(P, ones, Point(2, 2, 1), Point(1, 0, 0), mass),
             (P[0] + P[1] + P[2]) * (A / 3), 1e-12);
  EXPECT_NEAR(mass, A, 1e-12);

  // Split by the plane x = 2 through two edges: the crossings weigh 1 (the
  // plane is perpendicular to the chord), so the constant weight still
  // integrates exactly, and the flag is cleared.
  mc.m_tri_flag = true;
  expectNear(mc.triangle_integrate(P, ones, Point(2, 2, 1), Point(1, 0, 0), mass),
             (P[0] + P[1] + P[2]) * (A / 3), 1e-12);
  EXPECT_NEAR(mass, A, 1e-12);
  EXPECT_FALSE(mc.m_tri_flag);

  // A plane whose crossings both lie within 1e-6 of corners: no split, and
  // the flag stays.
  Point Q[3] = {Point(1, 1, 1), Point(3, 1, 1), Point(1, 4, 1)};
  mc.m_tri_flag = true;
  double qMass = 0;
  const Point whole = midpointRule(Q, w, qMass);
  expectNear(mc.triangle_integrate(Q, w, Point(1 + 5e-7, 2, 1), Point(1, 0, 0), mass), whole,
             1e-12);
  EXPECT_NEAR(mass, qMass, 1e-12);
  EXPECT_TRUE(mc.m_tri_flag);
}

// ---- Evolution on a cylinder ----

struct CylinderCase {
  Solid mesh;
  CylinderCase() { curvetest::buildCapsule(mesh, 5.0, 40.0, 48, 81, 0); }
};

// How often `what` occurs in `text`.
int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The curve inside the cylinder, straight and offset from the axis by (dx, 0).
void offsetLine(MedialCurve& mc, int n, double dx) {
  mc.m_medial.initialize_line(n, Point(dx, 0, 2), Point(dx, 0, 38));
  mc.m_derivs.initialize_line(n, Point(), Point());
}

TEST(MedialCurveEvolution, MedialPointsOfTheCylinder) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  mc.alloc(30);
  for (double offset : {0.0, 1.0}) {
    offsetLine(mc, 30, offset);
    ucfmesh U, M;
    U.initialize_line(30, mc.curvePoint(0), mc.curvePoint(29));
    M.initialize_line(30, mc.curvePoint(0), mc.curvePoint(29));
    const std::string out =
        capturingStdout(tempPath("out"), [&] { mc.compute_medial_points(U, M); });
    EXPECT_EQ(out.find("total weight = "), 0u);
    EXPECT_EQ(out.find("total weight = ", 1), std::string::npos);
    for (int j = 3; j <= 26; ++j) {
      const Point m = M.point(0, 0, j);
      const Point c = mc.curvePoint(j);
      if (offset == 0.0) {
        // The axis is symmetric: its cross-section centroids lie on it.
        EXPECT_LT(std::fabs(m.x), 1e-6) << j;
        EXPECT_LT(std::fabs(m.y), 1e-6) << j;
      } else {
        // Off the axis the far wall weighs more: the target lies across
        // the axis, nearer to it than the point.
        EXPECT_LT(m.x, 0.0) << j;
        EXPECT_GT(m.x, -offset) << j;
        EXPECT_LT(std::fabs(m.y), 0.01) << j;
      }
      EXPECT_NEAR(m.z, c.z, 0.05) << j;
      expectNear(U.point(0, 0, j), c - m, 1e-5);
    }
  }
  mc.release(30);
}

TEST(MedialCurveEvolution, OneUpdateStepMovesTowardsTheAxis) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  const int n = 30;
  offsetLine(mc, n, 1.0);
  const auto before = curveOf(mc);
  const double segment = mc.m_medial.curve_length(0, 0) / (n - 1);
  mc.alloc(n);
  ucfmesh U, M;
  U.initialize_line(n, before.front(), before.back());
  M.initialize_line(n, before.front(), before.back());
  capturingStdout(tempPath("out"), [&] {
    mc.compute_medial_points(U, M);
    // Ends held, no final smoothing: the move is the bounded step alone.
    mc.update_curve(U, 0, -0.3f, 0.25f, 0.0001f, 0.0f, true);
  });
  const auto after = curveOf(mc);
  ASSERT_TRUE(allFinite(after));
  EXPECT_EQ(after.front(), before.front());
  EXPECT_EQ(after.back(), before.back());
  double largest = 0;
  for (int i = 1; i < n - 1; ++i) largest = std::max(largest, (after[i] - before[i]).norm());
  // The forces exceed one segment length: the largest move is a quarter of it.
  EXPECT_NEAR(largest, 0.25 * segment, 1e-4);
  for (int i = 3; i <= n - 4; ++i) {
    EXPECT_GT(after[i].x, 0.6) << i;
    EXPECT_LT(after[i].x, 0.9) << i;
    EXPECT_NEAR(after[i].y, 0.0, 0.01) << i;
  }

  // Alternating halves: with the odd parity the start third stays.
  offsetLine(mc, n, 1.0);
  mc.m_sep = true;
  mc.m_odd_iter = true;
  capturingStdout(tempPath("out2"), [&] {
    mc.compute_medial_points(U, M);
    mc.update_curve(U, 0, -0.3f, 0.25f, 0.0001f, 0.0f, true);
  });
  const auto sep = curveOf(mc);
  for (int i = 1; i <= 11; ++i) EXPECT_EQ(sep[i], before[i]) << i;
  for (int i = 23; i <= 26; ++i) EXPECT_NEAR(sep[i].x, after[i].x, 1e-4) << i;
  EXPECT_NEAR(1.0 - sep[16].x, (1.0 - after[16].x) * 5.0 / 11.0, 0.01);
  mc.release(n);
}

TEST(MedialCurveEvolution, ZeroForcesMoveNothing) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  offsetLine(mc, 30, 0.0);
  const auto before = curveOf(mc);
  mc.alloc(30);
  ucfmesh U;
  U.initialize_line(30, Point(), Point());
  mc.update_curve(U, 0, -0.3f, 0.25f, 0.0001f, 0.0f, true);
  EXPECT_EQ(curveOf(mc), before);
  mc.release(30);
}

TEST(MedialCurveEvolution, LineSearchFindsTheAxis) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  const int n = 30;
  offsetLine(mc, n, 1.5);
  mc.alloc(n);
  double before = 0, after = 0;
  std::vector<Point> dirs(n, Point(-1, 0, 0));
  dirs[0] = dirs[n - 1] = Point(0, 0, 0);
  // A point that has not travelled: no NaN, no limit.
  dirs[5] = Point(0, 0, 0);
  const std::string out = capturingStdout(tempPath("out"), [&] {
    before = mc.compute_total_energy(0.1, 0.0001);
    mc.line_search(dirs.data(), 0.0001, 0.1, 60);
    after = mc.compute_total_energy(0.1, 0.0001);
  });
  EXPECT_NE(out.find("start1, end1: "), std::string::npos);
  EXPECT_NE(out.find("best t at start "), std::string::npos);
  EXPECT_NE(out.find("best t at end "), std::string::npos);
  const auto curve = curveOf(mc);
  ASSERT_TRUE(allFinite(curve));
  EXPECT_EQ(mc.curvePointCount(), n);
  EXPECT_LT(after, before);
  // Each search moves its two thirds; the middle third gets the blend of
  // both partial moves, so only the outer thirds reach the axis.
  for (int i = 8; i <= 10; ++i) EXPECT_LT(std::fabs(curve[i].x), 0.3) << i;
  for (int i = 23; i <= n - 3; ++i) EXPECT_LT(std::fabs(curve[i].x), 0.3) << i;
  for (int i = 11; i < 23; ++i) EXPECT_LT(curve[i].x, 1.5) << i;
  // The ends were put on the caps.
  EXPECT_NEAR(curve.front().z, 0.0, 1e-4);
  EXPECT_NEAR(curve.back().z, 40.0, 1e-4);
  mc.release(n);
}

// Each search samples its whole range, from the start to the end itself,
// steps + 1 energies, whatever the range's numbers: steps added one by one
// ended a rounding above or below the end and took the last sample or not,
// so that a copy of a shape in another pose or unit could jump elsewhere.
// The energies are counted by the GOF maps each one makes.
TEST(MedialCurveEvolution, LineSearchSamplesTheEndOfItsRange) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  const int n = 30, steps = 6;
  mc.alloc(n);
  for (double length : {1.0, 0.7, 1.3, 0.3, 2.9}) {
    SCOPED_TRACE(length);
    offsetLine(mc, n, 1.5);
    std::vector<Point> dirs(n, Point(-length, 0, 0));
    dirs[0] = dirs[n - 1] = Point(0, 0, 0);
    const std::string out =
        capturingStdout(tempPath("out"), [&] { mc.line_search(dirs.data(), 0.0001, 0.1, steps); });
    EXPECT_EQ(countOf(out, "returning from surf function\n"), 1 + 2 * (steps + 1));
  }
  mc.release(n);
}

TEST(MedialCurveEvolution, TrajectorySetsGiveTheDirectionsOfTheSearch) {
  // The curve set form of search_evols: each point's trajectory, fitted by
  // a line, gives its direction of travel. Interior points that came in
  // from x = 3 to the curve at x = 1.5 are searched along x and the outer
  // thirds reach the axis; the ends, which did not move, stay on the caps.
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  const int n = 30, m = 20;
  offsetLine(mc, n, 1.5);
  mc.alloc(n);
  const auto start = curveOf(mc);
  std::vector<ucfmesh> trajectories(n);
  for (int p = 0; p < n; ++p) {
    const bool travels = p > 0 && p < n - 1;
    trajectories[p].initialize_line(m, start[p] + Point(travels ? 1.5 : 0.0, 0, 0), start[p]);
  }
  double before = 0, after = 0;
  capturingStdout(tempPath("out"), [&] {
    before = mc.compute_total_energy(0.1, 0.0001);
    mc.search_evols(trajectories.data(), m, n, 0.0001f, 0.1f);
    after = mc.compute_total_energy(0.1, 0.0001);
  });
  const auto curve = curveOf(mc);
  ASSERT_TRUE(allFinite(curve));
  EXPECT_LT(after, before);
  for (int i = 8; i <= 10; ++i) EXPECT_LT(std::fabs(curve[i].x), 0.3) << i;
  for (int i = 23; i <= n - 3; ++i) EXPECT_LT(std::fabs(curve[i].x), 0.3) << i;
  EXPECT_NEAR(curve.front().z, 0.0, 1e-4);
  EXPECT_NEAR(curve.back().z, 40.0, 1e-4);
  mc.release(n);
}

TEST(MedialCurveEvolution, TotalEnergyOfTheAxisIsSmall) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  mc.m_medial.initialize_line(30, Point(0, 0, 0), Point(0, 0, 40));
  mc.m_derivs.initialize_line(30, Point(), Point());
  mc.alloc(30);
  double onAxis = 0, offAxis = 0, medialOnAxis = 0, smoothOnAxis = 1;
  capturingStdout(tempPath("out"), [&] {
    onAxis = mc.compute_total_energy(0.1, 0.0001);
    medialOnAxis = mc.m_E_medial;
    smoothOnAxis = mc.m_E_smooth;
    offsetLine(mc, 30, 1.0);
    offAxis = mc.compute_total_energy(0.1, 0.0001);
  });
  // Only the spacing of the rings moves the targets along the axis.
  EXPECT_LT(medialOnAxis, 0.01);
  EXPECT_LT(smoothOnAxis, 1e-6);
  EXPECT_LT(onAxis, offAxis);
  EXPECT_GT(mc.m_E_medial, 28.0 / 29.0);
  mc.release(30);
}

TEST(MedialCurveEvolution, AdaptiveEndPriorsAtTheCapCentres) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  mc.m_medial.initialize_line(41, Point(0, 0, 0), Point(0, 0, 40));
  std::string out = capturingStdout(tempPath("out"), [&] { mc.find_adaptive_end_priors(2.0); });
  EXPECT_NE(out.find("max found for adaptive end\n"), std::string::npos);
  EXPECT_NE(out.find("min found for adaptive end\n"), std::string::npos);
  // The bands hold the cap and the edges up to the first ring.
  expectNear(mc.m_prior0, Point(0, 0, 0), 0.1);
  expectNear(mc.m_prior1, Point(0, 0, 40), 0.1);
  EXPECT_LT(std::hypot(mc.m_prior0.x, mc.m_prior0.y), 1e-9);

  // A curve reaching past the top cap: no vertex beyond the end band.
  mc.m_medial.initialize_line(41, Point(0, 0, 0), Point(0, 0, 60));
  out = capturingStdout(tempPath("out2"), [&] { mc.find_adaptive_end_priors(2.0); });
  EXPECT_NE(out.find("MAX NOT FOUND\n"), std::string::npos);
  expectNear(mc.m_prior1, Point(0, 0, 60), 0);
  expectNear(mc.m_prior0, Point(0, 0, 0), 0.1);
}

TEST(MedialCurveEvolution, MedialDerivsTwoPointsAndAreaScale) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_delta_w = 12.0f;
  mc.m_medial.initialize_line(2, Point(0, 0, 5), Point(0, 0, 35));
  mc.m_derivs.initialize_line(2, Point(), Point());
  mc.alloc(2);
  mc.medial_derivs();
  for (const Point& g : mc.m_grad) expectNear(g, Point(0, 0, 0), 0);
  mc.release(2);

  offsetLine(mc, 10, 1.0);
  mc.alloc(10);
  mc.medial_derivs();
  const std::vector<Point> first = mc.m_grad;
  ASSERT_TRUE(allFinite(first));
  for (AVL::TreeIterator<Tessary::Vertex> it(cyl.mesh.vertices); !it.end(); ++it)
    Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value()).area *= 4.0;
  mc.medial_derivs();
  for (int k = 0; k < 10; ++k) expectNear(mc.m_grad[k], first[k], 1e-5 * (1 + first[k].norm()));
  // Interior points are pulled towards the axis (the distance term).
  for (int k = 2; k <= 7; ++k) EXPECT_GT(mc.m_grad[k].x, 0.0) << k;
  mc.release(10);
}

TEST(MedialCurveEvolution, CylinderEndToEnd) {
  // Round caps: the extreme vertices, where the initial axis ends, are the poles.
  Solid tube;
  curvetest::buildCapsule(tube, 5.0, 40.0, 48, 81, 8);
  MedialCurve mc(&tube, &tube);
  const std::string out = capturingStdout(tempPath("out"), [&] {
    mc.set_orient_flag(3);
    mc.initialize(40, 30.0f);
    mc.m_max_bd_pts = 40;
    mc.compute_medial_curve(12.0f, 0.0001f, 400);
  });
  EXPECT_NE(out.find("initial points "), std::string::npos);
  EXPECT_NE(out.find("points released\n"), std::string::npos);
  const auto curve = curveOf(mc);
  ASSERT_TRUE(allFinite(curve));
  EXPECT_GE(curve.size(), 120u);
  EXPECT_LE(curve.size(), 154u);
  // Near the axis: mean distance below 0.1 r, none beyond 0.2 r.
  double sum = 0;
  for (const Point& p : curve) {
    EXPECT_LT(std::hypot(p.x, p.y), 1.0);
    sum += std::hypot(p.x, p.y);
  }
  EXPECT_LT(sum / curve.size(), 0.5);
  // The ends on the caps, by the poles.
  EXPECT_NEAR(curve.front().z, -5.0, 0.1);
  EXPECT_NEAR(curve.back().z, 45.0, 0.1);
  EXPECT_LT(std::hypot(curve.front().x, curve.front().y), 1.0);
  EXPECT_LT(std::hypot(curve.back().x, curve.back().y), 1.0);
  EXPECT_TRUE(mc.m_f.empty());
}

TEST(MedialCurveEvolution, NoIterationsOnlyRespaces) {
  CylinderCase cyl;
  MedialCurve mc(&cyl.mesh, &cyl.mesh);
  capturingStdout(tempPath("init"), [&] { mc.initialize(30, 30.0f); });
  mc.m_medial.initialize_curve(
      4,
      std::vector<Point>{Point(0, 0, 1), Point(0, 0, 2), Point(0, 0, 10), Point(0, 0, 31)}.data());
  mc.m_best = true;
  const std::string out =
      capturingStdout(tempPath("out"), [&] { mc.compute_medial_curve(12.0f, 0.0001f, 0); });
  EXPECT_NE(out.find("ii = 0, resamples = 0\n"), std::string::npos);
  expectNear(mc.curvePoint(1), Point(0, 0, 11), 1e-5);
  expectNear(mc.curvePoint(2), Point(0, 0, 21), 1e-5);
}

TEST(MedialCurveEvolution, FixEndsOnAStretchedRegularSphere) {
  const int bw = 8;
  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  sphere.close_std_shape(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = Point(5 * p.x, 5 * p.y, 20 * p.z);
  }
  sphere.reset_id2s();
  MedialCurve mc(&sphere, &sphere);
  capturingStdout(tempPath("out"), [&] {
    mc.set_orient_flag(3);
    mc.initialize(20, 30.0f);
    mc.m_delta_w = 12.0f;
    mc.fix_ends(bw, 2, 10, 0.001, 1.0f, 1.0f);
  });
  const auto curve = curveOf(mc);
  ASSERT_TRUE(allFinite(curve));
  for (size_t i = 1; i + 1 < curve.size(); ++i) EXPECT_LT(std::hypot(curve[i].x, curve[i].y), 1.0);
  EXPECT_TRUE(mc.m_f.empty());
}

}  // namespace

}  // namespace medialCurveTest
