// Where a refusal goes and how it begins, over every declared word. Each
// word is run with each of its input files missing, empty or of another
// kind (the other inputs sound where a small file of their kind is at hand),
// and with each number argument that is not a number, out of its range or,
// for a bandwidth, not one the word takes. A run that ends refused ends with
// status 1, its reason on standard error led by the program and the word
// typed ("gyrant -color_hot: "), once, and nothing of it on standard output
// (which a script pipes on as the result); no file in the folder changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace refusalStreamTest {

namespace {

using namespace clitest;
using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::FileKind;
using gyrant::Param;

bool isMeshKind(FileKind k) {
  return k == FileKind::Mesh || k == FileKind::ByuMesh || k == FileKind::MeshOrCurveSet ||
         k == FileKind::WarpField;
}

bool isArrayKind(FileKind k) {
  switch (k) {
    case FileKind::VertexArray:
    case FileKind::PointArray:
    case FileKind::CornerArray:
    case FileKind::EdgeArray:
    case FileKind::HemispherePair:
    case FileKind::GridArray:
    case FileKind::Profile:
    case FileKind::OffsetMap:
    case FileKind::MetricTensors:
    case FileKind::SparseMatrix:
    case FileKind::Eigenvalues:
    case FileKind::Weights: return true;
    default: return false;
  }
}

// A name of the kind's usual form, for a file that is not there or is empty.
std::string nameOfKind(FileKind k, const std::string& stem) {
  if (isMeshKind(k)) return stem + ".m";
  if (k == FileKind::CurveSet) return stem + ".ucf";
  if (k == FileKind::Image) return stem + ".hdr";
  if (isArrayKind(k)) return stem + ".raw";
  if (k == FileKind::AirRecord) return stem + ".air";
  if (k == FileKind::LandmarkWarp) return stem + ".lmw";
  if (k == FileKind::BmpImage) return stem + ".bmp";
  return stem + ".txt";
}

// A sound small file of the kind, or "" where the sweep has none (the input
// is then left missing: the run is refused all the same, by whichever input
// it reads first).
std::string soundFileOf(FileKind k) {
  if (isMeshKind(k)) return "cube.m";
  if (k == FileKind::CurveSet) return "path.ucf";
  if (k == FileKind::FileList) return "meshes.txt";
  if (k == FileKind::VertexArray) return "v8.raw";
  if (k == FileKind::NumberList || k == FileKind::VertexList) return "ids.txt";
  if (k == FileKind::Matrix) return "identity.txt";
  return "";
}

// A file of another kind than `k`: a curve set where a mesh belongs, a mesh
// anywhere else (-color_hot cube.m cube.m o.m).
std::string foreignFileOf(FileKind k) { return isMeshKind(k) ? "path.ucf" : "cube.m"; }

void writeInputs(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText());
  writeCurve(dir, "path.ucf", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}});
  writeText(dir, "meshes.txt", "cube.m\n");
  writeText(dir, "ids.txt", "1\n2\n");
  writeText(dir, "identity.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  writeFloats(dir, "v8.raw", {0.5f, 1, 2, 3, 4, 5, 6, 7});
  for (const char* empty : {"empty.m", "empty.ucf", "empty.hdr", "empty.raw", "empty.txt",
                            "empty.air", "empty.lmw", "empty.bmp"})
    writeText(dir, empty, "");
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& name : entries(dir)) all[name] = readText(dir, name);
  return all;
}

// A number the declaration admits.
std::string goodNumber(const Param& p) {
  const std::string name = p.name != nullptr ? p.name : "";
  if (name.find("bandwidth") != std::string::npos || name == "bw") return "4";
  double v = 1.0;
  if (p.low > -1e300) v = std::max(v, p.aboveLow ? p.low + 1.0 : p.low);
  if (p.high < 1e300) v = std::min(v, p.high);
  if (p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord)
    return std::to_string(static_cast<long long>(std::ceil(v)));
  return number(v);
}

