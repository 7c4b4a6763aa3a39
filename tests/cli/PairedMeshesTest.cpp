// Every word that pairs two meshes by their ids (a surface and its spherical
// map, or two meshes compared vertex by vertex) declares the pair on its row
// of the word table, and each declared pair is kept by the run, whichever
// file comes first: two meshes of other ids (a grid of bandwidth 2 against
// one of bandwidth 4, whose ids hold the first's) are refused before any
// work, naming both files and both counts, where one order used to run on
// unrelated points; so are two of the same counts whose faces differ. An open regular grid pairs
// with its closed grid on the side the word looks its ids up from, and only there. Two meshes
// of the same triangles pair whatever their faces' numbers, order and first corners, as other
// tools write them, and the run gives what it gives on two files numbered alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "core/Point.h"
#include "core/RunEnd.h"

namespace pairedMeshesTest {

namespace {

using namespace clitest;
using gyrant::CommandSpec;
using gyrant::MeshPairing;
using Tessary::OpenGrid;

// One line per declared pair: "A" stands for the pair's first mesh, "B" for
// its second (in a list, its first file).
std::vector<std::vector<std::string>> pairLines() {
  const std::vector<std::string> demons = {"4", "0.1", "m66.raw", "m66.raw", "0.002",
                                           "1", "0.5", "w.m",     "f.m",     "-metric_cost"};
  std::vector<std::vector<std::string>> lines = {
      {"-regularsample", "4", "A", "B", "o.m"},
      {"-fastsampling", "A", "o4.m", "B", "o.m"},
      {"-sample_metric_tensors", "4", "B", "A", "o.raw"},
      {"-testFundForm", "B", "A", "o4.m"},
      {"-testMetricMismatch", "4", "B", "A", "g4.m", "g4.m"},
      {"-testMetricMismatch", "4", "g4.m", "g4.m", "B", "A"},
      {"-postoc", "B", "A", "o.m"},
      {"-spheremaptest", "B", "o.m", "-init", "A"},
      {"-random_shape_warp", "B", "0", "0", "0.05", "0.01", "o.m", "A"},
      {"-store_att_disp_xyz", "A", "B", "x.raw", "y.raw", "z.raw"},
      {"-store_att_disp", "A", "B", "o.raw"},
      {"-store_att_disp2", "A", "B", "o.raw"},
      {"-store_att_disp3", "A", "B", "o.raw"},
      {"-displacement_table", "A", "t.txt", "B"},
      {"-color_displacement", "A", "B", "o.m"},
      {"-regular_disp_arrows", "4", "A", "B", "1", "1", "1", "o.m"},
      {"-print_common_lms", "A", "B", "a.txt", "b.txt"},
      {"-shapedistance", "A", "B", "d.txt"},
      {"-store_metric_distortion", "A", "B", "c.raw", "e.raw", "v.raw", "d.raw"},
      {"-average", "A", "B", "o.m"},
      {"-averagecolor", "A", "B", "B", "o.m"},
      {"-apply_sphere_warp_arcsin", "A", "B", "o.m"},
      {"-apply_sphere_warp_arcsin3", "A", "B", "o.m"},
      {"-project_landmarks", "c.ucf", "A", "B", "o.ucf"},
      {"-average_edge_weight", "lab.img", "A", "B", "o.m"},
      {"-average_edge_weight2", "lab.img", "A", "B", "o.m"},
  };
  // The NMI-weighted averages (two subjects at least): two inputs, an input
  // and a deformed copy, an input and the sphere.
  const std::vector<std::string> images(4, "lab.img");
  for (const char* word :
       {"-average_NMIweight", "-average_NMIweight2", "-average_NMI_sp", "-average_NMI_sp2"}) {
    const bool sphere = std::string(word).find("_sp") != std::string::npos;
    std::vector<std::vector<std::string>> meshes = {{"A", "B", "A", "A"}, {"A", "A", "B", "A"}};
    if (sphere) meshes.push_back({"B", "B", "B", "B"});
    for (const std::vector<std::string>& m : meshes) {
      std::vector<std::string> line = {word};
      line.insert(line.end(), images.begin(), images.end());
      line.insert(line.end(), m.begin(), m.end());
      line.push_back("o.m");
      if (sphere) line.push_back("A");
      lines.push_back(line);
    }
  }
  for (const char* word :
       {"-Demons_VSH", "-Demons_spatial", "-Demons_VSH_verb", "-Demons_spatial_verb"}) {
    for (const std::vector<std::string>& meshes :
         {std::vector<std::string>{"B", "g4.m", "A", "g4.m"},
          std::vector<std::string>{"g4.m", "B", "g4.m", "A"}}) {
      std::vector<std::string> line = {word};
      line.insert(line.end(), demons.begin(), demons.end());
      line.insert(line.end(), meshes.begin(), meshes.end());
      line.push_back("1");
      lines.push_back(line);
    }
  }
  return lines;
}

const CommandSpec& commandOf(const std::string& word) {
  for (const CommandSpec& c : gyrant::commandTable())
    if (word == c.word) return c;
  ADD_FAILURE() << word << " is no word";
  return gyrant::commandTable().front();
}

struct RunEnded {};
[[noreturn]] void throwRunEnded(int) { throw RunEnded{}; }

// A line of the table as the scan places it: where A and B stand, what the
// declaration names them, and the pair they are.
struct Placed {
  std::vector<std::string> args;
  int a = -1, b = -1;  // argv indices
  std::string nameA, nameB;
  const MeshPairing* pairing = nullptr;
};

Placed place(const std::vector<std::string>& args) {
  Placed placed;
  placed.args = args;
  const CommandSpec& c = commandOf(args[0]);
  std::vector<std::string> argv = {"gyrant"};
  argv.insert(argv.end(), args.begin(), args.end());
  Argv a(argv);
  gyrant::Args scanned(a.argc(), a.argv());
  scanned.setCommand(c);
  Tessary::setRunEndHook(throwRunEnded);
  testing::internal::CaptureStderr();
  try {
    scanned.place();
  } catch (const RunEnded&) {
    ADD_FAILURE() << join(args) << " is refused by the scan";
  }
  const std::string told = testing::internal::GetCapturedStderr();
  Tessary::setRunEndHook(nullptr);
  EXPECT_EQ(told, "") << join(args);
  for (int i = 2; i < a.argc(); ++i) {
    const bool isA = argv[i] == "A", isB = argv[i] == "B";
    int& at = isA ? placed.a : placed.b;
    // A list's first file stands for it.
    if ((!isA && !isB) || at >= 0) continue;
    at = i;
    const gyrant::Param* p = scanned.declared(i);
    (isA ? placed.nameA : placed.nameB) = p != nullptr ? p->name : "";
  }
  for (const MeshPairing& p : c.signature.meshPairings)
    if (placed.nameA == p.first && placed.nameB == p.second) placed.pairing = &p;
  return placed;
}

std::vector<std::string> withFiles(std::vector<std::string> args, const std::string& a,
                                   const std::string& b) {
  for (std::string& w : args) {
    if (w == "A")
      w = a;
    else if (w == "B")
      w = b;
  }
  return args;
}

// The mesh of `text` with the ids of vertices 1 and 2 swapped, in its
// vertex lines and its faces' corners: the counts of the mesh, other faces.
std::string withTwoIdsSwapped(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "Vertex" || key == "Face") {
      std::vector<std::string> fields;
      for (std::string w; words >> w;) fields.push_back(w);
      // A vertex's id, a face's three corners.
      const std::size_t from = key == "Vertex" ? 0 : 1, to = key == "Vertex" ? 1 : 4;
      for (std::size_t k = from; k < to && k < fields.size(); ++k)
        fields[k] = fields[k] == "1" ? "2" : fields[k] == "2" ? "1" : fields[k];
      line = key;
      for (const std::string& w : fields) line += " " + w;
    }
    out += line + "\n";
  }
  return out;
}

