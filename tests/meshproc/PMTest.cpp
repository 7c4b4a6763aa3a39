#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MeshprocFixtures.h"
#include "mesh/MeshCheck.h"
#include "mesh/VertexIterators.h"
#include "meshproc/Configure.h"
#include "meshproc/PM.h"

namespace pMTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// Positions by vertex id and corner cycles by face id (rotated to start at
// the smallest id, so the orientation is kept).
struct Snapshot {
  std::map<int, Point> points;
  std::map<int, Tri> faces;
};

Snapshot snapshot(const Solid& mesh) {
  Snapshot s;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    s.points[it.value()->id] = it.value()->point;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    Tri t = {h->target()->id, h->next()->target()->id, h->next()->next()->target()->id};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    s.faces[it.value()->id] = t;
  }
  return s;
}

void expectSameMesh(const Snapshot& a, const Snapshot& b) {
  ASSERT_EQ(a.points.size(), b.points.size());
  for (const auto& [id, p] : a.points) {
    auto it = b.points.find(id);
    ASSERT_NE(it, b.points.end()) << "vertex " << id;
    // Bit for bit.
    EXPECT_EQ(0, std::memcmp(&p, &it->second, sizeof(Point))) << "vertex " << id;
  }
  EXPECT_EQ(a.faces, b.faces);
}

bool closedManifold(const Solid& mesh, std::string* report) {
  if (!meshIsSound(mesh, report)) return false;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    if (!it.value()->halfedge(0) || !it.value()->halfedge(1)) {
      *report = "boundary edge";
      return false;
    }
  }
  return true;
}

int euler(const Solid& mesh) { return mesh.numVertices() - mesh.numEdges() + mesh.numFaces(); }

// Every map entry's node sits in the slot it names, and the heap is ordered.
void expectHeapConsistent(PM& pm) {
  int entries = 0;
  for (AVL::TreeIterator<Edge> it(pm.edges); !it.end(); ++it) {
    QemTrait* t = findTrait<QemTrait>(it.value());
    if (!t || !t->m_node) continue;
    ++entries;
    PM::HeapEntry* node = t->m_node;
    ASSERT_GE(node->index, 1);
    ASSERT_LE(node->index, pm.m_heap.size);
    EXPECT_EQ(pm.m_heap.slots.GetAt(node->index), node);
    EXPECT_EQ(node->element, it.value());
    EXPECT_EQ(static_cast<double>(t->getError()), node->key);
  }
  EXPECT_EQ(entries, pm.m_heap.size);
  for (int i = 2; i <= pm.m_heap.size; ++i)
    EXPECT_LE(pm.m_heap.slots.GetAt(i / 2)->key, pm.m_heap.slots.GetAt(i)->key);
}

long collapsesFor(int faces, int target) { return (faces - target - target % 2) / 2; }

}  // namespace

TEST(PMSimplify, ClosedSphereReachesEvenTargetsAndRefinesBack) {
  for (int target : {300, 100, 24, 6}) {
    Solid mesh;
    buildSphere(mesh, 3, 0.5, 0.15);
    const Snapshot start = snapshot(mesh);
    PM pm(&mesh);
    {
      StdoutCapture quiet;
      EXPECT_EQ(1, pm.Simplify(collapsesFor(pm.numFaces(), target)));
      quiet.text();
    }
    EXPECT_EQ(target, pm.numFaces()) << "target " << target;
    std::string report;
    EXPECT_TRUE(closedManifold(pm, &report)) << report;
    EXPECT_EQ(2, euler(pm));
    expectHeapConsistent(pm);
    EXPECT_EQ(collapsesFor(512, target), pm.m_records.size());

    {
      StdoutCapture quiet;
      EXPECT_EQ(1, pm.Refine(pm.m_records.size()));
      quiet.text();
    }
    EXPECT_EQ(0, pm.m_records.size());
    EXPECT_TRUE(closedManifold(pm, &report)) << report;
    expectSameMesh(start, snapshot(pm));
    expectHeapConsistent(pm);
  }
}

TEST(PMSimplify, OddTargetEndsOneAboveAndZeroRequestStillCollapsesOnce) {
  Solid mesh;
  buildSphere(mesh, 2, 0.5, 0.1);  // 128 faces
  PM pm(&mesh);
  StdoutCapture quiet;
  pm.Simplify(collapsesFor(128, 41));  // odd target t: t + 1 faces
  EXPECT_EQ(42, pm.numFaces());
  pm.Simplify(0);
  EXPECT_EQ(40, pm.numFaces());
  pm.Simplify(-3);
  EXPECT_EQ(38, pm.numFaces());
  quiet.text();
}

TEST(PMSimplify, StopsAtFourFacesAndReportsProgress) {
  Solid mesh;
  buildSphere(mesh, 1, 0.5, 0.0);  // 32 faces
  PM pm(&mesh);
  StdoutCapture out;
  EXPECT_EQ(1, pm.Simplify(1000));
  const std::string text = out.text();
  EXPECT_EQ(4, pm.numFaces());
  std::string report;
  EXPECT_TRUE(closedManifold(pm, &report)) << report;
  EXPECT_EQ(2, euler(pm));
  // The first line is printed before the first candidate; the last line
  // reports the duplicate plane entries met while merging.
  EXPECT_EQ(0u, text.find("0 collapses so far\n"));
  EXPECT_NE(std::string::npos,
            text.find("total includes:" + std::to_string(pm.m_duplicate_planes) + "\n"));
  EXPECT_GT(pm.m_duplicate_planes, 0);

  // A tetrahedron offers no candidate at all.
  Solid tetra;
  buildTetrahedron(tetra, 0.5);
  PM small(&tetra);
  StdoutCapture none;
  EXPECT_EQ(1, small.Simplify(5));
  EXPECT_EQ("total includes:0\n", none.text());
  EXPECT_EQ(4, small.numFaces());
}

