// Transform text files, landmark warps, the grids of field commands and
// sampling at mesh vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "VolumeFixtures.h"
#include "volume/Air2Field.h"
#include "volume/INIT_img3D.h"
#include "volume/TransformFiles.h"

namespace transformFilesTest {

using namespace Tessary;

namespace {

const char* kRigidLines = "landmarks\nwarp\nfile\nEuclideanTransform 3D\n";
const char* kSimilarityLines = "a\nb\nc\nGeneralizedProcrustesWarp\n";

// 90 degrees about z, row by row.
const char* kRotation = "0 -1 0\n1 0 0\n0 0 1\n";

}  // namespace

TEST(TransformFiles, MatrixFilesRoundTripAndPrintTheirRows) {
  volfix::TempFolder dir;
  volfix::writeText(dir / "m.txt", "1 2 3 4\n5 6 7 8\n  9 10\n11 12\n0 0 0 1\n");
  Matrix4x4 M;
  const std::string said =
      volfix::printed([&] { M = readMatrixFile((dir / "m.txt").c_str(), 7149); });
  EXPECT_EQ(said, "Vector4: 1 2 3 4\nVector4: 5 6 7 8\nVector4: 9 10 11 12\nVector4: 0 0 0 1\n");
  EXPECT_EQ(M[2][1], 10.0f);
  writeMatrixFile((dir / "out.txt").c_str(), M);
  EXPECT_EQ(volfix::fileText(dir / "out.txt"),
            "1.000000 2.000000 3.000000 4.000000 \n5.000000 6.000000 7.000000 8.000000 \n"
            "9.000000 10.000000 11.000000 12.000000 \n0.000000 0.000000 0.000000 1.000000 \n");
  volfix::writeText(dir / "short.txt", "1 2 3 4\n5 6 7\n");
  EXPECT_EXIT_SAYING(readMatrixFile((dir / "short.txt").c_str(), 1), 1,
                     "matrix file " + (dir / "short.txt") + " holds fewer than 16 numbers");
  EXPECT_EXIT_SAYING(
      readMatrixFile((dir / "none.txt").c_str(), 1), 1,
      "ERROR: Can't open file " + (dir / "none.txt") + ": No such file or directory\n");
  volfix::writeText(dir / "empty.txt", "");
  EXPECT_EXIT_SAYING(readMatrixFile((dir / "empty.txt").c_str(), 1), 1,
                     (dir / "empty.txt") + " is empty\n");
  EXPECT_EXIT_SAYING(invertTransform(Matrix4x4(), "m.txt"), 1,
                     "the transform of m.txt is singular");
}

// Matrix files as other systems and editors write them read as the plain
// file; a field that is not entirely a number refuses the file, naming the
// line and the field, instead of being read as its leading digits.
TEST(TransformFiles, MatrixFieldsAreReadWholeWhateverTheLineEnds) {
  volfix::TempFolder dir;
  const std::string plain = "1 2 3 4\n5 6 7 8\n9 10 11 12\n0 0 0 1\n";
  const auto ended = [&](const std::string& end) {
    std::string text;
    for (const char c : plain) text += c == '\n' ? end : std::string(1, c);
    return text;
  };
  for (const std::string& text : {ended("\r"), ended("\r\n"), "\xEF\xBB\xBF" + plain}) {
    volfix::writeText(dir / "m.txt", text);
    Matrix4x4 M;
    volfix::printed([&] { M = readMatrixFile((dir / "m.txt").c_str(), 1); });
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(M[r][c], r < 3 ? 4.0f * r + c + 1 : c == 3);
  }
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"1,0 0 0 2\n0 1 0 3\n0 0 1 4\n0 0 0 1\n", ":1: '1,0' is not a number"},
      {"1 0 0 2\n0 1 0 3x\n0 0 1 4\n0 0 0 1\n", ":2: '3x' is not a number"},
      {"1 0 0 2\r0 1 0 3\r0 0 1e 4\r0 0 0 1\r", ":3: '1e' is not a number"},
      {"1 0 0 2\n0 1 0 3\n0 0 1 4\n0 0 0 1/2\n", ":4: '1/2' is not a number"},
  };
  for (const Case& c : cases) {
    volfix::writeText(dir / "bad.txt", c.text);
    EXPECT_EXIT_SAYING(readMatrixFile((dir / "bad.txt").c_str(), 1), 1,
                       "matrix file " + (dir / "bad.txt") + c.says);
  }
}

