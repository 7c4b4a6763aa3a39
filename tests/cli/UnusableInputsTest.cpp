// Every reader word given an input that is not a file it can read: a FIFO
// with no writer, /dev/zero, a folder and an empty file. Each run ends at
// once with status 1 and leaves no output (a FIFO used to block forever,
// /dev/zero to grow without end, a folder to abort, an empty file to give
// all-zero or empty results with status 0). Every run is guarded by a time
// limit, so that a reader that waits again fails here instead of hanging.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace unusableInputsTest {

namespace {

using namespace clitest;

constexpr double kLimitSeconds = 20.0;

RunResult gyrantWithin(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "gyrant");
  return gyrant_test::runProgram(GYRANT_BIN, args, dir.path(), kLimitSeconds);
}

std::string floatBytes(const std::vector<float>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

// Valid inputs for every word of the table, so that only the probed
// argument is unusable.
void writeInputs(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "m.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "w.lmw", "a\nb\nc\nEuclideanTransform 3D\n1 2 3\n1 0 0\n0 1 0\n0 0 1\n");
  std::vector<float> f(40), g(40);
  for (int i = 0; i < 40; ++i) {
    f[i] = static_cast<float>(std::sin(i / 6.0));
    g[i] = static_cast<float>(i) / 39.0f;
  }
  writeFloats(dir, "f.raw", f);
  writeFloats(dir, "g.raw", g);
  writeText(dir, "fg.txt", "f.raw\ng.raw\n");
  writeCurve(dir, "curve.ucf", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}});
  writeText(dir, "a.air",
            airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {"s", {4, 4, 4}, {1, 1, 1}},
                      {"r", {4, 4, 4}, {1, 1, 1}}));
  writeImage(dir, "img.img", {4, 4, 4}, {1, 1, 1}, [](long i, long, long) { return double(i); });
  writeText(dir, "k.bin", floatBytes({1.0f, 2.0f, 0.5f, 3.0f, 4.0f, 0.25f}));
  writeFloats(dir, "v.raw", std::vector<float>(32768, 1.0f));
  writeFloats(dir, "n.raw", std::vector<float>(16386, 1.0f));
  writeText(dir, "nets.txt", "n.raw\n");
  writeFloats(dir, "lam.raw", {1.0f});
  writeSphere(dir, "s4.m", 4);
  writeSphere(dir, "warp.m", 4, false, [](int, Tessary::Point) { return Tessary::Point(); });
  writeFloats(dir, "att.raw", std::vector<float>(66, 0.5f));
}

// IN stands for the probed input; a list named "probe-list.txt" is written
// naming the probe and f.raw, for the words that read the files a list names.
// An empty .m file is no mesh: the mesh words refuse it as every reader does.
struct Case {
  std::vector<std::string> args;
};

const std::vector<Case>& readerWords() {
  static const std::vector<Case> cases = {
      {{"-printarea", "IN"}},
      {{"-mesh2byu", "IN", "o.byu"}},
      {{"-byu2mesh", "IN", "o.m"}},
      {{"-transform", "IN", "m.txt", "o.m"}},
      {{"-transform", "cube.m", "IN", "o.m"}},
      {{"-transform_ucf", "curve.ucf", "IN", "o.ucf"}},
      {{"-xfm2air", "IN", "img.img", "img.img", "o.air"}},
      {{"-lmw2air", "IN", "o.air"}},
      {{"-lmw_log_scale", "w.lmw", "IN", "o.txt"}},
      {{"-air_scale", "IN", "o.txt"}},
      {{"-air2matrix", "IN", "o.txt"}},
      {{"-air2field", "IN", "fx.img", "fy.img", "fz.img"}},
      {{"-curve_reg", "2", "0.5", "0.01", "IN", "g.raw", "o1.raw", "o2.raw"}},
      {{"-curve_reg", "2", "0.5", "0.01", "f.raw", "IN", "o1.raw", "o2.raw"}},
      {{"-curve_reg_list", "2", "0.5", "0.01", "IN", "o1.raw", "o2.raw"}},
      {{"-curve_reg_list", "2", "0.5", "0.01", "probe-list.txt", "o1.raw", "o2.raw"}},
      {{"-adjust_GOF", "IN", "g.raw", "o.raw"}},
      {{"-adjust_GOF", "f.raw", "IN", "o.raw"}},
      {{"-adjust_THK", "f.raw", "IN", "o.raw"}},
      {{"-average_metric", "IN", "g.raw", "o.raw"}},
      {{"-reverse_ucf", "IN", "o.ucf"}},
      {{"-ucf2raw", "IN", "o.raw"}},
      {{"-resample_ucf", "IN", "5", "o.ucf"}},
      {{"-smooth_ucf", "IN", "0.1", "2", "o.ucf"}},
      {{"-combine_curves", "curve.ucf", "IN", "o.ucf"}},
      {{"-project_landmarks", "IN", "cube.m", "cube.m", "o.ucf"}},
      {{"-ucf_set_attribute", "curve.ucf", "IN", "o.ucf"}},
      {{"-regular2ucf", "4", "IN", "o.ucf"}},
      {{"-test_resampling_matrix", "4", "IN", "att.raw", "o.raw"}},
      {{"-test_resampling_matrix", "4", "warp.m", "IN", "o.raw"}},
      {{"-compare_sphere_warps", "4", "warp.m", "IN", "o.txt"}},
      {{"-invert_sphere_warp_arcsin", "4", "IN", "o.m"}},
      {{"-apply_sphere_warp_arcsin2", "4", "s4.m", "IN", "o.m"}},
      {{"-rotate", "cube.m", "IN", "o.m"}},
      {{"-rotate_attribute", "4", "att.raw", "IN", "o.raw"}},
      {{"-crosscor_gen", "4", "IN", "att.raw", "s4.m", "o.m"}},
      {{"-laplacian_smooth_attribute_anchors", "cube.m", "IN", "curve.ucf", "o.raw"}},
      {{"-project_curve", "cube.m", "IN", "o.m"}},
      {{"-CC_test_kernel_multiply", "IN", "v.raw", "o.raw"}},
      {{"-CC_test_kernel_multiply", "k.bin", "IN", "o.raw"}},
      {{"-CC_compute_connectedness_bin", "IN", "sR.raw", "sL.raw"}},
      {{"-CC_clustering_coeff_bin", "IN", "a.raw", "b.raw", "c.raw", "d.raw"}},
      {{"-CC_approximate_kernel_bin", "k.bin", "IN", "nets.txt", "lam.raw", "o.k", "e.txt"}},
      {{"-CC_approximate_kernel_bin", "k.bin", "probe-list.txt", "nets.txt", "lam.raw", "o.k",
        "e.txt"}},
      {{"-CC_approximate_kernel_bin", "k.bin", "nets.txt", "nets.txt", "IN", "o.k", "e.txt"}},
  };
  return cases;
}

