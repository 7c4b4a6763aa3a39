// Two meshes pair by their ids when they hold the same vertex ids and the
// same faces as triangles of corners in their turning order (whatever
// corner a face starts at, whatever its id and place), and the second then
// takes the first's numbering; an open regular grid pairs with its closed
// grid only on the side allowed to be open. What keeps a pair apart is told
// with both counts, or the first face that differs.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "mesh/MeshCheck.h"
#include "mesh/SharedIds.h"
#include "mesh/Solid.h"

namespace sharedIdsTest {

using namespace Tessary;

namespace {

MeshIds gridIds(int bw, bool closed) {
  Solid grid;
  grid.generate_regular_sphere(bw, 0, 0);
  if (closed) grid.close_std_shape(bw, 0, 0);
  return meshIds(grid);
}

MeshIds tetraIds(std::initializer_list<support::NumberedFace> faces) {
  Solid mesh;
  support::build(mesh, 4, faces);
  return meshIds(mesh);
}

TEST(SharedIds, MeshesPairOnlyWithTheirOwnIdsAndFaces) {
  const MeshIds tetra = tetraIds({{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 2}, {4, 2, 4, 3}});
  // The same faces, each started at another corner.
  const MeshIds turned = tetraIds({{1, 2, 3, 1}, {2, 4, 1, 3}, {3, 1, 4, 2}, {4, 3, 2, 4}});
  // Face 4 numbered 5.
  const MeshIds renumbered = tetraIds({{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 2}, {5, 2, 4, 3}});
  // The faces listed in another order, numbered 1 to 4 in it, each started
  // at another corner.
  const MeshIds reordered = tetraIds({{1, 4, 3, 2}, {2, 3, 1, 2}, {3, 4, 2, 1}, {4, 4, 1, 3}});
  // Face 3 turned over (its corners 1 4 2 as 1 2 4): the tetrahedron's side
  // faces no longer turn one way.
  const MeshIds turnedOver = tetraIds({{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 2, 4}, {4, 2, 4, 3}});
  // Every face turned over, the faces listed backwards: the tetrahedron
  // facing inward; and all of them but face 4.
  const MeshIds inward = tetraIds({{1, 2, 3, 4}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 1, 3, 2}});
  const MeshIds inwardButOne = tetraIds({{1, 1, 3, 2}, {2, 1, 4, 3}, {3, 1, 2, 4}, {4, 2, 4, 3}});
  MeshIds moved = tetra;  // vertex 4 numbered 7
  moved.vertices.back() = 7;
  MeshIds otherCorner = tetra;  // face 2 on corners 1 2 4
  otherCorner.faces[1].corner[1] = 2;
  otherCorner.faces[1].corner[2] = 4;
  MeshIds threeFaces = tetra;
  threeFaces.faces.pop_back();
  const MeshIds g2 = gridIds(2, true), g4 = gridIds(4, true);
  const MeshIds o2 = gridIds(2, false), o4 = gridIds(4, false);
  // The closed grid with its pole fans drawn from another corner: each face
  // about a pole takes the corners of the next one of its fan. And with a
  // face off the poles on other corners.
  MeshIds otherFans = g4;
  for (const int pole : {65, 66}) {
    std::vector<MeshIds::FaceCorners*> fan;
    for (MeshIds::FaceCorners& f : otherFans.faces)
      if (std::find(f.corner, f.corner + 3, pole) != f.corner + 3) fan.push_back(&f);
    ASSERT_EQ(fan.size(), 8u);  // one a sample of the ring next to the pole
    const MeshIds::FaceCorners first = *fan.front();
    for (std::size_t k = 0; k + 1 < fan.size(); ++k)
      std::copy(fan[k + 1]->corner, fan[k + 1]->corner + 3, fan[k]->corner);
    std::copy(first.corner, first.corner + 3, fan.back()->corner);
  }
  MeshIds otherBody = otherFans;
  otherBody.faces[0].corner[0] = otherBody.faces[0].corner[0] == 1 ? 9 : 1;