TEST(PMSimplify, ConstructionLinesAndEmptyObject) {
  Solid mesh;
  buildTetrahedron(mesh, 0.5);
  StdoutCapture out;
  PM pm(&mesh);
  EXPECT_EQ(
      "about to start initializing\nI get thru init\ndone with lists\n"
      "done computing quadratic matrices\n",
      out.text());
  EXPECT_EQ(6, pm.m_heap.size);
  EXPECT_EQ(4, pm.m_initial_faces);
  EXPECT_FLOAT_EQ(M_PI / 2, pm.m_theta);
  EXPECT_DOUBLE_EQ(3e-5, pm.m_angle_wt);
  EXPECT_EQ(4u, pm.m_quadrics.size());

  PM empty;
  StdoutCapture lines;
  EXPECT_EQ(0, empty.Simplify(10));
  EXPECT_EQ(0, empty.Refine(10));
  EXPECT_EQ("End of SimplifyEnd of Refine", lines.text());
}

TEST(PMRefine, StepwiseUndoesNewestFirstAndReportsTheSplit) {
  Solid mesh;
  buildSphere(mesh, 2, 0.5, 0.1);
  PM pm(&mesh);
  StdoutCapture quiet;
  pm.Simplify(20);
  const Snapshot simplified = snapshot(pm);
  EXPECT_EQ(1, pm.Refine(0));
  expectSameMesh(simplified, snapshot(pm));

  const EdgeCollapseRecord newest = *pm.m_records.head->prev->element;
  EXPECT_EQ(1, pm.Refine(1));
  EXPECT_EQ(19, pm.m_records.size());
  EXPECT_EQ(newest.removed_id, pm.m_last_split.removed_id);
  EXPECT_EQ(newest.kept_id, pm.m_last_split.kept_id);
  EXPECT_EQ(newest.face_id, pm.m_last_split.face_id);
  EXPECT_EQ(newest.twin_face_id, pm.m_last_split.twin_face_id);
  Vertex* removed = pm.idVertex(static_cast<int>(newest.removed_id));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(newest.removed_point.x, removed->point.x);
  EXPECT_NE(pm.idFace(static_cast<int>(newest.face_id)), nullptr);
  EXPECT_NE(pm.idFace(static_cast<int>(newest.twin_face_id)), nullptr);
  // The re-created vertex has no plane list: its edges carry the sentinel cost.
  for (VertexEdgeIterator it(removed); !it.end(); ++it)
    EXPECT_EQ(PM::kPlanelistSentinel, findTrait<QemTrait>(it.value())->getError());
  expectHeapConsistent(pm);
  quiet.text();
}

namespace {

// A sphere with a cap of faces left out: an open disc-like mesh.
void buildOpenSphere(Solid& mesh) {
  SphereData d = sphereData(3, 0.5, 0.1);
  std::vector<Tri> kept;
  for (const Tri& t : d.tris) {
    const double z = (d.points[t[0] - 1].z + d.points[t[1] - 1].z + d.points[t[2] - 1].z) / 3;
    if (z < 0.35) kept.push_back(t);
  }
  buildMesh(mesh, d.points, kept);
  mesh.removeDanglingVertices();
}

}  // namespace

TEST(PMSimplify, OpenMeshKeepsItsBoundaryAndRefinesBack) {
  Solid mesh;
  buildOpenSphere(mesh);
  const Snapshot start = snapshot(mesh);
  const int faces = mesh.numFaces();
  StdoutCapture out;
  PM pm(&mesh);
  pm.Simplify((faces - 60) / 2);
  const std::string text = out.text();
  EXPECT_GT(countOccurrences(text, "KK\n"), 0);
  std::string report;
  EXPECT_TRUE(meshIsSound(pm, &report)) << report;
  EXPECT_LT(pm.numFaces(), faces);
  // Boundary collapses are recorded without a right side.
  bool boundaryCollapse = false;
  for (DListIterator<EdgeCollapseRecord> it(pm.m_records); !it.end(); ++it) {
    if (it.value()->right_id == 0) {
      boundaryCollapse = true;
      EXPECT_EQ(0u, it.value()->twin_face_id);
    }
  }
  EXPECT_TRUE(boundaryCollapse);
  StdoutCapture quiet;
  pm.Refine(pm.m_records.size());
  quiet.text();
  EXPECT_TRUE(meshIsSound(pm, &report)) << report;
  expectSameMesh(start, snapshot(pm));
}

namespace {

// Two closed spheres: the first, and its image through the point of its
// vertex 1 (faces turned round, as a point reflection turns them inside
// out). With `touching` the two share vertex 1, where the surface is two
// fans meeting at a point (as marching cubes makes where two blobs touch at
// a voxel corner); otherwise the image is moved off and they share nothing.
// Vertex ids start at `firstId`: the first sphere's vertex k has id
// firstId + k - 1.
void buildTwoSpheres(Solid& mesh, int levels, bool touching, int firstId = 1) {
  const SphereData a = sphereData(levels, 0.5, 0.1, 0.05);
  const int n = static_cast<int>(a.points.size());
  std::vector<Point> points = a.points;
  std::vector<Tri> tris = a.tris;
  const Point apart = touching ? Point(0, 0, 0) : Point(0, 0, 0.5);
  auto image = [&](int k) { return touching && k == 1 ? 1 : n + k - (touching ? 1 : 0); };
  for (int k = 1; k <= n; ++k) {
    if (image(k) > n) points.push_back(a.points[0] * 2.0 - a.points[k - 1] + apart);
  }
  for (const Tri& t : a.tris) tris.push_back({image(t[0]), image(t[2]), image(t[1])});
  for (std::size_t i = 0; i < points.size(); ++i)
    mesh.createVertex(static_cast<int>(i) + firstId)->point = points[i];
  int id = 1;
  for (const Tri& t : tris) {
    int corners[3] = {t[0] + firstId - 1, t[1] + firstId - 1, t[2] + firstId - 1};
    mesh.createFace(corners, id++);
  }
  mesh.labelBoundaryEdges();
}

// Whether two faces have the same three corners (back to back).
bool facesBackToBack(const Solid& mesh) {
  std::set<Tri> seen;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    Tri t = {h->target()->id, h->next()->target()->id, h->prev()->target()->id};
    std::sort(t.begin(), t.end());
    if (!seen.insert(t).second) return true;
  }
  return false;
}

}  // namespace

