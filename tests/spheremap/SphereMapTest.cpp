#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mesh/VertexIterators.h"
#include "meshproc/PM.h"
#include "meshproc/Subdivision.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/ConformalTraits.h"
#include "spheremap/MapChecks.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/SphereMap.h"

namespace sphereMapTest {

using namespace spheremapTest;
using AVL::TreeIterator;
using Tessary::BrumeRoutines;
using Tessary::CM_CG0FaceTrait;
using Tessary::CM_CG0VertexTrait;
using Tessary::Face;
using Tessary::SphereMap;
using Tessary::Vertex;

namespace {

// Inner products of every pair of positions: the map up to a rotation.
std::vector<double> gram(const Solid& mesh) {
  std::vector<Point> p;
  for (TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) p.push_back(it.value()->point);
  std::vector<double> g;
  for (const Point& a : p)
    for (const Point& b : p) g.push_back(a * b);
  return g;
}

void expectUnitAndUnfolded(const Solid& input, Solid& sphere) {
  for (TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
    EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-12) << it.value()->id;
  EXPECT_EQ(flippedFaces(input, [&](int id) { return sphere.idVertex(id)->point; }), 0);
}

// The regular sphere of bandwidth 5 (200 faces), and the same with one face
// split in three (202 faces).
std::unique_ptr<Solid> smallSphere(bool split) {
  auto mesh = ellipsoid(5, 50.0, 60.0, 45.0);
  if (split) {
    Face* f = mesh->idFace(1);
    Point centre = f->barycenter();
    mesh->add_point_face(centre, f);
    mesh->reset_id2s();
  }
  return mesh;
}

// The steps of Process without its smoothing, alignment and face rotation.
std::unique_ptr<Solid> refinedOnly(Solid& input) {
  SphereMap map(&input);
  const int n = input.numFaces() / 2 - 2;
  // Process's own pose: the input in its frame, rounded.
  const std::vector<Point> pose =
      Tessary::framedWorkingPositions(map.sphere, Tessary::kProgressiveRoundingBits);
  std::size_t r = 0;
  for (TreeIterator<Vertex> it(map.sphere.vertices); !it.end(); ++it) it.value()->point = pose[r++];
  Tessary::PM pm(&map.sphere);
  pm.m_auto_intersection = true;
  pm.m_angle_wt = 0.0;
  pm.Simplify(n);
  map.initialize(&pm);
  for (int i = 0; i < n; ++i) map.undoCollapse(&pm);
  auto out = std::make_unique<Solid>();
  map.sphere.copy(*out);
  return out;
}

}  // namespace

TEST(SphereMap, EllipsoidMapsOntoTheUnitSphereWithoutFolds) {
  auto input = ellipsoid(9, 50.0, 70.0, 35.0);
  SphereMap map(input.get());
  testing::internal::CaptureStdout();
  Solid* sphere = map.Process();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("in process\ncollapse number = 322\nabout to simplify\n"), std::string::npos);
  EXPECT_EQ(sphere, &map.sphere);
  EXPECT_EQ(sphere->numVertices(), input->numVertices());
  EXPECT_EQ(map.collapses_performed, map.collapses_requested);
  EXPECT_EQ(map.failure(), "");
  expectUnitAndUnfolded(*input, *sphere);
  // Faces list their corners starting with the one that came last.
  for (TreeIterator<Face> it(input->faces); !it.end(); ++it) {
    const Face* f = it.value();
    const Face* g = sphere->idFace(f->id);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(listedCorner(g, 0)->id, listedCorner(f, 2)->id);
    EXPECT_EQ(listedCorner(g, 1)->id, listedCorner(f, 0)->id);
    EXPECT_EQ(listedCorner(g, 2)->id, listedCorner(f, 1)->id);
  }
}

// A real surface whose map used to fold: the placements of the refinement
// turned faces over, the local descents and the smoothing left them, and
// only the final repair (which may not manage) took them out.
TEST(SphereMap, MirroredHippocampusIsRefinedAndSmoothedWithoutAFold) {
  Solid input;
  const std::string path = std::string(TEST_DATA_DIR) + "/sample/hippocampus_R_2000_mirrored.m";
  ASSERT_TRUE(input.read(path.c_str(), false, 0, 0));
  ASSERT_EQ(input.numFaces(), 2000);
  testing::internal::CaptureStdout();
  auto refined = refinedOnly(input);
  SphereMap smoothed(refined.get());
  smoothed.smooth(15);
  SphereMap whole(&input);
  whole.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Tessary::turnedOverFaces(*refined), 0);
  EXPECT_EQ(Tessary::turnedOverFaces(smoothed.sphere), 0);
  EXPECT_EQ(whole.failure(), "");
  EXPECT_EQ(Tessary::turnedOverFaces(whole.sphere), 0);
}

