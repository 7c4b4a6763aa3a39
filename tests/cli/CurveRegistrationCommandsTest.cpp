// End-to-end tests of the curve registration commands: groupwise re-timing
// of two shifted bumps, and offset maps applied to GOF values and profiles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace curveRegistrationCommandsTest {

namespace {

using namespace clitest;

constexpr int kSamples = 41;

// A Gaussian bump centred at `centre` on [0, 1], sampled at kSamples points.
std::vector<float> bump(double centre) {
  std::vector<float> f;
  for (int i = 0; i < kSamples; ++i) {
    const double t = static_cast<double>(i) / (kSamples - 1);
    f.push_back(static_cast<float>(std::exp(-(t - centre) * (t - centre) / 0.01)));
  }
  return f;
}

void writeBumps(const TempDir& dir) {
  writeFloats(dir, "f1.raw", bump(0.4));
  writeFloats(dir, "f2.raw", bump(0.6));
}

// Lines of a text.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

TEST(CurveReg, RegistersShiftedBumpsTowardsEachOther) {
  struct Case {
    std::string name;
    std::string list;  // empty: inputs on the command line
  };
  const std::vector<Case> cases = {{"command line", ""},
                                   {"list", "f1.raw\nf2.raw\n"},
                                   {"list without last newline", "f1.raw\nf2.raw"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBumps(dir);
    std::vector<std::string> args;
    if (c.list.empty()) {
      args = {"-curve_reg", "30", "0.5", "0.01", "f1.raw", "f2.raw", "d1.raw", "d2.raw"};
    } else {
      writeText(dir, "list.txt", c.list);
      args = {"-curve_reg_list", "30", "0.5", "0.01", "list.txt", "d1.raw", "d2.raw"};
    }
    const RunResult r = gyrant(dir, args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    if (!c.list.empty()) {
      EXPECT_EQ(r.out.substr(0, 24), "N = 2\nfirst fn = f1.raw\n");
    }
    EXPECT_NE(r.out.find("points, N = 41 2\n"), std::string::npos);
    EXPECT_NE(r.out.find("max = 1.000000\nmax_subj = 1\nmax_pt = 16\n"), std::string::npos);
    EXPECT_NE(r.out.find("new smoothing level\n\n"), std::string::npos);
    const std::vector<float> d1 = readFloats(dir, "d1.raw");
    const std::vector<float> d2 = readFloats(dir, "d2.raw");
    ASSERT_EQ(d1.size(), 41u);
    ASSERT_EQ(d2.size(), 41u);
    // The ends stay. Sample t of a function is read at t - d(t): the bump at
    // 0.4 is read earlier (d > 0) and the one at 0.6 later, by maps that
    // mirror each other as the bumps do.
    EXPECT_EQ(d1.front(), 0.0f);
    EXPECT_EQ(d1.back(), 0.0f);
    EXPECT_GT(d1[20], 0.05f);
    for (int i = 0; i < kSamples; ++i) EXPECT_NEAR(d1[i], -d2[kSamples - 1 - i], 1e-4) << i;
    EXPECT_EQ(lines(readText(dir, "mapped.txt")).size(), 41u);
  }
}

TEST(CurveReg, RefusesMismatchedListsAndUnreadableInputs) {
  const auto inputs = [](const TempDir& dir) {
    writeBumps(dir);
    writeText(dir, "three.txt", "f1.raw\nf2.raw\nf1.raw\n");
    writeText(dir, "gone.txt", "f1.raw\nmissing.raw\n");
    writeText(dir, "two.txt", "f1.raw\nf2.raw\n");
    writeFloats(dir, "short.raw", std::vector<float>(10, 1.0f));
  };
  struct Case {
    std::vector<std::string> args;
    std::string last;
  };
  const std::vector<Case> cases = {
      {{"-curve_reg_list", "5", "0.5", "0.01", "three.txt", "d1.raw", "d2.raw"},
       "inputs = 3, outputs = 2"},
      {{"-curve_reg_list", "5", "0.5", "0.01", "none.txt", "d1.raw", "d2.raw"},
       "error opening list file none.txt: No such file or directory"},
      {{"-curve_reg_list", "5", "0.5", "0.01", "gone.txt", "d1.raw", "d2.raw"},
       "file missing.raw can't be read: No such file or directory"},
      {{"-curve_reg", "5", "0.5", "0.01", "missing.raw", "f2.raw", "d1.raw", "d2.raw"},
       "can\'t open file missing.raw: No such file or directory"},
      // Every input holds as many samples as the first.
      {{"-curve_reg", "5", "0.5", "0.01", "f1.raw", "short.raw", "d1.raw", "d2.raw"},
       "array file short.raw holds 10 values, 41 needed"},
      // The step is a share of the curve parameter's range (0, 1].
      {{"-curve_reg", "5", "5", "0.01", "f1.raw", "f2.raw", "d1.raw", "d2.raw"},
       "gyrant -curve_reg: argument 2 (step size) '5' must be above 0 and at most 1"},
      {{"-curve_reg_list", "5", "1.01", "0.01", "two.txt", "d1.raw", "d2.raw"},
       "gyrant -curve_reg_list: argument 2 (step size) '1.01' must be above 0 and at most 1"},
  };
  for (const Case& c : cases) expectRefusedWithLastLine(inputs, c.args, c.last);

  TempDir dir;
  writeBumps(dir);
  const RunResult even =
      gyrant(dir, {"-curve_reg", "5", "0.5", "0.01", "f1.raw", "f2.raw", "d1.raw", "d2.raw", "x"});
  EXPECT_EQ(even.status, 1);
  EXPECT_EQ(even.out.rfind("usage: gyrant -curve_reg [steps]", 0), 0u);

  // A surplus output is not touched.
  writeText(dir, "two.txt", "f1.raw\nf2.raw");
  EXPECT_EQ(
      gyrant(dir, {"-curve_reg_list", "2", "0.5", "0.01", "two.txt", "d1.raw", "d2.raw", "d3.raw"})
          .status,
      0);
  EXPECT_FALSE(exists(dir, "d3.raw"));
}

TEST(AdjustGofAndThk, OffsetMapsMoveParametersAndProfiles) {
  const int n = 11;
  std::vector<float> gof = {0.0f, 0.25f, 0.5f, 0.8f, 0.95f, 1.0f};
  std::vector<float> profile;
  for (int i = 0; i < n; ++i) profile.push_back(static_cast<float>(i * i));
  struct Case {
    std::string name;
    const char* word;
    std::vector<float> map;
    std::vector<float> input;
    std::vector<float> output;
  };
  std::vector<float> shiftedProfile;
  for (int i = 0; i < n; ++i) shiftedProfile.push_back(profile[std::min(i + 1, n - 1)]);
  const std::vector<Case> cases = {
      {"zero map keeps GOF", "-adjust_GOF", std::vector<float>(n, 0.0f), gof, gof},
      // t* - 0.1 = t: every value moves up by 0.1 where the map reaches it.
      {"constant map shifts GOF",
       "-adjust_GOF",
       std::vector<float>(n, 0.1f),
       gof,
       {0.1f, 0.35f, 0.6f, 0.9f, 0.95f, 1.0f}},
      {"zero map keeps the profile", "-adjust_THK", std::vector<float>(n, 0.0f), profile, profile},
      // A map of minus one sample reads each value one sample later.
      {"shift by one sample", "-adjust_THK", std::vector<float>(n, -0.1f), profile, shiftedProfile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFloats(dir, "map.raw", c.map);
    writeFloats(dir, "in.raw", c.input);
    const RunResult r = gyrant(dir, {c.word, "map.raw", "in.raw", "out.raw"});
    EXPECT_EQ(r.status, 0);
    const std::vector<float> out = readFloats(dir, "out.raw");
    ASSERT_EQ(out.size(), c.output.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.output[i], 1e-5) << i;
  }
  expectRefusedWithLastLine(
      [](const TempDir& dir) {
        writeFloats(dir, "map.raw", std::vector<float>(5, 0.0f));
        writeFloats(dir, "in.raw", std::vector<float>(6, 1.0f));
      },
      {"-adjust_THK", "map.raw", "in.raw", "out.raw"},
      "for -adjust_THK option, number of points must be the same in the map and the thickness "
      "file");
}

}  // namespace

}  // namespace curveRegistrationCommandsTest