TEST(PMSimplify, EachClosedComponentKeepsATetrahedron) {
  for (int levels : {0, 2}) {
    SCOPED_TRACE(levels);
    Solid mesh;
    buildTwoSpheres(mesh, levels, false);
    const Snapshot start = snapshot(mesh);
    PM pm(&mesh);
    {
      StdoutCapture quiet;
      pm.Simplify(1000);
      quiet.text();
    }
    // Two tetrahedra, with the collapses that would flatten either refused.
    EXPECT_EQ(8, pm.numFaces());
    EXPECT_EQ(8, pm.numVertices());
    std::string report;
    EXPECT_TRUE(closedManifold(pm, &report)) << report;
    EXPECT_EQ(4, euler(pm));
    EXPECT_FALSE(facesBackToBack(pm));
    {
      StdoutCapture quiet;
      pm.Refine(pm.m_records.size());
      quiet.text();
    }
    expectSameMesh(start, snapshot(pm));
  }
}

TEST(PMSimplify, AVertexWhereTwoFansMeetKeepsBothAndRefinesBack) {
  struct Case {
    int levels, firstId;
  };
  // Ids far above the vertex count are counted apart from the others.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{1, 100000}}) {
    SCOPED_TRACE(std::to_string(c.levels) + " " + std::to_string(c.firstId));
    Solid mesh;
    buildTwoSpheres(mesh, c.levels, true, c.firstId);
    const int n = static_cast<int>(sphereData(c.levels).points.size());
    const Snapshot start = snapshot(mesh);
    PM pm(&mesh);
    {
      StdoutCapture quiet;
      pm.Simplify(1000);
      quiet.text();
    }
    std::string report;
    EXPECT_TRUE(closedManifold(pm, &report)) << report;
    // Two spheres joined at one vertex: V - E + F = 2 + 2 - 1.
    EXPECT_EQ(3, euler(pm));
    EXPECT_FALSE(facesBackToBack(pm));
    // Each side ends as a tetrahedron through the shared vertex, which keeps
    // a closed fan on each side.
    EXPECT_EQ(8, pm.numFaces());
    int first = 0, second = 0;
    for (AVL::TreeIterator<Face> it(pm.faces); !it.end(); ++it) {
      if (!it.value()->include_vertex(pm.idVertex(c.firstId))) continue;
      HalfEdge* h = it.value()->halfedge();
      const int other =
          std::max({h->target()->id, h->next()->target()->id, h->prev()->target()->id});
      ++(other < c.firstId + n ? first : second);
    }
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 3);
    {
      StdoutCapture quiet;
      pm.Refine(pm.m_records.size());
      quiet.text();
    }
    expectSameMesh(start, snapshot(pm));
  }
}

TEST(PMCost, PositionsOutsideTheUnitBallFallBackToTheMidpoint) {
  Solid mesh;
  buildSphere(mesh, 2, 10.0, 0.1);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  for (AVL::TreeIterator<Edge> it(pm.edges); !it.end(); ++it) {
    Edge* e = it.value();
    const Vector4 v = pm.computeQem(e);
    const Point mid = (e->halfedge(0)->source()->point + e->halfedge(0)->target()->point) * 0.5;
    EXPECT_EQ(static_cast<float>(mid.x), v[0]);
    EXPECT_EQ(static_cast<float>(mid.y), v[1]);
    EXPECT_EQ(static_cast<float>(mid.z), v[2]);
  }

  // Inside the ball the solved point is used: on a curved surface it leaves
  // the chord.
  Solid small;
  buildSphere(small, 2, 0.5, 0.1);
  StdoutCapture quiet2;
  PM inside(&small);
  quiet2.text();
  int offMidpoint = 0;
  for (AVL::TreeIterator<Edge> it(inside.edges); !it.end(); ++it) {
    Edge* e = it.value();
    const Vector4 v = inside.computeQem(e);
    const Point mid = (e->halfedge(0)->source()->point + e->halfedge(0)->target()->point) * 0.5;
    if (static_cast<float>(mid.x) != v[0]) ++offMidpoint;
  }
  EXPECT_GT(offMidpoint, inside.numEdges() / 2);
}

namespace {

// A flat n x n grid in the plane z = 0 with spacing h, diagonals (i,j)-(i+1,j+1).
void buildFlatGrid(Solid& mesh, int n, double h) {
  std::vector<Point> points;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) points.emplace_back(i * h, j * h, 0.0);
  auto id = [n](int i, int j) { return j * n + i + 1; };
  std::vector<Tri> tris;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  buildMesh(mesh, points, tris);
}

}  // namespace

TEST(PMCost, FlatInteriorEdgeHasSingularQuadricAndNoError) {
  Solid mesh;
  buildFlatGrid(mesh, 5, 0.1);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  pm.m_angle_wt = 0.0;
  // Vertices 7 and 8 are interior: every plane is z = 0, the 3x3 part has
  // rank one, the solve fails and the error vanishes.
  Edge* e = pm.idEdge(7, 8);
  ASSERT_NE(e, nullptr);
  const Vector4 v = pm.computeQem(e);
  EXPECT_EQ(static_cast<float>(0.15), v[0]);
  EXPECT_EQ(static_cast<float>(0.1), v[1]);
  EXPECT_EQ(0.0f, v[2]);
  EXPECT_EQ(0.0f, v[3]);
}

