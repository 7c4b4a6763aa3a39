#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "mesh/MeshCheck.h"
#include "mesh/VertexIterators.h"
#include "meshproc/Subdivision.h"

namespace subdivisionTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

Tri corners(const Face* f) {
  const HalfEdge* h = f->halfedge();
  return {h->target()->id, h->next()->target()->id, h->next()->next()->target()->id};
}

bool sameCycle(Tri a, Tri b) {
  for (int r = 0; r < 3; ++r) {
    if (a == b) return true;
    std::rotate(a.begin(), a.begin() + 1, a.end());
  }
  return false;
}

}  // namespace

TEST(Subdivision, OneTriangleNumberingAndBoundaryLines) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{1, 2, 3}});
  Subdivision sub;
  StdoutCapture out;
  std::unique_ptr<Solid> result = sub.Process(mesh, 1);
  EXPECT_EQ(
      "boundary at vertex 1\nboundary at vertex 2\nboundary at vertex 3\nboundary at vertex 4\n"
      "boundary at vertex 5\nboundary at vertex 6\n",
      out.text());
  ASSERT_EQ(6, result->numVertices());
  ASSERT_EQ(4, result->numFaces());
  const Point expected[6] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int id = 1; id <= 6; ++id) {
    const Point& p = result->idVertex(id)->point;
    EXPECT_EQ(expected[id - 1].x, p.x);
    EXPECT_EQ(expected[id - 1].y, p.y);
  }
  const Tri faces[4] = {{3, 5, 6}, {1, 4, 5}, {2, 6, 4}, {5, 4, 6}};
  for (int id = 1; id <= 4; ++id)
    EXPECT_TRUE(sameCycle(faces[id - 1], corners(result->idFace(id)))) << id;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_EQ(nullptr, it.value()->trait());
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    EXPECT_EQ(nullptr, it.value()->trait());
}

TEST(Subdivision, ClosedTetrahedronAndPositionPasses) {
  Solid mesh;
  buildTetrahedron(mesh);
  Subdivision sub;
  StdoutCapture out;
  std::unique_ptr<Solid> exact = sub.Process(mesh, 0);
  std::unique_ptr<Solid> relaxed = sub.Process(mesh, 3);
  EXPECT_EQ("", out.text());
  EXPECT_EQ(10, exact->numVertices());
  EXPECT_EQ(16, exact->numFaces());
  EXPECT_EQ(24, exact->numEdges());
  std::string report;
  EXPECT_TRUE(meshIsSound(*exact, &report)) << report;
  // Midpoints in edge-key order: ids 5.. for (1,2), (1,3), (1,4), (2,3), ...
  const Point m12 = (mesh.idVertex(1)->point + mesh.idVertex(2)->point) * 0.5;
  EXPECT_EQ(m12.x, exact->idVertex(5)->point.x);
  // Relaxation pulls every vertex towards its neighbours: the shape shrinks.
  for (int id = 1; id <= 10; ++id)
    EXPECT_LT(relaxed->idVertex(id)->point.norm(), exact->idVertex(id)->point.norm());
}

TEST(Subdivision, SpherePassKeepsUnitLengthAndFixedPoints) {
  Solid mesh;
  buildSphere(mesh, 2, 1.0, 0.0, 0.02);
  Subdivision sub;
  sub.minSurfaceEnergy(&mesh, true, false);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_NEAR(1.0, it.value()->point.norm(), 1e-12);

  // A vertex at the mean of its neighbours does not move in a plain pass.
  Solid hexagon;
  std::vector<Point> points;
  for (int k = 0; k < 6; ++k)
    points.emplace_back(std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0);
  points.emplace_back(0, 0, 0);
  buildMesh(hexagon, points, {{7, 1, 2}, {7, 2, 3}, {7, 3, 4}, {7, 4, 5}, {7, 5, 6}, {7, 6, 1}});
  StdoutCapture quiet;
  sub.minSurfaceEnergy(&hexagon, false, false);
  quiet.text();
  EXPECT_NEAR(0.0, hexagon.idVertex(7)->point.norm(), 1e-15);
}

