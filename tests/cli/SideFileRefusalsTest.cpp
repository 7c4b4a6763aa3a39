// The small files a word reads beside its mesh or image (AIR records, 4x4
// matrix texts, Euler angle files, ends files, landmark-warp files): one
// that is missing, empty or a mesh given in its place is refused naming the
// file as given and what is wrong, with status 1 and nothing written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace sideFileRefusalsTest {

namespace {

using namespace clitest;

// Every other input the words below read, so that only the side file is at
// fault: a closed mesh, a curve file, two images and a regular-sphere array
// of bandwidth 8.
void writeOtherInputs(const TempDir& dir) {
  writeCube(dir);
  writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  writeImage(dir, "src.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f}, [](long, long, long) { return 1.0; });
  writeImage(dir, "ref.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f}, [](long, long, long) { return 1.0; });
  writeFloats(dir, "a.raw", std::vector<float>(4 * 8 * 8, 1.0f));
}

// How a word refuses its side file: the line it ends with on standard error.
// A line ending in "..." is matched up to those dots (a message another
// reader forms, whose cause may follow).
struct Refusal {
  std::string line;
};

struct Word {
  // The command line, "X" standing for the side file.
  std::vector<std::string> line;
  Refusal missing;  // the side file does not exist
  Refusal empty;    // it holds no byte
  Refusal mesh;     // a mesh text stands in its place
};

std::vector<std::string> withSideFile(const std::vector<std::string>& line,
                                      const std::string& name) {
  std::vector<std::string> args = line;
  for (std::string& a : args)
    if (a == "X") a = name;
  return args;
}

std::string lastLine(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

void expectRefusal(const TempDir& dir, const std::vector<std::string>& args, const Refusal& want) {
  SCOPED_TRACE(join(args));
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.signal, 0);
  const std::string got = lastLine(r.err);
  // Standard output holds none of it.
  EXPECT_EQ(r.out.find(args.front() + ": "), std::string::npos) << r.out;
  // A refusal of an input begins with the program and the word.
  const std::string line =
      want.line.rfind("gyrant ", 0) == 0 ? want.line : "gyrant " + args.front() + ": " + want.line;
  const std::string dots = "...";
  if (line.size() > dots.size() &&
      line.compare(line.size() - dots.size(), dots.size(), dots) == 0) {
    const std::string head = line.substr(0, line.size() - dots.size());
    EXPECT_EQ(got.substr(0, head.size()), head) << r.out << r.err;
  } else {
    EXPECT_EQ(got, line) << r.out << r.err;
  }
  EXPECT_EQ(entries(dir), before);
}

// Runs every word of a class with its side file missing, empty and replaced
// by a mesh (icosahedron text, longer than an AIR record).
void expectClassRefusals(const std::string& sideName, const std::vector<Word>& words) {
  for (const Word& w : words) {
    {
      TempDir dir;
      writeOtherInputs(dir);
      expectRefusal(dir, withSideFile(w.line, sideName), w.missing);
    }
    {
      TempDir dir;
      writeOtherInputs(dir);
      writeText(dir, sideName, "");
      expectRefusal(dir, withSideFile(w.line, sideName), w.empty);
    }
    {
      TempDir dir;
      writeOtherInputs(dir);
      const std::string mesh = icosahedronText(10.0, {0, 0, 0});
      ASSERT_GT(mesh.size(), 720u);
      writeText(dir, "shape.m", mesh);
      expectRefusal(dir, withSideFile(w.line, "shape.m"), w.mesh);
    }
  }
}

TEST(SideFileRefusals, AirRecords) {
  const Refusal missing{"subject.air: No such file or directory"};
  const Refusal empty{"subject.air is empty"};
  const Refusal mesh{"shape.m is not an AIR record (its first 720 bytes are text)"};
  expectClassRefusals("subject.air",
                      {
                          {{"-air_scale", "X", "out.txt"}, missing, empty, mesh},
                          {{"-air_l2s", "X", "out.air"}, missing, empty, mesh},
                          {{"-air_s2l", "X", "out.air"}, missing, empty, mesh},
                          {{"-air2matrix", "X", "out.txt"}, missing, empty, mesh},
                          {{"-air2field", "X", "fx.img", "fy.img", "fz.img"}, missing, empty, mesh},
                      });
}

TEST(SideFileRefusals, MatrixTexts) {
  const Refusal missing{"ERROR: Can't open file m.txt: No such file or directory"};
  const Refusal empty{"m.txt is empty"};
  const Refusal mesh{"matrix file shape.m:1: 'Vertex' is not a number"};
  expectClassRefusals(
      "m.txt",
      {
          {{"-transform", "cube.m", "X", "out.m"}, missing, empty, mesh},
          {{"-transform_ucf", "c.ucf", "X", "out.ucf"}, missing, empty, mesh},
          {{"-xfm2air", "X", "src.img", "ref.img", "out.air"}, missing, empty, mesh},
          {{"-xfm2air728", "X", "src.img", "ref.img", "out.air"}, missing, empty, mesh},
          {{"-xfm2field", "X", "ref.img", "fx.img", "fy.img", "fz.img"}, missing, empty, mesh},
          {{"-spheremap", "cube.m", "out.m", "X"}, missing, empty, mesh},
      });
}

TEST(SideFileRefusals, EulerAngleFiles) {
  const Refusal missing{"error opening angle file angles.txt: No such file or directory"};
  const Refusal empty{"angles.txt is empty"};
  const Refusal mesh{"shape.m:1: 'Vertex' is not a number"};
  expectClassRefusals("angles.txt",
                      {
                          {{"-rotate", "cube.m", "X", "out.m"}, missing, empty, mesh},
                          {{"-inverserotate", "cube.m", "X", "out.m"}, missing, empty, mesh},
                          {{"-rotate_attribute", "8", "a.raw", "X", "out.raw"},
                           {"can't open file angles.txt..."},
                           empty,
                           mesh},
                      });
}

TEST(SideFileRefusals, EndsFiles) {
  const Refusal missing{"ends.txt could not be read: No such file or directory"};
  const Refusal empty{"ends.txt is empty"};
  const Refusal mesh{"shape.m:1: 'Vertex' is not a number"};
  std::vector<Word> words;
  for (const char* word : {"-medial_curve2", "-medial_curve_lim_res2", "-medial_curve_best2",
                           "-medial_curve_lim_res_best2"})
    words.push_back(
        {{word, "cube.m", "3", "20", "400", "axis.ucf", "-proj_ends", "X"}, missing, empty, mesh});
  expectClassRefusals("ends.txt", words);
}

TEST(SideFileRefusals, LandmarkWarpFiles) {
  const Refusal missing{"ERROR: Can't open file w.lmw: No such file or directory"};
  const Refusal empty{"w.lmw is empty"};
  const Refusal mesh{"shape.m: only Rigid or Gen Procrustes transforms are supported"};
  expectClassRefusals("w.lmw", {
                                   {{"-lmw2air", "X", "out.air"}, missing, empty, mesh},
                                   {{"-lmw2air728", "X", "out.air"}, missing, empty, mesh},
                                   {{"-lmw_log_scale", "X", "out.txt"}, missing, empty, mesh},
                               });
}

// The one-argument form rewrites its input in place as .m text: only a .m
// input may be so rewritten; any other is refused with the usage, its bytes
// untouched.
TEST(ReadtestInPlace, RewritesOnlyAnMInput) {
  const std::string off =
      "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n"
      "3 1 2 3\n";
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n"
      "0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"in.ply", ply},
      {"in.off", off},
      {"in.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"in.byu", "1 4 4 12\n1 4\n0 0 0 1 0 0\n0 1 0 0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n"},
      {"in.m.txt", cubeText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeText(dir, c.name, c.text);
    const RunResult r = gyrant(dir, {"-readtest", c.name});
    EXPECT_EQ(r.status, 1);
    // The usage on standard output, what the line lacks on standard error.
    EXPECT_EQ(r.out, "usage: gyrant -readtest input_mesh (curve_file) output_mesh\n");
    EXPECT_EQ(r.err, "gyrant -readtest: argument 2 (output mesh) is missing: " + c.name +
                         " is rewritten in place only when it is a .m mesh\n");
    EXPECT_EQ(readText(dir, c.name), c.text);
    EXPECT_EQ(entries(dir), std::vector<std::string>{c.name});
  }

  // A .m input is read and written back to itself; with an output named,
  // any format is read.
  TempDir dir;
  writeText(dir, "in.m", cubeText());
  RunResult r = gyrant(dir, {"-readtest", "in.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(vertexPoints(dir, "in.m").size(), 8u);
  writeText(dir, "in.off", off);
  r = gyrant(dir, {"-readtest", "in.off", "out.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readText(dir, "in.off"), off);
  EXPECT_EQ(vertexPoints(dir, "out.m").size(), 4u);
}

}  // namespace

}  // namespace sideFileRefusalsTest
