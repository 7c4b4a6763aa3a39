// The medial-curve computations the commands run, called directly: the
// curve of a capsule runs along its axis from cap to cap in one stage and in
// two; the volume projection finds the largest value along each chord; the
// polynomial fit reproduces a line; the direction weight is 1 across the
// tube at the chosen point; the tube's resampling along its GOF follows the
// wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "TubeMeshes.h"
#include "curves/MedialCurveRuns.h"
#include "support/SmallMeshes.h"
#include "support/Snapshots.h"

namespace medialCurveRunsTest {

namespace {

using curvetest::capturingStdout;
using curvetest::contourRows;
using curvetest::expectNear;
using curvetest::makeCurve;
using curvetest::Rows;
using curvetest::tempPath;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

// A capsule along z (radius 5, round caps, poles at z = -5 and 25).
void buildTube(Solid& tube) { curvetest::buildCapsule(tube, 5.0, 20.0, 24, 21, 4); }

// Writes a one-contour curve file and returns its path.
std::string curveFile(const std::string& name, const Rows& points) {
  ucfmesh c;
  makeCurve(c, points);
  const std::string path = tempPath(name);
  curvetest::printQuietly(c, path);
  return path;
}

TEST(OneStageMedialCurve, RunsAlongTheTubesAxisFromCapToCap) {
  for (bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "limited resolution" : "full");
    Solid tube;
    buildTube(tube);
    Tessary::OneStageMedialSettings s;
    s.orientFlag = 3;
    s.pointCount = 40;
    s.limitedResolution = limited;
    Rows curve;
    const std::string printed = capturingStdout(tempPath("one.out"), [&] {
      const ucfmesh axis = Tessary::oneStageMedialCurve(tube, s);
      curve = contourRows(axis, 0, 0);
    });
    EXPECT_NE(printed.find("initialized\n"), std::string::npos);
    curvetest::expectMedialOfTube(curve, 120, 154);
    // Limited resolution holds the ends and runs no search past 40 points.
    if (limited) {
      EXPECT_EQ(printed.find("in search evols"), std::string::npos);
    }
  }
}

struct TwoStageRun {
  Rows curve;
  std::string printed;
};

// The tube as its mesh file gives it back (positions to six digits), which
// the simplification of the first stage is sensitive to.
void readTube(Solid& tube) {
  Solid built;
  buildTube(built);
  const std::string path = tempPath("tube.m");
  built.write(path.c_str());
  ASSERT_TRUE(tube.read(path.c_str()));
  tube.reset_id2s();
}

TwoStageRun twoStages(const Tessary::TwoStageMedialSettings& s) {
  Solid tube;
  readTube(tube);
  TwoStageRun run;
  run.printed = capturingStdout(tempPath("two.out"), [&] {
    const ucfmesh axis = Tessary::twoStageMedialCurve(tube, s);
    run.curve = contourRows(axis, 0, 0);
  });
  return run;
}

Tessary::TwoStageMedialSettings twoStageSettings(int faces, int steps1, int steps2) {
  Tessary::TwoStageMedialSettings s;
  s.orientFlag = 3;
  s.pointCount = 20;
  s.faceCount = faces;
  s.steps1 = steps1;
  s.steps2 = steps2;
  return s;
}

TEST(TwoStageMedialCurve, FirstStageOnlyStaysNearTheAxis) {
  const TwoStageRun run = twoStages(twoStageSettings(600, 60, 0));
  EXPECT_NE(run.printed.find("PM inited \n"), std::string::npos);
  EXPECT_NE(run.printed.find("PM done \n"), std::string::npos);
  EXPECT_EQ(run.printed.substr(run.printed.size() - 21), "in main before print\n");
  ASSERT_GE(run.curve.size(), 4u);
  for (const Point& p : run.curve) EXPECT_LT(std::hypot(p.x, p.y), 2.0);
}

TEST(TwoStageMedialCurve, FixedEndsHoldTheCurveOnThePoles) {
  Tessary::TwoStageMedialSettings s = twoStageSettings(400, 40, 20);
  s.best = true;
  s.limitedResolution = true;
  s.maxBoundaryPoints = 30;
  s.fixedEnds = true;
  s.end1 = Point(0, 0, -5);
  s.end2 = Point(0, 0, 25);
  const TwoStageRun run = twoStages(s);
  ASSERT_GE(run.curve.size(), 4u);
  for (const Point& p : run.curve) {
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(std::hypot(p.x, p.y), 2.0);
  }
  EXPECT_NEAR(run.curve.front().z, -5.0, 0.5);
  EXPECT_NEAR(run.curve.back().z, 25.0, 0.5);
}

// A thalamus, hardly longer than it is wide: its deepest voxels and the
// far voxels of its caps come in equals whose lengths differ only in their
// last bits, and a copy turned and written with six significant digits (its
// own frame, and so its grid, the same to a hundred-thousandth of a voxel)
// ranked them otherwise: the start curve's ends went to other voxels and
// the curve moved by 2.9 mm. The start of a copy is the shape's.
TEST(TwoStageMedialCurve, StartOfACopyRoundedOtherwise) {
  const std::string file = std::string(TEST_DATA_DIR) + "/medial/thalamus_L_fine.m";
  // 23 degrees about (2, -1, 1), then shifted.
  const Point axis = Point(2, -1, 1) / std::sqrt(6.0);
  const double c = std::cos(23.0 * M_PI / 180.0), sn = std::sin(23.0 * M_PI / 180.0);
  const Point shift(5, 12, -7);
  auto turn = [&](const Point& p, double sign) {
    const Point k = axis * (axis * p);
    const Point cross(axis.y * p.z - axis.z * p.y, axis.z * p.x - axis.x * p.z,
                      axis.x * p.y - axis.y * p.x);
    return k + (p - k) * c + cross * (sign * sn);
  };
  Tessary::TwoStageMedialSettings s = twoStageSettings(1 << 20, 0, 0);
  s.orientFlag = 0;
  auto startOf = [&](bool copy) {
    Solid shape;
    EXPECT_TRUE(shape.read(file.c_str()));
    shape.reset_id2s();
    if (copy)
      for (AVL::TreeIterator<Tessary::Vertex> it(shape.vertices); !it.end(); ++it) {
        Point& p = it.value()->point;
        const Point q = turn(p, 1.0) + shift;
        for (int a = 0; a < 3; ++a) {
          char text[40];
          std::snprintf(text, sizeof text, "%.6g", q[a]);
          p[a] = std::strtod(text, nullptr);
        }
      }
    Rows curve;
    capturingStdout(tempPath("start.out"),
                    [&] { curve = contourRows(Tessary::twoStageMedialCurve(shape, s), 0, 0); });
    if (copy)
      for (Point& p : curve) p = turn(p - shift, -1.0);
    return curve;
  };
  const Rows reference = startOf(false), got = startOf(true);
  ASSERT_EQ(reference.size(), got.size());
  ASSERT_GE(reference.size(), 4u);
  double apart = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i)
    apart = std::max(apart, (reference[i] - got[i]).norm());
  EXPECT_LE(apart, 0.01);
}