bool isNumber(const Param& p) {
  return p.kind == ArgKind::Integer || p.kind == ArgKind::Real ||
         p.kind == ArgKind::IntegerOrWord || p.kind == ArgKind::RealOrWord;
}

// One place on a word's line: the declared argument and what stands there.
struct Slot {
  const Param* param;
  std::string text;
};

// The word's positional arguments with sound values: inputs the sound file
// of their kind (or a missing one), outputs fresh names, numbers admitted
// values. A list stands once (twice where it must).
std::vector<Slot> soundLine(const CommandSpec& c) {
  std::vector<Slot> line;
  int outputs = 0;
  for (const Param& p : c.signature.positional) {
    const int times = p.count == Param::Count::List ? std::max(1, p.minimum) : 1;
    for (int t = 0; t < times; ++t) {
      std::string text;
      if (p.kind == ArgKind::InputFile) {
        text = soundFileOf(p.file);
        if (text.empty()) text = nameOfKind(p.file, "absent");
      } else if (p.kind == ArgKind::OutputFile) {
        text = nameOfKind(p.file == FileKind::Report ? FileKind::None : p.file,
                          "out" + std::to_string(++outputs));
        if (p.file == FileKind::MeshOrCurveSet) text = "out" + std::to_string(outputs) + ".m";
      } else if (p.kind == ArgKind::Word) {
        text = "x";
      } else if (!p.words.empty()) {
        text = p.words.front();
      } else {
        text = goodNumber(p);
      }
      line.push_back({&p, text});
    }
  }
  return line;
}

struct Run {
  std::string what;
  std::vector<std::string> args;
};

// The lines a word is refused on: each input missing, empty or foreign;
// each number not a number, out of range, or a bandwidth the word does not
// take.
std::vector<Run> refusedLines(const CommandSpec& c) {
  std::vector<Run> runs;
  const std::vector<Slot> sound = soundLine(c);
  auto lineWith = [&](std::size_t at, const std::string& text) {
    std::vector<std::string> args = {c.word};
    for (std::size_t i = 0; i < sound.size(); ++i) args.push_back(i == at ? text : sound[i].text);
    return args;
  };
  auto add = [&](const char* what, std::size_t at, const std::string& text) {
    runs.push_back({what, lineWith(at, text)});
  };
  for (std::size_t i = 0; i < sound.size(); ++i) {
    const Param& p = *sound[i].param;
    if (p.kind == ArgKind::InputFile) {
      add("missing input", i, nameOfKind(p.file, "nosuch"));
      add("empty input", i, nameOfKind(p.file, "empty"));
      add("input of another kind", i, foreignFileOf(p.file));
    } else if (isNumber(p) && p.words.empty()) {
      add("not a number", i, "1x");
      if (p.high < 1e300) add("above its range", i, number(p.high + 1));
      const std::string name = p.name != nullptr ? p.name : "";
      if (name.find("bandwidth") != std::string::npos || name == "bw") {
        add("bandwidth 6", i, "6");
        add("bandwidth 0", i, "0");
      }
    }
  }
  return runs;
}

// Words whose runs are not refusals of what they are given: they read no
// input of their own, or their refusals would take the sweep past its time.
bool leftOut(const CommandSpec& c) {
  static const std::set<std::string> kWords = {};
  return kWords.count(c.word) != 0;
}

