// End-to-end tests of Laplacian smoothing of a per-vertex array and of the
// cotangent weight matrix, against values worked out by hand on
// tetrahedra.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandFixtures.h"

namespace attributeSmoothingCommandsTest {

namespace {

using namespace clitest;

// Regular tetrahedron: all edges equal, so the inverse-length weights of the
// smoothing are a plain mean, and every face angle is 60 degrees.
const char* const kRegularTetra =
    "Vertex 1 1 1 1\n"
    "Vertex 2 1 -1 -1\n"
    "Vertex 3 -1 1 -1\n"
    "Vertex 4 -1 -1 1\n"
    "Face 1 1 2 3\n"
    "Face 2 1 3 4\n"
    "Face 3 1 4 2\n"
    "Face 4 2 4 3\n";

const char* const kSmoothingOutput = "read array\nset faces\narea done\nprocessed\n";

std::vector<float> smooth(const TempDir& dir, const std::vector<float>& values,
                          std::vector<std::string> steps) {
  writeFloats(dir, "in.raw", values);
  std::vector<std::string> args = {"-laplacian_smooth_attribute", "tetra.m", "in.raw", "out.raw"};
  args.insert(args.end(), steps.begin(), steps.end());
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kSmoothingOutput);
  return readFloats(dir, "out.raw");
}

// One pass on the subdivided regular tetrahedron: an old vertex v has the
// three midpoints of its edges as neighbours, at equal distances, holding
// (f_v + f_w) / 2; the new value is (mean + f_v) / 2 = 3 f_v / 4 + S_v / 12,
// S_v the sum of the other three old values.
TEST(LaplacianSmoothAttribute, OnePassByHand) {
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetra);
  const std::vector<float> out = smooth(dir, {0, 0, 0, 12}, {"1"});
  ASSERT_EQ(out.size(), 4u);
  const std::vector<float> want = {1, 1, 1, 9};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], want[i], 1e-5) << i;
  // Two passes: the midpoints have moved too, so check the symmetry only.
  const std::vector<float> two = smooth(dir, {0, 0, 0, 12}, {"2"});
  EXPECT_FLOAT_EQ(two[0], two[1]);
  EXPECT_FLOAT_EQ(two[1], two[2]);
  EXPECT_LT(two[3], 9.0f);
  EXPECT_GT(two[0], 1.0f);
}

TEST(LaplacianSmoothAttribute, StepsDefaultToAHundredAndZeroStepsChangeNothing) {
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetra);
  const std::vector<float> input = {0.5f, -2.0f, 7.25f, 3.0f};
  EXPECT_EQ(smooth(dir, input, {"0"}), input);
  EXPECT_EQ(smooth(dir, input, {}), smooth(dir, input, {"100"}));
  // The passes run to convergence on so small a mesh; a few do not.
  EXPECT_NE(smooth(dir, input, {}), smooth(dir, input, {"3"}));
  // A constant stays constant.
  for (float v : smooth(dir, std::vector<float>(4, 2.5f), {"7"})) EXPECT_FLOAT_EQ(v, 2.5f);
}

struct Triple {
  int v, w;
  float weight;
};

std::vector<Triple> readMatrix(const TempDir& dir, const std::string& name) {
  const std::vector<float> raw = readFloats(dir, name);
  EXPECT_EQ(raw.size() % 3, 0u);
  std::vector<Triple> triples;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
    triples.push_back({static_cast<int>(raw[i]), static_cast<int>(raw[i + 1]), raw[i + 2]});
  return triples;
}

std::vector<Triple> matrixOf(const TempDir& dir, const std::string& mesh) {
  const RunResult r = gyrant(dir, {"-laplacian_matrix", mesh, "matrix.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "area done\n");
  return readMatrix(dir, "matrix.raw");
}

// Every edge twice, once from each end, with the weight given for its
// unordered pair; rows by ascending position.
void expectWeights(const std::vector<Triple>& triples,
                   const std::map<std::pair<int, int>, double>& weights) {
  ASSERT_EQ(triples.size(), 2 * weights.size());
  std::set<std::pair<int, int>> seen;
  int lastRow = 0;
  for (const Triple& t : triples) {
    SCOPED_TRACE(std::to_string(t.v) + " " + std::to_string(t.w));
    EXPECT_GE(t.v, lastRow);
    lastRow = t.v;
    EXPECT_TRUE(seen.insert({t.v, t.w}).second);
    const auto found = weights.find({std::min(t.v, t.w), std::max(t.v, t.w)});
    ASSERT_NE(found, weights.end());
    EXPECT_NEAR(t.weight, found->second, 1e-5);
  }
}

TEST(LaplacianMatrix, RegularTetrahedronWeighsEveryEdgeTwiceCotSixty) {
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetra);
  const std::vector<Triple> triples = matrixOf(dir, "tetra.m");
  const double w = 2 / std::sqrt(3.0);
  expectWeights(triples,
                {{{1, 2}, w}, {{1, 3}, w}, {{1, 4}, w}, {{2, 3}, w}, {{2, 4}, w}, {{3, 4}, w}});
  // Neighbours turn counter-clockwise: each two consecutive ones of a row
  // make a face with the row's vertex, in the face's own orientation.
  const std::set<std::vector<int>> faces = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 3, 4},
                                            {3, 4, 1}, {4, 1, 3}, {1, 4, 2}, {4, 2, 1},
                                            {2, 1, 4}, {2, 4, 3}, {4, 3, 2}, {3, 2, 4}};
  for (std::size_t i = 0; i + 1 < triples.size(); ++i) {
    if (triples[i].v != triples[i + 1].v) continue;
    EXPECT_EQ(faces.count({triples[i].v, triples[i].w, triples[i + 1].w}), 1u) << i;
  }
}

