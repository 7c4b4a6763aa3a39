// End-to-end tests of how the demons words end: a run that keeps no step and
// a warp that turns faces over are no registration (status 1, nothing
// written), the spatial warp keeps its points on the unit sphere, and the
// two outputs and the last energy told are one state, the kept one. The
// maps are a sharp step across the sphere and a turned copy of it, on the
// bandwidth-8 grid, where a large step overshoots.
//
// Then the six words against known warps on small grids: a previous warp
// is the start as given (its field or its warped sphere), two runs chained
// through it are one run, a twist about z is followed, and a run that stops
// before its iterations end says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"
#include "spheremap/BrumeRoutines.h"

namespace demonsOutcomeTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;
const int kGrid = 4 * kBw * kBw;

// A step of width about 1/8 across the plane x = 0.3, turned about z; on the
// grid, then the two poles (z = -1 first).
std::vector<float> stepMap(double turn) {
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Point& p) {
    values.push_back(static_cast<float>(std::tanh(8.0 * (c * p.x - s * p.y - 0.3))));
  };
  for (int i = 0; i < kGrid; ++i) add(gridPoint(i, kBw));
  add(Point(0, 0, -1));
  add(Point(0, 0, 1));
  return values;
}

void writeMaps(const TempDir& dir) {
  writeFloats(dir, "tar.raw", stepMap(0.0));
  writeFloats(dir, "tmp.raw", stepMap(0.15));
}

std::vector<std::string> demonsArgs(const std::string& word, const char* step,
                                    const char* iters = "5") {
  return {word, std::to_string(kBw), "0.01", "tar.raw", "tmp.raw", step, iters, "0", "w.m", "f.m"};
}

const char* const kNoStep = "spherical demons: no step was accepted (";

// Too long a step: the first one overshoots (a field vector past the unit
// ball, a turn past pi/2) or raises the energy, so the run would hand on its
// starting field, the identity, as if registered. A map against itself
// starts matched and needs no step: that run still ends well.
TEST(DemonsOutcome, ARunThatKeepsNoStepEndsWithStatus1AndWritesNothing) {
  for (const char* word : {"-Demons_VSH", "-Demons_spatial", "-Demons_VSH2", "-Demons_spatial2",
                           "-Demons_spatial_verb"}) {
    SCOPED_TRACE(word);
    {
      TempDir dir;
      writeMaps(dir);
      const RunResult r = gyrant(dir, demonsArgs(word, "0.5"));
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(kNoStep), std::string::npos) << r.out << r.err;
      EXPECT_FALSE(exists(dir, "w.m"));
      EXPECT_FALSE(exists(dir, "f.m"));
    }
    {
      TempDir dir;
      writeFloats(dir, "tar.raw", stepMap(0.0));
      writeFloats(dir, "tmp.raw", stepMap(0.0));
      const RunResult r = gyrant(dir, demonsArgs(word, "0.5"));
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(exists(dir, "f.m"));
    }
  }
}

