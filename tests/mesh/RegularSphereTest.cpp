/*
 * Checks the latitude-longitude sphere that Solid builds for a bandwidth bw: 2 bw rings of 2 bw
 * vertices, numbered ring by ring from the lowest z upward. The early tests pin the static
 * position and face formulas; the later ones run the mesh calls that build on them.
 * generate_regular_sphere makes a band open at both ends and must come first, because
 * close_std_shape and close_boundaries add the two poles to its rim rings. Most expected ids are
 * written out for bandwidth 2, and the larger bandwidths are held to counts and soundness instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"
#include "mesh/VertexIterators.h"

namespace regularSphereTest {

using namespace Tessary;
using meshtest::capturedStdout;
using meshtest::corners;
using meshtest::expectSound;
using meshtest::faceTable;
using Table = std::vector<support::FaceRow>;

namespace {

// A tol of 0 demands exact equality, which the tests use for points that must come out without any
// rounding or must not have moved.
void expectPoint(const Point& got, const Point& want, double tol = 1e-15) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Both ends are inclusive vertex ids, so a ring of four is (1, 4). Each id in the range must
// exist, since the vertex is dereferenced unchecked.
Point meanOf(const Solid& mesh, int first, int last) {
  Point sum;
  for (int id = first; id <= last; ++id) sum += mesh.idVertex(id)->point;
  return sum / (last - first + 1);
}

TEST(RegularSphere, PointsLieOnTheirRingsAndColumns) {
  // point_on_sphere takes a zero-based index, one less than the vertex id in an unshifted mesh.
  // With bandwidth 2 the grid fills 0 to 15, and 16 and 17 are the true poles at z = -1 and z = 1.
  expectPoint(Solid::point_on_sphere(0, 2), Point(std::sin(M_PI / 8), 0, -std::cos(M_PI / 8)));
  expectPoint(Solid::point_on_sphere(16, 2), Point(0, 0, -1), 0);
  expectPoint(Solid::point_on_sphere(17, 2), Point(0, 0, 1), 0);
  for (int bw : {2, 3, 7}) {
    for (int j = 0; j < 2 * bw; ++j) {
      for (int k = 0; k < 2 * bw; ++k) {
        // Rings sit at odd multiples of pi / (4 bw), so none falls on a pole. For bw = 3, j = 1, k
        // = 2 the index is 8, theta is 3 pi / 12 = 45 degrees and phi is 120 degrees, which puts
        // the point at z = -cos(45 degrees).
        const double theta = M_PI * (2 * j + 1) / (4.0 * bw);
        const double phi = M_PI * k / bw;
        expectPoint(Solid::point_on_sphere(2 * bw * j + k, bw),
                    Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                          -std::cos(theta)),
                    1e-14);
      }
    }
  }
}

TEST(RegularSphere, FaceTableOfBandwidthTwo) {
  int a[24], b[24], c[24];
  ASSERT_EQ(Solid::sphere_faces(2, a, b, c), 24);
  // Corners are one-based ids. The diagonal of the quads flips from column to column: 1-6, then
  // 3-6, 3-8 and 1-8. The next ring pair starts with the opposite one, 6-9 where the first pair
  // had 1-6, so the diagonals meet at every second vertex.
  const int want[12][3] = {{1, 2, 6}, {1, 6, 5}, {2, 3, 6}, {3, 7, 6},  {3, 4, 8},  {3, 8, 7},
                           {4, 1, 8}, {1, 5, 8}, {5, 6, 9}, {6, 10, 9}, {6, 7, 11}, {6, 11, 10}};
  for (int f = 0; f < 12; ++f) {
    EXPECT_EQ(a[f], want[f][0]) << f;
    EXPECT_EQ(b[f], want[f][1]) << f;
    EXPECT_EQ(c[f], want[f][2]) << f;
  }
  // The last ring pair is even again.
  EXPECT_EQ((std::vector<int>{a[16], b[16], c[16]}), (std::vector<int>{9, 10, 14}));
  EXPECT_EQ(Solid::sphere_faces(0, a, b, c), 0);
  EXPECT_EQ(Solid::sphere_faces(1, a, b, c), 0);
}

TEST(RegularSphere, OpenSphereOfBandwidthTwo) {
  Solid mesh;
  mesh.generate_regular_sphere(2, 0, 0);
  EXPECT_EQ(mesh.numVertices(), 16);
  EXPECT_EQ(mesh.numFaces(), 24);
  EXPECT_EQ(corners(mesh.idFace(1)), (std::vector<int>{1, 2, 6}));
  // The last face repeats face 8, (1, 5, 8), two rings higher: 8 is added to each corner.
  EXPECT_EQ(corners(mesh.idFace(24)), (std::vector<int>{9, 13, 16}));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    EXPECT_EQ(v->id2, v->id);
    // Only the two rim rings, ids 1 to 4 and 13 to 16, lie on an open edge.
    EXPECT_EQ(v->boundary, v->id <= 4 || v->id >= 13) << v->id;
  }
  expectSound(mesh);
}

TEST(RegularSphere, ClosedPolesOfBandwidthTwo) {
  Solid mesh;
  mesh.generate_regular_sphere(2, 0, 0);
  mesh.close_std_shape(2, 0, 0);
  ASSERT_EQ(mesh.numVertices(), 18);
  ASSERT_EQ(mesh.numFaces(), 32);
  // The added pole is the mean of its rim ring, so it lies in the plane of that ring at z =
  // -cos(pi / 8), not on the unit sphere as point_on_sphere(16, 2) does.
  expectPoint(mesh.idVertex(17)->point, meanOf(mesh, 1, 4));
  expectPoint(mesh.idVertex(18)->point, meanOf(mesh, 13, 16));
  EXPECT_NEAR(mesh.idVertex(17)->point.z, -std::cos(M_PI / 8), 1e-15);
  EXPECT_NEAR(mesh.idVertex(18)->point.z, std::cos(M_PI / 8), 1e-15);
  EXPECT_EQ(mesh.idVertex(17)->id2, 17);
  EXPECT_EQ(mesh.idVertex(18)->id2, 18);
  const Table all = faceTable(mesh);
  // The open sphere has 24 faces, so the rows after them are the two fans. The lower fan runs
  // against the column order and the upper one with it, which turns both outwards.
  const Table poles(all.begin() + 24, all.end());
  EXPECT_EQ(poles, (Table{{25, {17, 2, 1}},
                          {26, {17, 3, 2}},
                          {27, {17, 4, 3}},
                          {28, {17, 1, 4}},
                          {29, {18, 13, 14}},
                          {30, {18, 14, 15}},
                          {31, {18, 15, 16}},
                          {32, {18, 16, 13}}}));
}

TEST(RegularSphere, OffsetsShiftEveryId) {
  Solid mesh;
  mesh.generate_regular_sphere(2, 100, 50);
  mesh.close_std_shape(2, 100, 50);
  const std::vector<int> ids = meshtest::treeIds(mesh.vertices);
  ASSERT_EQ(ids.size(), 18u);
  EXPECT_EQ(ids.front(), 101);
  EXPECT_EQ(ids.back(), 118);
  const std::vector<int> faces = meshtest::treeIds(mesh.faces);
  ASSERT_EQ(faces.size(), 32u);
  EXPECT_EQ(faces.front(), 51);
  EXPECT_EQ(faces.back(), 82);
  // Face 75 is 50 + 25, the first pole face, and its corners are (17, 2, 1) with 100 added to
  // each.
  EXPECT_EQ(corners(mesh.idFace(75)), (std::vector<int>{117, 102, 101}));
  expectSound(mesh);
}

// For every bandwidth from 2 to 64 the closed sphere is a sound closed
// surface: each directed edge once, every face turned outwards, no boundary
// flag left, and every walk around a rim vertex comes to its end.
TEST(RegularSphere, ClosedSphereIsSoundForEveryBandwidth) {
  for (int bw = 2; bw <= 64; ++bw) {
    SCOPED_TRACE(bw);
    Solid mesh;
    mesh.generate_regular_sphere(bw, 0, 0);
    mesh.close_std_shape(bw, 0, 0);
    const int n = 2 * bw;
    ASSERT_EQ(mesh.numVertices(), n * n + 2);
    ASSERT_EQ(mesh.numFaces(), 2 * n * n);
    // The band has 2 n (n - 1) faces and the two fans add 2 n, giving 2 n^2. With 3 n^2 edges, V -
    // E + F is 2, as a closed sphere needs.
    ASSERT_EQ(mesh.numEdges(), 3 * n * n);
    std::string report;
    ASSERT_TRUE(meshIsSound(mesh, &report)) << report;
    ASSERT_TRUE(meshtest::isClosed(mesh));
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      const Face* f = it.value();
      const HalfEdge* h = f->halfedge();
      const Point centroid =
          (h->target()->point + h->next()->target()->point + h->prev()->target()->point) / 3.0;
      // The origin lies inside the sphere, so a face is turned outwards when its cross product has
      // a positive dot product with its centroid.
      ASSERT_GT(meshtest::faceCross(f) * centroid, 0.0) << "face " << f->id;
    }
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      ASSERT_FALSE(it.value()->boundary) << it.value()->id;

    // The first and last vertex of each rim ring, where the columns wrap round, and then the two
    // poles.
    const int probes[] = {1, n, n * (n - 1) + 1, n * n, n * n + 1, n * n + 2};
    std::map<int, int> incidentFaces;
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      for (int c : corners(it.value())) ++incidentFaces[c];
    }
    for (int id : probes) {
      Vertex* v = mesh.idVertex(id);
      int edgesAround = 0, facesAround = 0, neighbours = 0, outs = 0, ins = 0;
      // A pole has n faces, the most of the probed vertices, so a walk that never ended would stop
      // at 4 n and fail the count below instead of hanging the test.
      const int cap = 4 * n;
      for (VertexEdgeIterator w(v); !w.end() && edgesAround < cap; ++w) ++edgesAround;
      for (VertexFaceIterator w(v); !w.end() && facesAround < cap; ++w) ++facesAround;
      for (VertexVertexIterator w(v); !w.end() && neighbours < cap; ++w) ++neighbours;
      for (VertexOutHalfedgeIterator w(&mesh, v); !w.end() && outs < cap; ++w) ++outs;
      for (VertexInHalfedgeIterator w(&mesh, v); !w.end() && ins < cap; ++w) ++ins;
      // The face count comes from the corner lists, independently of the iterators. Around an
      // interior vertex the faces, edges, neighbours and halfedges each way are equally many.
      const int incident = incidentFaces[id];
      EXPECT_EQ(facesAround, incident) << id;
      EXPECT_EQ(edgesAround, incident) << id;
      EXPECT_EQ(neighbours, incident) << id;
      EXPECT_EQ(outs, incident) << id;
      EXPECT_EQ(ins, incident) << id;
    }
  }
}

TEST(RegularSphere, ResetPolesMovesOnlyThePoles) {
  Solid mesh;
  mesh.generate_regular_sphere(3, 0, 0);
  mesh.close_std_shape(3, 0, 0);
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    // Each grid vertex is scaled by its own factor, from 1.01 to 1.36, so the ring means move and
    // poles left in their old places would be noticed.
    if (v->id <= 36) v->point = v->point * (1.0 + 0.01 * v->id);
  }
  const Point lastGrid = mesh.idVertex(36)->point;
  mesh.reset_regular_poles(3);
  expectPoint(mesh.idVertex(37)->point, meanOf(mesh, 1, 6));
  expectPoint(mesh.idVertex(38)->point, meanOf(mesh, 31, 36));
  expectPoint(mesh.idVertex(36)->point, lastGrid, 0);
}

TEST(RegularSphere, BandwidthBelowTwoIsRefused) {
  for (int bw : {1, 0, -3}) {
    Solid mesh;
    const std::string out = capturedStdout([&] { mesh.generate_regular_sphere(bw, 0, 0); });
    EXPECT_EQ(out, "generate_regular_sphere: bandwidth " + std::to_string(bw) + " is below 2\n");
    EXPECT_EQ(mesh.numVertices(), 0);
    EXPECT_EQ(mesh.numFaces(), 0);
  }
  Solid mesh;
  mesh.generate_regular_sphere(2, 0, 0);
  // The refusal must leave the existing 16 vertices as they are, with no pole added.
  EXPECT_EQ(capturedStdout([&] { mesh.close_std_shape(1, 0, 0); }),
            "close_std_shape: bandwidth 1 is below 2\n");
  EXPECT_EQ(mesh.numVertices(), 16);
  // A closed sphere needs the open one first.
  Solid empty;
  EXPECT_EQ(capturedStdout([&] { empty.close_std_shape(2, 0, 0); }),
            "close_std_shape: vertex 1 of the regular sphere is missing\n");
  EXPECT_EQ(empty.numVertices(), 0);
}

// close_boundaries closes the open sphere with the same poles and faces as
// close_std_shape, printing its progress.
TEST(RegularSphere, CloseBoundariesOnTheOpenSphere) {
  Solid mesh;
  mesh.generate_regular_sphere(2, 0, 0);
  const std::string out = capturedStdout([&] { mesh.close_boundaries(false); });
  // N is 5 for a loop of 4 edges because the start vertex is counted again at the end, as the
  // equal first and last ids show.
  EXPECT_EQ(out,
            "boundary found\n2\n1\nboundary found, N = 5\n first id = 2, last id  = 2\n"
            "boundary 1 has 4 edges\n"
            "boundary found\n16\n13\nboundary found, N = 5\n first id = 16, last id  = 16\n"
            "boundary 2 has 4 edges\n");
  const Table all = faceTable(mesh);
  const Table poles(all.begin() + 24, all.end());
  // The pole comes last in each row here and first in close_std_shape's. (2, 1, 17) is (17, 2, 1)
  // rotated, so the winding agrees, though the lower fan is numbered in another order.
  EXPECT_EQ(poles, (Table{{25, {2, 1, 17}},
                          {26, {1, 4, 17}},
                          {27, {4, 3, 17}},
                          {28, {3, 2, 17}},
                          {29, {16, 13, 18}},
                          {30, {13, 14, 18}},
                          {31, {14, 15, 18}},
                          {32, {15, 16, 18}}}));
  Solid reference;
  reference.generate_regular_sphere(2, 0, 0);
  reference.close_std_shape(2, 0, 0);
  for (int id : {17, 18}) expectPoint(mesh.idVertex(id)->point, reference.idVertex(id)->point);
  expectSound(mesh);
  EXPECT_TRUE(meshtest::isClosed(mesh));

  // Larger bandwidths: two loops of 2 bw vertices, poles 4 bw^2 + 1 and + 2.
  for (int bw : {3, 8}) {
    Solid sphere;
    sphere.generate_regular_sphere(bw, 0, 0);
    const std::string text = capturedStdout([&] { sphere.close_boundaries(false); });
    const std::string edges = " has " + std::to_string(2 * bw) + " edges\n";
    EXPECT_NE(text.find("boundary 1" + edges), std::string::npos) << text;
    EXPECT_NE(text.find("boundary 2" + edges), std::string::npos) << text;
    EXPECT_EQ(sphere.numVertices(), 4 * bw * bw + 2);
    // The open band has 4 bw (2 bw - 1) faces, so this is the first face of the first fan, and its
    // third halfedge ends at the pole. For bw = 3 that is face 61 and vertex 37; the last face,
    // 72, ends at vertex 38.
    EXPECT_EQ(sphere.idFace(4 * bw * (2 * bw - 1) + 1)->halfedge()->next()->next()->target()->id,
              4 * bw * bw + 1);
    EXPECT_EQ(sphere.idFace(8 * bw * bw)->halfedge()->next()->next()->target()->id,
              4 * bw * bw + 2);
    expectSound(sphere);
  }
}

}  // namespace

}  // namespace regularSphereTest
