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
#include "curves/MedialCurve.h"
#include "curves/ucfmesh.h"
#include "support/TempFiles.h"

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

using support::readFile;
using support::tempPath;
using support::writeFile;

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
  for (int i = 0; i < set.point_num[level][contour]; ++i)
    rows.push_back(set.point(level, contour, i));
  return rows;
}

// A one-contour set of the given points.
inline void makeCurve(ucfmesh& set, const Rows& rows) {
  set.initialize_curve(static_cast<int>(rows.size()), rows.data());
}

// The medial curve of `mc` set to the given points, with a derivative buffer
// of the same count.
inline void setCurve(Tessary::MedialCurve& mc, const std::vector<Point>& pts) {
  mc.m_medial.initialize_curve(static_cast<int>(pts.size()), pts.data());
  mc.m_derivs.initialize_line(static_cast<int>(pts.size()), Point(), Point());
}

inline void expectNear(const Point& a, const Point& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace curvetest

#endif