TEST(TwoStageMedialCurve, StartsFromTheLevelLoopsOfAMap) {
  // A map that grows along the tube: its level loops' centres give the start.
  Solid tube;
  readTube(tube);
  std::vector<float> map;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
    map.push_back(static_cast<float>(it.value()->point.z));
  Tessary::TwoStageMedialSettings s = twoStageSettings(600, 20, 0);
  s.initMap = &map;
  const TwoStageRun run = twoStages(s);
  const std::size_t made = run.printed.find("out of curve_from_surface_map\n");
  ASSERT_NE(made, std::string::npos) << run.printed;
  EXPECT_LT(run.printed.find("PM done \n"), made);
  // 20 points asked of a 64-point map curve.
  EXPECT_NE(run.printed.find("ratio 0.312500\ncurve set\ninitialized\n", made), std::string::npos);
  ASSERT_GE(run.curve.size(), 4u);
  for (const Point& p : run.curve) EXPECT_LT(std::hypot(p.x, p.y), 2.0);
}

TEST(ProjectVolumeFromCurve, LargestValueAlongEachChord) {
  // The cube [1, 3]^3 round the curve x = y = 2; the volume holds its x index
  // at voxels of 0.5 from the origin: 2x in world units, linear, so sampling
  // is exact.
  Solid cube;
  support::buildCube(cube, Point(2, 2, 2));
  cube.reset_id2s();
  const std::string curve = curveFile("axis.ucf", {{2, 2, 1}, {2, 2, 2}, {2, 2, 3}});
  Tessary::Grid3D grid;
  grid.m = grid.n = grid.p = 10;
  grid.dx = grid.dy = grid.dz = 0.5f;
  grid.xMax = grid.yMax = grid.zMax = 4.5f;
  Tessary::floatArray3D volume(10, 10, 10);
  for (long i = 0; i < 10; ++i)
    for (long j = 0; j < 10; ++j)
      for (long k = 0; k < 10; ++k) volume(i, j, k) = static_cast<float>(i);
  std::vector<float> values;
  const std::string printed = capturingStdout(tempPath("proj.out"), [&] {
    values = Tessary::projectVolumeFromCurve(cube, curve.c_str(), volume, grid, "vol.img");
  });
  EXPECT_EQ(printed.substr(printed.size() - 15), "thru main loop\n");
  ASSERT_EQ(values.size(), 8u);
  std::size_t k = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(cube.vertices); !it.end(); ++it, ++k)
    EXPECT_NEAR(values[k], 2 * std::max(2.0, it.value()->point.x), 1e-4) << k;

  // A grid without voxels is refused after the nearest points are found.
  Tessary::Grid3D flat = grid;
  flat.dz = 0.0f;
  const std::string flatOut = tempPath("flat.out");  // swept by this process
  EXPECT_EXIT(
      {
        capturingStdout(flatOut, [&] {
          Tessary::projectVolumeFromCurve(cube, curve.c_str(), volume, flat, "vol.img");
        });
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(FitPolyCurve, ReproducesALineAtUniformArcLength) {
  // Unevenly spaced points of a straight line: the resampled curve is the
  // line at uniform arc length, which a polynomial of any degree fits exactly.
  Rows pts;
  for (int i = 0; i <= 12; ++i) {
    const double t = (i * i) / 144.0;
    pts.push_back(Point(1 + 3 * t, 2 + 4 * t, 1.0));
  }
  for (int terms : {2, 3, 5}) {
    SCOPED_TRACE(terms);
    ucfmesh curve;
    makeCurve(curve, pts);
    Rows fit;
    capturingStdout(tempPath("poly.out"),
                    [&] { fit = contourRows(Tessary::fitPolyCurve(curve, terms), 0, 0); });
    ASSERT_EQ(fit.size(), 1000u);
    for (std::size_t i = 0; i < fit.size(); ++i) {
      const double t = i / 999.0;
      expectNear(fit[i], Point(1 + 3 * t, 2 + 4 * t, 1.0), 1e-3);
    }
  }
}

TEST(MedialWeightMap, AcrossTheTubeAtThePointTheWeightIsOne) {
  Solid tube;
  buildTube(tube);
  Rows axis;
  for (int i = 0; i <= 20; ++i) axis.push_back(Point(0, 0, i));
  const std::string path = curveFile("axis.ucf", axis);
  std::vector<float> weights;
  Point at, tangent;
  std::vector<float> marks;
  const std::string printed = capturingStdout(tempPath("w.out"), [&] {
    Tessary::MedialWeightMap map = Tessary::medialWeightMap(tube, path.c_str(), 10);
    weights = map.weights;
    at = map.at;
    tangent = map.tangent;
    ASSERT_TRUE(map.marked.has_attribute);
    marks.assign(map.marked.attribute, map.marked.attribute + map.marked.total_points);
  });
  EXPECT_NE(printed.find("total points = 21\n"), std::string::npos);
  EXPECT_NE(printed.find("norm = 2.000000\n"), std::string::npos);
  expectNear(at, Point(0, 0, 10), 1e-6);
  expectNear(tangent, Point(0, 0, 1), 1e-6);
  // Exactly one point marked, the chosen one.
  ASSERT_EQ(marks.size(), 21u);
  for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], i == 10 ? 1.0f : 0.0f) << i;

  // The ring in the plane through the point, perpendicular to the tangent,
  // weighs 1; every weight lies in [0, 1] and falls away along the tube.
  ASSERT_EQ(weights.size(), static_cast<std::size_t>(tube.numVertices()));
  std::size_t k = 0;
  int ring = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it, ++k) {
    const double z = it.value()->point.z;
    EXPECT_GE(weights[k], 0.0f);
    EXPECT_LE(weights[k], 1.0f);
    if (std::fabs(z - 10.0) < 1e-9) {
      EXPECT_EQ(weights[k], 1.0f) << k;
      ++ring;
    }
    if (std::fabs(z - 10.0) > 8.0) {
      EXPECT_LT(weights[k], 0.5f) << k;
    }
  }
  EXPECT_EQ(ring, 24);
}

