// Mesh modes: sampling a regular-sphere mesh, rotation invariants,
// reconstructions with their guide colours, and the radius and conformal
// factor of vf mode.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace fSTMeshTest {

namespace {

using fixtures::Grid;
using fixtures::kPi;
using fixtures::sphereMesh;
using Tessary::FST;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

// Turns p by the Euler angles (a, b, c), or back.
Point rotated(Point p, double a, double b, double c) {
  // p arrives by value, so the in-place EulerRotate changes a copy and the caller's point stays as
  // it was.
  p.EulerRotate(a, b, c);
  return p;
}
// Undoing three successive turns means taking them in reverse order with opposite signs, which
// works with one Euler call because the first and third turn share an axis. The angles (0.4, 1.1,
// -0.7) are undone by the call with (0.7, -1.1, -0.4).
Point rotatedBack(Point p, double a, double b, double c) {
  p.EulerRotate(-c, -b, -a);
  return p;
}

const double kA = 0.4, kB = 1.1, kC = -0.7;  // a rotation used throughout

// x/a^2 + y/b^2 + z/c^2 = 1 reached along the ray of p: a shape whose
// coordinate functions are odd (p(-u) = -p(u)) and not band-limited.
Point radialEllipsoid(const Point& p) {
  // Putting r * p into the equation and solving for r gives this inverse square root. The
  // semi-axes are 1, 0.8 and 0.6, so p = (0, 0, 1) gives r = 0.6. r is the same for p and -p,
  // which is what makes r * p odd. p must not be the zero vector.
  const double r = 1.0 / std::sqrt(p.x * p.x / 1.0 + p.y * p.y / 0.64 + p.z * p.z / 0.36);
  return p * r;
}

// Degree-3 coordinate functions: r(u) = 1 + 0.2 (3z^2 - 1), shifted.
Point bump(const Point& p) {
  // The radial factor is 0.8 + 0.6 z^2: 1.4 at the poles and 0.8 on the equator. Multiplied by a
  // coordinate it stays odd, so its mean is zero and the mean of x, y, z is exactly the shift.
  return p * (1.0 + 0.2 * (3.0 * p.z * p.z - 1.0)) + Point(0.3, -0.2, 0.5);
}

// Runs a mesh through xyz mode alone and returns one value per degree 0..bw-1. The transform must
// come first, because the invariants are built from its coefficients. The result is copied out
// before fst is destroyed.
std::vector<double> invariantsOf(Solid* mesh, int bw) {
  // The engine prints while it works. GoogleTest allows one stdout capture at a time, so each
  // capture has to be closed before the next one opens.
  testing::internal::CaptureStdout();
  FST fst(mesh, bw, false, true);
  fst.Process_FST();
  fst.compute_invariants();
  testing::internal::GetCapturedStdout();
  return fst.invariants;
}

using support::readFile;

// The two flags after the bandwidth choose vf mode and xyz mode. Samples run row by row from the
// +z end, vertex ids ring by ring from the -z end: sample row j, column k belongs to vertex (2bw -
// 1 - j) * 2bw + k + 1.
TEST(FSTMesh, SamplesLieOnTheGridWithRowsReversed) {
  const int bw = 4;
  const Grid g{bw};
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xyz\n");
  for (int s = 0; s < g.samples(); ++s) {
    const Point d = g.direction(s);
    ASSERT_NEAR(fst.samples1[s], d.x, 1e-15) << s;
    ASSERT_NEAR(fst.samples2[s], d.y, 1e-15) << s;
    ASSERT_NEAR(fst.samples3[s], d.z, 1e-15) << s;
  }
  // Row centres sit half a step off the pole, at theta = (2j + 1) pi / (4 bw). For bw 4 the first
  // row is at pi / 16.
  EXPECT_NEAR(fst.samples3[0], std::cos(kPi / (4 * bw)), 1e-15);
  // Vertex 1 (next to z = -1) is the last row's first sample; vertex 4bw^2 ends row 0.
  EXPECT_EQ(fst.samples3[(2 * bw - 1) * 2 * bw], mesh->idVertex(1)->point.z);
  // With bw 4 these two checks pair sample 56 with vertex 1 and sample 7 with vertex 64. They
  // compare exactly, because a sample is the vertex coordinate itself and not a recomputed value.
  EXPECT_EQ(fst.samples1[2 * bw - 1], mesh->idVertex(4 * bw * bw)->point.x);
  // Arrays of modes not chosen stay empty.
  EXPECT_TRUE(fst.radius_samples.empty());
  EXPECT_TRUE(fst.polar_re.empty());
  EXPECT_EQ(fst.sphere->numVertices(), 4 * bw * bw);
  // Mesh objects start with table keeping off; the tests that reconstruct switch it on before they
  // call Process_FST.
  EXPECT_FALSE(fst.keep_tables);
}

// The invariant of degree l is the squared size of the degree-l part, summed over orders and over
// x, y and z. For the unit sphere that is the integral of x^2 + y^2 + z^2 = 1, hence 4 pi at
// degree 1.
TEST(FSTMesh, InvariantsOfSphereAndAffineEllipsoids) {
  const int bw = 8;
  const double a = 1.3, b = 0.8, c = 0.5;
  const Point shift(0.2, -0.1, 0.4);
  struct Case {
    const char* name;
    std::function<Point(const Point&)> shape;
    double s0, s1;
  };
  // With axes 1.3, 0.8, 0.5 the squares add up to 2.58, so degree 1 holds 4 pi * 0.86 = 10.807.
  // The shift has squared length 0.21, so degree 0 holds 4 pi * 0.21 = 2.639.
  const Case cases[] = {
      {"unit sphere", fixtures::identity, 0.0, 4.0 * kPi},
      {"ellipsoid", [&](const Point& p) { return Point(a * p.x, b * p.y, c * p.z); }, 0.0,
       4.0 * kPi * (a * a + b * b + c * c) / 3.0},
      // Degree 1 stays degree 1 under rotation; the shift is degree 0.
      {"turned shifted ellipsoid",
       [&](const Point& p) {
         // The turn acts on the finished position, not on the direction it is sampled at. It mixes
         // the three coordinate functions among themselves and leaves their summed squares alone.
         // In the expected value below, Point * Point is the dot product.
         return rotated(Point(a * p.x, b * p.y, c * p.z), kA, kB, kC) + shift;
       },
       4.0 * kPi * (shift * shift), 4.0 * kPi * (a * a + b * b + c * c) / 3.0},
  };
  for (const Case& k : cases) {
    auto mesh = sphereMesh(bw, k.shape);
    const std::vector<double> s = invariantsOf(mesh.get(), bw);
    // Has to be an ASSERT: the lines below index s up to bw - 1.
    ASSERT_EQ(s.size(), static_cast<std::size_t>(bw));
    EXPECT_NEAR(s[0], k.s0, 1e-12) << k.name;
    EXPECT_NEAR(s[1], k.s1, 1e-12) << k.name;
    // The coordinate functions are linear in the direction, so nothing may appear from degree 2
    // upwards.
    for (int l = 2; l < bw; ++l) EXPECT_NEAR(s[l], 0.0, 1e-12) << k.name << " l " << l;
  }
}

TEST(FSTMesh, InvariantsOfACentrallySymmetricShapeHaveOddDegreesOnly) {
  // Coordinate functions of a shape with p(-u) = -p(u) are odd, and Y_l^m
  // has parity (-1)^l: every even degree vanishes, on the grid too (it is
  // symmetric under u -> -u). The values do not depend on the shape's turn.
  const int bw = 32;
  auto upright = sphereMesh(bw, radialEllipsoid);
  // Turns the direction back, looks up the upright shape there and turns the result forward. The
  // surface is the same ellipsoid in a new position, but the grid now samples it at other points.
  auto turned = sphereMesh(bw, [](const Point& p) {
    return rotated(radialEllipsoid(rotatedBack(p, kA, kB, kC)), kA, kB, kC);
  });
  const std::vector<double> s = invariantsOf(upright.get(), bw);
  const std::vector<double> t = invariantsOf(turned.get(), bw);
  // Both shapes must pass, since rotations are linear and keep p(-u) = -p(u). The tolerance is
  // relative to s[1], the degree that holds most of the size.
  for (int l = 0; l < bw; l += 2) {
    EXPECT_NEAR(s[l], 0.0, 1e-12 * s[1]) << l;
    EXPECT_NEAR(t[l], 0.0, 1e-12 * s[1]) << l;
  }
  // Without these two lower bounds the zero checks would also pass for a plain sphere, which has
  // nothing beyond degree 1.
  EXPECT_GT(s[3], 1e-3 * s[1]);
  EXPECT_GT(s[5], 1e-6 * s[1]);
  // The shape is not band-limited, so degrees from 32 up fold back onto lower ones, differently
  // for each turn. The comparison therefore stops at degree 11, well below the bandwidth, and
  // allows 1e-6 where the exact zeros above get 1e-12.
  for (int l = 1; l < 12; l += 2) EXPECT_NEAR(t[l], s[l], 1e-6 * s[1]) << l;
}

TEST(FSTMesh, PrintedInvariantsStartAtDegreeOne) {
  fixtures::InTempDir dir;
  const int bw = 4;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.Process_FST();
  fst.compute_invariants();
  fst.print_invariants("inv.txt");
  testing::internal::GetCapturedStdout();
  char expected[200];
  // Degrees 2 and 3 of the sphere are rounding noise whose digits cannot be written down in
  // advance, so the expected text is formatted from the computed values. Bandwidth 4 has degrees
  // 0..3, and leaving out degree 0 gives three lines.
  std::snprintf(expected, sizeof expected, "s(1) = %g\ns(2) = %g\ns(3) = %g\n", fst.invariants[1],
                fst.invariants[2], fst.invariants[3]);
  EXPECT_EQ(readFile("inv.txt"), expected);
  // Degree 1 is known in closed form: 4 pi with the six significant digits of %g is 12.5664. The
  // 15 characters are that first line with its newline.
  EXPECT_EQ(readFile("inv.txt").substr(0, 15), "s(1) = 12.5664\n");
}

// The shapes have degree 3 at most, below the bandwidth of 8, so cutting nothing must give back
// the input positions to rounding.
TEST(FSTMesh, ReconstructionAtFullBandwidthReturnsABandLimitedShape) {
  const int bw = 8;
  struct Case {
    const char* name;
    std::function<Point(const Point&)> shape;
    bool closed;
    Point mean;  // the degree-0 part of x, y, z
  };
  const Case cases[] = {
      {"unit sphere", fixtures::identity, false, Point(0, 0, 0)},
      {"closed unit sphere", fixtures::identity, true, Point(0, 0, 0)},
      {"bump", bump, false, Point(0.3, -0.2, 0.5)},
      {"turned ellipsoid",
       [](const Point& p) { return rotated(Point(1.2 * p.x, p.y, 0.6 * p.z), kA, kB, kC); }, false,
       Point(0, 0, 0)},
  };
  for (const Case& c : cases) {
    auto mesh = sphereMesh(bw, c.shape, c.closed);
    testing::internal::CaptureStdout();
    FST fst(mesh.get(), bw, false, true);
    // Must be set before Process_FST, which otherwise lets go of its tables when it is done; the
    // reconstructions below use them again.
    fst.keep_tables = true;
    fst.Process_FST();
    // The result goes into the object's own sphere. The input mesh keeps its positions and can
    // serve as the reference.
    fst.reconstruct_mesh(bw);
    for (int id = 1; id <= 4 * bw * bw; ++id) {
      const Point got = fst.sphere->idVertex(id)->point;
      const Point want = mesh->idVertex(id)->point;
      ASSERT_NEAR(got.x, want.x, 1e-12) << c.name << " " << id;
      ASSERT_NEAR(got.y, want.y, 1e-12) << c.name << " " << id;
      ASSERT_NEAR(got.z, want.z, 1e-12) << c.name << " " << id;
    }
    // A second reconstruction from the same coefficients agrees.
    fst.reconstruct_mesh(bw);
    EXPECT_NEAR(fst.sphere->idVertex(7)->point.z, mesh->idVertex(7)->point.z, 1e-12);
    // Degree 0 alone: every vertex at the mean of the coordinate functions.
    fst.reconstruct_mesh(1);
    testing::internal::GetCapturedStdout();
    // Walks the vertex tree instead of ids 1..4bw^2, so a vertex beyond the grid ids, should a
    // closed mesh have one, is checked as well.
    for (AVL::TreeIterator<Vertex> it(fst.sphere->vertices); !it.end(); ++it) {
      const Point p = it.value()->point;
      ASSERT_NEAR(p.x, c.mean.x, 1e-12) << c.name;
      ASSERT_NEAR(p.y, c.mean.y, 1e-12) << c.name;
      ASSERT_NEAR(p.z, c.mean.z, 1e-12) << c.name;
    }
    EXPECT_TRUE(fst.inverse1.empty());  // released
  }
}

TEST(FSTMesh, ReconstructionCutsDegreesAndSmoothsAllThreeCoordinates) {
  // bump = r(u) u + shift with r = 0.8 + 0.6 z^2: x = 0.8 x + 0.6 z^2 x, whose
  // degree-1 part is (0.8 + 0.6/5) x = 0.92 x (z^2 x projects onto x with 1/5).
  const int bw = 8;
  auto mesh = sphereMesh(bw, bump);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.keep_tables = true;
  fst.Process_FST();
  // The argument counts degrees: 2 keeps degrees 0 and 1, and so drops the degree-3 part of bump.
  fst.reconstruct_mesh(2);
  testing::internal::GetCapturedStdout();
  auto unit = sphereMesh(bw, fixtures::identity);
  // A step of 5 shares no factor with the 16 columns of a ring, so the checked vertices still fall
  // in every column.
  for (int id = 1; id <= 4 * bw * bw; id += 5) {
    const Point u = unit->idVertex(id)->point;
    const Point got = fst.sphere->idVertex(id)->point;
    // z^3 = (3/5) z + (2/5) P3, so z keeps 0.8 + 0.36 = 1.16 while x and y keep 0.92. Unequal
    // factors also show up a mix-up between the coordinates. The shift is degree 0 and passes
    // through whole.
    const double radial = 0.8 + 0.6 * 3.0 / 5.0;  // z: z^3 projects onto z with 3/5
    ASSERT_NEAR(got.x, 0.92 * u.x + 0.3, 1e-12);
    ASSERT_NEAR(got.y, 0.92 * u.y - 0.2, 1e-12);
    ASSERT_NEAR(got.z, radial * u.z + 0.5, 1e-12);
  }
}

TEST(FSTMesh, ProgressLineAndGuideColours) {
  struct Case {
    int bw;
    const char* line;
  };
  for (const Case& c : {Case{4, "k = 23\n"}, Case{64, "k = 4211\n"}}) {
    auto mesh = sphereMesh(c.bw, fixtures::identity);
    testing::internal::CaptureStdout();
    FST fst(mesh.get(), c.bw, false, true);
    fst.keep_tables = true;
    fst.Process_FST();
    testing::internal::GetCapturedStdout();
    // A fresh capture, so that the comparison sees the output of reconstruct_mesh alone and not
    // the lines of the constructor.
    testing::internal::CaptureStdout();
    fst.reconstruct_mesh(c.bw);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    // The larger bandwidth is here for its progress line. The colour loop below is written for 64
    // vertices in rings of 8.
    if (c.bw != 4) continue;
    // bw 4: columns 0, 4, 2, 6 are blue, red, magenta, black on every ring;
    // ring 3 (from z = -1) is yellow in the other columns.
    for (int id = 1; id <= 64; ++id) {
      // Ids start at 1 and run along a ring first: id 28 is ring 3, column 3 and must be yellow.
      const int ring = (id - 1) / 8, column = (id - 1) % 8;
      // Columns take precedence over the ring: id 25 lies on ring 3 but in column 0, so it is
      // blue. Whatever is left has the plain grey, as there is no conformal factor to show in xyz
      // mode.
      std::string want = "rgb=(0.5 0.5 0.5)";
      if (column == 0)
        want = "rgb=(0 0 1)";
      else if (column == 4)
        want = "rgb=(1 0 0)";
      else if (column == 2)
        want = "rgb=(1 0 1)";
      else if (column == 6)
        want = "rgb=(0 0 0)";
      else if (ring == 3)
        want = "rgb=(1 1 0)";
      EXPECT_EQ(fst.sphere->idVertex(id)->string, want) << id;
    }
  }
}

TEST(FSTMesh, ReprintMesh2WritesOnlyWhenAsked) {
  fixtures::InTempDir dir;
  const int bw = 4;
  auto mesh = sphereMesh(bw, bump);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.keep_tables = true;
  fst.Process_FST();
  // With false, no file may appear at all, not even an empty one.
  fst.reprint_mesh2("none.m", bw, false);
  fst.reprint_mesh2("out.m", bw, true);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(std::ifstream("none.m").good());
  Solid back;
  // Reading the file with Solid's own reader checks that it is a well-formed mesh, faces included.
  // Later lines look vertices up by id, so a failure has to stop the test here.
  ASSERT_TRUE(back.read("out.m"));
  ASSERT_EQ(back.numVertices(), 4 * bw * bw);
  for (int id = 1; id <= 4 * bw * bw; ++id) {
    // The coordinates went through text with a limited number of digits, hence 1e-5 and not 1e-12.
    EXPECT_NEAR(back.idVertex(id)->point.x, mesh->idVertex(id)->point.x, 1e-5);
    EXPECT_NEAR(back.idVertex(id)->point.z, mesh->idVertex(id)->point.z, 1e-5);
  }
  EXPECT_EQ(back.idVertex(1)->string, "rgb=(0 0 1)");
}

TEST(FSTMesh, ReprintMeshWritesVertexAndFaceLines) {
  fixtures::InTempDir dir;
  const int bw = 4;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.keep_tables = true;
  fst.Process_FST();
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  fst.reprint_mesh("text.m", bw);
  // The exact text also fixes the order of work: inverse transform, face allocation, printing,
  // release.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "k = 23\nI get thru Inv_FST\nI get through face allocation\n"
            "I get thru alloc_std_faces();\nI get thru new vertex printing;\n"
            "I get thru release_new()\n");
  std::ifstream in("text.m");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // 64 vertices, then two triangles for each of the 8 columns between 7 neighbouring ring pairs: 7
  // * 8 * 2 = 112.
  ASSERT_EQ(lines.size(), 64u + 112u);
  const Point v1 = mesh->idVertex(1)->point;
  Point got;
  char colour[64] = "";
  // Four conversions must succeed: three coordinates and the rest of the line. %63 leaves room for
  // the terminating zero in colour[64].
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "Vertex 1  %lf %lf %lf %63[^\n]", &got.x, &got.y, &got.z,
                        colour),
            4);
  EXPECT_NEAR(got.x, v1.x, 1e-5);
  EXPECT_NEAR(got.y, v1.y, 1e-5);
  EXPECT_NEAR(got.z, v1.z, 1e-5);
  // reprint_mesh writes plain grey here, while reconstruct_mesh paints the same vertex blue as
  // part of column 0.
  EXPECT_STREQ(colour, "{rgb=(0.5 0.5 0.5)}");
  // With 8 vertices to a ring, 9 and 10 lie one ring above 1 and 2. The quad 1, 2, 10, 9 is cut
  // along the diagonal 1-10 into these two faces.
  EXPECT_EQ(lines[64], "Face 1  1 2 10");
  EXPECT_EQ(lines[65], "Face 2  1 10 9");
  EXPECT_TRUE(fst.face_a.empty());
}

