// The medial-curve words on real, bent anatomy (a caudate, a hippocampus and
// a thalamus made from atlas labels, tests/data/medial): the curve runs from
// one end of the structure to the other without turning back, and the same
// shape moved rigidly, turned or given in metres gives the same curve, moved
// or scaled with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/UcfTextFixtures.h"
#include "curves/ucfmesh.h"

namespace medialCurveAnatomyTest {

namespace {

using namespace clitest;
using Tessary::Point;

// A rigid motion or a change of unit: x -> s R x + t.
struct Pose {
  const char* name;
  double s;
  double R[3][3];
  Point t;
  Point apply(const Point& p) const {
    return Point(s * (R[0][0] * p.x + R[0][1] * p.y + R[0][2] * p.z),
                 s * (R[1][0] * p.x + R[1][1] * p.y + R[1][2] * p.z),
                 s * (R[2][0] * p.x + R[2][1] * p.y + R[2][2] * p.z)) +
           t;
  }
  Point undo(const Point& q) const {
    const Point p = q - t;
    return Point(R[0][0] * p.x + R[1][0] * p.y + R[2][0] * p.z,
                 R[0][1] * p.x + R[1][1] * p.y + R[2][1] * p.z,
                 R[0][2] * p.x + R[1][2] * p.y + R[2][2] * p.z) /
           s;
  }
};

// The rotation by angles a, b, c about x, then y, then z.
Pose rotation(const char* name, double a, double b, double c, Point t) {
  const double Rx[3][3] = {
      {1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
  const double Ry[3][3] = {
      {std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double Rz[3][3] = {
      {std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double RyRx[3][3];
  Pose pose{name, 1.0, {}, t};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      RyRx[i][j] = 0;
      for (int k = 0; k < 3; ++k) RyRx[i][j] += Ry[i][k] * Rx[k][j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) pose.R[i][j] += Rz[i][k] * RyRx[k][j];
  return pose;
}

const Pose kAsIs{"as made", 1.0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point()};
const Pose kMetres{"in metres", 1e-3, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point()};

struct Shape {
  std::vector<Point> vertices;
  std::vector<int> faceCorners;  // three per face, indices into vertices
  std::string text;              // the file, posed
};

// The fixture file as read, its vertices put in `pose`, written with
// `digits` significant digits and each coordinate then moved by `nudge`,
// up and down in turn.
Shape posedShape(const std::string& file, const Pose& pose, int digits = 17, double nudge = 0.0) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/medial/" + file);
  Shape shape;
  std::vector<int> ids;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "Vertex") {
      int id;
      Point p;
      fields >> id >> p.x >> p.y >> p.z;
      ids.push_back(id);
      shape.vertices.push_back(p);
      const Point q = pose.apply(p);
      shape.text += "Vertex " + std::to_string(id);
      for (int a = 0; a < 3; ++a) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, q[a]);
        const double sign = (shape.vertices.size() + a) % 2 ? 1.0 : -1.0;
        shape.text += " " + number(std::strtod(text, nullptr) + sign * nudge);
      }
      shape.text += "\n";
    } else {
      if (kind == "Face") {
        int id, a, b, c;
        fields >> id >> a >> b >> c;
        for (int v : {a, b, c})
          shape.faceCorners.push_back(
              static_cast<int>(std::find(ids.begin(), ids.end(), v) - ids.begin()));
      }
      shape.text += line + "\n";
    }
  }
  return shape;
}

double meanEdgeLength(const Shape& s) {
  double sum = 0.0;
  for (std::size_t f = 0; f + 2 < s.faceCorners.size(); f += 3)
    for (int e = 0; e < 3; ++e)
      sum += (s.vertices[s.faceCorners[f + e]] - s.vertices[s.faceCorners[f + (e + 1) % 3]]).norm();
  return sum / static_cast<double>(s.faceCorners.size());
}

// The largest distance between two vertices.
double diameter(const Shape& s) {
  double most = 0.0;
  for (std::size_t i = 0; i < s.vertices.size(); ++i)
    for (std::size_t j = i + 1; j < s.vertices.size(); ++j)
      most = std::max(most, (s.vertices[i] - s.vertices[j]).norm());
  return most;
}

std::vector<Point> readCurve(const TempDir& dir, const std::string& name) {
  Tessary::ucfmesh c;
  c.Read_contours(pathIn(dir, name).c_str(), false);
  std::vector<Point> pts;
  if (c.levels > 0 && c.contour_num[0] > 0)
    for (int i = 0; i < c.point_num[0][0]; ++i) pts.push_back(c.point(0, 0, i));
  return pts;
}

// The curve of `args` (the mesh file and the output file named by their
// places), run on `file` in `pose` and brought back to the shape's frame.
std::vector<Point> curveOf(const std::string& file, const Pose& pose,
                           const std::vector<std::string>& args) {
  TempDir dir;
  writeText(dir, "shape.m", posedShape(file, pose).text);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<Point> curve = readCurve(dir, "axis.ucf");
  for (Point& p : curve) p = pose.undo(p);
  return curve;
}

double distanceToPolyline(const Point& p, const std::vector<Point>& c) {
  double best = HUGE_VAL;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    const Point s = c[i + 1] - c[i];
    const double ss = s * s;
    const double u = ss > 0 ? std::clamp(((p - c[i]) * s) / ss, 0.0, 1.0) : 0.0;
    best = std::min(best, (p - (c[i] + s * u)).norm());
  }
  return best;
}

// The curve runs from one end of the shape to the other: its ends on the
// surface and far apart, and it never comes back near a place it has left.
void expectEndToEnd(const std::vector<Point>& curve, const Shape& shape) {
  ASSERT_GE(curve.size(), 4u);
  const double edge = meanEdgeLength(shape);
  const double extent = diameter(shape);
  EXPECT_GE((curve.front() - curve.back()).norm(), 0.7 * extent)
      << "ends " << (curve.front() - curve.back()).norm() << " apart on a shape of " << extent;
  for (const Point& end : {curve.front(), curve.back()}) {
    double nearest = HUGE_VAL;
    for (const Point& v : shape.vertices) nearest = std::min(nearest, (end - v).norm());
    EXPECT_LE(nearest, 2.0 * edge) << "an end lies " << nearest << " from the surface";
  }
  std::vector<double> arc(curve.size(), 0.0);
  for (std::size_t i = 1; i < curve.size(); ++i)
    arc[i] = arc[i - 1] + (curve[i] - curve[i - 1]).norm();
  int returns = 0;
  for (std::size_t i = 0; i < curve.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (arc[i] - arc[j] > 4.0 * edge && (curve[i] - curve[j]).norm() < edge) ++returns;
  EXPECT_EQ(returns, 0) << "the curve comes back near points it has left";
}

// Two curves of one shape agree: each point of one lies within `tolerance`
// of the other, and their ends match, first to first.
void expectSameCurve(const std::vector<Point>& a, const std::vector<Point>& b, double tolerance) {
  ASSERT_GE(a.size(), 2u);
  ASSERT_GE(b.size(), 2u);
  double apart = 0.0;
  for (const Point& p : a) apart = std::max(apart, distanceToPolyline(p, b));
  for (const Point& p : b) apart = std::max(apart, distanceToPolyline(p, a));
  EXPECT_LE(apart, tolerance) << "the curves lie up to " << apart << " apart";
  const double ends = std::max((a.front() - b.front()).norm(), (a.back() - b.back()).norm());
  EXPECT_LE(ends, tolerance) << "ends moved by " << ends;
}

const std::vector<std::string> kOneStage = {"-medial_curve", "shape.m", "0", "20", "axis.ucf"};
const std::vector<std::string> kTwoStage = {"-medial_curve2", "shape.m", "0", "20",
                                            "1000",           "axis.ucf"};
const std::vector<std::string> kTwoStageBest = {
    "-medial_curve_best2", "shape.m", "0", "20", "1000", "axis.ucf"};

TEST(MedialCurveAnatomy, RunsFromEndToEndWithoutTurningBack) {
  struct Case {
    const char* file;
    const Pose& pose;
    const std::vector<std::string>& args;
  };
  const Pose moved = rotation("moved", 0.5, -0.7, 0.9, Point(12, -7, 30));
  const std::vector<Case> cases = {
      {"caudate_L.m", kAsIs, kTwoStage},
      {"caudate_L.m", kMetres, kTwoStage},
      {"caudate_L.m", kMetres, kTwoStageBest},
      {"hippocampus_L.m", moved, kOneStage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.pose.name + " " + c.args[0]);
    expectEndToEnd(curveOf(c.file, c.pose, c.args), posedShape(c.file, kAsIs));
  }
}

// The curve of a moved, turned or rescaled copy is the shape's curve moved,
// turned or rescaled with it, to a fifth of a millimetre, run the same way
// (the orientation flag 0 leaves the direction to the shape): the voxel grid
// is laid in the shape's own frame. A thalamus, hardly longer than it is
// wide, gave a curve along it in one pose and across it in another.
TEST(MedialCurveAnatomy, MovesAndScalesWithTheShape) {
  struct Case {
    const char* file;
    const std::vector<std::string>& args;
    std::vector<Pose> poses;
  };
  const Pose moved = rotation("moved", 0.5, -0.7, 0.9, Point(12, -7, 30));
  const Pose turned = rotation("turned", -1.1, 0.4, 2.3, Point(-40, 5, 8));
  const Pose quarter = rotation("turned 90 degrees about x", M_PI / 2, 0, 0, Point());
  const std::vector<Case> cases = {{"thalamus_L.m", kOneStage, {quarter, kMetres, turned}},
                                   {"caudate_L.m", kTwoStage, {moved}}};
  for (const Case& c : cases) {
    const std::vector<Point> reference = curveOf(c.file, kAsIs, c.args);
    for (const Pose& pose : c.poses) {
      SCOPED_TRACE(std::string(c.file) + " " + pose.name + " " + c.args[0]);
      expectSameCurve(reference, curveOf(c.file, pose, c.args), 0.2);
    }
  }
}

// The thickness maps of -curve_function (per vertex) and of -curve_reparam
// (per grid vertex, bandwidth 16) of `file` in `pose`, each with the curve
// -medial_curve2 gives it there, brought back to the shape's unit.
struct ThicknessMaps {
  std::vector<float> vertices, grid;
};
ThicknessMaps thicknessOf(const std::string& file, const Pose& pose) {
  TempDir dir;
  writeText(dir, "shape.m", posedShape(file, pose).text);
  ThicknessMaps maps;
  for (const std::vector<std::string>& args :
       {kTwoStage,
        {"-curve_function", "shape.m", "axis.ucf", "gof.raw", "thk.raw"},
        {"-curve_reparam", "16", "shape.m", "axis.ucf", "grid.m", "grid.raw"}}) {
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    if (r.status != 0) return maps;
  }
  maps.vertices = readFloats(dir, "thk.raw");
  maps.grid = readFloats(dir, "grid.raw");
  for (std::vector<float>* m : {&maps.vertices, &maps.grid})
    for (float& t : *m) t = static_cast<float>(t / pose.s);
  return maps;
}

// The share of values that differ from the reference's by more than 1 %.
double shareOff(const std::vector<float>& reference, const std::vector<float>& got) {
  EXPECT_EQ(reference.size(), got.size());
  if (reference.empty() || reference.size() != got.size()) return 1.0;
  std::size_t off = 0;
  for (std::size_t i = 0; i < reference.size(); ++i)
    if (std::fabs(got[i] - reference[i]) > 0.01 * std::fabs(reference[i])) ++off;
  return static_cast<double>(off) / static_cast<double>(reference.size());
}

// What a study measures along the curve moves with the shape too: the
// thickness per vertex and per grid vertex of a moved copy equal the
// template's within 1 % at 99 % of the vertices (the grid's angles are set
// by the surface's own frame, its rings by the tube's own cross-sections).
TEST(MedialCurveAnatomy, ThicknessMapsMoveWithTheShape) {
  const Pose moved = rotation("moved", 0.5, -0.7, 0.9, Point(12, -7, 30));
  const ThicknessMaps reference = thicknessOf("caudate_L.m", kAsIs);
  const ThicknessMaps got = thicknessOf("caudate_L.m", moved);
  EXPECT_LE(shareOff(reference.vertices, got.vertices), 0.01);
  EXPECT_LE(shareOff(reference.grid, got.grid), 0.01);
}

// The two-stage curve of a copy that differs from the shape only in its
// last digits (turned and written with seven significant digits, or every
// coordinate moved by a nanometre) is the shape's within 0.05 mm, and so is
// the thickness -curve_function reads with it at 99 % of the vertices
// within 1 %. The first stage's simplification once followed a cost order
// whose near ties such a rounding decides, and its start curve came from
// the simplified mesh: the caudate's curve moved by a third of a millimetre.
TEST(MedialCurveAnatomy, TwoStageCurveOfACopyRoundedOtherwise) {
  struct Case {
    const char* name;
    Pose pose;
    int digits;
    double nudge;
  };
  const std::vector<std::string> args = {"-medial_curve2", "shape.m", "0", "20", "600", "axis.ucf"};
  const std::vector<Case> cases = {
      {"turned, seven digits", rotation("turned", 0.31, -0.22, 0.27, Point(5, 12, -7)), 7, 0.0},
      {"nudged by 1e-9 mm", kAsIs, 17, 1e-9}};
  TempDir dir;
  writeText(dir, "shape.m", posedShape("caudate_L.m", kAsIs).text);
  ASSERT_EQ(gyrant(dir, args).status, 0);
  ASSERT_EQ(gyrant(dir, {"-curve_function", "shape.m", "axis.ucf", "gof.raw", "thk.raw"}).status,
            0);
  const std::vector<Point> reference = readCurve(dir, "axis.ucf");
  const std::vector<float> thickness = readFloats(dir, "thk.raw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir copy;
    writeText(copy, "shape.m", posedShape("caudate_L.m", c.pose, c.digits, c.nudge).text);
    ASSERT_EQ(gyrant(copy, args).status, 0);
    ASSERT_EQ(gyrant(copy, {"-curve_function", "shape.m", "axis.ucf", "gof.raw", "thk.raw"}).status,
              0);
    std::vector<Point> curve = readCurve(copy, "axis.ucf");
    for (Point& p : curve) p = c.pose.undo(p);
    expectSameCurve(reference, curve, 0.05);
    EXPECT_LE(shareOff(thickness, readFloats(copy, "thk.raw")), 0.01);
  }
}

// The grid thickness of -curve_reparam on `file` scaled by each factor, with
// its curve (of the `curve` word, on the shape as made) scaled alike, is the
// shape's times the factor within each tolerance (relative, at every grid
// vertex).
struct Scale {
  double s;
  double tolerance;
};
void expectGridThicknessScales(const char* file, const std::vector<std::string>& curve,
                               const std::vector<Scale>& scales) {
  TempDir dir;
  writeText(dir, "shape.m", posedShape(file, kAsIs).text);
  const RunResult axis = gyrant(dir, curve);
  ASSERT_EQ(axis.status, 0) << axis.err;
  const RunResult grid =
      gyrant(dir, {"-curve_reparam", "16", "shape.m", "axis.ucf", "grid.m", "grid.raw"});
  ASSERT_EQ(grid.status, 0) << grid.err;
  const std::vector<float> reference = readFloats(dir, "grid.raw");
  ASSERT_EQ(reference.size(), 32u * 32u);
  for (const Scale& scale : scales) {
    SCOPED_TRACE(std::string(file) + " scaled by " + number(scale.s));
    const Pose scaled{"scaled", scale.s, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, Point()};
    writeText(dir, "scaled.m", posedShape(file, scaled).text);
    std::vector<Point> points = readCurve(dir, "axis.ucf");
    for (Point& p : points) p = scaled.apply(p);
    writeCurve(dir, "scaled.ucf", points);
    const RunResult r =
        gyrant(dir, {"-curve_reparam", "16", "scaled.m", "scaled.ucf", "sgrid.m", "sgrid.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<float> got = readFloats(dir, "sgrid.raw");
    ASSERT_EQ(got.size(), reference.size());
    int off = 0;
    double worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
      const double want = scale.s * reference[i];
      const double error = std::fabs(got[i] - want);
      if (want != 0.0) worst = std::max(worst, error / std::fabs(want));
      if (!(error <= scale.tolerance * std::fabs(want))) ++off;
    }
    EXPECT_EQ(off, 0) << "worst relative difference " << worst;
  }
}

// The level loops close and the samples slide along them by measures of the
// surface's own. A power of two scales every number of the run exactly, so
// there each grid vertex's thickness is the shape's times the factor to the
// last bits; in metres the inputs round otherwise, and it is within 1 %.
TEST(MedialCurveAnatomy, GridThicknessScalesWithTheUnit) {
  expectGridThicknessScales("caudate_L.m", kTwoStage, {{1e-3, 0.01}, {1.0 / 1024, 1e-6}});
}

// A copy whose coordinates round otherwise (in metres, or 4 % larger) gives
// the grid thickness scaled within 0.1 % (0.2 % 4 % larger, where the last
// ring, at the tip, 0.4 to 0.5 mm thick, moves by up to 0.0017 mm as the
// curve read in single precision rounds otherwise; with the grid's angles
// set in the frame of the area's second moment as sums over whole triangles
// took it, 0.5 degree away, by 0.0007 mm): a sample's sliding direction
// turns continuously along its loop, so that a rounding does not send it
// another way where the loop turns or a level passes by a vertex.
TEST(MedialCurveAnatomy, GridThicknessOfARoundedCopy) {
  expectGridThicknessScales("hippocampus_L.m", kOneStage, {{1e-3, 1e-3}, {1.04, 2e-3}});
}

}  // namespace

}  // namespace medialCurveAnatomyTest
