#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mesh/FlatMesh.h"
#include "spheremap/FoldRepair.h"
#include "spheremap/MapChecks.h"
#include "spheremap/MapFixtures.h"
#include "support/TempFiles.h"

namespace foldRepairTest {

using namespace spheremapTest;
using AVL::TreeIterator;
using Tessary::Vertex;
using Tessary::WrittenForm;

namespace {

// The icosphere of `levels` (a map onto the unit sphere of itself) with the
// edge from vertex a to vertex b split at the direction of a + t (b - a):
// for a small t, a vertex nearly on top of a and two sliver faces at it.
std::unique_ptr<Solid> splitIcosphere(int levels, int a, int b, double t) {
  auto sphere = icosphere(levels);
  std::vector<Point> p = positions(*sphere);
  const Point q = p[a - 1] + (p[b - 1] - p[a - 1]) * t;
  p.push_back(q / q.norm());
  const int v = static_cast<int>(p.size());
  std::vector<std::array<int, 3>> faces;
  for (TreeIterator<Tessary::Face> it(sphere->faces); !it.end(); ++it) {
    std::array<int, 3> c;
    for (int k = 0; k < 3; ++k) c[k] = listedCorner(it.value(), k)->id;
    int i = -1, j = -1;
    for (int k = 0; k < 3; ++k) {
      if (c[k] == a) i = k;
      if (c[k] == b) j = k;
    }
    if (i < 0 || j < 0) {
      faces.push_back(c);
      continue;
    }
    // Each half keeps the face's turn.
    for (const int at : {j, i}) {
      std::array<int, 3> half = c;
      half[at] = v;
      faces.push_back(half);
    }
  }
  return meshOf(p, faces);
}

// The faces turned over once every point is rounded as the .m writer
// rounds it, and nothing else done.
long turnedByRoundingAlone(Solid& mesh) {
  std::vector<Point> p = positions(mesh);
  for (Point& q : p) q = Tessary::writtenPoint(q, WrittenForm::kSignificant);
  return Tessary::turnedOverFaces(mesh, p);
}

}  // namespace

TEST(FoldRepair, WrittenValuesAreThoseTheFormsPrintAndReadBack) {
  struct Case {
    double x;
    WrittenForm form;
    double want;
  };
  const Case cases[] = {
      {0.123456789, WrittenForm::kDecimals, 0.123457},
      {0.123456789, WrittenForm::kSignificant, 0.123457},
      {0.00123456789, WrittenForm::kDecimals, 0.001235},
      {0.00123456789, WrittenForm::kSignificant, 0.00123457},
      {-0.99999949, WrittenForm::kDecimals, -0.999999},
      {-0.99999951, WrittenForm::kSignificant, -1.0},
      {123.4567891, WrittenForm::kDecimals, 123.456789},
      {123.4567891, WrittenForm::kSignificant, 123.457},
      {3e-9, WrittenForm::kDecimals, 0.0},
      {3.14159265e-9, WrittenForm::kSignificant, 3.14159e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x));
    const double w = Tessary::writtenValue(c.x, c.form);
    EXPECT_EQ(w, c.want);
    // A written value is written as itself.
    EXPECT_EQ(Tessary::writtenValue(w, c.form), w);
  }
}

TEST(WriteReadyMap, AMapWhoseRoundingWouldTurnFacesIsWrittenWithoutATurnedFace) {
  // A vertex split off its neighbour by less than the last written digit:
  // the file's digits would put the two at one point, flattening the two
  // slivers between them.
  struct Case {
    int a, b;
    double t;
  };
  const Case cases[] = {
      {1, 53, 1e-9}, {5, 89, 1e-8}, {7, 105, 1e-6}, {20, 68, 2e-6}, {33, 114, 2e-6}};
  for (const Case& c : cases) {
    for (const bool repair : {false, true}) {
      SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b) + " at " + std::to_string(c.t) +
                   (repair ? ", repair" : ""));
      auto mesh = splitIcosphere(2, c.a, c.b, c.t);
      ASSERT_EQ(mesh->numFaces(), 322);
      const std::vector<Point> before = positions(*mesh);
      ASSERT_EQ(Tessary::turnedOverFaces(*mesh), 0);
      ASSERT_GT(turnedByRoundingAlone(*mesh), 0);

      EXPECT_EQ(Tessary::writeReadyMap(*mesh, repair), 0);
      const std::vector<Point> after = positions(*mesh);
      double moved = 0.0;
      for (std::size_t i = 0; i < after.size(); ++i) {
        const Point& q = after[i];
        const Point w = Tessary::writtenPoint(q, WrittenForm::kSignificant);
        EXPECT_TRUE(w.x == q.x && w.y == q.y && w.z == q.z) << "vertex " << i + 1;
        moved = std::max(moved, (q - before[i]).norm());
      }
      // A few units of the last digit.
      EXPECT_LT(moved, 5e-6);
      // What the file holds is what was judged.
      const std::string path = support::tempPath("written.m");
      mesh->write(path.c_str());
      Solid back;
      ASSERT_TRUE(back.read(path.c_str()));
      const std::vector<Point> read = positions(back);
      ASSERT_EQ(read.size(), after.size());
      for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_TRUE(read[i].x == after[i].x && read[i].y == after[i].y && read[i].z == after[i].z);
      EXPECT_EQ(Tessary::turnedOverFaces(back), 0);
      std::remove(path.c_str());
    }
  }
}