TEST(FSTMesh, GridTriangles) {
  const int bw = 4;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  // Needs no transform beforehand: the triangles are vertex ids that follow from the bandwidth.
  fst.alloc_std_faces();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xyz\nI get through face allocation\n");
  ASSERT_EQ(fst.n_faces, 112);
  EXPECT_EQ((std::vector<int>{fst.face_a[0], fst.face_b[0], fst.face_c[0]}),
            (std::vector<int>{1, 2, 10}));
  EXPECT_EQ((std::vector<int>{fst.face_a[1], fst.face_b[1], fst.face_c[1]}),
            (std::vector<int>{1, 10, 9}));
  // Each triangle is a face of the regular sphere.
  for (int f = 0; f < fst.n_faces; ++f)
    ASSERT_NE(fst.sphere->idHalfedge(fst.face_a[f], fst.face_b[f]), nullptr) << f;
  fst.release_std_faces();
  EXPECT_TRUE(fst.face_a.empty());

  // Twice the area of the triangle on edge (1, 2) and the point p.
  Tessary::Edge* e = fst.sphere->idEdge(1, 2);
  const Point a = fst.sphere->idVertex(1)->point, b = fst.sphere->idVertex(2)->point;
  // The point is an end of the edge, so the triangle collapses and its area is zero.
  EXPECT_DOUBLE_EQ(fst.E_p_Area(e, a), 0.0);
  const Point p(0, 0, 0);
  // ^ is the cross product. With p at the origin, (a - p) x (b - p) is just a x b, and its length
  // is twice the area.
  EXPECT_NEAR(fst.E_p_Area(e, p), (a ^ b).norm(), 1e-15);
  // The grid positions are those of the regular sphere.
  for (int i : {0, 5, 17, 63}) {
    const Point q = fst.point_on_sphere(i), r = Solid::point_on_sphere(i, bw);
    EXPECT_NEAR(q.x, r.x, 1e-15);
    EXPECT_NEAR(q.z, r.z, 1e-15);
  }
}

