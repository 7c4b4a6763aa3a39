#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "LandmarkFixtures.h"
#include "mesh/VertexIterators.h"
#include "meshproc/AnchorLocating.h"
#include "meshproc/sharplandmark.h"

namespace anchorLocatingTest {

using namespace Tessary;
using namespace meshproctest;

namespace {

// Ends of every "sharp" edge.
std::vector<std::pair<Vertex*, Vertex*>> sharpEdges(Solid& mesh) {
  std::vector<std::pair<Vertex*, Vertex*>> out;
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    if (it.value()->string == "sharp")
      out.emplace_back(mesh.idVertex(it.value()->vertex(0)), mesh.idVertex(it.value()->vertex(1)));
  return out;
}

// x of the twelve points where the labelling of the anchor at grid vertex
// (ia, j), raised by 0.25 in y, crosses the edges of a grid sheared by 0.3:
// three cells on either side, each with its vertical side (at fraction 0.25,
// x = c + 0.3 j + 0.075) and its diagonal (x = c + 0.3 j + 0.325).
std::vector<double> expectedCrossings(int ia, int j) {
  std::vector<double> xs;
  for (int k : {-3, -2, -1, 1, 2, 3}) {
    const int c = ia + k;
    xs.push_back(c + 0.3 * j + 0.075);
    xs.push_back(c + 0.3 * j + 0.325);
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

// x of the new vertices (ids above `firstNew` - 1) at height y, in order.
std::vector<double> newXsAt(Solid& mesh, int firstNew, double y) {
  std::vector<double> xs;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    if (v->id >= firstNew && v->point.y == y) xs.push_back(v->point.x);
  }
  std::sort(xs.begin(), xs.end());
  return xs;
}

}  // namespace

TEST(AnchorLocating, AddVertexTrackingSplitsOnlyInsideTheEndTolerance) {
  struct Case {
    double t;
    int expectId;  // 0: a new vertex
  };
  const Case cases[] = {{0.0005, 1}, {-0.5, 1},  {0.0, 1}, {0.9995, 2},
                        {1.5, 2},    {0.001, 0}, {0.5, 0}, {0.25, 0}};
  for (const Case& c : cases) {
    Solid mesh;
    buildGrid(mesh, 3, 2);  // edge 1-2 from (0,0,0) to (1,0,0)
    mesh.idVertex(2)->point = Point(1, 0, 2);
    const int before = mesh.numVertices();
    Vertex* v = AnchorLocating(&mesh).AddVertexTracking(1, 2, c.t);
    if (c.expectId != 0) {
      EXPECT_EQ(c.expectId, v->id) << c.t;
      EXPECT_EQ(before, mesh.numVertices()) << c.t;
      EXPECT_NE(nullptr, mesh.idEdge(1, 2));
    } else {
      EXPECT_EQ(before + 1, v->id) << c.t;
      EXPECT_EQ(before + 1, mesh.numVertices()) << c.t;
      EXPECT_DOUBLE_EQ(c.t, v->point.x);
      EXPECT_DOUBLE_EQ(0.0, v->point.y);
      EXPECT_DOUBLE_EQ(2 * c.t, v->point.z);
      EXPECT_EQ(nullptr, mesh.idEdge(1, 2));
      EXPECT_NE(nullptr, mesh.idEdge(1, v->id));
      EXPECT_NE(nullptr, mesh.idEdge(2, v->id));
    }
  }
}

TEST(AnchorLocating, AddVertexTrackingRefusesBadInputWithTheMeshUnchanged) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  AnchorLocating anchor(&mesh);
  EXPECT_THROW(anchor.AddVertexTracking(1, 9, 0.5), TopologyException);  // not joined
  EXPECT_THROW(anchor.AddVertexTracking(1, 99, 0.5), std::out_of_range);
  EXPECT_THROW(anchor.AddVertexTracking(1, 2, std::numeric_limits<double>::quiet_NaN()),
               std::domain_error);
  EXPECT_EQ(9, mesh.numVertices());
  EXPECT_EQ(8, mesh.numFaces());
}

TEST(AnchorLocating, SharpMarkReplacesTheWholeEdgeString) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  mesh.idEdge(5, 6)->string = "weight=(3) colour=(1 2 3)";
  AnchorLocating anchor(&mesh);
  anchor.AddSharpEdgeTracking(6, 5);
  EXPECT_EQ("sharp", mesh.idEdge(5, 6)->string);
  EXPECT_EQ(1, countSharp(mesh));
  std::ostringstream out;
  mesh.write(out);
  EXPECT_NE(std::string::npos, out.str().find("Edge 5 6 {sharp}\n"));
  EXPECT_THROW(anchor.AddSharpEdgeTracking(1, 9), TopologyException);
}