// A noisy copy of a real gyrus whose progressive map comes out with 69
// faces turned over: moving each corner of a turned face to its
// neighbours' mean folded the faces around it in turn (125 turned after
// 100 passes, and the map was refused). The folds are laid out anew
// instead, the map relaxed, and it lies near the map of the surface
// without noise.
TEST(SphereMap, NoisyGyrusWhoseMapComesOutFoldedIsMapped) {
  Solid clean, noisy;
  const std::string dir = std::string(TEST_DATA_DIR) + "/sample/";
  ASSERT_TRUE(clean.read((dir + "precuneus_L_1500.m").c_str(), false, 0, 0));
  ASSERT_TRUE(noisy.read((dir + "precuneus_L_1500_noisy.m").c_str(), false, 0, 0));
  testing::internal::CaptureStdout();
  SphereMap cleanMap(&clean), noisyMap(&noisy);
  cleanMap.relaxMap = noisyMap.relaxMap = true;
  cleanMap.Process();
  noisyMap.Process();
  noisyMap.roundAsWritten();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(noisyMap.failure(), "");
  EXPECT_EQ(Tessary::turnedOverFaces(noisyMap.sphere), 0);
  double worst = 0.0;
  for (TreeIterator<Vertex> it(noisyMap.sphere.vertices); !it.end(); ++it) {
    const Point& a = it.value()->point;
    const Point& b = cleanMap.sphere.idVertex(it.value()->id)->point;
    const double cosine = a * b / (a.norm() * b.norm());
    worst = std::max(worst, std::acos(std::min(1.0, std::max(-1.0, cosine))));
  }
  // Noise of 0.15 mm on a surface of 1,500 faces: 0.20 radian at most
  // (0.44 with the folds mended but the map left unrelaxed).
  EXPECT_LT(worst, 0.3);
}

TEST(SphereMap, ReadingTheSurfaceAgainGivesTheMapOfTheCopyBitForBit) {
  struct Case {
    const char* name;
    std::unique_ptr<Solid> input;
  };
  Case cases[] = {{"ellipsoid", ellipsoid(9, 50.0, 70.0, 35.0)},
                  {"200 faces, not smoothed", smallSphere(false)},
                  {"202 faces", smallSphere(true)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SphereMap copied(c.input.get());
    SphereMap reread(c.input.get());
    int calls = 0;
    reread.reread = [&](Solid& mesh) {
      // The progressive mesh took the elements: nothing is held twice.
      EXPECT_EQ(mesh.numVertices(), 0);
      EXPECT_EQ(mesh.numFaces(), 0);
      c.input->copy(mesh);
      ++calls;
    };
    testing::internal::CaptureStdout();
    copied.Process();
    const std::string copiedOut = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    reread.Process();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), copiedOut);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reread.failure(), copied.failure());
    ASSERT_EQ(reread.sphere.numVertices(), copied.sphere.numVertices());
    ASSERT_EQ(reread.sphere.numFaces(), copied.sphere.numFaces());
    for (TreeIterator<Vertex> a(copied.sphere.vertices), b(reread.sphere.vertices); !a.end();
         ++a, ++b) {
      EXPECT_EQ(a.value()->id, b.value()->id);
      const Point &p = a.value()->point, &q = b.value()->point;
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << a.value()->id;
    }
    for (TreeIterator<Face> a(copied.sphere.faces), b(reread.sphere.faces); !a.end(); ++a, ++b)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(listedCorner(a.value(), k)->id, listedCorner(b.value(), k)->id);
  }
}