using MedialWeightMapDeathTest = ::testing::Test;

TEST_F(MedialWeightMapDeathTest, AnIndexWithoutBothNeighboursEndsTheRun) {
  Solid tube;
  buildTube(tube);
  Rows axis;
  for (int i = 0; i <= 20; ++i) axis.push_back(Point(0, 0, i));
  const std::string path = curveFile("axis.ucf", axis);
  for (int k : {0, 20}) {
    SCOPED_TRACE(k);
    EXPECT_EXIT(
        {
          std::fclose(stdout);
          Tessary::medialWeightMap(tube, path.c_str(), k);
        },
        ::testing::ExitedWithCode(1), "");
  }
}

// A capsule of radius 3 along z from 0 to 20 (poles at -3 and 23) and its
// axis, as the resampling along the GOF reads them.
struct Reparam {
  std::vector<std::string> calls;
  std::vector<float> gof, profile;
  std::vector<Point> resampled;
  std::vector<float> thickness;
  std::string printed;
};

Reparam reparameterize(Tessary::CurveReparamSettings s, bool withProfile, int around = 16,
                       int rings = 11, int capRings = 3) {
  Solid tube, tube2;
  curvetest::buildCapsule(tube, 3.0, 20.0, around, rings, capRings);
  curvetest::buildCapsule(tube2, 3.0, 20.0, around, rings, capRings);
  Rows axis;
  for (int i = 0; i < 14; ++i) axis.push_back(Point(0, 0, -3 + 26.0 * i / 13));
  const std::string path = curveFile("axis.ucf", axis);
  s.curvePath = path.c_str();
  Reparam r;
  if (s.readGof) {
    const auto given = s.readGof;
    s.readGof = [&r, given]() {
      r.calls.push_back("readGof");
      return given();
    };
  }
  if (withProfile)
    s.writeProfile = [&r](const std::vector<float>& v) {
      r.calls.push_back("writeProfile");
      r.profile = v;
    };
  s.writeGof = [&r](const std::vector<float>& v) {
    r.calls.push_back("writeGof");
    r.gof = v;
  };
  r.printed = capturingStdout(tempPath("reparam.out"), [&] {
    const Tessary::CurveReparamResult result = Tessary::reparameterizeAlongCurve(tube, tube2, s);
    for (AVL::TreeIterator<Tessary::Vertex> it(result.resampled->vertices); !it.end(); ++it)
      r.resampled.push_back(it.value()->point);
    r.thickness = result.thickness;
  });
  return r;
}

