// End-to-end tests of the commands that convert affine transforms between AIR
// records, 4x4 text matrices and landmark-warp files. Records are assembled
// byte by byte; transforms are chosen with inverses exact in float.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"

namespace transformFileCommandsTest {

namespace {

using namespace clitest;

// Written row after row like the other matrices here. It equals its own transpose and its own
// inverse, so it can serve as a record's matrix without regard to the order in which a record
// stores one.
const std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// x -> R x + t with R = (quarter turn about z, then z doubled), t = (3, -2, 1),
// and its inverse.
const std::array<double, 16> kAffine = {0, -1, 0, 3, 1, 0, 0, -2, 0, 0, 2, 1, 0, 0, 0, 1};
// The last column is the shift of the inverse, minus the inverse of R applied to t: R undone takes
// (3, -2, 1) to (-2, -3, 0.5), so the shift is (2, 3, -0.5).
const std::array<double, 16> kAffineInverse = {0, 1, 0,   2,    -1, 0, 0, 3,
                                               0, 0, 0.5, -0.5, 0,  0, 0, 1};

// Voxel sizes of 1 on both sides make the scaling between voxel and physical units drop out, so a
// test that uses this pair can read its expected result straight from the matrix it puts in the
// record.
const AirImage kUnitStandard{"standard.img", {10, 10, 10}, {1, 1, 1}};
const AirImage kUnitReslice{"reslice.img", {10, 10, 10}, {1, 1, 1}};

// The sixteen numbers of a matrix text file, row after row.
std::vector<double> numbersOf(const std::string& text) {
  // Reading stops at the first word that is not a number, and line breaks count as plain white
  // space. Callers therefore check that sixteen values came back, and the layout in lines has to
  // be tested separately.
  std::istringstream in(text);
  std::vector<double> values;
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

void expectMatrixNear(const std::vector<double>& got, const std::array<double, 16>& want,
                      double tol) {
  // The size check must be fatal because the loop indexes sixteen entries. A fatal assertion
  // leaves only this helper, so the calling test goes on after a failure here.
  ASSERT_EQ(got.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

// Source image (the reslice side) of voxel sizes (2, 1, 0.5) and reference
// image (the standard side) of (2, 1.5, 3), both small.
void writeImagePair(const TempDir& dir) {
  // The two images differ in voxel counts and in smallest voxel size (0.5 here, 1.5 for the
  // reference), so a record that swapped them or scaled by the wrong one would not match. The
  // sizes are exact in float, which lets the tests compare them with EXPECT_EQ after widening to
  // double.
  writeImage(dir, "source.img", {3, 4, 2}, {2.0f, 1.0f, 0.5f},
             [](long i, long j, long k) { return static_cast<double>(i + j + k); });
  writeImage(dir, "reference.img", {2, 3, 4}, {2.0f, 1.5f, 3.0f},
             [](long, long, long) { return 1.0; });
}

// The scale is the determinant of the 3x3 part, taken after division by the last entry and with
// the voxel sizes put back. For the homogeneous case that is 2 * 2 * 2 / 2^3 = 1, where the
// determinant of all sixteen entries would give 16.
TEST(AirScale, WritesTheDeterminantOfTheTransform) {
  struct Case {
    const char* what;
    // In the order of the record, which is the transpose of a text matrix: the shift sits in
    // entries 12 to 14. The 5 of the reflection case is such a shift, and the expected scale shows
    // that it has no influence.
    std::array<double, 16> e;
    // Varies by case while the standard side stays at unit voxels, so a change in the result comes
    // from the matrix or from this image.
    AirImage reslice;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"identity", kIdentity, kUnitReslice, "1.000000\n"},
      {"diagonal", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, kUnitReslice, "24.000000\n"},
      // Reslice voxels twice as large: every axis of the transform doubles.
      {"reslice voxels 2", kIdentity, {"r.img", {5, 5, 5}, {2, 2, 2}}, "8.000000\n"},
      // A last entry other than 1 divides the map: here it undoes the 2s.
      {"homogeneous", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, kUnitReslice, "1.000000\n"},
      // A reflection has a negative scale.
      {"reflection",
       {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1},
       kUnitReslice,
       "-1.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeText(dir, "in.air", airRecord(c.e, kUnitStandard, c.reslice));
    const RunResult r = gyrant(dir, {"-air_scale", "in.air", "scale.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(dir, "scale.txt"), c.expected);
    // The progress lines are looked for as one block, which fixes their order, the reslice name
    // before the standard one, and lets no other output come between them.
    EXPECT_NE(r.out.find("air opened\nair read\nreslice file: " + c.reslice.name +
                         "\nstandard file: standard.img\ngrid transcribed\n"),
              std::string::npos)
        << r.out;
  }
}

// The short copy is a plain cut at 720 bytes, so whatever the record holds survives. The long form
// is built anew after byte 464, which is why the test plants text at 464 and a byte at 700 and
// expects them in one output and not in the other.
TEST(AirRecordCopies, L2sKeepsThe720BytesAndS2lWritesThe728ByteLayout) {
  TempDir dir;
  std::string record = airRecord(kAffine, kUnitStandard, {"reslice.img", {3, 4, 5}, {2, 1, 0.5}});
  // A comment and reserved bytes, which the short copy keeps and the long one drops.
  std::memcpy(&record[464], "a comment", 9);
  record[700] = 'x';
  writeText(dir, "in.air", record);
  writeText(dir, "long.air", record + "12345678");

  RunResult r = gyrant(dir, {"-air_l2s", "in.air", "copy.air"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readText(dir, "copy.air"), record);

  // A longer file: its first 720 bytes.
  r = gyrant(dir, {"-air_l2s", "long.air", "cut.air"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readText(dir, "cut.air"), record);

  r = gyrant(dir, {"-air_s2l", "in.air", "wide.air"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first 464 bytes, the matrix and both image blocks, are carried over. The remaining 264
  // bytes bring the length to 728 and are zero but for the two 16-bit ones set below.
  std::string expected = record.substr(0, 464) + std::string(264, '\0');
  put<std::uint16_t>(expected, 600, 1);
  put<std::uint16_t>(expected, 602, 1);
  EXPECT_EQ(readText(dir, "wide.air"), expected);
}

TEST(AirRecordCopies, RefuseMissingShortAndUncreatableFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string end;  // the end of standard error, after the run's name
    // The whole of standard error, compared when `end` is empty. Each case fills one of the two
    // fields.
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"-air_l2s", "missing.air", "out.air"},
       "",
       "gyrant -air_l2s: missing.air: No such file or directory\n"},
      {{"-air_s2l", "short.air", "out.air"}, "air file short.air is shorter than 720 bytes\n", ""},
      {{"-air_scale", "missing.air", "out.txt"},
       "",
       "gyrant -air_scale: missing.air: No such file or directory\n"},
      {{"-air2matrix", "short.air", "out.txt"},
       "air file short.air is shorter than 720 bytes\n",
       ""},
      {{"-air_l2s", "in.air", "no/such/dir.air"},
       "",
       "gyrant -air_l2s: argument 2 (output air file) 'no/such/dir.air' cannot be written: the "
       "folder no/such does not exist\n"},
      // An output name without its input (the usage line goes to standard
      // output).
      {{"-air_s2l", "in.air"}, "", "gyrant -air_s2l: argument 2 (output air file) is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    // One byte below the 720 a record needs, so the length check is tested right at its limit.
    writeText(dir, "short.air", std::string(719, '\0'));
    writeText(dir, "in.air", airRecord(kIdentity, kUnitStandard, kUnitReslice));
    // Taken after the inputs are written, so that the comparison at the end of the loop shows any
    // file the failed run left behind, under the output's name or another.
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    if (c.end.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_EQ(r.err, "gyrant " + c.args[0] + ": " + c.end);
    }
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(Xfm2Air, StoresTheInverseMatrixInVoxelUnitsOfBothImages) {
  TempDir dir;
  writeImagePair(dir);
  writeText(dir, "x.txt", matrixText(kAffine));
  RunResult r = gyrant(dir, {"-xfm2air", "x.txt", "source.img", "reference.img", "out.air"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Searching backwards from position 0 can match at the start only, so this tests that the output
  // begins with the matrix as it was read, before inversion or scaling.
  EXPECT_EQ(r.out.rfind("Vector4: 0 -1 0 3\nVector4: 1 0 0 -2\nVector4: 0 0 2 1\n"
                        "Vector4: 0 0 0 1\nMatrix4x4 {\n",
                        0),
            0u)
      << r.out;

  const std::string record = readText(dir, "out.air");
  ASSERT_EQ(record.size(), 720u);
  // e = (A with rows divided by the source's voxel sizes)^T, rows 0..2 times
  // the reference's smallest voxel size.
  const double source[4] = {2, 1, 0.5, 1};
  const double s = 1.5;
  const std::array<double, 16> e = airMatrix(record);
  // The indices of the inverse are swapped because the record stores the transpose. With i = 2, j
  // = 2 the entry is 0.5 / 0.5 * 1.5 = 1.5. With i = 3, j = 0 it is a shift, 2 / 2 = 1, left
  // without the factor s. The fourth entry of `source` is 1 so that the homogeneous column is not
  // divided.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(e[4 * i + j], kAffineInverse[4 * j + i] / source[j] * (i < 3 ? s : 1.0), 1e-6)
          << i << "," << j;
  EXPECT_EQ(airName(record, kAirReslice), "source.img");
  EXPECT_EQ(airName(record, kAirStandard), "reference.img");
  const std::uint32_t sourceCounts[3] = {3, 4, 2}, referenceCounts[3] = {2, 3, 4};
  const double referenceSizes[3] = {2, 1.5, 3};
  // Inside an image block the three 32-bit voxel counts start at byte 132 and end at 144, where
  // the three voxel sizes follow as doubles. The source must land in the reslice block and the
  // reference in the standard one.
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(at<std::uint32_t>(record, kAirReslice + 132 + 4 * a), sourceCounts[a]);
    EXPECT_EQ(at<double>(record, kAirReslice + 144 + 8 * a), source[a]);
    EXPECT_EQ(at<std::uint32_t>(record, kAirStandard + 132 + 4 * a), referenceCounts[a]);
    EXPECT_EQ(at<double>(record, kAirStandard + 144 + 8 * a), referenceSizes[a]);
  }
  EXPECT_EQ(at<std::uint32_t>(record, kAirReslice + 128), 16u);
  EXPECT_EQ(at<std::uint32_t>(record, kAirStandard + 128), 16u);
  // From here the checks run through the rest of the record without a gap: 8 bytes at 592, two
  // 16-bit values at 600 and 602, the 128 bytes from 464 to 592, and the 116 from 604 to the end
  // at 720.
  EXPECT_EQ(at<std::uint64_t>(record, 592), 0u);
  EXPECT_EQ(at<std::uint16_t>(record, 600), 1u);
  EXPECT_EQ(at<std::uint16_t>(record, 602), 1u);
  EXPECT_EQ(record.substr(464, 128), std::string(128, '\0'));
  EXPECT_EQ(record.substr(604), std::string(116, '\0'));

  // The long form holds the same fields; the 720-byte copy of it is the short form.
  r = gyrant(dir, {"-xfm2air728", "x.txt", "source.img", "reference.img", "out728.air"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wide = readText(dir, "out728.air");
  // Both routes to the long form must agree byte for byte: written directly by -xfm2air728, or
  // widened from the short record by -air_s2l below.
  EXPECT_EQ(wide, record + std::string(8, '\0'));
  r = gyrant(dir, {"-air_s2l", "out.air", "wide.air"});
  EXPECT_EQ(readText(dir, "wide.air"), wide);
  r = gyrant(dir, {"-air_l2s", "out728.air", "short.air"});
  EXPECT_EQ(readText(dir, "short.air"), record);
}

TEST(Xfm2Air, RoundTripsThroughAir2MatrixAndAirScale) {
  TempDir dir;
  writeImagePair(dir);
  writeText(dir, "x.txt", matrixText(kAffine));
  ASSERT_EQ(gyrant(dir, {"-xfm2air", "x.txt", "source.img", "reference.img", "out.air"}).status, 0);

  // The text matrix comes back: air2matrix writes the inverse of the record's transform.
  RunResult r = gyrant(dir, {"-air2matrix", "out.air", "back.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = readText(dir, "back.txt");
  // The voxel sizes that -xfm2air worked into the record must be taken out again here, or the text
  // would not match the matrix it began as. The tolerance leaves room for numbers written with six
  // decimals.
  expectMatrixNear(numbersOf(text), kAffine, 1e-5);
  // Four lines of four "%lf " numbers.
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // Four spaces for four numbers means that one follows the last number too, which the next
    // check confirms.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 4) << line;
    EXPECT_EQ(line.back(), ' ');
  }
  EXPECT_EQ(count, 4);

  // And -xfm2air of it gives back the record.
  r = gyrant(dir, {"-xfm2air", "back.txt", "source.img", "reference.img", "again.air"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string first = readText(dir, "out.air"), again = readText(dir, "again.air");
  // The first 128 bytes are the sixteen doubles of the matrix. They went through rounded text and
  // are compared with a tolerance below, while the names, counts and sizes after them come from
  // the same images and must be identical.
  EXPECT_EQ(again.substr(128), first.substr(128));
  const std::array<double, 16> e1 = airMatrix(first), e2 = airMatrix(again);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(e2[i], e1[i], 1e-5) << i;

  // The record's transform maps reference to source space in physical units:
  // the inverse affine map, of determinant 1/2.
  r = gyrant(dir, {"-air_scale", "out.air", "scale.txt"});
  // The raw 3x3 part of the record has determinant 0.5 * 1.5^3 / (2 * 1 * 0.5) = 1.6875. The
  // expected 0.5 comes out only once the voxel sizes of both images are undone.
  EXPECT_EQ(readText(dir, "scale.txt"), "0.500000\n");
}

TEST(Xfm2Air, RefusesASingularOrMissingMatrixAndWritesNothing) {
  struct Case {
    const char* word;
    std::string matrix;
    std::string message;
  };
  // Singularity is tried in two forms: a row of zeros, and a second row that is twice the first (1
  // * 4 - 2 * 2 = 0), where no row or column is zero. The third matrix stops after twelve numbers.
  const std::vector<Case> cases = {
      {"-xfm2air", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
       "the transform of x.txt is singular"},
      {"-xfm2air728", matrixText({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
       "the transform of x.txt is singular"},
      {"-xfm2air", "1 0 0 0\n0 1 0 0\n0 0 1 0\n", "matrix file x.txt holds fewer than 16 numbers"},
      {"-xfm2air", "", "ERROR: Can't open file x.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    writeImagePair(dir);
    // A case without matrix text leaves x.txt out of the folder, which is what brings about the
    // message that it can't be opened.
    if (!c.matrix.empty()) writeText(dir, "x.txt", c.matrix);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, {c.word, "x.txt", "source.img", "reference.img", "out.air"});
    EXPECT_EQ(r.status, 1);
    // Guards the subtraction in the next line, which is unsigned: with a shorter text it would
    // wrap round and substr would throw. Only the end is compared, so other text may come before
    // the message.
    ASSERT_GE(r.err.size(), c.message.size() + 1);
    EXPECT_EQ(r.err.substr(r.err.size() - c.message.size() - 1), c.message + "\n") << r.out;
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(Xfm2Air, RefusesAnUnreadableImage) {
  TempDir dir;
  writeImagePair(dir);
  writeText(dir, "x.txt", matrixText(kAffine));
  // The matrix and the source image are valid, so the refusal can come only from the reference,
  // which is not in the folder. The wording is left open; the test fixes the status and the lack
  // of an output file.
  const RunResult r = gyrant(dir, {"-xfm2air", "x.txt", "source.img", "nothing.img", "out.air"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(exists(dir, "out.air"));
}

// A landmark-warp file of the given type line and numbers.
std::string lmwText(const std::string& type, const std::string& numbers) {
  // The type belongs on the fourth line, after three that are ignored. The numbers that follow may
  // be split by spaces or by line ends, and the cases use both.
  return "landmark warp\nsecond line\nthird line\n" + type + "\n" + numbers + "\n";
}

// A quarter turn about z, row by row.
const char* const kQuarterTurn = "0 -1 0\n1 0 0\n0 0 1";

// A warp file names no images, so the record gets placeholder names and grids of 100 voxels of
// size 1 on each axis. A Procrustes warp has its scale ahead of the three shifts and nine rotation
// entries; a Euclidean one starts with the shifts.
TEST(Lmw2Air, RecordsTheInverseOfTheWarpOnUnitGrids) {
  struct Case {
    const char* word;
    std::string lmw;
    double scale;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {"-lmw2air", lmwText("EuclideanTransform 3D", std::string("1 2 3\n") + kQuarterTurn), 1, 720},
      {"-lmw2air728", lmwText("EuclideanTransform", std::string("1 2 3 ") + kQuarterTurn), 1, 728},
      {"-lmw2air", lmwText("GeneralizedProcrustesWarp", std::string("2\n1 2 3\n") + kQuarterTurn),
       2, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lmw);
    TempDir dir;
    writeText(dir, "in.lmw", c.lmw);
    RunResult r = gyrant(dir, {c.word, "in.lmw", "out.air"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string record = readText(dir, "out.air");
    ASSERT_EQ(record.size(), c.size);
    EXPECT_EQ(airName(record, kAirReslice), "dummy1");
    EXPECT_EQ(airName(record, kAirStandard), "dummy2");
    for (std::size_t block : {kAirReslice, kAirStandard})
      for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(at<std::uint32_t>(record, block + 132 + 4 * a), 100u);
        EXPECT_EQ(at<double>(record, block + 144 + 8 * a), 1.0);
      }

    // The matrix of the record, through -air2matrix, is the warp itself:
    // x -> s R^T x + t after division by the homogeneous coordinate.
    r = gyrant(dir, {"-air2matrix", "out.air", "warp.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The record holds the inverse of the warp and -air2matrix inverts once more, so this is the
    // warp again. Its last entry need not be 1, which is why the mapped point is divided by q[3]
    // before it is compared.
    const std::vector<double> T = numbersOf(readText(dir, "warp.txt"));
    ASSERT_EQ(T.size(), 16u);
    // Coordinates of different size and sign, so an exchanged axis, a lost sign or an untransposed
    // rotation shows. With scale 2 the point goes to (2 * -1 + 1, -2 * 0.5 + 2, 2 * 2 + 3) = (-1,
    // 1, 7).
    const double x[4] = {0.5, -1.0, 2.0, 1.0};
    double q[4];
    for (int i = 0; i < 4; ++i)
      q[i] = T[4 * i] * x[0] + T[4 * i + 1] * x[1] + T[4 * i + 2] * x[2] + T[4 * i + 3] * x[3];
    // R^T x = (x1, -x0, x2) for the quarter turn.
    const double want[3] = {c.scale * x[1] + 1, -c.scale * x[0] + 2, c.scale * x[2] + 3};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i] / q[3], want[i], 1e-5) << i;
  }
}

TEST(Lmw2Air, RefusesOtherTransformTypesAndShortFiles) {
  struct Case {
    std::string lmw;
    std::string message;
  };
  // The refusals cover successive stages of reading: the type line, the count of numbers (8 given
  // where 3 shifts and 9 rotation entries are needed), the scale, and finally the inversion. The
  // singular case has two equal rows.
  const std::vector<Case> cases = {
      // The type word must begin the line.
      {lmwText(" EuclideanTransform", std::string("1 2 3 ") + kQuarterTurn),
       "in.lmw: only Rigid or Gen Procrustes transforms are supported"},
      {lmwText("AffineWarp", std::string("1 2 3 ") + kQuarterTurn),
       "in.lmw: only Rigid or Gen Procrustes transforms are supported"},
      {"one\ntwo\nthree\n", "landmark-warp file in.lmw ends before its type line"},
      {lmwText("EuclideanTransform", "1 2 3 0 -1 0 1 0"),
       "transform file in.lmw holds too few numbers"},
      {lmwText("GeneralizedProcrustesWarp", std::string("0 1 2 3 ") + kQuarterTurn),
       "landmark-warp file in.lmw has scale 0"},
      // A rotation that is not one: singular.
      {lmwText("EuclideanTransform", "1 2 3 1 0 0 1 0 0 0 0 1"),
       "the transform of in.lmw is singular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Both words must refuse with the same message, differing only in the word they name.
    for (const char* word : {"-lmw2air", "-lmw2air728"}) {
      TempDir dir;
      writeText(dir, "in.lmw", c.lmw);
      const RunResult r = gyrant(dir, {word, "in.lmw", "out.air"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::string("gyrant ") + word + ": " + c.message + "\n");
      EXPECT_FALSE(exists(dir, "out.air"));
    }
  }
}

// The scales are averaged as logarithms, so 2 and 8 give exp((ln 2 + ln 8) / 2) = 4, where a plain
// mean would give 5. The result is written as the last entry of an otherwise identity matrix, and
// the single scales printed on the way are the inverses 1/s.
TEST(LmwLogScale, WritesTheGeometricMeanScaleOfTheWarps) {
  struct Case {
    std::vector<std::string> lmws;
    std::string out;
    std::string file;
  };
  const std::string turn = std::string(" 1 2 3 ") + kQuarterTurn;
  const std::vector<Case> cases = {
      // Each warp's matrix has scale 1/s; the mean of the logs gives back s.
      {{lmwText("GeneralizedProcrustesWarp", "2" + turn)},
       "scale 0 = 0.500000\n",
       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 2.000000\n"},
      {{lmwText("GeneralizedProcrustesWarp", "2" + turn),
        lmwText("GeneralizedProcrustesWarp", "8" + turn)},
       "scale 0 = 0.500000\nscale 1 = 0.125000\n",
       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 4.000000\n"},
      // A rigid warp has scale 1 and no scale number.
      {{lmwText("EuclideanTransform", turn), lmwText("GeneralizedProcrustesWarp", "4" + turn)},
       "scale 0 = 1.000000\nscale 1 = 0.250000\n",
       "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 2.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    TempDir dir;
    std::vector<std::string> args = {"-lmw_log_scale"};
    // The number in each printed "scale" line follows the order of the arguments. The output name
    // has to come last, after however many warps there are.
    for (std::size_t i = 0; i < c.lmws.size(); ++i) {
      const std::string name = "w" + std::to_string(i) + ".lmw";
      writeText(dir, name, c.lmws[i]);
      args.push_back(name);
    }
    args.push_back("scale.txt");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(readText(dir, "scale.txt"), c.file);
  }
}

TEST(LmwLogScale, RefusesAReflectionAndAMissingFile) {
  TempDir dir;
  // The first axis is mirrored, so the scale is 1/2 with a negative sign, and a negative number
  // has no logarithm to average. The scale is printed before it is refused, hence the line
  // expected on standard output beside the error.
  writeText(dir, "w.lmw", lmwText("GeneralizedProcrustesWarp", "2 1 2 3 -1 0 0 0 1 0 0 0 1"));
  RunResult r = gyrant(dir, {"-lmw_log_scale", "w.lmw", "scale.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "scale 0 = -0.500000\n");
  EXPECT_EQ(r.err, "gyrant -lmw_log_scale: the scale of w.lmw is not positive\n");
  EXPECT_FALSE(exists(dir, "scale.txt"));

  r = gyrant(dir, {"-lmw_log_scale", "missing.lmw", "scale.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "gyrant -lmw_log_scale: ERROR: Can't open file missing.lmw: No such file or directory\n");
  EXPECT_FALSE(exists(dir, "scale.txt"));
}

TEST(Air2Matrix, WritesTheInverseTransformOrRefusesASingularOne) {
  TempDir dir;
  writeText(dir, "id.air", airRecord(kIdentity, kUnitStandard, kUnitReslice));
  RunResult r = gyrant(dir, {"-air2matrix", "id.air", "id.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Compared as text, so the space after each line's last number counts, and so does the sign of
  // zero: an inversion that yielded negative zeros would print -0.000000 and fail.
  EXPECT_EQ(readText(dir, "id.txt"),
            "1.000000 0.000000 0.000000 0.000000 \n0.000000 1.000000 0.000000 0.000000 \n"
            "0.000000 0.000000 1.000000 0.000000 \n0.000000 0.000000 0.000000 1.000000 \n");

  // The third axis is flattened to zero, so the matrix has no inverse. The record is otherwise
  // well formed and of full length, which lets the run get as far as the inversion.
  writeText(
      dir, "flat.air",
      airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, kUnitStandard, kUnitReslice));
  r = gyrant(dir, {"-air2matrix", "flat.air", "flat.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the transform of flat.air is singular\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "flat.txt"));
}

}  // namespace

}  // namespace transformFileCommandsTest