TEST(SphereMap, TetrahedronTakesTheFixedCornersInEitherOrientation) {
  const std::vector<Point> corners = {Point(0.1, 0.2, 1.5), Point(1, 0, -0.3),
                                      Point(-0.6, 0.9, -0.3), Point(-0.5, -0.9, -0.2)};
  const std::vector<std::array<int, 3>> outward = {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}};
  const std::vector<std::array<int, 3>> inward = {{1, 3, 2}, {1, 4, 3}, {1, 2, 4}, {2, 3, 4}};
  const double s = std::sin(1.911030811178671), c = std::cos(1.911030811178671);
  const Point fixedCorners[4] = {Point(0, 0, 1), Point(s, 0, c),
                                 Point(s * std::cos(2 * M_PI / 3), s * std::sin(2 * M_PI / 3), c),
                                 Point(s * std::cos(4 * M_PI / 3), s * std::sin(4 * M_PI / 3), c)};
  std::vector<double> want;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) want.push_back(fixedCorners[i] * fixedCorners[j]);
  std::sort(want.begin(), want.end());
  int flips = 0;
  for (const auto* faces : {&outward, &inward}) {
    auto input = meshOf(corners, *faces);
    SphereMap map(input.get());
    testing::internal::CaptureStdout();
    Solid* sphere = map.Process();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("collapse number = 0\n"), std::string::npos);
    if (out.find("flipped initialization\n") != std::string::npos) ++flips;
    // The fixed corners, up to a turn and the order of the corners.
    std::vector<double> got;
    for (int i = 1; i <= 4; ++i)
      for (int j = i + 1; j <= 4; ++j)
        got.push_back(sphere->idVertex(i)->point * sphere->idVertex(j)->point);
    std::sort(got.begin(), got.end());
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-6);
    // Whichever way the faces run, the map turns them as the input does.
    expectUnitAndUnfolded(*input, *sphere);
  }
  // Exactly one of the two orientations disagrees with the fixed corners.
  EXPECT_EQ(flips, 1);
}

TEST(SphereMap, SmoothsOnlyMeshesOfMoreThan200Faces) {
  for (bool split : {false, true}) {
    auto input = smallSphere(split);
    ASSERT_EQ(input->numFaces(), split ? 202 : 200);
    testing::internal::CaptureStdout();
    auto plain = refinedOnly(*input);
    Tessary::Subdivision smoother;
    auto smoothed = refinedOnly(*input);
    for (int pass = 0; pass < 15; ++pass) smoother.minSurfaceEnergy(smoothed.get(), true, false);
    SphereMap map(input.get());
    Solid* sphere = map.Process();
    testing::internal::GetCapturedStdout();
    const std::vector<double> got = gram(*sphere);
    const std::vector<double> want = gram(split ? *smoothed : *plain);
    const std::vector<double> other = gram(split ? *plain : *smoothed);
    double gap = 0.0, otherGap = 0.0;
    for (size_t i = 0; i < got.size(); ++i) {
      gap = std::max(gap, std::fabs(got[i] - want[i]));
      otherGap = std::max(otherGap, std::fabs(got[i] - other[i]));
    }
    EXPECT_LT(gap, 1e-6) << split;
    EXPECT_GT(otherGap, 1e-3) << split;
    for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it)
      EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-12);
  }
}

TEST(SphereMap, SmoothingGivesTheSmoothersPositionsBitForBit) {
  // A rough map (refinement only) of a closed mesh takes the flat path; the
  // same mesh with one face removed has a boundary and goes to the smoother.
  for (bool open : {false, true}) {
    auto input = smallSphere(true);
    testing::internal::CaptureStdout();
    auto rough = refinedOnly(*input);
    testing::internal::GetCapturedStdout();
    if (open) {
      // The same positions and faces but one, with ids 1..n in id order.
      std::vector<Point> points;
      std::map<int, int> number;
      for (TreeIterator<Vertex> it(rough->vertices); !it.end(); ++it) {
        points.push_back(it.value()->point);
        number[it.value()->id] = static_cast<int>(points.size());
      }
      std::vector<std::array<int, 3>> faces;
      for (TreeIterator<Face> it(rough->faces); !it.end(); ++it)
        if (it.value()->id != 7)
          faces.push_back({number[listedCorner(it.value(), 0)->id],
                           number[listedCorner(it.value(), 1)->id],
                           number[listedCorner(it.value(), 2)->id]});
      rough = meshOf(points, faces);
    }
    Solid expected;
    rough->copy(expected);
    Tessary::Subdivision smoother;
    SphereMap map;
    rough->copy(map.sphere);
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 15; ++pass) smoother.minSurfaceEnergy(&expected, true, false);
    const std::string reference = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    map.smooth(15);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), reference) << open;
    EXPECT_EQ(reference.empty(), !open);
    int moved = 0;
    for (TreeIterator<Vertex> it(expected.vertices); !it.end(); ++it) {
      const Point& want = it.value()->point;
      const Point& got = map.sphere.idVertex(it.value()->id)->point;
      EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z) << it.value()->id;
      const Point& before = rough->idVertex(it.value()->id)->point;
      moved += before.x != want.x || before.y != want.y || before.z != want.z;
    }
    EXPECT_GT(moved, 0);
  }
}