// In vf mode the signals are the radius about the centroid and the conformal factor, both constant
// on a unit sphere. The xyz arrays must then stay unallocated.
TEST(FSTMesh, RadiusAndConformalFactorOfTheUnitSphere) {
  const int bw = 8;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, true, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 3), "vf\n");
  EXPECT_NE(out.find(" mean radial ext. = 1.000000, area = "), std::string::npos) << out;
  EXPECT_NE(out.find(" conf min = 0.500000, conf max = 0.500000\n"), std::string::npos) << out;
  EXPECT_NEAR(fst.mean_radius, 1.0, 1e-12);
  for (int s = 0; s < 4 * bw * bw; ++s) {
    // The samples hold the radius less its mean, so they are zero here; the vertex trait checked
    // further down keeps the full radius of 1.
    ASSERT_NEAR(fst.radius_samples[s], 0.0, 1e-12);
    // The printed factor is 0.5 but the stored sample is its square root, 0.7071.
    ASSERT_NEAR(fst.conf_samples[s], std::sqrt(0.5), 1e-12);
  }
  EXPECT_EQ(fst.samples1, nullptr);
  EXPECT_TRUE(fst.re1.empty());
  const auto& t = Tessary::trait<Tessary::FSTVertexTrait>(fst.sphere->idVertex(3));
  EXPECT_NEAR(t.radius, 1.0, 1e-12);
  // Vertex 3 is column 2 of 16, so its longitude is 2 * 2 pi / 16 = pi / 4.
  EXPECT_NEAR(t.phi, 2.0 * 2.0 * kPi / 16.0, 1e-12);
}

