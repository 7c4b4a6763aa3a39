// End-to-end tests of the commands that turn a transform into a displacement
// field u(p) = p - T(p), stored as three signed 16-bit Analyze images in
// 1/256 of the grid's smallest voxel size.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace displacementFieldCommandsTest {

namespace {

using namespace clitest;

const std::vector<std::string> kFields = {"fx.img", "fy.img", "fz.img"};

// The three field images of a run, read back.
std::vector<ShortImage> readFields(const TempDir& dir) {
  std::vector<ShortImage> fields;
  for (const std::string& name : kFields) fields.push_back(readShortImage(dir, name));
  return fields;
}

// Every voxel of component a at (i, j, k) is want(a, i, j, k).
template <class Want>
void expectField(const std::vector<ShortImage>& fields, std::array<int, 3> counts,
                 std::array<float, 3> steps, Want want) {
  ASSERT_EQ(fields.size(), 3u);
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(kFields[a]);
    const ShortImage& f = fields[a];
    EXPECT_EQ(f.datatype, 4);  // SHORT
    EXPECT_EQ(f.counts, counts);
    EXPECT_EQ(f.steps, steps);
    ASSERT_EQ(f.voxels.size(), static_cast<std::size_t>(counts[0] * counts[1] * counts[2]));
    for (int k = 0; k < counts[2]; ++k)
      for (int j = 0; j < counts[1]; ++j)
        for (int i = 0; i < counts[0]; ++i)
          ASSERT_EQ(f(i, j, k), want(a, i, j, k)) << i << "," << j << "," << k;
  }
}

// Reference image of 3 x 2 x 4 voxels of sizes (0.5, 1, 2): smallest 0.5.
void writeReference(const TempDir& dir) {
  writeImage(dir, "ref.img", {3, 2, 4}, {0.5f, 1.0f, 2.0f}, [](long, long, long) { return 7.0; });
}

std::vector<std::string> xfm2field(const std::string& matrix) {
  std::vector<std::string> args = {"-xfm2field", matrix, "ref.img"};
  args.insert(args.end(), kFields.begin(), kFields.end());
  return args;
}

