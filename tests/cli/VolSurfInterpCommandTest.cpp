// End-to-end tests of -vol_surf_interp: an image sampled trilinearly at the
// vertices of a mesh. An affine image is reproduced exactly inside its grid.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"

namespace volSurfInterpCommandTest {

namespace {

using namespace clitest;

// f = 1 + 2x + 3y - z on 4 x 3 x 5 voxels of sizes (0.5, 1, 2): the box
// [0, 1.5] x [0, 2] x [0, 8], values from -7 to 10.
double affine(double x, double y, double z) { return 1 + 2 * x + 3 * y - z; }

void writeAffineImage(const TempDir& dir) {
  writeImage(dir, "image.img", {4, 3, 5}, {0.5f, 1.0f, 2.0f},
             [](long i, long j, long k) { return affine(0.5 * i, 1.0 * j, 2.0 * k); });
}

// Vertices listed out of id order; the output follows ascending ids.
const char* const kPoints =
    "Vertex 9 1.6 1 1\n"  // beyond the box in x
    "Vertex 2 0.25 0.5 1\n"
    "Vertex 5 1.5 2 8\n"  // the far corner
    "Vertex 1 0 0 0\n"
    "Vertex 7 0.7 1.3 3.3\n"
    "Vertex 8 1 1 -0.5\n"  // below the box in z
    "Face 1 9 2 5\n"
    "Face 2 1 7 8\n";

TEST(VolSurfInterp, SamplesTheImageAtEachVertexInIdOrder) {
  TempDir dir;
  writeAffineImage(dir);
  writeText(dir, "mesh.m", kPoints);
  const RunResult r = gyrant(dir, {"-vol_surf_interp", "mesh.m", "image.img", "out.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("read\nintensity range: -7.000000 10.000000\nbuffer set\n"),
            std::string::npos)
      << r.out;
  // The zeros outside are said to be no image values.
  EXPECT_EQ(r.err, "2 of the 6 vertices of mesh.m lie outside the image image.img\n");
  const std::vector<float> got = readFloats(dir, "out.raw");
  const std::vector<double> want = {
      affine(0, 0, 0), affine(0.25, 0.5, 1), affine(1.5, 2, 8), affine(0.7, 1.3, 3.3), 0.0, 0.0};
  ASSERT_EQ(got.size(), want.size()) << r.out;
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST(VolSurfInterp, SaysNothingWhenEveryVertexLiesInsideAndCountsAMeshBesideTheImage) {
  TempDir dir;
  writeAffineImage(dir);
  writeText(dir, "inside.m", "Vertex 1 0 0 0\nVertex 2 1 1 1\nVertex 3 0.5 2 7\nFace 1 1 2 3\n");
  // A mesh in other coordinates: every vertex beyond the box.
  writeText(dir, "beside.m",
            "Vertex 1 -90 10 10\nVertex 2 -80 12 11\nVertex 3 -85 14 9\nFace 1 1 2 3\n");
  RunResult r = gyrant(dir, {"-vol_surf_interp", "inside.m", "image.img", "in.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  r = gyrant(dir, {"-vol_surf_interp", "beside.m", "image.img", "beside.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "3 of the 3 vertices of beside.m lie outside the image image.img\n");
  EXPECT_EQ(readFloats(dir, "beside.raw"), std::vector<float>(3, 0.0f));
}

TEST(VolSurfInterp, RefusesMissingInputsAndOutputs) {
  struct Case {
    std::vector<std::string> args;
    std::string outEnd;
    std::string err;
  };
  const std::vector<Case> cases = {
      // The output name is missing: nothing is read.
      {{"-vol_surf_interp", "mesh.m", "image.img"},
       "usage: gyrant -vol_surf_interp mesh image output_raw\n",
       "gyrant -vol_surf_interp: argument 3 (output raw) is missing\n"},
      {{"-vol_surf_interp", "mesh.m", "image.img", "no/such/out.raw"},
       "",
       "gyrant -vol_surf_interp: argument 3 (output raw) 'no/such/out.raw' cannot be written: "
       "the folder no/such does not exist\n"},
      {{"-vol_surf_interp", "missing.m", "image.img", "out.raw"},
       "",
       "gyrant -vol_surf_interp: Error is opening file missing.m: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeAffineImage(dir);
    writeText(dir, "mesh.m", kPoints);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.out.size(), c.outEnd.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.outEnd.size()), c.outEnd) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(VolSurfInterp, RefusesAnImageWithoutHeader) {
  TempDir dir;
  writeText(dir, "mesh.m", kPoints);
  const RunResult r = gyrant(dir, {"-vol_surf_interp", "mesh.m", "none.img", "out.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir, "out.raw"));
}

}  // namespace

TEST(VolSurfInterp, AVertexOnTheLastVoxelReadsItsValueWhateverTheRoundingOfItsPosition) {
  // Voxels of 0.1 x 0.9 x 1.3: the last along each axis lies at 0.3, 1.8 and
  // 5.2 as a mesh file writes them (0.3f / 0.1f rounds above 3).
  TempDir dir;
  writeImage(dir, "thin.img", {4, 3, 5}, {0.1f, 0.9f, 1.3f},
             [](long i, long j, long k) { return 1.0 + i + 10.0 * j + 100.0 * k; });
  writeText(dir, "ends.m",
            "Vertex 1 0.3 0 0\nVertex 2 0 1.8 0\nVertex 3 0 0 5.2\nVertex 4 0.3 1.8 5.2\n"
            "Face 1 1 2 3\nFace 2 2 3 4\n");
  const RunResult r = gyrant(dir, {"-vol_surf_interp", "ends.m", "thin.img", "ends.raw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<float> got = readFloats(dir, "ends.raw");
  const std::vector<float> want = {4.0f, 21.0f, 401.0f, 424.0f};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
}

}  // namespace volSurfInterpCommandTest