struct Probe {
  const char* kind;
  std::string path;  // as given on the command line
  bool named;        // the message names it as refused
};

void PrintTo(const Probe& probe, std::ostream* out) { *out << probe.kind; }

class UnusableInputs : public testing::TestWithParam<Probe> {};

TEST_P(UnusableInputs, EveryReaderWordEndsAtOnceWithStatusOneAndNoOutput) {
  const gyrant_test::MessageSweep sweep;
  const Probe& probe = GetParam();
  TempDir dir;
  writeInputs(dir);
  ASSERT_EQ(::mkfifo(pathIn(dir, "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(pathIn(dir, "folder").c_str(), 0700), 0);
  writeText(dir, "empty", "");
  writeText(dir, "probe-list.txt", probe.path + "\nf.raw\n");
  std::vector<std::string> before = entries(dir);
  std::sort(before.begin(), before.end());
  for (const Case& c : readerWords()) {
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "IN") a = probe.path;
    SCOPED_TRACE(std::string(probe.kind) + ": " + join(args));
    const RunResult r = gyrantWithin(dir, args);
    EXPECT_EQ(r.signal, 0) << "did not end within the limit";
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    if (probe.named) {
      const std::string refusal = probe.path + ": not a regular file";
      EXPECT_NE(r.err.find(refusal), std::string::npos) << r.out << r.err;
    }
    for (const std::string& name : entries(dir)) {
      if (std::binary_search(before.begin(), before.end(), name)) continue;
      ADD_FAILURE() << "left " << name << " behind";
      std::remove(pathIn(dir, name).c_str());
    }
  }
}

// Analyze pairs are named by either file; a header or an image that is a
// FIFO or a folder is refused like any other input.
TEST(UnusableAnalyzePairs, AreRefusedAtOnce) {
  TempDir dir;
  writeInputs(dir);
  ASSERT_EQ(::mkfifo(pathIn(dir, "pipe.hdr").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(pathIn(dir, "pipe.img").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(pathIn(dir, "dir.hdr").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(pathIn(dir, "dir.img").c_str(), 0700), 0);
  // A sound header beside an image that is a FIFO.
  writeText(dir, "half.hdr", readText(dir, "img.hdr"));
  ASSERT_EQ(::mkfifo(pathIn(dir, "half.img").c_str(), 0600), 0);
  struct Pair {
    std::vector<std::string> args;
    std::string refused;
  };
  const std::vector<Pair> cases = {
      {{"-xfm2air", "m.txt", "pipe.img", "img.img", "o.air"}, "pipe.hdr"},
      {{"-xfm2air", "m.txt", "img.img", "dir.img", "o.air"}, "dir.hdr"},
      {{"-xfm2field", "m.txt", "half.img", "fx.img", "fy.img", "fz.img"}, "half.img"},
      {{"-mask2", "cube.m", "pipe.hdr", "o.img"}, "pipe.hdr"},
      {{"-signed_dist2", "cube.m", "dir.hdr", "o.img"}, "dir.hdr"},
  };
  std::vector<std::string> before = entries(dir);
  std::sort(before.begin(), before.end());
  for (const Pair& c : cases) {
    SCOPED_TRACE(join(c.args));
    const RunResult r = gyrantWithin(dir, c.args);
    EXPECT_EQ(r.signal, 0) << "did not end within the limit";
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.refused + ": not a regular file"), std::string::npos) << r.err;
    std::vector<std::string> after = entries(dir);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Probes, UnusableInputs,
                         testing::Values(Probe{"FIFO", "fifo", true},
                                         Probe{"device", "/dev/zero", true},
                                         Probe{"folder", "folder", true},
                                         Probe{"empty file", "empty", false}),
                         [](const testing::TestParamInfo<Probe>& info) {
                           const std::string kind = info.param.kind;
                           return kind == "empty file" ? std::string("EmptyFile") : kind;
                         });

}  // namespace

}  // namespace unusableInputsTest