// The lines of `text`.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs the refused lines of the words whose index modulo `shares` is
// `share`; returns the number of runs that were refused.
int expectRefusalsRouted(int share, int shares) {
  const gyrant_test::MessageSweep sweep;
  int refused = 0, index = 0;
  for (const CommandSpec& c : gyrant::commandTable()) {
    if (!c.signature.declared || leftOut(c)) continue;
    if (index++ % shares != share) continue;
    const std::string lead = std::string("gyrant ") + c.word + ": ";
    for (const Run& run : refusedLines(c)) {
      SCOPED_TRACE(run.what + ": " + join(run.args));
      TempDir dir;
      writeInputs(dir);
      const std::map<std::string, std::string> before = contents(dir);
      const RunResult r = clitest::gyrant(dir, run.args);
      EXPECT_EQ(r.signal, 0) << r.out << r.err;
      // A line that is not refused is another test's matter (an empty
      // list may be sound); every refusal is routed alike.
      if (r.status == 0) continue;
      ++refused;
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_EQ(r.err.compare(0, lead.size(), lead), 0) << "stderr: " << r.err;
      EXPECT_EQ(r.err.find(lead + "gyrant"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(lead + c.word), std::string::npos) << r.err;
      // Nothing of the reason on standard output.
      for (const std::string& line : linesOf(r.err)) {
        const std::string cause = line.rfind(lead, 0) == 0 ? line.substr(lead.size()) : line;
        EXPECT_EQ(r.out.find(cause), std::string::npos) << "stdout: " << r.out;
      }
      // Nor any refusal's words: the progress lines may name the file (the
      // image readers print the names they open), but no line begins with a
      // lead, and none tells the cause of a missing or empty file.
      for (const std::string& line : linesOf(r.out)) {
        EXPECT_NE(line.rfind("gyrant ", 0), 0u) << "stdout: " << r.out;
        for (const char* refusal : {"No such file", " is empty"})
          EXPECT_EQ(line.find(refusal), std::string::npos) << "stdout: " << r.out;
      }
      EXPECT_EQ(contents(dir), before);
    }
  }
  return refused;
}

// Four shares, so that ctest runs them side by side.
TEST(RefusalStream, EveryRefusalIsLedOnStandardErrorShare0) {
  EXPECT_GT(expectRefusalsRouted(0, 4), 0);
}
TEST(RefusalStream, EveryRefusalIsLedOnStandardErrorShare1) {
  EXPECT_GT(expectRefusalsRouted(1, 4), 0);
}
TEST(RefusalStream, EveryRefusalIsLedOnStandardErrorShare2) {
  EXPECT_GT(expectRefusalsRouted(2, 4), 0);
}
TEST(RefusalStream, EveryRefusalIsLedOnStandardErrorShare3) {
  EXPECT_GT(expectRefusalsRouted(3, 4), 0);
}

// What a computation or a routine deep in a word refuses is said in the
// word's terms, after its lead: the argument by its place and name, or the
// file whose content the word cannot use.
TEST(RefusalCauses, AreToldInTheWordsTermsNamingTheArgumentOrTheFile) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // all of standard error
  };
  const std::string ucfHeader =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n";
  const std::vector<Case> cases = {
      {{"-FST", "6", "cube.m", "o.m"},
       "gyrant -FST: argument 1 (bw) '6' must be a power of two from 4 to 1024, a bandwidth of "
       "the spherical-harmonic transform\n"},
      {{"-crosscor", "6", "cube.m", "cube.m", "o.m"},
       "gyrant -crosscor: argument 1 (bw) '6' must be a power of two from 4 to 1024, a bandwidth "
       "of the spherical-harmonic transform\n"},
      {{"-regularsphere", "0", "o.m"},
       "gyrant -regularsphere: argument 1 (bw) '0' must be between 2 and 16383\n"},
      {{"-close_spherical_shape", "1", "cube.m", "o.m"},
       "gyrant -close_spherical_shape: argument 1 (bandwidth) '1' must be between 2 and 16383\n"},
      {{"-segment_by_curve", "0", "cube.m", "lines.ucf", "o.raw"},
       "gyrant -segment_by_curve: argument 1 (bw) '0' must be between 2 and 16383\n"},
      {{"-average_metric", "zero.raw", "zero.raw", "o.raw"},
       "gyrant -average_metric: zero.raw: the metric tensor of sample 0 (0 0 0) is not positive "
       "definite\n"},
      {{"-ucf_interp_levels", "gap.ucf", "2", "0", "o.ucf"},
       "gyrant -ucf_interp_levels: curve file gap.ucf: level 1 holds no contour, and the levels are "
       "interpolated by their first contours\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeCurve(dir, "lines.ucf", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}});
    writeFloats(dir, "zero.raw", {0, 0, 0});
    writeText(dir, "gap.ucf",
              ucfHeader +
                  "<levels>\n2\n<level number=>\n0\n<point_num=>\n4\n<contour_data=>\n0 0 0\n1 "
                  "0 0\n1 1 0\n0 1 0\n<end of level>\n<level number=>\n1\n<end of "
                  "level>\n<end>\n");
    const std::map<std::string, std::string> before = contents(dir);
    const RunResult r = clitest::gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(contents(dir), before);
  }
}

