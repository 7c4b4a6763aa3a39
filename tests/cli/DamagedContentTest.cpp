// Inputs that open but cannot be used: numbers that are not finite in
// transforms, empty or cut kernel files and lists, empty curve functions, and
// sizes (a bandwidth, a header's or a record's grid) far beyond what int
// arithmetic or the machine's memory holds. Each is refused with status 1 and
// a message naming the file or the argument, before anything is written;
// they used to be read as zeros or NaN and written with status 0, to overflow
// int, or to allocate until the machine ran out of memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "support/Sanitizers.h"

namespace damagedContentTest {

namespace {

using namespace clitest;

// Gives the values as raw bytes in the machine's own order, with no count or header. A reader of
// such a file can only judge it by its length: three floats make 12 bytes.
std::string floatBytes(const std::vector<float>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// Index 5 is the second diagonal element whether the matrix is stored by rows or by columns, so
// the NaN put there later needs no assumption about the layout.
const std::array<double, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Builds an AIR record from a matrix and two image descriptions. The reslice image defaults to a
// plain 4 x 4 x 4 grid of unit voxels, so a caller spells out only the part it damages.
std::string air(std::array<double, 16> e, AirImage standard,
                AirImage reslice = {"r", {4, 4, 4}, {1, 1, 1}}) {
  return airRecord(e, standard, reslice);
}

// Writes the inputs for every row of the refusal table into one directory, sound files as well as
// damaged ones. The expected messages quote file names, line numbers and sizes from these texts,
// so a change here, even one added line, has to be matched in refusals().
void writeContentInputs(const TempDir& dir) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "nan.txt", "1 0 0 0\n0 nan 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "inf.txt", "1 0 0 inf\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "nan.lmw", "a\nb\nc\nEuclideanTransform 3D\nnan 2 3\n1 0 0\n0 1 0\n0 0 1\n");
  // 1e999 is written as an ordinary number but exceeds the largest double, about 1.8e308, so it
  // turns non-finite only on conversion. One row passes this file together with nan.lmw and
  // expects the message to name this one, the first argument.
  writeText(dir, "huge.lmw",
            "a\nb\nc\nGeneralizedProcrustesWarp\n1e999 1 2 3\n1 0 0\n0 1 0\n0 0 1\n");
  std::array<double, 16> e = kIdentity;
  // Only the matrix is damaged here. Both image descriptions stay valid, so the refusal has to
  // come from the check of the matrix.
  e[5] = nan;
  writeText(dir, "nan.air", air(e, {"s", {4, 4, 4}, {1, 1, 1}}));
  // The voxel size is finite but negative, so a test for NaN and infinity alone would let it
  // through. The damage is in the standard image, while infinite.air has it in the reslice image,
  // and the messages must tell the two apart.
  writeText(dir, "negative.air", air(kIdentity, {"s", {4, 4, 4}, {-1, 1, 1}}));
  writeText(dir, "infinite.air",
            air(kIdentity, {"s", {4, 4, 4}, {1, 1, 1}}, {"r", {4, 4, 4}, {1, inf, 1}}));
  // Each edge fits in an int, but the grid has 100000^3 = 10^15 voxels, far above the int limit of
  // about 2.1 * 10^9. The size must therefore be worked out in a wider type before it can be
  // refused.
  writeText(dir, "big.air", air(kIdentity, {"s", {100000, 100000, 100000}, {1, 1, 1}}));
  // The edges are the largest 32-bit unsigned value, 4294967295, which does not fit in a signed
  // int, and one voxel size is tiny as well. The expected message stops before the grid's
  // dimensions, so the row does not fix what they come to.
  writeText(dir, "tiny.air",
            air(kIdentity, {"s", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1e-9, 1, 1}}));
  // This also produces img.hdr, which is read back just below to make big.hdr, so it has to run
  // first.
  writeImage(dir, "img.img", {4, 4, 4}, {1, 1, 1}, [](long i, long, long) { return double(i); });
  // A header of 32767^3 voxels (its image is not read by -mask2).
  std::string header = readText(dir, "img.hdr");
  // Writes the 16-bit x, y and z sizes at byte offsets 42, 44 and 46. Offset 40 holds the number
  // of dimensions and is left alone. 32767 is the largest value the field can hold, and its cube
  // is about 3.5 * 10^13 voxels.
  for (int a = 1; a <= 3; ++a) put<std::int16_t>(header, 40 + 2 * a, 32767);
  writeText(dir, "big.hdr", header);
  // One complete kernel record of 12 bytes. It is the sound kernel in the rows where a list or the
  // lambda file is the empty one.
  writeText(dir, "k.bin", floatBytes({1.0f, 2.0f, 0.5f}));
  // One whole record and the start of another: 16 bytes are 12 + 4, hence the "partial record of 4
  // bytes" in the expected message.
  writeText(dir, "cut.bin", floatBytes({1.0f, 2.0f, 0.5f, 3.0f}));
  // A single file of zero bytes serves as kernel, list, map and value file. The wording expected
  // in each row depends on the role in which the command reads it.
  writeText(dir, "empty", "");
  // A curve file cut inside its second level.
  writeText(dir, "cut.ucf",
            "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
            "<levels>\n2\n<level number=>\n0.000000\n<point_num=>\n2\n<contour_data=>\n"
            "0 0 0\n1 0 0\n<end of level>\n<level number=>\n1.000000\n<point_n");
  writeFloats(dir, "v.raw", std::vector<float>(32768, 1.0f));
  writeFloats(dir, "n.raw", std::vector<float>(16386, 1.0f));
  writeText(dir, "nets.txt", "n.raw\n");
  writeFloats(dir, "lam.raw", {1.0f});
  // A valid short function. The two -adjust_GOF rows pair it with the empty file in either order,
  // so the map and the input are each checked on their own.
  writeFloats(dir, "f.raw", {0.0f, 0.1f, 0.0f});
  writeSphere(dir, "s4.m", 4);
  writeSphere(dir, "warp.m", 4, false, [](int, Tessary::Point) { return Tessary::Point(); });
  // 66 values are one for each vertex of the closed sphere of bandwidth 4: 4 * 4^2 = 64, plus 2.
  writeFloats(dir, "att.raw", std::vector<float>(66, 0.5f));
  // Meshes and curves with a coordinate that is not finite, in every format.
  writeText(dir, "nan.m",
            "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 nan 0\nVertex 4 0 0 1\n"
            "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n");
  writeText(dir, "inf.off",
            "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 -inf\n"
            "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  writeText(dir, "nan.ply",
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
            "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
            "end_header\n0 0 0\n1 0 0\n0 1 0\nnan 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  writeText(dir, "nan.obj",
            "v 0 0 0\nv 1e999 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
  writeText(dir, "nan.byu",
            "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 NAN\n0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n");
  writeText(dir, "nanpoly.obj",
            "P 0.3 0.7 0.5 1 1\n3\n0 0 0\n1 0 nan\n0 1 0\n0 0 1\n0 0 1\n0 0 1\n1\n0\n"
            "1 1 1 1\n3\n0 1 2\n");
  std::string curve = ucfText({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}});
  curve.replace(curve.find("2 0 0\n"), 5, "2 inf 0");
  writeText(dir, "inf.ucf", curve);
}