  struct Case {
    const char* what;
    const MeshIds& a;
    const MeshIds& b;
    OpenGrid open;
    std::string problem;  // "" when they pair
  };
  const std::vector<Case> cases = {
      {"itself", tetra, tetra, OpenGrid::Neither, ""},
      {"faces started at other corners", tetra, turned, OpenGrid::Neither, ""},
      {"a closed grid and itself", g4, g4, OpenGrid::Neither, ""},
      // One set of ids within the other is no pair, either way round.
      {"a smaller grid", g2, g4, OpenGrid::Neither, "A has 18 vertices and B 66"},
      {"a larger grid", g4, g2, OpenGrid::Either, "A has 66 vertices and B 18"},
      {"a tetrahedron's ids in a grid", tetra, g2, OpenGrid::First, "A has 4 vertices and B 18"},
      {"a vertex renumbered", tetra, moved, OpenGrid::Neither,
       "B has no vertex 4 of A (each has 4 vertices)"},
      {"a face fewer", tetra, threeFaces, OpenGrid::Neither, "A has 4 faces and B 3"},
      {"a face renumbered", tetra, renumbered, OpenGrid::Neither, ""},
      {"faces reordered and renumbered", tetra, reordered, OpenGrid::Neither, ""},
      {"a face on other corners", tetra, otherCorner, OpenGrid::Neither,
       "B has no face on the corners 1 3 4, face 2 of A (each has 4 faces)"},
      {"a face turned over", tetra, turnedOver, OpenGrid::Neither,
       "B has the corners 1 4 2 of face 3 of A turned the other way, on its face 3 (1 2 4) "
       "(each has 4 faces)"},
      {"every face turned over", tetra, inward, OpenGrid::Neither, ""},
      {"every face turned over but one", tetra, inwardButOne, OpenGrid::Neither,
       "B has the corners 2 4 3 of face 4 of A in the same turning order, on its face 4 (2 4 3), "
       "where its other faces are turned the other way (each has 4 faces)"},
      // An open grid beside its closed grid, where the open side may be.
      {"the open grid first", o4, g4, OpenGrid::First, ""},
      {"the open grid second", g4, o4, OpenGrid::Second, ""},
      {"the open grid either side", g2, o2, OpenGrid::Either, ""},
      {"the open grid where it may not be", o4, g4, OpenGrid::Second, "A has 64 vertices and B 66"},
      {"the open grid where none may be", g4, o4, OpenGrid::Neither, "A has 66 vertices and B 64"},
      {"the open grid of another bandwidth", o2, g4, OpenGrid::First, "A has 16 vertices and B 66"},
      // Two closed grids whose pole fans are drawn otherwise, either side;
      // the faces off the poles still count.
      {"pole fans drawn otherwise", g4, otherFans, OpenGrid::Neither, ""},
      {"pole fans drawn otherwise, second", otherFans, g4, OpenGrid::Neither, ""},
      // Told as the first face of A whose triangle B lacks.
      {"a face off the poles on other corners", g4, otherBody, OpenGrid::Neither,
       "B has no face on the corners " + std::to_string(g4.faces[0].corner[0]) + " " +
           std::to_string(g4.faces[0].corner[1]) + " " + std::to_string(g4.faces[0].corner[2]) +
           ", face " + std::to_string(g4.faces[0].id) + " of A (each has 128 faces)"},
      // An open grid beside its closed grid is compared off the poles by id.
      {"a face off the poles on other corners beside the open grid", otherBody, o4,
       OpenGrid::Second,
       "face " + std::to_string(g4.faces[0].id) + " has the corners " +
           std::to_string(otherBody.faces[0].corner[0]) + " " +
           std::to_string(otherBody.faces[0].corner[1]) + " " +
           std::to_string(otherBody.faces[0].corner[2]) + " in A and " +
           std::to_string(g4.faces[0].corner[0]) + " " + std::to_string(g4.faces[0].corner[1]) +
           " " + std::to_string(g4.faces[0].corner[2]) + " in B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sharedIdsProblem(c.a, "A", c.b, "B", c.open), c.problem);
  }
}

// What a mesh's structure is made of, beyond its ids: where each vertex's
// walks start (the face of the halfedge it keeps) and each edge's halfedges
// (by face), with every string.
struct Structure {
  std::vector<int> vertexFaces;
  std::vector<std::string> vertexStrings, edges, faces;
  bool operator==(const Structure& o) const {
    return vertexFaces == o.vertexFaces && vertexStrings == o.vertexStrings && edges == o.edges &&
           faces == o.faces;
  }
};

std::ostream& operator<<(std::ostream& out, const Structure& s) {
  for (const std::string& e : s.edges) out << e << "; ";
  for (const std::string& f : s.faces) out << f << "; ";
  return out;
}

Structure structureOf(const Solid& mesh) {
  Structure s;
  s.vertexFaces = meshIds(mesh).vertexFaces;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    s.vertexStrings.push_back(it.value()->string.str() +
                              (it.value()->boundary ? " (boundary)" : ""));
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    const Edge* e = it.value();
    std::string text = std::to_string(e->vertex(0)) + "-" + std::to_string(e->vertex(1)) + " " +
                       e->string.str() + " faces";
    for (int slot = 0; slot < 2; ++slot)
      text += " " + (e->halfedge(slot) ? std::to_string(e->halfedge(slot)->face()->id) : "-");
    s.edges.push_back(text);
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    std::string text = std::to_string(f->id) + " " + f->string.str() + ":";
    const HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next())
      text += " " + std::to_string(h->target()->id) + " " + h->string.str();
    s.faces.push_back(text);
  }
  return s;
}