TEST(PMCost, ShapeTermDividesTheFacesBeforeAndAfterByTheirArea) {
  // Collapsing an interior edge of a flat grid onto its midpoint: the error
  // term is zero, so the cost is m_angle_wt times (after - before), both
  // sums computed here from the geometry.
  Solid mesh;
  buildFlatGrid(mesh, 5, 0.1);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  pm.m_angle_wt = 1.0;
  Edge* e = pm.idEdge(7, 8);
  HalfEdge* h = e->halfedge(0);
  Vertex* K = h->target();
  Vertex* R = h->source();
  const Point p = (K->point + R->point) * 0.5;
  auto squares = [](const Point& a, const Point& b, const Point& c) {
    return (a - b) * (a - b) + (b - c) * (b - c) + (a - c) * (a - c);
  };
  auto triArea = [](const Point& a, const Point& b, const Point& c) {
    return 0.5 * ((b - a) ^ (c - a)).norm();
  };
  double before = 0, after = 0;
  std::set<Face*> seen;
  for (Vertex* v : {R, K}) {
    for (VertexFaceIterator it(v); !it.end(); ++it) {
      Face* f = it.value();
      if (!seen.insert(f).second) continue;
      HalfEdge* g = f->halfedge();
      Point c[3] = {g->source()->point, g->target()->point, g->next()->target()->point};
      before += squares(c[0], c[1], c[2]) / triArea(c[0], c[1], c[2]);
      if (f->include_vertex(R) && f->include_vertex(K)) continue;
      Vertex* corner[3] = {g->source(), g->target(), g->next()->target()};
      for (int i = 0; i < 3; ++i)
        if (corner[i] == R || corner[i] == K) c[i] = p;
      after += squares(c[0], c[1], c[2]) / triArea(c[0], c[1], c[2]);
    }
  }
  const Vector4 v = pm.computeQem(e);
  EXPECT_NEAR(after - before, v[3], 1e-4 * std::fabs(before));
}

namespace {

// A flat disc around K (id 1) of valence n: R (id 2) at distance h from K on
// the way to p0 (id 3), and the ring p0, p1, ..., p(n-1) on the unit circle,
// p1 at 60 degrees, p(n-1) at 300 degrees and the others evenly between. The
// edge R-K has the same two faces (R, p1, K) and (K, p(n-1), R) whatever n is;
// only the number of K's other faces changes.
void buildFan(Solid& mesh, int n, double h) {
  std::vector<Point> points = {{0, 0, 0}, {h, 0, 0}, {1, 0, 0}};
  for (int i = 0; i + 1 < n; ++i) {
    const double a = (60.0 + 240.0 * i / (n - 2)) * M_PI / 180.0;
    points.emplace_back(std::cos(a), std::sin(a), 0.0);
  }
  auto ring = [](int i) { return 3 + i; };
  std::vector<Tri> tris = {{2, ring(0), ring(1)}, {2, ring(1), 1}};
  for (int i = 1; i + 1 < n; ++i) tris.push_back({1, ring(i), ring(i + 1)});
  tris.push_back({1, ring(n - 1), 2});
  tris.push_back({2, ring(n - 1), ring(0)});
  buildMesh(mesh, points, tris);
}

// Side squares over the area.
double shapeQuotient(const Point& a, const Point& b, const Point& c) {
  const double squares = (a - b) * (a - b) + (b - c) * (b - c) + (a - c) * (a - c);
  return squares / (0.5 * ((b - a) ^ (c - a)).norm());
}

}  // namespace

TEST(PMCost, ValenceOfTheKeptEndDoesNotLowerTheShapeTerm) {
  // A flat fan has no quadric error, so the cost is the shape term alone. R
  // is so close to K that a collapse onto their midpoint leaves every
  // surviving face's shape unchanged up to about h: the shape term is then
  // minus the quotients of the two deleted faces, whatever K's valence.
  // Divided by twice the area after the collapse, the surviving faces would
  // seem to improve by half their quotients, about 3.5 per face, and the
  // collapse at the vertex of highest valence would be the cheapest.
  const double h = 1e-3;
  const Point K(0, 0, 0), R(h, 0, 0);
  auto at = [](double degrees) {
    return Point(std::cos(degrees * M_PI / 180.0), std::sin(degrees * M_PI / 180.0), 0.0);
  };
  const double deleted = shapeQuotient(R, at(60), K) + shapeQuotient(K, at(300), R);
  std::vector<float> costs;
  for (int n : {4, 6, 10, 16}) {
    Solid mesh;
    buildFan(mesh, n, h);
    StdoutCapture quiet;
    PM pm(&mesh);
    quiet.text();
    pm.m_angle_wt = 1.0;
    const Vector4 v = pm.computeQem(pm.idEdge(1, 2));
    EXPECT_EQ(static_cast<float>(h / 2), v[0]);
    EXPECT_NEAR(-deleted, v[3], 0.1) << "valence " << n;
    costs.push_back(v[3]);
  }
  for (float cost : costs) EXPECT_NEAR(costs.front(), cost, 0.1);
}

TEST(PMCost, SweepAroundAVertexGivesTheSingleEdgeCostsBitForBit) {
  // After each collapse the edges around the kept vertex get their costs
  // from one sweep of its faces (four or two positions at a time where the
  // processor allows); each must be the single-edge computation's exactly.
  for (double angleWeight : {3e-5, 1.0}) {
    Solid mesh;
    buildSphere(mesh, 3, 0.5, 0.15, 0.05);
    StdoutCapture quiet;
    PM pm(&mesh);
    pm.m_angle_wt = angleWeight;
    int checked = 0;
    for (int step = 0; step < 60; ++step) {
      const int before = pm.numFaces();
      pm.Simplify(1);
      ASSERT_EQ(before - 2, pm.numFaces());
      const EdgeCollapseRecord& newest = *pm.m_records.head->prev->element;
      Vertex* kept = pm.idVertex(static_cast<int>(newest.kept_id));
      ASSERT_NE(kept, nullptr);
      for (VertexEdgeIterator it(kept); !it.end(); ++it, ++checked) {
        const Vector4 stored = findTrait<QemTrait>(it.value())->m_qem;
        const Vector4 fresh = pm.computeQem(it.value());
        EXPECT_EQ(0, std::memcmp(&stored, &fresh, sizeof(Vector4)))
            << "step " << step << ": " << stored[3] << " vs " << fresh[3];
      }
    }
    quiet.text();
    EXPECT_GT(checked, 300);
  }
}