TEST(FSTMesh, RadiusOfACentrallySymmetricShapeHasEvenDegreesOnly) {
  const int bw = 16;
  auto mesh = sphereMesh(bw, radialEllipsoid);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, true, false);
  fst.Process_FST();
  testing::internal::GetCapturedStdout();
  // The radius is taken about the mesh's area-weighted centroid, which the
  // alternating diagonals of the ring pairs move off the origin by ~1e-11.
  EXPECT_NEAR(fst.center.z, 0.0, 1e-10);
  double even = 0.0;
  for (int l = 0; l < bw; ++l)
    for (int m = -l; m <= l; ++m) {
      // tarnindex takes the order first and the degree second.
      const int i = tarnindex(m, l, bw);
      const double energy =
          fst.radius_re[i] * fst.radius_re[i] + fst.radius_im[i] * fst.radius_im[i];
      if (l % 2 == 1) {
        // The radius is the same at u and -u, so odd degrees vanish. Energy is a squared
        // amplitude: 1e-20 admits amplitudes up to 1e-10, the bound put on the centre above, while
        // the odd orders below are held to 1e-12.
        EXPECT_NEAR(energy, 0.0, 1e-20) << l << " " << m;
      } else {
        even += energy;
      }
      // Symmetric under (x, y) -> (-x, -y) and y -> -y: even orders, real values.
      if (m % 2 != 0) {
        EXPECT_NEAR(energy, 0.0, 1e-24) << l << " " << m;
      }
      EXPECT_NEAR(fst.radius_im[i], 0.0, 1e-12);
    }
  // Zeros alone would satisfy the checks in the loop; this makes sure the even degrees really
  // carry a signal.
  EXPECT_GT(even, 1e-3);
  // The mean radius is taken out: the degree-0 part is small, not the radius.
  EXPECT_LT(std::fabs(fst.radius_re[0]), 0.1);
}

