// An existing file is replaced only by an output of its own kind, in the
// three programs, side files of fixed names included: the slips users make
// (a mesh written over three Euler angles, an array over a list of vertex
// ids, a side file over a matrix) are refused before any work and cost no
// file, while a run replaces its own earlier output. An image, two files,
// is never written through a device or beside one, and every output kind
// written to a full device fails the run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace existingOutputKindsTest {

namespace {

using namespace clitest;

// Every entry of the folder with what it holds (a long file by its size and
// a hash of its bytes, so that a difference reads briefly).
std::map<std::string, std::string> folderState(const TempDir& dir) {
  std::map<std::string, std::string> state;
  for (const std::string& name : entries(dir)) {
    struct stat info;
    if (::lstat(pathIn(dir, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      state[name] = "(not a regular file)";
      continue;
    }
    const std::string bytes = readText(dir, name);
    state[name] = bytes.size() <= 120 ? bytes
                                      : std::to_string(bytes.size()) + " bytes, hash " +
                                            std::to_string(std::hash<std::string>{}(bytes));
  }
  return state;
}

const char* const kByu =
    "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n";

void writeInputs(const TempDir& dir) {
  writeText(dir, "tet.m", kTetra);
  writeText(dir, "tet.byu", kByu);
  writeCube(dir);
  writeFloats(dir, "a.raw", {0.5f, 1.5f, 2.5f, 3.5f});
  writeFloats(dir, "a2.raw", {1.5f, 0.5f, 2.5f, 3.0f});
  writeCurve(dir, "c.ucf", {{0.1, 0.1, 0.1}, {0.2, 0.1, 0.1}, {0.2, 0.2, 0.1}});
  writeImage(dir, "lab.img", {4, 4, 4}, {1.0f, 1.0f, 1.0f},
             [](long i, long j, long) { return i < 2 && j < 2 ? 1.0 : 0.0; });
  writeText(dir, "M.txt", "1 0 0 0.5\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  // What users keep: files of other kinds than the outputs below.
  writeText(dir, "angles.txt", "0.100000 0.200000 0.300000\n");
  writeText(dir, "pvals.txt", "0.01\n0.5\n0.003\n");
  writeText(dir, "ids.txt", "1\n2\n3\n");
  writeText(dir, "landmarks.txt", "12 2.500000\n40 4.000000\n");
  writeText(dir, "kernel.txt", "1 2 0.500000\n2 3 0.250000\n");
  writeText(dir, "ends.txt",
            "0.500000 0.000000 0.000000 1.000000\n1.000000 1.000000 1.500000 1.000000\n");
  writeText(dir, "run.sh", "#!/bin/sh\ngyrant -store_area tet.m 2.txt\n");
  writeText(dir, "config.json", "{\n \"bw\": 16\n}\n");
  std::string png(72, '\0');
  png.replace(0, 16, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  writeText(dir, "shot.png", png);
  // Under the names of side files.
  writeText(dir, "test.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeText(dir, "poly2.ucf", kTetra);
  writeText(dir, "testVertexMap.raw", readText(dir, "lab.hdr"));
  writeText(dir, "mapped.txt", kTetra);
}

// The arguments with the output, marked OUT, named `output`.
std::vector<std::string> withOutput(std::vector<std::string> args, const std::string& output) {
  for (std::string& a : args)
    if (a == "OUT") a = output;
  return args;
}

RunResult run(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
  if (program == "gyrant") return gyrant(dir, args);
  args.insert(args.begin(), program);
  return gyrant_test::runProgram(program == "tabulo" ? TABULO_BIN : VELLUM_BIN, args, dir.path());
}

std::string meshOver(const std::string& name, const std::string& what) {
  return "gyrant -flipvertexorder: argument 2 (output mesh) '" + name + "' holds " + what +
         "; -flipvertexorder would write a mesh there\n";
}

std::string imageThrough(const std::string& name, const std::string& why) {
  return "gyrant -keep_biggest_piece_mask: argument 3 (output image) '" + name +
         "' cannot be written: " + why +
         ", and an image is written as two regular files, its .hdr and its .img\n";
}

TEST(ExistingOutputKinds, AFileOfAnotherKindIsRefusedAndKeptWhole) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"gyrant",
       {"-flipvertexorder", "tet.m", "angles.txt"},
       meshOver("angles.txt", "a text of 3 numbers on one line")},
      {"gyrant",
       {"-flipvertexorder", "tet.m", "pvals.txt"},
       meshOver("pvals.txt", "a text of 3 numbers, one a line")},
      {"gyrant",
       {"-flipvertexorder", "tet.m", "ids.txt"},
       meshOver("ids.txt", "a text of 3 whole numbers, one a line")},
      {"gyrant",
       {"-flipvertexorder", "tet.m", "landmarks.txt"},
       meshOver("landmarks.txt", "a text of 2 lines of 2 numbers")},
      {"gyrant",
       {"-flipvertexorder", "tet.m", "kernel.txt"},
       meshOver("kernel.txt", "a text of 2 lines of 3 numbers")},
      {"gyrant",
       {"-flipvertexorder", "tet.m", "ends.txt"},
       meshOver("ends.txt", "a text of 2 lines of 4 numbers")},
      {"tabulo",
       {"-mean", "-float", "a.raw", "a.raw", "angles.txt"},
       "tabulo -mean: argument 4 'angles.txt' holds a text of 3 numbers on one line; tabulo would "
       "write a raw array there\n"},
      {"vellum",
       {"tet.byu", "ids.txt"},
       "vellum: argument 2 'ids.txt' holds a text of 3 whole numbers, one a line; vellum would "
       "write a BYU mesh there\n"},
      // A text of results over the angles, a script or a configuration.
      {"gyrant",
       {"-store_area", "tet.m", "angles.txt"},
       "gyrant -store_area: argument 2 (output text file) 'angles.txt' holds a text of 3 numbers "
       "on one line; -store_area would write a text of results there\n"},
      {"gyrant",
       {"-store_area", "tet.m", "run.sh"},
       "gyrant -store_area: argument 2 (output text file) 'run.sh' holds a script; -store_area "
       "would write a text of results there\n"},
      {"gyrant",
       {"-store_vol_diff", "tet.m", "tet.m", "config.json"},
       "gyrant -store_vol_diff: argument 3 (output text file) 'config.json' holds a JSON file; "
       "-store_vol_diff would write a text of results there\n"},
      // An array over a picture whose length is a whole number of values.
      {"gyrant",
       {"-store_att_rad", "tet.m", "shot.png"},
       "gyrant -store_att_rad: argument 2 (output raw) 'shot.png' holds a PNG image; "
       "-store_att_rad would write a per-vertex array there\n"},
      {"tabulo",
       {"-mean", "-float", "a.raw", "a.raw", "shot.png"},
       "tabulo -mean: argument 4 'shot.png' holds a PNG image; tabulo would write a raw array "
       "there\n"},
      {"gyrant",
       {"-store_att_rad", "tet.m", "ids.txt"},
       "gyrant -store_att_rad: argument 2 (output raw) 'ids.txt' holds a text of 3 whole numbers, "
       "one a line; -store_att_rad would write a per-vertex array there\n"},
      // A 3×4 matrix is what it is, no BYU surface.
      {"gyrant",
       {"-store_area", "tet.m", "rows.txt"},
       "gyrant -store_area: argument 2 (output text file) 'rows.txt' holds a text of 3 lines of 4 "
       "whole numbers; -store_area would write a text of results there\n"},
      {"gyrant",
       {"-make_circle_C", "4", "0.5", "0.2", "0.4", "1", "0", "0", "0", "circle.raw", "C.raw"},
       "gyrant -make_circle_C: it writes test.txt, which holds a 4×4 matrix; -make_circle_C would "
       "write a list of numbers there\n"},
      {"gyrant",
       {"-poly_curve", "c.ucf", "3"},
       "gyrant -poly_curve: it writes poly2.ucf, which holds a mesh in .m text; -poly_curve would "
       "write a curve set there\n"},
      {"gyrant",
       {"-testVertexMap", "1", "0", "0"},
       "gyrant -testVertexMap: it writes testVertexMap.raw, which holds an Analyze image header; "
       "-testVertexMap would write a regular-sphere array there\n"},
      {"gyrant",
       {"-curve_reg", "2", "0.1", "1", "a.raw", "a2.raw", "o1.raw", "o2.raw"},
       "gyrant -curve_reg: it writes mapped.txt, which holds a mesh in .m text; -curve_reg would "
       "write a list of numbers there\n"},
      // An image named by a device, a pipe or a folder, or whose header is
      // a link to a device, is neither written through it nor beside it.
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "null"},
       imageThrough("null", "null leads to a device")},
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "pipe"},
       imageThrough("pipe", "pipe is a pipe")},
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "sub"},
       imageThrough("sub", "sub is a folder")},
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "full.img"},
       imageThrough("full.img", "full.hdr leads to a device")},
      // Named after a device, with an image's extension: no pair beside it.
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "null.img"},
       "gyrant -keep_biggest_piece_mask: argument 3 (output image) 'null.img' cannot be written: "
       "null leads to a device, and an image named after it, null.img, would be two new files "
       "beside it\n"},
      {"gyrant",
       {"-keep_biggest_piece_mask", "lab.img", "1", "pipe.HDR"},
       "gyrant -keep_biggest_piece_mask: argument 3 (output image) 'pipe.HDR' cannot be written: "
       "pipe is a pipe, and an image named after it, pipe.HDR, would be two new files beside it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + join(c.args));
    TempDir dir;
    writeInputs(dir);
    writeText(dir, "rows.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n");
    ASSERT_EQ(::symlink("/dev/null", pathIn(dir, "null").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", pathIn(dir, "full.hdr").c_str()), 0);
    ASSERT_EQ(::mkfifo(pathIn(dir, "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(pathIn(dir, "sub").c_str(), 0755), 0);
    const std::map<std::string, std::string> before = folderState(dir);
    const RunResult r = run(dir, c.program, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folderState(dir), before);
    EXPECT_TRUE(std::filesystem::is_empty(pathIn(dir, "sub")));
  }
}

// A run replaces its own earlier output, of every kind, with the same
// bytes; the same output sent to a full device fails the run with status 1
// (an image, which cannot be written through a device, is refused naming
// it) and leaves the folder as it was.
TEST(ExistingOutputKinds, ARunReplacesItsEarlierOutputAndFailsOnAFullDevice) {
  const bool full = access("/dev/full", W_OK) == 0;
  const bool hadHeader = access("/dev/full.hdr", F_OK) == 0;
  TempDir dir;
  writeInputs(dir);
  writeSphere(dir, "s4.m", 4, true);
  std::vector<float> grid(66);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = 0.01f * static_cast<float>(i % 7);
  writeFloats(dir, "g.raw", grid);
  writeText(dir, "radii.txt", "1.0\n1.5\n2.0\n");
  struct Case {
    std::vector<std::string> args;  // OUT marks the output
    const char* output;
  };
  const std::vector<Case> cases = {
      {{"-reset_ids", "tet.m", "OUT"}, "out.m"},
      {{"-mesh2byu", "tet.m", "OUT"}, "out.byu"},
      {{"-mesh2obj", "tet.m", "OUT"}, "out.obj"},
      {{"-reverse_ucf", "c.ucf", "OUT"}, "out.ucf"},
      {{"-mask", "cube.m", "4", "OUT"}, "mask.img"},
      {{"-store_att_rad", "tet.m", "OUT"}, "rad.raw"},
      {{"-gausssmooth_attribute2", "4", "g.raw", "0.1", "OUT"}, "g2.raw"},
      {{"-mass_center_translation", "tet.m", "OUT"}, "centre.txt"},
      {{"-crosscor", "4", "s4.m", "s4.m", "turned.m", "OUT"}, "euler.txt"},
      {{"-xfm2air", "M.txt", "lab.img", "lab.img", "OUT"}, "out.air"},
      {{"-get_scalar_attribute2", "tet.m", "k", "OUT", "0.5"}, "values.txt"},
      {{"-closest_verts_to_curve", "tet.m", "c.ucf", "OUT"}, "near.txt"},
      {{"-ucf2landmarks", "tet.m", "c.ucf", "radii.txt", "OUT"}, "lms.txt"},
      {{"-print_common_lms", "tet.m", "tet.m", "OUT", "second.txt"}, "first.txt"},
      {{"-store_area", "tet.m", "OUT"}, "area.txt"},
      {{"-displacement_table", "tet.m", "OUT", "tet.m", "tet.m"}, "table.txt"},
      {{"-FSTInv", "4", "s4.m", "OUT"}, "invariants.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    const RunResult first = gyrant(dir, withOutput(c.args, c.output));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::map<std::string, std::string> written = folderState(dir);
    const RunResult again = gyrant(dir, withOutput(c.args, c.output));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(folderState(dir), written);
    if (!full) continue;
    const RunResult failed = gyrant(dir, withOutput(c.args, "/dev/full"));
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("/dev/full"), std::string::npos) << failed.err;
    EXPECT_EQ(folderState(dir), written);
  }
  // The stand-alone programs alike: a raw array, a BYU surface.
  const std::vector<std::pair<std::string, std::vector<std::string>>> tools = {
      {"tabulo", {"-mean", "-float", "a.raw", "a2.raw", "OUT"}}, {"vellum", {"tet.byu", "OUT"}}};
  for (const auto& [program, args] : tools) {
    SCOPED_TRACE(program);
    const Case c = {args, program == "tabulo" ? "mean.raw" : "back.byu"};
    ASSERT_EQ(run(dir, program, withOutput(c.args, c.output)).status, 0);
    const std::map<std::string, std::string> written = folderState(dir);
    EXPECT_EQ(run(dir, program, withOutput(c.args, c.output)).status, 0);
    EXPECT_EQ(folderState(dir), written);
    if (!full) continue;
    const RunResult failed = run(dir, program, withOutput(c.args, "/dev/full"));
    EXPECT_EQ(failed.status, 1) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("/dev/full: No space left on device"), std::string::npos)
        << failed.err;
    EXPECT_EQ(folderState(dir), written);
  }
  // Nothing was made beside the device.
  if (!hadHeader && access("/dev/full.hdr", F_OK) == 0) {
    ::unlink("/dev/full.hdr");
    ::unlink("/dev/full.img");
    ADD_FAILURE() << "an image was written beside /dev/full";
  }
}

// A file the readers of its kind read is replaced by an output of that
// kind, as the run to a new name writes it: its fields split by tabs, its
// lines ended by "\r\n", a Latin-1 byte in a comment or a note (the
// in-place runs read it first), a placeholder of a line end or a zero byte;
// and a list's words run again over the lists they wrote, whatever the
// names those hold (blanks, the opening of a format of its own).
TEST(ExistingOutputKinds, ARunReplacesAFileItsKindsReadersRead) {
  std::string tabs = kTetra;
  for (char& c : tabs) c = c == ' ' ? '\t' : c;
  struct Case {
    std::string program;
    std::vector<std::string> args;  // OUT marks the output
    std::string output;
    // What the output holds before the run (an input of the line, for an
    // update in place); none: the word's own output of a first run.
    std::optional<std::string> held;
  };
  const std::vector<Case> cases = {
      {"gyrant", {"-gausssmooth_attribute_list", "4", "l.txt", "0.01", "OUT"}, "o.txt", {}},
      {"gyrant", {"-reset_poles_list", "4", "l.txt", "OUT"}, "p.txt", {}},
      {"gyrant", {"-reset_poles_list", "4", "formats.txt", "OUT"}, "p.txt", {}},
      {"gyrant", {"-rotate", "tabs.m", "0", "0", "0.1", "OUT"}, "tabs.m", tabs},
      {"gyrant", {"-reset_ids", "tet.m", "OUT"}, "out.m", "# QELVA 1.0\r\n"},
      {"gyrant",
       {"-rotate", "latin.m", "0", "0", "0.1", "OUT"},
       "latin.m",
       "# cr\xe9\xe9\n" + std::string(kTetra)},
      {"gyrant",
       {"-smooth_ucf", "u.ucf", "0.1", "1", "OUT"},
       "u.ucf",
       "# r\xe9gion\n" + ucfText({{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}})},
      {"gyrant",
       {"-store_area", "tet.m", "OUT"},
       "note.txt",
       "Cr\xe9\xe9 le 3 mai, c\xf4t\xe9 gauche\n"},
      {"gyrant", {"-reset_ids", "tet.m", "OUT"}, "out.m", "\n"},
      {"gyrant", {"-reset_ids", "tet.m", "OUT"}, "out.m", std::string(1, '\0')},
      {"gyrant", {"-store_att_rad", "tet.m", "OUT"}, "rad.raw", " \r\n"},
      {"tabulo", {"-mean", "-float", "a.raw", "a2.raw", "OUT"}, "mean.raw", "\n\n"},
      {"vellum", {"tet.byu", "OUT"}, "back.byu", tabs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + join(withOutput(c.args, c.output)));
    TempDir dir;
    writeInputs(dir);
    ASSERT_EQ(::mkdir(pathIn(dir, "My Data").c_str(), 0755), 0);
    std::vector<float> grid(64);
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = 0.1f * static_cast<float>(i % 5);
    for (const char* listed : {"My Data/s.raw", "Vertex 1.raw", "{a}.raw"})
      writeFloats(dir, listed, grid);
    writeText(dir, "l.txt", "My Data/s.raw\n");
    writeText(dir, "formats.txt", "Vertex 1.raw\n{a}.raw\n");
    if (c.held) writeText(dir, c.output, *c.held);
    const std::string fresh = "fresh" + c.output.substr(c.output.rfind('.'));
    const RunResult first = run(dir, c.program, withOutput(c.args, fresh));
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const std::string written = readText(dir, fresh);
    if (!c.held) {
      ASSERT_EQ(run(dir, c.program, withOutput(c.args, c.output)).status, 0);
    }
    const RunResult again = run(dir, c.program, withOutput(c.args, c.output));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(readText(dir, c.output), written);
  }
}

}  // namespace

}  // namespace existingOutputKindsTest
