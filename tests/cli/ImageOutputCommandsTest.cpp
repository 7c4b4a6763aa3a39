// End-to-end tests of the words that write images: an output image is the
// Analyze pair its name says, written inside the folder named, or refused
// before any work; and the pair, with every other output of the run, is
// written whole or not at all.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/VolumeCommandFixtures.h"

namespace imageOutputCommandsTest {

namespace {

using namespace clitest;

// Everything a word that writes an image reads: a closed box inside the
// reference image's grid, the image itself (a label image too), an
// identity matrix and an AIR record.
void writeInputs(const TempDir& dir) {
  std::vector<Tessary::Point> box;
  for (const Tessary::Point& q : cubeCorners()) box.push_back(q * 4.0 + Tessary::Point(2, 2, 2));
  writeText(dir, "box.m", meshText(box, cubeFaces()));
  writeImage(dir, "ref.img", {8, 8, 8}, {1.0f, 1.0f, 1.0f},
             [](long i, long, long) { return i < 4 ? 1.0 : 0.0; });
  writeText(dir, "id.txt", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  const AirImage image{"ref.img", {8, 8, 8}, {1.0, 1.0, 1.0}};
  writeText(dir, "id.air",
            airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, image, image));
  ASSERT_EQ(::mkdir(pathIn(dir, "sub").c_str(), 0755), 0);
}

// The line of each word with `out` as its (last) output image.
std::vector<std::vector<std::string>> linesWritingTo(const std::string& out) {
  return {
      {"-mask", "box.m", "1", out},
      {"-signed_dist", "box.m", "1", out},
      {"-mask2", "box.m", "ref.hdr", out},
      {"-signed_dist2", "box.m", "ref.img", out},
      {"-keep_biggest_piece_mask", "ref.img", "1", out},
      {"-xfm2field", "id.txt", "ref.img", "fx.img", "fy.img", out},
      {"-air2field", "id.air", "fx.img", "fy.img", out},
  };
}

// The names in a folder of the run's, sorted.
std::vector<std::string> entriesOf(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(pathIn(dir, folder).c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A name without an extension gets .hdr and .img added, in the folder
// named; the pair of an upper-case name keeps its case. Nothing appears
// anywhere else.
TEST(ImageOutputs, EveryImageWriterWritesThePairItsNameSays) {
  struct Name {
    std::string given;
    std::vector<std::string> written;  // in sub, sorted
  };
  const std::vector<Name> names = {{"sub/m3", {"m3.hdr", "m3.img"}},
                                   {"sub/MASK.IMG", {"MASK.HDR", "MASK.IMG"}}};
  for (const Name& n : names)
    for (const auto& line : linesWritingTo(n.given)) {
      SCOPED_TRACE(join(line));
      TempDir dir;
      writeInputs(dir);
      std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, line);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      // The field words also write their other two components beside.
      if (line[0] == "-xfm2field" || line[0] == "-air2field")
        for (const char* f : {"fx.hdr", "fx.img", "fy.hdr", "fy.img"}) before.push_back(f);
      std::sort(before.begin(), before.end());
      EXPECT_EQ(entries(dir), before);
      EXPECT_EQ(entriesOf(dir, "sub"), n.written);
      // The header is the image's: its sizes and bits per voxel give the
      // image file's length.
      const std::string header = readText(dir, "sub/" + n.written[0]);
      ASSERT_EQ(header.size(), 348u);
      const long voxels = static_cast<long>(at<std::int16_t>(header, 42)) *
                          at<std::int16_t>(header, 44) * at<std::int16_t>(header, 46);
      EXPECT_EQ(static_cast<long>(readText(dir, "sub/" + n.written[1]).size()),
                voxels * at<std::int16_t>(header, 72) / 8);
    }
}

// Names that say no Analyze pair are refused by every image writer before
// any work, naming the argument and why; nothing is written.
TEST(ImageOutputs, NamesThatSayNoAnalyzePairAreRefusedBeforeAnyWork) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Name {
    std::string given;
    std::string why;
  };
  const std::vector<Name> names = {
      {"sub/mask.nii.gz", "a compressed image (gzip) is not written"},
      {"sub/mask.nii", "a NIfTI image (.nii) is not written"},
      {"sub/mask.m", "not .m"},
      {"sub/", "it names a folder"},
      {"nosuch/mask.img", "the folder nosuch does not exist"},
  };
  for (const Name& n : names)
    for (const auto& line : linesWritingTo(n.given)) {
      SCOPED_TRACE(join(line));
      TempDir dir;
      writeInputs(dir);
      const std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, line);
      expectOutputRefusedAtOnce(r, n.given);
      EXPECT_NE(r.err.find(n.why), std::string::npos) << r.err;
      EXPECT_EQ(entries(dir), before);
      EXPECT_TRUE(entriesOf(dir, "sub").empty());
    }
}

// A name that leads to one of the run's open descriptors (/dev/stdout, a
// link to it, /proc/self/fd/1), whatever the descriptor is open on (here a
// regular file, as when the shell sends standard output to one), or to a
// device, is no place for an image's two files: every image writer refuses
// it before any work, and nothing is made beside it (in /dev, or here).
TEST(ImageOutputs, NamesOfAnOpenDescriptorOrADeviceAreRefusedBeforeAnyWork) {
  const bool hadPair = access("/dev/stdout.hdr", F_OK) == 0 || access("/dev/stdout.img", F_OK) == 0;
  struct Name {
    std::string given;
    std::string why;
  };
  const std::string pair = ", and an image is written as two regular files, its .hdr and its .img";
  const std::vector<Name> names = {
      {"/dev/stdout", "/dev/stdout leads to standard output" + pair},
      {"/dev/stdout.img",
       "/dev/stdout leads to standard output, and an image named after it, stdout.img, would be "
       "two new files beside it"},
      {"/proc/self/fd/1", "/proc/self/fd/1 leads to standard output" + pair},
      {"out", "out leads to standard output" + pair},
      {"err.hdr", "err.hdr leads to standard error" + pair},
      {"fd1", "fd1 leads to standard output" + pair},
      {"null", "null leads to a device" + pair},
  };
  for (const Name& n : names)
    for (const auto& line : linesWritingTo(n.given)) {
      SCOPED_TRACE(join(line));
      TempDir dir;
      writeInputs(dir);
      ASSERT_EQ(::symlink("/dev/stdout", pathIn(dir, "out").c_str()), 0);
      ASSERT_EQ(::symlink("/dev/stderr", pathIn(dir, "err.hdr").c_str()), 0);
      ASSERT_EQ(::symlink("/proc/self/fd/1", pathIn(dir, "fd1").c_str()), 0);
      ASSERT_EQ(::symlink("/dev/null", pathIn(dir, "null").c_str()), 0);
      const std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, line);
      expectOutputRefusedAtOnce(r, n.given);
      const std::string said = "'" + n.given + "' cannot be written: " + n.why + "\n";
      EXPECT_EQ(r.err.rfind("gyrant " + line[0] + ": argument ", 0), 0u) << r.err;
      EXPECT_GE(r.err.size(), said.size());
      EXPECT_EQ(r.err.substr(r.err.size() - std::min(said.size(), r.err.size())), said);
      EXPECT_EQ(entries(dir), before);
    }
  if (!hadPair && (access("/dev/stdout.hdr", F_OK) == 0 || access("/dev/stdout.img", F_OK) == 0)) {
    ::unlink("/dev/stdout.hdr");
    ::unlink("/dev/stdout.img");
    ADD_FAILURE() << "an image was written beside /dev/stdout";
  }
}

// A run whose last file cannot be written leaves none of its images: the
// pairs are held with every other output until the run has written all.
TEST(ImageOutputs, AFailedWriteLeavesNoImageOfTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::vector<std::string> args;
    const char* full;  // a link to /dev/full, written in place, fails
  };
  const std::vector<Case> cases = {
      {{"-xfm2field", "id.txt", "ref.img", "fx.img", "fy.img", "fz.img"}, "fz.hdr"},
      {{"-xfm2field", "id.txt", "ref.img", "fx.img", "fy.img", "fz.img"}, "fy.img"},
      {{"-mask2", "box.m", "ref.hdr", "mask.img"}, "mask.hdr"},
      {{"-keep_biggest_piece_mask", "ref.img", "1", "piece"}, "piece.hdr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args) + c.full);
    TempDir dir;
    writeInputs(dir);
    ASSERT_EQ(::symlink("/dev/full", pathIn(dir, c.full).c_str()), 0);
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(entries(dir), before);
  }
}

}  // namespace

}  // namespace imageOutputCommandsTest