TEST(TransformFiles, LandmarkWarpsBuildTheirMatrices) {
  volfix::TempFolder dir;
  volfix::writeText(dir / "r.lmw", std::string(kRigidLines) + "1 2 3\n" + kRotation);
  volfix::writeText(dir / "s.lmw", std::string(kSimilarityLines) + "2.0\n1 2 3 " + kRotation);
  const LandmarkWarp rigid = readLandmarkWarp((dir / "r.lmw").c_str());
  const LandmarkWarp similar = readLandmarkWarp((dir / "s.lmw").c_str());
  EXPECT_FALSE(rigid.similarity);
  EXPECT_TRUE(similar.similarity);
  EXPECT_EQ(similar.scale, 2.0);
  // x -> s R^T x + t: R^T turns (1, 0, 0) into (0, -1, 0).
  for (const LandmarkWarp* w : {&rigid, &similar}) {
    const Matrix4x4 T = w->matrix();
    float q[4];
    for (int r = 0; r < 4; ++r) q[r] = T[r][0] * 1.0f + T[r][3];
    EXPECT_NEAR(q[0] / q[3], 1.0, 1e-6);
    EXPECT_NEAR(q[1] / q[3], -w->scale + 2.0, 1e-6);
    EXPECT_NEAR(q[2] / q[3], 3.0, 1e-6);
    EXPECT_NEAR(transformScale(T), 1.0 / w->scale, 1e-6);  // det(R^T) k
  }
  struct Bad {
    std::string text;
    const char* says;
  } bad[] = {{"a\nb\nc\n  EuclideanTransform\n1 2 3 " + std::string(kRotation),
              "only Rigid or Gen Procrustes transforms are supported"},
             {std::string(kRigidLines) + "1 2 3 0 -1 0 1", "holds too few numbers"},
             {std::string(kSimilarityLines) + "0 1 2 3 " + kRotation, "has scale 0"},
             {"a\nb\n", "ends before its type line"}};
  for (const Bad& b : bad) {
    volfix::writeText(dir / "bad.lmw", b.text);
    EXPECT_EXIT_SAYING(readLandmarkWarp((dir / "bad.lmw").c_str()), 1, b.says);
  }
}

