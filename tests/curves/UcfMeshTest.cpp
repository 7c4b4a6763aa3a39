// Curve sets carried as mesh vertices, tube meshes over rings, and the
// builders that fill a set in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "core/AVL.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"

namespace ucfMeshTest {

namespace {

using namespace curvetest;
using Tessary::Solid;
using Tessary::Vertex;

// A one-contour file of n distinct points.
std::string writeCurveFile(const std::string& name, int n, Rows* rows = nullptr) {
  // Coordinates are whole or half numbers that a float holds exactly: point 3 is (3, 4.5, 0) and
  // point 256 is (256, 32768, -253). Callers can therefore compare them with EXPECT_EQ after a
  // trip through the file.
  Rows points;
  for (int i = 0; i < n; ++i) points.push_back(Point(i, 0.5 * i * i, 3.0 - i));
  ucfmesh set;
  makeCurve(set, points);
  const std::string path = tempPath(name);
  printQuietly(set, path);
  if (rows) *rows = points;
  return path;
}

// Triangles as corner triples turned to start at their smallest id, sorted.
std::vector<std::array<int, 3>> triangles(const Solid& mesh) {
  // Lets two meshes be compared as sets of faces. Neither the order of the face tree nor the
  // halfedge a face happens to start from affects the result, but vertex ids and winding do.
  std::vector<std::array<int, 3>> out;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::HalfEdge* h = it.value()->halfedge();
    std::array<int, 3> t = {h->target()->id, h->next()->target()->id,
                            h->next()->next()->target()->id};
    // Rotating, unlike sorting the three ids, keeps their cyclic order: (5, 2, 9) becomes (2, 9,
    // 5), while the same face wound the other way becomes (2, 5, 9) and compares as different.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(UcfMesh, ReadUcfChoosesTheSmallestSphereThatHoldsThePoints) {
  struct Case {
    int points;
    int bw;
  };
  // A sphere of bandwidth bw has 4 * bw * bw vertices, so 64 points just fill bw 4 and 65 need bw
  // 8 with its 256. The pairs sit on both sides of each limit, and a single point still gets bw 4.
  for (const Case& c : {Case{64, 4}, Case{65, 8}, Case{1, 4}, Case{256, 8}, Case{257, 16}}) {
    SCOPED_TRACE(c.points);
    Rows rows;
    const std::string path = writeCurveFile("curve.ucf", c.points, &rows);
    ucfmesh set;
    capturingStdout(path + ".out", [&] { set.read_ucf(path.c_str()); });
    EXPECT_EQ(set.bw, c.bw);
    EXPECT_EQ(set.numVertices(), 4 * c.bw * c.bw);
    // The sphere is 2 * bw rings of 2 * bw vertices, with two triangles per vertex in each of the
    // 2 * bw - 1 gaps. For bw 4 that is 7 * 8 * 2 = 112 faces.
    EXPECT_EQ(set.numFaces(), 4 * c.bw * (2 * c.bw - 1));
    Point mean;
    for (const Point& p : rows) mean += p;
    mean = mean / c.points;
    for (AVL::TreeIterator<Vertex> it(set.vertices); !it.end(); ++it) {
      const Vertex* v = it.value();
      // Vertex ids start at 1 and follow the file order. Vertices beyond the last point all lie at
      // the mean of the points: with 65 points on 256 vertices, ids 66 to 256 share it.
      const Point expected = v->id <= c.points ? rows[v->id - 1] : mean;
      EXPECT_EQ(v->point.x, expected.x) << v->id;
      EXPECT_EQ(v->point.y, expected.y) << v->id;
      EXPECT_EQ(v->point.z, expected.z) << v->id;
    }
    std::remove(path.c_str());
  }
}

TEST(UcfMesh, VerticesMovedAsAMeshMoveTheCurveThatIsWritten) {
  // Two levels, so that the vertex order must follow the file order.
  ucfmesh source;
  source.width = 5;
  source.height = 6;
  source.xrange = {1, 2};
  source.yrange = {3, 4};
  source.zrange = {5, 6};
  addContour(source, 0, {{0, 0, 0}, {1, 2, 3}});
  addContour(source, 0, {{-1, 5, 2}});
  addContour(source, 1, {{7, 7, 7}, {0.25, 0.5, 0.75}, {9, 8, 7}});
  const std::string in = tempPath("in.ucf"), out = tempPath("out.ucf"), ref = tempPath("ref.ucf");
  printQuietly(source, in);

  ucfmesh moved;
  capturingStdout(in + ".out", [&] { moved.read_ucf(in.c_str()); });
  const Point shift(1.0, -2.0, 0.5);
  // Only the vertices move here, not the point arrays of the set, so the file can match only if
  // write_ucf takes the vertex positions over into the curve.
  for (AVL::TreeIterator<Vertex> it(moved.vertices); !it.end(); ++it) it.value()->point += shift;
  capturingStdout(out + ".out", [&] { moved.write_ucf(out.c_str()); });

  source.transform_ucf(Point(1, 1, 1), shift);
  printQuietly(source, ref);
  // The whole text is compared, so header, contour layout and point order must agree as well as
  // the coordinates.
  EXPECT_EQ(readFile(out), readFile(ref));
  // Without this check the test would also pass if neither route moved anything.
  EXPECT_NE(readFile(out), readFile(in));
  for (const std::string& p : {in, out, ref}) std::remove(p.c_str());
}

TEST(UcfMesh, ResetKeepsPointsWhoseVertexIsGone) {
  ucfmesh set;
  addContour(set, 0, {{1, 1, 1}, {2, 2, 2}});
  // Id 2 stands for the second point in file order, which is point(0, 0, 1). No vertex with id 1
  // exists, so the first point has nothing to take a position from and keeps its 1.
  Vertex* v = set.createVertex(2);
  v->point = Point(5, 6, 7);
  set.reset_ucf_points();
  EXPECT_EQ(set.point(0, 0, 0).x, 1.0);
  EXPECT_EQ(set.point(0, 0, 1).z, 7.0);
}

TEST(UcfMesh, MeshFromRegularBuildsAnOpenTubeOverTheRings) {
  struct Case {
    int levels, points, vertices, faces;
  };
  // An odd ring loses one point, so 3 x 7 keeps 3 * 6 = 18 vertices. Each gap between rings gives
  // two faces per kept point: 2 * 2 * 6 = 24 there, and 3 * 2 * 6 = 36 for 4 x 6.
  const Case cases[] = {{3, 7, 18, 24}, {3, 8, 24, 32}, {2, 8, 16, 16}, {4, 6, 24, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " x " + std::to_string(c.points));
    ucfmesh rings;
    for (int l = 0; l < c.levels; ++l) {
      Rows ring;
      // The angle is k radians, so the points are not spread evenly round the circle. Only counts
      // and connectivity are tested, and z = l tells the rings apart.
      for (int k = 0; k < c.points; ++k) ring.push_back(Point(std::cos(k), std::sin(k), l));
      addContour(rings, l, ring);
    }
    const std::string path = tempPath("rings.ucf");
    printQuietly(rings, path);
    ucfmesh tube;
    const std::string out =
        capturingStdout(path + ".out", [&] { tube.mesh_from_regular(path.c_str(), false); });
    // The printed total counts the points as read, before an odd one is dropped: 3 x 7 reports 21
    // although the tube has 18 vertices.
    EXPECT_EQ(out, "total_points = " + std::to_string(c.levels * c.points) +
                       "\nI get thru vertices\nI get thru faces\nI get creating faces\n");
    EXPECT_EQ(tube.numVertices(), c.vertices);
    EXPECT_EQ(tube.numFaces(), c.faces);
    // Every ring is closed and the tube has its two end rings as boundary.
    if (c.levels > 1) {
      int boundary = 0;
      for (AVL::TreeIterator<Tessary::Edge> it(tube.edges); !it.end(); ++it)
        boundary += it.value()->boundary() ? 1 : 0;
      // Each end ring contributes one boundary edge per kept point, 12 in total for rings of 7. A
      // ring left open or a gap not joined would change the number.
      EXPECT_EQ(boundary, 2 * (c.points - c.points % 2));
    }
    // The second ring starts after the first ring's kept points.
    const Vertex* second = tube.idVertex(c.points - c.points % 2 + 1);
    if (c.levels > 1) {
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(second->id2, second->id);
      EXPECT_EQ(second->point.z, 1.0);
      EXPECT_EQ(second->point.x, static_cast<float>(std::cos(0)));
    }
    std::remove(path.c_str());
  }
}

// One ring joins nothing: no face, and a mesh of none is no surface.
TEST(UcfMeshDeathTest, MeshFromRegularRefusesASingleRing) {
  ucfmesh ring;
  Rows points;
  for (int k = 0; k < 8; ++k) points.push_back(Point(std::cos(k), std::sin(k), 0));
  addContour(ring, 0, points);
  const std::string path = tempPath("ring.ucf");
  printQuietly(ring, path);
  ucfmesh tube;
  // EXPECT_EXIT matches its pattern against stderr only, so dup2 first points stdout there to let
  // a message printed on stdout be seen. The statement runs in a child process, which leaves this
  // process's stdout and tube unchanged.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        tube.mesh_from_regular(path.c_str(), false);
      },
      ::testing::ExitedWithCode(1), "ring.ucf has 1 level: a mesh needs at least two\n");
  std::remove(path.c_str());
}

