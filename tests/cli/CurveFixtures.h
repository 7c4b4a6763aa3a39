#ifndef GYRANT_TESTS_CLI_CURVEFIXTURES_H
#define GYRANT_TESTS_CLI_CURVEFIXTURES_H

// Curve files (UCF) for the end-to-end tests of the curve commands: written
// as text in the layout the writer uses, and read back by a parser of the
// tests' own, so that the tests check the file format rather than restate
// the library that reads and writes it.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace clitest {

using Contour = std::vector<Tessary::Point>;
using Level = std::vector<Contour>;

// A curve set as the tests see it: levels of contours of points, the
// per-point values in file order when the file carries them, and the header.
struct Curves {
  std::vector<Level> levels;
  std::vector<float> values;
  int width = 0, height = 0;
  float range[3][2] = {{0, 0}, {0, 0}, {0, 0}};

  std::vector<Tessary::Point> points() const;
};

// Every point in file order.
inline std::vector<Tessary::Point> allPoints(const std::vector<Level>& levels) {
  std::vector<Tessary::Point> all;
  for (const Level& l : levels)
    for (const Contour& c : l) all.insert(all.end(), c.begin(), c.end());
  return all;
}

inline std::vector<Tessary::Point> Curves::points() const { return allPoints(levels); }

inline std::string fixed(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", x);
  return buffer;
}

// The text of a curve file: coordinates with "%f" of the float value, one
// per-point value added when `values` is not empty.
inline std::string ucfText(const std::vector<Level>& levels, const std::vector<float>& values = {},
                           int width = 1, int height = 1,
                           const std::array<float, 6>& ranges = {0, 1, 0, 1, 0, 1}) {
  std::string t =
      "<width=>\n" + std::to_string(width) + "\n<height=>\n" + std::to_string(height) + "\n";
  const char* keys[3] = {"<xrange=>", "<yrange=>", "<zrange=>"};
  for (int a = 0; a < 3; ++a)
    t += std::string(keys[a]) + "\n" + fixed(ranges[2 * a]) + " " + fixed(ranges[2 * a + 1]) + "\n";
  t += "<levels>\n" + std::to_string(levels.size()) + "\n";
  std::size_t k = 0;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    t += "<level number=>\n" + fixed(static_cast<double>(l)) + "\n";
    for (const Contour& c : levels[l]) {
      t += "<point_num=>\n" + std::to_string(c.size()) + "\n<contour_data=>\n";
      for (const Tessary::Point& p : c) {
        t += fixed(static_cast<float>(p.x)) + " " + fixed(static_cast<float>(p.y)) + " " +
             fixed(static_cast<float>(p.z));
        if (!values.empty()) t += " " + fixed(values[k++]);
        t += "\n";
      }
    }
    t += "<end of level>\n";
  }
  return t + "<end>\n";
}

// One level holding one contour.
inline std::string curveText(const Contour& points, const std::vector<float>& values = {}) {
  return ucfText({{points}}, values);
}

// A curve file written by a command, parsed line by line.
inline Curves readCurves(const TempDir& dir, const std::string& name) {
  std::istringstream in(readText(dir, name));
  Curves curves;
  std::string line;
  const auto next = [&]() {
    EXPECT_TRUE(static_cast<bool>(std::getline(in, line))) << name;
    return line;
  };
  while (std::getline(in, line)) {
    if (line == "<width=>") {
      curves.width = std::stoi(next());
    } else if (line == "<height=>") {
      curves.height = std::stoi(next());
    } else if (line == "<xrange=>" || line == "<yrange=>" || line == "<zrange=>") {
      const int a = line[1] - 'x';
      std::istringstream(next()) >> curves.range[a][0] >> curves.range[a][1];
    } else if (line == "<level number=>") {
      next();
      curves.levels.emplace_back();
    } else if (line == "<point_num=>") {
      const int n = std::stoi(next());
      EXPECT_EQ(next(), "<contour_data=>");
      Contour c;
      for (int i = 0; i < n; ++i) {
        std::istringstream fields(next());
        double x, y, z;
        fields >> x >> y >> z;
        c.emplace_back(x, y, z);
        float v;
        if (fields >> v) curves.values.push_back(v);
      }
      EXPECT_FALSE(curves.levels.empty()) << name;
      if (!curves.levels.empty()) curves.levels.back().push_back(c);
    }
  }
  return curves;
}

inline void expectSamePoints(const std::vector<Tessary::Point>& got,
                             const std::vector<Tessary::Point>& want, double tol = 1e-6) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("point " + std::to_string(i));
    expectNear(got[i], want[i], tol);
  }
}

// n points evenly spaced from a to b.
inline Contour segment(int n, Tessary::Point a, Tessary::Point b) {
  Contour c;
  for (int i = 0; i < n; ++i) c.push_back(a + (b - a) * (static_cast<double>(i) / (n - 1)));
  return c;
}

// n points on the circle of radius r about (0, 0, z), counter-clockwise seen
// from +z, the first on the +x axis.
inline Contour circle(int n, double r, double z) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    c.emplace_back(r * std::cos(a), r * std::sin(a), z);
  }
  return c;
}

}  // namespace clitest

#endif