// Sorts the vertex colours of a sphere: grey levels computed from the conformal factor are
// returned, and any other string goes into others, where a repeated colour counts once.
std::vector<double> greyLevels(const Solid& sphere, std::set<std::string>* others) {
  std::vector<double> levels;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it) {
    const std::string& s = it.value()->string;
    double r, g, b;
    // Guide colours such as "rgb=(0 0 1)" have no decimal point. The plain grey "rgb=(0.5 0.5
    // 0.5)" is 17 characters long, so the length test sends it to others, where it would upset the
    // caller's exact comparison of guide colours.
    if (s.find('.') != std::string::npos &&
        std::sscanf(s.c_str(), "rgb=(%lf %lf %lf)", &r, &g, &b) == 3 && s.size() > 20) {
      // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
      EXPECT_EQ(r, g);
      EXPECT_EQ(g, b);
      levels.push_back(r);
    } else {
      others->insert(s);
    }
    EXPECT_EQ(s.find("nan"), std::string::npos) << s;
    EXPECT_EQ(s.find("inf"), std::string::npos) << s;
  }
  return levels;
}

TEST(FSTMesh, ConformalColoursSpanTheColouredValues) {
  const int bw = 8;
  struct Case {
    const char* name;
    std::function<Point(const Point&)> shape;
    bool flat;
  };
  const Case cases[] = {
      {"unit sphere", fixtures::identity, true},
      {"ellipsoid", [](const Point& p) { return Point(1.5 * p.x, p.y, 0.5 * p.z); }, false},
  };
  for (const Case& c : cases) {
    auto mesh = sphereMesh(bw, c.shape);
    testing::internal::CaptureStdout();
    // Both modes are on: xyz supplies the coordinate signals and vf the conformal factor that the
    // greys show.
    FST fst(mesh.get(), bw, true, true);
    fst.keep_tables = true;
    fst.Process_FST();
    fst.reconstruct_mesh(bw);
    testing::internal::GetCapturedStdout();
    std::set<std::string> guides;
    const std::vector<double> levels = greyLevels(*fst.sphere, &guides);
    // An exact set: a missing guide colour fails, and so does a vertex left at the plain grey.
    EXPECT_EQ(guides, (std::set<std::string>{"rgb=(0 0 1)", "rgb=(1 0 0)", "rgb=(1 0 1)",
                                             "rgb=(0 0 0)", "rgb=(1 1 0)"}))
        << c.name;
    ASSERT_FALSE(levels.empty());
    // Starting from the opposite ends of the grey range 0..1 lets the first level replace both.
    double lo = 1.0, hi = 0.0;
    for (double g : levels) {
      lo = std::fmin(lo, g);
      hi = std::fmax(hi, g);
    }
    if (c.flat) {
      // A constant factor has no range to stretch, so every level must be exactly the middle grey.
      EXPECT_EQ(lo, 0.5) << c.name;
      EXPECT_EQ(hi, 0.5) << c.name;
    } else {
      // The greys are scaled between the smallest and largest value among the vertices that get a
      // grey. Were the guide-coloured vertices part of that range, an extreme could fall on one of
      // them and 0 or 1 would not be reached.
      EXPECT_EQ(lo, 0.0) << c.name;
      EXPECT_EQ(hi, 1.0) << c.name;
    }
    // vf mode places the vertices on the unit regular sphere.
    EXPECT_NEAR(fst.sphere->idVertex(1)->point.z, -std::cos(kPi / (4 * bw)), 1e-15);
  }
}