TEST(UcfMesh, RingsOfARegularSphereGiveBackItsFaces) {
  const int bw = 4;
  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  const std::string mesh = tempPath("sphere.m"), rings = tempPath("rings.ucf");
  sphere.write(mesh.c_str());

  ucfmesh set;
  set.read_regular_mesh(mesh.c_str(), bw);
  printQuietly(set, rings);
  ucfmesh tube;
  capturingStdout(rings + ".out", [&] { tube.mesh_from_regular(rings.c_str(), false); });
  // Ids can be compared directly because the rings keep the sphere's vertex order and have 8
  // points each, an even number, so none is dropped and no id shifts.
  EXPECT_EQ(triangles(tube), triangles(sphere));
  for (const std::string& p : {mesh, rings}) std::remove(p.c_str());
}

TEST(UcfMesh, ReadRegularMeshTakesTheRingsAndIgnoresThePoles) {
  const int bw = 4;
  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  sphere.close_std_shape(bw, 0, 0);
  // The 64 ring vertices plus the two poles added by closing the shape.
  ASSERT_EQ(sphere.numVertices(), 66);
  const std::string mesh = tempPath("closed.m");
  sphere.write(mesh.c_str());
  // The expected values come from the written file read back, not from the sphere in memory, so
  // any rounding in the text affects both sides alike.
  Solid written;
  written.read(mesh.c_str());
  ucfmesh set;
  set.read_regular_mesh(mesh.c_str(), bw);
  EXPECT_EQ(set.levels, 8);
  EXPECT_EQ(set.total_points, 64);
  EXPECT_EQ(set.width, 8);
  EXPECT_EQ(set.height, 8);
  float lo = 1, hi = -1;
  for (int l = 0; l < 8; ++l) {
    ASSERT_EQ(set.contour_num[l], 1);
    ASSERT_EQ(set.point_num[l][0], 8);
    for (int k = 0; k < 8; ++k) {
      // Rings are stored one after another with ids from 1, so level 2, point 3 is vertex 2 * 8 +
      // 3 + 1 = 20.
      const Point p = written.idVertex(l * 8 + k + 1)->point;
      EXPECT_EQ(set.x_data[l][0][k], static_cast<float>(p.x));
      EXPECT_EQ(set.z_data[l][0][k], static_cast<float>(p.z));
      lo = std::min(lo, static_cast<float>(p.z));
      hi = std::max(hi, static_cast<float>(p.z));
    }
  }
  // lo and hi were gathered from ring vertices alone, so a pole counted into the range would show
  // up here.
  EXPECT_EQ(set.zrange, (std::vector<float>{lo, hi}));
  EXPECT_EQ(set.min_z, lo);

  ucfmesh empty;
  // A file the reader cannot read ends the run, as every mesh input does.
  EXPECT_EXIT(empty.read_regular_mesh(tempPath("none.m").c_str(), bw), ::testing::ExitedWithCode(1),
              "Error is opening file");
  const std::string cut = tempPath("short.m");
  writeFile(cut, "Vertex 1 0 0 0\nVertex 2 1 0\n");
  EXPECT_EXIT(empty.read_regular_mesh(cut.c_str(), bw), ::testing::ExitedWithCode(1),
              "short.m:2: Vertex line with too few fields; file refused");
  std::remove(cut.c_str());
  std::remove(mesh.c_str());
}