// One command line and a piece of the message it must give. The row field names the cause and
// appears only in the trace of a failure.
struct Case {
  const char* row;
  std::vector<std::string> args;
  std::string says;  // on standard output or standard error
};

// The rows by cause: numbers that are not finite, empty or cut files, and
// sizes beyond int arithmetic or the machine's memory.
const std::vector<Case>& refusals() {
  // Texts ending in a newline fix the end of the message, while the others stop before a part left
  // open, such as the memory needed. The vertex counts for bandwidth 999999999 follow 4 * bw^2,
  // with 2 more when closed: 4 * 999999998000000001 = 3999999992000000004, which fits in 64 bits
  // but not in 32.
  static const std::vector<Case> cases = {
      {"non-finite",
       {"-transform", "cube.m", "nan.txt", "o.m"},
       "matrix file nan.txt holds a number that is not finite\n"},
      {"non-finite",
       {"-xfm2air", "inf.txt", "img.img", "img.img", "o.air"},
       "matrix file inf.txt holds a number that is not finite\n"},
      {"non-finite",
       {"-lmw2air", "nan.lmw", "o.air"},
       "transform file nan.lmw: \"nan\" is not a finite number\n"},
      {"non-finite",
       {"-lmw_log_scale", "huge.lmw", "nan.lmw", "o.txt"},
       "transform file huge.lmw: \"1e999\" is not a finite number\n"},
      {"non-finite",
       {"-air2field", "nan.air", "fx.img", "fy.img", "fz.img"},
       "air file nan.air: its matrix holds a number that is not finite\n"},
      {"non-finite",
       {"-readtest", "nan.m", "o.m"},
       "mesh file nan.m holds a number that is not finite (line 3)\n"},
      {"non-finite",
       {"-color_solid", "nan.m", "1", "0", "0", "o.m"},
       "mesh file nan.m holds a number that is not finite (line 3)\n"},
      {"non-finite",
       {"-enforce_manifold_topology", "nan.m", "o.m"},
       "mesh file nan.m holds a number that is not finite (line 3)\n"},
      {"non-finite", {"-meshstats", "nan.m"}, "mesh file nan.m holds a number that is not finite"},
      {"non-finite",
       {"-mesh2byu", "inf.off", "o.byu"},
       "mesh file inf.off holds a number that is not finite (line 6)\n"},
      {"non-finite",
       {"-mesh2byu", "nan.ply", "o.byu"},
       "mesh file nan.ply holds a number that is not finite (line 13)\n"},
      {"non-finite",
       {"-mesh2byu", "nan.obj", "o.byu"},
       "mesh file nan.obj holds a number that is not finite (line 2)\n"},
      {"non-finite",
       {"-byu2mesh", "nan.byu", "o.m"},
       "mesh file nan.byu holds a number that is not finite (line 5)\n"},
      {"non-finite",
       {"-obj2mesh", "nanpoly.obj", "o.m"},
       "object file nanpoly.obj holds a number that is not finite\n"},
      {"non-finite",
       {"-resample_ucf", "inf.ucf", "8", "o.ucf"},
       "curve file inf.ucf holds a number that is not finite (line 20)\n"},
      {"non-finite",
       {"-curve_reparam", "4", "cube.m", "inf.ucf", "o.m", "o.raw"},
       "curve file inf.ucf holds a number that is not finite (line 20)\n"},
      {"non-finite",
       {"-air_scale", "negative.air", "o.txt"},
       "air file negative.air: the standard image has voxel sizes -1 1 1\n"},
      {"non-finite",
       {"-air2matrix", "infinite.air", "o.txt"},
       "air file infinite.air: the reslice image has voxel sizes 1 inf 1\n"},
      {"empty or cut",
       {"-CC_test_kernel_multiply", "cut.bin", "v.raw", "o.raw"},
       "kernel file cut.bin ends in a partial record of 4 bytes\n"},
      {"empty or cut",
       {"-CC_test_kernel_multiply", "empty", "v.raw", "o.raw"},
       "kernel file empty holds no entries\n"},
      {"empty or cut",
       {"-CC_compute_connectedness_bin", "empty", "sR.raw", "sL.raw"},
       "kernel file empty holds no entries\n"},
      {"empty or cut",
       {"-CC_clustering_coeff", "empty", "a.raw", "b.raw", "c.raw", "d.raw"},
       "kernel file empty holds no entries\n"},
      {"empty or cut",
       {"-CC_approximate_kernel_bin", "empty", "nets.txt", "nets.txt", "lam.raw", "o.k", "e.txt"},
       "kernel file empty holds no entries\n"},
      {"empty or cut",
       {"-CC_approximate_kernel_bin", "k.bin", "empty", "nets.txt", "lam.raw", "o.k", "e.txt"},
       "empty is empty\n"},
      {"empty or cut",
       {"-CC_approximate_kernel_bin", "k.bin", "nets.txt", "nets.txt", "empty", "o.k", "e.txt"},
       "empty is empty\n"},
      {"empty or cut",
       {"-adjust_GOF", "empty", "f.raw", "o.raw"},
       "map file empty holds no values\n"},
      {"empty or cut",
       {"-adjust_GOF", "f.raw", "empty", "o.raw"},
       "input file empty holds no values\n"},
      {"size",
       {"-regular2ucf", "999999999", "s4.m", "o.ucf"},
       "s4.m has 64 vertices: -regular2ucf works on the regular sphere of bandwidth 999999999, "
       "which has 3,999,999,992,000,000,004 (3,999,999,992,000,000,006 closed)\n"},
      {"size",
       {"-invert_sphere_warp_arcsin", "999999999", "warp.m", "o.m"},
       "argument 1 (bw) '999999999' must be a power of two from 4 to 1024, a bandwidth of the "
       "spherical-harmonic transform\n"},
      {"size",
       {"-apply_sphere_warp_arcsin2", "999999999", "s4.m", "warp.m", "o.m"},
       "argument 1 (bw) '999999999' must be between 2 and 16383\n"},
      {"size",
       {"-apply_sphere_warp_arcsin4", "-5", "s4.m", "warp.m", "o.m"},
       "argument 1 (bw) '-5' must be between 2 and 16383\n"},
      {"size",
       {"-compare_sphere_warps", "999999999", "warp.m", "warp.m", "o.txt"},
       "argument 1 (bw) '999999999' must be between 2 and 16383\n"},
      {"size",
       {"-test_resampling_matrix", "999999999", "warp.m", "att.raw", "o.raw"},
       "argument 1 (bw) '999999999' must be between 2 and 16383\n"},
      {"size",
       {"-air2field", "big.air", "fx.img", "fy.img", "fz.img"},
       "air file big.air: a field grid of 100000 x 100000 x 100000 voxels would need about"},
      {"size",
       {"-air2field", "tiny.air", "fx.img", "fy.img", "fz.img"},
       "air file tiny.air: a field grid of "},
      {"size",
       {"-mask2", "cube.m", "big.hdr", "o.img"},
       "header big.hdr: a grid of 32767 x 32767 x 32767 voxels would need about"},
      {"cut",
       {"-reverse_ucf", "cut.ucf", "o.ucf"},
       "invalid ucf file cut.ucf: level 1 ends before its '<end of level>'"},
      {"cut", {"-ucf2raw", "cut.ucf", "o.raw"}, "invalid ucf file cut.ucf: level 1 ends before"},
      {"size",
       {"-signed_dist2", "cube.m", "big.hdr", "o.img"},
       "header big.hdr: a grid of 32767 x 32767 x 32767 voxels would need about"},
  };
  return cases;
}

