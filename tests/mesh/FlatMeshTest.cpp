/*
 * Compares FlatMesh, which lays a Solid out in arrays indexed by rank, with the mesh it was made
 * from. Vertices and faces are ranked by ascending id, and the per-vertex edges and faces sit in
 * shared arrays, where the row of rank r runs from first[r] up to, but not including, first[r +
 * 1]. The main test takes each mesh in a table and checks ranks, lookups, edge ends and rows
 * against the mesh's own iterators. The others cover partial builds, rim vertices, repeated ids,
 * elements of another mesh and the empty mesh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mesh/FlatMesh.h"
#include "mesh/VertexIterators.h"
#include "support/SmallMeshes.h"

namespace flatMeshTest {

using Tessary::Face;
using Tessary::FlatMesh;
using Tessary::HalfEdge;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// The icosahedron (unit circumradius up to scale), outward faces.
void buildIcosahedron(Solid& mesh) {
  // With the golden ratio t, about 1.618, all twelve points lie at the same distance from the
  // origin, sqrt(1 + t * t), about 1.902, and the edges are equally long.
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Point> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                          {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                          {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<support::Triangle> f = {{1, 12, 6}, {1, 6, 2},  {1, 2, 8},   {1, 8, 11}, {1, 11, 12},
                                      {2, 6, 10}, {6, 12, 5}, {12, 11, 3}, {11, 8, 7}, {8, 2, 9},
                                      {4, 10, 5}, {4, 5, 3},  {4, 3, 7},   {4, 7, 9},  {4, 9, 10},
                                      {5, 10, 6}, {3, 5, 12}, {7, 3, 11},  {9, 7, 8},  {10, 9, 2}};
  // The triangles are oriented before the mesh is built, because the corner order in the list
  // decides which way each face runs.
  support::orientAbout(p, f, Point(0, 0, 0), false);
  support::buildMesh(mesh, p, f);
}

// An octahedron whose vertex and face ids are given (in the octahedron's
// vertex order 1..6 and face order 1..8), so that ids can have gaps, be
// negative, or spread far apart.
void buildOctahedronWithIds(Solid& mesh, const std::vector<int>& vertexIds,
                            const std::vector<int>& faceIds) {
  const int corners[8][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2},
                             {6, 3, 2}, {6, 4, 3}, {6, 5, 4}, {6, 2, 5}};
  // The points are merely distinct and do not form an octahedron in space; they all lie in one
  // plane. Only the connectivity and the ids matter to the tests that use this mesh.
  for (int i = 0; i < 6; ++i) mesh.createVertex(vertexIds[i])->point = Point(i, i * i, -i);
  for (int f = 0; f < 8; ++f) {
    // The corner table counts from 1, hence the - 1. With vertex ids 2, 4, 9, ... the first face
    // (1, 2, 3) becomes 2, 4, 9.
    int c[3] = {vertexIds[corners[f][0] - 1], vertexIds[corners[f][1] - 1],
                vertexIds[corners[f][2] - 1]};
    mesh.createFace(c, faceIds[f]);
  }
  mesh.labelBoundaryEdges();
}

// A fan of three triangles around vertex 1, open at the rim.
void buildOpenFan(Solid& mesh) {
  support::buildMesh(
      mesh, {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), Point(-1, 0, 0), Point(0, -1, 0)},
      {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}});
}

struct Case {
  std::string name;
  std::function<void(Solid&)> build;
  // It is 2 for the closed meshes and 1 for the open ones, and the main test also uses it to tell
  // whether boundary edges are expected. The open fan has 5 - 7 + 3 = 1.
  int euler;  // V - E + F
  // Ids that no vertex has. A face may still have one of them.
  std::vector<int> absentIds;
};

std::vector<Case> cases() {
  return {
      {"tetrahedron", [](Solid& m) { support::buildTetrahedron(m); }, 2, {0, 5, -1}},
      {"icosahedron", buildIcosahedron, 2, {0, 13}},
      {"octahedral sphere", [](Solid& m) { support::buildSphere(m, 2); }, 2, {0}},
      {"hexagon (open)", support::buildHexagon, 1, {0, 8}},
      {"grid (open)", [](Solid& m) { support::buildGrid(m, 3); }, 1, {0, 17}},
      {"open fan", buildOpenFan, 1, {6}},
      {"ids with gaps",
       [](Solid& m) {
         buildOctahedronWithIds(m, {2, 4, 9, 10, 14, 20}, {3, 5, 6, 8, 9, 11, 12, 15});
       },
       2,
       {1, 3, 11, 21}},
      {"negative and far-apart ids",
       [](Solid& m) {
         // The ids are not created in ascending order: vertex -7 comes first but gets rank 1,
         // after -500000. The absent ids -6, 99999 and 2000001 each lie one away from an existing
         // id, so a lookup that returned the nearest vertex would fail.
         buildOctahedronWithIds(m, {-7, 100000, 3, 2000000, -500000, 41},
                                {90000, -3, 7, 123456, 8, 9, -77, 5});
       },
       2,
       {0, -6, 99999, 2000001}},
  };
}

}  // namespace

// Every part against the walks and lookups of the mesh it flattens.
TEST(FlatMesh, MatchesTheMeshWalksAndLookups) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    c.build(mesh);
    // The arrays hold pointers to the mesh's own vertices, edges and faces, so the mesh is
    // declared first and outlives the flat copy.
    const FlatMesh flat(mesh);
    ASSERT_EQ(flat.size(), mesh.numVertices());
    ASSERT_EQ(flat.faceCount(), mesh.numFaces());
    ASSERT_EQ(static_cast<int>(flat.edge.size()), mesh.numEdges());
    EXPECT_EQ(flat.size() - static_cast<int>(flat.edge.size()) + flat.faceCount(), c.euler);

    // Ranks and ids round trip; ranks follow ascending ids.
    for (int r = 0; r < flat.size(); ++r) {
      const Vertex* v = flat.vertex[r];
      if (r > 0) {
        EXPECT_LT(flat.vertex[r - 1]->id, v->id);
      }
      EXPECT_EQ(flat.rankOf(v), r);
      EXPECT_EQ(flat.rankOfId(v->id), r);
      EXPECT_EQ(flat.vertexOfId(v->id), mesh.idVertex(v->id));
    }
    for (int f = 0; f < flat.faceCount(); ++f) {
      const Face* face = flat.face[f];
      if (f > 0) {
        EXPECT_LT(flat.face[f - 1]->id, face->id);
      }
      EXPECT_EQ(flat.faceRankOf(face), f);
      EXPECT_EQ(flat.faceRankOfId(face->id), f);
      EXPECT_EQ(flat.faceOfId(face->id), mesh.idFace(face->id));
      // Corners in creation order: Face's c1, c2, c0.
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(flat.vertex[flat.corner[3 * f + i]], face->cornerVertex((i + 1) % 3));
    }
    for (int id : c.absentIds) {
      EXPECT_EQ(flat.rankOfId(id), -1) << id;
      EXPECT_EQ(flat.vertexOfId(id), nullptr) << id;
      // An id absent among the vertices can belong to a face. In the icosahedron 13 is no vertex
      // but is one of the twenty faces, so the face lookup is checked only where the mesh has no
      // such face.
      if (!mesh.idFace(id)) {
        EXPECT_EQ(flat.faceRankOfId(id), -1) << id;
      }
    }

    // Edge ends, and each edge at both of its ends once.
    long boundaryEdges = 0;
    for (std::size_t i = 0; i < flat.edge.size(); ++i) {
      // Which end is end1 follows the halfedge in slot 0, not the smaller id.
      const HalfEdge* h = flat.edge[i]->halfedge(0);
      EXPECT_EQ(flat.vertex[flat.end1[i]], h->source());
      EXPECT_EQ(flat.vertex[flat.end2[i]], h->target());
      if (flat.edge[i]->boundary()) ++boundaryEdges;
    }
    // The last offset is the total length of the rows. Each edge stands in the rows of both its
    // ends, so a tetrahedron with 6 edges gives 12.
    EXPECT_EQ(flat.edgeFirst.back(), 2 * static_cast<int>(flat.edge.size()));
    // Each face at each of its corners: 3F = sum of the vertices' face counts.
    EXPECT_EQ(flat.faceFirst.back(), 3 * flat.faceCount());
    EXPECT_EQ(boundaryEdges == 0, c.euler == 2);

    // The CSR rows in the iterators' order.
    for (int r = 0; r < flat.size(); ++r) {
      Vertex* v = flat.vertex[r];
      int k = flat.edgeFirst[r];
      // k moves along the row in step with the iterator. The check in the loop stops before k runs
      // into the next vertex's row, and the one after the loop fails if the row holds more than
      // the walk visited.
      for (Tessary::VertexEdgeIterator it(v); !it.end(); ++it, ++k) {
        ASSERT_LT(k, flat.edgeFirst[r + 1]);
        EXPECT_EQ(flat.edge[flat.edgeIndex[k]], it.value());
        EXPECT_EQ(flat.vertex[flat.edgeOther[k]], it.value()->other_vertex(v));
      }
      EXPECT_EQ(k, flat.edgeFirst[r + 1]);
      k = flat.faceFirst[r];
      for (Tessary::VertexFaceIterator it(v); !it.end(); ++it, ++k) {
        ASSERT_LT(k, flat.faceFirst[r + 1]);
        Face* f = it.value();
        EXPECT_EQ(flat.face[flat.faceIndex[k]], f);
        // v -> after -> before runs the way the face's halfedges do.
        const int a = flat.faceAfter[k], b = flat.faceBefore[k];
        const int* cs = &flat.corner[3 * flat.faceIndex[k]];
        // Finds which corner of the face is this vertex. Position 2 is taken without a test, so
        // the next line confirms it. For corners 4, 0, 2 and r = 0, at is 1, the vertex after is 2
        // and the one before is 4.
        const int at = cs[0] == r ? 0 : cs[1] == r ? 1 : 2;
        EXPECT_EQ(cs[at], r);
        EXPECT_EQ(cs[(at + 1) % 3], a);
        EXPECT_EQ(cs[(at + 2) % 3], b);
      }
      EXPECT_EQ(k, flat.faceFirst[r + 1]);
    }
  }
}

TEST(FlatMesh, KeepsTheOrderOfTheWalksAtARimVertex) {
  // A rim vertex of the open fan walks its two faces' edges and the last
  // boundary edge: three edges, two faces.
  Solid fan;
  buildOpenFan(fan);
  const FlatMesh flat(fan);
  // Ids 1 to 5 have ranks 0 to 4, so this is the row of vertex 3, with edges to 2, 1 and 4 and
  // faces 1 and 2. A rim vertex has one more edge than faces. Only the row lengths are checked
  // here.
  EXPECT_EQ(flat.edgeFirst[3] - flat.edgeFirst[2], 3);
  EXPECT_EQ(flat.faceFirst[3] - flat.faceFirst[2], 2);
  // The centre: four edges, three faces.
  EXPECT_EQ(flat.edgeFirst[1] - flat.edgeFirst[0], 4);
  EXPECT_EQ(flat.faceFirst[1] - flat.faceFirst[0], 3);
}

TEST(FlatMesh, BuildsOnlyThePartsAskedFor) {
  Solid mesh;
  support::buildSphere(mesh, 1);
  const FlatMesh full(mesh);
  struct PartsCase {
    unsigned asked, built;
  };
  // Some parts pull in another: edgeIndex holds positions in the edge array and faceIndex
  // positions in the face array, so these arrays are built as well. kVertexFaces needs no face
  // array, since faceAfter and faceBefore hold vertex ranks. The vertex array is there even when
  // nothing is asked for.
  const PartsCase table[] = {
      {0u, 0u},
      {FlatMesh::kEdges, FlatMesh::kEdges},
      {FlatMesh::kVertexEdges, FlatMesh::kEdges | FlatMesh::kVertexEdges},
      {FlatMesh::kFaces, FlatMesh::kFaces},
      {FlatMesh::kVertexFaces, FlatMesh::kVertexFaces},
      {FlatMesh::kVertexFaceIndex, FlatMesh::kVertexFaceIndex | FlatMesh::kFaces},
      {FlatMesh::kConnectivity, FlatMesh::kConnectivity},
  };
  for (const PartsCase& c : table) {
    SCOPED_TRACE(c.asked);
    const FlatMesh flat(mesh, c.asked);
    EXPECT_EQ(flat.parts(), c.built);
    EXPECT_EQ(flat.vertex, full.vertex);
    // A part that was built must equal the one from the full build, and a part that was not must
    // be empty, so nothing is built unannounced. The parameters are auto because the arrays differ
    // in element type.
    auto same = [&](unsigned part, const auto& got, const auto& all) {
      if (c.built & part)
        EXPECT_EQ(got, all);
      else
        EXPECT_TRUE(got.empty());
    };
    same(FlatMesh::kEdges, flat.edge, full.edge);
    same(FlatMesh::kEdges, flat.end1, full.end1);
    same(FlatMesh::kVertexEdges, flat.edgeOther, full.edgeOther);
    same(FlatMesh::kVertexEdges, flat.edgeIndex, full.edgeIndex);
    same(FlatMesh::kFaces, flat.face, full.face);
    same(FlatMesh::kFaces, flat.corner, full.corner);
    same(FlatMesh::kVertexFaces, flat.faceAfter, full.faceAfter);
    same(FlatMesh::kVertexFaces, flat.faceBefore, full.faceBefore);
    same(FlatMesh::kVertexFaceIndex, flat.faceIndex, full.faceIndex);
    // Both face parts index their rows through faceFirst, so either one is enough to have it
    // built.
    if (c.built & (FlatMesh::kVertexFaces | FlatMesh::kVertexFaceIndex))
      EXPECT_EQ(flat.faceFirst, full.faceFirst);
    else
      EXPECT_TRUE(flat.faceFirst.empty());
  }
}

TEST(FlatMesh, TellsElementsApartFromOtherMeshesAndRepeatedIds) {
  Solid mesh, other;
  support::buildTetrahedron(mesh);
  support::buildTetrahedron(other);
  // A second vertex with id 2 (no faces): the tree walks it first.
  Vertex* repeated = mesh.createVertex(2);
  const FlatMesh flat(mesh);
  ASSERT_EQ(flat.size(), 5);
  // Both vertices with id 2 get a rank of their own, 1 and 2, which moves vertex 3 to rank 3. A
  // lookup by pointer tells them apart, while a lookup by id gives the lower rank.
  EXPECT_EQ(flat.vertex[1], repeated);
  EXPECT_EQ(flat.rankOf(repeated), 1);
  EXPECT_EQ(flat.rankOf(flat.vertex[2]), 2);
  EXPECT_EQ(flat.vertex[2]->id, 2);
  EXPECT_EQ(flat.rankOfId(2), 1);
  EXPECT_EQ(flat.rankOfId(3), 3);
  EXPECT_EQ(flat.rankOf(nullptr), -1);
  EXPECT_EQ(flat.faceRankOf(nullptr), -1);
  // The other tetrahedron has the same ids, so the lookup has to compare the element itself and
  // not just its id to return -1.
  for (AVL::TreeIterator<Vertex> it(other.vertices); !it.end(); ++it)
    EXPECT_EQ(flat.rankOf(it.value()), -1);
  for (AVL::TreeIterator<Face> it(other.faces); !it.end(); ++it)
    EXPECT_EQ(flat.faceRankOf(it.value()), -1);
  // The faceless vertex has no edges or faces in the rows.
  EXPECT_EQ(flat.edgeFirst[2] - flat.edgeFirst[1], 0);
  EXPECT_EQ(flat.faceFirst[2] - flat.faceFirst[1], 0);
}

TEST(FlatMesh, OfAnEmptyMeshIsEmpty) {
  Solid mesh;
  const FlatMesh flat(mesh);
  EXPECT_EQ(flat.size(), 0);
  EXPECT_EQ(flat.faceCount(), 0);
  EXPECT_EQ(flat.rankOfId(1), -1);
  EXPECT_EQ(flat.faceRankOfId(1), -1);
  // The offset arrays have one entry more than there are vertices, so with no vertices a single 0
  // remains and back() still gives the total.
  EXPECT_EQ(flat.edgeFirst, std::vector<int>{0});
  EXPECT_EQ(flat.faceFirst, std::vector<int>{0});
}

}  // namespace flatMeshTest