TEST(UcfMesh, InitializeLineAndCurveSetPointsAndHeader) {
  ucfmesh line;
  line.initialize_line(3, Point(0, 0, 0), Point(2, 4, 6));
  EXPECT_EQ(contourRows(line, 0, 0), (Rows{{0, 0, 0}, {1, 2, 3}, {2, 4, 6}}));
  EXPECT_EQ(line.max_y, 4.0f);
  EXPECT_EQ(line.min_x, 0.0f);
  EXPECT_EQ(line.xrange, (std::vector<float>{0, 2}));
  EXPECT_EQ(line.yrange, (std::vector<float>{0, 4}));
  EXPECT_EQ(line.zrange, (std::vector<float>{0, 6}));
  EXPECT_EQ(line.width, 1);
  EXPECT_EQ(line.height, 1);
  EXPECT_EQ(line.total_points, 3);

  ucfmesh one;
  // With one point there is no gap to divide the segment by. The start point is used and the end
  // point has no effect.
  one.initialize_line(1, Point(1, 2, 3), Point(5, 5, 5));
  EXPECT_EQ(contourRows(one, 0, 0), (Rows{{1, 2, 3}}));

  // The box of initialize_curve spans the first and last points only.
  ucfmesh curve;
  makeCurve(curve, {{0, 0, 0}, {10, -10, 5}, {1, 1, 1}});
  EXPECT_EQ(curve.max_x, 1.0f);
  EXPECT_EQ(curve.min_y, 0.0f);
  EXPECT_EQ(curve.xrange, (std::vector<float>{0, 1}));

  // This scans every point, so the middle one now widens the box: x reaches 10 and y goes down to
  // -10.
  curve.set_header_from_points();
  EXPECT_EQ(curve.xrange, (std::vector<float>{0, 10}));
  EXPECT_EQ(curve.yrange, (std::vector<float>{-10, 1}));
  EXPECT_EQ(curve.zrange, (std::vector<float>{0, 5}));
  EXPECT_EQ(curve.width, 1);
}