TEST(SphereMap, TorusStopsTheSimplificationAndIsReportedAsAFailure) {
  // A torus cannot be collapsed to a tetrahedron.
  auto input = torus(8, 6);
  SphereMap map(input.get());
  testing::internal::CaptureStdout();
  map.Process();
  testing::internal::GetCapturedStdout();
  EXPECT_LT(map.collapses_performed, map.collapses_requested);
  EXPECT_EQ(map.failure().rfind("simplification stopped after ", 0), 0u) << map.failure();
}

TEST(Initialize, StarMapPutsEveryVertexOnTheSphereAndKeepsItsInputPosition) {
  auto input = ellipsoid(4, 1.0, 1.3, 0.8);
  std::vector<Point> before;
  for (TreeIterator<Vertex> it(input->vertices); !it.end(); ++it)
    before.push_back(it.value()->point);
  testing::internal::CaptureStdout();
  BrumeRoutines::Initialize(input.get(), true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("in Initialize\ndoing edge atts\ncur_sd_ratio = ", 0), 0u) << out;
  int rank = 0;
  for (TreeIterator<Vertex> it(input->vertices); !it.end(); ++it, ++rank) {
    const auto& tr = Tessary::trait<CM_CG0VertexTrait>(it.value());
    EXPECT_EQ(tr.index, rank);
    EXPECT_EQ(tr.saved_point.x, before[rank].x);
    EXPECT_EQ(tr.saved_point.z, before[rank].z);
    EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-12);
  }
}

TEST(Initialize, CornerCotangentsAreThoseOfAnglesClampedTo5And40Degrees) {
  // An equilateral face (60 degrees: cot 40), and a face with a 2 degree corner (cot 5).
  const double tiny = std::tan(2.0 * M_PI / 180.0);
  const std::vector<Point> points = {Point(0, 0, 0), Point(1, 0, 0),
                                     Point(0.5, std::sqrt(3.0) / 2, 0), Point(1, tiny, 0),
                                     Point(0.3, 0.3, 1)};
  auto input = meshOf(points, {{1, 2, 3}, {1, 4, 2}, {1, 3, 5}, {2, 5, 3}, {1, 5, 4}, {2, 4, 5}});
  testing::internal::CaptureStdout();
  BrumeRoutines::Initialize(input.get(), true);
  testing::internal::GetCapturedStdout();
  const double cot40 = 1.0 / std::tan(40.0 * M_PI / 180.0),
               cot5 = 1.0 / std::tan(5.0 * M_PI / 180.0);
  const auto& equilateral = Tessary::trait<CM_CG0FaceTrait>(input->idFace(1));
  EXPECT_NEAR(equilateral.cot.x, cot40, 1e-12);
  EXPECT_NEAR(equilateral.cot.y, cot40, 1e-12);
  EXPECT_NEAR(equilateral.cot.z, cot40, 1e-12);
  EXPECT_NEAR(equilateral.area, std::sqrt(3.0) / 4, 1e-12);
  // Face (1, 4, 2) lists corner 1 first: its angle at vertex 1 is 2 degrees.
  const auto& sliver = Tessary::trait<CM_CG0FaceTrait>(input->idFace(2));
  EXPECT_NEAR(sliver.cot.x, cot5, 1e-9);
  EXPECT_NEAR(sliver.cot.y, cot40, 1e-9);
}

TEST(Initialize, ProgressiveStartUsesTheSphereMap) {
  auto input = ellipsoid(6, 50.0, 60.0, 40.0);
  auto reference = ellipsoid(6, 50.0, 60.0, 40.0);
  testing::internal::CaptureStdout();
  BrumeRoutines::Initialize(input.get(), false);
  SphereMap map(reference.get());
  Solid* sphere = map.Process();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("collapsed initialization"), std::string::npos);
  for (TreeIterator<Vertex> it(input->vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    EXPECT_EQ(v->point.x, sphere->idVertex(v->id)->point.x);
    EXPECT_EQ(v->point.y, sphere->idVertex(v->id)->point.y);
    EXPECT_EQ(Tessary::trait<CM_CG0VertexTrait>(const_cast<Vertex*>(v)).saved_point.x,
              reference->idVertex(v->id)->point.x);
  }
}