void writeInputs(const TempDir& dir) {
  writeSphere(dir, "g2.m", 2, true);
  writeSphere(dir, "g4.m", 4, true);
  writeSphere(dir, "o4.m", 4, false);
  writeText(dir, "p4.m", withTwoIdsSwapped(readText(dir, "g4.m")));
  writeFloats(dir, "m66.raw", std::vector<float>(66, 1.0f));
  writeText(dir, "c.ucf", ucfText({{0.0, 0.0, 1.0}}));
  writeImage(dir, "lab.img", {4, 4, 4}, {1.0f, 1.0f, 1.0f},
             [](long i, long j, long) { return i < 2 && j < 2 ? 1.0 : 0.0; });
}

const char* why(const MeshPairing& p) {
  return p.how == gyrant::Pairing::SurfaceAndMap
             ? "a surface and its map must share their vertex ids and faces"
             : "meshes compared vertex by vertex must share their vertex ids and faces";
}

// The refusal of `line` with `fileA` (of `countA` vertices) as A and `fileB`
// as B, the two told in the order of the line.
std::string refusal(const Placed& line, const std::string& fileA, int countA,
                    const std::string& fileB, int countB) {
  std::tuple<int, std::string, std::string, int> first{line.a, line.nameA, fileA, countA};
  std::tuple<int, std::string, std::string, int> second{line.b, line.nameB, fileB, countB};
  if (line.b < line.a) std::swap(first, second);
  const auto& [i, name, file, count] = first;
  const auto& [j, otherName, otherFile, otherCount] = second;
  return "gyrant " + line.args[0] + ": argument " + std::to_string(i - 1) + " (" + name + ") '" +
         file + "' has " + std::to_string(count) + " vertices and argument " +
         std::to_string(j - 1) + " (" + otherName + ") '" + otherFile + "' " +
         std::to_string(otherCount) + ": " + why(*line.pairing) + "\n";
}

