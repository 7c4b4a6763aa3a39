// Every word that reads a mesh, a curve set or a list file, given at that
// place an empty file (the usual product of a failed earlier step), a file
// of another kind or no file at all: the run ends with status 1, before any
// output, with a message naming the file as given and the true cause. The
// command lines are made from each word's declaration, so that a word added
// later is probed too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/UcfTextFixtures.h"

namespace emptyAndForeignInputsTest {

namespace {

using namespace clitest;
using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::Param;

enum class InputClass { Mesh, Curve, List, Other };

bool holds(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// What an input is, as its word names it.
InputClass classOf(const Param& p) {
  std::string name = p.name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (holds(name, "list")) return InputClass::List;
  if (holds(name, "curve") || holds(name, "ucf")) return InputClass::Curve;
  if (holds(name, "mesh") || holds(name, "surface")) return InputClass::Mesh;
  return InputClass::Other;
}

// A number the declaration admits.
std::string numberFor(const Param& p) {
  std::string name = p.name;
  if (holds(name, "bw") || holds(name, "bandwidth")) return "4";
  double v = 1.0;
  if (p.low > -1e300) v = std::max(v, p.aboveLow ? p.low + 1.0 : p.low);
  if (p.high < 1e300) v = std::min(v, p.high);
  if (p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord)
    return std::to_string(static_cast<long long>(std::ceil(v)));
  return number(v);
}

std::string outputFor(const Param& p, int k) {
  if (p.file == gyrant::FileKind::Image) return "out" + std::to_string(k) + ".img";
  const InputClass c = classOf(p);
  const char* ext = c == InputClass::Mesh ? ".m" : c == InputClass::Curve ? ".ucf" : ".out";
  return "out" + std::to_string(k) + ext;
}

// The positional arguments of the word, with `probe` at the input of
// `probed` (its index among the word's inputs); inputs of the other two
// classes get sound files, inputs of other kinds a file that is not there
// (a word reading one of them before the probed input is left out: the
// probe is then not what ends the run).
const char* const kReadsOtherFirst[] = {
    "-medial_curve",
    "-medial_curve2",
    "-medial_curve_best2",
    "-medial_curve_lim_res",
    "-medial_curve_lim_res2",
    "-medial_curve_lim_res_best2",
    "-apply_field",
    "-apply_inverse_field",
    "-regularsample2",
    "-landmark_sphere_warp",
    "-landmark_sphere_warp2",
    "-landmark_sphere_warp3",
    "-landmark_sphere_warp4",
    "-CC_nl_only",
    "-CC_bin_nl_only",
    "-CC_match",
    "-mark_verts",
    "-ucf2landmarks",
    "-color_pvals",
    "-curve_stats",
    "-medial_decussation_reparam_gof",
    "-CC",
    "-CC_bin",
    "-ucf_set_attribute",
    "-segment_by_curve",
    "-segment_by_curve2",
    "-reflect_x",
    "-reflect_y",
    "-reflect_z",
    "-project_volume_from_curve",
    "-curve_function_reg_av",
    "-apply_field_ucf",
    "-apply_inverse_field_ucf",
};

struct Line {
  std::vector<std::string> args;
  bool probedFirst = false;  // no input before the probed one
};

bool lineFor(const CommandSpec& c, InputClass want, std::size_t probed, const std::string& probe,
             Line& line) {
  line = {};
  // A list's length is the body's to check (a one-entry list is a usage
  // error for some words), and a word whose body checks another input or a
  // number first never reaches the probe on a made-up line.
  for (const Param& p : c.signature.positional)
    if (p.count == Param::Count::List) return false;
  for (const char* other : kReadsOtherFirst)
    if (std::string(c.word) == other) return false;
  line.args.push_back(c.word);
  std::size_t input = 0;
  bool found = false;
  int outputs = 0;
  for (const Param& p : c.signature.positional) {
    if (p.kind == ArgKind::InputFile) {
      const InputClass k = classOf(p);
      std::string file;
      if (input == probed) {
        if (k != want) return false;
        file = probe;
        found = true;
        line.probedFirst = input == 0;
      } else if (k == InputClass::Mesh) {
        file = "cube.m";
      } else if (k == InputClass::Curve) {
        // Not curve.ucf, which -color_medial_weight writes of its own.
        file = "path.ucf";
      } else if (k == InputClass::List) {
        file = "meshes.txt";
      } else {
        if (!found) return false;
        file = "absent.dat";
      }
      ++input;
      line.args.push_back(file);
    } else if (p.kind == ArgKind::OutputFile) {
      line.args.push_back(outputFor(p, ++outputs));
    } else if (p.kind == ArgKind::Word) {
      line.args.push_back("x");
    } else if (!p.words.empty()) {
      line.args.push_back(p.words.front());
    } else {
      line.args.push_back(numberFor(p));
    }
  }
  return found;
}

struct Probe {
  const char* what;
  InputClass kind;
  std::string file;     // as given on the command line
  std::string message;  // what the run says of it
};

void writeInputs(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText());
  writeCurve(dir, "path.ucf", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 1}});
  writeText(dir, "meshes.txt", "cube.m\n");
  writeText(dir, "empty.m", "");
  writeText(dir, "blank.m", "\n  \n\t\n");
  writeText(dir, "empty.ucf", "");
  writeText(dir, "empty.txt", "");
  std::vector<float> f(40);
  for (int i = 0; i < 40; ++i) f[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i));
  writeFloats(dir, "f.raw", f);
  // The sound inputs saved as UTF-16, as an editor's "Unicode text" is.
  for (const char* name : {"cube.m", "path.ucf", "meshes.txt"}) {
    std::string wide = "\xff\xfe";
    for (char c : readText(dir, name)) wide += std::string(1, c) + '\0';
    writeText(dir, std::string("wide_") + name, wide);
  }
}

