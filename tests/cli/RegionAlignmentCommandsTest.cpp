// End-to-end tests of -align_ROIs (meshes aligned to the labelled regions of
// a volume, written as a 4 x 4 text matrix) and -signed_distance_flow.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"
#include "support/SmallMeshes.h"

namespace regionAlignmentCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Four voxel boxes (inclusive index ranges) of a 24^3 label image of unit
// voxels, in no symmetric arrangement; the box meshes bound their voxels.
struct VoxelBox {
  int label;
  std::array<int, 3> lo, hi;
};
const std::vector<VoxelBox> kBoxes = {{3, {3, 3, 3}, {6, 5, 4}},
                                      {5, {14, 5, 6}, {17, 7, 7}},
                                      {8, {6, 15, 10}, {9, 17, 11}},
                                      {11, {12, 12, 17}, {15, 14, 18}}};

double labelAt(long i, long j, long k) {
  for (const VoxelBox& b : kBoxes)
    if (i >= b.lo[0] && i <= b.hi[0] && j >= b.lo[1] && j <= b.hi[1] && k >= b.lo[2] &&
        k <= b.hi[2])
      return b.label;
  return 0;
}

// The box meshes b1.m .. b4.m, mirrored in x about x = 10 when `mirrored`,
// or else turned by `quarterTurns` quarter turns about the z axis through
// (12, 12, 0).
void writeScene(const TempDir& dir, bool mirrored, int quarterTurns = 0) {
  writeImage(dir, "labels.img", {24, 24, 24}, {1.0f, 1.0f, 1.0f}, labelAt);
  for (std::size_t b = 0; b < kBoxes.size(); ++b) {
    Point size, centre;
    for (int a = 0; a < 3; ++a) {
      size[a] = kBoxes[b].hi[a] - kBoxes[b].lo[a] + 1;
      centre[a] = 0.5 * (kBoxes[b].lo[a] + kBoxes[b].hi[a]);
    }
    Tessary::Solid mesh;
    support::buildBox(mesh, size, centre);
    if (mirrored) {
      for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it)
        it.value()->point.x = 20.0 - it.value()->point.x;
    }
    for (int q = 0; q < quarterTurns; ++q)
      for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
        Point& p = it.value()->point;
        p = Point(24.0 - p.y, p.x, p.z);
      }
    mesh.write(pathIn(dir, "b" + std::to_string(b + 1) + ".m").c_str());
  }
  writeText(dir, "empty.m", "");
  writeText(dir, "bare.m", kBareMesh);
}

void writePlainScene(const TempDir& dir) { writeScene(dir, false); }

// The sixteen numbers of a matrix text file, and whether it holds exactly
// four lines of four "%lf" fields.
std::vector<double> matrixValues(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    double a, b, c, d;
    char tail;
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf%c", &a, &b, &c, &d, &tail), 4) << line;
    values.insert(values.end(), {a, b, c, d});
  }
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(text.back(), '\n');
  return values;
}

const std::vector<std::string> kShapes = {"b1.m", "b2.m", "b3.m", "b4.m"};
const std::vector<std::string> kIds = {"3", "5", "8", "11"};

