// Every count and value a word reads has the bound its work and its type
// allow. A value has its range in its declaration: a colour lies in [0, 1],
// a Gaussian's width and an angle limit are never negative, and a word that
// reads the two ends of a range (cutoffs, thresholds, a minimum and a
// maximum) orders them; the scan keeps those ranges (DeclaredRangesAndPairs
// sweeps each). A count the declaration cannot bound, because what it costs
// scales with the input, is bounded by the body: its time or memory is
// estimated once the inputs are read and a count past the budget is refused
// before any work, naming the argument; other counts are indices checked
// against their file, limits of runs that end on their own, or values whose
// every int the work takes. The walk finds every integer without a declared
// upper bound and holds it to the table, whose budgeted counts run at the
// largest int on inputs of a few thousand elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cli/ArgumentDecl.h"
#include "cli/CommandTable.h"
#include "cli/CurveFixtures.h"
#include "cli/SphereFixtures.h"

namespace boundedCountsAndValuesTest {

namespace {

using gyrant::ArgKind;
using gyrant::CommandSpec;
using gyrant::OptionDecl;
using gyrant::Param;
using namespace clitest;

// Every number a word declares, with where it stands.
struct Declared {
  const CommandSpec* word;
  const Param* param;
};

std::vector<Declared> declaredNumbers() {
  std::vector<Declared> all;
  for (const CommandSpec& c : gyrant::commandTable()) {
    const auto add = [&](const std::vector<Param>& params) {
      for (const Param& p : params)
        if (p.kind == ArgKind::Integer || p.kind == ArgKind::IntegerOrWord ||
            p.kind == ArgKind::Real || p.kind == ArgKind::RealOrWord)
          all.push_back({&c, &p});
    };
    add(c.signature.positional);
    for (const auto& form : c.signature.countForms) add(form.second);
    for (const auto* set : {&c.signature.leading, &c.signature.options})
      for (const OptionDecl& o : *set) add(o.values);
  }
  return all;
}

bool has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

bool ordered(const CommandSpec& c, const std::string& low, const std::string& high) {
  for (const gyrant::NumberOrder& o : c.signature.orders)
    if (low == o.low && high == o.high) return true;
  return false;
}

TEST(BoundedValues, ColoursWidthsAngleLimitsAndRangeEndsKeepTheirMeaning) {
  int colours = 0, widths = 0, angles = 0, pairs = 0;
  for (const Declared& d : declaredNumbers()) {
    const std::string name = d.param->name;
    SCOPED_TRACE(std::string(d.word->word) + " (" + name + ")");
    if (name == "red" || name == "green" || name == "blue") {
      EXPECT_EQ(d.param->low, 0.0);
      EXPECT_EQ(d.param->high, 1.0);
      ++colours;
    }
    // A Gaussian's width, a diffusion time: 0 smooths nothing, below it
    // nothing is meant.
    if (has(name, "sigma")) {
      EXPECT_GE(d.param->low, 0.0);
      ++widths;
    }
    // The largest turn allowed, a mouth's opening: no angle below 0.
    if (has(name, "angle")) {
      EXPECT_GE(d.param->low, 0.0);
      ++angles;
    }
  }
  // The two ends of a range on one line, in their order.
  for (const CommandSpec& c : gyrant::commandTable()) {
    std::vector<std::string> names;
    for (const Param& p : c.signature.positional) names.push_back(p.name);
    for (const auto& [low, high] : std::vector<std::pair<std::string, std::string>>{
             {"lower cutoff", "upper cutoff"},
             {"negative threshold", "positive threshold"},
             {"minimum", "maximum"}}) {
      const auto declares = [&names](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
      };
      if (!declares(low) || !declares(high)) continue;
      EXPECT_TRUE(ordered(c, low, high)) << c.word << ": " << low << ", " << high;
      ++pairs;
    }
  }
  // The walk reaches what it is about.
  EXPECT_GE(colours, 12);
  EXPECT_GE(widths, 30);
  EXPECT_GE(angles, 3);
  EXPECT_GE(pairs, 7);
}

// How the work bounds a count its declaration leaves open above.
enum class Bound {
  Time,    // iterations or passes that all run: refused past a day's estimate
  Memory,  // points or terms made: refused past the machine's memory
  File,    // an index, id or count checked against the file it names
  Limit,   // the most iterations of a run that ends on its own
  Any,     // every int means something (a seed, a flag, a target at or above the input's)
};

struct Count {
  const char* family;  // the word whose body the count's words share
  const char* name;
  Bound bound;
  // For the budgeted counts: a line of the family's first word with MAX for
  // the count, on the inputs writeInputs makes.
  std::vector<std::string> line = {};
};

const std::vector<Count>& counts() {
  static const std::vector<Count> table = {
      // Time: the estimate grows with the elements each pass visits.
      {"-laplacian_smooth_attribute",
       "steps",
       Bound::Time,
       {"-laplacian_smooth_attribute", "s64.m", "a64.raw", "o.raw", "MAX"}},
      {"-laplacian_smooth_attribute_anchors",
       "steps",
       Bound::Time,
       {"-laplacian_smooth_attribute_anchors", "s64.m", "a64.raw", "ends.ucf", "o.raw", "MAX"}},
      {"-subdivision", "smoothing iterations", Bound::Time, {"-subdivision", "s.m", "o.m", "MAX"}},
      {"-smooth_ucf",
       "number of steps",
       Bound::Time,
       {"-smooth_ucf", "long.ucf", "0.5", "MAX", "o.ucf"}},
      {"-ucf_interp_levels",
       "smoothing steps",
       Bound::Time,
       {"-ucf_interp_levels", "levels.ucf", "30", "MAX", "o.ucf"}},
      {"-signed_distance_flow",
       "iters",
       Bound::Time,
       {"-signed_distance_flow", "s.m", "s.m", "1", "MAX", "0.1", "0.1", "0.1", "o.m"}},
      {"-curve_reg",
       "steps",
       Bound::Time,
       {"-curve_reg", "MAX", "0.5", "0.1", "f1.raw", "f2.raw", "o1.raw", "o2.raw"}},
      {"-curve_reparam",
       "number of scalar smoothing passes",
       Bound::Time,
       {"-curve_reparam", "16", "s64.m", "ends.ucf", "o.m", "t.raw", "-smoothing_steps", "MAX"}},
      {"-curve_reparam",
       "iteration count",
       Bound::Time,
       {"-curve_reparam", "64", "s.m", "ends.ucf", "o.m", "t.raw", "-optimize_phi_iterations",
        "MAX"}},
      {"-Demons_VSH",
       "demon smoothing passes",
       Bound::Time,
       {"-Demons_spatial", "16", "0.1", "g.raw", "g.raw", "0.002", "2", "0.00001", "w.m", "f.m",
        "-demon_iters", "MAX"}},
      {"-Demons_VSH2",
       "smoothing passes",
       Bound::Time,
       {"-Demons_spatial2", "16", "0.1", "g.raw", "g.raw", "0.002", "2", "0.00001", "w.m", "f.m",
        "-demon_iters", "MAX"}},
      {"-average_NMIweight",
       "steps",
       Bound::Time,
       {"-average_NMIweight", "t1.img", "t2.img", "p1.img", "p2.img", "s64.m", "s64.m", "s64.m",
        "s64.m", "o.m", "-steps", "MAX"}},
      // Memory: what the count makes is estimated as the memory checks do.
      {"-medial_curve",
       "initial point count",
       Bound::Memory,
       {"-medial_curve", "s.m", "3", "MAX", "o.ucf"}},
      {"-medial_curve2",
       "initial point count",
       Bound::Memory,
       {"-medial_curve2", "s.m", "3", "MAX", "2048", "o.ucf"}},
      {"-resample_ucf", "desired number of points", Bound::Memory},
      {"-seed_random_landmarks", "landmark count", Bound::Memory},
      {"-poly_curve", "number of polynomial terms", Bound::Memory},
      {"-ucf_interp_levels", "interpolation ratio", Bound::Memory},
      {"-ucf_set_attribute", "bandwidth", Bound::Memory},
      // Checked against the file: a mesh of that bandwidth's counts, an id
      // or index the file holds, a count of values the arrays hold.
      {"-regular2ucf", "bandwidth", Bound::File},
      {"-anchors2curve", "bw", Bound::File},
      {"-show_spherical_patch", "centre vertex id", Bound::File},
      {"-select_individual_curve", "level index", Bound::File},
      {"-select_individual_curve", "contour index", Bound::File},
      {"-general2ucf", "first vertex", Bound::File},
      {"-general2ucf", "last vertex", Bound::File},
      {"-color_medial_weight", "curve point index", Bound::File},
      {"-combine_raw", "count", Bound::File},
      {"-align_ROIs", "id", Bound::File},
      // Limits of runs that end at their tolerance or fixed point, or, the
      // two-stage medial curves, once the curve outgrows its points (a
      // curve too small to grow takes about a microsecond a step).
      {"-medial_curve2", "iteration count of the first stage", Bound::Limit},
      {"-medial_curve2", "iteration count of the second stage", Bound::Limit},
      {"-Demons_VSH", "iters", Bound::Limit},
      {"-Demons_VSH2", "iterations", Bound::Limit},
      {"-spheremaptest", "iteration limit", Bound::Limit},
      // Every int: a cutoff or spacing past the grid keeps it all, a target
      // at or above the mesh's count changes nothing (in 64 bits), a flag
      // names an axis or none, a seed is a seed.
      {"-FST", "frequency cutoff", Bound::Any},
      {"-crosscor", "cutoff", Bound::Any},
      {"-regular_disp_arrows", "spacing", Bound::Any},
      {"-simplify", "target face count", Bound::Any},
      {"-medial_curve2", "face count of the simplified mesh", Bound::Any},
      {"-medial_curve2", "max boundary points", Bound::Any},
      {"-medial_curve", "orientation flag", Bound::Any},
      {"-medial_curve2", "orientation flag", Bound::Any},
      {"-random_shape_warp", "seed", Bound::Any},
  };
  return table;
}

const Count* countOf(const CommandSpec& c, const std::string& name) {
  for (const Count& k : counts())
    if (name == k.name && std::string(c.family) == k.family) return &k;
  return nullptr;
}

TEST(BoundedCounts, EveryIntegerLeftOpenByItsDeclarationIsBoundedByItsWork) {
  int found = 0;
  for (const Declared& d : declaredNumbers()) {
    const Param& p = *d.param;
    if (p.kind != ArgKind::Integer && p.kind != ArgKind::IntegerOrWord) continue;
    if (p.high < DBL_MAX) continue;
    ++found;
    EXPECT_NE(countOf(*d.word, p.name), nullptr)
        << d.word->word << " (" << p.name << ") has no bound: declare one, or bound it by its work";
  }
  EXPECT_GE(found, 70);
}

// Inputs on which the largest int of each budgeted count takes days, as
// measured (bench/estimates.cpp): a pass over 16,386 vertices and their
// edges takes some 0.4 ms, a step over 200,000 curve points 0.2 ms.
void writeInputs(const TempDir& dir) {
  // The closed regular spheres of bandwidths 16 (1,026 vertices, 2,048
  // faces) and 64 (16,386 vertices).
  writeSphere(dir, "s.m", 16, true);
  writeSphere(dir, "s64.m", 64, true);
  writeFloats(dir, "a.raw", std::vector<float>(1026, 1.0f));
  writeFloats(dir, "a64.raw", std::vector<float>(16386, 1.0f));
  writeFloats(dir, "g.raw", std::vector<float>(1026, 1.0f));
  std::vector<float> f1(2000), f2(2000);
  for (int i = 0; i < 2000; ++i) {
    f1[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.003));
    f2[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.003 + 0.1));
  }
  writeFloats(dir, "f1.raw", f1);
  writeFloats(dir, "f2.raw", f2);
  writeText(dir, "ends.ucf", curveText(segment(2, {0, 0, -1}, {0, 0, 1})));
  // A curve of 200,000 points, and two rings of 2,000.
  writeText(dir, "long.ucf", curveText(segment(200000, {0, 0, 0}, {1, 0, 0})));
  writeText(dir, "levels.ucf", ucfText({{circle(2000, 1.0, 0.0)}, {circle(2000, 1.0, 1.0)}}));
}

