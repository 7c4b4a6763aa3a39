// End-to-end tests of the one rule for a mesh given as a map onto the unit
// sphere, of the refusal of points that no face of a map holds, and of the
// value counts of regular-sphere arrays checked before any work.
//
// The oracle is invariance: a sphere map of radius 100 (as other tools write
// them) gives what the unit map gives; a map facing inward, or a surface
// whose map is in its "conformal" key, is refused naming it, with nothing
// written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SphereFixtures.h"

namespace sphereMapInputsTest {

namespace {

using namespace clitest;
using Tessary::Point;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The .m text with every face's last two corners swapped.
std::string reversedFaces(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    int id, a, b, c;
    if (std::sscanf(line.c_str(), "Face %d %d %d %d", &id, &a, &b, &c) == 4)
      out << "Face " << id << ' ' << a << ' ' << c << ' ' << b << '\n';
    else
      out << line << '\n';
  }
  return out.str();
}

Point ellipsoid(Point p) { return Point(2.0 * p.x, 1.5 * p.y, p.z); }

// The closed regular sphere of bandwidth 4 as a unit map ("unit.m"), at
// radius 100 ("r100.m"), at radius 100 facing inward ("inward.m"); the
// surface it maps ("surf.m"), the surface with its map in the "conformal"
// key ("keyed.m"); the open grid as query mesh; per-vertex and grid arrays;
// a field of targets and one of small tangent vectors.
void writeMapInputs(const TempDir& dir) {
  writeSphere(dir, "unit.m", 4, true);
  writeSphere(dir, "r100.m", 4, true, [](int, Point p) { return p * 100.0; });
  writeText(dir, "inward.m", reversedFaces(readText(dir, "r100.m")));
  writeSphere(dir, "surf.m", 4, true, [](int, Point p) { return ellipsoid(p); });
  {
    Tessary::Solid sphere;
    sphere.generate_regular_sphere(4, 0, 0);
    sphere.close_std_shape(4, 0, 0);
    std::ostringstream text;
    for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it) {
      const Point p = it.value()->point;
      const Point q = ellipsoid(p);
      char line[256];
      std::snprintf(line, sizeof line, "Vertex %d %g %g %g {conformal=(%lf %lf %lf)}\n",
                    it.value()->id, q.x, q.y, q.z, p.x, p.y, p.z);
      text << line;
    }
    std::istringstream faces(readText(dir, "unit.m"));
    std::string line;
    while (std::getline(faces, line))
      if (line.rfind("Face", 0) == 0) text << line << '\n';
    writeText(dir, "keyed.m", text.str());
  }
  writeSphere(dir, "query.m", 4);
  std::vector<float> v(66), grid(64);
  for (int i = 0; i < 66; ++i) v[i] = static_cast<float>(std::sin(0.3 * i));
  for (int i = 0; i < 64; ++i) grid[i] = static_cast<float>(gridPoint(i, 4).z + gridPoint(i, 4).x);
  writeFloats(dir, "v.raw", v);
  writeFloats(dir, "grid.raw", grid);
  // Targets: the grid turned a little about z.
  writeSphere(dir, "targets.m", 4, false, [](int, Point p) {
    return Point(p.x * std::cos(0.1) - p.y * std::sin(0.1),
                 p.x * std::sin(0.1) + p.y * std::cos(0.1), p.z);
  });
  // Warp vectors: 0.05 along the growing longitude.
  writeSphere(dir, "warp.m", 4, true, [](int, Point p) { return Point(-p.y, p.x, 0.0) * 0.05; });
}

enum class Output { kRaw, kMesh, kNone };

struct MapCase {
  std::vector<std::string> args;
  Output output;
  // The word locates points in the map's faces (or writes them): a map
  // facing inward is refused; otherwise it is read by its directions.
  bool readsFaces;
};