// Right angles at the origin (cot 0, counted as 0.1) and a far apex whose
// small angles (cot 20 and 400 / sqrt 801) count as 10.
TEST(LaplacianMatrix, CotangentsAreClampedToTheRangeFromATenthToTen) {
  struct Case {
    double apex;
    std::map<std::pair<int, int>, double> weights;
  };
  const double c60 = 1 / std::sqrt(3.0);
  const std::vector<Case> cases = {
      // Unit tetrahedron: 45 degrees opposite the edges at the origin.
      {1.0,
       {{{1, 2}, 2.0},
        {{1, 3}, 2.0},
        {{1, 4}, 2.0},
        {{2, 3}, 0.1 + c60},
        {{2, 4}, 0.1 + c60},
        {{3, 4}, 0.1 + c60}}},
      {20.0,
       {{{1, 2}, 11.0},
        {{1, 3}, 11.0},
        {{1, 4}, 0.2},
        {{2, 3}, 10.1},
        {{2, 4}, 0.2},
        {{3, 4}, 0.2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apex);
    TempDir dir;
    writeText(dir, "tetra.m",
              meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, c.apex}},
                       {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}, {4, 2, 3, 4}}));
    expectWeights(matrixOf(dir, "tetra.m"), c.weights);
  }
}

// A boundary edge has one face and so one cotangent; it is still listed from
// both ends, and the file holds exactly the triples counted.
TEST(LaplacianMatrix, BoundaryEdgesTakeTheirOneCotangent) {
  TempDir dir;
  writeText(dir, "tri.m", meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 1, 2, 3}}));
  expectWeights(matrixOf(dir, "tri.m"), {{{1, 2}, 1.0}, {{1, 3}, 1.0}, {{2, 3}, 0.1}});
  // The unit tetrahedron without its slanted face: three right triangles.
  writeText(dir, "open.m",
            meshText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                     {{1, 1, 3, 2}, {2, 1, 2, 4}, {3, 1, 4, 3}}));
  expectWeights(
      matrixOf(dir, "open.m"),
      {{{1, 2}, 2.0}, {{1, 3}, 2.0}, {{1, 4}, 2.0}, {{2, 3}, 0.1}, {{2, 4}, 0.1}, {{3, 4}, 0.1}});
}

TEST(LaplacianMatrix, PositionsNotIdsNameTheVertices) {
  TempDir dir;
  writeText(dir, "tetra.m",
            "Vertex 7 1 1 1\nVertex 20 1 -1 -1\nVertex 33 -1 1 -1\nVertex 99 -1 -1 1\n"
            "Face 1 7 20 33\nFace 2 7 33 99\nFace 3 7 99 20\nFace 4 20 99 33\n");
  for (const Triple& t : matrixOf(dir, "tetra.m")) {
    EXPECT_GE(t.v, 1);
    EXPECT_LE(t.v, 4);
    EXPECT_GE(t.w, 1);
    EXPECT_LE(t.w, 4);
  }
}