TEST(PMCost, BoundaryPlanesHoldABoundaryEdgeOnItsLine) {
  Solid mesh;
  buildFlatGrid(mesh, 5, 0.1);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  // Edge 2-3 lies on the boundary y = 0, between interior-side neighbours.
  Edge* e = pm.idEdge(2, 3);
  ASSERT_TRUE(e->boundary());
  const Vector4 v = pm.computeQem(e);
  EXPECT_NEAR(0.0, v[1], 1e-6);
  EXPECT_NEAR(0.0, v[2], 1e-6);
  EXPECT_GE(v[0], 0.1f - 1e-6);
  EXPECT_LE(v[0], 0.2f + 1e-6);
}

namespace {

// The plane of a face of the input and its quadric weight, area * F / A.
struct WeightedPlane {
  Point normal;
  double offset = 0.0;
  double weight = 0.0;
};

}  // namespace

TEST(PMCost, ErrorIsTheAreaWeightedSumOfSquaredDistancesToTheMergedPlanes) {
  // Without the shape term the cost of collapsing R and K to p is
  //   sum over the input faces of R, then of K, of w_f (n_f . p + d_f)^2 / A
  // with w_f = area_f * F / A (a face of both ends counts twice), where a
  // vertex's faces are its own and those of every vertex merged into it.
  // Computed here in double from the input and the collapses seen; an
  // ellipsoid's faces differ in area up to twofold, which tells the weighted
  // sum from a plain one. Far outside the unit ball p is the midpoint; inside,
  // the solved position is no worse than the ends or the midpoint.
  for (double radius : {0.45, 40.0}) {
    SphereData data = sphereData(3, 1.0, 0.12, 0.05);
    for (Point& q : data.points) q = Point(q.x * radius, q.y * radius * 0.5, q.z * radius * 0.7);
    Solid mesh;
    buildMesh(mesh, data.points, data.tris);
    const double faceCount = mesh.numFaces();
    std::map<int, WeightedPlane> planes;
    std::map<int, std::vector<int>> facesOf;
    double total = 0.0;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      Face* f = it.value();
      HalfEdge* h = f->halfedge();
      const Point a = h->target()->point, b = h->next()->target()->point,
                  c = h->next()->next()->target()->point;
      Point n = (b - a) ^ (c - a);
      const double twiceArea = n.norm();
      n = n / twiceArea;
      planes[f->id] = {n, -(n * a), 0.5 * twiceArea};
      total += 0.5 * twiceArea;
      for (int i = 0; i < 3; ++i, h = h->next()) facesOf[h->target()->id].push_back(f->id);
    }
    for (auto& [id, plane] : planes) plane.weight *= faceCount / total;
    // The error, and the size of the terms that single precision cancels in
    // expanding it (its rounding scale).
    auto error = [&](int r, int k, const Point& p, bool weighted, double* size = nullptr) {
      double sum = 0.0, terms = 0.0;
      for (int end : {r, k})
        for (int f : facesOf[end]) {
          const WeightedPlane& plane = planes[f];
          const double s = plane.normal * p + plane.offset;
          const double w = weighted ? plane.weight : 1.0;
          sum += w * s * s;
          terms += plane.weight * (std::fabs(plane.normal * p) + std::fabs(plane.offset) + 1.0) *
                   (std::fabs(plane.normal * p) + std::fabs(plane.offset) + 1.0);
        }
      if (size) *size = terms / total;
      return sum / total;
    };

    StdoutCapture quiet;
    PM pm(&mesh);
    pm.m_angle_wt = 0.0;
    std::size_t merged = 0;
    double worst = 0.0, worstPlain = 0.0;
    int solved = 0;
    for (int round = 0; round < 4; ++round) {
      for (AVL::TreeIterator<Edge> it(pm.edges); !it.end(); ++it) {
        HalfEdge* h = it.value()->halfedge(0);
        const int r = h->source()->id, k = h->target()->id;
        const Point& pr = h->source()->point;
        const Point& pk = h->target()->point;
        const Vector4 v = pm.computeQem(it.value());
        const Point p(v[0], v[1], v[2]);
        double size = 0.0;
        const double expected = error(r, k, p, true, &size);
        // Off by the rounding of the expanded quadric at most, relative to
        // the error plus that rounding.
        const double unit = expected + 1e-6 * size;
        worst = std::max(worst, std::fabs(v[3] - expected) / unit);
        worstPlain = std::max(worstPlain, std::fabs(v[3] - error(r, k, p, false)) / unit);
        const Point mid = (pr + pk) * 0.5;
        if (radius > 1.0) {
          EXPECT_EQ(static_cast<float>(mid.x), v[0]);
          EXPECT_EQ(static_cast<float>(mid.z), v[2]);
        } else if (static_cast<float>(mid.x) != v[0]) {
          ++solved;
          for (const Point& other : {pr, pk, mid})
            EXPECT_LE(expected, error(r, k, other, true) * (1.0 + 1e-3));
        }
      }
      // Collapse one edge at a time: the vertex that went away merged its
      // faces into the one that moved.
      for (int step = 0; step < 60; ++step, ++merged) {
        std::map<int, Point> before;
        for (AVL::TreeIterator<Vertex> it(pm.vertices); !it.end(); ++it)
          before[it.value()->id] = it.value()->point;
        pm.Simplify(1);
        int removed = 0, kept = 0;
        for (const auto& [id, at] : before) {
          const Vertex* v = pm.idVertex(id);
          if (!v)
            removed = id;
          else if (v->point.x != at.x || v->point.y != at.y || v->point.z != at.z)
            kept = id;
        }
        ASSERT_NE(0, removed);
        ASSERT_NE(0, kept);
        auto& into = facesOf[kept];
        for (int f : facesOf[removed])
          if (std::find(into.begin(), into.end(), f) == into.end()) into.push_back(f);
      }
    }
    quiet.text();
    EXPECT_EQ(240u, merged);
    // Single precision keeps the error within about 1 %; leaving out the
    // area weights would change it by a third or more.
    EXPECT_LT(worst, 0.05) << "radius " << radius;
    EXPECT_GT(worstPlain, 0.3) << "radius " << radius;
    if (radius < 1.0) {
      EXPECT_GT(solved, 100);
    }
  }
}