// The output `name` against the unit map's ("unit.out").
void expectSameOutput(const TempDir& dir, const std::string& name, Output kind) {
  switch (kind) {
    case Output::kRaw: {
      const std::vector<float> a = readFloats(dir, "unit.out"), b = readFloats(dir, name);
      ASSERT_EQ(a.size(), b.size());
      double largest = 0.0;
      for (float x : a) largest = std::fmax(largest, std::fabs(x));
      ASSERT_GT(largest, 0.0);
      for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i], 1e-4 * largest) << i;
      break;
    }
    case Output::kMesh: {
      const auto a = vertexPoints(dir, "unit.out");
      const auto b = vertexPoints(dir, name);
      ASSERT_EQ(a.size(), b.size());
      for (const auto& [id, p] : a) {
        SCOPED_TRACE(id);
        expectNear(b.at(id), p, 1e-3);
      }
      break;
    }
    case Output::kNone: break;
  }
}

// Runs each word over the unit map, a map of radius 100, the same facing
// inward, and a surface whose map is in its key ("MAP" and "OUT" stand for
// the map's file and the output's).
void expectTheSphereMapRule(const std::vector<MapCase>& cases) {
  for (const MapCase& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeMapInputs(dir);
    auto run = [&](const std::string& map) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "MAP") a = map + ".m";
        if (a == "OUT") a = map + ".out";
      }
      return gyrant(dir, args);
    };

    const RunResult u = run("unit");
    ASSERT_EQ(u.status, 0) << u.out;

    const RunResult big = run("r100");
    EXPECT_EQ(big.status, 0) << big.out;
    EXPECT_FALSE(contains(big.out, "lie in no face")) << big.out;
    if (big.status == 0) expectSameOutput(dir, "r100.out", c.output);

    const RunResult in = run("inward");
    if (c.readsFaces) {
      EXPECT_EQ(in.status, 1) << in.out;
      EXPECT_TRUE(contains(in.err,
                           "inward.m faces inward: its faces enclose a negative volume "
                           "(`-flipvertexorder` reverses them)\n"))
          << in.out;
      EXPECT_FALSE(exists(dir, "inward.out"));
    } else {
      EXPECT_EQ(in.status, 0) << in.out;
      if (in.status == 0) expectSameOutput(dir, "inward.out", c.output);
    }

    const RunResult k = run("keyed");
    EXPECT_EQ(k.status, 1) << k.out;
    EXPECT_TRUE(contains(k.err,
                         "keyed.m is not on the unit sphere: its map is in the 'conformal' "
                         "key (`-ctopos`)\n"))
        << k.out;
    EXPECT_FALSE(exists(dir, "keyed.out"));
  }
}

// The words that sample through a map: until now a map of radius 100 or
// facing inward gave zeros, or kept unlocated vertices, with status 0.
TEST(SphereMapInputs, SamplingWordsReadOtherRadiiAsUnitAndRefuseInwardOrKeyedMaps) {
  expectTheSphereMapRule({
      {{"-gausssmooth_attribute", "4", "MAP", "v.raw", "0.5", "OUT"}, Output::kRaw, true},
      {{"-gausssmooth_attribute3", "4", "MAP", "v.raw", "0.5", "OUT"}, Output::kRaw, true},
      {{"-sample_metric_tensors", "4", "surf.m", "MAP", "OUT"}, Output::kRaw, true},
      {{"-regularsample2", "4", "MAP", "surf.m", "OUT"}, Output::kMesh, true},
      {{"-regularsample", "4", "MAP", "surf.m", "OUT"}, Output::kMesh, true},
      {{"-fastsampling", "MAP", "query.m", "surf.m", "OUT"}, Output::kMesh, true},
  });
}

// The other words that take a map: those that read only its vertices'
// directions read one facing inward as it is.
TEST(SphereMapInputs, OtherMapWordsReadOtherRadiiAsUnitAndRefuseKeyedMaps) {
  expectTheSphereMapRule({
      {{"-testFundForm", "surf.m", "MAP", "query.m"}, Output::kNone, true},
      {{"-testMetricMismatch", "4", "surf.m", "MAP", "surf.m", "MAP"}, Output::kNone, true},
      {{"-attribute_interp", "4", "grid.raw", "MAP", "OUT"}, Output::kRaw, false},
      {{"-rotation_interp", "4", "targets.m", "MAP", "OUT"}, Output::kMesh, false},
      {{"-apply_sphere_warp_arcsin", "MAP", "warp.m", "OUT"}, Output::kMesh, false},
      {{"-apply_sphere_warp_arcsin2", "4", "MAP", "warp.m", "OUT"}, Output::kMesh, false},
  });
}

