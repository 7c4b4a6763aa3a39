#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "spheremap/FoldRepair.h"
#include "spheremap/MapChecks.h"
#include "spheremap/MapFixtures.h"
#include "support/TempFiles.h"

using namespace spheremapTest;
using AVL::TreeIterator;
using Tessary::Vertex;
using Tessary::WrittenForm;

namespace {

std::vector<Point> positions(const Solid& mesh) {
  std::vector<Point> p;
  for (TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) p.push_back(it.value()->point);
  return p;
}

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
