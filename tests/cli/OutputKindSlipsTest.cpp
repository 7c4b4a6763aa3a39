// A slip never costs a file. Every file argument of every word declares the
// kind of file it is; from the declarations alone, command lines are made for
// every word (each optional argument given, each option that takes a file
// given once, each list of the length the word's count checks need), and the
// usual slips are tried on every output of them:
//   - the output given the path of an input of another kind (as typed, and
//     spelled through "./"): refused, naming both arguments;
//   - the output given a name whose extension is of another kind or format:
//     refused, naming the extension and what the word writes there;
//   - two image outputs naming one Analyze pair (`f`, `f.img`, `f.HDR`):
//     refused, naming both;
//   - the output given the path of an input of its own kind: not refused.
// The scan's decision is taken in process for every case; each word then
// runs once as a program on one of its refused lines, its inputs real files:
// status 1, the refusal on standard error, every input byte for byte as it
// was and nothing made. A second test runs same-kind updates in place and
// compares them with the out-of-place run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/FileKinds.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"

namespace outputKindSlipsTest {

namespace {

using clitest::TempDir;
using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::FileKind;
using gyrant::Param;
using gyrant_test::RunResult;

bool isArray(FileKind k) {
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
    case FileKind::Weights:
    case FileKind::Kernel: return true;
    default: return false;
  }
}

// The extension a made-up line gives a file of `kind`: one of its own, or
// .txt for the text kinds, which have none.
std::string extensionFor(FileKind kind) {
  switch (kind) {
    case FileKind::Mesh:
    case FileKind::WarpField: return "m";
    case FileKind::ByuMesh: return "byu";
    case FileKind::PolygonObject: return "obj";
    case FileKind::CurveSet: return "ucf";
    case FileKind::Image: return "hdr";
    case FileKind::BmpImage: return "bmp";
    case FileKind::AirRecord: return "air";
    case FileKind::LandmarkWarp: return "lmw";
    default: return isArray(kind) ? "raw" : "txt";
  }
}

// The extensions every reader or writer of this program knows.
const std::vector<std::string> kKnownExtensions = {"m",      "byu", "ply", "off", "obj",
                                                   "ucf",    "raw", "hdr", "img", "nii",
                                                   "nii.gz", "air", "lmw", "bmp", "npy"};

// Whether an output of `kind` may be named with `extension`: a mesh as .m
// text, which the readers read back under .m or .byu; every other kind only
// under its own, the text kinds under none of them.
bool namedAsWritten(FileKind kind, const std::string& extension) {
  if (kind == FileKind::Mesh || kind == FileKind::WarpField)
    return extension == "m" || extension == "byu";
  if (kind == FileKind::Image) return extension == "hdr" || extension == "img";
  if (isArray(kind)) return extension == "raw";
  return extension == extensionFor(kind);
}

bool sameKind(FileKind a, FileKind b) {
  const auto surface = [](FileKind k) { return k == FileKind::ByuMesh ? FileKind::Mesh : k; };
  return surface(a) == surface(b);
}

// A number the declaration admits.
std::string numberFor(const Param& p) {
  const std::string name = p.name;
  if (name.find("bw") != std::string::npos || name.find("bandwidth") != std::string::npos)
    return "4";
  double v = 1.0;
  if (p.low > -1e300) v = std::max(v, p.aboveLow ? p.low + 1.0 : p.low);
  if (p.high < 1e300) v = std::min(v, p.high);
  if (p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord)
    return std::to_string(static_cast<long long>(std::ceil(v)));
  return clitest::number(v);
}

struct FileSlot {
  int at;  // argv index
  const Param* param;
  FileKind kind;  // a mesh-or-curve argument as the line makes it
};

// A command line made from a word's declaration.
struct Line {
  const CommandSpec* command = nullptr;
  std::vector<std::string> argv;  // "gyrant", the word, its arguments
  std::vector<FileSlot> files;
  int optionsAt = 0;  // where the options begin: after the positional arguments
};

// The line of `form` with lists of `copies` entries; `curves` makes the
// mesh-or-curve arguments curve sets.
Line lineOf(const CommandSpec& c, const std::vector<Param>& form, int copies, bool curves) {
  Line line;
  line.command = &c;
  line.argv = {"gyrant", c.word};
  const auto add = [&line, curves](const Param& p) {
    const int at = static_cast<int>(line.argv.size());
    if (p.kind != ArgKind::InputFile && p.kind != ArgKind::OutputFile) {
      line.argv.push_back(p.kind == ArgKind::Word ? "key" : numberFor(p));
      return;
    }
    FileKind kind = p.file;
    if (kind == FileKind::MeshOrCurveSet) kind = curves ? FileKind::CurveSet : FileKind::Mesh;
    line.argv.push_back((p.kind == ArgKind::InputFile ? "i" : "o") + std::to_string(at) + "." +
                        extensionFor(kind));
    line.files.push_back({at, &p, kind});
  };
  for (const Param& p : form) {
    const int n = p.count == Param::Count::List ? copies : 1;
    for (int k = 0; k < n; ++k) add(p);
  }
  line.optionsAt = static_cast<int>(line.argv.size());
  // Each option that takes a file, once.
  for (const gyrant::OptionDecl& o : c.signature.options) {
    const bool takesAFile = std::any_of(o.values.begin(), o.values.end(),
                                        [](const Param& v) { return v.file != FileKind::None; });
    if (!takesAFile) continue;
    line.argv.push_back(o.word);
    for (const Param& v : o.values) add(v);
  }
  return line;
}

bool passesCountChecks(const CommandSpec& c, int argc) {
  for (const gyrant::CountCheck& check : c.checks)
    if (argc <= check.threshold || (check.oddCountOnly && argc % 2 == 0)) return false;
  return true;
}

// Whether `argc` picks `form` among the word's argument-count forms.
bool picksForm(const CommandSpec& c, const std::vector<Param>* form, int argc) {
  const std::vector<Param>* picked = &c.signature.positional;
  int above = -1;
  for (const auto& f : c.signature.countForms) {
    if (argc > f.first && f.first > above) {
      picked = &f.second;
      above = f.first;
    }
  }
  return picked == form;
}

// Every line the word's declaration gives: each form, lists as short as
// its checks allow, and for a word that takes a mesh or a curve set, both.
std::vector<Line> linesOf(const CommandSpec& c) {
  std::vector<const std::vector<Param>*> forms = {&c.signature.positional};
  for (const auto& f : c.signature.countForms) forms.push_back(&f.second);
  bool either = false;
  for (const std::vector<Param>* form : forms)
    for (const Param& p : *form) either = either || p.file == FileKind::MeshOrCurveSet;
  std::vector<Line> lines;
  for (const std::vector<Param>* form : forms) {
    int copies = 1;
    for (const Param& p : *form)
      if (p.count == Param::Count::List) copies = std::max(copies, p.minimum);
    for (; copies <= 8; ++copies) {
      const Line line = lineOf(c, *form, copies, false);
      const int argc = static_cast<int>(line.argv.size());
      // The options are looked for from their place on.
      const bool optionsPlaced = line.optionsAt >= c.signature.optionsFrom;
      if (!passesCountChecks(c, argc) || !picksForm(c, form, argc) || !optionsPlaced) continue;
      lines.push_back(line);
      if (either) lines.push_back(lineOf(c, *form, copies, true));
      break;
    }
  }
  return lines;
}

// The argument vector with argv[at] replaced.
std::vector<std::string> with(const Line& line, int at, const std::string& text) {
  std::vector<std::string> argv = line.argv;
  argv[static_cast<std::size_t>(at)] = text;
  return argv;
}

// What the scan tells the line `argv` of `command`; every declared file
// argument of `line` must stand where the line put it.
std::string slipOf(const Line& line, const std::vector<std::string>& argv) {
  Argv a(argv);
  gyrant::Args args(a.argc(), a.argv());
  args.setCommand(*line.command);
  args.place();
  for (const FileSlot& f : line.files)
    EXPECT_EQ(args.declared(f.at), f.param) << line.command->word << " argument " << f.at - 1;
  return args.fileSlip();
}

std::string withoutArticle(const char* kindName) {
  const std::string name = kindName;
  return name.substr(name.find(' ') + 1);
}

std::string sameFileLine(const Line& line, const std::vector<std::string>& argv, int a, int b) {
  const auto named = [&](int i) {
    const FileSlot& f = *std::find_if(line.files.begin(), line.files.end(),
                                      [i](const FileSlot& s) { return s.at == i; });
    return "argument " + std::to_string(i - 1) + " (" + f.param->name + ") '" +
           argv[static_cast<std::size_t>(i)] + "'";
  };
  return "gyrant " + std::string(line.command->word) + ": " + named(std::min(a, b)) + " and " +
         named(std::max(a, b)) + " name the same file";
}

std::string replacedLine(const Line& line, const std::vector<std::string>& argv,
                         const FileSlot& out, const FileSlot& in) {
  return sameFileLine(line, argv, out.at, in.at) + "; " + gyrant::fileKindName(out.kind) +
         " written there would replace the " + withoutArticle(gyrant::fileKindName(in.kind)) +
         " read\n";
}

std::string misnamedLine(const Line& line, const FileSlot& out, const std::string& name,
                         const std::string& extension) {
  const std::string word = line.command->word;
  return "gyrant " + word + ": argument " + std::to_string(out.at - 1) + " (" + out.param->name +
         ") '" + name + "' ends in ." + extension + ", which names " +
         gyrant::extensionMeaning(extension) + ", but " + word + " writes " +
         gyrant::writtenAs(out.kind) + " there\n";
}

// A refused line to run as a program: its arguments and the refusal.
struct Refused {
  std::vector<std::string> argv;
  std::string refusal;  // the whole of standard error, or a part of it
  bool whole = true;
};

// Real files for the inputs of a line: a closed mesh, a curve set, an image,
// a few floats or a line of text, each file's bytes its own.
void writeInputs(const TempDir& dir, const Line& line) {
  for (const FileSlot& f : line.files) {
    if (f.param->kind != ArgKind::InputFile) continue;
    const std::string& name = line.argv[static_cast<std::size_t>(f.at)];
    switch (f.kind) {
      case FileKind::Mesh:
      case FileKind::WarpField:
        clitest::writeText(dir, name, std::string(clitest::kTetra) + "# " + name + "\n");
        break;
      case FileKind::CurveSet:
        clitest::writeCurve(dir, name, {{0, 0, 0}, {1, 0, 0}, {1, 1, static_cast<double>(f.at)}});
        break;
      case FileKind::Image:
        clitest::writeImage(dir, name.substr(0, name.size() - 3) + "img", {3, 3, 3},
                            {1.0f, 1.0f, 1.0f},
                            [&f](long i, long, long) { return static_cast<double>(i + f.at); });
        break;
      default:
        if (isArray(f.kind))
          clitest::writeFloats(dir, name, std::vector<float>(4, static_cast<float>(f.at)));
        else
          clitest::writeText(dir, name, "1 0 0 " + std::to_string(f.at) + "\n");
    }
  }
}

// Every file of the folder and its bytes.
std::vector<std::pair<std::string, std::string>> folderState(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> state;
  for (const std::string& name : clitest::entries(dir))
    state.emplace_back(name, clitest::readText(dir, name));
  return state;
}

TEST(OutputKindSlips, EveryWordRefusesAnOutputThatWouldCostAFile) {
  int replaced = 0, misnamed = 0, pairs = 0, inPlace = 0;
  std::size_t writers = 0;
  std::vector<std::pair<Line, Refused>> programRuns;
  for (const CommandSpec& c : gyrant::commandTable()) {
    const std::vector<Line> lines = linesOf(c);
    ASSERT_FALSE(lines.empty()) << c.word << ": no line fits its declaration";
    bool hasRun = false;
    const bool writes =
        std::any_of(lines.front().files.begin(), lines.front().files.end(),
                    [](const FileSlot& f) { return f.param->kind == ArgKind::OutputFile; });
    writers += writes ? 1 : 0;
    for (const Line& line : lines) {
      SCOPED_TRACE(clitest::join(line.argv));
      ASSERT_EQ(slipOf(line, line.argv), "");
      for (const FileSlot& out : line.files) {
        if (out.param->kind != ArgKind::OutputFile) continue;
        for (const FileSlot& in : line.files) {
          if (in.param->kind != ArgKind::InputFile) continue;
          const std::string& path = line.argv[static_cast<std::size_t>(in.at)];
          if (sameKind(in.kind, out.kind)) {
            // An update in place: let through, unless the name the input
            // has is not one the output may have.
            const std::string extension = gyrant::knownExtension(path);
            const std::vector<std::string> argv = with(line, out.at, path);
            const bool named = extension.empty() || namedAsWritten(out.kind, extension);
            EXPECT_EQ(slipOf(line, argv),
                      named ? std::string() : misnamedLine(line, out, path, extension));
            ++inPlace;
            continue;
          }
          for (const std::string& spelling : {path, "./" + path}) {
            const std::vector<std::string> argv = with(line, out.at, spelling);
            const std::string refusal = replacedLine(line, argv, out, in);
            EXPECT_EQ(slipOf(line, argv), refusal);
            if (!hasRun) programRuns.push_back({line, {argv, refusal}});
            hasRun = true;
            ++replaced;
          }
        }
        // An image's other names are refused as names that cannot be
        // written (ImageOutputCommandsTest).
        if (out.kind == FileKind::Image) continue;
        for (const std::string& extension : kKnownExtensions) {
          if (namedAsWritten(out.kind, extension)) continue;
          const std::string name = "x" + std::to_string(out.at) + "." + extension;
          const std::vector<std::string> argv = with(line, out.at, name);
          const std::string refusal = misnamedLine(line, out, name, extension);
          EXPECT_EQ(slipOf(line, argv), refusal);
          if (!hasRun) programRuns.push_back({line, {argv, refusal}});
          hasRun = true;
          ++misnamed;
        }
      }
      // Two image outputs named as one pair, however the name is written.
      for (const FileSlot& a : line.files) {
        for (const FileSlot& b : line.files) {
          if (a.at >= b.at || a.kind != FileKind::Image || b.kind != FileKind::Image ||
              a.param->kind != ArgKind::OutputFile || b.param->kind != ArgKind::OutputFile)
            continue;
          for (const char* other : {"f.img", "f.hdr", "f.HDR", "./f.IMG"}) {
            std::vector<std::string> argv = with(line, a.at, "f");
            argv[static_cast<std::size_t>(b.at)] = other;
            EXPECT_EQ(slipOf(line, argv),
                      sameFileLine(line, argv, a.at, b.at) + "; one result would be lost\n")
                << other;
            ++pairs;
          }
        }
      }
      // A word whose only outputs are images: one named as a mesh.
      for (const FileSlot& out : line.files) {
        if (hasRun || out.param->kind != ArgKind::OutputFile) continue;
        const std::vector<std::string> argv = with(line, out.at, "x.m");
        programRuns.push_back(
            {line,
             {argv, "(" + std::string(out.param->name) + ") 'x.m' cannot be written: ", false}});
        hasRun = true;
      }
    }
  }
  // Every kind of slip was tried, many times.
  EXPECT_GT(replaced, 1000);
  EXPECT_GT(misnamed, 2000);
  EXPECT_GT(pairs, 20);
  EXPECT_GT(inPlace, 200);

  // As a program: refused before any work, its inputs as they were.
  const gyrant_test::MessageSweep sweep;
  for (const auto& [line, run] : programRuns) {
    SCOPED_TRACE(clitest::join(run.argv));
    TempDir dir;
    writeInputs(dir, line);
    const auto before = folderState(dir);
    const RunResult r = gyrant_test::runProgram(GYRANT_BIN, run.argv, dir.path(), 30);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    if (run.whole)
      EXPECT_EQ(r.err, run.refusal);
    else
      EXPECT_NE(r.err.find(run.refusal), std::string::npos) << r.err;
    EXPECT_EQ(folderState(dir), before);
  }
  // One run for each word that writes a file.
  EXPECT_EQ(programRuns.size(), writers);
}

// The inputs of the in-place runs below, small enough that each run takes
// milliseconds.
void writeUpdateInputs(const TempDir& dir) {
  clitest::writeText(dir, "t.m", clitest::kTetra);
  clitest::writeText(dir, "t2.m", clitest::cubeText());
  // .m text under a BYU name (as the words write it), and a BYU file.
  clitest::writeText(dir, "t.byu", clitest::kTetra);
  clitest::writeText(dir, "b.byu",
                     "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n"
                     "2 3 -4\n");
  clitest::writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0.5}, {3, 2, 1}});
  clitest::writeCurve(dir, "c2.ucf", {{0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0.5}, {3, 3, 1}});
  clitest::writeText(dir, "mat.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n1 2 3 1\n");
  clitest::writeText(dir, "ang.txt", "0.1 0.2 0.3\n");
  clitest::writeFloats(dir, "a.raw", {0.5f, 1.5f, -2.0f, 3.0f});
  clitest::writeFloats(dir, "b.raw", {1.0f, 2.0f, 3.0f, 4.0f});
  // Grid values of bandwidth 4, a GOF, an offset map and a profile.
  std::vector<float> grid(64), gof(8), offsets(8, 0.0f), profile(8);
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i % 7);
  for (std::size_t i = 0; i < gof.size(); ++i) {
    gof[i] = static_cast<float>(i) / 7.0f;
    offsets[i] = 0.01f * static_cast<float>(i % 3);
    profile[i] = 1.0f + 0.1f * static_cast<float>(i);
  }
  clitest::writeFloats(dir, "g.raw", grid);
  clitest::writeFloats(dir, "gof.raw", gof);
  clitest::writeFloats(dir, "off.raw", offsets);
  clitest::writeFloats(dir, "prof.raw", profile);
  clitest::writeText(dir, "list.txt", "g.raw\n");
  // Metric tensors (E, F, G) on the closed grid of bandwidth 4.
  std::vector<float> metric1, metric2;
  for (int i = 0; i < 66; ++i) {
    metric1.insert(metric1.end(), {1.0f, 0.0f, 1.0f});
    metric2.insert(metric2.end(), {2.0f, 0.1f, 1.5f});
  }
  clitest::writeFloats(dir, "met1.raw", metric1);
  clitest::writeFloats(dir, "met2.raw", metric2);
  // A turn about z as a warp field of the closed sphere of bandwidth 4.
  clitest::writeSphere(dir, "f.m", 4, true, [](int, Tessary::Point p) {
    return Tessary::Point(-0.1 * p.y, 0.1 * p.x, 0.0);
  });
  clitest::writeText(
      dir, "a.air",
      clitest::airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1},
                         {"std.img", {3, 3, 3}, {1, 1, 1}}, {"res.img", {3, 3, 3}, {1, 1, 1}}));
  // Labels 1 in two pieces, the larger in the corner.
  clitest::writeImage(dir, "lab.img", {4, 4, 4}, {1.0f, 1.0f, 1.0f}, [](long i, long j, long k) {
    return (i < 2 && j < 2 && k < 2) || (i == 3 && j == 3 && k == 3) ? 1.0 : 0.0;
  });
}