TEST(TransformFiles, MeanScaleOfWarpsIsTheirGeometricMean) {
  volfix::TempFolder dir;
  volfix::writeText(dir / "a.lmw", std::string(kSimilarityLines) + "2\n0 0 0 " + kRotation);
  volfix::writeText(dir / "b.lmw", std::string(kSimilarityLines) + "8\n0 0 0 " + kRotation);
  volfix::writeText(dir / "r.lmw", std::string(kRigidLines) + "5 5 5 " + kRotation);
  double m = 0.0;
  const std::string said = volfix::printed([&] {
    m = landmarkMeanScale({dir / "a.lmw", dir / "b.lmw", dir / "r.lmw"});
  });
  // Scales 1/2, 1/8 and 1 (a rigid warp), read by type.
  EXPECT_EQ(said, "scale 0 = 0.500000\nscale 1 = 0.125000\nscale 2 = 1.000000\n");
  EXPECT_NEAR(m, std::cbrt(1.0 / 16.0), 1e-6);
  writeScalingMatrix((dir / "s.txt").c_str(), 0.5);
  EXPECT_EQ(volfix::fileText(dir / "s.txt"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 2.000000\n");
  writeScaleFile((dir / "v.txt").c_str(), 1.0);
  EXPECT_EQ(volfix::fileText(dir / "v.txt"), "1.000000\n");
  volfix::writeText(dir / "flip.lmw", std::string(kRigidLines) + "0 0 0 -1 0 0 0 1 0 0 0 1");
  EXPECT_EXIT_SAYING(landmarkMeanScale({dir / "flip.lmw"}), 1, "is not positive");
}

TEST(TransformFiles, LandmarkWarpToAirAndBack) {
  volfix::TempFolder dir;
  volfix::writeText(dir / "s.lmw", std::string(kSimilarityLines) + "1.5\n4 -2 1 " + kRotation);
  const Matrix4x4 T = readLandmarkWarp((dir / "s.lmw").c_str()).matrix();
  const Matrix4x4 A = invertTransform(T, "s.lmw");
  Air2Field out;
  out.Matrix2Air(unitLandmarkGrid(), unitLandmarkGrid(), A, "dummy1", "dummy2");
  volfix::printed([&] { out.writeAir((dir / "s.air").c_str()); });
  Air2Field in;
  volfix::printed([&] { in.readAir((dir / "s.air").c_str()); });
  const Matrix4x4 back = invertTransform(in.transform, "s.air");
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(back[i][j] / back[3][3], T[i][j] / T[3][3], 1e-5);
  EXPECT_EQ(in.standard_grid.m, 100);
  EXPECT_NEAR(transformScale(in.transform), 1.5, 1e-5);  // det(R) / k
}

TEST(TransformFiles, FieldGridSpansTheStandardExtentInCubes) {
  Grid3D standard = volfix::grid(10, 12, 7, 1.0f, 1.0f, 2.0f);
  const Grid3D g = airFieldGrid(standard);
  EXPECT_EQ(g.m, 10);
  EXPECT_EQ(g.n, 12);
  EXPECT_EQ(g.p, 13);
  EXPECT_EQ(g.dz, 1.0f);
  EXPECT_EQ(g.xMin, 0.0f);
}

// Standard images of many voxel sizes (their last digits as images are
// written: 15.300398 from -mask, 7.650199, 0.85, and seeded draws of seven
// digits), counts and first voxels, cubic and not: the field's grid is of
// cubic voxels of the smallest size on whole voxels from the origin, holds
// every voxel of the image (as the field's users test a point), and has no
// voxel more than that takes; where the voxels are cubes already it is the
// image's own grid, as -xfm2field lays it. The counts used to be formed in
// single precision and floored, so (7 - 1) 15.300398 / 15.300398 gave a
// side of 6, and a first voxel k step could go one voxel lower.
TEST(TransformFiles, FieldGridCoversTheStandardImageWhateverItsVoxelSize) {
  std::vector<float> sizes = {15.300398f, 7.650199f, 0.85f, 7.65f, 1.1f,   2.9f,
                              0.3f,       0.1f,      1.0f,  2.0f,  0.9375f};
  unsigned seed = 20240090u;
  auto draw = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
  };
  for (int k = 0; k < 40; ++k)
    sizes.push_back(static_cast<float>((1000000 + draw(15000000)) / 1000000.0));
  int cubic = 0, other = 0;
  for (std::size_t c = 0; c < 3 * sizes.size(); ++c) {
    // Cubic voxels, then two of one size and one of another, then three sizes.
    const float d[3] = {
        sizes[c % sizes.size()], c < sizes.size() ? sizes[c] : sizes[(c * 7 + 3) % sizes.size()],
        c < 2 * sizes.size() ? sizes[c % sizes.size()] : sizes[(c * 13 + 5) % sizes.size()]};
    const long count[3] = {2 + draw(30), 2 + draw(30), 1 + draw(30)};
    const int origin[3] = {draw(81) - 40, draw(81) - 40, draw(81) - 40};
    Grid3D standard = volfix::grid(count[0], count[1], count[2], d[0], d[1], d[2]);
    float start[3];
    for (int a = 0; a < 3; ++a) start[a] = static_cast<float>(1 - origin[a]) * d[a];
    const Grid3D g = airFieldGrid(standard, Point(start[0], start[1], start[2]));
    const float s = std::min({d[0], d[1], d[2]});
    SCOPED_TRACE(std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]));
    EXPECT_EQ(g.dx, s);
    EXPECT_EQ(g.dy, s);
    EXPECT_EQ(g.dz, s);
    const float mins[3] = {g.xMin, g.yMin, g.zMin}, maxs[3] = {g.xMax, g.yMax, g.zMax};
    const long counts[3] = {g.m, g.n, g.p};
    for (int a = 0; a < 3; ++a) {
      SCOPED_TRACE("axis " + std::to_string(a));
      // On whole voxels, and its last voxel where its count puts it.
      EXPECT_EQ(static_cast<float>(std::nearbyint(mins[a] / s)) * s, mins[a]);
      EXPECT_EQ(mins[a] + static_cast<float>(counts[a] - 1) * s, maxs[a]);
      // Every voxel of the image lies on the field's grid, tested as the
      // field's users test a point.
      for (long i = 0; i < count[a]; ++i) {
        float at[3] = {g.xMin, g.yMin, g.zMin};
        at[a] = start[a] + static_cast<float>(i) * d[a];
        EXPECT_TRUE(insideGrid(at, g)) << i;
      }
      // No voxel more than that takes.
      const float last = start[a] + static_cast<float>(count[a] - 1) * d[a];
      EXPECT_GT(mins[a] + s, start[a]);
      EXPECT_LT(maxs[a] - s, last);
      if (d[a] == s) {
        EXPECT_EQ(counts[a], count[a]);
        EXPECT_EQ(mins[a], start[a]);
      }
    }
    (d[0] == d[1] && d[1] == d[2] ? cubic : other) += 1;
  }
  EXPECT_GT(cubic, 40);
  EXPECT_GT(other, 80);
}