TEST(SphereMap, UnfoldRepairsAFoldAndLeavesTheRestOfTheMap) {
  // The closed regular sphere as a map of itself, with one vertex pushed
  // across a neighbour so that its faces turn over.
  auto input = regularSphere(8, true);
  SphereMap map;
  input->copy(map.sphere);
  map.mesh = input.get();
  auto image = [&](int id) { return map.sphere.idVertex(id)->point; };
  ASSERT_EQ(flippedFaces(*input, image), 0);
  EXPECT_EQ(map.unfold(), 0);
  EXPECT_EQ(gram(map.sphere), gram(*input));

  const int moved = 100;
  Vertex* v = map.sphere.idVertex(moved);
  Vertex* across = nullptr;
  for (Tessary::VertexVertexIterator it(v); !it.end(); ++it) across = it.value();
  Point p = across->point * 2.0 - v->point;
  v->point = p / p.norm();
  ASSERT_GT(flippedFaces(*input, image), 0);

  EXPECT_EQ(map.unfold(), 0);
  EXPECT_EQ(flippedFaces(*input, image), 0);
  int changed = 0;
  for (TreeIterator<Vertex> it(map.sphere.vertices); !it.end(); ++it) {
    const Point& q = input->idVertex(it.value()->id)->point;
    if (it.value()->point.x == q.x && it.value()->point.y == q.y && it.value()->point.z == q.z)
      continue;
    ++changed;
    EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-12);
  }
  // Only the fold's neighbourhood moves.
  EXPECT_LT(changed, 20);
}

namespace {

// BrumeMap's closing lines: (ff, area, dirichlet).
std::array<double, 3> brumeMapSums(const std::string& out) {
  std::array<double, 3> s{-1, -1, -1};
  const size_t at = out.rfind("ff = ");
  if (at != std::string::npos)
    std::sscanf(out.c_str() + at, "ff = %lf\narea = %lf\ndirichlet = %lf", &s[0], &s[1], &s[2]);
  return s;
}

double gramDistance(const Solid& a, const Solid& b) {
  const std::vector<double> ga = gram(a), gb = gram(b);
  double worst = 0.0;
  for (size_t i = 0; i < ga.size(); ++i) worst = std::fmax(worst, std::fabs(ga[i] - gb[i]));
  return worst;
}

}  // namespace

TEST(SphereMapWholeMesh, TheSymmetricIcosphereStaysAndTheFirstEnergyRiseEndsTheDescent) {
  // Each vertex of the once-subdivided icosahedron is fixed by a turn about
  // its own axis, so the tangential gradient vanishes there: a fixed point.
  auto input = icosphere(1);
  Tessary::PM* pm;
  testing::internal::CaptureStdout();
  pm = new Tessary::PM(input.get());
  testing::internal::GetCapturedStdout();

  SphereMap still(input.get());
  testing::internal::CaptureStdout();
  still.BrumeMap(pm, 50);
  const std::array<double, 3> stillSums = brumeMapSums(testing::internal::GetCapturedStdout());
  EXPECT_LT(gramDistance(still.sphere, *input), 1e-9);
  EXPECT_GT(stillSums[0], 0.0);
  EXPECT_EQ(stillSums[2], 0.0);  // the Dirichlet term is off

  // Jittered on the sphere, the fixed step of 0.1 overshoots: the energy of
  // the second iteration is above the first, which ends the descent there,
  // so any longer run gives the same map. The vertices stay on the sphere.
  std::vector<Point> noise = randomDirections(input->numVertices(), 5);
  auto runFrom = [&](int steps, Solid& out) {
    SphereMap map(input.get());
    int k = 0;
    for (TreeIterator<Vertex> it(map.sphere.vertices); !it.end(); ++it, ++k) {
      const Point p = it.value()->point + noise[k] * 0.02;
      it.value()->point = p / p.norm();
    }
    testing::internal::CaptureStdout();
    map.BrumeMap(pm, steps);
    const std::array<double, 3> sums = brumeMapSums(testing::internal::GetCapturedStdout());
    map.sphere.copy(out);
    return sums;
  };
  Solid once, twice, many;
  const std::array<double, 3> first = runFrom(1, once), second = runFrom(2, twice),
                              last = runFrom(300, many);
  EXPECT_GT(first[0], stillSums[0]);  // the symmetric map is the lower
  ASSERT_GT(second[0], first[0]);
  EXPECT_EQ(last, second);
  EXPECT_EQ(gramDistance(many, twice), 0.0);
  for (TreeIterator<Vertex> it(many.vertices); !it.end(); ++it)
    EXPECT_NEAR(it.value()->point.norm(), 1.0, 1e-12);

  // No iteration: every sum is 0.
  SphereMap idle(input.get());
  testing::internal::CaptureStdout();
  idle.BrumeMap(pm, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ff = 0.000000\narea = 0.000000\ndirichlet = 0.000000\n");
  delete pm;
}

}  // namespace sphereMapTest