TEST(PairedMeshes, EveryDeclaredPairIsKeptWhicheverFileComesFirst) {
  const gyrant_test::MessageSweep sweep;  // the subject is the refusal
  std::vector<Placed> placed;
  std::set<std::tuple<std::string, std::string, std::string>> covered;
  for (const std::vector<std::string>& line : pairLines()) {
    placed.push_back(place(line));
    const Placed& p = placed.back();
    ASSERT_NE(p.pairing, nullptr) << join(line) << ": A is " << p.nameA << ", B " << p.nameB;
    covered.insert({line[0], p.nameA, p.nameB});
  }
  // The walk: every pair a word declares has its line above.
  for (const CommandSpec& c : gyrant::commandTable())
    for (const MeshPairing& p : c.signature.meshPairings)
      EXPECT_EQ(covered.count({c.word, p.first, p.second}), 1u)
          << c.word << " pairs " << p.first << " with " << p.second << " but has no line here";

  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  // A word that shares its family's body and pair runs one order only.
  std::set<std::tuple<std::string, std::string, std::string>> families;
  for (const Placed& line : placed) {
    struct Order {
      const char* a;
      int countA;
      const char* b;
      int countB;
    };
    std::vector<Order> orders = {{"g2.m", 18, "g4.m", 66}, {"g4.m", 66, "g2.m", 18}};
    // An open grid beside its closed grid, on a side the word does not allow
    // (the first's where neither may be).
    const OpenGrid open = line.pairing->open;
    if (open == OpenGrid::Neither || open == OpenGrid::Second)
      orders.push_back({"o4.m", 64, "g4.m", 66});
    if (open == OpenGrid::First) orders.push_back({"g4.m", 66, "o4.m", 64});
    if (!families.insert({commandOf(line.args[0]).family, line.nameA, line.nameB}).second)
      orders.resize(1);
    for (const Order& o : orders) {
      const std::vector<std::string> args = withFiles(line.args, o.a, o.b);
      SCOPED_TRACE(join(args));
      const RunResult r = clitest::gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.err, refusal(line, o.a, o.countA, o.b, o.countB)) << r.out;
      EXPECT_EQ(entries(dir), before);
    }
    // The same counts, other faces: a grid whose vertices 1 and 2 swap ids.
    const RunResult swapped = clitest::gyrant(dir, withFiles(line.args, "g4.m", "p4.m"));
    EXPECT_EQ(swapped.status, 1) << join(line.args) << swapped.out;
    EXPECT_NE(swapped.err.find(" has the corners "), std::string::npos) << swapped.err;
    EXPECT_NE(swapped.err.find("must share their vertex ids and faces\n"), std::string::npos)
        << swapped.err;
    EXPECT_EQ(entries(dir), before);
  }
}