TEST(UcfMesh, AddContourGrowsLevelsAndKeepsTheHeader) {
  ucfmesh set;
  set.initialize_line(2, Point(0, 0, 0), Point(1, 1, 1));
  // Adding to level 3 of a one-level set also creates levels 1 and 2, which stay empty with a
  // contour count of 0.
  addContour(set, 3, {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}});
  EXPECT_EQ(set.levels, 4);
  EXPECT_EQ(set.contour_num, (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(set.total_points, 5);
  EXPECT_EQ(contourRows(set, 3, 0), (Rows{{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}));
  EXPECT_EQ(set.xrange, (std::vector<float>{0, 1}));
  // A further contour on a used level goes after the existing one, so contour 0 keeps its index
  // and points.
  addContour(set, 0, {{9, 9, 9}});
  EXPECT_EQ(set.contour_num[0], 2);
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{0, 0, 0}, {1, 1, 1}}));
  EXPECT_THROW(addContour(set, -1, {}), std::out_of_range);
}

TEST(UcfMesh, ReverseCopyAndMove) {
  ucfmesh set;
  addContour(set, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  addContour(set, 1, {{0, 0, 1}, {0, 1, 0}});
  set.reverse_order();
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{7, 8, 9}, {4, 5, 6}, {1, 2, 3}}));
  EXPECT_EQ(contourRows(set, 1, 0), (Rows{{0, 1, 0}, {0, 0, 1}}));
  set.reverse_order();
  EXPECT_EQ(contourRows(set, 0, 0), (Rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));

  // The copy runs from set into the argument, which must already have room for the points. The
  // count is zeroed first to show that copying restores it to 5.
  ucfmesh same;
  addContour(same, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  addContour(same, 1, {{0, 0, 0}, {0, 0, 0}});
  same.total_points = 0;
  set.copy_ucf(same);
  EXPECT_EQ(contourRows(same, 1, 0), contourRows(set, 1, 0));
  EXPECT_EQ(same.total_points, 5);

  ucfmesh smaller;
  addContour(smaller, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  // Level 0 would fit and only level 1 is a point short. Sizes must therefore be checked before
  // the first write, or level 0 would already be overwritten when the exception is thrown.
  addContour(smaller, 1, {{3, 3, 3}});
  EXPECT_THROW(set.copy_ucf(smaller), std::out_of_range);
  EXPECT_EQ(contourRows(smaller, 0, 0)[0].x, 0.0);  // nothing copied

  std::vector<float> values(5, 1.5f);
  set.take_attribute(values);
  ucfmesh moved(std::move(set));
  EXPECT_EQ(moved.levels, 2);
  EXPECT_EQ(moved.attribute[4], 1.5f);
  EXPECT_EQ(set.levels, 0);
  EXPECT_EQ(set.attribute, nullptr);

  ucfmesh withMesh;
  // A single mesh vertex is enough to make the move constructor refuse its source.
  withMesh.createVertex(1);
  EXPECT_THROW(ucfmesh stolen(std::move(withMesh)), std::logic_error);
}

}  // namespace

