// Every word that pairs two meshes by their ids (a surface and its spherical
// map, or two meshes compared vertex by vertex) declares the pair on its row
// of the word table, and each declared pair is kept by the run, whichever
// file comes first: two meshes of other ids (a grid of bandwidth 2 against
// one of bandwidth 4, whose ids hold the first's) are refused before any
// work, naming both files and both counts, where one order used to run on
// unrelated points. An open regular grid pairs with its closed grid on the
// side the word looks its ids up from, and only there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cli/Args.h"
#include "cli/ArgumentDecl.h"
#include "cli/ArgvFixture.h"
#include "cli/CommandFixtures.h"
#include "cli/CommandTable.h"
#include "cli/SphereFixtures.h"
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
  };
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

void writeInputs(const TempDir& dir) {
  writeSphere(dir, "g2.m", 2, true);
  writeSphere(dir, "g4.m", 4, true);
  writeSphere(dir, "o4.m", 4, false);
  writeFloats(dir, "m66.raw", std::vector<float>(66, 1.0f));
}

const char* why(const MeshPairing& p) {
  return p.how == gyrant::Pairing::SurfaceAndMap
             ? "a surface and its map must share their vertex and face ids"
             : "meshes compared vertex by vertex must share their vertex and face ids";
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
      EXPECT_EQ(r.err.find("must share their vertex and face ids"), std::string::npos) << r.err;
    }
  }
}

}  // namespace

}  // namespace pairedMeshesTest
