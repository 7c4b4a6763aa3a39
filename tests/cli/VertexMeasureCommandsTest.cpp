// End-to-end tests of the per-vertex measure commands. A regular icosahedron
// has radial vertex normals and its centre as centre of mass, so radii and
// displacements of scaled copies are known exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace vertexMeasureCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Runs gyrant on small meshes written into a temporary folder, then checks its exit status, its
// messages and the files it leaves. The raw outputs hold one float per vertex, so an icosahedron
// gives 12 values; the table command writes text instead. Expected values follow from comparing an
// icosahedron with a scaled or shifted copy that keeps the same vertex ids. The centre lies away
// from the origin, so a radius measured from the origin instead of the centre of mass would not
// come out as 2.
const Point kCentre(1, -2, 3);

TEST(StoreAttRad, DistanceToTheCentreOfMassOfASphere) {
  TempDir dir;
  writeText(dir, "ico.m", icosahedronText(2.0, kCentre));
  const RunResult r = gyrant(dir, {"-store_att_rad", "ico.m", "rad.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::vector<float> radii = readFloats(dir, "rad.raw");
  // The count must be asserted before the loop, because a loop over an empty vector would check
  // nothing and pass.
  ASSERT_EQ(radii.size(), 12u);
  for (float radius : radii) EXPECT_NEAR(radius, 2.0, 1e-6);
}

TEST(StoreAttDispXyz, ComponentsOfTheDisplacementFromTheStandard) {
  TempDir dir;
  writeText(dir, "std.m", icosahedronText(1.0, kCentre));
  // The same offset is added to every vertex, so each output file must hold one constant: the
  // moved mesh minus the standard, not the reverse.
  writeText(dir, "moved.m", icosahedronText(1.0, kCentre + Point(0.1, -0.2, 0.3)));
  ASSERT_EQ(
      gyrant(dir, {"-store_att_disp_xyz", "moved.m", "std.m", "x.raw", "y.raw", "z.raw"}).status,
      0);
  const std::vector<double> want = {0.1, -0.2, 0.3};
  const char* names[] = {"x.raw", "y.raw", "z.raw"};
  for (int c = 0; c < 3; ++c) {
    const std::vector<float> values = readFloats(dir, names[c]);
    ASSERT_EQ(values.size(), 12u);
    for (float v : values) EXPECT_NEAR(v, want[c], 1e-6) << names[c];
  }
  // Against itself every component is exactly 0.
  ASSERT_EQ(
      gyrant(dir, {"-store_att_disp_xyz", "std.m", "std.m", "a.raw", "b.raw", "c.raw"}).status, 0);
  // Comparing bit patterns is stricter than comparing floats: 0.0f equals -0.0f, but only positive
  // zero has all bits clear.
  for (const char* name : {"a.raw", "b.raw", "c.raw"})
    EXPECT_EQ(bits(readFloats(dir, name)), std::vector<std::uint32_t>(12, 0u)) << name;
}

TEST(StoreAttDisp, NormalMagnitudeAndSignedMagnitudeOfTheDisplacement) {
  struct Case {
    const char* word;
    double radius;  // of the displaced sphere; the standard's is 1
    double value;   // at every vertex
  };
  // Scaling about the shared centre moves each vertex along its normal by radius - 1, so 1.5 gives
  // 0.5 and 0.75 gives -0.25. The displacement has no tangential part, which is why the normal
  // component and the signed magnitude agree here, while the plain magnitude turns -0.25 into
  // 0.25.
  const std::vector<Case> cases = {
      {"-store_att_disp", 1.5, 0.5},    {"-store_att_disp2", 1.5, 0.5},
      {"-store_att_disp3", 1.5, 0.5},   {"-store_att_disp", 0.75, -0.25},
      {"-store_att_disp2", 0.75, 0.25}, {"-store_att_disp3", 0.75, -0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " radius " + std::to_string(c.radius));
    // A new folder per case keeps an out.raw from an earlier case from being read as this one's
    // result.
    TempDir dir;
    writeText(dir, "std.m", icosahedronText(1.0, kCentre));
    writeText(dir, "in.m", icosahedronText(c.radius, kCentre));
    const RunResult r = gyrant(dir, {c.word, "in.m", "std.m", "out.raw"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "thru main loop\n");
    const std::vector<float> values = readFloats(dir, "out.raw");
    ASSERT_EQ(values.size(), 12u);
    for (float v : values) EXPECT_NEAR(v, c.value, 1e-6);
  }
}

TEST(StoreAttDisp, AnUnmovedVertexGivesZeroAndNegativeZeroForTheSignedMagnitude) {
  // The IEEE single-precision pattern with only the sign bit set. It compares equal to 0.0f, so
  // the test has to look at the bits.
  const std::uint32_t kNegativeZero = 0x80000000u;
  struct Case {
    const char* word;
    std::uint32_t bits;
  };
  for (const Case& c : {Case{"-store_att_disp2", 0u}, Case{"-store_att_disp3", kNegativeZero}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeText(dir, "std.m", icosahedronText(1.0, kCentre));
    ASSERT_EQ(gyrant(dir, {c.word, "std.m", "std.m", "out.raw"}).status, 0);
    EXPECT_EQ(bits(readFloats(dir, "out.raw")), std::vector<std::uint32_t>(12, c.bits));
  }
  TempDir dir;
  writeText(dir, "std.m", icosahedronText(1.0, kCentre));
  ASSERT_EQ(gyrant(dir, {"-store_att_disp", "std.m", "std.m", "out.raw"}).status, 0);
  // A float comparison accepts a zero of either sign, so this word is not held to one bit pattern.
  for (float v : readFloats(dir, "out.raw")) EXPECT_EQ(v, 0.0f);
}

TEST(StoreAttDisp, AVertexWithoutPartnerInTheStandardEndsTheRun) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeText(dir, "cube.m", cubeText());
  for (const char* word : {"-store_att_disp", "-store_att_disp3"}) {
    const RunResult r = gyrant(dir, {word, "cube.m", "tetra.m", "out.raw"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gyrant " + std::string(word) +
                         ": argument 1 (mesh) 'cube.m' has 8 vertices and argument 2 (standard "
                         "mesh) 'tetra.m' 4: meshes compared vertex by vertex must share their "
                         "vertex ids and faces\n");
  }
  const RunResult r =
      gyrant(dir, {"-store_att_disp_xyz", "cube.m", "tetra.m", "x.raw", "y.raw", "z.raw"});
  EXPECT_EQ(r.status, 1);
  // The folder is shared by all three runs, so finding just the two inputs shows that no refused
  // run left out.raw or a component file behind.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cube.m", "tetra.m"}));
}

TEST(DisplacementTable, OneColumnPerShapeOfNormalDisplacements) {
  TempDir dir;
  writeText(dir, "std.m", icosahedronText(1.0, Point(0, 0, 0)));
  writeText(dir, "a.m", icosahedronText(1.25, Point(0, 0, 0)));
  writeText(dir, "b.m", icosahedronText(0.75, Point(0, 0, 0)));
  const RunResult r = gyrant(dir, {"-displacement_table", "std.m", "table.csv", "a.m", "b.m"});
  EXPECT_EQ(r.status, 0);
  // The printed number is the shape's place on the command line with gyrant counted as 1, so a.m
  // is 5 and b.m is 6.
  EXPECT_EQ(r.out, "on shape = 5\non shape = 6\n");
  // The header and each of the 12 vertex rows start with a blank. The columns follow the order of
  // the shapes: 1.25 - 1 and 0.75 - 1, to six decimals.
  std::string want = " a.m,b.m\n";
  for (int i = 0; i < 12; ++i) want += " 0.250000,-0.250000\n";
  EXPECT_EQ(readText(dir, "table.csv"), want);
}

TEST(DisplacementTable, WithoutShapesEveryLineIsOneBlank) {
  TempDir dir;
  writeText(dir, "std.m", kTetra);
  const RunResult r = gyrant(dir, {"-displacement_table", "std.m", "table.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // One header line and one line for each of the 4 vertices, all keeping the leading blank
  // although no column follows it.
  EXPECT_EQ(readText(dir, "table.csv"), " \n \n \n \n \n");
}

TEST(DisplacementTable, AShapeThatDoesNotPairWithTheStandardLeavesNoTable) {
  TempDir dir;
  writeText(dir, "std.m", cubeText());
  writeText(dir, "tetra.m", kTetra);
  // This shape pairs with the standard, so the run gets past it and fails only on the second one.
  writeText(dir, "cube.m", cubeText(2.0));
  const RunResult r =
      gyrant(dir, {"-displacement_table", "std.m", "table.csv", "cube.m", "tetra.m"});
  EXPECT_EQ(r.status, 1);
  // Refused as it is read, before its line.
  EXPECT_EQ(r.out, "on shape = 5\n");
  // Arguments are counted here from the word after the command, so tetra.m is 4, although its
  // progress line would have said 6.
  EXPECT_EQ(r.err,
            "gyrant -displacement_table: argument 1 (standard mesh) 'std.m' has 8 vertices and "
            "argument 4 (shape mesh) 'tetra.m' 4: meshes compared vertex by vertex must share "
            "their vertex ids and faces\n");
  // The first shape was accepted, yet not even a table with its column alone may remain.
  EXPECT_FALSE(exists(dir, "table.csv"));
}

}  // namespace

}  // namespace vertexMeasureCommandsTest
