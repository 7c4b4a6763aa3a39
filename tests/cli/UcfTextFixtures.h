#ifndef GYRANT_TESTS_CLI_UCFTEXTFIXTURES_H
#define GYRANT_TESTS_CLI_UCFTEXTFIXTURES_H

// Curve files for the end-to-end tests of the commands that read and write
// UCF curve sets: one-contour files written as text, and the points of a
// written file read back without the reader's progress lines.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace clitest {

// A UCF file of one level holding one contour of the given points.
inline std::string ucfText(const std::vector<Tessary::Point>& points) {
  std::string text =
      "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
      "<levels>\n1\n<level number=>\n0\n<point_num=>\n" +
      std::to_string(points.size()) + "\n<contour_data=>\n";
  for (const Tessary::Point& p : points)
    text += number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
  return text + "<end of level>\n<end>\n";
}

inline void writeCurve(const TempDir& dir, const std::string& name,
                       const std::vector<Tessary::Point>& points) {
  writeText(dir, name, ucfText(points));
}

// Every point of a UCF file, in file order: the lines after each
// "<contour_data=>" up to the next key.
inline std::vector<Tessary::Point> curvePoints(const TempDir& dir, const std::string& name) {
  std::vector<Tessary::Point> points;
  std::istringstream in(readText(dir, name));
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '<') {
      data = line == "<contour_data=>";
      continue;
    }
    Tessary::Point p;
    if (data && std::sscanf(line.c_str(), "%lf %lf %lf", &p.x, &p.y, &p.z) == 3)
      points.push_back(p);
  }
  return points;
}

// The mesh written as .m text into the folder.
inline void writeMeshFile(const TempDir& dir, const std::string& name, Tessary::Solid& mesh) {
  mesh.write(pathIn(dir, name).c_str());
}

// Lines of a text, without their newlines.
inline std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// How many lines of the text begin with `prefix`.
inline int countLinesStarting(const std::string& text, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : textLines(text)) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

}  // namespace clitest

#endif