// A spherical map and the surface it samples share their ids: the run names
// both files and both counts.
TEST(RefusalCauses, ASurfaceWithoutItsMapsIdsIsNamedWithTheMap) {
  TempDir dir;
  writeText(dir, "tetra.m", kTetra);
  writeSphere(dir, "sphere.m", 2, true);
  const RunResult r = clitest::gyrant(dir, {"-regularsample", "2", "sphere.m", "tetra.m", "o.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -regularsample: argument 2 (spherical map) 'sphere.m' has 18 vertices and "
            "argument 3 (surface) 'tetra.m' 4: a surface and its map must share their vertex ids "
            "and faces\n");
  EXPECT_EQ(r.out.find("does not match"), std::string::npos) << r.out;
}

// An image whose header is there but whose voxel file is not is an input
// that cannot be opened: status 1, as for any other.
TEST(RefusalCauses, AnImageWithoutItsVoxelFileEndsWithStatus1) {
  const std::vector<std::vector<std::string>> lines = {
      {"-vol_surf_interp", "cube.m", "lone.hdr", "o.raw"},
      {"-keep_biggest_piece_mask", "lone.hdr", "1", "o.hdr"},
      {"-apply_field", "cube.m", "lone.hdr", "lone.hdr", "lone.hdr", "o.m"},
  };
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(join(args));
    TempDir dir;
    writeText(dir, "cube.m", cubeText());
    writeImage(dir, "lone.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f},
               [](long, long, long) { return 1.0; });
    ASSERT_EQ(std::remove(pathIn(dir, "lone.img").c_str()), 0);
    const std::map<std::string, std::string> before = contents(dir);
    const RunResult r = clitest::gyrant(dir, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string said =
        "gyrant " + args[0] + ": Error reading lone.img: No such file or directory!!!\n";
    ASSERT_GE(r.err.size(), said.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - said.size()), said);
    EXPECT_EQ(r.err.rfind("gyrant " + args[0] + ": ", 0), 0u) << r.err;
    EXPECT_EQ(contents(dir), before);
  }
}