TEST(WriteReadyMap, TheMapsOwnFoldsAreMendedOnlyWhenAsked) {
  auto sphere = icosphere(2);
  const std::vector<Point> p = positions(*sphere);
  // Where rounding turns nothing, each point is only rounded.
  {
    auto mesh = icosphere(2);
    EXPECT_EQ(Tessary::writeReadyMap(*mesh, true), 0);
    const std::vector<Point> q = positions(*mesh);
    int differ = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Point w = Tessary::writtenPoint(p[i], WrittenForm::kSignificant);
      differ += w.x != q[i].x || w.y != q[i].y || w.z != q[i].z;
    }
    EXPECT_EQ(differ, 0);
  }
  // One vertex pushed across a neighbour folds the map: a word that refuses
  // folded maps still sees the fold, a mapper's repair takes it out.
  for (const bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "repair" : "rounding only");
    auto mesh = icosphere(2);
    Vertex* v = mesh->idVertex(1);
    const Point moved = p[20] * 2.0 - p[0];
    v->point = moved / moved.norm();
    const long folded = Tessary::turnedOverFaces(*mesh);
    ASSERT_GT(folded, 0);
    const long left = Tessary::writeReadyMap(*mesh, repair);
    EXPECT_EQ(left, Tessary::turnedOverFaces(*mesh));
    if (repair)
      EXPECT_EQ(left, 0);
    else
      EXPECT_EQ(left, folded);
  }
}

namespace {

// Half the cotangents of the corners opposite each edge slot of the flat
// view, over the given positions: the weights of the harmonic energy.
std::vector<double> cotangentWeights(const Tessary::FlatMesh& flat, const std::vector<Point>& p) {
  std::vector<double> w(flat.edgeOther.size(), 0.0);
  for (int v = 0; v < flat.size(); ++v)
    for (int k = flat.edgeFirst[v]; k < flat.edgeFirst[v + 1]; ++k) {
      const int u = flat.edgeOther[k];
      // The corners that see the edge (v, u): the third corners of its faces.
      for (int j = flat.faceFirst[v]; j < flat.faceFirst[v + 1]; ++j) {
        int c = -1;
        if (flat.faceAfter[j] == u) c = flat.faceBefore[j];
        if (flat.faceBefore[j] == u) c = flat.faceAfter[j];
        if (c < 0) continue;
        const Point a = p[v] - p[c], b = p[u] - p[c];
        w[k] += 0.5 * (a * b) / (a ^ b).norm();
      }
    }
  return w;
}

double harmonicEnergy(const Tessary::FlatMesh& flat, const std::vector<double>& w,
                      const std::vector<Point>& x) {
  double e = 0.0;
  for (int v = 0; v < flat.size(); ++v)
    for (int k = flat.edgeFirst[v]; k < flat.edgeFirst[v + 1]; ++k) {
      const Point d = x[v] - x[flat.edgeOther[k]];
      e += 0.5 * w[k] * (d * d);
    }
  return e;
}

}  // namespace