TEST(AttributeSmoothingFailures, EndWithStatusOneAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the whole of standard output
    std::string err;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {{"-laplacian_smooth_attribute", "missing.m", "in.raw", "out.raw"},
       "",
       "gyrant -laplacian_smooth_attribute: Error is opening file missing.m: No such file or directory\n"},
      {{"-laplacian_smooth_attribute", "tetra.m", "none.raw", "out.raw"},
       "",
       "gyrant -laplacian_smooth_attribute: can't open file none.raw: No such file or directory\n"},
      {{"-laplacian_smooth_attribute", "tetra.m", "short.raw", "out.raw"},
       "",
       "gyrant -laplacian_smooth_attribute: array file short.raw holds 3 values, 4 needed\n"},
      {{"-laplacian_matrix", "missing.m", "out.raw"},
       "",
       "gyrant -laplacian_matrix: Error is opening file missing.m: No such file or directory\n"},
      // Nothing is read or printed before both arguments are known.
      {{"-laplacian_matrix", "tetra.m"},
       "usage: gyrant -laplacian_matrix mesh output_raw\n",
       "gyrant -laplacian_matrix: argument 2 (output raw) is missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2 % c.args.size()]);
    TempDir dir;
    writeText(dir, "tetra.m", kRegularTetra);
    writeFloats(dir, "in.raw", {1, 2, 3, 4});
    writeFloats(dir, "short.raw", {1, 2, 3});
    const std::vector<std::string> before = entries(dir);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(entries(dir), before);
  }
}

TEST(AttributeSmoothingFailures, AnOutputThatCannotBeCreatedIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"-laplacian_smooth_attribute", "tetra.m", "in.raw", "no/out.raw", "1"}, "no/out.raw"},
      {{"-laplacian_matrix", "tetra.m", "no/m.raw"}, "no/m.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    writeText(dir, "tetra.m", kRegularTetra);
    writeFloats(dir, "in.raw", {1, 2, 3, 4});
    expectOutputRefusedAtOnce(gyrant(dir, c.args), c.output);
  }
}

// ---- -laplacian_smooth_attribute_anchors ----

// A two-point curve file from a to b.
void writeAnchors(const TempDir& dir, const std::string& a, const std::string& b) {
  writeText(dir, "anchors.ucf",
            "<width=>\n1\n<height=>\n1\n<xrange=>\n0 1\n<yrange=>\n0 1\n<zrange=>\n0 "
            "1\n<levels>\n1\n<level number=>\n0\n<point_num=>\n2\n<contour_data=>\n" +
                a + "\n" + b + "\n<end of level>\n<end>\n");
}

TEST(LaplacianSmoothAttributeAnchors, PinsTheEndsAndRescales) {
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetra);
  // The curve runs from beside vertex 1 to beside vertex 2.
  writeAnchors(dir, "1.1 1.1 1.1", "1.1 -1.1 -1.1");
  struct Case {
    std::vector<float> in;
    std::string steps;
    std::vector<float> want;  // empty: only the anchors and the range are known
  };
  const std::vector<Case> cases = {
      // No pass: the pinned values, then (v - 0) / (1 - 0).
      {{0.3f, 0.9f, 0.5f, 0.25f}, "0", {0.0f, 1.0f, 0.5f, 0.25f}},
      // Values beyond [0, 1] set the range: (v + 1) / 3.
      {{0.3f, 0.9f, -1.0f, 2.0f}, "0", {1.0f / 3, 2.0f / 3, 0.0f, 1.0f}},
      {{0.3f, 0.9f, 0.5f, 0.25f}, "20", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    writeFloats(dir, "in.raw", c.in);
    const RunResult r = gyrant(dir, {"-laplacian_smooth_attribute_anchors", "tetra.m", "in.raw",
                                     "anchors.ucf", "out.raw", c.steps});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<float> out = readFloats(dir, "out.raw");
    ASSERT_EQ(out.size(), 4u);
    if (!c.want.empty()) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.want[i], 1e-6) << i;
    } else {
      EXPECT_EQ(out[0], 0.0f);
      EXPECT_EQ(out[1], 1.0f);
      for (int i = 2; i < 4; ++i) {
        EXPECT_GT(out[i], 0.0f);
        EXPECT_LT(out[i], 1.0f);
      }
    }
  }
}

TEST(LaplacianSmoothAttributeAnchors, ConstantMapGivesZerosAndMissingInputIsNamed) {
  TempDir dir;
  writeText(dir, "tetra.m", kRegularTetra);
  // Both ends nearest vertex 1: its pins overwrite each other and every
  // value is 1, so the range is empty.
  writeAnchors(dir, "1.1 1.1 1.1", "1.2 1.2 1.2");
  writeFloats(dir, "in.raw", {1.0f, 1.0f, 1.0f, 1.0f});
  RunResult r = gyrant(dir, {"-laplacian_smooth_attribute_anchors", "tetra.m", "in.raw",
                             "anchors.ucf", "out.raw", "0"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readFloats(dir, "out.raw"), std::vector<float>(4, 0.0f));
  r = gyrant(dir, {"-laplacian_smooth_attribute_anchors", "tetra.m", "none.raw", "anchors.ucf",
                   "out2.raw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "gyrant -laplacian_smooth_attribute_anchors: error opening none.raw: No such file or "
            "directory\n");
  EXPECT_FALSE(exists(dir, "out2.raw"));
}

}  // namespace

}  // namespace attributeSmoothingCommandsTest
