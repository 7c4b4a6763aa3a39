// End-to-end tests of the field application commands with constant
// displacement fields, whose forward and inverse maps are plain shifts.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CurveFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "volume/TransformFiles.h"

namespace fieldApplicationCommandsTest {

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
    double tolerance;  // the forward map stops within half a stored unit
  };
  const double halfUnit = 1.0 / 512 + 1e-5;
  const std::vector<Case> cases = {
      {"-apply_inverse_field", false, -1, 1e-5},
      {"-apply_field", false, 1, halfUnit},
      {"-apply_inverse_field_ucf", true, -1, 1e-5},
      {"-apply_field_ucf", true, 1, halfUnit},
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

// A point on the grid's faces lies on the grid: a field pointing outward
// there carries its preimage just across the edge, where the field counts as
// 0, and the point is placed there, not counted as outside; only points
// beyond the grid are.
TEST(ApplyField, APointOnTheGridsFaceIsOnTheGrid) {
  const Point u(0.5, 0, 0);  // outward at the face x = 11 of the 12-voxel grid
  struct Case {
    double x;             // the cube's lower x: its corners lie at x and x + 2
    std::string outside;  // what standard error says of points outside
  };
  const std::vector<Case> cases = {
      {9, ""},  // corners at 9 (moved by u) and 11 (on the face)
      {11,
       "gyrant -apply_field: 4 of the 8 points of cube.m lie outside the field's grid, where the "
       "field counts as 0: they stay where they are\n"},  // at 11 (on the face) and 13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TempDir dir;
    writeConstantField(dir, u);
    writeText(dir, "cube.m", cubeText(2.0, Point(c.x, 3, 3)));
    const RunResult r =
        gyrant(dir, {"-apply_field", "cube.m", "ux.img", "uy.img", "uz.img", "o.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, c.outside);
    for (const auto& [id, p] : vertexPoints(dir, "o.m")) {
      const double x0 = c.x + 2.0 * cubeCorners()[static_cast<std::size_t>(id - 1)].x;
      // Inside, y = x + u; on the face and beyond, the point stays.
      EXPECT_NEAR(p.x, x0 < 11 ? x0 + 0.5 : x0, 1.0 / 512 + 1e-5) << id;
    }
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
  EXPECT_NE(r.err.find("field images ux.img, uy.img and uz.img differ in size or voxel size\n"),
            std::string::npos);
  EXPECT_FALSE(exists(dir, "o.m"));

  const RunResult few = gyrant(dir, {"-apply_field", "cube.m", "ux.img", "uy.img", "uz.img"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out,
            "usage: gyrant -apply_field input_mesh_file x_component_image y_component_image "
            "z_component_image output_mesh_file\n");
  EXPECT_EQ(few.err, "gyrant -apply_field: argument 5 (output mesh file) is missing\n");
}

// The field -xfm2field writes for a translation t holds t to 1/256 of the
// smallest voxel size, and -apply_field carries every point by t to half
// that: the iteration does not stop while the remaining error is still
// larger than what the field stores.
TEST(ApplyField, TheFieldOfATranslationMovesByItToTheStoredPrecision) {
  const Point translations[] = {{3, -2, 1.5}, {2, 1, -1}};
  for (const Point& t : translations) {
    SCOPED_TRACE(t.x);
    TempDir dir;
    // A reference of voxels of 0.5 (one stored unit is 0.5 / 256) wide
    // enough to hold the moved points.
    writeImage(dir, "ref.img", {24, 20, 16}, {0.5f, 0.5f, 0.5f},
               [](long, long, long) { return 0.0; });
    writeText(dir, "t.txt", matrixText({1, 0, 0, t.x, 0, 1, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1}));
    const Point at(3.5, 4.0, 2.5);
    writeText(dir, "cube.m", cubeText(1.0, at));
    ASSERT_EQ(gyrant(dir, {"-xfm2field", "t.txt", "ref.img", "ux.img", "uy.img", "uz.img"}).status,
              0);
    const RunResult r =
        gyrant(dir, {"-apply_field", "cube.m", "ux.img", "uy.img", "uz.img", "moved.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Point> want, got;
    for (const Point& q : cubeCorners()) want.push_back(q + at + t);
    for (const auto& [id, p] : vertexPoints(dir, "moved.m")) got.push_back(p);
    expectSamePoints(got, want, 0.5 / 512 + 1e-5);
  }
}

const std::string kImages = std::string(TEST_DATA_DIR) + "/images/";

void copyImage(const TempDir& dir, const std::string& name) {
  std::ifstream in(kImages + name, std::ios::binary);
  ASSERT_TRUE(in) << name;
  std::ofstream out(pathIn(dir, name), std::ios::binary);
  out << in.rdbuf();
}

// A constant field of (3, -2, 1.5) mm as other tools write one: float32
// images whose header gives no range (glmax = glmin = 0), Analyze pairs and
// single NIfTI files (tests/data/images, made by make_images.py there). The
// values are lengths: each word moves by them, as it moves by its own field.
TEST(ApplyField, AFloatFieldFromAnotherWriterIsReadAsTheLengthsItHolds) {
  const Point u(3, -2, 1.5);
  struct Case {
    const char* word;
    const char* extension;
    double sign;
  } cases[] = {
      {"-apply_field", ".hdr", 1},
      {"-apply_inverse_field", ".img", -1},
      {"-apply_field_ucf", ".nii", 1},
      {"-apply_inverse_field_ucf", ".nii", -1},
  };
  // Inside the field's 6 x 5 x 4 voxels of 2 mm, moved either way.
  const Contour curve = {{3, 3.5, 2.5}, {4, 4, 2.5}, {3.5, 4.5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + c.extension);
    TempDir dir;
    const std::string ext = c.extension;
    std::vector<std::string> args = {c.word, "c.ucf"};
    for (const char* axis : {"x", "y", "z"}) {
      const std::string base = std::string("field_f32_") + axis;
      if (ext == ".nii") {
        copyImage(dir, base + ".nii");
      } else {
        copyImage(dir, base + ".hdr");
        copyImage(dir, base + ".img");
      }
      args.push_back(base + ext);
    }
    args.push_back("o.ucf");
    writeText(dir, "c.ucf", curveText(curve));
    writeText(dir, "c.m", meshText(curve, {{1, 1, 2, 3}}));
    const bool mesh = std::string(c.word).find("_ucf") == std::string::npos;
    if (mesh) {
      args[1] = "c.m";
      args.back() = "o.m";
    }
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<Point> want, got;
    for (const Point& p : curve) want.push_back(p + u * c.sign);
    if (mesh)
      for (const auto& [id, p] : vertexPoints(dir, "o.m")) got.push_back(p);
    else
      got = readCurves(dir, "o.ucf").points();
    // The forward words to half of 2 / 256 mm, the inverse ones exactly.
    expectSamePoints(got, want, c.sign > 0 ? 2.0 / 512 + 1e-5 : 1e-5);
  }
}

// A field that breaks the rule of its kind is refused naming the file and
// the rule, and nothing is written.
TEST(ApplyField, FieldImagesThatBreakTheirRuleAreRefusedNamingIt) {
  struct Case {
    const char* what;
    void (*damage)(const TempDir&);
    const char* said;
  } cases[] = {
      {"a float field with a NaN",
       [](const TempDir& dir) {
         std::string image = readText(dir, "field_f32_y.img");
         put(image, 4 * 7, std::nanf(""));
         writeText(dir, "field_f32_y.img", image);
       },
       "field image field_f32_y.hdr: voxel 1 1 0 holds nan: a displacement is a finite length\n"},
      {"a stored field whose glmax is below its glmin",
       [](const TempDir& dir) {
         writeConstantField(dir, Point(1, 0, 0), 2.0f, 5);
         setHeaderRange(dir, "ux.hdr", -10, 10);
         for (const char* axis : {"x", "y", "z"}) {
           writeText(dir, std::string("field_f32_") + axis + ".img",
                     readText(dir, std::string("u") + axis + ".img"));
           writeText(dir, std::string("field_f32_") + axis + ".hdr",
                     readText(dir, std::string("u") + axis + ".hdr"));
         }
       },
       "field image field_f32_x.hdr: glmax -10 is below glmin 10: the header's range of stored "
       "values is no range\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* axis : {"x", "y", "z"}) {
      copyImage(dir, std::string("field_f32_") + axis + ".hdr");
      copyImage(dir, std::string("field_f32_") + axis + ".img");
    }
    c.damage(dir);
    writeText(dir, "cube.m", cubeText(1.0, Point(3, 3, 2)));
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, {"-apply_field", "cube.m", "field_f32_x.hdr", "field_f32_y.hdr",
                                     "field_f32_z.hdr", "o.m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(entries(dir), before);
  }
}

// |y - u(y) - x|, u interpolated trilinearly from the three stored images
// (values in 1/256 of the smallest voxel size `unit`).
double residual(const std::vector<ShortImage>& u, double unit, const Point& x, const Point& y) {
  double d2 = 0;
  for (int a = 0; a < 3; ++a) {
    const ShortImage& f = u[a];
    double at[3];
    int lo[3];
    for (int b = 0; b < 3; ++b) {
      at[b] = y[b] / f.steps[b];
      lo[b] = std::min(static_cast<int>(std::floor(at[b])), f.counts[b] - 2);
    }
    double value = 0;
    for (int corner = 0; corner < 8; ++corner) {
      double w = 1;
      int idx[3];
      for (int b = 0; b < 3; ++b) {
        const int high = (corner >> b) & 1;
        idx[b] = lo[b] + high;
        const double t = at[b] - lo[b];
        w *= high ? t : 1 - t;
      }
      value += w * f(idx[0], idx[1], idx[2]);
    }
    const double e = y[a] - value * unit / 256 - x[a];
    d2 += e * e;
  }
  return std::sqrt(d2);
}

// A turn of 20 degrees about z and 10 about x, about the middle of a grid of
// 1.5 x 1 x 2 voxels, as -xfm2field stores it. Every point the forward
// words report is one the field carries back onto its start to within
// 1/512 of the smallest voxel size, with the field as stored.
TEST(ApplyField, EveryPointOfATurnIsPlacedWithinTheBound) {
  TempDir dir;
  const int counts[3] = {24, 36, 18};
  const double steps[3] = {1.5, 1.0, 2.0};
  writeImage(dir, "ref.img", {counts[0], counts[1], counts[2]}, {1.5f, 1.0f, 2.0f},
             [](long, long, long) { return 0.0; });
  const double a = 20 * M_PI / 180, b = 10 * M_PI / 180;
  const double Rz[3][3] = {
      {std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double Rx[3][3] = {
      {1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
  double R[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) R[i][j] += Rz[i][k] * Rx[k][j];
  Point centre;
  for (int i = 0; i < 3; ++i) centre[i] = (counts[i] - 1) * steps[i] / 2;
  std::array<double, 16> m = {};
  for (int i = 0; i < 3; ++i) {
    double t = centre[i];
    for (int j = 0; j < 3; ++j) {
      m[4 * i + j] = R[i][j];
      t -= R[i][j] * centre[j];
    }
    m[4 * i + 3] = t;
  }
  m[15] = 1;
  writeText(dir, "turn.txt", matrixText(m));
  ASSERT_EQ(gyrant(dir, {"-xfm2field", "turn.txt", "ref.img", "ux.img", "uy.img", "uz.img"}).status,
            0);
  const std::vector<ShortImage> u = {readShortImage(dir, "ux.img"), readShortImage(dir, "uy.img"),
                                     readShortImage(dir, "uz.img")};
  // A lattice of 120 points about the middle, whose turned places lie in
  // the grid.
  std::vector<Point> points;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 4; ++k)
        points.push_back(centre + Point((i - 2.4) * 1.9, (j - 2.1) * 2.3, (k - 1.6) * 2.9));
  std::vector<Corners> faces;
  for (int f = 0; f < 40; ++f) faces.push_back({f + 1, 3 * f + 1, 3 * f + 2, 3 * f + 3});
  writeText(dir, "lattice.m", meshText(points, faces));
  writeText(dir, "lattice.ucf", curveText(points));
  for (const bool curve : {false, true}) {
    SCOPED_TRACE(curve);
    const RunResult r =
        curve ? gyrant(dir,
                       {"-apply_field_ucf", "lattice.ucf", "ux.img", "uy.img", "uz.img", "o.ucf"})
              : gyrant(dir, {"-apply_field", "lattice.m", "ux.img", "uy.img", "uz.img", "o.m"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Point> moved;
    if (curve) {
      moved = readCurves(dir, "o.ucf").points();
    } else {
      for (const auto& [id, p] : vertexPoints(dir, "o.m")) moved.push_back(p);
    }
    ASSERT_EQ(moved.size(), points.size());
    for (std::size_t v = 0; v < points.size(); ++v) {
      EXPECT_LE(residual(u, 1.0, points[v], moved[v]), 1.0 / 512 + 1e-6) << v;
      // The turn itself, to the field's own precision.
      Point turned;
      for (int i = 0; i < 3; ++i) {
        turned[i] = m[4 * i + 3];
        for (int j = 0; j < 3; ++j) turned[i] += R[i][j] * points[v][j];
      }
      EXPECT_LT((moved[v] - turned).norm(), 0.01) << v;
    }
  }
}

// One rule outside the field's grid, for all four words: the field counts
// as 0 there, so a point there stays, and the run says how many did; a
// point whose image the forward search cannot find (a constant shift that
// carries it out of the grid) is counted as not placed.
TEST(ApplyField, PointsOutsideTheGridStayAndPointsNotPlacedAreCounted) {
  // u = (4, 0, 0) over 12^3 voxels of 1: the grid spans 0..11.
  const Point u(4, 0, 0);
  const std::vector<Point> points = {{2, 5, 5}, {9, 5, 5}, {14, 5, 5}};
  struct Case {
    const char* word;
    bool curve;
    std::vector<Point> want;  // where the points go; nothing for one not placed
    const char* outside;
    bool unplaced;
  };
  const std::vector<Case> cases = {
      // y = x + u: 6 lies inside; 13 lies outside, where u is 0, and no y
      // carries 9 onto itself; 14 is outside and stays.
      {"-apply_field", false, {{6, 5, 5}, {}, {14, 5, 5}}, "1 of the 3 points of in.m", true},
      {"-apply_field_ucf", true, {{6, 5, 5}, {}, {14, 5, 5}}, "1 of the 3 points of in.ucf", true},
      {"-apply_inverse_field",
       false,
       {{-2, 5, 5}, {5, 5, 5}, {14, 5, 5}},
       "1 of the 3 points of in.m",
       false},
      {"-apply_inverse_field_ucf",
       true,
       {{-2, 5, 5}, {5, 5, 5}, {14, 5, 5}},
       "1 of the 3 points of in.ucf",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeConstantField(dir, u);
    writeText(dir, "in.m", meshText(points, {{1, 1, 2, 3}}));
    writeText(dir, "in.ucf", curveText(points));
    const std::string input = c.curve ? "in.ucf" : "in.m";
    const std::string output = c.curve ? "o.ucf" : "o.m";
    const RunResult r = gyrant(dir, {c.word, input, "ux.img", "uy.img", "uz.img", output});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string outside = std::string("gyrant ") + c.word + ": " + c.outside +
                                " lie outside the field's grid, where the field counts as 0: they "
                                "stay where they are\n";
    ASSERT_GE(r.err.size(), outside.size()) << r.err;
    EXPECT_EQ(r.err.substr(0, outside.size()), outside);
    const std::string rest = r.err.substr(outside.size());
    if (c.unplaced) {
      const std::string unplaced =
          std::string("gyrant ") + c.word + ": 1 of the 3 points of " + input +
          " could not be placed within 1/512 of the field's smallest voxel size in 50 steps (the "
          "field folds there or carries them across its grid's edge): each keeps the search's "
          "last estimate, which the field carries up to ";
      EXPECT_EQ(rest.substr(0, unplaced.size()), unplaced);
      EXPECT_EQ(rest.back(), '\n');
    } else {
      EXPECT_EQ(rest, "");
    }
    std::vector<Point> got;
    if (c.curve) {
      got = readCurves(dir, output).points();
    } else {
      for (const auto& [id, p] : vertexPoints(dir, output)) got.push_back(p);
    }
    ASSERT_EQ(got.size(), points.size());
    for (std::size_t v = 0; v < points.size(); ++v) {
      if (c.unplaced && v == 1) continue;
      expectNear(got[v], c.want[v], 1.0 / 512 + 1e-5);
    }
    // The point outside stays exactly where it was.
    EXPECT_EQ(got[2].x, 14.0);
  }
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

}  // namespace fieldApplicationCommandsTest