TEST(FoldRepair, ARegionLaidOverItselfIsLaidOutAnew) {
  // The sphere's map squeezed towards a pole by a Moebius map (as a
  // conformal map squeezes the end of a long structure), with a cap about
  // that pole mirrored across a plane through its axis: the cap's faces
  // all turn over, and its inner vertices have no place of their own. One
  // vertex at a time does not undo such a fold.
  auto sphere = icosphere(4);
  const Tessary::FlatMesh flat(*sphere,
                               Tessary::FlatMesh::kConnectivity | Tessary::FlatMesh::kFaces);
  const std::vector<double> w = cotangentWeights(flat, positions(*sphere));
  const Point axis = Point(0.3, -0.5, 0.8) / Point(0.3, -0.5, 0.8).norm();
  const Point across = (axis ^ Point(1.0, 0.0, 0.0)) / (axis ^ Point(1.0, 0.0, 0.0)).norm();
  // The stereographic chart from -axis, scaled by 0.1 and mapped back.
  auto squeezed = [&](const Point& p) {
    const double h = p * axis;
    const Point z = (p - axis * h) * (0.1 / (1.0 + h));
    const double zz = z * z;
    return (z * 2.0 + axis * (1.0 - zz)) / (1.0 + zz);
  };
  std::vector<Point> sound = positions(*sphere);
  for (Point& p : sound) p = squeezed(p);
  const double lowest = harmonicEnergy(flat, w, sound);
  for (const double radius : {1.0, 1.2}) {
    SCOPED_TRACE("cap of " + std::to_string(radius) + " rad before the squeeze");
    std::vector<Point> x = positions(*sphere);
    for (Point& p : x) {
      if (p * axis > std::cos(radius)) p = p - across * (2.0 * (p * across));
      p = squeezed(p);
    }
    Tessary::FoldRepair repair(flat, x, WrittenForm::kDecimals, &w);
    ASSERT_GT(repair.turnedFaces(1), 1000);
    {
      std::vector<Point> alone = x;
      Tessary::FoldRepair single(flat, alone, WrittenForm::kDecimals, &w);
      ASSERT_GT(single.unfold(1, false), 0);
    }

    EXPECT_EQ(repair.settleFolds(1), 0);
    EXPECT_EQ(repair.turnedFaces(1), 0);
    double farthest = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_NEAR(x[i].norm(), 1.0, 1e-12);
      farthest = std::max(farthest, (x[i] - sound[i]).norm());
    }
    // The squeezed map is nearly harmonic, so the lowest energy with the
    // rim held puts the cap back about where it was before the mirroring.
    EXPECT_LT(farthest, 1e-3);
    EXPECT_NEAR(harmonicEnergy(flat, w, x), lowest, 1e-6 * lowest);
  }
}

TEST(FoldRepair, UnturningSliversGivesBackTheEnergyTheFoldCost) {
  // A vertex split off an edge close to one end: its faces have a corner of
  // a small angle facing the short side, and so its edges have large
  // cotangent weights. Pushed past that end, it turns two faces over. The
  // sound map is a fold-free map of nearly the lowest energy, so a repair
  // that moves the corners to where their faces allow, nearest their own
  // optimum, takes back most of what the push cost; one that keeps them
  // well inside their places pays in proportion to those large weights.
  struct Case {
    int a, b;
    double t;
  };
  const Case cases[] = {{1, 53, 1e-3}, {5, 89, 1e-2}, {7, 105, 3e-3}, {20, 68, 3e-2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b) + " at " + std::to_string(c.t));
    auto mesh = splitIcosphere(2, c.a, c.b, c.t);
    const std::vector<Point> sound = positions(*mesh);
    const Tessary::FlatMesh flat(*mesh,
                                 Tessary::FlatMesh::kConnectivity | Tessary::FlatMesh::kFaces);
    const std::vector<double> w = cotangentWeights(flat, sound);
    std::vector<Point> x = sound;
    const int v = static_cast<int>(x.size()) - 1;
    const Point& a = sound[c.a - 1];
    const Point past = a + (a - sound[v]) * 0.5;
    x[v] = past / past.norm();
    Tessary::FoldRepair repair(flat, x, WrittenForm::kDecimals, &w);
    ASSERT_EQ(repair.turnedFaces(1), 2);
    const double lowest = harmonicEnergy(flat, w, sound);
    const double pushed = harmonicEnergy(flat, w, x);

    EXPECT_EQ(repair.unfold(1, false), 0);
    EXPECT_LT(harmonicEnergy(flat, w, x) - lowest, 0.1 * (pushed - lowest));
  }
}

}  // namespace foldRepairTest