TEST(FSTMesh, CopyBetweenVfObjectsChangesNothing) {
  const int bw = 4;
  auto sphere = sphereMesh(bw, fixtures::identity);
  auto other = sphereMesh(bw, bump);
  testing::internal::CaptureStdout();
  FST a(sphere.get(), bw, true, false), b(other.get(), bw, true, false);
  a.Process_FST();
  b.Process_FST();
  testing::internal::GetCapturedStdout();
  const std::vector<double> radius = a.radius_re, conf = a.conf_re;
  // The two shapes have different radius signals, so copied coefficients would show. In vf mode
  // the call must leave both sets bit for bit as they were, whereas in scalar mode it does copy.
  a.Copy_coeffs_from(b);
  EXPECT_EQ(a.radius_re, radius);
  EXPECT_EQ(a.conf_re, conf);
}

TEST(FSTMesh, MeshWithNeitherModeHoldsNoSignal) {
  const int bw = 4;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, false);
  // With both flags off, this call has nothing to transform and must return without printing or
  // allocating.
  fst.Process_FST();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fst.samples1, nullptr);
  EXPECT_TRUE(fst.re1.empty() && fst.radius_re.empty() && fst.conf_re.empty());
}

TEST(FSTMeshDeathTest, MeshesThatAreNotTheRegularSphereAreRefused) {
  const int bw = 4;
  // Bandwidth 2 gives 4 * 2 * 2 = 16 vertices, so the first id that bandwidth 4 looks for in vain
  // is 17.
  auto small = sphereMesh(2, fixtures::identity);  // ids 1..16 only
  EXPECT_EXIT_PRINTING(
      FST fst(small.get(), bw, false, true), 1,
      "FST: the mesh has no vertex 17: it is not resampled on the regular sphere of bandwidth 4\n");
  Solid holed;  // vertices 2..4bw^2, no faces
  // Here the gap is at the very first id. Vertices without faces are enough, because the id check
  // stops the constructor before anything needs a face.
  for (int id = 2; id <= 4 * bw * bw; ++id) holed.createVertex(id);
  EXPECT_EXIT_PRINTING(
      FST fst(&holed, bw, true, true), 1,
      "FST: the mesh has no vertex 1: it is not resampled on the regular sphere of bandwidth 4\n");
  auto mesh = sphereMesh(bw, fixtures::identity);
  // The mesh has 64 vertices and bandwidth 6 would need 144, yet the message is about the
  // bandwidth: that check comes before the search for vertices.
  EXPECT_EXIT_PRINTING(FST fst(mesh.get(), 6, false, true), 1,
                       "FST: bandwidth 6 is not supported (4, 8, 16, ..., 1024)\n");
}