TEST(PMCost, MergingPlaneListsCountsSharedEntries) {
  Solid mesh;
  buildSphere(mesh, 2, 0.5, 0.1);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  Edge* e = pm.edges.first();
  HalfEdge* h = e->halfedge(0);
  auto* kept = findTrait<PlaneListTrait>(h->target());
  auto* removed = findTrait<PlaneListTrait>(h->source());
  const std::vector<int> keptBefore = kept->m_planes;
  const std::vector<int> removedList = removed->m_planes;
  pm.UpdatePlaneList(e);
  // The two faces of the edge are in both lists.
  EXPECT_EQ(2, pm.m_duplicate_planes);
  std::vector<int> expected = keptBefore;
  for (int k : removedList)
    if (std::find(keptBefore.begin(), keptBefore.end(), k) == keptBefore.end())
      expected.push_back(k);
  EXPECT_EQ(expected, kept->m_planes);
  EXPECT_EQ(removedList, removed->m_planes);

  // A second merge into the same vertex counts against its grown list only:
  // the entries it took from the first are shared with the first's other end.
  Edge* next = nullptr;
  for (VertexEdgeIterator it(h->target()); !it.end() && !next; ++it)
    if (it.value() != e && it.value()->halfedge(0)->target() == h->target()) next = it.value();
  ASSERT_NE(next, nullptr);
  auto* other = findTrait<PlaneListTrait>(next->halfedge(0)->source());
  const std::vector<int> grown = kept->m_planes;
  const std::vector<int> otherList = other->m_planes;
  const int counted = pm.m_duplicate_planes;
  pm.UpdatePlaneList(next);
  expected = grown;
  int shared = 0;
  for (int k : otherList) {
    if (std::find(grown.begin(), grown.end(), k) == grown.end())
      expected.push_back(k);
    else
      ++shared;
  }
  EXPECT_EQ(expected, kept->m_planes);
  EXPECT_EQ(counted + shared, pm.m_duplicate_planes);
}

TEST(PMCost, SymmetricQuadricKeepsEveryEntryOfSumsOfFaceQuadrics) {
  // Outer products are symmetric bit for bit, and stay so when scaled and
  // summed: the upper triangle gives the whole matrix back, and the sum of
  // triangles the triangle of the sum.
  PM pm;
  const Vector4 planes[3] = {Vector4(0.6f, -0.8f, 0.0f, 0.3f), Vector4(0.1f, 0.7f, -0.7f, -2.5f),
                             Vector4(-0.36f, 0.48f, 0.8f, 1e-3f)};
  Matrix4x4 full;
  SymmetricQuadric packed;
  for (const Vector4& p : planes) {
    Matrix4x4 q = pm.generateFundamentalQuadric(p);
    q *= 1.7f;
    const Matrix4x4 unpacked = SymmetricQuadric(q).matrix();
    EXPECT_EQ(0, std::memcmp(&q, &unpacked, sizeof(Matrix4x4)));
    full += q;
    packed += SymmetricQuadric(q);
  }
  const Matrix4x4 back = packed.matrix();
  EXPECT_EQ(0, std::memcmp(&full, &back, sizeof(Matrix4x4)));
  EXPECT_EQ(full[1][3], planes[0][1] * planes[0][3] * 1.7f + planes[1][1] * planes[1][3] * 1.7f +
                            planes[2][1] * planes[2][3] * 1.7f);
}

TEST(PMChecks, NormalTurnLimit) {
  Solid mesh;
  buildSphere(mesh, 2, 0.5, 0.0, 0.01);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  auto rejected = [&pm] {
    int n = 0;
    for (AVL::TreeIterator<Edge> it(pm.edges); !it.end(); ++it) n += pm.check_inversion(it.value());
    return n;
  };
  pm.m_theta = M_PI;
  EXPECT_EQ(0, rejected());
  pm.m_theta = 0.0;
  EXPECT_GT(rejected(), pm.numEdges() * 9 / 10);
  // The automatic mode skips the normal test and runs the exact test on this
  // small mesh: a convex sphere collapsing onto its quadric points never
  // intersects itself.
  pm.m_auto_intersection = true;
  StdoutCapture none;
  EXPECT_EQ(0, rejected());
  EXPECT_EQ("", none.text());
}

TEST(PMChecks, SmallEllipsoidsSimplifyToATetrahedronUnderTheExactTest) {
  // The regular sphere's rings lie in parallel planes, so many of its edges
  // run parallel to faces far from them; none of those may count as a
  // crossing, or the collapses run out before four faces remain.
  for (int bw : {3, 5, 6}) {
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    mesh.close_std_shape(bw, 0, 0);
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      p = Point(50 * p.x, 60 * p.y, 40 * p.z);
    }
    StdoutCapture out;
    PM pm(&mesh);
    pm.m_auto_intersection = true;
    pm.m_angle_wt = 0.0;
    const int n = mesh.numFaces() / 2 - 2;
    pm.Simplify(n);
    const std::string text = out.text();
    EXPECT_EQ(4, pm.numFaces()) << bw;
    EXPECT_EQ(std::string::npos, text.find("self intersection")) << bw;
  }
}