// Runs all rows in one directory and compares its entries with those present before the first run.
// The checks in the loop do not stop the test, so one bad row does not hide the rest.
TEST(DamagedContent, IsRefusedNamingTheFileBeforeAnythingIsWritten) {
  TempDir dir;
  writeContentInputs(dir);
  std::vector<std::string> before = entries(dir);
  // The binary search below needs sorted names, and nothing here relies on the order in which
  // entries() lists them.
  std::sort(before.begin(), before.end());
  for (const Case& c : refusals()) {
    SCOPED_TRACE(std::string(c.row) + ": " + join(c.args));
    const RunResult r = gyrant(dir, c.args);
    // Separates a crash or a kill from a refusal, since a run that overflows or exhausts memory
    // may end by a signal.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    for (const std::string& name : entries(dir)) {
      if (std::binary_search(before.begin(), before.end(), name)) continue;
      ADD_FAILURE() << "left " << name << " behind";
      // Removes the stray file after reporting it. Otherwise every later row would find it too and
      // be blamed for it.
      std::remove(pathIn(dir, name).c_str());
    }
  }
}

// A grid that passes the memory check but not the process's own limit: the
// run ends naming the command and the input, not the exception. The limit is
// set by the shell that starts gyrant; the address sanitizer's shadow memory
// does not fit under such a limit, so its build skips this.
TEST(DamagedContent, RunningOutOfMemoryNamesTheCommandAndTheInput) {
#ifdef GYRANT_TEST_ADDRESS_SANITIZER
  GTEST_SKIP() << "a virtual memory limit and the address sanitizer do not mix";
#else
  TempDir dir;
  // The field grid takes the standard image's size, 500^3 = 125 million voxels. A single array of
  // 4-byte values on it would need 500 MB, more than the limit of 400000 KiB, about 410 MB.
  writeText(dir, "mid.air", air(kIdentity, {"s", {500, 500, 500}, {1, 1, 1}}));
  // The argument after the script becomes $0, so the program's path needs no quoting inside the
  // script. The limit holds for this child shell and not for the test process. If setting it
  // fails, && keeps gyrant from starting, and exec replaces the shell, so the status is gyrant's
  // own.
  const RunResult r = gyrant_test::runProgram(
      "/bin/sh",
      {"sh", "-c", "ulimit -v 400000 && exec \"$0\" -air2field mid.air fx.img fy.img fz.img",
       GYRANT_BIN},
      dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // Compares the whole of standard error, so any extra text, such as the exception's own message,
  // fails the test.
  EXPECT_EQ(r.err, "gyrant -air2field: out of memory (input file mid.air)\n");
  // The input must be the only entry left, which rules out partly written field images.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"mid.air"});
#endif
}

}  // namespace

}  // namespace damagedContentTest
