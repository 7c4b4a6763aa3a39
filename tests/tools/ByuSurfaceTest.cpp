// vellum's surface routines, which its reversal does not call: compiled in
// here from the tool's own sources, as the tool links nothing of the project.
#include <gtest/gtest.h>

#include <cmath>

#include "../../tools/vellum/ByuSurface.cpp"
#include "../../tools/vellum/ByuText.cpp"
#include "tools/ToolRun.h"

namespace byuSurfaceTest {

using toolrun::ScratchDir;

namespace {

// A tetrahedron with every triangle turning counter-clockwise seen from outside.
const char* const tetrahedron =
    "1 4 4 6\n1 4\n"
    "0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
    "1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n";

double length(const point& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

}  // namespace

TEST(ByuSurface, CrossAndNorm) {
  const point x{1, 0, 0}, y{0, 1, 0};
  point u;
  cross(&x, &y, &u);
  EXPECT_EQ(u.x, 0);
  EXPECT_EQ(u.y, 0);
  EXPECT_EQ(u.z, 1);
  point a{1, 2, 3};
  const point b{4, 5, 6};
  cross(&a, &b, &a);  // result into an operand
  EXPECT_EQ(a.x, -3);
  EXPECT_EQ(a.y, 6);
  EXPECT_EQ(a.z, -3);

  point v{3, 0, -4};
  EXPECT_DOUBLE_EQ(norm(&v), 5);
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.z, -0.8);
  point zero{0, 0, 0};
  EXPECT_EQ(norm(&zero), 0);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
}

TEST(ByuSurface, ReadsIntoZeroBasedTrianglesAndWritesBack) {
  ScratchDir dir;
  toolrun::writeText(dir.file("t.byu"), tetrahedron);
  std::vector<point> v;
  testing::internal::CaptureStderr();
  readbyu(dir.file("t.byu").c_str(), v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reading " + dir.file("t.byu") + ": numpoints = 4 numfaces = 4 .. done\n");
  EXPECT_EQ(dim, 1);
  EXPECT_EQ(numpoints, 4);
  EXPECT_EQ(numfaces, 4);
  EXPECT_EQ(numedges, 6);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[3].z, 1);
  ASSERT_EQ(face.size(), 4u);
  EXPECT_EQ(face[0].a, 0);
  EXPECT_EQ(face[0].b, 2);
  EXPECT_EQ(face[0].c, 1);
  EXPECT_EQ(n.size(), 4u);

  v[1].x = 0.125;  // a value that %2.10e writes exactly
  testing::internal::CaptureStderr();
  writesurface(dir.file("w.byu").c_str(), v);
  const std::string progress = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(progress, ".* at 0x[0-9a-f]+ \\.\\. done\n"))
      << progress;
  EXPECT_EQ(toolrun::readText(dir.file("w.byu")),
            "   1   4   4   6\n   1   4\n"
            "0.0000000000e+00 0.0000000000e+00 0.0000000000e+00\n"
            "1.2500000000e-01 0.0000000000e+00 0.0000000000e+00\n"
            "0.0000000000e+00 1.0000000000e+00 0.0000000000e+00\n"
            "0.0000000000e+00 0.0000000000e+00 1.0000000000e+00\n"
            "1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n");

  // And the written file reads back the same.
  const std::vector<triangle> before = face;
  std::vector<point> again;
  testing::internal::CaptureStderr();
  readbyu(dir.file("w.byu").c_str(), again);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[1].x, 0.125);
  for (std::size_t j = 0; j < face.size(); ++j) {
    EXPECT_EQ(face[j].a, before[j].a);
    EXPECT_EQ(face[j].b, before[j].b);
    EXPECT_EQ(face[j].c, before[j].c);
  }
}

TEST(ByuSurface, NormalsFollowTheTriangleOrder) {
  ScratchDir dir;
  toolrun::writeText(dir.file("t.byu"), tetrahedron);
  std::vector<point> v;
  testing::internal::CaptureStderr();
  readbyu(dir.file("t.byu").c_str(), v);
  computenormals(v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "reading " + dir.file("t.byu") +
                ": numpoints = 4 numfaces = 4 .. done\nComputing normals ... done\n");
  // The corner at the origin sees three faces of area 1/2 with outward normals
  // -x, -y, -z: its normal is -(1,1,1)/√3. The apex (0,0,1) sees the faces
  // with normals -x, -y and (1,1,1)/√3 (area √3/2): their sum is (0,0,1)/2.
  ASSERT_EQ(nn.size(), 4u);
  const double s = 1 / std::sqrt(3.0);
  EXPECT_NEAR(nn[0].x, -s, 1e-15);
  EXPECT_NEAR(nn[0].y, -s, 1e-15);
  EXPECT_NEAR(nn[0].z, -s, 1e-15);
  EXPECT_NEAR(nn[3].x, 0, 1e-15);
  EXPECT_NEAR(nn[3].y, 0, 1e-15);
  EXPECT_NEAR(nn[3].z, 1, 1e-15);
  for (const point& p : nn) EXPECT_NEAR(length(p), 1, 1e-15);
  // n holds minus the area-weighted sum.
  EXPECT_NEAR(n[3].z, -0.5, 1e-15);

  // A vertex in no triangle has no normal: zero, not 0/0.
  v.push_back(point{5, 5, 5});
  numpoints = 5;
  testing::internal::CaptureStderr();
  computenormals(v);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(nn.size(), 5u);
  EXPECT_EQ(nn[4].x, 0);
  EXPECT_EQ(nn[4].y, 0);
  EXPECT_EQ(nn[4].z, 0);
  EXPECT_NEAR(nn[3].z, 1, 1e-15);
}

TEST(ByuSurfaceDeathTest, UnusableFilesEndTheRun) {
  ScratchDir dir;
  std::vector<point> v;
  const std::string missing = dir.file("missing.byu");
  EXPECT_EXIT(readbyu(missing.c_str(), v), testing::ExitedWithCode(1),
              "Could not open file " + missing);

  const std::string shortFile = dir.file("short.byu");
  toolrun::writeText(shortFile, "1 4 4 6\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n");
  EXPECT_EXIT(readbyu(shortFile.c_str(), v), testing::ExitedWithCode(1),
              "short.byu holds fewer triangles than its header announces");

  const std::string badCorner = dir.file("bad.byu");
  toolrun::writeText(badCorner, "1 3 1 3\n1 1\n0 0 0\n1 0 0\n0 1 0\n1 2 -7\n");
  EXPECT_EXIT(readbyu(badCorner.c_str(), v), testing::ExitedWithCode(1),
              "Polygon 1 of .*bad.byu is not a triangle of its vertices");

  const std::string unwritable = dir.file("no/dir/out.byu");
  EXPECT_EXIT(writesurface(unwritable.c_str(), v), testing::ExitedWithCode(1),
              "Could not open file .*out.byu to write to");
}

}  // namespace byuSurfaceTest