TEST(Xfm2Field, ATranslationGivesItsConstantField) {
  TempDir dir;
  writeReference(dir);
  writeText(dir, "t.txt", matrixText({1, 0, 0, 1.5, 0, 1, 0, -2, 0, 0, 1, 0.25, 0, 0, 0, 1}));
  const RunResult r = gyrant(dir, xfm2field("t.txt"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("Vector4: 1 0 0 1.5\nVector4: 0 1 0 -2\nVector4: 0 0 1 0.25\n"
                        "Vector4: 0 0 0 1\nMatrix4x4 {\nVector4: 1 0 0 -1.5\n",
                        0),
            0u)
      << r.out;
  // u = t, in units of 0.5 / 256.
  const int stored[3] = {768, -1024, 128};
  expectField(readFields(dir), {3, 2, 4}, {0.5f, 1.0f, 2.0f},
              [&](int a, int, int, int) { return stored[a]; });
}

TEST(Xfm2Field, TheIdentityGivesZeroAndAScalingGrowsWithPosition) {
  struct Case {
    const char* what;
    std::array<double, 16> matrix;
    // Displacement per unit of position along each axis.
    double rate[3];
  };
  const std::vector<Case> cases = {
      {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}},
      // T = M^-1 = diag(1/2, 1/4, 2): u = (x / 2, 3 y / 4, -z).
      {"scaling", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1}, {0.5, 0.75, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeReference(dir);
    writeText(dir, "m.txt", matrixText(c.matrix));
    const RunResult r = gyrant(dir, xfm2field("m.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const double step[3] = {0.5, 1.0, 2.0};
    expectField(readFields(dir), {3, 2, 4}, {0.5f, 1.0f, 2.0f}, [&](int a, int i, int j, int k) {
      const int index[3] = {i, j, k};
      return static_cast<int>(std::nearbyint(c.rate[a] * index[a] * step[a] * 256 / 0.5));
    });
  }
}

TEST(Xfm2Field, RefusesTooFewArgumentsSingularMatricesAndMissingFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string outEnd;
    std::string err;
  };
  const std::vector<Case> cases = {
      // Four arguments after the word: nothing is read.
      {{"-xfm2field", "t.txt", "ref.img", "fx.img", "fy.img"},
       "",
       "gyrant -xfm2field: argument 5 (field z) is missing\n"},
      {xfm2field("singular.txt"), "the transform of singular.txt is singular\n", ""},
      {xfm2field("missing.txt"), "ERROR: Can't open file missing.txt: No such file or directory\n",
       ""},
      {{"-xfm2field", "t.txt", "none.img", "fx.img", "fy.img", "fz.img"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeReference(dir);
    writeText(dir, "t.txt", matrixText({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    writeText(dir, "singular.txt", matrixText({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.err.size(), c.outEnd.size());
    EXPECT_EQ(r.err.substr(r.err.size() - c.outEnd.size()), c.outEnd) << r.out;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.args.size() < 6) {
      EXPECT_EQ(r.out,
                "usage: gyrant -xfm2field transform reference_image field_x field_y field_z\n");
    }
    EXPECT_EQ(entries(dir), before);
  }
}

const std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<std::string> air2field(const std::string& air) {
  std::vector<std::string> args = {"-air2field", air};
  args.insert(args.end(), kFields.begin(), kFields.end());
  return args;
}

TEST(Air2Field, ATranslationOnTheStandardExtentInCubicVoxels) {
  TempDir dir;
  // The record's matrix holds the translation in its last row; standard
  // voxel sizes (1, 1, 2) over 3 x 4 x 5 voxels make 3 x 4 x 9 unit voxels.
  writeText(dir, "t.air",
            airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -1, 0.5, 1},
                      {"std.img", {3, 4, 5}, {1, 1, 2}}, {"res.img", {6, 6, 6}, {1, 1, 1}}));
  const RunResult r = gyrant(dir, air2field("t.air"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // T(p) = p + (2, -1, 0.5): u = -(2, -1, 0.5).
  const int stored[3] = {-512, 256, -128};
  expectField(readFields(dir), {3, 4, 9}, {1.0f, 1.0f, 1.0f},
              [&](int a, int, int, int) { return stored[a]; });
}

TEST(Air2Field, AgreesWithXfm2FieldThroughXfm2Air) {
  // Reference voxels are cubes, so both commands sample the same grid.
  TempDir dir;
  writeImage(dir, "ref.img", {4, 3, 5}, {1.5f, 1.5f, 1.5f}, [](long, long, long) { return 1.0; });
  writeImage(dir, "src.img", {3, 3, 3}, {2.0f, 1.0f, 0.5f}, [](long, long, long) { return 1.0; });
  writeText(dir, "m.txt", matrixText({0, -1, 0, 3, 1, 0, 0, -2, 0, 0, 2, 1, 0, 0, 0, 1}));
  ASSERT_EQ(gyrant(dir, {"-xfm2air", "m.txt", "src.img", "ref.img", "m.air"}).status, 0);
  ASSERT_EQ(gyrant(dir, air2field("m.air")).status, 0);
  const std::vector<ShortImage> fromAir = readFields(dir);
  ASSERT_EQ(gyrant(dir, {"-xfm2field", "m.txt", "ref.img", "fx.img", "fy.img", "fz.img"}).status,
            0);
  const std::vector<ShortImage> fromMatrix = readFields(dir);
  // Equal up to one unit of truncation after float rounding.
  expectField(fromAir, {4, 3, 5}, {1.5f, 1.5f, 1.5f}, [&](int a, int i, int j, int k) {
    const int want = fromMatrix[a](i, j, k);
    const int got = fromAir[a](i, j, k);
    return std::abs(got - want) <= 1 ? got : want;
  });
  // The field is not trivial: u(0) = -T(0) = -M^-1(0) = -(2, 3, -0.5).
  EXPECT_EQ(fromMatrix[0](0, 0, 0), -341);
  EXPECT_EQ(fromMatrix[1](0, 0, 0), -512);
  EXPECT_EQ(fromMatrix[2](0, 0, 0), 85);
}

// The originator a header records (three signed 16-bit numbers at byte 253).
std::array<int, 3> originator(const TempDir& dir, const std::string& header) {
  const std::string bytes = readText(dir, header);
  std::array<int, 3> at{};
  for (int a = 0; a < 3; ++a) at[a] = clitest::at<std::int16_t>(bytes, 253 + 2 * a);
  return at;
}

TEST(Air2Field, TheFieldLiesWhereTheStandardImageLies) {
  // The mask of a sphere about the origin starts at a negative corner, which
  // its header records; a record made from it names it. The field used to
  // start at the origin whatever the image (originator 0 0 0), and
  // -apply_inverse_field then left most points outside it, unmoved.
  TempDir dir;
  writeSphere(dir, "s.m", 4, true, [](int, Tessary::Point p) { return p * (5.0 / p.norm()); });
  ASSERT_EQ(gyrant(dir, {"-mask", "s.m", "1", "m.img"}).status, 0);
  const std::array<int, 3> start = originator(dir, "m.hdr");
  ASSERT_NE(start, (std::array<int, 3>{0, 0, 0}));
  const Tessary::Point t(2, -1, 0.5);
  writeText(dir, "t.txt", matrixText({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1}));
  ASSERT_EQ(gyrant(dir, {"-xfm2air", "t.txt", "m.img", "m.img", "t.air"}).status, 0);
  RunResult r = gyrant(dir, air2field("t.air"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* name : {"fx.hdr", "fy.hdr", "fz.hdr"}) EXPECT_EQ(originator(dir, name), start);
  // As -xfm2field writes the same field from the image itself: the same bytes.
  std::vector<std::string> fromAir;
  for (const char* name : {"fx.hdr", "fx.img", "fy.img", "fz.img"})
    fromAir.push_back(readText(dir, name));
  ASSERT_EQ(gyrant(dir, {"-xfm2field", "t.txt", "m.img", "fx.img", "fy.img", "fz.img"}).status, 0);
  std::size_t k = 0;
  for (const char* name : {"fx.hdr", "fx.img", "fy.img", "fz.img"})
    EXPECT_EQ(readText(dir, name), fromAir[k++]) << name;
  ASSERT_EQ(gyrant(dir, air2field("t.air")).status, 0);
  // Every point of the sphere lies in the field, and moves by T(p) = p - t
  // (to a few of the field's units, 1/256 of a voxel).
  r = gyrant(dir, {"-apply_inverse_field", "s.m", "fx.img", "fy.img", "fz.img", "o.m"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto before = vertexPoints(dir, "s.m");
  for (const auto& [id, p] : vertexPoints(dir, "o.m")) expectNear(p, before.at(id) - t, 0.01);
}

// Standard images of voxel sizes as they are written (15.300398 by -mask of
// an 8 mm sphere at ratio 0.5, 7.650199, 0.85) and of unequal sizes, each
// where its header puts it: the field covers the image on its cubic grid
// (the very grid -xfm2field writes from the image where its voxels are
// cubes), so -apply_inverse_field moves every point of the image, its
// corner voxels included, and leaves only the points beyond it. The side of
// 7 voxels of 15.300398 used to come out 6 (its count floored in single
// precision) and a start -6 x 7.65 one voxel lower with one more.
TEST(Air2Field, TheFieldCoversTheStandardImageWhateverItsVoxelSize) {
  struct Case {
    std::array<long, 3> counts;
    std::array<float, 3> steps;
    std::array<std::int16_t, 3> origin;
  };
  const std::vector<Case> cases = {
      {{7, 7, 7}, {15.300398f, 15.300398f, 15.300398f}, {4, 4, 4}},
      {{11, 11, 11}, {7.650199f, 7.650199f, 7.650199f}, {6, -2, 7}},
      {{20, 24, 18}, {0.85f, 0.85f, 0.85f}, {5, -3, 7}},
      {{11, 11, 11}, {7.65f, 7.65f, 7.65f}, {7, 7, 7}},
      {{5, 6, 4}, {1.1f, 0.85f, 2.9f}, {2, 3, -4}},
  };
  const Tessary::Point t(3, -2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps[0]) + " " + std::to_string(c.steps[1]) + " " +
                 std::to_string(c.steps[2]));
    TempDir dir;
    writeImage(dir, "std.img", c.counts, c.steps, [](long, long, long) { return 1.0; });
    std::string header = readText(dir, "std.hdr");
    header.replace(253, 6, reinterpret_cast<const char*>(c.origin.data()), 6);
    writeText(dir, "std.hdr", header);
    writeText(dir, "t.txt", matrixText({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1}));
    ASSERT_EQ(gyrant(dir, {"-xfm2air", "t.txt", "std.img", "std.img", "t.air"}).status, 0);
    const RunResult r = gyrant(dir, air2field("t.air"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const bool cubic = c.steps[0] == c.steps[1] && c.steps[1] == c.steps[2];
    if (cubic) {
      ASSERT_EQ(
          gyrant(dir, {"-xfm2field", "t.txt", "std.img", "gx.img", "gy.img", "gz.img"}).status, 0);
      for (const char* axis : {"x", "y", "z"})
        for (const char* ext : {".hdr", ".img"})
          EXPECT_TRUE(readText(dir, std::string("f") + axis + ext) ==
                      readText(dir, std::string("g") + axis + ext))
              << axis << ext;
    }
    // The image's corner voxels and middle, then the corners 40 beyond it.
    std::vector<Tessary::Point> points;
    double first[3], last[3];
    for (int a = 0; a < 3; ++a) {
      const float start = static_cast<float>(1 - c.origin[static_cast<std::size_t>(a)]) *
                          c.steps[static_cast<std::size_t>(a)];
      first[a] = start;
      last[a] = start + static_cast<float>(c.counts[static_cast<std::size_t>(a)] - 1) *
                            c.steps[static_cast<std::size_t>(a)];
    }
    for (double grow : {0.0, 40.0}) {
      for (const Tessary::Point& k : cubeCorners())
        points.push_back(Tessary::Point(k.x > 0 ? last[0] + grow : first[0] - grow,
                                        k.y > 0 ? last[1] + grow : first[1] - grow,
                                        k.z > 0 ? last[2] + grow : first[2] - grow));
      if (grow == 0.0)
        points.push_back(Tessary::Point((first[0] + last[0]) / 2, (first[1] + last[1]) / 2,
                                        (first[2] + last[2]) / 2));
    }
    writeCurve(dir, "p.ucf", points);
    const RunResult moved =
        gyrant(dir, {"-apply_inverse_field_ucf", "p.ucf", "fx.img", "fy.img", "fz.img", "o.ucf"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.err,
              "gyrant -apply_inverse_field_ucf: 8 of the 17 points of p.ucf lie outside the "
              "field's grid, where the field counts as 0: they stay where they are\n");
    const std::vector<Tessary::Point> out = curvePoints(dir, "o.ucf");
    ASSERT_EQ(out.size(), points.size());
    const double unit = *std::min_element(c.steps.begin(), c.steps.end()) / 512 + 1e-4;
    for (std::size_t i = 0; i < points.size(); ++i)
      expectNear(out[i], i < 9 ? points[i] - t : points[i], i < 9 ? unit : 1e-4);
  }
}

TEST(Air2Field, AStandardImageBesideTheRecordIsFoundAndAMissingOneIsTold) {
  TempDir dir;
  std::filesystem::create_directory(pathIn(dir, "sub"));
  writeImage(dir, "sub/m.img", {4, 4, 4}, {1, 1, 1}, [](long, long, long) { return 1.0; });
  // A header whose first voxel lies at (-2, -3, -1): originator 3 4 2.
  {
    std::string header = readText(dir, "sub/m.hdr");
    const std::int16_t origin[3] = {3, 4, 2};
    header.replace(253, 6, reinterpret_cast<const char*>(origin), 6);
    writeText(dir, "sub/m.hdr", header);
  }
  writeText(dir, "sub/t.txt", matrixText({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  ASSERT_EQ(gyrant(dir, {"-xfm2air", "sub/t.txt", "sub/m.img", "sub/m.img", "sub/t.air"}).status,
            0);
  // Named "sub/m.img" in the record: found from here.
  RunResult r = gyrant(dir, air2field("sub/t.air"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(originator(dir, "fx.hdr"), (std::array<int, 3>{3, 4, 2}));
  // The record moved into the image's folder and read from above it: its
  // relative name is looked for beside it.
  writeText(dir, "sub/u.air", [&] {
    std::string record = readText(dir, "sub/t.air");
    std::string name = "m.img";
    name.resize(128, '\0');
    record.replace(128, 128, name);
    return record;
  }());
  r = gyrant(dir, air2field("sub/u.air"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(originator(dir, "fx.hdr"), (std::array<int, 3>{3, 4, 2}));
  // Gone: the field starts at the origin, as the record alone can say, and
  // the run says why.
  std::filesystem::remove(pathIn(dir, "sub/m.hdr"));
  r = gyrant(dir, air2field("sub/u.air"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "gyrant -air2field: the standard image of sub/u.air cannot be read (m.hdr: No such "
            "file or directory): the field's first voxel is put at the origin\n");
  EXPECT_EQ(originator(dir, "fx.hdr"), (std::array<int, 3>{0, 0, 0}));
}

// A translation t that is no whole number of units (1/256 of the smallest
// voxel size s) is stored as the nearest unit, by both words, and -apply_field
// then carries a point by t to within half a unit.
TEST(DisplacementFields, ATranslationIsStoredToTheNearestUnitAndReproducedToHalfOfOne) {
  const Tessary::Point t(4, 2, 0.9);
  struct Case {
    const char* word;
    float s;
    std::array<int, 3> stored;  // nearbyint(256 t / s), each below a truncation's
  } cases[] = {
      {"-xfm2field", 7.65f, {134, 67, 30}},   // 133.86, 66.93, 30.12
      {"-air2field", 1.5f, {683, 341, 154}},  // 682.67, 341.33, 153.6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeImage(dir, "ref.img", {8, 8, 8}, {c.s, c.s, c.s}, [](long, long, long) { return 0.0; });
    writeText(dir, "t.txt", matrixText({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1}));
    std::vector<std::string> args;
    if (c.word == std::string("-xfm2field")) {
      args = xfm2field("t.txt");
    } else {
      ASSERT_EQ(gyrant(dir, {"-xfm2air", "t.txt", "ref.img", "ref.img", "t.air"}).status, 0);
      args = air2field("t.air");
    }
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<ShortImage> fields = readFields(dir);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(fields[a](0, 0, 0), c.stored[a]) << a;
      EXPECT_EQ(fields[a](4, 3, 2), c.stored[a]) << a;
      EXPECT_LE(std::fabs(c.stored[a] - 256.0 * t[a] / c.s), 0.5) << a;
    }
    const Tessary::Point at(1.2 * c.s, 1.1 * c.s, 1.3 * c.s);
    writeText(dir, "cube.m", cubeText(0.5 * c.s, at));
    const RunResult moved =
        gyrant(dir, {"-apply_field", "cube.m", "fx.img", "fy.img", "fz.img", "moved.m"});
    ASSERT_EQ(moved.status, 0) << moved.out << moved.err;
    std::vector<Tessary::Point> got;
    for (const auto& [id, p] : vertexPoints(dir, "moved.m")) got.push_back(p);
    ASSERT_EQ(got.size(), cubeCorners().size());
    for (std::size_t v = 0; v < got.size(); ++v)
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[v][a], (cubeCorners()[v] * (0.5 * c.s) + at + t)[a], c.s / 512 + 1e-4)
            << v << " " << a;
  }
}

TEST(Air2Field, RefusesASingularTransformAndMissingOrEmptyRecords) {
  struct Case {
    std::string air;  // empty: no file
    std::string outEnd;
    std::string err;
  };
  const AirImage standard{"std.img", {3, 3, 3}, {1, 1, 1}};
  const std::vector<Case> cases = {
      {airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, standard, standard),
       "the transform of in.air is singular\n", ""},
      {airRecord(kIdentity, {"std.img", {0, 3, 3}, {1, 1, 1}}, standard),
       "air file in.air: the standard image has no voxels\n", ""},
      {"", "", "gyrant -air2field: in.air: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outEnd);
    TempDir dir;
    if (!c.air.empty()) writeText(dir, "in.air", c.air);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, air2field("in.air"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.outEnd.empty() ? c.err : "gyrant -air2field: " + c.outEnd);
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

}  // namespace displacementFieldCommandsTest