// Maps named by an option or a trailing argument follow the same rule.
TEST(SphereMapInputs, MapsGivenAsOptionsFollowTheSameRule) {
  const std::string inwardLine =
      "inward.m faces inward: its faces enclose a negative volume (`-flipvertexorder` reverses "
      "them)\n";
  struct Refusal {
    std::vector<std::string> args;
  };
  const std::vector<Refusal> refusals = {
      {{"-Demons_VSH", "4", "0.01", "closed.raw", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m",
        "-metric_cost", "surf.m", "surf.m", "inward.m", "unit.m", "0.5"}},
      {{"-random_shape_warp", "surf.m", "1", "1", "1", "1", "o.m", "inward.m"}},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeMapInputs(dir);
    writeFloats(dir, "closed.raw", std::vector<float>(66, 1.0f));
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.err, inwardLine)) << r.out;
    EXPECT_EQ(entries(dir), before);
  }
  // The starting map of the descent, at radius 100, starts it on the unit
  // sphere where the unit map would.
  TempDir dir;
  writeMapInputs(dir);
  const RunResult r = gyrant(dir, {"-spheremaptest", "surf.m", "o.m", "5.0", "0.03", "-init",
                                   "r100.m", "-max_iters", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto start = vertexPoints(dir, "unit.m");
  for (const auto& [id, p] : vertexPoints(dir, "o.m")) {
    SCOPED_TRACE(id);
    expectNear(p, start.at(id), 1e-5);
  }
}

// A surface that is no sphere about the origin, given as a map, is refused
// with the range of its distances from the origin.
TEST(SphereMapInputs, AMeshOnNoSphereAboutTheOriginIsRefusedWithItsRange) {
  TempDir dir;
  writeMapInputs(dir);
  const RunResult r = gyrant(dir, {"-regularsample", "4", "surf.m", "surf.m", "o.m"});
  EXPECT_EQ(r.status, 1) << r.out;
  double nearest = HUGE_VAL, farthest = 0.0;
  for (const auto& [id, p] : vertexPoints(dir, "surf.m")) {
    nearest = std::fmin(nearest, p.norm());
    farthest = std::fmax(farthest, p.norm());
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "surf.m is not on the unit sphere: its vertices lie %g to %g from the origin\n",
                nearest, farthest);
  EXPECT_TRUE(contains(r.err, line)) << r.out;
  EXPECT_FALSE(exists(dir, "o.m"));
}

// The sampling words that map a surface themselves refuse one facing
// inward before any work: its map would hold no grid point, and the
// cylinder map used to fill those in and end with status 0.
TEST(SphereMapInputs, SurfacesFacingInwardAreRefusedByTheWordsThatMapThem) {
  std::ifstream file(std::string(TEST_DATA_DIR) + "/sample/hippocampus_L_2000.m");
  std::ostringstream read;
  read << file.rdbuf();
  const std::string hippocampus = read.str();
  ASSERT_FALSE(hippocampus.empty());
  for (const char* word :
       {"-regularsampling", "-regularsampling_no_attributes", "-cylindersampling"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeText(dir, "outward.m", hippocampus);
    writeText(dir, "inward.m", reversedFaces(hippocampus));
    const RunResult out = gyrant(dir, {word, "4", "outward.m", "o.m"});
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_FALSE(contains(out.out, "lie in no face")) << out.out;
    const RunResult in = gyrant(dir, {word, "4", "inward.m", "i.m"});
    EXPECT_EQ(in.status, 1) << in.out;
    EXPECT_TRUE(contains(in.err,
                         "inward.m faces inward: its faces enclose a negative volume "
                         "(`-flipvertexorder` reverses them)\n"))
        << in.out;
    EXPECT_FALSE(contains(in.out, "star map done")) << in.out;
    EXPECT_FALSE(exists(dir, "i.m"));
  }
}

// The .m text less every face that touches the vertex of largest x or one
// of its neighbours: a hole about (1, 0, 0) with grid directions inside it.
std::string holedText(const std::string& text) {
  std::map<int, Point> points;
  std::vector<Corners> faces;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    int id;
    Point p;
    Corners f{};
    if (std::sscanf(line.c_str(), "Vertex %d %lf %lf %lf", &id, &p.x, &p.y, &p.z) == 4)
      points[id] = p;
    else if (std::sscanf(line.c_str(), "Face %d %d %d %d", &f.id, &f.a, &f.b, &f.c) == 4)
      faces.push_back(f);
  }
  int centre = points.begin()->first;
  for (const auto& [id, p] : points)
    if (p.x > points[centre].x) centre = id;
  std::set<int> ring = {centre};
  for (const Corners& f : faces)
    if (f.a == centre || f.b == centre || f.c == centre) ring.insert({f.a, f.b, f.c});
  std::ostringstream out;
  for (const auto& [id, p] : points)
    out << "Vertex " << id << ' ' << number(p.x) << ' ' << number(p.y) << ' ' << number(p.z)
        << '\n';
  for (const Corners& f : faces)
    if (!ring.count(f.a) && !ring.count(f.b) && !ring.count(f.c))
      out << "Face " << f.id << ' ' << f.a << ' ' << f.b << ' ' << f.c << '\n';
  return out.str();
}

// A map or surface with a hole leaves grid points in no face: each sampling
// word refuses them, as -regularsampling does, naming the likely causes; the
// cylinder map, the smoothing and the metric tensors used to go on with
// filled-in or zero values and status 0. A map with a hole samples the
// surface with the same hole: a map and its surface share their ids.
TEST(SphereMapInputs, PointsInNoFaceAreRefusedNamingTheLikelyCauses) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"-cylindersampling", "4", "holed.m", "o.m"}, "holed.m", "o.m"},
      {{"-regularsampling", "4", "holed.m", "o.m"}, "holed.m", "o.m"},
      {{"-gausssmooth_attribute", "4", "holedmap.m", "v61.raw", "0.5", "o.raw"},
       "holedmap.m",
       "o.raw"},
      {{"-gausssmooth_attribute3", "4", "holedmap.m", "v61.raw", "0.5", "o.raw"},
       "holedmap.m",
       "o.raw"},
      {{"-sample_metric_tensors", "4", "holedsurf.m", "holedmap.m", "o.raw"},
       "holedmap.m",
       "o.raw"},
      {{"-regularsample", "4", "holedmap.m", "holedsurf.m", "o.m"}, "holedmap.m", "o.m"},
      {{"-fastsampling", "holedmap.m", "query.m", "holedsurf.m", "o.m"}, "holedmap.m", "o.m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeMapInputs(dir);
    writeText(dir, "holedmap.m", holedText(readText(dir, "unit.m")));
    writeText(dir, "holedsurf.m", holedText(readText(dir, "surf.m")));
    // One value per vertex the holed map keeps (those of no face are dropped).
    writeFloats(dir, "v61.raw", std::vector<float>(61, 1.0f));
    writeSphere(dir, "surface.m", 4, true,
                [](int, Point p) { return p * 2.0 + Point(0.5, -0.25, 1.0); });
    writeText(dir, "holed.m", holedText(readText(dir, "surface.m")));
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(contains(r.err, c.named + ": ")) << r.out;
    EXPECT_TRUE(contains(r.err,
                         " points lie in no face\nlikely causes: a surface or map with a "
                         "hole, a surface or map facing inward, a map not on the unit "
                         "sphere\n"))
        << r.out;
    EXPECT_FALSE(exists(dir, c.output));
  }
}