TEST(AnchorLocating, FaceSubdivisionPutsTheNewVertexAtThePoint) {
  Solid mesh;
  buildGrid(mesh, 3, 3);  // face 1 is (1, 2, 5)
  const double p[3] = {0.6, 0.3, 0.5};
  Vertex* v = AnchorLocating(&mesh).facesubdivisiontesting(1, p);
  EXPECT_EQ(10, v->id);
  EXPECT_EQ(0.0, (v->point - Point(0.6, 0.3, 0.5)).norm());
  EXPECT_EQ(10, mesh.numFaces());
  EXPECT_EQ(nullptr, mesh.idFace(1));
  std::set<int> around;
  for (VertexVertexIterator it(v); !it.end(); ++it) around.insert(it.value()->id);
  EXPECT_EQ((std::set<int>{1, 2, 5}), around);
  EXPECT_THROW(AnchorLocating(&mesh).facesubdivisiontesting(1, p), std::out_of_range);
}

TEST(AnchorLocating, AddNewEdgeFindsTheEndOrTheLinePointAndMarksTheEdgeToIt) {
  struct Case {
    const char* name;
    Point a, b;         // ends of edge 2-3, opposite vertex 1 at the origin
    int expectId;       // 0: the new vertex 4
    Point expectPoint;  // where the result lies
  };
  const Case cases[] = {
      // x within 0.001 of the vertex: that end, however far in y.
      {"first end by x", {0.0005, 5, 0}, {3, 6, 0}, 2, {0.0005, 5, 0}},
      {"second end by x", {3, 6, 0}, {-0.0009, 5, 0}, 3, {-0.0009, 5, 0}},
      // The line y = 0 crosses the edge half way; z is interpolated.
      {"crossing", {1, -1, 0}, {3, 1, 2}, 0, {2, 0, 1}},
      // No crossing: the point on the edge's line outside the edge (r = -1).
      {"outside the span", {1, 1, 0}, {3, 2, 0}, 0, {-1, 0, 0}},
  };
  // The same in metres and micrometres: the x tolerance goes with the mesh.
  for (double s : {1.0, 1e-3, 1e3}) {
    for (const Case& c : cases) {
      Solid mesh;
      buildMesh(mesh, {{0, 0, 0}, c.a * s, c.b * s}, {{1, 2, 3}});
      Vertex* v = AnchorLocating(&mesh).AddNewEdge(mesh.idEdge(2, 3), mesh.idVertex(1));
      EXPECT_EQ(c.expectId == 0 ? 4 : c.expectId, v->id) << c.name << " at scale " << s;
      EXPECT_NEAR(0.0, (v->point - c.expectPoint * s).norm(), 1e-12 * s) << c.name;
      EXPECT_EQ("sharp", mesh.idEdge(1, v->id)->string) << c.name;
      EXPECT_EQ(1, countSharp(mesh)) << c.name;
    }
  }
}

TEST(AnchorLocating, AddNewEdgeRefusesAnEdgeAlongTheLine) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 1, 0}, {3, 1, 0}, {2, 5, 0}}, {{1, 2, 3}, {2, 4, 3}});
  AnchorLocating anchor(&mesh);
  // Both ends at one y: the line point is not defined.
  EXPECT_THROW(anchor.AddNewEdge(mesh.idEdge(2, 3), mesh.idVertex(1)), std::domain_error);
  // Vertex 4 is not opposite edge 1-2, so no edge would join it to the result.
  EXPECT_THROW(anchor.AddNewEdge(mesh.idEdge(1, 2), mesh.idVertex(4)), TopologyException);
  EXPECT_EQ(4, mesh.numVertices());
  EXPECT_EQ(0, countSharp(mesh));
}

