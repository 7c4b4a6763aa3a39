#ifndef GYRANT_TESTS_CLI_COMMANDFIXTURES_H
#define GYRANT_TESTS_CLI_COMMANDFIXTURES_H

// Small meshes and file helpers for the end-to-end tests of command bodies:
// each test writes its inputs into a fresh folder, runs the built gyrant
// there and reads back what it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunProgram.h"
#include "mesh/Solid.h"

namespace clitest {

using gyrant_test::RunResult;
using gyrant_test::TempDir;

// Unit tetrahedron: corners 1 at the origin and 2, 3, 4 on the axes; faces
// turn outwards. Volume 1/6, area 3/2 + sqrt(3)/2.
inline const char* const kTetra =
    "Vertex 1 0 0 0\n"
    "Vertex 2 1 0 0\n"
    "Vertex 3 0 1 0\n"
    "Vertex 4 0 0 1\n"
    "Face 1 1 3 2\n"
    "Face 2 1 2 4\n"
    "Face 3 1 4 3\n"
    "Face 4 2 3 4\n";

struct Corners {
  int id, a, b, c;
};

// Unit cube [0, 1]^3, twelve outward triangles; vertex 1 at the origin.
inline const std::vector<Corners>& cubeFaces() {
  static const std::vector<Corners> faces = {
      {1, 1, 4, 3}, {2, 1, 3, 2}, {3, 5, 6, 7}, {4, 5, 7, 8},  {5, 1, 2, 6},  {6, 1, 6, 5},
      {7, 4, 8, 7}, {8, 4, 7, 3}, {9, 1, 5, 8}, {10, 1, 8, 4}, {11, 2, 3, 7}, {12, 2, 7, 6}};
  return faces;
}

inline const std::vector<Tessary::Point>& cubeCorners() {
  static const std::vector<Tessary::Point> corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  return corners;
}

// How a number argument refused as not parsing is told: a text that is a
// finite real was refused where an integer is read, and is no whole number
// or one to write in digits ("'1e3' is not a whole number as written: write
// 1000"); any other text "'x' is not a number".
inline std::string notANumberText(const std::string& text) {
  char* end = nullptr;
  const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
    return "'" + text + "' is not a number";
  if (v != std::floor(v)) return "'" + text + "' is not a whole number";
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.0f", v);
  return "'" + text + "' is not a whole number as written: write " + digits;
}

inline std::string number(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// .m text of the given vertices (ids 1..n, optional trait strings) and faces.
inline std::string meshText(const std::vector<Tessary::Point>& points,
                            const std::vector<Corners>& faces,
                            const std::vector<std::string>& strings = {}) {
  std::string text;
  for (std::size_t i = 0; i < points.size(); ++i) {
    text += "Vertex " + std::to_string(i + 1) + " " + number(points[i].x) + " " +
            number(points[i].y) + " " + number(points[i].z);
    if (i < strings.size() && !strings[i].empty()) text += " {" + strings[i] + "}";
    text += "\n";
  }
  for (const Corners& f : faces)
    text += "Face " + std::to_string(f.id) + " " + std::to_string(f.a) + " " + std::to_string(f.b) +
            " " + std::to_string(f.c) + "\n";
  return text;
}

// The unit cube scaled by `scale` about the origin, then moved by `shift`.
inline std::string cubeText(double scale = 1.0, Tessary::Point shift = {0, 0, 0},
                            const std::vector<std::string>& strings = {}) {
  std::vector<Tessary::Point> points;
  for (const Tessary::Point& p : cubeCorners()) points.push_back(p * scale + shift);
  return meshText(points, cubeFaces(), strings);
}

// Regular icosahedron of circumradius r about c, faces outward.
inline std::vector<Tessary::Point> icosahedronPoints(double r, Tessary::Point c) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  const std::vector<Tessary::Point> raw = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                           {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                           {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<Tessary::Point> points;
  for (const Tessary::Point& p : raw) points.push_back(c + p * (r / p.norm()));
  return points;
}

inline const std::vector<Corners>& icosahedronFaces() {
  static const std::vector<Corners> faces = {
      {1, 1, 12, 6},  {2, 1, 6, 2},   {3, 1, 2, 8},   {4, 1, 8, 11}, {5, 1, 11, 12},
      {6, 2, 6, 10},  {7, 6, 12, 5},  {8, 12, 11, 3}, {9, 11, 8, 7}, {10, 8, 2, 9},
      {11, 4, 10, 5}, {12, 4, 5, 3},  {13, 4, 3, 7},  {14, 4, 7, 9}, {15, 4, 9, 10},
      {16, 5, 10, 6}, {17, 3, 5, 12}, {18, 7, 3, 11}, {19, 9, 7, 8}, {20, 10, 9, 2}};
  return faces;
}

inline std::string icosahedronText(double r, Tessary::Point c) {
  return meshText(icosahedronPoints(r, c), icosahedronFaces());
}

// Icosahedron subdivided `levels` times, every vertex pushed onto the unit
// sphere and then moved by `place`; faces outward.
inline std::string subdividedIcosahedron(
    int levels, const std::function<Tessary::Point(Tessary::Point)>& place) {
  std::vector<Tessary::Point> points = icosahedronPoints(1.0, Tessary::Point(0, 0, 0));
  std::vector<Corners> faces = icosahedronFaces();
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<int, int>, int> midpoint;
    auto mid = [&](int a, int b) {
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      auto found = midpoint.find(key);
      if (found != midpoint.end()) return found->second;
      const Tessary::Point m = points[a - 1] + points[b - 1];
      points.push_back(m * (1.0 / m.norm()));
      return midpoint[key] = static_cast<int>(points.size());
    };
    std::vector<Corners> finer;
    for (const Corners& f : faces) {
      const int ab = mid(f.a, f.b), bc = mid(f.b, f.c), ca = mid(f.c, f.a);
      const int id = static_cast<int>(finer.size());
      finer.push_back({id + 1, f.a, ab, ca});
      finer.push_back({id + 2, f.b, bc, ab});
      finer.push_back({id + 3, f.c, ca, bc});
      finer.push_back({id + 4, ab, bc, ca});
    }
    faces = finer;
  }
  for (Tessary::Point& p : points) p = place(p);
  return meshText(points, faces);
}

inline std::string pathIn(const TempDir& dir, const std::string& name) {
  return dir.path() + "/" + name;
}

inline void writeText(const TempDir& dir, const std::string& name, const std::string& text) {
  std::ofstream out(pathIn(dir, name), std::ios::binary);
  out << text;
}

inline bool exists(const TempDir& dir, const std::string& name) {
  return std::ifstream(pathIn(dir, name)).good();
}

inline std::string readText(const TempDir& dir, const std::string& name) {
  std::ifstream in(pathIn(dir, name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFloats(const TempDir& dir, const std::string& name,
                        const std::vector<float>& values) {
  std::ofstream out(pathIn(dir, name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

inline std::vector<float> readFloats(const TempDir& dir, const std::string& name) {
  const std::string bytes = readText(dir, name);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// Bit patterns, so that -0 and 0 differ.
inline std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> out(values.size());
  std::memcpy(out.data(), values.data(), values.size() * sizeof(float));
  return out;
}

// Runs gyrant as "gyrant <args...>" in the folder.
inline RunResult gyrant(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "gyrant");
  return gyrant_test::runProgram(GYRANT_BIN, args, dir.path());
}

// Two option tails for one command line, and whether their runs must agree
// in everything they print and write.
struct OptionPair {
  std::vector<std::string> first, second;
  bool same;
};

// Runs `line` followed by each tail of every pair, each run in a fresh folder
// that `setup` fills, and compares status, standard output (unless the
// command prints its argument count) and the files named in `outputs` (a
// file not written compares as absent).
template <class Setup>
void expectOptionPairs(Setup setup, const std::vector<std::string>& line,
                       const std::vector<std::string>& outputs,
                       const std::vector<OptionPair>& pairs, bool compareOutput = true) {
  auto run = [&](const std::vector<std::string>& tail) {
    TempDir dir;
    setup(dir);
    std::vector<std::string> args = line;
    args.insert(args.end(), tail.begin(), tail.end());
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string seen = std::to_string(r.status) + "\n" + (compareOutput ? r.out : "");
    for (const std::string& name : outputs)
      seen += "\n" + name + ":" + (exists(dir, name) ? readText(dir, name) : "absent");
    return seen;
  };
  auto join = [](const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += " " + w;
    return text;
  };
  for (const OptionPair& p : pairs) {
    SCOPED_TRACE("[" + join(p.first) + " ] against [" + join(p.second) + " ]");
    const bool same = run(p.first) == run(p.second);
    EXPECT_EQ(same, p.same);
  }
}

// A mesh file written by a command, read back.
inline std::unique_ptr<Tessary::Solid> loadMesh(const TempDir& dir, const std::string& name) {
  auto mesh = std::make_unique<Tessary::Solid>();
  EXPECT_TRUE(mesh->read(pathIn(dir, name).c_str())) << name;
  return mesh;
}

// Vertex id -> trait string of a mesh file written by a command.
inline std::map<int, std::string> vertexStrings(const TempDir& dir, const std::string& name) {
  std::map<int, std::string> strings;
  auto mesh = loadMesh(dir, name);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
    strings[it.value()->id] = it.value()->string;
  return strings;
}

inline std::map<int, Tessary::Point> vertexPoints(const TempDir& dir, const std::string& name) {
  std::map<int, Tessary::Point> points;
  auto mesh = loadMesh(dir, name);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
    points[it.value()->id] = it.value()->point;
  return points;
}

inline void expectNear(const Tessary::Point& got, const Tessary::Point& want, double tol = 1e-6) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// The "rgb=(%lf %lf %lf)" string of a replaced colour.
inline std::string rgb(double r, double g, double b) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "rgb=(%lf %lf %lf)", r, g, b);
  return buffer;
}

// The names in the folder, sorted.
inline std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names = dir.entries();
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  return text;
}

using InputWriter = void (*)(const TempDir&);

// The command, run where `writeInputs` has put its inputs, ends with status
// 1 and exactly `err` on standard error before any work: nothing on standard
// output, nothing written. A refusal of an input begins with the program and
// the word ("gyrant -average: "); `err` may leave that out. A usage, which
// is not about an input, is compared as it stands.
inline void expectRefusedBeforeAnyWork(InputWriter writeInputs,
                                       const std::vector<std::string>& args,
                                       const std::string& err) {
  SCOPED_TRACE(join(args));
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  const bool asItStands = err.rfind("gyrant ", 0) == 0 || err.rfind("usage: ", 0) == 0;
  EXPECT_EQ(r.err, asItStands ? err : "gyrant " + args.front() + ": " + err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(entries(dir), before);
}

// The command, run where `writeInputs` has put its inputs, ends with status 1
// after the reader's message about missing.m, and writes nothing.
inline void expectUnreadableMeshRefused(InputWriter writeInputs,
                                        const std::vector<std::string>& args) {
  expectRefusedBeforeAnyWork(writeInputs, args,
                             "Error is opening file missing.m: No such file or directory\n");
}

// The command, run where `writeInputs` has put its inputs, ends with status 1
// after the reader's message that the mesh file `name` holds no byte (or only
// blanks), and writes nothing. Standard output may hold what the inputs read
// before it printed.
inline void expectEmptyMeshRefused(InputWriter writeInputs, const std::vector<std::string>& args,
                                   const std::string& name = "empty.m") {
  SCOPED_TRACE(join(args));
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "gyrant " + args.front() + ": " + name + " is empty\n");
  EXPECT_EQ(entries(dir), before);
}

// A .m file that reads as a mesh with no vertex and no face: a comment alone.
inline const char* const kBareMesh = "# no vertex, no face\n";

inline void writeCube(const TempDir& dir) { writeText(dir, "cube.m", cubeText()); }

// The check of the line refuses an output it cannot create before any work:
// status 1, nothing on standard output, the output named on standard error
// (OutputTargetTest has the message in full).
inline void expectOutputRefusedAtOnce(const RunResult& r, const std::string& output) {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("'" + output + "' cannot be written: "), std::string::npos) << r.err;
}

// The same for a run where `writeInputs` has put its inputs: nothing written.
inline void expectOutputRefusedBeforeAnyWork(InputWriter writeInputs,
                                             const std::vector<std::string>& args,
                                             const std::string& output) {
  SCOPED_TRACE(join(args));
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  expectOutputRefusedAtOnce(gyrant(dir, args), output);
  EXPECT_EQ(entries(dir), before);
}

// The command ends with status 1, `message` (when not empty) as the end of
// the last line on standard error (after the run's name), and writes nothing.
inline void expectRefusedWithLastLine(InputWriter writeInputs, const std::vector<std::string>& args,
                                      const std::string& message) {
  SCOPED_TRACE(join(args));
  TempDir dir;
  writeInputs(dir);
  const std::vector<std::string> before = entries(dir);
  const RunResult r = gyrant(dir, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
  const std::string last = message.empty() ? "" : message + "\n";
  ASSERT_GE(r.err.size(), last.size()) << r.out;
  EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.out;
  EXPECT_EQ(entries(dir), before);
}

// The same with the run's lead ("gyrant -word: ") before the message.
inline void expectRefusedWithLastErrorLine(InputWriter writeInputs,
                                           const std::vector<std::string>& args,
                                           const std::string& message) {
  expectRefusedWithLastLine(writeInputs, args, "gyrant " + args.at(0) + ": " + message);
}

}  // namespace clitest

#endif