// The registration and transform words check the length of each array of
// the regular sphere before any work: a short one used to be told after
// the set-up lines of the registration, without what it lacks.
TEST(SphereMapInputs, ShortGridArraysAreRefusedBeforeAnyWorkNamingTheStepThatGivesThem) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  const std::string closeStep = ": sample onto the closed sphere (`-close_spherical_shape`)\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-Demons_VSH", "32", "0.01", "open32.raw", "open32.raw", "0.5", "2", "0.001", "w.m", "f.m"},
       "open32.raw holds 4,096 values, 4,098 needed at bandwidth 32" + closeStep},
      {{"-Demons_spatial", "4", "0.01", "closed.raw", "open.raw", "0.5", "2", "0.001", "w.m",
        "f.m"},
       "open.raw holds 64 values, 66 needed at bandwidth 4" + closeStep},
      {{"-Demons_VSH2", "4", "0.01", "open.raw", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m"},
       "open.raw holds 64 values, 66 needed at bandwidth 4" + closeStep},
      {{"-Demons_VSH2", "4", "0.01", "closed.raw", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m",
        "-tar_weight_mask", "short.raw"},
       "short.raw holds 10 values, 66 needed at bandwidth 4\n"},
      {{"-test_resampling_matrix", "4", "warp.m", "open.raw", "o.raw"},
       "open.raw holds 64 values, 66 needed at bandwidth 4" + closeStep},
      {{"-surf_recon", "4", "unit.m", "metric.raw", "closed.raw", "o.m"},
       "metric.raw holds 192 values, 198 needed at bandwidth 4" + closeStep},
      {{"-crosscor_gen", "4", "closed.raw", "open.raw", "unit.m", "o.m"},
       "open.raw holds 64 values, 66 needed at bandwidth 4" + closeStep},
      {{"-rotate_attribute", "4", "short.raw", "angles.txt", "o.raw"},
       "short.raw holds 10 values, 64 (or 66 with the poles) needed at bandwidth 4\n"},
      {{"-gausssmooth_attribute2", "4", "short.raw", "0.1", "o.raw"},
       "short.raw holds 10 values, 64 (or 66 with the poles) needed at bandwidth 4\n"},
      {{"-attribute_interp", "4", "short.raw", "unit.m", "o.raw"},
       "short.raw holds 10 values, 64 (or 66 with the poles) needed at bandwidth 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    TempDir dir;
    writeMapInputs(dir);
    writeFloats(dir, "open32.raw", std::vector<float>(4096, 1.0f));
    writeFloats(dir, "open.raw", std::vector<float>(64, 1.0f));
    writeFloats(dir, "closed.raw", std::vector<float>(66, 1.0f));
    writeFloats(dir, "metric.raw", std::vector<float>(192, 1.0f));
    writeFloats(dir, "short.raw", std::vector<float>(10, 1.0f));
    writeText(dir, "angles.txt", "0.1 0.2 0.3\n");
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    // The refusal is the last line and comes before any set-up line.
    ASSERT_GE(r.err.size(), c.message.size()) << r.out;
    EXPECT_EQ(r.err.substr(r.err.size() - c.message.size()), c.message) << r.err;
    EXPECT_FALSE(contains(r.out, "boundary")) << r.out;
    EXPECT_EQ(entries(dir), before);
  }
}