TEST(ReparameterizeAlongCurve, ResamplesTheTubeOntoTheGridAlongTheWall) {
  Tessary::CurveReparamSettings s;
  s.bandwidth = 4;
  s.phiIterations = 10;
  const Reparam r = reparameterize(s, false);
  EXPECT_NE(r.printed.find("anchor ids 1 "), std::string::npos) << r.printed;
  EXPECT_NE(r.printed.find("array1 val start 0.000000\narray1 val end 1.000000\n"),
            std::string::npos);
  EXPECT_EQ(std::vector<std::string>{"writeGof"}, r.calls);
  // The bottom pole (vertex 1) is nearest the curve's first point.
  ASSERT_FALSE(r.gof.empty());
  EXPECT_EQ(r.gof.front(), 0.0f);
  EXPECT_EQ(r.gof.back(), 1.0f);
  // Rings 2 .. 5 lie on the straight part: thickness and distance from the
  // axis both the radius.
  ASSERT_EQ(r.resampled.size(), 64u);
  ASSERT_EQ(r.thickness.size(), 64u);
  for (int id = 2 * 8 + 1; id <= 6 * 8; ++id) {
    const Point& p = r.resampled[id - 1];
    EXPECT_NEAR(std::hypot(p.x, p.y), 3.0, 0.3) << id;
    EXPECT_NEAR(r.thickness[id - 1], 3.0, 0.3) << id;
  }
}