TEST(PMChecks, ExactTestFindsAFoldThroughTheSurface) {
  struct Case {
    int levels;  // 128 faces: every face a candidate; 2048: rings 2 and 3
    bool across;
  };
  for (const Case& c : {Case{2, true}, Case{4, false}}) {
    Solid mesh;
    buildSphere(mesh, c.levels, 0.5, 0.0, 0.01);
    StdoutCapture quiet;
    PM pm(&mesh);
    quiet.text();
    pm.m_theta = M_PI;
    pm.m_hard_inversion = true;
    Edge* e = pm.edges.first();
    HalfEdge* h = e->halfedge(0);
    const Point mid = (h->source()->point + h->target()->point) * 0.5;
    const Point keptAt = h->target()->point, removedAt = h->source()->point;
    EXPECT_FALSE(pm.check_inversion(e));

    Point target;
    if (c.across) {
      // Beyond the far side of the sphere.
      target = mid * -1.5;
    } else {
      // Above the surface some six rings away: the faces around the ends dip
      // under the surface and come out through the faces of rings 2 and 3.
      const Point axis = (mid ^ Point(0.3, 0.5, 0.8)) / (mid ^ Point(0.3, 0.5, 0.8)).norm();
      target = mid.rotate(0.6, axis) * 1.09;
    }
    auto* t = findTrait<QemTrait>(e);
    t->set(Vector4(target, t->getError()));
    StdoutCapture out;
    EXPECT_TRUE(pm.check_inversion(e)) << c.levels;
    EXPECT_EQ("self intersection\n", out.text());
    EXPECT_EQ(keptAt.x, h->target()->point.x);
    EXPECT_EQ(removedAt.x, h->source()->point.x);
    EXPECT_EQ(pm.numFaces(), pm.m_ring_faces);
  }
}

namespace {

// Faces by vertex adjacency rings around an edge: ring 0 its faces, ring k+1
// the faces sharing a vertex with ring k and in no earlier ring.
std::vector<std::set<int>> faceRings(Edge* e, int count) {
  std::vector<std::set<int>> rings(1);
  std::set<int> seen;
  std::vector<Face*> frontier;
  for (int s = 0; s < 2; ++s) {
    Face* f = e->halfedge(s)->face();
    rings[0].insert(f->id);
    seen.insert(f->id);
    frontier.push_back(f);
  }
  for (int k = 0; k < count; ++k) {
    std::set<int> next;
    std::vector<Face*> nextFaces;
    for (Face* f : frontier) {
      HalfEdge* h = f->halfedge();
      for (int c = 0; c < 3; ++c, h = h->next()) {
        for (VertexFaceIterator it(h->target()); !it.end(); ++it) {
          if (seen.insert(it.value()->id).second) {
            next.insert(it.value()->id);
            nextFaces.push_back(it.value());
          }
        }
      }
    }
    rings.push_back(next);
    frontier = nextFaces;
  }
  return rings;
}

}  // namespace

TEST(PMChecks, RingsTwoAndThreeAroundAnEdge) {
  Solid mesh;
  buildSphere(mesh, 4, 0.5, 0.0, 0.01);
  StdoutCapture quiet;
  PM pm(&mesh);
  quiet.text();
  int checked = 0;
  for (AVL::TreeIterator<Edge> it(pm.edges); !it.end() && checked < 200; ++it, ++checked) {
    Edge* e = it.value();
    const auto rings = faceRings(e, 3);
    std::vector<int> expected(rings[2].begin(), rings[2].end());
    expected.insert(expected.end(), rings[3].begin(), rings[3].end());
    std::sort(expected.begin(), expected.end());
    std::vector<int> out;
    EXPECT_EQ(static_cast<int>(expected.size()), pm.ring(3, e, out));
    EXPECT_EQ(expected, out) << "edge " << e->vertex(0) << "-" << e->vertex(1);
  }
  // The searches leave no face marked.
  for (AVL::TreeIterator<Face> it(pm.faces); !it.end(); ++it) {
    const auto* flag = findTrait<SamplingSphereFaceTrait>(it.value());
    EXPECT_TRUE(!flag || !flag->m_visited);
  }
}

namespace {

// A sphere as .m text with its faces listed from the last id to the first (so
// that the vertices' halfedges, left by the faces made last around them,
// differ from those faces made in id order leave), texts on some vertices,
// faces, edges and corners.
std::string shuffledSphereText() {
  Solid sphere;
  buildSphere(sphere, 2, 0.5, 0.1);
  std::ostringstream text;
  sphere.write(text);
  std::istringstream lines(text.str());
  std::vector<std::string> vertexLines, faceLines;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Vertex", 0) == 0) vertexLines.push_back(line);
    if (line.rfind("Face", 0) == 0) faceLines.push_back(line);
  }
  std::string out;
  for (std::size_t i = 0; i < vertexLines.size(); ++i)
    out += vertexLines[i] + (i % 5 == 0 ? " {rgb=(1 0 0)}\n" : "\n");
  for (std::size_t i = faceLines.size(); i-- > 0;)
    out += faceLines[i] + (i % 7 == 0 ? " {label=(3)}\n" : "\n");
  out += "Edge 1 2 {crease=(1)}\nCorner 1 1 {uv=(0 1)}\n";
  return out;
}

void readText(Solid& mesh, const std::string& text) {
  std::istringstream in(text);
  ASSERT_TRUE(mesh.read(in));
}

// Traits, normals and crossing records that neither construction keeps.
void dirty(Solid& mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    attachTrait(it.value()->trait(), new Trait);
    it.value()->normal = Point(1, 2, 3);
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    attachTrait(it.value()->trait(), new Trait);
    attachTrait(it.value()->halfedge()->trait(), new Trait);
    it.value()->cross_s = 0.5;
    it.value()->cross_inside = true;
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    attachTrait(it.value()->trait(), new QemTrait);
}

// The written mesh, and for every vertex the corner its halfedge names.
std::string state(PM& pm) {
  std::ostringstream out;
  pm.write(out);
  for (AVL::TreeIterator<Vertex> it(pm.vertices); !it.end(); ++it) {
    const HalfEdge* h = it.value()->halfedge();
    out << it.value()->id << ": " << (h ? h->face()->id : 0) << " " << it.value()->normal.x << "\n";
  }
  for (AVL::TreeIterator<Face> it(pm.faces); !it.end(); ++it)
    out << it.value()->cross_s << it.value()->cross_inside;
  return out.str();
}

}  // namespace