// Every word that reads an array of the regular sphere knows its length
// (4 bw^2 + 2 values, 4 bw^2 for the transform's input, three a vertex for a
// metric): a longer file is as wrong as a short one. Each word is given a
// file of 1,000 values, the needed values written as 64-bit floats (as
// numpy writes them by default) and an empty file; each is refused before
// any work naming the file and both counts, and nothing is written.
TEST(SphereMapInputs, GridArraysOfAnyOtherLengthAreRefusedNamingBothCounts) {
  const gyrant_test::MessageSweep sweep;  // the subject is the message
  struct Case {
    std::vector<std::string> args;  // "X" is the array under test
    long needed;                    // values the word reads
    std::string neededText;         // as the message gives it
  };
  const std::string closed = "66", open = "64 (or 66 with the poles)";
  const std::vector<Case> cases = {
      {{"-Demons_VSH", "4", "0.01", "X", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_spatial", "4", "0.01", "closed.raw", "X", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_VSH_verb", "4", "0.01", "X", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_spatial_verb", "4", "0.01", "closed.raw", "X", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_VSH2", "4", "0.01", "X", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_spatial2", "4", "0.01", "closed.raw", "X", "0.5", "2", "0.001", "w.m", "f.m"},
       66,
       closed},
      {{"-Demons_VSH2", "4", "0.01", "closed.raw", "closed.raw", "0.5", "2", "0.001", "w.m", "f.m",
        "-tmp_weight_mask", "X"},
       66,
       closed},
      {{"-test_resampling_matrix", "4", "warp.m", "X", "o.raw"}, 66, closed},
      {{"-surf_recon", "4", "unit.m", "X", "closed.raw", "o.m"}, 198, "198"},
      {{"-surf_recon", "4", "unit.m", "metric198.raw", "X", "o.m"}, 66, closed},
      {{"-crosscor_gen", "4", "closed.raw", "X", "unit.m", "o.m"}, 66, closed},
      {{"-crosscorloc_gen", "4", "X", "closed.raw", "unit.m", "o.m"}, 66, closed},
      {{"-test_patch_select", "4", "X", "closed.raw", "list.txt", "m.txt"}, 66, closed},
      {{"-show_spherical_patch", "4", "X", "1", "0.5", "o.m"}, 66, closed},
      {{"-rotate_attribute", "4", "X", "angles.txt", "o.raw"}, 64, open},
      {{"-gausssmooth_attribute2", "4", "X", "0.1", "o.raw"}, 64, open},
      {{"-attribute_interp", "4", "X", "unit.m", "o.raw"}, 64, open},
  };
  for (const Case& c : cases) {
    const std::string twice =
        std::to_string(2 * c.needed) + " values, " + c.neededText +
        " needed at bandwidth 4: a file of 64-bit floats holds twice the values needed (raw "
        "files hold 32-bit floats)\n";
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"long.raw", "long.raw holds 1,000 values, " + c.neededText + " needed at bandwidth 4\n"},
        {"f64.raw", "f64.raw holds " + twice},
        {"empty.raw", "empty.raw is empty\n"},
    };
    for (const auto& [file, message] : variants) {
      std::vector<std::string> args = c.args;
      for (std::string& a : args)
        if (a == "X") a = file;
      SCOPED_TRACE(join(args));
      TempDir dir;
      writeMapInputs(dir);
      writeFloats(dir, "closed.raw", std::vector<float>(66, 1.0f));
      writeFloats(dir, "metric198.raw", std::vector<float>(198, 1.0f));
      writeFloats(dir, "long.raw", std::vector<float>(1000, 1.0f));
      // numpy's a.astype('<f8').tofile(): 8 bytes a value, little-endian.
      std::string doubles;
      for (long i = 0; i < c.needed; ++i) {
        const double v = 1.5 + static_cast<double>(i);
        char bytes[8];
        std::memcpy(bytes, &v, 8);
        doubles.append(bytes, 8);
      }
      writeText(dir, "f64.raw", doubles);
      writeText(dir, "empty.raw", "");
      writeText(dir, "angles.txt", "0.1 0.2 0.3\n");
      writeText(dir, "list.txt", "1 0.1\n");
      const std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1) << r.out;
      ASSERT_GE(r.err.size(), message.size()) << r.out;
      EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << r.err;
      EXPECT_EQ(entries(dir), before);
    }
  }
}

