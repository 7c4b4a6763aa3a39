// Routines of the progressive mesh that no command reaches: the two-step
// face neighbourhood, the face area and the heap listing, each against an
// oracle of its own (breadth-first distances, Heron's formula, the heap).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "meshproc/PM.h"

namespace pMSideRoutinesTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// Graph distances from v over the mesh's edges, up to `limit`.
std::map<const Vertex*, int> distancesFrom(Vertex* v, int limit) {
  // Breadth-first search: `front` holds the vertices at distance step - 1. A vertex enters the map
  // with the step that first reaches it, so its entry is the shortest distance.
  std::map<const Vertex*, int> d{{v, 0}};
  std::vector<Vertex*> front{v};
  for (int step = 1; step <= limit; ++step) {
    std::vector<Vertex*> next;
    for (Vertex* u : front) {
      HalfEdge* start = u->most_clw_out_halfedge();
      // Around an interior vertex the rotation comes back to `start`; where it runs into a
      // boundary it yields null. Both end the loop.
      for (HalfEdge* h = start; h;) {
        Vertex* w = h->target();
        // emplace refuses a vertex that already has a distance, which keeps the smaller value and
        // stops the search from walking back.
        if (d.emplace(w, step).second) next.push_back(w);
        h = h->ccw_rotate_about_source();
        if (h == start) break;
      }
    }
    front.swap(next);
  }
  return d;
}

// For sides 3, 4 and 5, s = 6 and the area is sqrt(6 * 3 * 2 * 1) = 6. Rounding can make the
// product slightly negative for a nearly flat triangle; the clamp to 0 keeps the root from
// becoming NaN.
double heron(const Point& a, const Point& b, const Point& c) {
  const double x = (b - a).norm(), y = (c - b).norm(), z = (a - c).norm();
  const double s = 0.5 * (x + y + z);
  return std::sqrt(std::fmax(0.0, s * (s - x) * (s - y) * (s - z)));
}

}  // namespace

TEST(PMRing3, HoldsEveryFaceWithinTwoStepsOfEitherEndOnce) {
  Solid mesh;
  buildSphere(mesh, 3, 1.0, 0.1, 0.02);
  // A pointer, so that the object outlives the capture that swallows the constructor's progress
  // lines.
  PM* pm;
  {
    StdoutCapture quiet;
    pm = new PM(&mesh);
    quiet.text();
  }
  int checked = 0;
  for (AVL::TreeIterator<Edge> it(pm->edges); !it.end() && checked < 40; ++it, ++checked) {
    Edge* e = it.value();
    std::vector<int> out;
    const int count = pm->ring3(e, out);
    ASSERT_EQ(count, static_cast<int>(out.size()));
    // ring3 returns a plain list; a set smaller than the list reveals a repeated face.
    const std::set<int> got(out.begin(), out.end());
    EXPECT_EQ(got.size(), out.size()) << "a face listed twice";
    const auto nearR = distancesFrom(e->halfedge(0)->source(), 2);
    const auto nearK = distancesFrom(e->halfedge(0)->target(), 2);
    std::set<int> want;
    for (AVL::TreeIterator<Face> f(pm->faces); !f.end(); ++f) {
      HalfEdge* h = f.value()->halfedge();
      // A face belongs to the expected set as soon as one of its corners lies within two edges of
      // either end.
      for (int k = 0; k < 3; ++k, h = h->next())
        if (nearR.count(h->target()) || nearK.count(h->target())) want.insert(f.value()->id);
    }
    EXPECT_EQ(got, want) << "edge " << e->vertex(0) << " " << e->vertex(1);
  }
  delete pm;
}

TEST(PMFaceArea, AgreesWithHandValuesAndHeronsFormula) {
  struct Case {
    const char* name;
    Point a, b, c;
    double area;
  };
  // The second triangle has base 2 and height sqrt(3), turned by 0.4 radians about the x axis,
  // which leaves its area at 2 * sqrt(3) / 2 = sqrt(3).
  const Case cases[] = {
      {"right triangle 3 4 5", Point(0, 0, 0), Point(3, 0, 0), Point(0, 4, 0), 6.0},
      {"equilateral of side 2, tilted", Point(0, 0, 0), Point(2, 0, 0),
       Point(1, std::sqrt(3.0) * std::cos(0.4), std::sqrt(3.0) * std::sin(0.4)), std::sqrt(3.0)},
      {"degenerate: three points on a line", Point(0, 0, 0), Point(1, 1, 1), Point(3, 3, 3), 0.0},
  };
  for (const Case& c : cases) {
    Solid mesh;
    buildMesh(mesh, {c.a, c.b, c.c}, {{1, 2, 3}});
    // faceArea works from the face it is given, so an empty PM can measure a face of another mesh.
    PM pm;
    Face* f = mesh.idFace(1);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NEAR(pm.faceArea(f), c.area, 1e-12) << c.name;
  }
  // Every face of a bumpy sphere against Heron's formula.
  Solid sphere;
  buildSphere(sphere, 2, 1.5, 0.2, 0.05);
  PM pm;
  double total = 0.0;
  for (AVL::TreeIterator<Face> it(sphere.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    const double want = heron(h->source()->point, h->target()->point, h->next()->target()->point);
    EXPECT_NEAR(pm.faceArea(it.value()), want, 1e-12 * (1 + want));
    total += pm.faceArea(it.value());
  }
  EXPECT_NEAR(total, sphere.surfaceArea(), 1e-9 * total);
}

TEST(PMCheckHeap, ListsEveryHeapEntryWithItsSlotAndCost) {
  Solid mesh;
  buildSphere(mesh, 2, 1.0, 0.1, 0.02);
  PM* pm;
  {
    StdoutCapture quiet;
    pm = new PM(&mesh);
    quiet.text();
  }
  // Starts after the construction, so the text holds the heap listing alone.
  StdoutCapture out;
  pm->_check_heap();
  const std::string text = out.text();
  std::istringstream in(text);
  std::string line;
  std::set<int> slots;
  int lines = 0;
  // The loop also stops if the text runs out; the check of `line` after it tells the two endings
  // apart.
  while (std::getline(in, line) && line != "End of Heap") {
    ++lines;
    int vertex = 0, slot = 0;
    double cost = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %lg", &vertex, &slot, &cost), 3) << line;
    // Heap slots count from 1, so the last valid slot equals the size.
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, pm->m_heap.size);
    const PM::HeapEntry* node = pm->m_heap.slots.GetAt(slot);
    EXPECT_EQ(vertex, node->element->vertex(0)) << line;
    // The tolerance is relative because the cost went through printed text; the tiny constant
    // covers a key of zero.
    EXPECT_NEAR(cost, node->key, 1e-5 * std::fabs(node->key) + 1e-30) << line;
    slots.insert(slot);
  }
  EXPECT_EQ(line, "End of Heap");
  EXPECT_EQ(lines, pm->m_heap.size);
  // As many distinct slots as lines, both equal to the heap size, means that no slot is repeated
  // or left out.
  EXPECT_EQ(static_cast<int>(slots.size()), pm->m_heap.size);  // each slot once
  // The closing line with its line break is 12 characters long, and nothing may follow it.
  EXPECT_EQ(text.substr(text.size() - 12), "End of Heap\n");
  delete pm;
}

}  // namespace pMSideRoutinesTest