// Where the word allows it, an open regular grid pairs with its closed grid:
// the run is not refused for the pair (it may be for what the grid's open
// poles leave unsampled).
TEST(PairedMeshes, AnOpenGridPairsWithItsClosedGridWhereTheWordAllows) {
  const gyrant_test::MessageSweep sweep;  // the subject is the refusal
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> inputs = entries(dir);
  for (const std::vector<std::string>& line : pairLines()) {
    const Placed placed = place(line);
    ASSERT_NE(placed.pairing, nullptr) << join(line);
    const OpenGrid open = placed.pairing->open;
    std::vector<std::pair<const char*, const char*>> orders;
    if (open == OpenGrid::First || open == OpenGrid::Either) orders.push_back({"o4.m", "g4.m"});
    if (open == OpenGrid::Second || open == OpenGrid::Either) orders.push_back({"g4.m", "o4.m"});
    for (const auto& [a, b] : orders) {
      const std::vector<std::string> args = withFiles(line, a, b);
      SCOPED_TRACE(join(args));
      const RunResult r = clitest::gyrant(dir, args);
      // What it wrote goes, so that no later line finds an output there.
      for (const std::string& name : entries(dir))
        if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
          std::remove(pathIn(dir, name).c_str());
      EXPECT_EQ(r.err.find("must share their vertex ids and faces"), std::string::npos) << r.err;
    }
  }
}

// The mesh of `text` with its face lines as another tool may write them:
// in a shuffled order, numbered 1 to F in that order, each started at
// another corner; with `turnOver`, the face listed at that place (from 1)
// turned the other way as well.
std::string withFacesRenumbered(const std::string& text, int turnOver = 0) {
  std::istringstream in(text);
  std::string kept, line;
  std::vector<std::vector<std::string>> faces;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key != "Face") {
      kept += line + "\n";
      continue;
    }
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    faces.push_back(fields);
  }
  std::mt19937 shuffle(7);
  std::shuffle(faces.begin(), faces.end(), shuffle);
  for (std::size_t k = 0; k < faces.size(); ++k) {
    std::vector<std::string>& f = faces[k];
    std::rotate(f.begin() + 1, f.begin() + 1 + static_cast<long>(k % 3), f.begin() + 4);
    if (static_cast<int>(k) + 1 == turnOver) std::swap(f[2], f[3]);
    f[0] = std::to_string(k + 1);
    kept += "Face";
    for (const std::string& w : f) kept += " " + w;
    kept += "\n";
  }
  return kept;
}

// The closed grid of bandwidth 4 (g4.m) and, as s4.m, a coloured copy
// turned a little about a slanted axis (a map still, a surface moved off
// the first), its faces renumbered or one of them turned over when asked;
// two maps on the grid that differ by a turn, for the demons.
void writeNumberedPair(const TempDir& dir, bool renumbered, int turnOver = 0) {
  writeInputs(dir);
  writeSphere(dir, "s4.m", 4, true,
              [](int, Tessary::Point p) { return eulerRotate(p, 0.03, 0.02, 0.01); });
  std::string coloured;
  std::istringstream in(readText(dir, "s4.m"));
  for (std::string line; std::getline(in, line);) {
    int id = 0;
    if (std::sscanf(line.c_str(), "Vertex %d", &id) == 1)
      line +=
          " {rgb=(" + std::to_string(id % 3 / 2.0) + " " + std::to_string(id % 5 / 4.0) + " 0.5)}";
    coloured += line + "\n";
  }
  writeText(dir, "s4.m", coloured);
  if (renumbered || turnOver > 0)
    writeText(dir, "s4.m", withFacesRenumbered(readText(dir, "s4.m"), turnOver));
  std::vector<float> target, templ;
  for (int i = 0; i < 66; ++i) {
    const Tessary::Point p = i < 64 ? gridPoint(i, 4) : Tessary::Point(0, 0, i == 64 ? -1 : 1);
    target.push_back(static_cast<float>(p.z + 0.5 * p.x));
    templ.push_back(static_cast<float>(p.z + 0.5 * (p.x * std::cos(0.2) + p.y * std::sin(0.2))));
  }
  writeFloats(dir, "tar66.raw", target);
  writeFloats(dir, "tmp66.raw", templ);
}