TEST(Subdivision, ScalarSmoothingCarriesPinsAndCopiesBack) {
  Solid mesh;
  buildSphere(mesh, 1, 1.0);  // 18 vertices, 48 edges
  const int V = mesh.numVertices();
  std::vector<float> values(static_cast<std::size_t>(V));
  for (int i = 0; i < V; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i % 5);

  // Midpoints start at the mean of their edge's ends.
  {
    Subdivision sub;
    sub.scalar_passes = 0;
    std::vector<float> copy = values;
    StdoutCapture quiet;
    auto out = sub.Process_scalar(mesh, copy.data(), false);
    const std::string text = quiet.text();
    EXPECT_NE(std::string::npos, text.find("set faces\n"));
    EXPECT_NE(std::string::npos, text.find("area done\n"));
    ASSERT_EQ(static_cast<std::size_t>(V + mesh.numEdges()), sub.scalar.size());
    Edge* first = mesh.edges.first();
    const float expected = (values[static_cast<std::size_t>(first->vertex(0) - 1)] +
                            values[static_cast<std::size_t>(first->vertex(1) - 1)]) *
                           0.5f;
    EXPECT_EQ(expected, sub.scalar[static_cast<std::size_t>(V)]);
  }

  // A constant field stays constant.
  {
    Subdivision sub;
    std::vector<float> constant(static_cast<std::size_t>(V), 2.5f);
    StdoutCapture quiet;
    sub.Process_scalar(mesh, constant.data(), true);
    quiet.text();
    for (float x : constant) EXPECT_NEAR(2.5f, x, 1e-5f);
    EXPECT_TRUE(sub.scalar.empty());
  }

  // Pinned vertices hold their values; the rest is smoothed towards them.
  Subdivision sub;
  sub.fixed_vertex1 = 1;
  sub.fixed_vertex2 = 6;
  sub.scalar_passes = 300;
  std::vector<float> pinned(static_cast<std::size_t>(V), 0.0f);
  pinned[0] = 0.0f;
  pinned[5] = 1.0f;
  StdoutCapture quiet;
  sub.Process_scalar(mesh, pinned.data(), true);
  quiet.text();
  EXPECT_EQ(0.0f, pinned[0]);
  EXPECT_EQ(1.0f, pinned[5]);
  for (float x : pinned) {
    EXPECT_GE(x, 0.0f);
    EXPECT_LE(x, 1.0f);
  }
  EXPECT_GT(pinned[2], 0.05f);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    EXPECT_EQ(nullptr, it.value()->trait());
}

TEST(Subdivision, BoundaryValuesNeverChange) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 4, 3}});
  std::vector<float> values = {0.0f, 1.0f, 2.0f, 3.0f};
  Subdivision sub;
  sub.scalar_passes = 5;
  StdoutCapture out;
  sub.Process_scalar(mesh, values.data(), false);
  EXPECT_NE(std::string::npos, out.text().find("boundary at vertex 1\n"));
  EXPECT_EQ(0.0f, sub.scalar[0]);
  EXPECT_EQ(3.0f, sub.scalar[3]);
  EXPECT_EQ(3.0f, values[3]);
}

// The passes of Process_scalar against the definition of a pass: each
// inner vertex's new value is (w m + s) / (w + 1), m the mean of its
// neighbours' values weighted by inverse distance, boundary vertices and
// pins kept. Checked in double to 1e-5 relative, and bit for bit against
// the per-vertex routine applied pass after pass.
TEST(Subdivision, ScalarPassesFollowTheirDefinition) {
  struct Case {
    const char* what;
    std::function<void(Solid&)> build;
    int pin1, pin2;
  };
  const Case cases[] = {
      {"closed jittered sphere", [](Solid& m) { buildSphere(m, 1, 1.0, 0.1, 0.2); }, -1, -1},
      {"closed sphere with two pins", [](Solid& m) { buildSphere(m, 1, 2.0, 0.0, 0.3); }, 2, 9},
      {"open grid", [](Solid& m) { support::buildGrid(m, 3); }, 6, -1},
  };
  const int passes = 4;
  const float weight = 2.0f;
  for (const Case& c : cases) {
    Solid mesh;
    c.build(mesh);
    std::vector<float> values;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      const Point& p = it.value()->point;
      values.push_back(static_cast<float>(std::sin(3 * p.x) + p.y * p.z + 0.5));
    }
    auto configured = [&](int scalarPasses) {
      Subdivision sub;
      sub.weight = weight;
      sub.fixed_vertex1 = c.pin1;
      sub.fixed_vertex2 = c.pin2;
      sub.scalar_passes = scalarPasses;
      return sub;
    };
    StdoutCapture quiet;
    Subdivision fast = configured(passes);
    std::vector<float> in = values;
    fast.Process_scalar(mesh, in.data(), false);
    Subdivision start = configured(0);
    in = values;
    std::unique_ptr<Solid> out = start.Process_scalar(mesh, in.data(), false);
    const std::string text = quiet.text();
    ASSERT_EQ(fast.scalar.size(), start.scalar.size()) << c.what;

    auto pin = [&](auto& s) {
      if (c.pin1 > 0) s[c.pin1 - 1] = values[c.pin1 - 1];
      if (c.pin2 > 0) s[c.pin2 - 1] = values[c.pin2 - 1];
    };
    std::vector<double> exact(start.scalar.begin(), start.scalar.end());
    Subdivision stepwise = configured(0);
    stepwise.scalar = start.scalar;
    for (int pass = 0; pass < passes; ++pass) {
      std::vector<double> next = exact;
      std::vector<float> nextStep = stepwise.scalar;
      for (AVL::TreeIterator<Vertex> it(out->vertices); !it.end(); ++it) {
        Vertex* v = it.value();
        if (v->boundary) continue;
        const std::size_t i = static_cast<std::size_t>(v->id - 1);
        double a = 0.0, b = 0.0;
        for (VertexVertexIterator n(v); !n.end(); ++n) {
          const double r = (v->point - n.value()->point).norm();
          a += exact[static_cast<std::size_t>(n.value()->id - 1)] / r;
          b += 1.0 / r;
        }
        next[i] = (weight * a / b + exact[i]) / (weight + 1.0);
        nextStep[i] = static_cast<float>(stepwise.minVeretxEnergy(v, out.get(), false, true));
      }
      exact = next;
      stepwise.scalar = nextStep;
      pin(exact);
      pin(stepwise.scalar);
    }
    int moved = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
      EXPECT_NEAR(fast.scalar[i], exact[i], 1e-5 * std::max(1.0, std::fabs(exact[i])))
          << c.what << " value " << i;
      EXPECT_EQ(fast.scalar[i], stepwise.scalar[i]) << c.what << " value " << i;
      moved += fast.scalar[i] != start.scalar[i] ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << c.what;
    if (c.pin1 > 0) {
      EXPECT_EQ(fast.scalar[c.pin1 - 1], values[c.pin1 - 1]) << c.what;
    }
  }
}