// The arcsin convention moves grid point p by a tangent vector u to
// sqrt(1 - |u|^2) p + u, on the sphere only while u is tangent at p; the
// spatial update must keep it so.
TEST(DemonsOutcome, TheSpatialWarpKeepsItsPointsOnTheUnitSphere) {
  TempDir dir;
  writeMaps(dir);
  const RunResult r = gyrant(dir, demonsArgs("-Demons_spatial", "0.02"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto warped = vertexPoints(dir, "w.m");
  const auto field = vertexPoints(dir, "f.m");
  double largest = 0.0;
  for (int id = 1; id <= kGrid; ++id) {
    const Point p = gridPoint(id - 1, kBw);
    const Point w = warped.at(id), u = field.at(id);
    EXPECT_NEAR(std::sqrt(w * w), 1.0, 1e-5) << id;
    EXPECT_NEAR(u * p, 0.0, 1e-5) << id;
    largest = std::max(largest, std::sqrt(u * u));
  }
  // The warp is no identity.
  EXPECT_GT(largest, 0.05);
}

// Steps the energy accepts can still fold the warp; a folded warp is no
// registration, as a folded spherical map is none.
TEST(DemonsOutcome, AWarpThatTurnsFacesOverEndsWithStatus1) {
  const std::regex told("spherical demons: the warp turns [1-9][0-9]* of 512 faces over\n");
  // Four steps of -Demons_VSH fold the warp; a fifth unfolds it.
  for (const char* word : {"-Demons_VSH", "-Demons_spatial2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeMaps(dir);
    const RunResult r = gyrant(dir, demonsArgs(word, "0.1", "4"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.err, told)) << r.out;
    EXPECT_FALSE(exists(dir, "w.m"));
    EXPECT_FALSE(exists(dir, "f.m"));
  }
}

// The "fid" values of the progress lines, in order.
std::vector<double> fidelities(const std::string& log) {
  std::vector<double> values;
  const std::regex line("iter \t[0-9]+\t fid \t ([-0-9.]+)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it)
    values.push_back(std::stod((*it)[1].str()));
  return values;
}

// The single-map words' energy of a warp: the target read where the warp
// takes each grid point, against the template there, weighted by the
// point's sin(theta), as the words measure it.
double lagrangianEnergy(const std::map<int, Point>& warped, std::vector<float> target,
                        const std::vector<float>& templ) {
  double E = 0.0;
  for (int i = 0; i < kGrid; ++i) {
    const Point w = warped.at(i + 1);
    const float D =
        Tessary::BrumeRoutines::sphere_interpolate(target.data(), w.phi(), w.theta(), kBw, true) -
        templ[static_cast<std::size_t>(i)];
    E += static_cast<double>(D) * D * std::sin(gridPoint(i, kBw).theta());
  }
  return E;
}

// Runs whose last iteration raises the energy after steps that lowered it
// (the iteration stops there, toler 0): the kept state is the one before.
// Its field, applied to the grid in the arcsin convention, gives the written
// warped sphere; and the last energy told is the written warp's, the lowest
// told.
TEST(DemonsOutcome, BothOutputsAndTheLastEnergyToldAreTheKeptState) {
  struct Case {
    const char* word;
    const char* sigma;
    const char* step;
    bool singleMap;  // energy measured where the warp takes the grid
  };
  const std::vector<Case> cases = {
      {"-Demons_VSH", "0.01", "0.08", true},      {"-Demons_spatial", "0.01", "0.05", true},
      {"-Demons_VSH_verb", "0.01", "0.08", true}, {"-Demons_spatial_verb", "0.01", "0.05", true},
      {"-Demons_VSH2", "1", "0.3", false},        {"-Demons_spatial2", "1", "0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeMaps(dir);
    std::vector<std::string> args = demonsArgs(c.word, c.step);
    args[2] = c.sigma;
    args[6] = "30";
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const bool verbose = std::string(c.word).find("_verb") != std::string::npos;
    const std::vector<double> told = fidelities(verbose ? readText(dir, "vsh_test.txt") : r.out);
    ASSERT_GE(told.size(), 3u);
    const double lowest = *std::min_element(told.begin(), told.end());
    // The fixture's run does raise the energy at its end.
    EXPECT_GT(told[told.size() - 2], lowest);
    EXPECT_EQ(told.back(), lowest);

    const auto warped = vertexPoints(dir, "w.m");
    const auto field = vertexPoints(dir, "f.m");
    double apart = 0.0;
    for (int i = 0; i < kGrid; ++i) {
      const Point p = gridPoint(i, kBw), u = field.at(i + 1), w = warped.at(i + 1);
      const Point moved = p * std::sqrt(1.0 - u * u) + u;
      apart = std::max(apart, (moved - w).norm());
    }
    EXPECT_LT(apart, 2e-5);
    if (c.singleMap) {
      EXPECT_NEAR(lagrangianEnergy(warped, stepMap(0.0), stepMap(0.15)), told.back(), 1e-5);
    }
  }
}

}  // namespace

}  // namespace demonsOutcomeTest

namespace demonsKnownWarpsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const double kDegree = M_PI / 180.0;

using Warp = std::function<Point(const Point&)>;

Point turnAboutZ(const Point& p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Point(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
}

// The template is the target read through the warp: template(p) =
// target(warp(p)), so the warped sphere must carry each grid point p to
// warp(p).
void writeMaps(const TempDir& dir, int bw, const std::function<double(const Point&)>& target,
               const Warp& warp) {
  std::vector<float> tar, tmp;
  for (int i = 0; i < 4 * bw * bw + 2; ++i) {
    const Point p = i < 4 * bw * bw ? gridPoint(i, bw) : Point(0, 0, i == 4 * bw * bw ? -1 : 1);
    tar.push_back(static_cast<float>(target(p)));
    tmp.push_back(static_cast<float>(target(warp(p))));
  }
  writeFloats(dir, "tar.raw", tar);
  writeFloats(dir, "tmp.raw", tmp);
}

// A smooth map of degree up to 3.
double smoothMap(const Point& p) {
  return p.x + 0.5 * p.z + 0.3 * p.x * p.y + 0.6 * p.y * p.z * p.z - 0.4 * p.x * p.z +
         0.2 * (p.x * p.x - p.y * p.y);
}

// Fourteen bumps of alternating sign, about 25 degrees wide, spread evenly
// over the sphere: a map whose gradient fixes a warp almost everywhere.
double bumpyMap(const Point& p) {
  const int n = 14;
  double value = 0.0;
  for (int k = 0; k < n; ++k) {
    const double z = 1.0 - 2.0 * (k + 0.5) / n, r = std::sqrt(1.0 - z * z);
    const double phi = k * M_PI * (3.0 - std::sqrt(5.0));
    const Point c(r * std::cos(phi), r * std::sin(phi), z);
    value += (k % 2 == 0 ? 1.0 : -1.0) * std::exp(6.0 * (p * c - 1.0));
  }
  return value;
}

double angleBetween(const Point& a, const Point& b) {
  const double c = (a * b) / std::sqrt((a * a) * (b * b));
  return std::acos(std::max(-1.0, std::min(1.0, c)));
}

// The angles (radians) between where `name` takes the grid points and where
// `warp` does, sorted.
std::vector<double> warpErrors(const TempDir& dir, const std::string& name, int bw,
                               const Warp& warp) {
  const std::map<int, Point> warped = vertexPoints(dir, name);
  std::vector<double> errors;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    const Point p = gridPoint(i, bw);
    errors.push_back(angleBetween(warped.at(i + 1), warp(p)));
  }
  std::sort(errors.begin(), errors.end());
  return errors;
}

// The closed regular sphere of bandwidth bw with every vertex moved by
// `place` (its grid point to the point written).
void writeGridMesh(const TempDir& dir, const std::string& name, int bw,
                   const std::function<Point(const Point&)>& place) {
  writeSphere(dir, name, bw, true, [&](int id, Point) {
    const Point p =
        id <= 4 * bw * bw ? gridPoint(id - 1, bw) : Point(0, 0, id == 4 * bw * bw + 1 ? -1 : 1);
    return place(p);
  });
}

// The words, each with a smoothing that suits it: the harmonic words take a
// diffusion time, the spatial ones an averaging strength and passes.
struct Word {
  const char* word;
  const char* sigma;
  std::vector<std::string> options;
};
const std::vector<Word> kWords = {
    {"-Demons_VSH", "0.1", {}},
    {"-Demons_VSH_verb", "0.1", {}},
    {"-Demons_spatial", "1", {"-demon_iters", "10"}},
    {"-Demons_spatial_verb", "1", {"-demon_iters", "10"}},
    {"-Demons_VSH2", "0.1", {}},
    {"-Demons_spatial2", "1", {"-demon_iters", "10"}},
};

std::vector<std::string> demonsLine(const Word& w, int bw, const std::string& step,
                                    const std::string& iters, const std::string& toler,
                                    const std::string& warped, const std::string& field) {
  std::vector<std::string> line = {
      w.word, std::to_string(bw), w.sigma, "tar.raw", "tmp.raw", step, iters, toler, warped, field};
  line.insert(line.end(), w.options.begin(), w.options.end());
  return line;
}

}  // namespace

// The prior is the answer itself, a turn of 20 degrees, given as the warp
// field or as the warped sphere a demons word writes: one tiny step from it
// returns it. (The single-map words refused the warped sphere, "field mag
// exceeds 1"; the multi-map words kept its points but lost its field.)
TEST(DemonsKnownWarps, APreviousWarpIsTheStartAsGiven) {
  const int bw = 8;
  const Warp warp = [](const Point& p) { return turnAboutZ(p, -20.0 * kDegree); };
  for (const bool asSphere : {false, true}) {
    for (const Word& w : kWords) {
      SCOPED_TRACE(std::string(w.word) + (asSphere ? " warped sphere" : " field"));
      TempDir dir;
      writeMaps(dir, bw, smoothMap, warp);
      writeGridMesh(dir, "prior.m", bw, [&](const Point& p) {
        const Point q = warp(p);
        return asSphere ? q : q - p * (p * q);
      });
      std::vector<std::string> line = demonsLine(w, bw, "0.00001", "1", "0.00001", "w.m", "f.m");
      line.push_back("-prev_warp");
      line.push_back("prior.m");
      const RunResult r = gyrant(dir, line);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_LT(warpErrors(dir, "w.m", bw, warp).back(), 0.01 * kDegree);
    }
  }
}

// A run of n iterations takes n steps and measures where the last one led,
// and the next run starts from that warp as given: runs chained through
// either output add up to the run of their summed iterations, for each word,
// with the field smoothed after each step (-sigma_v) and with the symmetric
// force. (A run handed on the warp before its last step, so 4 + 4 made 7
// and 4 + 1 made 4; the single-map words smoothed a given warp once more
// before measuring it, and their symmetric force read the template's
// gradient over a sphere moved by every pass's field in turn.)
TEST(DemonsKnownWarps, RunsChainedThroughAPreviousWarpAddUp) {
  const int bw = 8;
  const Warp warp = [](const Point& p) { return turnAboutZ(p, 8.0 * kDegree); };
  // A chain: the iterations of each link, and whether the links hand on
  // the warped sphere (else the field).
  struct Chain {
    std::vector<int> links;
    bool sphere;
  };
  const std::vector<Chain> full = {{{4, 4}, false}, {{4, 1}, true}};
  const std::vector<Chain> one = {{{4, 4}, true}};
  struct Case {
    Word word;
    std::vector<Chain> chains;
  };
  std::vector<Case> cases;
  for (const Word& w : kWords)
    cases.push_back({w, std::string(w.word).find("_verb") == std::string::npos ? full : one});
  cases[0].chains.push_back({{2, 2, 2, 2}, false});
  cases.push_back({{"-Demons_VSH", "0.1", {"-sigma_v", "0.01", "-symm"}}, one});
  cases.push_back({{"-Demons_spatial", "1", {"-demon_iters", "10", "-sigma_v", "0.3"}}, one});
  cases.push_back(
      {{"-Demons_spatial2", "1", {"-demon_iters", "10", "-sigma_v", "0.3", "-diffeo"}}, one});
  for (const Case& c : cases) {
    const Word& w = c.word;
    std::string options;
    for (const std::string& o : w.options) options += " " + o;
    SCOPED_TRACE(w.word + options);
    TempDir dir;
    writeMaps(dir, bw, smoothMap, warp);
    const std::string step = std::string(w.word) == "-Demons_spatial" ? "0.1" : "0.2";
    // Each run once: named by its links so far, e.g. "w4s4" for 4 then 4
    // from the warped sphere, "w8" for 8 from the identity.
    std::map<std::string, bool> done;
    auto run = [&](const std::string& out, int iters, const std::string& from) {
      if (done[out]) return;
      std::vector<std::string> line =
          demonsLine(w, bw, step, std::to_string(iters), "-1", out + ".m", out + "_f.m");
      if (!from.empty()) {
        line.push_back("-prev_warp");
        line.push_back(from);
      }
      const RunResult r = gyrant(dir, line);
      ASSERT_EQ(r.status, 0) << r.err;
      done[out] = true;
    };
    for (const Chain& chain : c.chains) {
      std::string last, from;
      int total = 0;
      for (const int n : chain.links) {
        const std::string out =
            (last.empty() ? "w" : last + (chain.sphere ? "s" : "f")) + std::to_string(n);
        run(out, n, from);
        from = out + (chain.sphere ? ".m" : "_f.m");
        last = out;
        total += n;
      }
      SCOPED_TRACE(last);
      run("w" + std::to_string(total), total, "");
      const std::map<int, Point> whole = vertexPoints(dir, "w" + std::to_string(total) + ".m");
      const std::map<int, Point> chained = vertexPoints(dir, last + ".m");
      double apart = 0.0, moved = 0.0;
      for (int i = 0; i < 4 * bw * bw; ++i) {
        apart = std::max(apart, angleBetween(chained.at(i + 1), whole.at(i + 1)));
        moved = std::max(moved, angleBetween(whole.at(i + 1), gridPoint(i, bw)));
      }
      EXPECT_GT(moved, 2.0 * kDegree);
      EXPECT_LT(apart, 0.001 * kDegree) << apart / kDegree;
    }
  }
}

// The template is the target twisted about z by -12 degrees times z: each
// word comes far closer to that warp than the identity is. (-Demons_VSH2
// and -Demons_spatial2 folded the warp near the poles: their composition
// moved points where the step was zero, and a grid point lost in the warped
// sphere read the template as 0.)
TEST(DemonsKnownWarps, EveryWordFollowsATwistAboutZ) {
  const int bw = 16;
  const Warp twist = [](const Point& p) { return turnAboutZ(p, -12.0 * kDegree * p.z); };
  const Warp identity = [](const Point& p) { return p; };
  for (const Word& w : kWords) {
    if (std::string(w.word).find("_verb") != std::string::npos) continue;
    SCOPED_TRACE(w.word);
    TempDir dir;
    writeMaps(dir, bw, bumpyMap, twist);
    writeGridMesh(dir, "grid.m", bw, identity);
    const RunResult r = gyrant(dir, demonsLine(w, bw, "0.2", "30", "0.00001", "w.m", "f.m"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> error = warpErrors(dir, "w.m", bw, twist);
    const std::vector<double> start = warpErrors(dir, "grid.m", bw, twist);
    const std::size_t middle = error.size() / 2;
    EXPECT_GT(start[middle], 4.0 * kDegree);
    EXPECT_LT(error[middle], 0.35 * start[middle]) << error[middle] / kDegree;
  }
}

// A run that ends before its iterations are done tells on standard error
// after how many and why; a run that does them all tells nothing.
TEST(DemonsKnownWarps, ARunThatStopsEarlySaysAfterHowManyIterationsAndWhy) {
  const int bw = 8;
  const Warp warp = [](const Point& p) { return turnAboutZ(p, 8.0 * kDegree); };
  struct Case {
    std::string word, sigma, step, iters, toler;
    std::string told;  // a pattern of the note, "" for none
    int status;
  };
  const std::string after = "spherical demons stopped after ([0-9]+) of ";
  const std::vector<Case> cases = {
      // A first step far too long: the field leaves the unit ball, or the
      // energy rises, and no step is kept.
      {"-Demons_VSH", "0.1", "20", "5", "0",
       after + "5 iterations: the field vector of grid "
               "vertex [0-9]+ grew longer than 1",
       1},
      {"-Demons_spatial", "0.1", "20", "5", "0",
       after + "5 iterations: the field vector of grid vertex [0-9]+ grew longer than 1", 1},
      {"-Demons_VSH2", "0.1", "20", "5", "0", after + "5 iterations: the energy rose from ", 1},
      {"-Demons_spatial2", "1", "20", "5", "0", after + "5 iterations: the energy rose from ", 1},
      // A tolerance of half the first energy ends a run that keeps its steps.
      {"-Demons_VSH", "0.1", "0.2", "20", "0.5",
       after + "20 iterations: the energy fell from [0-9.e+-]+ to [0-9.e+-]+, by at most the "
               "tolerance 0.5 of the first",
       0},
      {"-Demons_VSH2", "0.1", "0.2", "20", "0.5",
       after + "20 iterations: the energy fell from [0-9.e+-]+ to [0-9.e+-]+, by at most the "
               "tolerance 0.5 of the first",
       0},
      // Every iteration done: nothing told.
      {"-Demons_VSH", "0.1", "0.2", "3", "-1", "", 0},
      {"-Demons_spatial2", "1", "0.2", "3", "-1", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + " step " + c.step + " toler " + c.toler);
    TempDir dir;
    writeMaps(dir, bw, smoothMap, warp);
    const RunResult r = gyrant(dir, {c.word, std::to_string(bw), c.sigma, "tar.raw", "tmp.raw",
                                     c.step, c.iters, c.toler, "w.m", "f.m"});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.told.empty()) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("gyrant " + c.word + ": " + c.told)))
        << r.err;
    const int passes = std::stoi(m[1].str());
    EXPECT_GE(passes, 1);
    EXPECT_LT(passes, std::stoi(c.iters));
  }
}

}  // namespace demonsKnownWarpsTest
