#ifndef GYRANT_TESTS_CURVES_CURVEFIXTURES_H
#define GYRANT_TESTS_CURVES_CURVEFIXTURES_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Point.h"
#include "curves/ucfmesh.h"

// Exact equality of points, for comparing rows of points in tests (found by
// argument-dependent lookup from the standard containers' comparisons).
namespace Tessary {
inline bool operator==(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
}  // namespace Tessary

namespace curvetest {

using Tessary::Point;
using Tessary::ucfmesh;

// A file path in the test temp folder, unique to this test and process.
inline std::string tempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "curves_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(getpid()) + "_" + name;
}

inline void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool fileExists(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

// Runs `body` with standard output sent to a file, and returns what it printed.
template <class Body>
std::string capturingStdout(const std::string& path, Body body) {
  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  std::FILE* sink = std::fopen(path.c_str(), "w");
  dup2(fileno(sink), fileno(stdout));
  body();
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::fclose(sink);
  const std::string text = readFile(path);
  std::remove(path.c_str());
  return text;
}

// Quiet wrappers: the reader and writer print progress lines.
inline void readQuietly(ucfmesh& set, const std::string& path, bool withAttribute) {
  capturingStdout(path + ".out", [&] { set.Read_contours(path.c_str(), withAttribute); });
}
inline void printQuietly(ucfmesh& set, const std::string& path) {
  capturingStdout(path + ".out", [&] { set.print(path.c_str()); });
}

// One contour as (x, y, z) rows.
using Rows = std::vector<Point>;

inline void addContour(ucfmesh& set, int level, const Rows& rows) {
  std::vector<float> x, y, z;
  for (const Point& p : rows) {
    x.push_back(static_cast<float>(p.x));
    y.push_back(static_cast<float>(p.y));
    z.push_back(static_cast<float>(p.z));
  }
  set.add_contour(level, static_cast<int>(rows.size()), x.data(), y.data(), z.data());
}

inline Rows contourRows(const ucfmesh& set, int level, int contour) {
  Rows rows;
  for (int i = 0; i < set.point_num[level][contour]; ++i) rows.push_back(set.point(level, contour, i));
  return rows;
}

// A one-contour set of the given points.
inline void makeCurve(ucfmesh& set, const Rows& rows) {
  set.initialize_curve(static_cast<int>(rows.size()), rows.data());
}

inline void expectNear(const Point& a, const Point& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace curvetest

#endif
