// Every measure a word prints on standard output keeps its digits in any
// unit: the same shape in millimetres, in metres (x 0.001) and in
// micrometres (x 1000) prints each measure scaled by the unit's factor to
// the power of its dimension, to six significant digits. Printed with six
// decimals, a surface in metres kept one to four digits of its smaller
// measures.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"

namespace printedDigitsTest {

namespace {

using namespace clitest;
using Tessary::Point;

const int kBw = 8;

// A closed grid of bandwidth 8 over a lopsided shape about 12 mm across,
// scaled and then moved, its coordinates written with every digit.
std::string shapeText(double scale, Point shift = Point(0, 0, 0)) {
  Tessary::Solid grid;
  grid.generate_regular_sphere(kBw, 0, 0);
  grid.close_std_shape(kBw, 0, 0);
  std::vector<Point> points(static_cast<std::size_t>(grid.numVertices()));
  for (AVL::TreeIterator<Tessary::Vertex> it(grid.vertices); !it.end(); ++it) {
    const Point u = it.value()->point / it.value()->point.norm();
    const double r = 6.0 + 1.3 * u.x + 0.8 * u.y * u.z + 0.9 * u.z * u.z * u.z;
    points.at(static_cast<std::size_t>(it.value()->id - 1)) =
        (Point(r * u.x, 1.2 * r * u.y, r * u.z) + shift) * scale;
  }
  std::vector<Corners> faces;
  for (AVL::TreeIterator<Tessary::Face> it(grid.faces); !it.end(); ++it) {
    const Tessary::Face* f = it.value();
    faces.push_back(
        {f->id, f->cornerVertex(0)->id, f->cornerVertex(1)->id, f->cornerVertex(2)->id});
  }
  return meshText(points, faces);
}

// The inputs of every case at one scale: the shape, the shape moved by
// (0.4, -0.2, 0.3) mm, per-vertex values of 0.0123456 mm to 9.87654 mm, two
// profiles along a curve, a curve of one point and its radius, 0.0123456 mm.
void writeInputs(const TempDir& dir, double scale) {
  writeText(dir, "shape.m", shapeText(scale));
  writeText(dir, "moved.m", shapeText(scale, Point(0.4, -0.2, 0.3)));
  const int n = 4 * kBw * kBw + 2;
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    values[static_cast<std::size_t>(i)] =
        static_cast<float>((0.0123456 + 9.8642 * i / (n - 1)) * scale);
  writeFloats(dir, "values.raw", values);
  for (int f = 1; f <= 2; ++f) {
    std::vector<float> profile(21);
    for (int i = 0; i < 21; ++i)
      profile[static_cast<std::size_t>(i)] = static_cast<float>(
          (f == 1 ? 1.23457 : 0.0123457) * (1 + 4 * std::sin(M_PI * i / 40)) * scale);
    writeFloats(dir, "f" + std::to_string(f) + ".raw", profile);
  }
  writeCurve(dir, "curve.ucf", {Point(6, 0, 0) * scale});
  writeText(dir, "radii.txt", number(0.0123456 * scale) + "\n");
}

// The numbers printed after the first `prefix` on standard output, up to the
// end of that line (separated by blanks, commas and brackets).
std::vector<double> numbersAfter(const std::string& out, const std::string& prefix) {
  const std::size_t at = out.find(prefix);
  EXPECT_NE(at, std::string::npos) << prefix << "\n" << out;
  std::vector<double> numbers;
  if (at == std::string::npos) return numbers;
  const std::size_t from = at + prefix.size();
  const std::string line = out.substr(from, out.find('\n', from) - from);
  const char* p = line.c_str();
  for (;;) {
    while (*p == ' ' || *p == ',' || *p == '(' || *p == ')') ++p;
    char* end = nullptr;
    const double x = std::strtod(p, &end);
    if (end == p) break;
    numbers.push_back(x);
    p = end;
  }
  EXPECT_FALSE(numbers.empty()) << prefix << "\n" << out;
  return numbers;
}

struct Measure {
  std::string prefix;     // the text before the line's numbers
  int dimension;          // the power of a length they are
  std::string file = "";  // the text file written that holds them; "": standard output
};
struct Case {
  std::vector<std::string> args;  // "{lo}", "{hi}" stand for numbers in the unit
  std::vector<Measure> measures;
};

// Runs each case on the inputs in millimetres, metres and micrometres: the
// numbers after each prefix, divided by the unit's factor to the power of
// their dimension, agree to six significant digits.
void expectScaledAlike(const std::vector<Case>& cases) {
  const double mm = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.args));
    std::vector<std::vector<double>> reference(c.measures.size());
    for (double scale : {mm, 0.001, 1000.0}) {
      SCOPED_TRACE(scale);
      TempDir dir;
      writeInputs(dir, scale);
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "{lo}") a = number(0.0123456 * scale);
        if (a == "{hi}") a = number(0.0345678 * scale);
      }
      const RunResult r = gyrant(dir, args);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      for (std::size_t k = 0; k < c.measures.size(); ++k) {
        const Measure& m = c.measures[k];
        SCOPED_TRACE(m.prefix);
        std::vector<double> values =
            numbersAfter(m.file.empty() ? r.out : readText(dir, m.file), m.prefix);
        for (double& v : values) v /= std::pow(scale, m.dimension);
        if (scale == mm) {
          reference[k] = values;
          continue;
        }
        ASSERT_EQ(values.size(), reference[k].size()) << r.out;
        for (std::size_t i = 0; i < values.size(); ++i)
          EXPECT_NEAR(values[i], reference[k][i], 1e-5 * std::fabs(reference[k][i])) << r.out;
      }
    }
  }
}

