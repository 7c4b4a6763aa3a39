// End-to-end tests of the multi-channel demons words on bandwidth-8 maps;
// the registration itself is tested in tests/registration.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace demonsCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;
// Bandwidth 8 gives 256 grid points. A map file holds kGrid + 2 = 258 floats, because the two
// poles follow the grid. That is the count the refusal of short.raw quotes further down.
const int kGrid = 4 * kBw * kBw;

// A smooth map turned about z, on the grid and then the two poles.
std::vector<float> turnedMap(double turn, float scale = 1.0f) {
  // Each value is one fixed function, x + 0.5 z + 0.3 x y, read at the point turned by `turn`. At
  // (1, 0, 0), turn 0 gives 1.0, while turn 0.15 reads it at about (0.989, 0.149, 0) and gives
  // about 1.033. Two maps whose turns differ by 0.15 are therefore the same pattern rotated, and a
  // registration has a known warp to find.
  std::vector<float> values;
  const double c = std::cos(turn), s = std::sin(turn);
  auto add = [&](const Point& p) {
    const Point q(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
    // The scale multiplies the finished value, so a negative one mirrors the map in sign and
    // leaves its pattern in place. The negative weight tests depend on this.
    values.push_back(scale * static_cast<float>(q.x + 0.5 * q.z + 0.3 * q.x * q.y));
  };
  for (int i = 0; i < kGrid; ++i) add(gridPoint(i, kBw));
  // The order matters: the pole z = -1 comes first, then z = 1. Turning about z leaves both where
  // they are, so at scale 1 they hold -0.5 and 0.5 whatever the turn.
  add(Point(0, 0, -1));
  add(Point(0, 0, 1));
  return values;
}

// The place in this vector is the argument number the error messages quote: 1 is the bandwidth, 2
// sigma u, 5 the step size, 6 the iterations, and 8 and 9 the two outputs. Ten entries are
// returned, so a first appended option is argument 10 and its value argument 11. Adding or
// removing an entry here shifts the numbers expected in the refusal tests.
std::vector<std::string> demonsArgs(const char* word, const char* iters) {
  return {word, std::to_string(kBw), "0.001", "tar.raw", "tmp.raw", "0.05", iters, "-1", "w.m",
          "f.m"};
}

// Every number is checked before any work, the channel weights of -att_wts
// (all the arguments up to the next one that begins with "-") included.
TEST(Demons2, RefusesANumberThatDoesNotParseBeforeAnyWork) {
  struct Case {
    std::vector<std::string> extra;  // replaces argument `at` when at > 0, else is appended
    // Zero can mark appending because index 0 is the word itself, which no case replaces. When at
    // > 0, only extra[0] is used.
    int at;
    const char* message;
  };
  // The numbers follow from the ten fixed arguments: -att_wts is argument 10, 0.5 is 11 and 'half'
  // is 12. In the last case -tar_atts, t.raw and -sigma_v take 10 to 12, which leaves '2.5x' as
  // 13.
  const std::vector<Case> cases = {
      {{"8x"}, 1, "argument 1 (bw) '8x' is not a number"},
      {{"fast"}, 5, "argument 5 (step size) 'fast' is not a number"},
      {{"-att_wts", "0.5", "half", "-symm"},
       0,
       "argument 12 (channel weight) 'half' is not a number"},
      {{"-tar_atts", "t.raw", "-sigma_v", "2.5x"},
       0,
       "argument 13 (sigma v) '2.5x' is not a number"},
  };
  for (const char* word : {"-Demons_VSH2", "-Demons_spatial2"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = demonsArgs(word, "3");
      if (c.at > 0) {
        args[static_cast<std::size_t>(c.at)] = c.extra[0];
      } else {
        args.insert(args.end(), c.extra.begin(), c.extra.end());
      }
      SCOPED_TRACE(join(args));
      // The directory starts with no maps in it, so tar.raw, tmp.raw and t.raw are all absent. A
      // complaint about the number, rather than about a file, shows that parsing comes before the
      // maps are opened.
      TempDir dir;
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The whole of standard error is compared, so a second message or a different first one
      // fails the test.
      EXPECT_EQ(r.err, "gyrant " + std::string(word) + ": " + c.message + "\n");
      EXPECT_TRUE(entries(dir).empty());
    }
  }
}

TEST(Demons2, EachWordWritesTheWarpedSphereAndItsField) {
  for (const char* word : {"-Demons_VSH2", "-Demons_spatial2"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeFloats(dir, "tar.raw", turnedMap(0.0));
    writeFloats(dir, "tmp.raw", turnedMap(0.15));
    const RunResult r = gyrant(dir, demonsArgs(word, "3"));
    // This has to be an ASSERT: the checks below read w.m and f.m, which a failed run may not have
    // written.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("N_atts 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("SPD initialized"), std::string::npos);
    // A progress line numbered 2 shows that the run went beyond its first iteration. The tab after
    // the digit keeps numbers such as 20 from matching.
    EXPECT_NE(r.out.find("iter \t2\t"), std::string::npos);
    EXPECT_EQ(vertexPoints(dir, "w.m").size(), static_cast<std::size_t>(kGrid + 2));
    EXPECT_EQ(vertexPoints(dir, "f.m").size(), static_cast<std::size_t>(kGrid + 2));
  }
}

// The listed target is the map times 2 and its template the turned map times -2, so the two have
// opposite signs until the template is flipped: -2 times -1 is 2. The weight -0.5 is what asks for
// that flip.
TEST(Demons2, FlipsTheTemplateOfANegativelyWeightedListedChannel) {
  TempDir dir;
  writeFloats(dir, "tar.raw", turnedMap(0.0));
  writeFloats(dir, "tmp.raw", turnedMap(0.1));
  writeFloats(dir, "tar2.raw", turnedMap(0.0, 2.0f));
  writeFloats(dir, "tmp2.raw", turnedMap(0.1, -2.0f));
  writeText(dir, "tar.txt", "tar2.raw\n");
  writeText(dir, "tmp.txt", "tmp2.raw\n");
  writeFloats(dir, "w.raw", {-0.5f});
  auto args = demonsArgs("-Demons_VSH2", "1");
  for (const char* a :
       {"-tar_atts_list", "tar.txt", "-tmp_atts_list", "tmp.txt", "-tmp_wts_list", "w.raw"})
    args.push_back(a);
  const RunResult r = gyrant(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  // Two pairs take part here, the positional tar.raw and tmp.raw and the listed one, yet the count
  // stays 1 because it leaves out channels that come from lists.
  EXPECT_NE(r.out.find("N_atts 1\n"), std::string::npos);
  EXPECT_NE(r.out.find("negative weight 1\n"), std::string::npos);
  EXPECT_TRUE(exists(dir, "f.m"));
}

TEST(Demons2, RefusesAMissingChannelMap) {
  TempDir dir;
  // Only the target is written, so the template tmp.raw is the one input that can be reported
  // missing.
  writeFloats(dir, "tar.raw", turnedMap(0.0));
  const RunResult r = gyrant(dir, demonsArgs("-Demons_spatial2", "1"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("file tmp.raw does not exist\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(dir, "w.m"));
  EXPECT_FALSE(exists(dir, "f.m"));
}

TEST(Demons2, ReportsNegativeWeightsBeforeReadingTheMasks) {
  TempDir dir;
  writeFloats(dir, "tar.raw", turnedMap(0.0));
  writeFloats(dir, "tmp.raw", turnedMap(0.1));
  writeFloats(dir, "tar2.raw", turnedMap(0.0, 2.0f));
  writeFloats(dir, "tmp2.raw", turnedMap(0.1, -2.0f));
  writeText(dir, "tar.txt", "tar2.raw\n");
  writeText(dir, "tmp.txt", "tmp2.raw\n");
  writeFloats(dir, "w.raw", {-0.5f});
  // Two values cannot cover the 258 vertices, so reading this mask has to fail. That failure is
  // the marker against which the weight note is timed.
  writeFloats(dir, "mask.raw", {1.0f, 1.0f});
  auto args = demonsArgs("-Demons_spatial2", "1");
  for (const char* a : {"-tar_atts_list", "tar.txt", "-tmp_atts_list", "tmp.txt", "-tmp_wts_list",
                        "w.raw", "-tmp_weight_mask", "mask.raw"})
    args.push_back(a);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1);
  // The note goes to standard output and the refusal to standard error, so their positions cannot
  // be compared. The order is shown by the note being there at all in a run that the mask ends,
  // and by the absence of "SPD initialized".
  const std::size_t note = r.out.find("negative weight 1\n");
  ASSERT_NE(note, std::string::npos) << r.out;
  EXPECT_NE(r.err.find("mask.raw"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("SPD initialized"), std::string::npos);
  EXPECT_FALSE(exists(dir, "w.m"));
  EXPECT_FALSE(exists(dir, "f.m"));
}

// Every option reaches the registration: a default value given changes
// nothing, the last of a repeated option counts, flags commute, a channel
// takes weight 1 unless -att_wts names it, and each setting changes the warp
// where it applies.
TEST(Demons2, EachOptionReachesTheRegistration) {
  auto setup = [](const TempDir& dir) {
    writeFloats(dir, "tar.raw", turnedMap(0.0));
    writeFloats(dir, "tmp.raw", turnedMap(0.15));
    std::vector<float> half(static_cast<std::size_t>(kGrid + 2), 1.0f);
    // Of the 258 entries the first 129 become 0 and the other 129 stay 1. A mask of a single value
    // throughout would be a weaker probe, since it treats all vertices alike.
    for (std::size_t i = 0; i < half.size() / 2; ++i) half[i] = 0.0f;
    writeFloats(dir, "half.raw", half);
  };
  const std::vector<std::string> channel = {"-tar_atts", "tar.raw", "-tmp_atts", "tmp.raw"};
  // Puts the extra channel in front of the options under test. That channel repeats tar.raw and
  // tmp.raw, so with the positional pair there are two channels with the same data, and "-att_wts
  // 1 1" spells out the default weight for both.
  auto with = [&](std::vector<std::string> tail) {
    tail.insert(tail.begin(), channel.begin(), channel.end());
    return tail;
  };
  // Each entry holds two option lists and whether their outputs must agree. The -sigma_x entry has
  // -norm_step on both sides, since -sigma_x is refused without it and the comparison must differ
  // in sigma_x alone.
  const std::vector<OptionPair> pairs = {
      {{}, {"-sigma_v", "0", "-smooth_grad", "0"}, true},
      {{"-lap_wt", "0.5", "-lap_wt", "0.1"}, {"-lap_wt", "0.1"}, true},
      {{"-diffeo", "-symm"}, {"-symm", "-diffeo"}, true},
      {with({}), with({"-att_wts", "1", "1"}), true},
      {{}, {"-diffeo"}, false},
      {{}, {"-symm"}, false},
      {{}, {"-norm_step"}, false},
      {{}, {"-transverse_only"}, false},
      {{}, {"-lap_wt", "0.5"}, false},
      // sigma_x weighs the normalised step.
      {{"-norm_step"}, {"-norm_step", "-sigma_x", "0.5"}, false},
      {{}, {"-sigma_v", "0.1"}, false},
      {{}, {"-smooth_grad", "0.1"}, false},
      {with({"-att_wts", "1"}), with({"-att_wts", "3"}), false},
      {{}, {"-tar_weight_mask", "half.raw"}, false},
      {{}, {"-tmp_weight_mask", "half.raw"}, false},
  };
  expectOptionPairs(setup, demonsArgs("-Demons_VSH2", "2"), {"w.m", "f.m"}, pairs);
}

// Channels read from the two lists register as the same files named by
// -tar_atts and -tmp_atts: weight 1 where the weight file gives none, its
// value where it does. (The lists were read only with the weight file too.)
TEST(Demons2, ChannelListsRegisterAsTheCommandLinesChannels) {
  // In all three pairs the template is turned 0.15 further than its target (0 to 0.15, 0.3 to
  // 0.45, 1.0 to 1.15), so the channels ask for the same warp. Their different turns and scales
  // still keep them distinct, so a lost or mismatched channel can show in the output. Keep that
  // difference equal when adding a pair.
  auto setup = [](const TempDir& dir) {
    writeFloats(dir, "tar.raw", turnedMap(0.0));
    writeFloats(dir, "tmp.raw", turnedMap(0.15));
    writeFloats(dir, "tar2.raw", turnedMap(0.3, 2.0f));
    writeFloats(dir, "tmp2.raw", turnedMap(0.45, 2.0f));
    writeFloats(dir, "tar3.raw", turnedMap(1.0, 0.5f));
    writeFloats(dir, "tmp3.raw", turnedMap(1.15, 0.5f));
    writeText(dir, "tl.txt", "tar2.raw\ntar3.raw\n");
    writeText(dir, "ml.txt", "tmp2.raw\ntmp3.raw\n");
    // One weight for two listed channels: a weight file may be shorter than the lists, whereas one
    // that is longer is refused in the next test.
    writeFloats(dir, "two.raw", {2.0f});
  };
  const std::vector<std::string> named = {"-tar_atts", "tar2.raw", "tar3.raw",
                                          "-tmp_atts", "tmp2.raw", "tmp3.raw"};
  const std::vector<std::string> listed = {"-tar_atts_list", "tl.txt", "-tmp_atts_list", "ml.txt"};
  // Unlike the helper of the same name in the previous test, this one appends. The first list is
  // taken by value, so `named` and `listed` stay unchanged for the other pairs.
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<OptionPair> pairs = {
      {named, listed, true},
      {with(named, {"-att_wts", "2"}), with(listed, {"-tmp_wts_list", "two.raw"}), true},
      {listed, with(listed, {"-tmp_wts_list", "two.raw"}), false},
      {{}, listed, false},
  };
  for (const char* word : {"-Demons_VSH2", "-Demons_spatial2"}) {
    SCOPED_TRACE(word);
    // The count line tells the command line's channels only.
    expectOptionPairs(setup, demonsArgs(word, "2"), {"w.m", "f.m"}, pairs, false);
  }
}

// A list, or a map it names, that cannot be read is refused naming it, and
// so are lists that do not pair; nothing is written.
TEST(Demons2, RefusesAChannelListThatCannotBeRead) {
  struct Case {
    std::vector<std::string> options;
    const char* told;
  };
  // tl.txt and ml.txt each name one readable map and so form a valid pair; the cases depart from
  // that pair. For example, tl2.txt has two lines against the one of ml.txt, and w3.raw has three
  // weights for one channel.
  const std::vector<Case> cases = {
      {{"-tar_atts_list", "none.txt", "-tmp_atts_list", "ml.txt"},
       "can't open none.txt: No such file or directory"},
      {{"-tar_atts_list", "holed.txt", "-tmp_atts_list", "ml.txt"},
       "file nosuch.raw does not exist"},
      {{"-tar_atts_list", "tl.txt", "-tmp_atts_list", "short.txt"},
       "short.raw holds 10 values, 258 needed at bandwidth 8"},
      {{"-tar_atts_list", "tl2.txt", "-tmp_atts_list", "ml.txt"},
       "tl2.txt lists 2 maps and ml.txt 1: the two lists pair line by line"},
      {{"-tar_atts_list", "tl.txt"}, "-tar_atts_list needs -tmp_atts_list"},
      {{"-tmp_atts_list", "ml.txt"}, "-tmp_atts_list needs -tar_atts_list"},
      {{"-tmp_wts_list", "w3.raw"},
       "-tmp_wts_list needs -tmp_atts_list: it weighs the channels of the lists"},
      {{"-tar_atts_list", "tl.txt", "-tmp_atts_list", "ml.txt", "-tmp_wts_list", "w3.raw"},
       "w3.raw holds 3 weights for the 1 channel of the lists"},
  };
  for (const char* word : {"-Demons_VSH2", "-Demons_spatial2"}) {
    for (const Case& c : cases) {
      std::vector<std::string> args = demonsArgs(word, "1");
      args.insert(args.end(), c.options.begin(), c.options.end());
      SCOPED_TRACE(join(args));
      TempDir dir;
      // The same files are written for each case, so the options alone decide the outcome. Two
      // names are left out on purpose: none.txt, and the nosuch.raw that holed.txt points to.
      writeFloats(dir, "tar.raw", turnedMap(0.0));
      writeFloats(dir, "tmp.raw", turnedMap(0.1));
      writeFloats(dir, "tar2.raw", turnedMap(0.0));
      writeFloats(dir, "short.raw", std::vector<float>(10, 1.0f));
      writeText(dir, "tl.txt", "tar2.raw\n");
      writeText(dir, "tl2.txt", "tar2.raw\ntar.raw\n");
      writeText(dir, "ml.txt", "tmp.raw\n");
      writeText(dir, "holed.txt", "nosuch.raw\n");
      writeText(dir, "short.txt", "short.raw\n");
      writeFloats(dir, "w3.raw", {1.0f, 2.0f, 3.0f});
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(std::string("gyrant ") + word + ": " + c.told), std::string::npos)
          << r.err;
      EXPECT_FALSE(exists(dir, "w.m"));
      EXPECT_FALSE(exists(dir, "f.m"));
    }
  }
}

// A value with no meaning, or an option that cannot act on the word, is
// refused before any work, naming the argument or the option.
TEST(Demons2, RefusesBeforeAnyWorkWhatHasNoMeaningOrCannotAct) {
  struct Case {
    std::vector<const char*> words;
    std::vector<std::string> extra;  // replaces argument `at` when at > 0, else is appended
    int at;
    const char* told;  // the start of the line after "gyrant WORD: "
  };
  const std::vector<const char*> both = {"-Demons_VSH2", "-Demons_spatial2"};
  // Appended options start at argument 10, so a bad value is reported as 11, but an option the
  // word does not take is reported as 10, its own place. That message is cut off at "(its options:
  // ", which works because only the start of the line is compared.
  const std::vector<Case> cases = {
      {both, {"-1"}, 6, "argument 6 (iterations) '-1' must be at least 0"},
      {both, {"-0.5"}, 2, "argument 2 (sigma u) '-0.5' must be at least 0"},
      {both, {"-sigma_v", "-1"}, 0, "argument 11 (sigma v) '-1' must be at least 0"},
      {both, {"-smooth_grad", "-1"}, 0, "argument 11 (gradient smoothing) '-1' must be at least 0"},
      {both, {"-lap_wt", "-1"}, 0, "argument 11 (regulariser weight) '-1' must be at least 0"},
      {{"-Demons_spatial2"},
       {"-demon_iters", "-1"},
       0,
       "argument 11 (smoothing passes) '-1' must be at least 1"},
      {{"-Demons_spatial2"},
       {"-demon_iters", "0"},
       0,
       "argument 11 (smoothing passes) '0' must be at least 1"},
      // The passes smooth spatially; the harmonic word has none to make.
      {{"-Demons_VSH2"},
       {"-demon_iters", "20"},
       0,
       "argument 10 '-demon_iters' is not an option of -Demons_VSH2 (its options: "},
      {both, {"-sigma_x", "0.1"}, 0, "-sigma_x needs -norm_step: it scales the normalised force"},
  };
  for (const Case& c : cases) {
    for (const char* word : c.words) {
      std::vector<std::string> args = demonsArgs(word, "3");
      if (c.at > 0)
        args[static_cast<std::size_t>(c.at)] = c.extra[0];
      else
        args.insert(args.end(), c.extra.begin(), c.extra.end());
      SCOPED_TRACE(join(args));
      TempDir dir;
      // Both maps are present and valid here, so a refusal can only come from the argument under
      // test.
      writeFloats(dir, "tar.raw", turnedMap(0.0));
      writeFloats(dir, "tmp.raw", turnedMap(0.15));
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // rfind with position 0 can match only at the very start, so this is a test for a prefix: 0
      // means the message opens standard error, and anything else gives npos.
      EXPECT_EQ(r.err.rfind(std::string("gyrant ") + word + ": " + c.told, 0), 0u) << r.err;
      // The two entries are the maps written above; a third would mean the refused run had left a
      // file behind.
      EXPECT_EQ(entries(dir).size(), 2u);
    }
  }
}

}  // namespace

}  // namespace demonsCommandsTest