// A mesh with the model's faces as another tool writes them takes the
// model's numbering whole: the same face ids on the same first corners, each
// vertex's walks starting at the face where the model's start (which the
// model's order of faces decides, not their ids), each edge's halfedges in
// the same slots; the strings of faces and corners go with their triangles,
// those of vertices and edges stay.
TEST(SharedIds, TheSecondMeshTakesTheModelsNumberingWhole) {
  using Faces = std::vector<support::NumberedFace>;
  struct Case {
    const char* what;
    int vertices;
    Faces model;  // in the order made
  };
  const std::vector<Case> cases = {
      {"a closed octahedron, its faces made out of id order",
       6,
       {{5, 6, 3, 2},
        {2, 1, 3, 4},
        {8, 6, 2, 5},
        {1, 1, 2, 3},
        {7, 6, 5, 4},
        {3, 1, 4, 5},
        {6, 6, 4, 3},
        {4, 1, 5, 2}}},
      {"an open hexagon, ids with gaps",
       7,
       {{10, 7, 1, 2}, {30, 7, 3, 4}, {20, 7, 2, 3}, {60, 7, 6, 1}, {40, 7, 4, 5}, {50, 7, 5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Solid model;
    for (int i = 1; i <= c.vertices; ++i) model.createVertex(i)->point = Point(i, i * i, 1);
    for (const support::NumberedFace& f : c.model) {
      int corners[3] = {f.a, f.b, f.c};
      model.createFace(corners, f.id);
    }
    model.labelBoundaryEdges();
    // The same triangles listed backwards, numbered from 101, each started
    // at another corner; strings on every element, a face's and its
    // corners' naming its triangle.
    Solid other;
    for (int i = 1; i <= c.vertices; ++i) {
      Vertex* v = other.createVertex(i);
      v->point = Point(-i, 2.0 * i, 3);
      v->string = "v" + std::to_string(i);
    }
    int id = 101;
    for (auto f = c.model.rbegin(); f != c.model.rend(); ++f, ++id) {
      const int turn = id % 3;
      const int abc[3] = {f->a, f->b, f->c};
      int corners[3] = {abc[turn], abc[(turn + 1) % 3], abc[(turn + 2) % 3]};
      Face* g = other.createFace(corners, id);
      g->string = "f" + std::to_string(f->id);
      HalfEdge* h = g->halfedge();
      for (int i = 0; i < 3; ++i, h = h->next())
        h->string = "c" + std::to_string(f->id) + "." + std::to_string(h->target()->id);
    }
    other.labelBoundaryEdges();
    for (AVL::TreeIterator<Edge> it(other.edges); !it.end(); ++it)
      it.value()->string = "e" + std::to_string(it.value()->vertex(1));
    const MeshIds modelIds = meshIds(model);
    ASSERT_TRUE(sameFaces(modelIds, meshIds(other)));
    ASSERT_FALSE(sameNumbering(modelIds, meshIds(other)));

    // What the model's structure is with the other's strings.
    for (AVL::TreeIterator<Vertex> it(model.vertices); !it.end(); ++it)
      it.value()->string = "v" + std::to_string(it.value()->id);
    for (AVL::TreeIterator<Edge> it(model.edges); !it.end(); ++it)
      it.value()->string = "e" + std::to_string(it.value()->vertex(1));
    for (AVL::TreeIterator<Face> it(model.faces); !it.end(); ++it) {
      Face* f = it.value();
      f->string = "f" + std::to_string(f->id);
      HalfEdge* h = f->halfedge();
      for (int i = 0; i < 3; ++i, h = h->next())
        h->string = "c" + std::to_string(f->id) + "." + std::to_string(h->target()->id);
    }

    EXPECT_TRUE(numberLike(other, modelIds));
    EXPECT_TRUE(sameNumbering(meshIds(other), modelIds));
    EXPECT_EQ(structureOf(other), structureOf(model));
    std::string report;
    EXPECT_TRUE(meshIsSound(other, &report)) << report;
    const Point first = AVL::TreeIterator<Vertex>(other.vertices).value()->point;
    EXPECT_EQ(std::vector<double>({first.x, first.y, first.z}),
              std::vector<double>({-1.0, 2.0, 3.0}));  // positions stay
    // Numbered alike now: nothing more to do.
    EXPECT_FALSE(numberLike(other, modelIds));
  }
}

// A mesh facing the other way takes the model's ids and first corners and
// keeps its side: each face is the model's turned over from its first corner.
TEST(SharedIds, AMeshFacingTheOtherWayKeepsItsSide) {
  Solid model, inward;
  support::buildOctahedron(model);
  support::build(inward, 6,
                 {{1, 5, 2, 6},
                  {2, 3, 4, 6},
                  {3, 2, 3, 6},
                  {4, 4, 5, 6},
                  {5, 4, 1, 5},
                  {6, 5, 1, 2},
                  {7, 3, 1, 4},
                  {8, 2, 1, 3}});
  const MeshIds modelIds = meshIds(model);
  EXPECT_TRUE(numberLike(inward, modelIds));
  const MeshIds now = meshIds(inward);
  ASSERT_EQ(now.faces.size(), modelIds.faces.size());
  for (std::size_t k = 0; k < now.faces.size(); ++k) {
    const int* m = modelIds.faces[k].corner;
    EXPECT_EQ(now.faces[k].id, modelIds.faces[k].id);
    EXPECT_EQ(std::vector<int>(now.faces[k].corner, now.faces[k].corner + 3),
              std::vector<int>({m[0], m[2], m[1]}));
  }
  EXPECT_EQ(now.vertexFaces, modelIds.vertexFaces);
  std::string report;
  EXPECT_TRUE(meshIsSound(inward, &report)) << report;
  EXPECT_TRUE(sameNumbering(modelIds, now));
}

// A mesh whose faces are not the model's keeps its own numbering.
TEST(SharedIds, OtherFacesKeepTheirNumbering) {
  const MeshIds tetra = tetraIds({{1, 1, 2, 3}, {2, 1, 3, 4}, {3, 1, 4, 2}, {4, 2, 4, 3}});
  Solid turnedOver;
  support::build(turnedOver, 4, {{7, 1, 2, 3}, {8, 1, 3, 4}, {9, 1, 2, 4}, {6, 2, 4, 3}});
  const MeshIds before = meshIds(turnedOver);
  EXPECT_FALSE(numberLike(turnedOver, tetra));
  EXPECT_TRUE(sameNumbering(meshIds(turnedOver), before));
}

// Counts are written with their digits grouped, as the messages give them.
TEST(SharedIds, CountsAreGrouped) {
  EXPECT_EQ(sharedIdsProblem(gridIds(32, true), "A", gridIds(2, true), "B"),
            "A has 4,098 vertices and B 18");
}

}  // namespace

}  // namespace sharedIdsTest