TEST(PrintedDigits, WholeShapeMeasures) {
  expectScaledAlike({
      {{"-printarea", "shape.m"}, {{"area = ", 2}}},
      {{"-printvolume", "shape.m"}, {{"volume = ", 3}}},
      {{"-meshstats", "shape.m"},
       {{"triangle area range: ", 2}, {"average triangle area ", 2}, {"edge length range: ", 1}}},
      {{"-align_principal", "shape.m", "out.m"},
       {{"margins along x, y, z (third over second moment): ", 1}}},
      {{"-fix_normals", "shape.m", "out.m"},
       {{"original volume = ", 3}, {"perturbed volume = ", 3}}},
  });
}

TEST(PrintedDigits, MatchesAndMoves) {
  expectScaledAlike({
      // The correlation words print each shape's mean distance from its
      // centre and the range of its conformal factor, an area ratio.
      {{"-crosscor", "8", "shape.m", "moved.m", "out.m"},
       {{" mean radial ext. = ", 1}, {" conf min = ", 2}, {"conf max = ", 2}}},
      {{"-color_displacement", "shape.m", "moved.m", "out.m"}, {{"minmax: 0.000000 ", 1}}},
  });
}

TEST(PrintedDigits, RigidFit) {
  expectScaledAlike({
      // The moved copy comes back by (-0.4, 0.2, -0.3) mm.
      {{"-align_rigid", "shape.m", "moved.m", "out.m"}, {{"translation = ", 1}}},
  });
}

// The warp lays a grid of 300 voxels across the shape: a word slower than most.
TEST(PrintedDigits, RandomWarp) {
  expectScaledAlike({
      {{"-random_shape_warp", "shape.m", "0", "0", "0", "0", "out.m", "-seed", "1"},
       {{"av edge ", 1}, {"extent: ", 1}}},
  });
}

// Places written to text: the centre, in the last column of a translation,
// and the first vertices of two meshes.
TEST(PrintedDigits, PlacesWritten) {
  expectScaledAlike({
      {{"-mass_center_translation", "shape.m", "t.txt"},
       {{"1.0 0.0 0.0 ", 1, "t.txt"}, {"0.0 1.0 0.0 ", 1, "t.txt"}, {"0.0 0.0 1.0 ", 1, "t.txt"}}},
      {{"-print_common_lms", "shape.m", "moved.m", "a.txt", "b.txt"},
       {{"", 1, "a.txt"}, {"", 1, "b.txt"}}},
  });
}

// Values and bounds the user gave, printed back.
TEST(PrintedDigits, ValuesGivenInTheUnit) {
  expectScaledAlike({
      {{"-trim_attribute", "values.raw", "{lo}", "{hi}", "out.raw"}, {{"min max = ", 1}}},
      {{"-color_hot_cold", "shape.m", "values.raw", "out.m"},
       {{"min, max = ", 1}, {"pos cutoff, neg cutoff: ", 1}}},
      {{"-color_hot_cold", "shape.m", "values.raw", "out.m", "{lo}", "{hi}"}, {{"min, max = ", 1}}},
      // The extremes of the profiles registered.
      {{"-curve_reg", "1", "0.5", "0.01", "f1.raw", "f2.raw", "d1.raw", "d2.raw"},
       {{"max = ", 1}, {"min = ", 1}}},
      // The landmark's line, in its list as on screen: "id radius".
      {{"-ucf2landmarks", "shape.m", "curve.ucf", "radii.txt", "lm.txt"}, {{" ", 1, "lm.txt"}}},
  });
}

}  // namespace

}  // namespace printedDigitsTest