// The anchor (3, 1) of a 9 x 3 grid sheared by 0.3, raised to y = 1.25: the
// line y = 1.25 crosses the two edges E-NE and N-W around it with equal keys
// (-0.25 * 0.75), then six more edges on each side.
TEST(AnchorLocating, EdgeLabelingCutsAPolylineAlongTheAnchorsHeight) {
  Solid mesh;
  const int nx = 9;
  buildGrid(mesh, nx, 3, 0.3);
  const int anchorId = gridId(nx, 3, 1);
  mesh.idVertex(anchorId)->point.y = 1.25;
  const int firstNew = mesh.nextVertexId();

  AnchorLocating(&mesh).EdgeLabeling(anchorId);

  EXPECT_EQ(firstNew + 11, mesh.nextVertexId() - 1);
  const std::vector<double> expected = expectedCrossings(3, 1);
  const std::vector<double> got = newXsAt(mesh, firstNew, 1.25);
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(expected[i], got[i], 1e-12);

  // Twelve sharp edges join the thirteen points in order of x: one path.
  std::vector<Vertex*> path;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    if (it.value()->id >= firstNew || it.value()->id == anchorId) path.push_back(it.value());
  std::sort(path.begin(), path.end(),
            [](const Vertex* a, const Vertex* b) { return a->point.x < b->point.x; });
  const auto sharp = sharpEdges(mesh);
  ASSERT_EQ(12u, sharp.size());
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    EXPECT_EQ("sharp", mesh.vertexEdge(path[i], path[i + 1])->string) << i;
  for (const auto& e : sharp) EXPECT_DOUBLE_EQ(0.0, e.first->point.z);

  // Equal keys are taken in the order of the edges' vertex ids: the west
  // edge (12, 22) before the east edge (14, 23), so the west side is cut
  // first and gets the lower ids, the same on every run.
  const Vertex* firstMade = mesh.idVertex(firstNew);
  EXPECT_NEAR(2.0 + 0.3 + 0.325, firstMade->point.x, 1e-12);
  EXPECT_NEAR(4.0 + 0.3 + 0.075, mesh.idVertex(firstNew + 6)->point.x, 1e-12);
}