TEST(BoundedCounts, ABudgetedCountAtTheLargestIntIsRefusedBeforeAnyWorkNamingIt) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  int run = 0;
  for (const Count& k : counts()) {
    if (k.line.empty()) continue;
    std::vector<std::string> line = k.line;
    int at = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i] == "MAX") {
        line[i] = "2147483647";
        at = static_cast<int>(i);
      }
    SCOPED_TRACE(join(line));
    const RunResult r = gyrant_test::runProgram(
        GYRANT_BIN,
        [&] {
          std::vector<std::string> argv = {"gyrant"};
          argv.insert(argv.end(), line.begin(), line.end());
          return argv;
        }(),
        dir.path(), 60);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string lead = "gyrant " + line.front() + ": ";
    if (k.bound == Bound::Time) {
      // The NMI average tells its option as it reads it, in the library.
      const std::string named =
          line.front() == "-average_NMIweight"
              ? std::string("-steps 2147483647")
              : "argument " + std::to_string(at) + " (" + k.name + ") '2147483647'";
      EXPECT_EQ(r.err.rfind(lead + named + " would run for about ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(" on this input; a run estimated past a day is refused\n"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err.rfind(lead + k.name + " 2147483647 would need about ", 0), 0u) << r.err;
    }
    EXPECT_EQ(entries(dir), before);
    ++run;
  }
  EXPECT_EQ(run, 14);
}

}  // namespace

}  // namespace boundedCountsAndValuesTest