// The words that read the open grid's 4 bw^2 values take an array that
// carries the two pole values after them (as the grid words write theirs)
// and give what they give without them: the poles are recomputed.
TEST(SphereMapInputs, OpenGridWordsTakeAnArrayWithItsPolesAsWithout) {
  const std::vector<std::vector<std::string>> cases = {
      {"-rotate_attribute", "4", "IN", "angles.txt", "OUT"},
      {"-gausssmooth_attribute2", "4", "IN", "0.1", "OUT"},
      {"-attribute_interp", "4", "IN", "unit.m", "OUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(join(c));
    TempDir dir;
    writeMapInputs(dir);
    writeText(dir, "angles.txt", "0.1 0.2 0.3\n");
    std::vector<float> grid(64), poled(66);
    for (int i = 0; i < 64; ++i) grid[i] = poled[i] = static_cast<float>(std::cos(0.2 * i));
    poled[64] = 50.0f;
    poled[65] = -50.0f;
    writeFloats(dir, "grid64.raw", grid);
    writeFloats(dir, "grid66.raw", poled);
    auto run = [&](const std::string& in, const std::string& out) {
      std::vector<std::string> args = c;
      for (std::string& a : args) {
        if (a == "IN") a = in;
        if (a == "OUT") a = out;
      }
      return gyrant(dir, args);
    };
    ASSERT_EQ(run("grid64.raw", "a.raw").status, 0);
    ASSERT_EQ(run("grid66.raw", "b.raw").status, 0);
    EXPECT_EQ(readText(dir, "a.raw"), readText(dir, "b.raw"));
  }
}

}  // namespace

}  // namespace sphereMapInputsTest
