/*
 * Checks how per-vertex data moves between arrays, the "key=(value)" items of a vertex's trait
 * string, and the mesh itself. Scalars, vectors and colours are written to and parsed from that
 * string, so values that pass through it are limited by its printed digits. The mesh-wide calls
 * take arrays whose entries follow the vertex order, which the tests make visible by using ids 2,
 * 4, 6 that differ from the array index. Colour ramps, textures, rotations and the arcsine warp
 * are compared with exact strings or with points worked out by hand or by Point itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "GeometryFixtures.h"
#include "MeshFixtures.h"
#include "core/BitMap.h"
#include "mesh/Solid.h"

namespace attributesTest {

using namespace Tessary;
using geomtest::buildMesh;
using geomtest::expectNear;

namespace {

// n vertices with ids 2, 4, 6, ... (array index i is the vertex 2i + 2).
void buildVertices(Solid& mesh, int n) {
  for (int i = 0; i < n; ++i) mesh.createVertex(2 * i + 2)->point = Point(i, 0, 0);
  // Gives the vertices the numbers 1 to n in id2, which warp_sphere_arcsin needs to find their
  // array entries. It has to follow the last createVertex.
  mesh.reset_id2s();
}

// Copies the strings in tree order, so entry i belongs to vertex 2i + 2 of a mesh from
// buildVertices.
std::vector<std::string> strings(const Solid& mesh) {
  std::vector<std::string> out;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    out.push_back(it.value()->string);
  return out;
}

// A new key goes in front of the existing items. 1234567 is written as 1.23457e+06 and reads back
// as 1234570, so the expected float is parsed from the text and not taken from the value.
TEST(VertexAttributes, ScalarRoundTripsThroughTheTraitString) {
  struct Case {
    double value;
    const char* text;
  };
  // Six significant digits: values with no more come back as the same float.
  const Case cases[] = {{0.1, "0.1"}, {-3.25, "-3.25"},    {123456, "123456"},      {1e-7, "1e-07"},
                        {0, "0"},     {2.5e12, "2.5e+12"}, {1234567, "1.23457e+06"}};
  for (const Case& c : cases) {
    Vertex v(1);
    v.string = "rgb=(1 0 0)";
    v.set_scalar_attribute(c.value, "thk");
    EXPECT_EQ(v.string, std::string("thk=(") + c.text + ") rgb=(1 0 0)");
    float got = -99;
    ASSERT_TRUE(v.get_scalar_attribute(&got, "thk"));
    float want;
    std::sscanf(c.text, "%g", &want);
    EXPECT_EQ(got, want) << c.text;
  }
}

TEST(VertexAttributes, ScalarReadFailsWithoutANumber) {
  Vertex v(1);
  float out = 7;
  EXPECT_FALSE(v.get_scalar_attribute(&out, "thk"));
  v.string = "thk=(abc) rgb=(1 2 3)";
  EXPECT_FALSE(v.get_scalar_attribute(&out, "thk"));
  v.string = "thk=( )";
  EXPECT_FALSE(v.get_scalar_attribute(&out, "thk"));
  // The three failed reads above left the preset 7 alone, so a caller can keep a default in the
  // output variable.
  EXPECT_EQ(out, 7);
  v.string = "thk=(2.5 8)";
  EXPECT_TRUE(v.get_scalar_attribute(&out, "thk"));
  EXPECT_EQ(out, 2.5f);
  // A key that is only the tail of another key is absent.
  v.string = "xthk=(4)";
  EXPECT_FALSE(v.get_scalar_attribute(&out, "thk"));
}

// Two numbers are enough: "(0.5 -1)" succeeds and sets z to 0, not to the 9 already in out. A
// missing key or a value without numbers returns false and leaves the point as it was.
TEST(VertexAttributes, VectorRead) {
  struct Case {
    const char* string;
    bool ok;
    Point want;
  };
  const Case cases[] = {
      {"conformal=(0.5 -1 2e3)", true, {0.5, -1, 2000}},
      {"conformal=(0.5 -1)", true, {0.5, -1, 0}},
      {"conformal=(x y z)", false, {9, 9, 9}},
      {"rgb=(1 1 1)", false, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    Vertex v(1);
    v.string = c.string;
    Point out(9, 9, 9);
    EXPECT_EQ(v.get_vector_attribute(&out, "conformal"), c.ok) << c.string;
    expectNear(out, c.want);
  }
}

// An existing rgb item is rewritten where it stands, between its neighbours; a string without one
// gains it.
TEST(VertexAttributes, ColourKeepsOtherItems) {
  Vertex v(1);
  v.string = "u_text=(0.5) rgb=(0 0 0) normal=(0 0 1)";
  v.color_vertex(1, 0.25, 1.0 / 3);
  EXPECT_EQ(v.string, "u_text=(0.5) rgb=(1 0.25 0.333333) normal=(0 0 1)");
  Vertex w(2);
  w.color_vertex(0, 1, 0);
  EXPECT_EQ(w.string, "rgb=(0 1 0)");
}

// phi lies in [0, 2pi): for (0, -1, 0) the angle -pi/2 is returned as 3pi/2. theta is measured
// from +z whatever the length, so (1, 1, sqrt 2), of length 2, gives acos(sqrt 2 / 2) = pi/4. The
// origin has no direction and gives 0 for both.
TEST(VertexAttributes, SphericalAngles) {
  struct Case {
    Point p;
    double phi, theta;
  };
  const Case cases[] = {{{0, -1, 0}, 3 * M_PI / 2, M_PI / 2},
                        {{0, 0, -2}, 0, M_PI},
                        {{0, 0, 0}, 0, 0},
                        {{1, 1, std::sqrt(2.0)}, M_PI / 4, M_PI / 4},
                        {{-1, 0, 0}, M_PI, M_PI / 2}};
  for (const Case& c : cases) {
    Vertex v(1);
    v.point = c.p;
    EXPECT_NEAR(v.phi(), c.phi, 1e-12) << c.p;
    EXPECT_NEAR(v.theta(), c.theta, 1e-12) << c.p;
  }
}

TEST(SolidAttributes, ScalarArraysFollowTheVertexOrder) {
  Solid mesh;
  buildVertices(mesh, 4);
  mesh.idVertex(2)->string = "thk=(1.5)";
  mesh.idVertex(6)->string = "thk=(-2) rgb=(1 0 0)";
  mesh.idVertex(8)->string = "thk=(n/a)";
  float out[4] = {9, 9, 9, 9};
  // Vertex 4 has no thk and vertex 8 has one without a number; both take the default 0.25 in place
  // of the preset 9.
  mesh.get_scalar_attribute(out, "thk", 0.25);
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(out[1], 0.25f);
  EXPECT_EQ(out[2], -2.0f);
  EXPECT_EQ(out[3], 0.25f);  // not a number: the default

  Point vec[4];
  mesh.idVertex(4)->string = "dir=(1 2 3)";
  mesh.get_vector_attribute(vec, "dir", Point(0, 0, -1));
  expectNear(vec[0], Point(0, 0, -1));
  expectNear(vec[1], Point(1, 2, 3));
}

TEST(SolidAttributes, SetThenGetAndThroughAMeshFile) {
  Solid mesh;
  buildMesh(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {2, 4, 3}});
  // None of these needs more than six significant digits, so the text gives back the same floats
  // and the comparisons can be exact.
  const float values[4] = {0.5f, -1.25f, 3e-5f, 42};
  mesh.set_scalar_attribute(values, "pval");
  mesh.idVertex(2)->color_vertex(1, 0, 0);

  float back[4];
  mesh.get_scalar_attribute(back, "pval", -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], values[i]) << i;

  std::stringstream file;
  mesh.write(file);
  Solid again;
  ASSERT_TRUE(again.read(file));
  float reread[4] = {0, 0, 0, 0};
  again.get_scalar_attribute(reread, "pval", -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reread[i], values[i]) << i;
  EXPECT_EQ(Trait::getTraitValue(again.idVertex(2)->string, "rgb"), "1 0 0");
}

// The ramp runs from red through green at the middle to blue, and swap exchanges the ends. In the
// range 1 to 3, 1.5 is 0.5 / 2 = 0.25 of the way, halfway from red to green: (0.5, 0.5, 0). Values
// outside take the end colours. The ramp replaces the whole string, so the u_text and normal items
// set below disappear.
TEST(SolidColouring, RampOverAGivenRange) {
  const float input[7] = {1, 1.5, 2, 2.5, 3, 4, 0};
  const char* plain[7] = {"rgb=(1.000000 0.000000 0.000000)", "rgb=(0.500000 0.500000 0.000000)",
                          "rgb=(0.000000 1.000000 0.000000)", "rgb=(0.000000 0.500000 0.500000)",
                          "rgb=(0.000000 0.000000 1.000000)", "rgb=(0.000000 0.000000 1.000000)",
                          "rgb=(1.000000 0.000000 0.000000)"};
  const char* swapped[7] = {"rgb=(0.000000 0.000000 1.000000)", "rgb=(0.000000 0.500000 0.500000)",
                            "rgb=(0.000000 1.000000 0.000000)", "rgb=(0.500000 0.500000 0.000000)",
                            "rgb=(1.000000 0.000000 0.000000)", "rgb=(1.000000 0.000000 0.000000)",
                            "rgb=(0.000000 0.000000 1.000000)"};
  for (bool swap : {false, true}) {
    Solid mesh;
    buildVertices(mesh, 7);
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
      it.value()->string = "u_text=(0.5) normal=(0 0 1)";
    float values[7];
    // color_solid overwrites its input with value minus lower bound, so each pass needs a fresh
    // copy. Unlike the colour, this difference is not clamped: 4 becomes 3 and 0 becomes -1.
    std::copy(input, input + 7, values);
    mesh.color_solid(values, 1, 3, swap);
    const std::vector<std::string> got = strings(mesh);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], swap ? swapped[i] : plain[i]) << i;
    const float reduced[7] = {0, 0.5, 1, 1.5, 2, 3, -1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(values[i], reduced[i]) << i;
  }
}

TEST(SolidColouring, RampOverTheValuesOwnRange) {
  Solid mesh;
  buildVertices(mesh, 3);
  // The range found is -3 to 5, so 1 lies 4 / 8 of the way and comes out pure green.
  float values[3] = {5, -3, 1};
  mesh.color_solid(values, false);
  const std::vector<std::string> got = strings(mesh);
  EXPECT_EQ(got[0], "rgb=(0.000000 0.000000 1.000000)");
  EXPECT_EQ(got[1], "rgb=(1.000000 0.000000 0.000000)");
  EXPECT_EQ(got[2], "rgb=(0.000000 1.000000 0.000000)");
  EXPECT_EQ(values[1], 0.0f);
}

TEST(SolidColouring, EmptyRangeAndValuesThatAreNotNumbers) {
  Solid mesh;
  buildVertices(mesh, 4);
  mesh.idVertex(8)->string = "thk=(1)";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With both bounds at 2 there is no width to divide by: a value on the bound gets the middle
  // colour and one above it the high end. The vertex with NaN is passed over and keeps its string.
  float values[4] = {2, 2, 3, nan};
  mesh.color_solid(values, 2, 2, false);
  const std::vector<std::string> got = strings(mesh);
  EXPECT_EQ(got[0], "rgb=(0.000000 1.000000 0.000000)");
  EXPECT_EQ(got[2], "rgb=(0.000000 0.000000 1.000000)");
  EXPECT_EQ(got[3], "thk=(1)");

  // The own-range form ignores the value that is not a number.
  Solid other;
  buildVertices(other, 3);
  // With NaN in front, a minimum seeded from the first entry would stay NaN, since comparisons
  // with it are false. The range must come out as 0 to 4, swapped here so that 0 is blue.
  float more[3] = {nan, 0, 4};
  other.color_solid(more, true);
  const std::vector<std::string> again = strings(other);
  EXPECT_EQ(again[0], "");
  EXPECT_EQ(again[1], "rgb=(0.000000 0.000000 1.000000)");
  EXPECT_EQ(again[2], "rgb=(1.000000 0.000000 0.000000)");
}

TEST(SolidColouring, SingleColourForAll) {
  Solid mesh;
  buildVertices(mesh, 2);
  mesh.idVertex(2)->string = "rgb=(0 0 0) thk=(3)";
  // Unlike the ramp, this form changes the rgb item alone, so thk survives.
  mesh.color_solid(0.5, 0.25, 1);
  const std::vector<std::string> got = strings(mesh);
  EXPECT_EQ(got[0], "rgb=(0.5 0.25 1) thk=(3)");
  EXPECT_EQ(got[1], "rgb=(0.5 0.25 1)");
}

TEST(SolidColouring, TextureFromABitmap) {
  // 2 x 2 image, top row first: red, green / blue, white (stored blue, green, red).
  unsigned char* pixels = new unsigned char[12]{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  BitMap image(2, 2, pixels, true);
  const std::string path = meshtest::tempPath("texture.bmp");
  image.write(path.c_str(), true);

  Solid mesh;
  buildVertices(mesh, 6);
  // v = 1 is the top row and u = 0 the left column. At (0.5, 0.5) the four pixels blend equally;
  // each channel is 255 in two of them, which gives 2 / 4 = 0.5.
  const char* coords[6] = {
      "u_text=(0) v_text=(1)",          "u_text=(1) v_text=(1)",
      "u_text=(0) v_text=(0)",          "u_text=(0.5) v_text=(0.5) rgb=(0 0 0)",
      "u_text=(0.5) rgb=(0.1 0.2 0.3)", "v_text=(0.5)"};
  int i = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it)
    it.value()->string = coords[i++];
  ASSERT_TRUE(mesh.add_texture(path.c_str()));
  const std::vector<std::string> got = strings(mesh);
  EXPECT_EQ(got[0], "rgb=(1 0 0) u_text=(0) v_text=(1)");
  EXPECT_EQ(got[1], "rgb=(0 1 0) u_text=(1) v_text=(1)");
  EXPECT_EQ(got[2], "rgb=(0 0 1) u_text=(0) v_text=(0)");
  EXPECT_EQ(got[3], "u_text=(0.5) v_text=(0.5) rgb=(0.5 0.5 0.5)");
  // Without both coordinates the colour stays.
  EXPECT_EQ(got[4], coords[4]);
  EXPECT_EQ(got[5], coords[5]);
  std::remove(path.c_str());
}

TEST(SolidColouring, UnreadableTextureIsReported) {
  Solid mesh;
  buildVertices(mesh, 1);
  // Both coordinates are present, so the unchanged string at the end shows that a failed load
  // colours nothing.
  mesh.idVertex(2)->string = "u_text=(0) v_text=(0)";
  EXPECT_FALSE(mesh.add_texture(meshtest::tempPath("missing.bmp").c_str()));
  const std::string junk = meshtest::tempPath("junk.bmp");
  meshtest::writeFile(junk, "not an image at all");
  EXPECT_FALSE(mesh.add_texture(junk.c_str()));
  EXPECT_EQ(mesh.idVertex(2)->string, "u_text=(0) v_text=(0)");
  std::remove(junk.c_str());
}

TEST(SolidMoves, EulerRotateModes) {
  struct Case {
    int mode;
    bool turnsPosition, turnsConformal;
  };
  const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, true, true}};
  const double a = 0.3, b = -1.1, c = 2.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    Solid mesh;
    buildVertices(mesh, 2);
    mesh.idVertex(2)->point = Point(1, 2, 3);
    mesh.idVertex(2)->string = "conformal=(0 0.6 0.8) rgb=(1 0 0)";
    // get_vector_attribute accepts two numbers, but the rotation asks for all three before it
    // rewrites the item.
    mesh.idVertex(4)->string = "conformal=(1 2)";  // not three numbers: left as it is
    mesh.EulerRotate(a, b, c, k.mode);

    Point p(1, 2, 3), q(0, 0.6, 0.8);
    p.EulerRotate(a, b, c);
    q.EulerRotate(a, b, c);
    expectNear(mesh.idVertex(2)->point, k.turnsPosition ? p : Point(1, 2, 3), 1e-12);
    Point conformal;
    ASSERT_TRUE(mesh.idVertex(2)->get_vector_attribute(&conformal, "conformal"));
    // The rotated vector has passed through text with few digits, hence 1e-5 here against 1e-12
    // for the position, which has not.
    expectNear(conformal, k.turnsConformal ? q : Point(0, 0.6, 0.8), 1e-5);
    EXPECT_NE(mesh.idVertex(2)->string.find(" rgb=(1 0 0)"), std::string::npos);
    EXPECT_EQ(mesh.idVertex(4)->string, "conformal=(1 2)");
  }
  // Mode 1 on a mesh without "conformal" values changes nothing.
  Solid plain;
  buildVertices(plain, 2);
  plain.EulerRotate(a, b, c, 1);
  expectNear(plain.idVertex(4)->point, Point(1, 0, 0));
  EXPECT_EQ(plain.idVertex(4)->string, "");
}

TEST(SolidMoves, ArcsinWarpOnTheUnitSphere) {
  Solid mesh;
  geomtest::buildOctahedron(mesh);
  std::vector<Point> zero(6, Point(0, 0, 0));
  mesh.warp_sphere_arcsin(zero.data());
  expectNear(mesh.idVertex(1)->point, Point(0, 0, 1));

  // Tangent displacements of length below 1 keep unit length; a rotation by
  // angle a about an axis has sine sin(a).
  std::vector<Point> d(6, Point(0, 0, 0));
  // A vertex v moves to d + sqrt(1 - |d|^2) v. For vertex 2, |d|^2 = 0.5 gives (sqrt 0.5, 0.5,
  // 0.5). The displacement of length 1.5 would need the root of 1 - 2.25 = -1.25, so that vertex
  // has to stay.
  d[0] = Point(std::sin(0.4), 0, 0);  // vertex 1 at (0, 0, 1)
  d[1] = Point(0, 0.5, 0.5);          // vertex 2 at (1, 0, 0)
  d[5] = Point(0.6, 0.8, 0) * 1.5;    // too long: the vertex stays
  mesh.warp_sphere_arcsin(d.data());
  expectNear(mesh.idVertex(1)->point, Point(std::sin(0.4), 0, std::cos(0.4)), 1e-12);
  EXPECT_NEAR(mesh.idVertex(2)->point.norm(), 1, 1e-12);
  expectNear(mesh.idVertex(2)->point, Point(std::sqrt(0.5), 0.5, 0.5), 1e-12);
  expectNear(mesh.idVertex(6)->point, Point(0, 0, -1));
}

// The displacements are indexed by id2 - 1: a mesh whose id2 are not 1..N
// (a vertex made since the last numbering) is refused before any vertex
// moves, instead of reading outside the array.
TEST(SolidMoves, ArcsinWarpRefusesAMeshNotNumberedOneToN) {
  const Point moved(0.1, 0, 0);
  struct Case {
    const char* name;
    int id2;  // given to the vertex with id 4
  };
  // The array has three entries: id2 = 0 would mean index -1 and id2 = 4 index 3, both outside it.
  // A repeated 1 stays inside, but two vertices would share one displacement.
  const Case cases[] = {{"unnumbered", 0}, {"beyond the count", 4}, {"repeated", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    buildVertices(mesh, 3);
    mesh.idVertex(4)->id2 = c.id2;
    const std::vector<Point> d(3, moved);
    EXPECT_THROW(mesh.warp_sphere_arcsin(d.data()), std::out_of_range);
    // The vertices with valid numbers must also be where they were, so the whole numbering has to
    // be checked ahead of the first move.
    for (int i = 0; i < 3; ++i) expectNear(mesh.idVertex(2 * i + 2)->point, Point(i, 0, 0));
  }
}

}  // namespace

}  // namespace attributesTest