// What each reader says of a file it reads, a refusal or a note of what it
// left out, is led on every line by the program and the word typed, so that
// a line in a script's log tells which run it came from: a damaged file of
// every mesh format (through each .m reader: the file, the stream and the
// filtered one), a curve set, an image, an array, and the notes of faces and
// vertices dropped.
TEST(RefusalStream, EveryLineAReaderSaysIsLedByTheRun) {
  const std::string tetraVertices = "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\n";
  const std::string plyHeader =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty "
      "float z\nelement face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 "
      "0\n0 1 0\n0 0 1\n";
  const std::string ucfHeader =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n<levels>\n1\n"
      "<level number=>\n0\n<point_num=>\n2\n<contour_data=>\n";
  std::string skippedEdges;
  for (int k = 0; k < 12; ++k) skippedEdges += "Edge 1\n";
  struct Case {
    std::vector<std::string> args;
    std::string file, text;
    int status;
    std::string said;  // a line of standard error, without its lead
  };
  const std::vector<Case> cases = {
      {{"-printarea", "cut.m"},
       "cut.m",
       tetraVertices + "Face 1 1 2 x\n",
       1,
       "cut.m:4: field 5 'x' is not a whole number; file refused"},
      {{"-meshstats", "cut.m"},
       "cut.m",
       tetraVertices + "Face 1 1 2 x\n",
       1,
       "cut.m:4: field 5 'x' is not a whole number; file refused"},
      {{"-enforce_manifold_topology", "cut.m", "o.m"},
       "cut.m",
       tetraVertices + "Face 1 1 2 x\n",
       1,
       "cut.m:4: field 5 'x' is not a whole number; file refused"},
      {{"-printarea", "lost.m"},
       "lost.m",
       tetraVertices + "Face 1 1 2 9\n",
       1,
       "lost.m:4: Face 1 names vertex 9, which does not exist; file refused"},
      // Notes of lines skipped, and their count past the tenth, before the
      // refusal.
      {{"-printarea", "edges.m"},
       "edges.m",
       skippedEdges + tetraVertices + "Face 1 1 x 3\n",
       1,
       "edges.m: (2 more such lines not shown)"},
      {{"-printarea", "cut.ply"},
       "cut.ply",
       plyHeader + "3 0 2 1\n3 0 x 3\n",
       1,
       "cut.ply:15: field 3 'x' is not a whole number; file refused"},
      {{"-printarea", "cut.off"},
       "cut.off",
       "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 x\n",
       1,
       "cut.off:8: field 4 'x' is not a whole number; file refused"},
      {{"-printarea", "cut.obj"},
       "cut.obj",
       "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n",
       1,
       "cut.obj:4: field 4 'x' is not a whole number; file refused"},
      {{"-byu2mesh", "cut.byu", "o.m"},
       "cut.byu",
       "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 x 1\n",
       1,
       "cut.byu:6: field 2 'x' is not a number; file refused"},
      {{"-printarea", "cut.byu"},
       "cut.byu",
       "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 x 1\n",
       1,
       "cut.byu:6: field 2 'x' is not a number; file refused"},
      {{"-reverse_ucf", "cut.ucf", "o.ucf"},
       "cut.ucf",
       ucfHeader + "0 0 0\n1 x 0\n<end of level>\n<end>\n",
       1,
       "invalid ucf file cut.ucf: line 19: a point line must hold three numbers: '1 x 0'"},
      {{"-set_scalar_attribute", "tet.m", "three.raw", "k", "o.m"},
       "three.raw",
       std::string(12, '\0'),
       1,
       "array file three.raw holds 3 values, 4 needed"},
      {{"-keep_biggest_piece_mask", "short.hdr", "1", "o.hdr"},
       "short.img",
       std::string(40, '\0'),
       1,
       "image file short.img holds 40 bytes, fewer than the 216 its header needs"},
      // Notes of a run that goes on.
      {{"-printarea", "spare.m"},
       "spare.m",
       cubeText() + "Vertex 9 5 5 5\n",
       0,
       "spare.m: 1 vertices dropped: no face uses them"},
      {{"-printarea", "twice.off"},
       "twice.off",
       "OFF\n4 5 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 1 2 3\n3 2 0 3\n3 2 2 3\n",
       0,
       "twice.off: 1 faces dropped: a repeated corner"},
      {{"-printarea", "apart.ply"},
       "apart.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty "
       "float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 "
       "0\n0 1 0\n3 0 1 2\n",
       1,
       "apart.ply: 1 of 1 faces dropped: it shares no edge with another face"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeText(dir, "tet.m", kTetra);
    writeImage(dir, "short.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f},
               [](long, long, long) { return 1.0; });
    writeText(dir, c.file, c.text);
    const RunResult r = clitest::gyrant(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    const std::string lead = "gyrant " + c.args[0] + ": ";
    EXPECT_NE(r.err.find(lead + c.said + "\n"), std::string::npos) << r.err;
    for (const std::string& line : linesOf(r.err)) EXPECT_EQ(line.rfind(lead, 0), 0u) << r.err;
  }
}

}  // namespace

}  // namespace refusalStreamTest