std::vector<std::string> alignArgs(const std::vector<std::string>& tail) {
  std::vector<std::string> args = {"-align_ROIs", "labels.img"};
  args.insert(args.end(), kShapes.begin(), kShapes.end());
  args.insert(args.end(), kIds.begin(), kIds.end());
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

TEST(AlignRois, MeshesOverTheirRegionsGiveTheIdentity) {
  TempDir dir;
  writeScene(dir, false);
  const RunResult r = gyrant(dir, alignArgs({"T.txt", "-flip_out", "flip.txt"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("4 Labels to be used\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("x FLIPPED"), std::string::npos);
  const std::vector<double> m = matrixValues(readText(dir, "T.txt"));
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(m.size(), 16u);
  for (int e = 0; e < 16; ++e) EXPECT_EQ(m[e], identity[e]) << e;
  EXPECT_EQ(readText(dir, "flip.txt"), "0\n");
}

TEST(AlignRois, MirroredMeshesWriteTheMirrorAndFlip) {
  TempDir dir;
  writeScene(dir, true);
  const RunResult r = gyrant(dir, alignArgs({"T.txt", "-flip_out", "flip.txt"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("x FLIPPED\n"), std::string::npos);
  const std::vector<double> m = matrixValues(readText(dir, "T.txt"));
  const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(m.size(), 16u);
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(m[e], mirror[e], 1e-6) << e;
  EXPECT_EQ(readText(dir, "flip.txt"), "1\n");
}

// Last, how well the region directions match turned by the rotation found
// and not turned: alike for meshes over their regions (the identity found),
// better turned for meshes a quarter turn away; nothing on standard error.
TEST(AlignRois, PrintsHowWellTheTurnFoundAndNoTurnCorrelate) {
  for (int quarterTurns : {0, 1}) {
    SCOPED_TRACE(quarterTurns);
    TempDir dir;
    writeScene(dir, false, quarterTurns);
    const RunResult r = gyrant(dir, alignArgs({"T.txt"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string key = "correlation of the directions of the regions: ";
    const std::size_t at = r.out.rfind(key);
    ASSERT_NE(at, std::string::npos) << r.out;
    double turned = 0, unturned = 0;
    char end = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + key.size(), "%lf turned, %lf with no turn%c",
                          &turned, &unturned, &end),
              3)
        << r.out;
    EXPECT_EQ(end, '\n');
    EXPECT_EQ(r.out.find('\n', at), r.out.size() - 1) << r.out;
    EXPECT_GT(turned, 0.9) << r.out;
    if (quarterTurns == 0)
      EXPECT_NEAR(unturned, turned, 1e-9) << r.out;
    else
      EXPECT_LT(unturned, turned - 0.1) << r.out;
  }
}

TEST(AlignRois, ANegativeWordAfterTheListEndsIt) {
  // argv[12] = "-5" closes the list: four labels, output argv[11], no flip file.
  TempDir dir;
  writeScene(dir, false);
  // What follows it is more than the word reads: refused, nothing written.
  const RunResult r = gyrant(dir, alignArgs({"T.txt", "-5", "ignored.txt"}));
  ASSERT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("'-5' is more than -align_ROIs reads"), std::string::npos) << r.err;
  EXPECT_FALSE(exists(dir, "T.txt"));
  EXPECT_FALSE(exists(dir, "ignored.txt"));
}

TEST(AlignRois, RefusesWhatItCannotUse) {
  // Five shapes and four ids.
  expectRefusedWithLastErrorLine(writePlainScene,
                                 {"-align_ROIs", "labels.img", "b1.m", "b2.m", "b3.m", "b4.m",
                                  "b1.m", "3", "5", "8", "11", "T.txt"},
                                 "number of labels must match number of input mesh files: 9 mesh "
                                 "files and labels after labels.img, an odd count");
  expectOutputRefusedBeforeAnyWork(writePlainScene, alignArgs({"no/such/T.txt"}), "no/such/T.txt");
  {
    // An id that is not a number is refused before anything is read.
    std::vector<std::string> bad = alignArgs({"T.txt", "-flip_out", "flip.txt"});
    bad[7] = "five";
    expectRefusedBeforeAnyWork(writePlainScene, bad,
                               "gyrant -align_ROIs: argument 7 (id) 'five' is not a number\n");
  }
  {
    // The flip file is opened before the alignment runs.
    SCOPED_TRACE("flip file");
    TempDir dir;
    writeScene(dir, false);
    const RunResult r = gyrant(dir, alignArgs({"T.txt", "-flip_out", "no/such/flip.txt"}));
    expectOutputRefusedAtOnce(r, "no/such/flip.txt");
  }
  std::vector<std::string> args = alignArgs({"T.txt"});
  args[3] = "missing.m";
  {
    SCOPED_TRACE("missing mesh");
    TempDir dir;
    writeScene(dir, false);
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "gyrant -align_ROIs: Error is opening file missing.m: No such file or directory\n");
    EXPECT_FALSE(exists(dir, "T.txt"));
  }
  // The labels image is read first: its lines may come before the refusal.
  args[3] = "empty.m";
  expectEmptyMeshRefused(writePlainScene, args);
  args[3] = "bare.m";
  expectRefusedWithLastLine(writePlainScene, args, "bare.m holds no faces");
  args[3] = "b1.m";
  args[2] = "none.img";
  expectRefusedWithLastLine(writePlainScene, args, "");
}

// A label that marks no voxel the alignment reads has no region to align:
// refused naming the label and the image, before the meshes are read.
TEST(AlignRois, RefusesALabelThatMarksNoVoxel) {
  struct Case {
    const char* id;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"250", "label 250 marks no voxel of labels.img"},
      // Label 7 stands only on the image's border.
      {"7", "label 7 marks only voxels on the border of labels.img"},
  };
  const auto writeInputs = [](const TempDir& dir) {
    writeScene(dir, false);
    writeImage(dir, "labels.img", {24, 24, 24}, {1.0f, 1.0f, 1.0f},
               [](long i, long j, long k) { return i == 0 && j == 3 ? 7.0 : labelAt(i, j, k); });
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = alignArgs({"T.txt"});
    args[9] = c.id;
    expectRefusedWithLastErrorLine(writeInputs, args, c.err);
  }
}

TEST(AlignRois, TooFewArgumentsPrintTheUsage) {
  TempDir dir;
  const RunResult r =
      gyrant(dir, {"-align_ROIs", "labels.img", "a.m", "b.m", "c.m", "d.m", "1", "2", "3", "4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "usage: gyrant -align_ROIs [label volume].img [shape 1].m ... [shape N].m\n"
            "[id 1](int) ... [id N](int) [output transform].txt\n"
            "\n minimum of 4 labels must be used\n"
            "options:\n -flip_out [flip file].txt\n");
}

// ---- -signed_distance_flow ----

void writeFlowInputs(const TempDir& dir) {
  // An axis-aligned box of three unequal sides is already in its principal
  // frame; the template is a sphere inside it.
  Tessary::Solid target, shape;
  support::buildBox(target, Point(9, 6, 4), Point(0, 0, 0));
  target.write(pathIn(dir, "target.m").c_str());
  support::buildSphere(shape, 2, 1.5);
  shape.write(pathIn(dir, "template.m").c_str());
  writeText(dir, "empty.m", "");
  writeText(dir, "bare.m", kBareMesh);
}

std::vector<std::string> flowArgs(const char* iters, const char* out) {
  return {"-signed_distance_flow", "target.m", "template.m", "10", iters, "0.2", "1", "0.1", out};
}

TEST(SignedDistanceFlow, ZeroIterationsWriteTheTemplate) {
  TempDir dir;
  writeFlowInputs(dir);
  const RunResult r = gyrant(dir, flowArgs("0", "out.m"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("grid ratio: 10.000000\niters: 0\nstep_size: 0.200000\n"
                        "reg_weight: 1.000000\nlap_weight: 0.100000\n",
                        0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.find("energy"), std::string::npos);
  const auto before = vertexPoints(dir, "template.m");
  const auto after = vertexPoints(dir, "out.m");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [id, p] : before) expectNear(after.at(id), p, 1e-6);
}

TEST(SignedDistanceFlow, TheTemplateGrowsTowardsTheTarget) {
  TempDir dir;
  writeFlowInputs(dir);
  const RunResult r = gyrant(dir, flowArgs("6", "out.m"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<double> energy;
  for (std::size_t at = r.out.find("energy = "); at != std::string::npos;
       at = r.out.find("energy = ", at + 1))
    energy.push_back(std::stod(r.out.substr(at + 9)));
  ASSERT_EQ(energy.size(), 6u) << r.out;
  for (std::size_t s = 1; s < energy.size(); ++s) EXPECT_LT(energy[s], energy[s - 1]) << s;
  // The sphere of radius 1.5 about the origin widens towards the box's
  // sides (the flow turns both meshes about the origin, which keeps norms):
  // each step covers a fifth of the distance left, the pulls averaged with
  // the neighbours' (towards other sides near the box's edges).
  double before = 0, after = 0;
  for (const auto& [id, p] : vertexPoints(dir, "template.m")) before += p.norm();
  for (const auto& [id, p] : vertexPoints(dir, "out.m")) after += p.norm();
  EXPECT_GT(after, 1.15 * before);
}

TEST(SignedDistanceFlow, RefusesWhatItCannotUse) {
  std::vector<std::string> args = flowArgs("1", "out.m");
  args[1] = "missing.m";
  expectUnreadableMeshRefused(writeFlowInputs, args);
  args[1] = "empty.m";
  expectEmptyMeshRefused(writeFlowInputs, args);
  args[1] = "bare.m";
  expectRefusedWithLastLine(writeFlowInputs, args, "bare.m holds no faces");
  args[1] = "target.m";
  args[3] = "0";
  expectRefusedWithLastLine(writeFlowInputs, args, "argument 3 (grid ratio) '0' must be above 0");
  expectOutputRefusedBeforeAnyWork(writeFlowInputs, flowArgs("1", "no/such/out.m"),
                                   "no/such/out.m");
}

}  // namespace

}  // namespace regionAlignmentCommandsTest