// The files an output name stands for: both of an image's.
std::vector<std::string> filesNamed(const std::string& name) {
  if (gyrant::knownExtension(name) != "hdr") return {name};
  const std::string stem = name.substr(0, name.size() - 3);
  return {stem + "hdr", stem + "img"};
}

TEST(OutputKindSlips, AnUpdateInPlaceGivesWhatTheOutOfPlaceRunGives) {
  struct Update {
    std::vector<std::string> line;  // OUT stands for the output
    std::string input;              // the input the output replaces
  };
  const std::vector<Update> updates = {
      // Meshes, the output in every place a mesh output stands.
      {{"-flipvertexorder", "t.m", "OUT"}, "t.m"},
      {{"-readtest", "t.m", "OUT"}, "t.m"},
      {{"-subdivision", "t.m", "OUT", "1"}, "t.m"},
      {{"-transform", "t.m", "mat.txt", "OUT"}, "t.m"},
      {{"-rotate", "t.m", "ang.txt", "OUT"}, "t.m"},
      {{"-rotate", "t.m", "0.1", "0.2", "0.3", "OUT"}, "t.m"},
      {{"-set_scalar_attribute", "t.m", "a.raw", "key", "OUT"}, "t.m"},
      {{"-equalizearea", "t.m", "t2.m", "OUT"}, "t2.m"},
      {{"-average", "t.m", "t.m", "OUT"}, "t.m"},
      {{"-reflect_x", "t.m", "OUT"}, "t.m"},
      // A mesh as BYU over .m text under a BYU name (the reverse, .m text
      // over a BYU file, is refused: OutputContent below).
      {{"-mesh2byu", "t.byu", "OUT"}, "t.byu"},
      // Curve sets.
      {{"-reflect_x", "c.ucf", "OUT"}, "c.ucf"},
      {{"-reverse_ucf", "c.ucf", "OUT"}, "c.ucf"},
      {{"-transform_ucf", "c.ucf", "mat.txt", "OUT"}, "c.ucf"},
      {{"-resample_ucf", "c.ucf", "8", "OUT"}, "c.ucf"},
      {{"-smooth_ucf", "c.ucf", "0.1", "2", "OUT"}, "c.ucf"},
      {{"-combine_curves", "c.ucf", "c2.ucf", "OUT"}, "c2.ucf"},
      {{"-average_ucf", "c.ucf", "c2.ucf", "OUT"}, "c.ucf"},
      // Arrays of each kind.
      {{"-trim_attribute", "a.raw", "0", "1", "OUT"}, "a.raw"},
      {{"-combine_raw", "4", "a.raw", "b.raw", "OUT"}, "b.raw"},
      {{"-laplacian_smooth_attribute", "t.m", "a.raw", "OUT", "3"}, "a.raw"},
      {{"-adjust_GOF", "off.raw", "gof.raw", "OUT"}, "gof.raw"},
      {{"-adjust_THK", "off.raw", "prof.raw", "OUT"}, "prof.raw"},
      {{"-gausssmooth_attribute2", "4", "g.raw", "0.1", "OUT"}, "g.raw"},
      {{"-rotate_attribute", "4", "g.raw", "ang.txt", "OUT"}, "g.raw"},
      {{"-average_metric", "met1.raw", "met2.raw", "OUT"}, "met2.raw"},
      // A list, an AIR record, an image and a warp field.
      {{"-reset_poles_list", "4", "list.txt", "OUT"}, "list.txt"},
      {{"-air_l2s", "a.air", "OUT"}, "a.air"},
      {{"-air_s2l", "a.air", "OUT"}, "a.air"},
      {{"-keep_biggest_piece_mask", "lab.hdr", "1", "OUT"}, "lab.hdr"},
      {{"-invert_sphere_warp_arcsin", "4", "f.m", "OUT"}, "f.m"},
  };
  // The subject is what the runs write, not how the bodies treat memory.
  const gyrant_test::MessageSweep sweep;
  TempDir inputs;
  writeUpdateInputs(inputs);
  for (const Update& u : updates) {
    SCOPED_TRACE(clitest::join(u.line));
    const auto at = std::find(u.line.begin(), u.line.end(), "OUT") - u.line.begin();
    // The output and the input it replaces are of one kind.
    {
      std::vector<std::string> argv = u.line;
      argv[static_cast<std::size_t>(at)] = u.input;
      argv.insert(argv.begin(), "gyrant");
      Argv a(argv);
      gyrant::Args args(a.argc(), a.argv());
      args.setCommand(
          *std::find_if(gyrant::commandTable().begin(), gyrant::commandTable().end(),
                        [&u](const CommandSpec& c) { return u.line.front() == c.word; }));
      args.place();
      const int input =
          static_cast<int>(std::find(argv.begin() + 2, argv.end(), u.input) - argv.begin());
      ASSERT_NE(args.declared(input), nullptr);
      ASSERT_NE(args.declared(static_cast<int>(at) + 1), nullptr);
      EXPECT_EQ(args.declared(input)->kind, ArgKind::InputFile);
      EXPECT_EQ(args.declared(static_cast<int>(at) + 1)->kind, ArgKind::OutputFile);
      EXPECT_TRUE(sameKind(args.fileKindAt(input), args.fileKindAt(static_cast<int>(at) + 1)));
    }
    const std::string outName = "out." + gyrant::knownExtension(u.input);
    std::vector<std::vector<std::string>> written;
    for (const std::string& output : {outName, u.input}) {
      TempDir dir;
      for (const std::string& name : clitest::entries(inputs))
        clitest::writeText(dir, name, clitest::readText(inputs, name));
      std::vector<std::string> args = u.line;
      args[static_cast<std::size_t>(at)] = output;
      const RunResult r = clitest::gyrant(dir, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      std::vector<std::string> files;
      for (const std::string& name : filesNamed(output))
        files.push_back(clitest::readText(dir, name));
      written.push_back(files);
    }
    EXPECT_FALSE(written[0].front().empty());
    EXPECT_EQ(written[0], written[1]);
  }
}

// The same file reached through a link or another spelling of its folder is
// the input; another name of a file with several names is not (the output
// replaces only the name it is given). Image outputs that name one pair are
// refused before any work, whatever the case of their extensions.
TEST(OutputKindSlips, LinksSpellingsAndImagePairsAreTheFilesTheyReach) {
  TempDir dir;
  clitest::writeText(dir, "s.m", clitest::kTetra);
  ASSERT_EQ(::mkdir(clitest::pathIn(dir, "sub").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("s.m", clitest::pathIn(dir, "l.raw").c_str()), 0);
  ASSERT_EQ(::link(clitest::pathIn(dir, "s.m").c_str(), clitest::pathIn(dir, "h.txt").c_str()), 0);
  clitest::writeText(dir, "t.txt", "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
  clitest::writeImage(dir, "ref.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f},
                      [](long i, long, long) { return static_cast<double>(i); });
  const auto before = folderState(dir);
  struct Case {
    std::vector<std::string> line;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {{"-radial_attribute", "s.m", "l.raw"},
       "gyrant -radial_attribute: argument 1 (mesh) 's.m' and argument 2 (output raw) 'l.raw' name "
       "the same file; a per-vertex array written there would replace the mesh read\n"},
      {{"-store_volume", "s.m", "sub/../s.m"},
       "gyrant -store_volume: argument 1 (mesh) 's.m' and argument 2 (output text file) "
       "'sub/../s.m' name the same file; a text of results written there would replace the mesh "
       "read\n"},
      {{"-xfm2field", "t.txt", "ref.img", "fx", "fx.img", "fz"},
       "gyrant -xfm2field: argument 3 (field x) 'fx' and argument 4 (field y) 'fx.img' name the "
       "same file; one result would be lost\n"},
      {{"-xfm2field", "t.txt", "ref.img", "fx.HDR", "fy", "fx.img"},
       "gyrant -xfm2field: argument 3 (field x) 'fx.HDR' and argument 5 (field z) 'fx.img' name "
       "the same file; one result would be lost\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(clitest::join(c.line));
    const RunResult r = clitest::gyrant(dir, c.line);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.refusal);
    EXPECT_EQ(folderState(dir), before);
  }
  // Through a hard link the output is a name of its own, which holds what
  // its file holds: a mesh there is not replaced by a text of results.
  const RunResult r = clitest::gyrant(dir, {"-store_volume", "s.m", "h.txt"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.err,
            "gyrant -store_volume: argument 2 (output text file) 'h.txt' holds a mesh in .m text; "
            "-store_volume would write a text of results there\n");
  EXPECT_EQ(folderState(dir), before);
  // Another name of an array holds raw values, which a mesh does not
  // replace; an array written there replaces that name only: the array
  // read keeps its values.
  clitest::writeFloats(dir, "v.raw", {1, 2, 3, 4});
  ASSERT_EQ(::link(clitest::pathIn(dir, "v.raw").c_str(), clitest::pathIn(dir, "hv.m").c_str()), 0);
  ASSERT_EQ(::link(clitest::pathIn(dir, "v.raw").c_str(), clitest::pathIn(dir, "hv.raw").c_str()),
            0);
  const RunResult mesh =
      clitest::gyrant(dir, {"-set_scalar_attribute", "s.m", "v.raw", "k", "hv.m"});
  EXPECT_EQ(mesh.status, 1) << mesh.out << mesh.err;
  EXPECT_EQ(mesh.err,
            "gyrant -set_scalar_attribute: argument 4 (output mesh) 'hv.m' holds raw binary values "
            "(16 bytes); -set_scalar_attribute would write a mesh there\n");
  const RunResult named = clitest::gyrant(dir, {"-trim_attribute", "v.raw", "0", "2", "hv.raw"});
  EXPECT_EQ(named.status, 0) << named.out << named.err;
  EXPECT_EQ(clitest::readFloats(dir, "v.raw"), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(clitest::readFloats(dir, "hv.m"), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(clitest::readFloats(dir, "hv.raw").size(), 4u);
}

// Each refusal names the kind the word writes: values per curve point, per
// face corner, per edge, or the two hemispheres' arrays, not per vertex.
TEST(OutputKindSlips, EachRefusalNamesTheKindWritten) {
  struct Case {
    std::vector<std::string> line;
    int at;  // the output named as an image
    const char* name;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {{"-ucf2raw", "c.ucf", "o.hdr"}, 2, "output raw file", "a per-point array"},
      {{"-store_disp_ucf", "c.ucf", "c.ucf", "o.hdr"}, 3, "output raw file", "a per-point array"},
      {{"-store_disp_ucf2", "c.ucf", "c.ucf", "o.hdr"}, 3, "output raw file", "a per-point array"},
      {{"-store_disp_ucf3", "c.ucf", "c.ucf", "o.hdr", "y.raw", "z.raw"},
       3,
       "x raw file",
       "a per-point array"},
      {{"-store_metric_distortion", "a.m", "b.m", "o.hdr", "e.raw", "v.raw", "d.raw"},
       3,
       "corner distortion raw",
       "a per-corner array"},
      {{"-store_metric_distortion", "a.m", "b.m", "c.raw", "o.hdr", "v.raw", "d.raw"},
       4,
       "edge-length distortion raw",
       "a per-edge array"},
      {{"-CC_test_kernel_multiply", "k.raw", "v.raw", "o.hdr"},
       3,
       "output raw file",
       "a pair of hemisphere arrays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(clitest::join(c.line));
    std::vector<std::string> argv = c.line;
    argv.insert(argv.begin(), "gyrant");
    Argv a(argv);
    gyrant::Args args(a.argc(), a.argv());
    args.setCommand(*std::find_if(gyrant::commandTable().begin(), gyrant::commandTable().end(),
                                  [&c](const CommandSpec& w) { return c.line.front() == w.word; }));
    args.place();
    EXPECT_EQ(args.fileSlip(), "gyrant " + c.line.front() + ": argument " + std::to_string(c.at) +
                                   " (" + c.name +
                                   ") 'o.hdr' ends in .hdr, which names an "
                                   "Analyze image, but " +
                                   c.line.front() + " writes " + c.kind + " there\n");
  }
}

// On the regular sphere itself a per-vertex array of the map is a grid
// array: the words that turn one into the other update a file in place as
// the run to another name does. A map of the grid's counts that is not the
// grid (turned) keeps the two kinds apart.
TEST(OutputKindSlips, OnTheGridItselfAVertexArrayIsAGridArray) {
  TempDir inputs;
  clitest::writeSphere(inputs, "grid.m", 4, true);
  clitest::writeSphere(inputs, "turned.m", 4, true, [](int, Tessary::Point p) {
    return Tessary::Point(0.8 * p.x - 0.6 * p.y, 0.6 * p.x + 0.8 * p.y, p.z);
  });
  std::vector<float> values(66);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(std::cos(0.3 * static_cast<double>(i)));
  clitest::writeFloats(inputs, "g.raw", values);
  const std::vector<std::vector<std::string>> lines = {
      {"-gausssmooth_attribute", "4", "MAP", "g.raw", "0.1", "OUT"},
      {"-attribute_interp", "4", "g.raw", "MAP", "OUT"},
  };
  const gyrant_test::MessageSweep sweep;
  for (const std::vector<std::string>& line : lines) {
    std::vector<std::string> written;
    for (const std::string& output : {std::string("out.raw"), std::string("g.raw")}) {
      SCOPED_TRACE(clitest::join(line) + " " + output);
      TempDir dir;
      for (const std::string& name : clitest::entries(inputs))
        clitest::writeText(dir, name, clitest::readText(inputs, name));
      std::vector<std::string> args = line;
      std::replace(args.begin(), args.end(), std::string("MAP"), std::string("grid.m"));
      std::replace(args.begin(), args.end(), std::string("OUT"), output);
      const RunResult r = clitest::gyrant(dir, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      written.push_back(clitest::readText(dir, output));
      // The turned map: the array read is not the grid's, and stays.
      std::replace(args.begin(), args.end(), std::string("grid.m"), std::string("turned.m"));
      if (output == "g.raw") {
        const RunResult turned = clitest::gyrant(dir, args);
        EXPECT_EQ(turned.status, 1);
        EXPECT_NE(turned.err.find("name the same file"), std::string::npos) << turned.err;
      }
    }
    ASSERT_EQ(written.size(), 2u);
    EXPECT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
  }
}

// An existing output is refused before any work when it does not read as
// what the word writes there, naming both; a file of the kind written is
// replaced as before. Files a word reads without an argument naming them
// (an AIR record's standard image), and image pairs reached through links,
// are kept whole the same way.
TEST(OutputContent, AFileOfAnotherKindIsNotReplaced) {
  const std::string tetra = clitest::kTetra;
  const std::string matrix = "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  const std::string byu =
      "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n"
      "2 3 -4\n";
  const auto inputs = [&](const TempDir& dir) {
    clitest::writeText(dir, "s.m", tetra);
    clitest::writeText(dir, "t.txt", matrix);
    clitest::writeText(dir, "mesh.txt", tetra);
    clitest::writeText(dir, "b.byu", byu);
    clitest::writeText(dir, "old.byu", byu);
    clitest::writeText(dir, "list.txt", "a.raw\nsub/b.raw\n");
    clitest::writeCurve(dir, "c.ucf", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    clitest::writeCurve(dir, "curve.txt", {{0, 0, 0}, {1, 0, 0}});
    clitest::writeFloats(dir, "a.raw", {0.5f, 1.5f, 2.5f, 3.5f});
    clitest::writeFloats(dir, "values", {0.5f, 1.5f, 2.5f, 3.5f});
    clitest::writeImage(dir, "img.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f},
                        [](long i, long, long) { return static_cast<double>(i); });
    clitest::writeText(dir, "hdr.bin", clitest::readText(dir, "img.hdr"));
  };
  struct Case {
    std::vector<std::string> line;
    std::string refusal;  // "" when the run may write there
  };
  const std::vector<Case> cases = {
      {{"-spheremap", "s.m", "t.txt"},
       "gyrant -spheremap: argument 2 (output mesh) 't.txt' holds a 4×4 matrix; -spheremap would "
       "write a mesh there\n"},
      {{"-store_area", "s.m", "mesh.txt"},
       "gyrant -store_area: argument 2 (output text file) 'mesh.txt' holds a mesh in .m text; "
       "-store_area would write a text of results there\n"},
      {{"-trim_attribute", "a.raw", "0", "1", "curve.txt"},
       "gyrant -trim_attribute: argument 4 (output raw) 'curve.txt' holds a UCF curve set; "
       "-trim_attribute would write a per-vertex array there\n"},
      {{"-reverse_ucf", "c.ucf", "list.txt"},
       "gyrant -reverse_ucf: argument 2 (output curve file) 'list.txt' holds a list of files; "
       "-reverse_ucf would write a curve set there\n"},
      {{"-readtest", "s.m", "hdr.bin"},
       "gyrant -readtest: argument 2 (output mesh) 'hdr.bin' holds an Analyze image header; "
       "-readtest would write a mesh there\n"},
      // .m text over a BYU surface, which its readers would then refuse.
      {{"-byu2mesh", "b.byu", "b.byu"},
       "gyrant -byu2mesh: argument 2 (output mesh) 'b.byu' holds a BYU mesh; -byu2mesh would "
       "write a mesh as .m text there\n"},
      {{"-readtest", "s.m", "old.byu"},
       "gyrant -readtest: argument 2 (output mesh) 'old.byu' holds a BYU mesh; -readtest would "
       "write a mesh as .m text there\n"},
      // Raw values are no text of results.
      {{"-store_area", "s.m", "values"},
       "gyrant -store_area: argument 2 (output text file) 'values' holds raw binary values (16 "
       "bytes); -store_area would write a text of results there\n"},
      // Files of the kind written are replaced.
      {{"-mass_center_translation", "s.m", "t.txt"}, ""},
      {{"-mesh2byu", "s.m", "old.byu"}, ""},
      {{"-readtest", "s.m", "mesh.txt"}, ""},
      {{"-store_att_rad", "s.m", "values"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(clitest::join(c.line));
    TempDir dir;
    inputs(dir);
    const auto before = folderState(dir);
    const RunResult r = clitest::gyrant(dir, c.line);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.refusal);
    EXPECT_EQ(folderState(dir), before);
  }
}

// A file of each kind the programs write or read, as its writer writes it,
// and the kinds of output that it reads as.
struct Held {
  const char* name;
  std::string bytes;
  std::string what;  // as a refusal names it
  std::vector<FileKind> readsAs;
  bool surface = false;  // a refusal then names the format written
};

std::string floatBytes(const std::vector<float>& values) {
  std::string b(values.size() * sizeof(float), '\0');
  std::memcpy(&b[0], values.data(), b.size());
  return b;
}

std::vector<Held> heldFiles() {
  const std::vector<FileKind> arrays = {
      FileKind::VertexArray,   FileKind::PointArray,     FileKind::CornerArray, FileKind::EdgeArray,
      FileKind::GridArray,     FileKind::HemispherePair, FileKind::Profile,     FileKind::OffsetMap,
      FileKind::MetricTensors, FileKind::SparseMatrix,   FileKind::Eigenvalues, FileKind::Weights};
  std::vector<FileKind> arraysAndKernel = arrays;
  arraysAndKernel.push_back(FileKind::Kernel);
  const std::vector<FileKind> surfaces = {FileKind::Mesh, FileKind::WarpField, FileKind::ByuMesh,
                                          FileKind::PolygonObject};
  std::string header(348, '\0');
  const std::int32_t size = 348;
  const std::int16_t dims[4] = {3, 3, 3, 3};
  std::memcpy(&header[0], &size, 4);
  std::memcpy(&header[40], dims, sizeof dims);
  return {
      {".m text", clitest::kTetra, "a mesh in .m text", surfaces, true},
      {"mesh of no vertex", "# QELVA 1.0\n", "a mesh in .m text", surfaces, true},
      {"PLY", "ply\nformat ascii 1.0\nelement vertex 0\nelement face 0\nend_header\n", "a PLY mesh",
       surfaces, true},
      {"BYU",
       "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n1 4 -3\n2 3 -4\n",
       "a BYU mesh",
       {FileKind::ByuMesh, FileKind::PolygonObject},
       true},
      {"polygon object",
       "P 0.3 0.7 0.5 100 1 3\n0 0 0\n1 0 0\n0 1 0\n",
       "a polygon object",
       {FileKind::PolygonObject},
       true},
      {"curve set",
       clitest::ucfText({{0, 0, 0}, {1, 0, 0}}),
       "a UCF curve set",
       {FileKind::CurveSet}},
      {"image header", header, "an Analyze image header", {FileKind::Image}},
      {"AIR record",
       clitest::airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                          {"std.img", {3, 3, 3}, {1, 1, 1}}, {"res.img", {3, 3, 3}, {1, 1, 1}}),
       "an AIR record",
       {FileKind::AirRecord}},
      {"array", floatBytes({0.5f, 1.5f, 2.5f, 3.5f}), "raw binary values (16 bytes)", arrays},
      {"array from -2", floatBytes({-2, 4, 0, 1}), "raw binary values (16 bytes)", arrays},
      {"binary kernel", floatBytes({1, 2, 0.5f, 2, 3, 0.25f}), "raw binary values (24 bytes)",
       arraysAndKernel},
      {"odd bytes",
       floatBytes({0.5f, 1.5f}) + std::string("\0\x01", 2),
       "binary data (10 bytes, not a whole number of 4-byte values)",
       {}},
      {"matrix",
       "1.000000 0.000000 0.000000 0.000000 \n0.000000 1.000000 0.000000 0.000000 \n"
       "0.000000 0.000000 1.000000 0.000000 \n0.000000 0.000000 0.000000 1.000000 \n",
       "a 4×4 matrix",
       {FileKind::Matrix}},
      {"3×4 rows", "1 0 0 0\n0 1 0 0\n0 0 1 0\n", "a text of 3 lines of 4 whole numbers", {}},
      {"Euler angles",
       "0.100000 0.200000 0.300000\n",
       "a text of 3 numbers on one line",
       {FileKind::EulerAngles, FileKind::PointList}},
      {"two measures",
       "7329.000000\t0.250000\n",
       "a text of 2 numbers on one line",
       {FileKind::Report}},
      {"a measure",
       "2776.200000\n",
       "a text of one number",
       {FileKind::NumberList, FileKind::Report}},
      {"p-values", "0.01\n0.5\n0.003\n", "a text of 3 numbers, one a line", {FileKind::NumberList}},
      {"vertex ids",
       "1\n2\n3\n",
       "a text of 3 whole numbers, one a line",
       {FileKind::NumberList, FileKind::VertexList}},
      {"landmarks",
       "12 2.500000\n40 4.000000\n",
       "a text of 2 lines of 2 numbers",
       {FileKind::LandmarkList}},
      {"points",
       "0.500000 0.000000 1.000000\n1.000000 2.000000 0.250000\n",
       "a text of 2 lines of 3 numbers",
       {FileKind::PointList}},
      {"text kernel",
       "1 2 0.500000\n2 3 0.250000\n",
       "a text of 2 lines of 3 numbers",
       {FileKind::Kernel, FileKind::PointList}},
      {"ends",
       "0.500000 0.000000 0.000000 1.000000\n1.000000 1.000000 1.500000 1.000000\n",
       "a text of 2 lines of 4 numbers",
       {FileKind::EndsFile}},
      {"list of files", "a.raw\nsub/b_poles.raw\n", "a list of files", {FileKind::FileList}},
      {"invariants", "s(0) = 1.5\ns(1) = 0.25\n", "text", {FileKind::Report}},
      {"matches",
       "1.0 2.0 3.0\t4.0 5.0 6.0\n1.5 2.5 3.5\t4.5 5.5 6.5\n",
       "a text of 2 lines of 6 numbers",
       {FileKind::Report}},
      // Files of their own formats users keep: no output replaces them.
      {"script", "#!/bin/sh\ngyrant -store_area t.m 1.txt\n", "a script", {}},
      {"JSON", "{\"bw\": 16}\n", "a JSON file", {}},
      {"PNG",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(16, '\0'),
       "a PNG image",
       {}},
      {"NumPy", std::string("\x93NUMPY\x01\x00", 8) + "{'descr': '<f4'}", "a NumPy .npy file", {}},
      {"gzip",
       std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xab\x01", 12),
       "compressed data (gzip)",
       {}},
      {"UTF-16",
       std::string("\xff\xfe"
                   "1\0\n\0"
                   "2\0\n\0",
                   10),
       "a text file of numbers in UTF-16",
       {}},
  };
}

bool readsAs(const Held& held, FileKind kind) {
  return std::find(held.readsAs.begin(), held.readsAs.end(), kind) != held.readsAs.end();
}

std::string writtenText(const Held& held, FileKind kind) {
  return held.surface ? gyrant::writtenAs(kind) : gyrant::fileKindName(kind);
}

// The working folder, for the side files' fixed names, while it lives.
class InFolder {
 public:
  explicit InFolder(const TempDir& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
  }
  ~InFolder() {
    EXPECT_EQ(::fchdir(back_), 0);
    ::close(back_);
  }

 private:
  int back_;
};

// What outputsOver met.
struct Tally {
  int replaced = 0, refused = 0, sideFiles = 0;
  std::vector<FileKind> kinds;
};

// Every declared output of every word, and every side file of fixed name,
// over each file of `held`, written into the working folder `dir` as h<i>
// and h<i>.hdr: replaced where the file reads as the kind written there,
// else refused before any work naming what the file holds and what would be
// written; an empty file reads as every kind.
Tally outputsOver(const TempDir& dir, const std::vector<Held>& held) {
  for (std::size_t i = 0; i < held.size(); ++i) {
    clitest::writeText(dir, "h" + std::to_string(i), held[i].bytes);
    clitest::writeText(dir, "h" + std::to_string(i) + ".hdr", held[i].bytes);
  }
  clitest::writeText(dir, "empty", "");
  Tally tally;
  for (const CommandSpec& c : gyrant::commandTable()) {
    for (const Line& line : linesOf(c)) {
      SCOPED_TRACE(clitest::join(line.argv));
      for (const FileSlot& out : line.files) {
        if (out.param->kind != ArgKind::OutputFile) continue;
        tally.kinds.push_back(out.kind);
        for (std::size_t i = 0; i < held.size(); ++i) {
          const std::string path = "h" + std::to_string(i);
          const std::vector<std::string> argv = with(line, out.at, path);
          Argv a(argv);
          gyrant::Args args(a.argc(), a.argv());
          args.setCommand(c);
          args.place();
          EXPECT_EQ(args.fileSlip(), "");
          const bool image = out.kind == FileKind::Image;
          const std::string expected =
              readsAs(held[i], out.kind)
                  ? ""
                  : "gyrant " + std::string(c.word) + ": argument " + std::to_string(out.at - 1) +
                        " (" + out.param->name + ") '" + path + "'" +
                        (image ? " (" + path + ".hdr)" : "") + " holds " + held[i].what + "; " +
                        c.word + " would write " + writtenText(held[i], out.kind) + " there\n";
          EXPECT_EQ(args.contentSlip(), expected) << held[i].name;
          ++(expected.empty() ? tally.replaced : tally.refused);
        }
        const std::vector<std::string> argv = with(line, out.at, "empty");
        Argv a(argv);
        gyrant::Args args(a.argc(), a.argv());
        args.setCommand(c);
        args.place();
        EXPECT_EQ(args.contentSlip(), "");
      }
      if (!c.signature.sideFiles) continue;
      Argv a(line.argv);
      gyrant::Args args(a.argc(), a.argv());
      args.setCommand(c);
      args.place();
      for (const gyrant::SideFile& side : c.signature.sideFiles(args)) {
        ++tally.sideFiles;
        for (const Held& h : held) {
          clitest::writeText(dir, side.name, h.bytes);
          const std::string expected =
              readsAs(h, side.kind) ? ""
                                    : "gyrant " + std::string(c.word) + ": it writes " + side.name +
                                          ", which holds " + h.what + "; " + c.word +
                                          " would write " + writtenText(h, side.kind) + " there\n";
          EXPECT_EQ(args.sideFileSlip(), expected) << h.name;
          ::unlink(clitest::pathIn(dir, side.name).c_str());
        }
      }
    }
  }
  return tally;
}

TEST(OutputContent, EveryOutputReplacesOnlyAFileThatReadsAsItsKind) {
  TempDir dir;
  InFolder in(dir);
  const Tally tally = outputsOver(dir, heldFiles());
  // Every kind of output is met, and each is refused over some file.
  for (const FileKind k :
       {FileKind::Mesh, FileKind::ByuMesh, FileKind::PolygonObject, FileKind::CurveSet,
        FileKind::WarpField, FileKind::Image, FileKind::VertexArray, FileKind::Kernel,
        FileKind::Matrix, FileKind::EulerAngles, FileKind::AirRecord, FileKind::FileList,
        FileKind::NumberList, FileKind::VertexList, FileKind::LandmarkList, FileKind::PointList,
        FileKind::EndsFile, FileKind::Report})
    EXPECT_NE(std::find(tally.kinds.begin(), tally.kinds.end(), k), tally.kinds.end())
        << gyrant::fileKindName(k);
  EXPECT_GT(tally.sideFiles, 10);
  EXPECT_GT(tally.replaced, 300);
  EXPECT_GT(tally.refused, 3000);
}

// Files of the text kinds as their readers take them though no writer here
// writes them so (tabs between fields, "\r\n" line ends, Latin-1 bytes in
// comments and notes, lists naming files with blanks or with names that
// begin as another format does), and placeholders of a few blanks and line
// ends or a zero byte, which hold nothing.
std::vector<Held> heldAsReadersTakeThem() {
  const std::vector<FileKind> surfaces = {FileKind::Mesh, FileKind::WarpField, FileKind::ByuMesh,
                                          FileKind::PolygonObject};
  std::string tabs = clitest::kTetra;
  for (char& c : tabs) c = c == ' ' ? '\t' : c;
  std::vector<FileKind> every;
  for (int k = static_cast<int>(FileKind::Mesh); k <= static_cast<int>(FileKind::Report); ++k)
    every.push_back(static_cast<FileKind>(k));
  return {
      {".m with tabs", tabs, "a mesh in .m text", surfaces, true},
      {"mesh of no vertex, CRLF", "# QELVA 1.0\r\n", "a mesh in .m text", surfaces, true},
      {".m, Latin-1 comment", "# cr\xe9\xe9\n" + std::string(clitest::kTetra), "a mesh in .m text",
       surfaces, true},
      {"curve set, Latin-1 comment",
       "# r\xe9gion\n" + clitest::ucfText({{0, 0, 0}, {1, 0, 0}}),
       "a UCF curve set",
       {FileKind::CurveSet}},
      {"Latin-1 note", "Cr\xe9\xe9 le 3 mai\nc\xf4t\xe9 gauche\n", "text", {FileKind::Report}},
      {"landmarks, Latin-1 comment",
       "# rep\xe8res\n12 2.500000\n40 4.000000\n",
       "a text of 2 lines of 2 numbers",
       {FileKind::LandmarkList}},
      {"names with blanks",
       "My Data/s.raw\nMy Data/t.raw\n",
       "a list of files",
       {FileKind::FileList}},
      {"names like formats", "Vertex 1.raw\n{a}.raw\n", "a list of files", {FileKind::FileList}},
      {"a line end", "\n", "", every},
      {"blanks and line ends", " \r\n\t\n", "", every},
      {"a zero byte", std::string(1, '\0'), "", every},
  };
}

// A file its kind's readers read is replaced by every output of that kind,
// and by no output of another, whatever its separators, line ends, bytes
// outside ASCII or listed names; a placeholder by every output.
TEST(OutputContent, EveryOutputReplacesAFileItsKindsReadersRead) {
  TempDir dir;
  InFolder in(dir);
  ASSERT_EQ(::mkdir(clitest::pathIn(dir, "My Data").c_str(), 0755), 0);
  for (const char* listed : {"My Data/s.raw", "My Data/t.raw", "Vertex 1.raw", "{a}.raw"})
    clitest::writeFloats(dir, listed, {0.5f, 1.5f});
  const Tally tally = outputsOver(dir, heldAsReadersTakeThem());
  EXPECT_GT(tally.sideFiles, 10);
  EXPECT_GT(tally.replaced, 1000);
  EXPECT_GT(tally.refused, 1000);
}

// Every word that writes side files of fixed name refuses, before any work,
// an output named as one of them (as typed, spelled through "./", or a
// link to it), as two outputs naming one file are: one of the two results
// would be lost. Each such word then runs once as a program on such a line:
// status 1, the refusal on standard error, nothing made.
TEST(OutputKindSlips, AnOutputNamedAsASideFileIsRefused) {
  TempDir dir;
  int words = 0, refusals = 0;
  std::vector<std::pair<std::vector<std::string>, std::string>> programRuns;
  {
    InFolder in(dir);
    for (const CommandSpec& c : gyrant::commandTable()) {
      if (!c.signature.sideFiles) continue;
      ++words;
      for (const Line& line : linesOf(c)) {
        SCOPED_TRACE(clitest::join(line.argv));
        Argv a(line.argv);
        gyrant::Args args(a.argc(), a.argv());
        args.setCommand(c);
        args.place();
        for (const gyrant::SideFile& side : c.signature.sideFiles(args)) {
          // The last run's side file, and a link to it.
          clitest::writeText(dir, side.name, "");
          ASSERT_EQ(::symlink(side.name.c_str(), "link"), 0);
          for (const FileSlot& out : line.files) {
            if (out.param->kind != ArgKind::OutputFile) continue;
            for (const std::string& spelling : {side.name, "./" + side.name, std::string("link")}) {
              const std::vector<std::string> argv = with(line, out.at, spelling);
              const std::string refusal = "gyrant " + std::string(c.word) + ": argument " +
                                          std::to_string(out.at - 1) + " (" + out.param->name +
                                          ") '" + spelling + "' and its side file " + side.name +
                                          " name the same file; one result would be lost\n";
              EXPECT_EQ(slipOf(line, argv), refusal);
              ++refusals;
              if (spelling == side.name &&
                  (programRuns.empty() || programRuns.back().first[1] != c.word))
                programRuns.push_back({argv, refusal});
            }
          }
          ::unlink("link");
          ::unlink(side.name.c_str());
        }
      }
    }
  }
  EXPECT_GE(words, 15);
  EXPECT_GT(refusals, 40);
  EXPECT_GE(programRuns.size(), 12u);
  for (const auto& [argv, refusal] : programRuns) {
    SCOPED_TRACE(clitest::join(argv));
    TempDir run;
    const RunResult r = gyrant_test::runProgram(GYRANT_BIN, argv, run.path(), 30);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refusal);
    EXPECT_TRUE(clitest::entries(run).empty());
  }
}

// An image output whose header is a link to another pair's header would be
// written half through the link and half beside it: refused, naming the
// link. Both names linked to one pair are that pair, updated in place.
TEST(OutputContent, AnImagePairIsKeptTogetherThroughLinks) {
  TempDir dir;
  clitest::writeText(dir, "s.m", clitest::icosahedronText(1.5, Tessary::Point(2, 2, 2)));
  clitest::writeImage(dir, "img.img", {5, 5, 5}, {1.0f, 1.0f, 1.0f},
                      [](long, long, long) { return 0.0; });
  ASSERT_EQ(::symlink("img.hdr", clitest::pathIn(dir, "l.hdr").c_str()), 0);
  const auto before = folderState(dir);
  const RunResult split = clitest::gyrant(dir, {"-mask2", "s.m", "img.hdr", "l.hdr"});
  EXPECT_EQ(split.status, 1) << split.out << split.err;
  EXPECT_EQ(split.err,
            "gyrant -mask2: argument 3 (output mask) 'l.hdr' cannot be written: l.hdr is a link to "
            "img.hdr, but l.img does not lead to img.img: the pair would be split; name the image "
            "by img.hdr, or link both of its files\n");
  EXPECT_EQ(folderState(dir), before);
  // Both names linked: the pair the links name is written, whole.
  ASSERT_EQ(::symlink("img.img", clitest::pathIn(dir, "l.img").c_str()), 0);
  const RunResult linked = clitest::gyrant(dir, {"-mask2", "s.m", "img.hdr", "l.hdr"});
  EXPECT_EQ(linked.status, 0) << linked.out << linked.err;
  const RunResult plain = clitest::gyrant(dir, {"-mask2", "s.m", "img.hdr", "m.hdr"});
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_EQ(clitest::readText(dir, "img.img"), clitest::readText(dir, "m.img"));
  EXPECT_EQ(clitest::readText(dir, "l.img"), clitest::readText(dir, "m.img"));
}

// The standard image an AIR record names is a file the run would lose:
// a field component written over it is refused, by either of its names.
TEST(OutputContent, TheStandardImageOfAnAirRecordIsNotReplaced) {
  TempDir dir;
  clitest::writeImage(dir, "std.img", {3, 3, 3}, {1.0f, 1.0f, 1.0f},
                      [](long i, long, long) { return static_cast<double>(i); });
  clitest::writeText(
      dir, "s.air",
      clitest::airRecord({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                         {"std.img", {3, 3, 3}, {1, 1, 1}}, {"res.img", {3, 3, 3}, {1, 1, 1}}));
  const auto before = folderState(dir);
  for (const char* name : {"std.img", "std.hdr", "std"}) {
    SCOPED_TRACE(name);
    const RunResult r = clitest::gyrant(dir, {"-air2field", "s.air", name, "y.img", "z.img"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("gyrant -air2field: argument 2 (field x) '" + std::string(name) +
                         "' is the standard image s.air names; an image written there would "
                         "replace it\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(folderState(dir), before);
  }
  const RunResult ok = clitest::gyrant(dir, {"-air2field", "s.air", "x.img", "y.img", "z.img"});
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
}

// The extension is the last name's own, in either case; a folder's dots,
// a hidden file's leading dot and a longer ending are no extension.
TEST(OutputKindSlips, AnExtensionIsWhatEndsTheLastName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.m", "m"},
      {"out.M", "m"},
      {"a/b.HDR", "hdr"},
      {"x.Raw", "raw"},
      {"x.nii.gz", "nii.gz"},
      {"x.NII.GZ", "nii.gz"},
      {"out.m.txt", ""},
      {"dir.ucf/out", ""},
      {".m", ""},
      {"dir/.raw", ""},
      {"x.", ""},
      {"x.gz", ""},
      {"x.mm", ""},
      {"x.txt", ""},
      {"./x.ucf", "ucf"},
      {"../a.b/c.air", "air"},
  };
  for (const auto& [path, extension] : cases)
    EXPECT_EQ(gyrant::knownExtension(path), extension) << path;
}

}  // namespace

}  // namespace outputKindSlipsTest