namespace {

// The attribute follows its points through the builders: a contour added to
// an earlier level takes its values to that place in file order, a lent
// array stays as the caller lent it, and reversing turns each contour's
// values with its points.
TEST(UcfMesh, AttributeValuesStayWithTheirPointsThroughTheBuilders) {
  ucfmesh set;
  const float xs[3] = {0, 1, 2}, zeros[3] = {0, 0, 0};
  set.add_contour(0, 2, xs, zeros, zeros);
  set.add_contour(1, 3, xs, zeros, zeros);
  std::vector<float> lent = {1, 2, 10, 20, 30};
  // The set points straight into the caller's vector, which has room for just these five values:
  // two for level 0, then three for level 1.
  set.attribute = lent.data();
  set.has_attribute = true;

  const float added[3] = {7, 8, 9};
  // The new contour belongs after the first two points in file order, so its values go in at
  // offset 2 and those of level 1 move up from offset 2 to 5.
  set.add_contour(0, 3, xs, zeros, zeros, added);
  // No values are passed for these two points, so they get zeros and the array still has one entry
  // per point.
  set.add_contour(1, 2, xs, zeros, zeros);
  EXPECT_EQ(lent, std::vector<float>({1, 2, 10, 20, 30}));
  ASSERT_EQ(set.total_points, 10);
  EXPECT_EQ(std::vector<float>(set.attribute, set.attribute + 10),
            std::vector<float>({1, 2, 7, 8, 9, 10, 20, 30, 0, 0}));
  EXPECT_EQ(set.attributeOf(1, 0), set.attribute + 5);

  set.reverse_order();
  EXPECT_EQ(std::vector<float>(set.attribute, set.attribute + 10),
            std::vector<float>({2, 1, 9, 8, 7, 30, 20, 10, 0, 0}));
  EXPECT_EQ(lent, std::vector<float>({1, 2, 10, 20, 30}));
}

}  // namespace

}  // namespace ucfMeshTest
