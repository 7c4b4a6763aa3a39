// Two meshes pair by their ids when they hold the same vertex ids and the
// same faces (each face id with the same corners, whatever corner it starts
// at); an open regular grid pairs with its closed grid only on the side
// allowed to be open. What keeps a pair apart is told with both counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MeshFixtures.h"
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
      if (f.corner[2] == pole) fan.push_back(&f);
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
      {"a face renumbered", tetra, renumbered, OpenGrid::Neither,
       "B has no face 4 of A (each has 4 faces)"},
      {"a face on other corners", tetra, otherCorner, OpenGrid::Neither,
       "face 2 has the corners 1 3 4 in A and 1 2 4 in B"},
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
      {"a face off the poles on other corners", g4, otherBody, OpenGrid::Neither,
       "face " + std::to_string(g4.faces[0].id) + " has the corners " +
           std::to_string(g4.faces[0].corner[0]) + " " + std::to_string(g4.faces[0].corner[1]) +
           " " + std::to_string(g4.faces[0].corner[2]) + " in A and " +
           std::to_string(otherBody.faces[0].corner[0]) + " " +
           std::to_string(otherBody.faces[0].corner[1]) + " " +
           std::to_string(otherBody.faces[0].corner[2]) + " in B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sharedIdsProblem(c.a, "A", c.b, "B", c.open), c.problem);
  }
}

// Counts are written with their digits grouped, as the messages give them.
TEST(SharedIds, CountsAreGrouped) {
  EXPECT_EQ(sharedIdsProblem(gridIds(32, true), "A", gridIds(2, true), "B"),
            "A has 4,098 vertices and B 18");
}

}  // namespace

}  // namespace sharedIdsTest