TEST(TransformFiles, DisplacementFieldOfATranslationIsConstantOnDisk) {
  volfix::TempFolder dir;
  Grid3D g = volfix::grid(3, 2, 2, 0.5f, 0.5f, 0.5f);
  Air2Field air;
  air.transform.identity();
  air.transform[0][3] = 0.25f;
  air.transform[2][3] = -1.0f;
  floatArray3D ux, uy, uz;
  air.process(g, ux, uy, uz);
  volfix::printed([&] {
    // A name without an extension gets both added.
    writeDisplacementField(ux, uy, uz, (dir / "x.img").c_str(), (dir / "y").c_str(),
                           (dir / "z.hdr").c_str(), g);
  });
  struct Case {
    const char* image;
    std::int16_t stored;
  } cases[] = {{"x.img", -128}, {"y.img", 0}, {"z.img", 512}};  // 256 u / 0.5
  for (const Case& c : cases) {
    const auto b = volfix::fileBytes(dir / c.image);
    ASSERT_EQ(b.size(), 24u) << c.image;
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(volfix::valueAt<std::int16_t>(b, 2 * i), c.stored) << c.image;
  }
  EXPECT_EQ(volfix::fileBytes(dir / "y.hdr").size(), 348u);
}

TEST(TransformFiles, SamplingAtVerticesGivesZeroOutside) {
  Solid mesh;
  const Point at[] = {Point(1.0, 1.0, 1.0), Point(0.5, 0.0, 2.0), Point(5.0, 0.0, 0.0),
                      Point(-0.1, 0.0, 0.0)};
  for (int i = 0; i < 4; ++i) mesh.createVertex(4 - i)->point = at[3 - i];
  const Grid3D g = volfix::grid(3, 3, 3);
  const floatArray3D v =
      volfix::volumeOf(3, 3, 3, [](long i, long j, long k) { return 1 + i + 2 * j + 4 * k; });
  const std::vector<float> s = sampleAtVertices(mesh, v, g);
  // Ascending ids: vertex 1 has the last point given.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_FLOAT_EQ(s[0], 8.0f);
  EXPECT_FLOAT_EQ(s[1], 9.5f);
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_EQ(s[3], 0.0f);
}

// A vertex inside the grid is never counted outside, whatever its voxels
// hold: one whose cell has a voxel that is NaN or infinite gets 0 and is
// counted apart, and a finite value beyond the outside value's test is a
// value.
TEST(TransformFiles, SamplingAtVerticesCountsOutsideAndNotFiniteApart) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  floatArray3D v =
      volfix::volumeOf(3, 3, 3, [](long i, long j, long k) { return 1 + i + 2 * j + 4 * k; });
  v(0, 0, 0) = nan;
  v(2, 2, 2) = inf;
  v(1, 1, 0) = 1e30f;
  struct Case {
    Point at;
    float want;
  } cases[] = {
      {Point(1, 1, 0), 1e30f},       // a finite value beyond kOutsideTest
      {Point(1, 0, 0), 2.0f},        // a voxel beside the NaN: its own value
      {Point(1.5, 0, 1), 6.5f},      // a cell clear of both
      {Point(0.5, 0, 0), 0.0f},      // a cell with the NaN
      {Point(2, 2, 2), 0.0f},        // the infinite voxel
      {Point(1.5, 1.5, 1.5), 0.0f},  // a cell with the infinite voxel
      {Point(-0.1, 0, 0), 0.0f},     // outside
      {Point(1, 2.5, 1), 0.0f},      // outside
  };
  Solid mesh;
  int id = 0;
  for (const Case& c : cases) mesh.createVertex(++id)->point = c.at;
  long outside = -1, notFinite = -1;
  const std::vector<float> s =
      sampleAtVertices(mesh, v, volfix::grid(3, 3, 3), &outside, &notFinite);
  ASSERT_EQ(s.size(), std::size(cases));
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], cases[i].want) << i;
  EXPECT_EQ(outside, 2);
  EXPECT_EQ(notFinite, 3);
}

}  // namespace transformFilesTest