TEST(PMTakeOver, BuildsWhatTheCopyBuildsAndSimplifiesAlike) {
  const std::string text = shuffledSphereText();
  Solid original, taken;
  readText(original, text);
  readText(taken, text);
  dirty(original);
  dirty(taken);

  StdoutCapture quiet;
  PM copied(&original);
  PM adopted(&taken, PM::TakeOver{});
  EXPECT_EQ(0, taken.numVertices());
  EXPECT_EQ(0, taken.numFaces());
  EXPECT_EQ(0, taken.numEdges());
  EXPECT_EQ(128, original.numFaces());
  EXPECT_EQ(state(copied), state(adopted));
  for (AVL::TreeIterator<Edge> it(adopted.edges); !it.end(); ++it) {
    EXPECT_TRUE(it.value()->string.empty());
    EXPECT_EQ(it.value()->trait()->next, nullptr);  // its own QemTrait only
  }
  expectHeapConsistent(adopted);

  copied.Simplify(collapsesFor(128, 40));
  adopted.Simplify(collapsesFor(128, 40));
  EXPECT_EQ(state(copied), state(adopted));
  quiet.text();
}

TEST(PMTakeOver, RepeatedIdsAreCopiedAndTheMeshKept) {
  // Two vertices with id 3 (each in its own triangle): the copy's own tree
  // decides which one a lookup finds, so the mesh is copied, not taken.
  auto build = [](Solid& mesh) {
    Vertex* v[6];
    const int ids[6] = {1, 2, 3, 4, 5, 3};
    for (int i = 0; i < 6; ++i) {
      v[i] = mesh.createVertex(ids[i]);
      v[i]->point = Point(i, i * i, 1.0 / (i + 1));
    }
    mesh.createFace(v[0], v[1], v[2], 1);
    mesh.createFace(v[3], v[4], v[5], 2);
    mesh.labelBoundaryEdges();
  };
  Solid original, taken;
  build(original);
  build(taken);
  StdoutCapture quiet;
  PM copied(&original);
  PM adopted(&taken, PM::TakeOver{});
  quiet.text();
  EXPECT_EQ(2, taken.numFaces());
  EXPECT_EQ(6, taken.numVertices());
  EXPECT_EQ(state(copied), state(adopted));
}

namespace {

// A copy of the sphere's points: x -> s R x + t, then each coordinate
// rounded to `digits` significant digits (17: as computed) and moved by
// `nudge` with a sign by its place.
struct Copy {
  const char* name;
  double s;
  double R[3][3];
  Point t;
  int digits;
  double nudge;
  Point apply(const Point& p) const {
    return Point(R[0][0] * p.x + R[0][1] * p.y + R[0][2] * p.z,
                 R[1][0] * p.x + R[1][1] * p.y + R[1][2] * p.z,
                 R[2][0] * p.x + R[2][1] * p.y + R[2][2] * p.z) *
               s +
           t;
  }
};

double rounded(double x, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return std::strtod(text, nullptr);
}

}  // namespace

// The even simplification chooses its collapses by the mesh's connectivity
// alone: a copy moved and turned, scaled, in metres, rounded to six digits
// or nudged by a nanometre keeps the same faces, its vertices where the
// template's go under the same motion (up to the copy's own rounding), and
// reaches the target exactly as a closed surface of genus 0 that refines
// back to the copy. The cost order of Simplify turns on near ties that such
// a rounding decides.
TEST(PMSimplifyEvenly, CopiesOfAMeshSimplifyAlike) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const std::vector<Copy> copies = {
      {"as made", 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point(), 17, 0.0},
      {"turned and moved",
       1.0,
       {{c, -s, 0}, {s * c, c * c, -s}, {s * s, s * c, c}},
       Point(12, -30, 7),
       17,
       0.0},
      {"scaled by 0.9", 0.9, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point(), 17, 0.0},
      {"in metres", 1e-3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point(), 17, 0.0},
      {"six digits", 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point(), 6, 0.0},
      {"nudged", 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point(), 17, 1e-9}};
  const int target = 300;
  const SphereData sphere = sphereData(4, 20.0, 0.15, 0.02);  // 2048 faces
  Snapshot reference;
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.name);
    std::vector<Point> points;
    for (std::size_t i = 0; i < sphere.points.size(); ++i) {
      Point p = copy.apply(sphere.points[i]);
      for (int a = 0; a < 3; ++a)
        p[a] = rounded(p[a], copy.digits) + ((i + a) % 2 ? copy.nudge : -copy.nudge);
      points.push_back(p);
    }
    Solid mesh;
    buildMesh(mesh, points, sphere.tris);
    const Snapshot start = snapshot(mesh);
    StdoutCapture quiet;
    PM pm(&mesh);
    EXPECT_EQ(collapsesFor(2048, target), pm.simplifyEvenly(collapsesFor(2048, target)));
    quiet.text();
    EXPECT_EQ(target, pm.numFaces());
    std::string report;
    EXPECT_TRUE(closedManifold(pm, &report)) << report;
    EXPECT_EQ(2, euler(pm));
    expectHeapConsistent(pm);
    const Snapshot got = snapshot(pm);
    if (reference.faces.empty()) {
      reference = got;
      // Every vertex stays near the sphere: the midpoints cut its bulges by
      // a few per cent.
      for (const auto& [id, p] : got.points) {
        EXPECT_GT(p.norm(), 0.9 * 20.0 * (1 - 0.15)) << "vertex " << id;
        EXPECT_LT(p.norm(), 20.0 * (1 + 0.15 + 0.02)) << "vertex " << id;
      }
    }
    EXPECT_EQ(reference.faces, got.faces);
    ASSERT_EQ(reference.points.size(), got.points.size());
    // Each coordinate within its own rounding, some tens of units of it.
    const double tolerance = copy.s * 20.0 * (copy.digits < 17 ? 1e-5 : 1e-12) + 2.0 * copy.nudge;
    double worst = 0.0;
    for (const auto& [id, p] : reference.points)
      worst = std::max(worst, (copy.apply(p) - got.points.at(id)).norm());
    EXPECT_LE(worst, tolerance);
    {
      StdoutCapture refining;
      pm.Refine(pm.m_records.size());
      refining.text();
    }
    expectSameMesh(start, snapshot(pm));
  }
}

}  // namespace pMTest
