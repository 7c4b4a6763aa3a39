// End-to-end tests of the field application commands with constant
// displacement fields, whose forward and inverse maps are plain shifts.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "volume/TransformFiles.h"

namespace {

using namespace clitest;
using Tessary::Point;

// Field images ux.img, uy.img, uz.img of 12^3 voxels of size `step` holding
// the constant displacement u, as the displacement-field commands write them.
void writeConstantField(const TempDir& dir, Point u, float step = 1.0f, long yCount = 12) {
  Tessary::Grid3D grid;
  grid.m = 12;
  grid.n = yCount;
  grid.p = 12;
  grid.dx = grid.dy = grid.dz = step;
  Tessary::floatArray3D c[3];
  for (int a = 0; a < 3; ++a) {
    c[a].resize(12, yCount, 12);
    for (long i = 0; i < 12; ++i)
      for (long j = 0; j < yCount; ++j)
        for (long k = 0; k < 12; ++k) c[a](i, j, k) = static_cast<float>(u[a]);
  }
  Tessary::writeDisplacementField(c[0], c[1], c[2], pathIn(dir, "ux.img").c_str(),
                                  pathIn(dir, "uy.img").c_str(), pathIn(dir, "uz.img").c_str(),
                                  grid);
}

// Replaces glmax and glmin of an Analyze header.
void setHeaderRange(const TempDir& dir, const std::string& hdr, std::int32_t glmax,
                    std::int32_t glmin) {
  std::string bytes = readText(dir, hdr);
  ASSERT_EQ(bytes.size(), 348u);
  put(bytes, 140, glmax);
  put(bytes, 144, glmin);
  writeText(dir, hdr, bytes);
}

const Contour kCurve = {{3, 4, 5}, {6, 6, 6}, {4.5, 7, 3}};

TEST(ApplyField, ConstantFieldsShiftMeshesAndCurvesForwardOrBack) {
  // u = (0.5, -1, 0.25) in voxels of size 1: the inverse word moves x to
  // x - u, the forward word to the y with y - u = x, y = x + u.
  const Point u(0.5, -1, 0.25);
  struct Case {
    const char* word;
    bool curve;
    double sign;
    double tolerance;  // the forward map stops within 0.02 voxels
  };
  const std::vector<Case> cases = {
      {"-apply_inverse_field", false, -1, 1e-5},
      {"-apply_field", false, 1, 0.02},
      {"-apply_inverse_field_ucf", true, -1, 1e-5},
      {"-apply_field_ucf", true, 1, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeConstantField(dir, u);
    writeText(dir, "cube.m", cubeText(2.0, Point(3, 3, 3)));
    writeText(dir, "c.ucf", curveText(kCurve));
    const std::string input = c.curve ? "c.ucf" : "cube.m";
    const std::string output = c.curve ? "o.ucf" : "o.m";
    const RunResult r = gyrant(dir, {c.word, input, "ux.img", "uy.img", "uz.img", output});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Point> before, after;
    if (c.curve) {
      before = kCurve;
      after = readCurves(dir, output).points();
    } else {
      for (const Point& p : cubeCorners()) before.push_back(p * 2.0 + Point(3, 3, 3));
      for (const auto& [id, p] : vertexPoints(dir, output)) after.push_back(p);
    }
    std::vector<Point> want;
    for (const Point& p : before) want.push_back(p + u * c.sign);
    expectSamePoints(after, want, c.tolerance);
  }
}

TEST(ApplyField, StoredValuesBeyondTheHeaderRangeBecomeNoDisplacement) {
  // Every voxel stores 512 (2 voxels along x). With glmax 480 and glmin 0 the
  // range reaches to 528 and the value stays; with glmax 128 it lies beyond
  // 140.8 and becomes 0.
  struct Case {
    std::int32_t glmax;
    double shift;
  };
  for (const Case& c : {Case{480, -2.0}, Case{512, -2.0}, Case{128, 0.0}}) {
    SCOPED_TRACE(c.glmax);
    TempDir dir;
    writeConstantField(dir, Point(2, 0, 0));
    setHeaderRange(dir, "ux.hdr", c.glmax, 0);
    writeText(dir, "c.ucf", curveText(kCurve));
    ASSERT_EQ(
        gyrant(dir, {"-apply_inverse_field_ucf", "c.ucf", "ux.img", "uy.img", "uz.img", "o.ucf"})
            .status,
        0);
    std::vector<Point> want = kCurve;
    for (Point& p : want) p.x += c.shift;
    expectSamePoints(readCurves(dir, "o.ucf").points(), want, 1e-5);
  }
}

TEST(ApplyField, CurvePointsKeepTheirAttributes) {
  const std::vector<float> values = {4.5f, -1.25f, 7.75f};
  for (const char* word : {"-apply_field_ucf", "-apply_inverse_field_ucf"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeConstantField(dir, Point(1, 0, 0));
    writeText(dir, "c.ucf", curveText(kCurve, values));
    ASSERT_EQ(gyrant(dir, {word, "c.ucf", "ux.img", "uy.img", "uz.img", "o.ucf"}).status, 0);
    EXPECT_EQ(readCurves(dir, "o.ucf").values, values);
  }
}

TEST(ApplyField, VoxelSizeScalesTheStoredValuesAndTheRoundTripReturns) {
  TempDir dir;
  writeConstantField(dir, Point(0.5, 0.5, -0.5), 2.0f);
  writeText(dir, "c.ucf", curveText(kCurve));
  ASSERT_EQ(
      gyrant(dir, {"-apply_field_ucf", "c.ucf", "ux.img", "uy.img", "uz.img", "f.ucf"}).status, 0);
  ASSERT_EQ(
      gyrant(dir, {"-apply_inverse_field_ucf", "f.ucf", "ux.img", "uy.img", "uz.img", "b.ucf"})
          .status,
      0);
  expectSamePoints(readCurves(dir, "b.ucf").points(), kCurve, 0.04);
}

TEST(ApplyField, RefusesComponentsOfDifferentGeometryAndMissingArguments) {
  TempDir dir;
  writeConstantField(dir, Point(1, 1, 1));
  const std::string uy = readText(dir, "uy.img"), uyh = readText(dir, "uy.hdr");
  TempDir other;
  writeConstantField(other, Point(1, 1, 1), 1.0f, 10);
  writeText(dir, "uy.img", readText(other, "uy.img"));
  writeText(dir, "uy.hdr", readText(other, "uy.hdr"));
  writeText(dir, "cube.m", cubeText());
  const RunResult r = gyrant(dir, {"-apply_field", "cube.m", "ux.img", "uy.img", "uz.img", "o.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("field images ux.img, uy.img and uz.img differ in size or voxel size\n"),
            std::string::npos);
  EXPECT_FALSE(exists(dir, "o.m"));

  const RunResult few = gyrant(dir, {"-apply_field", "cube.m", "ux.img", "uy.img", "uz.img"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out, "");
  EXPECT_EQ(few.err,
            "usage: gyrant -apply_field input_mesh_file x_component_image y_component_image "
            "z_component_image output_mesh_file\n"
            "gyrant -apply_field: argument 5 (output mesh file) is missing\n");
}

}  // namespace

TEST(ApplyField, AVertexOnTheFieldsLastVoxelIsMovedWhateverTheRoundingOfItsPosition) {
  // Voxels of 0.1: the last lies at 1.1 as a mesh file writes it, and
  // 1.1f / 0.1f rounds above 11.
  TempDir dir;
  writeConstantField(dir, Point(0.05, -0.025, 0.0125), 0.1f);
  writeText(dir, "edge.m",
            "Vertex 1 1.1 0.5 0.5\nVertex 2 0.5 1.1 0.5\nVertex 3 0.5 0.5 1.1\nFace 1 1 2 3\n");
  const RunResult r =
      gyrant(dir, {"-apply_inverse_field", "edge.m", "ux.img", "uy.img", "uz.img", "moved.m"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto moved = vertexPoints(dir, "moved.m");
  ASSERT_EQ(moved.size(), 3u);
  expectNear(moved.at(1), Point(1.05, 0.525, 0.4875), 1e-5);
  expectNear(moved.at(2), Point(0.45, 1.125, 0.4875), 1e-5);
  expectNear(moved.at(3), Point(0.45, 0.525, 1.0875), 1e-5);
}