// Neighbours take part when their distance, rounded to float, lies above
// 1e-7; the float nearest 1e-7 lies just above it and so still counts.
TEST(Subdivision, ScalarPassNeighbourDistanceCutoff) {
  struct Case {
    double gap;       // distance of vertex 2 from vertex 1
    double expected;  // new value of vertex 1 (w = 1, neighbours 2: 1, 3 and 4: 0)
  };
  const double nearest = static_cast<double>(1e-7f);
  const Case cases[] = {
      {nearest, 0.5},  // 1/r dominates: the weighted mean is about 1, blended with 0
      {0.5e-7, 0.0},   // too close: only the two far neighbours, both 0
  };
  for (const Case& c : cases) {
    Solid mesh;
    buildMesh(mesh, {{0, 0, 0}, {c.gap, 0, 0}, {0, 1, 0}, {0, 0, 1}},
              {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
    Subdivision sub;
    sub.scalar = {0.0f, 1.0f, 0.0f, 0.0f};
    StdoutCapture quiet;
    sub.minSurfaceEnergy(&mesh, false, true);
    EXPECT_EQ("", quiet.text());
    EXPECT_NEAR(c.expected, sub.scalar[0], 1e-6) << c.gap;
  }
}

// The cutoff goes with the longest spoke: the same neighbours take part in
// metres, millimetres and micrometres.
TEST(Subdivision, ScalarPassNeighbourCutoffIsTheSameInAnyUnit) {
  struct Case {
    double gap;       // distance of vertex 2 from vertex 1, spokes 1 long
    double expected;  // new value of vertex 1, as above
  };
  const Case cases[] = {{2e-7, 0.5}, {0.5e-7, 0.0}};
  for (double s : {1e-3, 1.0, 1e3}) {
    for (const Case& c : cases) {
      Solid mesh;
      buildMesh(mesh, {{0, 0, 0}, {c.gap * s, 0, 0}, {0, s, 0}, {0, 0, s}},
                {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
      Subdivision sub;
      sub.scalar = {0.0f, 1.0f, 0.0f, 0.0f};
      StdoutCapture quiet;
      sub.minSurfaceEnergy(&mesh, false, true);
      quiet.text();
      EXPECT_NEAR(c.expected, sub.scalar[0], 1e-6) << c.gap << " at scale " << s;
    }
  }
}

TEST(SubdivisionCreateFace, FourFacesOfGivenIdsCloseATetrahedron) {
  // Faces made from corner vertices keep their ids and corner order; four
  // of them around four vertices give a closed surface: V - E + F = 2,
  // every edge with both halfedges.
  Solid mesh;
  const Point p[4] = {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
  Vertex* v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = mesh.createVertex(i + 1);
    v[i]->point = p[i];
  }
  const int corners[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  const int ids[4] = {7, 3, 11, 5};
  Subdivision sub;
  for (int f = 0; f < 4; ++f) {
    Vertex* c[3] = {v[corners[f][0]], v[corners[f][1]], v[corners[f][2]]};
    Face* face = sub.create_face(&mesh, c, ids[f]);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->id, ids[f]);
    EXPECT_EQ(mesh.idFace(ids[f]), face);
    // The corner cycle is the one given, whatever corner the face starts at.
    HalfEdge* h = face->halfedge();
    while (h->source() != c[0]) h = h->next();
    EXPECT_EQ(h->target(), c[1]);
    EXPECT_EQ(h->next()->target(), c[2]);
  }
  EXPECT_EQ(mesh.numVertices() - mesh.numEdges() + mesh.numFaces(), 2);
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    EXPECT_NE(it.value()->halfedge(0), nullptr);
    EXPECT_NE(it.value()->halfedge(1), nullptr);
  }
  std::string report;
  EXPECT_TRUE(meshIsSound(mesh, &report)) << report;
  // The enclosed volume is the tetrahedron's 1/6.
  EXPECT_NEAR(std::fabs(mesh.volume()), 1.0 / 6.0, 1e-12);
}

}  // namespace subdivisionTest