TEST(ReparameterizeAlongCurve, TheMeanThicknessProfileFollowsTheWall) {
  Tessary::CurveReparamSettings s;
  s.bandwidth = 4;
  s.optimizePhi = false;
  const Reparam r = reparameterize(s, true);
  EXPECT_EQ((std::vector<std::string>{"writeProfile", "writeGof"}), r.calls);
  // 2 bw levels: the wall is a 16-gon of radius 3. Level 0 is the pinned
  // pole, on the curve's first point; level 7/8 a ring of the far cap.
  ASSERT_EQ(r.profile.size(), 8u);
  EXPECT_EQ(r.profile.front(), 0.0f);
  EXPECT_GT(r.profile.back(), 0.5f);
  EXPECT_LT(r.profile.back(), 3.0f);
  for (int j = 2; j <= 5; ++j) {
    EXPECT_GT(r.profile[j], 2.5f) << j;
    EXPECT_LT(r.profile[j], 3.2f) << j;
  }
  EXPECT_EQ(r.resampled.size(), 64u);
}

TEST(ReparameterizeAlongCurve, WithoutSmoothingAPinnedMapInRangePassesUnchanged) {
  // The map z rescaled to [0, 1] over the poles is already 0 and 1 where it
  // is pinned, so pinning and rescaling keep it bit for bit.
  Solid tube;
  curvetest::buildCapsule(tube, 3.0, 20.0, 16, 11, 3);
  std::vector<float> given;
  for (AVL::TreeIterator<Tessary::Vertex> it(tube.vertices); !it.end(); ++it)
    given.push_back(static_cast<float>((it.value()->point.z + 3.0) / 26.0));
  Tessary::CurveReparamSettings s;
  s.bandwidth = 4;
  s.smooth = false;
  s.optimizePhi = false;
  s.readGof = [given]() { return given; };
  const Reparam r = reparameterize(s, false);
  EXPECT_EQ((std::vector<std::string>{"readGof", "writeGof"}), r.calls);
  ASSERT_EQ(r.gof.size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(r.gof[i], given[i]) << i;
}

TEST(ReparameterizeAlongCurve, MoreLevelsThanVerticesKeepTheWholeProfile) {
  // A coarse mesh with more levels than vertices: the profile still has 2 bw
  // values.
  Tessary::CurveReparamSettings s;
  s.bandwidth = 32;
  s.optimizePhi = false;
  const Reparam r = reparameterize(s, true, 6, 3, 1);
  ASSERT_EQ(r.profile.size(), 64u);
  EXPECT_EQ(r.profile.front(), 0.0f);
  EXPECT_GT(r.profile.back(), 0.0f);
  EXPECT_GT(*std::max_element(r.profile.begin(), r.profile.end()), 1.0f);
}

}  // namespace

}  // namespace medialCurveRunsTest