// Everything a run left in its folder beside the inputs, and what it told.
std::string runRecord(const TempDir& dir, const std::vector<std::string>& inputs,
                      const RunResult& r) {
  std::string record = std::to_string(r.status) + "\n" + r.out + "\n" + r.err;
  for (const std::string& name : entries(dir))
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
      record += "\n" + name + ":\n" + readText(dir, name);
  return record;
}

TEST(PairedMeshes, TheLaterMeshTakesTheNumberingOfTheOneBeforeIt) {
  for (const std::vector<std::string>& line : pairLines()) {
    const Placed placed = place(line);
    ASSERT_NE(placed.pairing, nullptr) << join(line);
    // The one of the pair later on the line is s4.m; the other, and every
    // other file of a list, g4.m.
    const bool aLater = placed.a > placed.b;
    std::vector<std::string> args =
        withFiles(line, aLater ? "s4.m" : "g4.m", aLater ? "g4.m" : "s4.m");
    // Maps the demons move, and one warp of the random shapes on every run.
    const auto maps = std::find(args.begin(), args.end(), "m66.raw");
    if (maps != args.end() && maps + 1 != args.end() && maps[1] == "m66.raw") {
      maps[0] = "tar66.raw";
      maps[1] = "tmp66.raw";
    }
    if (args[0] == "-random_shape_warp") args.insert(args.end(), {"-seed", "1"});
    SCOPED_TRACE(join(args));
    std::string records[2];
    for (const bool renumbered : {false, true}) {
      TempDir dir;
      writeNumberedPair(dir, renumbered);
      const std::vector<std::string> inputs = entries(dir);
      const RunResult r = clitest::gyrant(dir, args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      records[renumbered ? 1 : 0] = runRecord(dir, inputs, r);
    }
    EXPECT_EQ(records[1], records[0]);
    // One face turned over is another face: refused before any work.
    TempDir dir;
    writeNumberedPair(dir, true, 5);
    const std::vector<std::string> inputs = entries(dir);
    const RunResult r = clitest::gyrant(dir, args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(" turned the other way, on its face 5 ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("must share their vertex ids and faces\n"), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir), inputs);
  }
}

// The reproducer's own case: a hippocampus of 2,000 faces with sparse ids,
// beside a copy grown by 2 % whose faces another tool renumbered 1 to F in
// its own order and started at other corners, gives what it gives beside
// the plain copy, whichever file the word reads first.
TEST(PairedMeshes, AnAnatomicalSurfaceRenumberedAsOtherToolsWriteIt) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/hippocampus_L_2000.m");
  std::stringstream text;
  text << in.rdbuf();
  std::string grown;
  for (std::string line; std::getline(text, line);) {
    int id = 0;
    double x, y, z;
    if (std::sscanf(line.c_str(), "Vertex %d %lf %lf %lf", &id, &x, &y, &z) == 4) {
      char scaled[128];
      std::snprintf(scaled, sizeof scaled, "Vertex %d %.6f %.6f %.6f", id, 1.02 * x, 1.02 * y,
                    1.02 * z);
      line = scaled;
    }
    grown += line + "\n";
  }
  const std::vector<std::vector<std::string>> lines = {
      {"-store_att_disp", "hip.m", "grown.m", "d.raw"},
      {"-store_att_disp3", "hip.m", "grown.m", "d.raw"},
      {"-average", "hip.m", "grown.m", "a.m"},
      {"-shapedistance", "hip.m", "grown.m", "d.txt"},
      {"-store_metric_distortion", "hip.m", "grown.m", "c.raw", "e.raw", "v.raw", "l.raw"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(join(line));
    std::string records[2];
    for (const bool renumbered : {false, true}) {
      TempDir dir;
      writeText(dir, "hip.m", text.str());
      writeText(dir, "grown.m", renumbered ? withFacesRenumbered(grown) : grown);
      const std::vector<std::string> inputs = entries(dir);
      const RunResult r = clitest::gyrant(dir, line);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      records[renumbered ? 1 : 0] = runRecord(dir, inputs, r);
    }
    EXPECT_EQ(records[1], records[0]);
  }
}

}  // namespace

}  // namespace pairedMeshesTest