TEST(FSTMeshDeathTest, FilesThatCannotBeCreated) {
  const int bw = 4;
  auto mesh = sphereMesh(bw, fixtures::identity);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.keep_tables = true;
  fst.Process_FST();
  // print_invariants below needs the invariants, so they are computed while the output is still
  // captured.
  fst.compute_invariants();
  testing::internal::GetCapturedStdout();
  // The directory does not exist, so creating a file in it fails whatever the file is called.
  const std::string bad = testing::TempDir() + "no_such_dir/x.txt";
  // The writer's own line, then the cause the end of the run adds.
  const std::string said =
      "ERROR: Can't open file " + bad + "\ncan't write " + bad + ": No such file or directory\n";
  EXPECT_EXIT_PRINTING(fst.print_invariants(bad.c_str()), 1, said);
  // The real-part file comes first and its failure ends the run, so the second name does not
  // appear in the message.
  EXPECT_EXIT_PRINTING(fst.print_spectrum(bad.c_str(), "unused.txt"), 1, said);
  EXPECT_EXIT_PRINTING(fst.reprint_mesh(bad.c_str(), bw), 1, said);
}

TEST(FSTMesh, SpectrumFiles) {
  fixtures::InTempDir dir;
  const int bw = 4;
  auto mesh = sphereMesh(bw, bump);
  testing::internal::CaptureStdout();
  FST fst(mesh.get(), bw, false, true);
  fst.Process_FST();
  testing::internal::GetCapturedStdout();
  fst.print_spectrum("re.txt", "im.txt");
  std::ifstream re("re.txt"), im("im.txt");
  std::string line;
  int count = 0;
  while (std::getline(re, line)) {
    std::ostringstream want;
    // Each line holds the coefficient index and the real parts for x, y and z, in default stream
    // format, so the expected text is built the same way.
    want << "I " << count << ' ' << fst.re1[count] << ' ' << fst.re2[count] << ' '
         << fst.re3[count];
    ASSERT_EQ(line, want.str());
    ++count;
  }
  // Degree l has 2l + 1 orders, which add up to bw^2 over degrees 0..bw-1: 1 + 3 + 5 + 7 = 16.
  EXPECT_EQ(count, bw * bw);
  ASSERT_TRUE(std::getline(im, line));
  std::ostringstream want;
  want << "I 0 " << fst.im1[0] << ' ' << fst.im2[0] << ' ' << fst.im3[0];
  EXPECT_EQ(line, want.str());
}

}  // namespace

}  // namespace fSTMeshTest