// Runs every line of the class with the probe; returns how many words it
// reached.
int expectRefused(const Probe& probe, bool firstOnly) {
  const gyrant_test::MessageSweep sweep;
  TempDir dir;
  writeInputs(dir);
  std::vector<std::string> before = entries(dir);
  std::sort(before.begin(), before.end());
  std::vector<std::string> reached;
  for (const CommandSpec& c : gyrant::commandTable()) {
    if (!c.signature.declared) continue;
    for (std::size_t probed = 0; probed < 8; ++probed) {
      Line line;
      if (!lineFor(c, probe.kind, probed, probe.file, line)) continue;
      if (firstOnly && !line.probedFirst) continue;
      SCOPED_TRACE(std::string(probe.what) + ": " + join(line.args));
      const RunResult r = clitest::gyrant(dir, line.args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(probe.message), std::string::npos) << r.out << r.err;
      std::vector<std::string> after = entries(dir);
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, before);
      reached.push_back(c.word);
    }
  }
  std::sort(reached.begin(), reached.end());
  return static_cast<int>(std::unique(reached.begin(), reached.end()) - reached.begin());
}

TEST(EmptyAndForeignInputs, MeshWordsRefuseAnEmptyMissingOrCurveFile) {
  const Probe probes[] = {
      {"empty mesh", InputClass::Mesh, "empty.m", "empty.m is empty\n"},
      {"missing mesh", InputClass::Mesh, "x.m",
       "Error is opening file x.m: No such file or directory\n"},
      {"curve set as mesh", InputClass::Mesh, "path.ucf",
       "path.ucf: a UCF curve file, not a mesh\n"},
      {"UTF-16 mesh", InputClass::Mesh, "wide_cube.m",
       "wide_cube.m is a mesh in .m text in UTF-16: save it as UTF-8 (or ASCII) text\n"},
  };
  for (const Probe& p : probes) EXPECT_GT(expectRefused(p, false), 60) << p.what;
}

TEST(EmptyAndForeignInputs, CurveWordsRefuseAnEmptyMissingOrForeignFile) {
  const Probe probes[] = {
      {"empty curve set", InputClass::Curve, "empty.ucf", "empty.ucf is empty\n"},
      {"mesh as curve set", InputClass::Curve, "cube.m",
       "cube.m: not a UCF curve file (no `<width=>` key)\n"},
      {"raw as curve set", InputClass::Curve, "f.raw",
       "f.raw holds binary data, not text (byte 1 is 0x00)\n"},
      {"missing curve set", InputClass::Curve, "x.ucf",
       "error opening ucf file x.ucf: No such file or directory\n"},
      {"UTF-16 curve set", InputClass::Curve, "wide_path.ucf",
       "wide_path.ucf is a UCF curve set in UTF-16: save it as UTF-8 (or ASCII) text\n"},
  };
  for (const Probe& p : probes) EXPECT_GT(expectRefused(p, false), 20) << p.what;
}

TEST(EmptyAndForeignInputs, ListWordsRefuseAnEmptyListOrOneThatNamesNoFile) {
  const Probe probes[] = {
      {"empty list", InputClass::List, "empty.txt", "empty.txt is empty\n"},
      {"mesh as list", InputClass::List, "cube.m", "cube.m line 1 is not a file name\n"},
      {"raw as list", InputClass::List, "f.raw",
       "f.raw holds binary data, not text (byte 1 is 0x00)\n"},
      {"UTF-16 list", InputClass::List, "wide_meshes.txt",
       "wide_meshes.txt is a text file in UTF-16: save it as UTF-8 (or ASCII) text\n"},
  };
  for (const Probe& p : probes) EXPECT_GE(expectRefused(p, false), 2) << p.what;
}

// A regular set's mesh joins each ring to the next: one ring (or none) makes
// no face, and a mesh without faces was written and read on as if sound.
TEST(RegularCurveSetToMesh, RefusesASetOfFewerThanTwoLevels) {
  const std::string header =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {ucfText({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
       "one.ucf has 1 level: a mesh needs at least two\n"},
      {header + "<levels>\n0\n<end>\n", "one.ucf has 0 levels: a mesh needs at least two\n"},
  };
  for (const Case& c : cases) {
    for (const char* attribute : {"", "o.raw"}) {
      TempDir dir;
      writeText(dir, "one.ucf", c.text);
      std::vector<std::string> args = {"-regular_ucf2mesh", "one.ucf", "o.m"};
      if (*attribute) args.push_back(attribute);
      SCOPED_TRACE(join(args) + " on " + c.message);
      const RunResult r = clitest::gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.out;
      EXPECT_EQ(entries(dir), std::vector<std::string>{"one.ucf"});
    }
  }
  // Two rings still make their band of faces.
  TempDir dir;
  const std::string two =
      header +
      "<levels>\n2\n<level number=>\n0\n<point_num=>\n4\n<contour_data=>\n0 0 0\n1 0 0\n1 1 "
      "0\n0 1 0\n<end of level>\n<level number=>\n1\n<point_num=>\n4\n<contour_data=>\n0 0 "
      "1\n1 0 1\n1 1 1\n0 1 1\n<end of level>\n<end>\n";
  writeText(dir, "two.ucf", two);
  const RunResult r = clitest::gyrant(dir, {"-regular_ucf2mesh", "two.ucf", "o.m"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(exists(dir, "o.m"));
}

}  // namespace

}  // namespace emptyAndForeignInputsTest
