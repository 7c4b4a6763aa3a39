#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "EditFixtures.h"
#include "MeshFixtures.h"
#include "mesh/Solid.h"

namespace sphereGlyphsTest {

using namespace Tessary;
using meshtest::expectSound;

namespace {

TEST(SphereGlyphs, PointSphereFollowsTheCounts) {
  for (bool coloured : {true, false}) {
    Solid mesh;
    meshtest::buildTorus(mesh, 10, 10);  // 100 vertices, 200 faces
    const Point centre(1, -2, 3);
    if (coloured)
      mesh.add_point_sphere(centre, 0.5, 1, 0.5, 0);
    else
      mesh.add_point_sphere(centre, 0.5, -1, -1, -1);
    EXPECT_EQ(mesh.numVertices(), 118);
    EXPECT_EQ(mesh.numFaces(), 232);
    EXPECT_NE(mesh.idFace(201), nullptr);
    EXPECT_NE(mesh.idFace(232), nullptr);
    for (int id = 101; id <= 118; ++id) {
      Vertex* v = mesh.idVertex(id);
      ASSERT_NE(v, nullptr) << id;
      if (id <= 116) {
        EXPECT_NEAR((v->point - centre).norm(), 0.5, 1e-12) << id;
      }
      EXPECT_EQ(v->string, coloured ? "rgb=(1 0.5 0)" : "") << id;
    }
    // Poles at the scaled ring means.
    EXPECT_NEAR(mesh.idVertex(118)->point.z, 3 + 0.5 * std::cos(M_PI / 8), 1e-12);
    EXPECT_EQ(mesh.idVertex(100)->string, "");
    expectSound(mesh);
  }
}

// The arrow runs from base to base + width * direction: a shaft of radius
// 0.05 width with rings at fixed fractions of the length, a head from a rim
// of radius sin(11 pi / 12) / 2 width at fraction 0.7536 to the tip.
TEST(SphereGlyphs, ArrowGeometry) {
  Solid mesh;
  meshtest::buildTorus(mesh, 10, 10);
  const Point direction(1, 2, 2);  // length 3
  const Point base(1, 1, 1);
  const double width = 0.5;
  mesh.add_arrow(direction, base, width, 0, 0, 1);
  EXPECT_EQ(mesh.numVertices(), 138);
  EXPECT_EQ(mesh.numFaces(), 200 + 72);
  const Point axis = direction / 3.0;
  const double length = 3.0 * width;
  auto axial = [&](int id) { return (mesh.idVertex(id)->point - base) * axis / length; };
  auto radial = [&](int id) {
    const Point r = mesh.idVertex(id)->point - base;
    return (r - axis * (r * axis)).norm();
  };
  EXPECT_NEAR(axial(138), 1.0, 1e-12);
  EXPECT_NEAR(radial(138), 0.0, 1e-12);
  EXPECT_NEAR(axial(137), 0.0, 1e-12);
  EXPECT_NEAR(radial(137), 0.0, 1e-12);
  const double fractions[6] = {0.0,
                               (1 - std::cos(M_PI / 4)) / 2,
                               (1 - std::cos(5 * M_PI / 12)) / 2,
                               (1 - std::cos(7 * M_PI / 12)) / 2,
                               (1 - std::cos(9 * M_PI / 12) - 0.2) / 2,
                               (1 - std::cos(9 * M_PI / 12) - 0.2) / 2};
  EXPECT_NEAR(fractions[1], 0.1464, 1e-4);
  EXPECT_NEAR(fractions[4], 0.7536, 1e-4);
  for (int ring = 0; ring < 6; ++ring) {
    const double radius = ring < 5 ? 0.05 * width : std::sin(11 * M_PI / 12) / 2 * width;
    for (int column = 0; column < 6; ++column) {
      const int id = 101 + 6 * ring + column;
      EXPECT_NEAR(axial(id), fractions[ring], 1e-12) << id;
      EXPECT_NEAR(radial(id), radius, 1e-12) << id;
      EXPECT_EQ(mesh.idVertex(id)->string, "rgb=(0 0 1)");
    }
  }
  expectSound(mesh);

  // A zero direction collapses the glyph onto the plane z = base.z.
  Solid flat;
  flat.add_arrow(Point(0, 0, 0), base, width, -1, 0, 0);
  for (AVL::TreeIterator<Vertex> it(flat.vertices); !it.end(); ++it) {
    EXPECT_NEAR(it.value()->point.z, 1.0, 1e-15);
    EXPECT_EQ(it.value()->string, "");
  }
}

// Appending looks only at the appended faces for boundary edges; the result
// must be what labelling the whole mesh after every append gives: the same
// file and the same flags, for glyphs on closed and open meshes and for an
// open piece whose own flags were never set.
TEST(SphereGlyphs, AppendsMatchLabellingTheWholeMeshEachTime) {
  using Append = std::function<void(Solid&, int)>;
  struct Case {
    const char* what;
    std::function<void(Solid&)> start;
    int appends;
    Append append;
  };
  const Append arrow = [](Solid& m, int k) {
    m.add_arrow(Point(0.1 * k, 1.0, -0.5 * k), Point(k, 0.5, 0.25), 0.3, 0.1, 0.5, 0.5);
  };
  const Append ball = [](Solid& m, int k) {
    m.add_point_sphere(Point(k, -k, 0.5), 0.2, 0.17 * k, 0.2, 0.7);
  };
  // A strip of two triangles made without labelling: both its corners are
  // on its boundary but none is flagged.
  const Append strip = [](Solid& m, int k) {
    Solid piece;
    const int base = m.nextVertexId() - 1;
    for (int i = 1; i <= 4; ++i) piece.createVertex(base + i)->point = Point(i, k, i % 2);
    int first[3] = {base + 1, base + 2, base + 3}, second[3] = {base + 2, base + 4, base + 3};
    piece.createFace(first, 2 * k + 1);
    piece.createFace(second, 2 * k + 2);
    m.add(piece);
  };
  const Case cases[] = {
      {"arrows into an empty mesh", [](Solid&) {}, 5, arrow},
      {"balls onto a torus", [](Solid& m) { meshtest::buildTorus(m, 6, 5); }, 4, ball},
      {"arrows onto an open sphere", [](Solid& m) { m.generate_regular_sphere(3, 0, 0); }, 3,
       arrow},
      {"unlabelled strips", [](Solid&) {}, 3, strip},
  };
  for (const Case& c : cases) {
    Solid fast, reference;
    c.start(fast);
    c.start(reference);
    for (int k = 0; k < c.appends; ++k) {
      c.append(fast, k);
      c.append(reference, k);
      reference.labelBoundaryEdges();
    }
    std::ostringstream fastText, referenceText;
    fast.write(fastText);
    reference.write(referenceText);
    EXPECT_EQ(fastText.str(), referenceText.str()) << c.what;
    ASSERT_EQ(fast.numVertices(), reference.numVertices()) << c.what;
    int flagged = 0;
    for (AVL::TreeIterator<Vertex> a(fast.vertices), b(reference.vertices); !a.end(); ++a, ++b) {
      EXPECT_EQ(a.value()->boundary, b.value()->boundary) << c.what << " vertex " << a.value()->id;
      flagged += a.value()->boundary ? 1 : 0;
    }
    // The open cases have flagged ends to compare.
    if (c.appends == 3) {
      EXPECT_GT(flagged, 0) << c.what;
    }
  }
}

}  // namespace

}  // namespace sphereGlyphsTest