TEST(AnchorLocating, LabellingEndsAtTheBorderOfTheMesh) {
  // Anchor (1, 1) of a 4 x 3 grid: west the line crosses the diagonal of
  // cell 0 and the border column 0, east the column 2, the diagonal of cell
  // 2 and the border column 3. Past the border no edge crosses the line; the
  // line stops there rather than turning back onto its own vertices.
  Solid mesh;
  buildGrid(mesh, 4, 3, 0.3);
  const int anchorId = gridId(4, 1, 1);
  mesh.idVertex(anchorId)->point.y = 1.25;
  const int firstNew = mesh.nextVertexId();
  AnchorLocating(&mesh).EdgeLabeling(anchorId);
  EXPECT_EQ(5, countSharp(mesh));
  const std::vector<double> got = newXsAt(mesh, firstNew, 1.25);
  const std::vector<double> expected = {0.375, 0.625, 2.375, 2.625, 3.375};
  ASSERT_EQ(expected.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(expected[i], got[i], 1e-12);
  EXPECT_EQ(12 + 5, mesh.numVertices());
}

TEST(AnchorLocating, LabellingAlongGridLinesCutsNothing) {
  // An anchor exactly on a row: every edge around it touches the line (key
  // 0) and none crosses it, so nothing is split onto an existing vertex.
  Solid mesh;
  buildGrid(mesh, 5, 3, 0.3);
  AnchorLocating(&mesh).EdgeLabeling(gridId(5, 2, 1));
  EXPECT_EQ(15, mesh.numVertices());
  EXPECT_EQ(0, countSharp(mesh));
}

// A grid sheared by 0.3 on a plain at z = 0 with three anchors, each raised
// by 0.25 in y: the lowest vertex L at z = -1, the highest H at z = 2 inside
// a moat (its six neighbours at z = -0.5) that no path from the plain climbs
// into, and a hill T at z = 1 that the climb from the largest-x vertex (the
// last corner) reaches over the plain. On the larger grid a climb that
// queued a vertex once per path would not end in reasonable time.
TEST(AnchorLocating, ProcessLabelsTheLowestTheHighestAndTheClimbedTop) {
  struct Case {
    int n;
    int li, lj, hi, hj, ti, tj;
  };
  const Case cases[] = {{9, 4, 2, 4, 5, 4, 7}, {30, 5, 5, 5, 15, 20, 25}};
  for (const Case& c : cases) {
    auto z = [&c](int i, int j) {
      if (i == c.li && j == c.lj) return -1.0;
      if (i == c.hi && j == c.hj) return 2.0;
      if (i == c.ti && j == c.tj) return 1.0;
      const int di = i - c.hi, dj = j - c.hj;
      const bool moat = (di == 1 && dj == 0) || (di == -1 && dj == 0) || (di == 0 && dj == 1) ||
                        (di == 1 && dj == 1) || (di == 0 && dj == -1) || (di == -1 && dj == -1);
      return moat ? -0.5 : 0.0;
    };
    Solid mesh;
    buildGrid(mesh, c.n, c.n, 0.3, z);
    const int anchors[3][2] = {{c.li, c.lj}, {c.hi, c.hj}, {c.ti, c.tj}};
    for (const auto& a : anchors) mesh.idVertex(gridId(c.n, a[0], a[1]))->point.y = a[1] + 0.25;
    const int firstNew = mesh.nextVertexId();

    AnchorLocating(&mesh).Process();

    EXPECT_EQ(36, countSharp(mesh)) << c.n;
    EXPECT_EQ(c.n * c.n + 36, mesh.numVertices()) << c.n;
    for (int k = 0; k < 3; ++k) {
      const int i = anchors[k][0], j = anchors[k][1];
      const std::vector<double> expected = expectedCrossings(i, j);
      const std::vector<double> got = newXsAt(mesh, firstNew, j + 0.25);
      ASSERT_EQ(expected.size(), got.size()) << c.n << " " << j;
      for (std::size_t m = 0; m < got.size(); ++m) EXPECT_NEAR(expected[m], got[m], 1e-12);
      // The lowest line is cut first, then the highest, then the top's.
      EXPECT_DOUBLE_EQ(j + 0.25, mesh.idVertex(firstNew + 12 * k)->point.y) << c.n;
    }
  }
}

TEST(SharpLandmark, MarksOnlyEdgesBetweenTwoLandmarkVertices) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  mesh.idVertex(1)->string = "landmarkpos=(0 0 0)";  // a landmark at the origin
  mesh.idVertex(2)->string = "rgb=(1 0 0) landmarkpos=(1.5 2 3)";
  mesh.idVertex(5)->string = "landmarkpos=(-9999 0 0)";  // explicitly none
  mesh.idVertex(6)->string = "landmarkpos=(4 5)";        // incomplete: none
  // 3, 4, 7, 8, 9 carry no landmarkpos at all: not landmarks, even though
  // their missing value would read as (0, 0, 0).
  mesh.idVertex(9)->string = "landmarkpos=(2 2 2)";
  mesh.idVertex(8)->string = "landmarkpos=(1 1 1)";
  mesh.idEdge(8, 9)->string = "old=(1)";
  mesh.idVertex(4)->trait() = nullptr;
  Trait* keep = new Trait;
  attachTrait(mesh.idVertex(4)->trait(), keep);
  {
    sharplandmark sl(&mesh);
    EXPECT_DOUBLE_EQ(1.5, trait<sharplandmarkVertexTrait>(mesh.idVertex(2)).landmarkpos.x);
    EXPECT_DOUBLE_EQ(3.0, trait<sharplandmarkVertexTrait>(mesh.idVertex(2)).landmarkpos.z);
    EXPECT_TRUE(trait<sharplandmarkVertexTrait>(mesh.idVertex(1)).isLandmark());
    EXPECT_FALSE(trait<sharplandmarkVertexTrait>(mesh.idVertex(3)).isLandmark());
    EXPECT_FALSE(trait<sharplandmarkVertexTrait>(mesh.idVertex(6)).isLandmark());
    sl.sharp();
  }
  const auto sharp = sharpEdges(mesh);
  std::set<std::pair<int, int>> got;
  for (const auto& e : sharp) got.insert({e.first->id, e.second->id});
  EXPECT_EQ((std::set<std::pair<int, int>>{{1, 2}, {8, 9}}), got);
  // The traits go with the object; other traits stay.
  EXPECT_EQ(keep, mesh.idVertex(4)->trait());
  EXPECT_EQ(nullptr, keep->next);
  EXPECT_EQ(nullptr, mesh.idVertex(1)->trait());
}

TEST(SharpLandmark, NoLandmarksChangeNothing) {
  Solid mesh;
  buildGrid(mesh, 3, 3);
  sharplandmark(&mesh).sharp();
  EXPECT_EQ(0, countSharp(mesh));
  EXPECT_FALSE(hasTraits(mesh));
}

TEST(AnchorLocating, ProcessOnAClosedSurfaceKeepsAValidMesh) {
  // On a sphere the lines run round the surface and may meet each other.
  Solid mesh;
  buildSphere(mesh, 2, 1.0, 0.0, 0.05);
  // Turned off the axes, so that no line runs exactly through vertices.
  mesh.EulerRotate(0.3, 0.2, 0.1, 2);
  AnchorLocating(&mesh).Process();
  EXPECT_GT(countSharp(mesh), 0);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it)
    EXPECT_NE(nullptr, it.value()->halfedge(1));  // still closed
  EXPECT_EQ(2, mesh.numVertices() - mesh.numEdges() + mesh.numFaces());
}

}  // namespace anchorLocatingTest
