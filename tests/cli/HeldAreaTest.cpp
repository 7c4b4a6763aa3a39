// The grid holds the surface: sampled through the progressive map (the
// README's map for shape measures) the regular grid of bandwidth 32 keeps
// the area and volume of a long, bent structure; sampled through the
// conformal map, which squeezes its ends, it does not, and every word that
// samples a surface onto a grid through a map says what share it holds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace heldAreaTest {

namespace {

using namespace clitest;

std::string sampleText(const char* name) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/sample/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double numberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.rfind(key);
  return at == std::string::npos ? NAN : std::atof(text.c_str() + at + key.size());
}

double area(const TempDir& dir, const std::string& mesh) {
  return numberAfter(gyrant(dir, {"-printarea", mesh}).out, "area = ");
}

double volume(const TempDir& dir, const std::string& mesh) {
  return numberAfter(gyrant(dir, {"-printvolume", mesh}).out, "volume = ");
}

// The share a held-area line gives, or NAN when the text has none.
double saidShare(const std::string& err, const std::string& lead) {
  const std::size_t at = err.find(lead);
  if (at == std::string::npos) return NAN;
  return std::atof(err.c_str() + at + lead.size());
}

}  // namespace

TEST(HeldArea, TheShapeMapsGridHoldsALongStructureAndTheConformalMapsSaysWhatItHolds) {
  TempDir dir;
  writeText(dir, "in.m", sampleText("hippocampus_L_2000.m"));
  ASSERT_EQ(gyrant(dir, {"-spheremap", "in.m", "progressive.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-cgconformal", "in.m", "cg.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-ctopos", "cg.m", "conformal.m"}).status, 0);
  const double surfaceArea = area(dir, "in.m"), surfaceVolume = volume(dir, "in.m");
  const std::string lead = "gyrant -regularsample: the grid holds ";
  struct Case {
    const char* map;
    bool holds;  // at least 97.5 % of the area and 99 % of the volume
  };
  for (const Case& c : {Case{"progressive.m", true}, Case{"conformal.m", false}}) {
    SCOPED_TRACE(c.map);
    const RunResult r = gyrant(dir, {"-regularsample", "32", c.map, "in.m", "open.m"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(gyrant(dir, {"-close_spherical_shape", "32", "open.m", "grid.m"}).status, 0);
    const double share = area(dir, "grid.m") / surfaceArea;
    const double volumeShare = volume(dir, "grid.m") / surfaceVolume;
    if (c.holds) {
      EXPECT_GE(share, 0.975);
      EXPECT_GE(volumeShare, 0.99);
      EXPECT_EQ(r.err, "");
    } else {
      // The conformal map squeezes the ends: about 90 % is held, and said.
      EXPECT_LT(share, 0.95);
      EXPECT_NEAR(saidShare(r.err, lead), 100.0 * share, 0.051) << r.err;
      EXPECT_NE(r.err.find("% of the area of in.m: its map squeezes parts of the surface between "
                           "the grid's points (sample shape measures through -spheremap)\n"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST(HeldArea, TheShapeMapsGridHoldsTheFoldsOfAGyrus) {
  // A gyrus folds into rims a few millimetres round, which a grid spread
  // evenly over the surface spans by chords (97.3 % of its area at
  // bandwidth 32); the shape map gives the rims room by their curvature.
  TempDir dir;
  writeText(dir, "in.m", sampleText("precuneus_L_1500.m"));
  ASSERT_EQ(gyrant(dir, {"-spheremap", "in.m", "map.m"}).status, 0);
  const RunResult r = gyrant(dir, {"-regularsample", "32", "map.m", "in.m", "open.m"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(gyrant(dir, {"-close_spherical_shape", "32", "open.m", "grid.m"}).status, 0);
  EXPECT_GE(area(dir, "grid.m") / area(dir, "in.m"), 0.975);
  EXPECT_GE(volume(dir, "grid.m") / volume(dir, "in.m"), 0.99);
}

TEST(HeldArea, EveryWordThatSamplesThroughAMapSaysWhatShareItHolds) {
  TempDir dir;
  writeText(dir, "in.m", sampleText("hippocampus_L_2000.m"));
  ASSERT_EQ(gyrant(dir, {"-cgconformal", "in.m", "cg.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-ctopos", "cg.m", "conformal.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-spheremap", "in.m", "progressive.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-regularsphere", "32", "grid32.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-regularsample", "32", "progressive.m", "in.m", "s.m"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-close_spherical_shape", "32", "s.m", "sampled.m"}).status, 0);
  // An icosahedron on the unit sphere: a map far too coarse to hold the
  // sampled surface.
  writeText(dir, "coarse.m", icosahedronText(1.0, Tessary::Point(0, 0, 0)));
  struct Case {
    std::vector<std::string> line;
    std::string output;   // closed when it is an open grid
    std::string surface;  // whose area is the whole
    std::string lead;
  };
  const Case cases[] = {
      {{"-fastsampling", "conformal.m", "grid32.m", "in.m", "fast.m"},
       "fast.m",
       "in.m",
       "gyrant -fastsampling: the sampled mesh holds "},
      {{"-regularsample2", "32", "coarse.m", "sampled.m", "back.m"},
       "back.m",
       "sampled.m",
       "gyrant -regularsample2: back.m holds "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.line));
    const RunResult r = gyrant(dir, c.line);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string whole = c.output;
    if (c.line[0] == "-fastsampling") {
      ASSERT_EQ(gyrant(dir, {"-close_spherical_shape", "32", c.output, "closed.m"}).status, 0);
      whole = "closed.m";
    }
    const double share = area(dir, whole) / area(dir, c.surface);
    ASSERT_LT(share, 0.97);
    EXPECT_NEAR(saidShare(r.err, c.lead), 100.0 * share, 0.051) << r.err;
  }
  // Through the progressive map the grid holds the surface: nothing said.
  const RunResult quiet =
      gyrant(dir, {"-fastsampling", "progressive.m", "grid32.m", "in.m", "fast2.m"});
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace heldAreaTest
