// End-to-end tests of what every mapper onto the sphere guarantees: a mesh
// that is not one closed genus-0 component is refused before any work, a
// map that turns faces over is never written as a success, and a mesh gives
// the same map at any size.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/SphereFixtures.h"
#include "spheremap/MapChecks.h"

namespace sphereMapSoundnessTest {

namespace {

using namespace clitest;
using Tessary::Point;

// The icosahedron subdivided `levels` times with its vertices on the unit
// sphere: 10 * 4^levels + 2 vertices.
std::pair<std::vector<Point>, std::vector<Corners>> icosphere(int levels) {
  std::vector<Point> p = icosahedronPoints(1.0, Point(0, 0, 0));
  std::vector<std::array<int, 3>> f;
  for (const Corners& c : icosahedronFaces()) f.push_back({c.a - 1, c.b - 1, c.c - 1});
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const Point m = (p[a] + p[b]) / 2.0;
      p.push_back(m / m.norm());
      return middle[key] = static_cast<int>(p.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& c : f) {
      const int ab = mid(c[0], c[1]), bc = mid(c[1], c[2]), ca = mid(c[2], c[0]);
      next.push_back({c[0], ab, ca});
      next.push_back({c[1], bc, ab});
      next.push_back({c[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    f.swap(next);
  }
  std::vector<Corners> faces;
  for (std::size_t i = 0; i < f.size(); ++i)
    faces.push_back({static_cast<int>(i) + 1, f[i][0] + 1, f[i][1] + 1, f[i][2] + 1});
  return {p, faces};
}

// The 162-vertex icosphere stretched to semi-axes (2, 1, 0.7), coordinates
// on a grid of 1e-4, written at size m * 10^e as exact decimals: the same
// mesh at every size, as far as a file can hold it.
std::string ellipsoidText(long m, int e) {
  const auto sphere = icosphere(2);
  const double axes[3] = {2.0, 1.0, 0.7};
  std::string text;
  for (std::size_t i = 0; i < sphere.first.size(); ++i) {
    const Point& q = sphere.first[i];
    text += "Vertex " + std::to_string(i + 1);
    for (int k = 0; k < 3; ++k)
      text +=
          " " + std::to_string(std::lround(q[k] * axes[k] * 1e4) * m) + "e" + std::to_string(e - 4);
    text += "\n";
  }
  for (const Corners& f : sphere.second)
    text += "Face " + std::to_string(f.id) + " " + std::to_string(f.a) + " " + std::to_string(f.b) +
            " " + std::to_string(f.c) + "\n";
  return text;
}

// The 42-vertex icosphere, its axes scaled by `axes`, with the edge from
// vertex a to vertex b split at a + t (b - a): a vertex nearly on top of a,
// and two sliver faces at it.
std::string splitIcosphereText(int a, int b, double t, const Point& axes) {
  auto sphere = icosphere(1);
  std::vector<Point>& p = sphere.first;
  for (Point& q : p) q = Point(axes.x * q.x, axes.y * q.y, axes.z * q.z);
  p.push_back(p[a - 1] + (p[b - 1] - p[a - 1]) * t);
  const int v = static_cast<int>(p.size());
  std::vector<Corners> faces;
  for (const Corners& f : sphere.second) {
    const int c[3] = {f.a, f.b, f.c};
    int i = -1, j = -1;
    for (int k = 0; k < 3; ++k) {
      if (c[k] == a) i = k;
      if (c[k] == b) j = k;
    }
    if (i < 0 || j < 0) {
      faces.push_back(f);
      continue;
    }
    // Each half keeps the face's turn: v takes b's place, then a's.
    for (const int at : {j, i}) {
      int half[3] = {c[0], c[1], c[2]};
      half[at] = v;
      faces.push_back({0, half[0], half[1], half[2]});
    }
  }
  for (std::size_t i = 0; i < faces.size(); ++i) faces[i].id = static_cast<int>(i) + 1;
  return meshText(p, faces);
}

std::string torusText() {
  const int nu = 8, nv = 6;
  std::vector<Point> points;
  std::vector<Corners> faces;
  auto id = [&](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv + 1; };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
      points.emplace_back(20 * (2 + 0.7 * std::cos(v)) * std::cos(u),
                          20 * (2 + 0.7 * std::cos(v)) * std::sin(u), 14 * std::sin(v));
    }
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const int n = static_cast<int>(faces.size());
      faces.push_back({n + 1, id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      faces.push_back({n + 2, id(i, j), id(i + 1, j + 1), id(i, j + 1)});
    }
  return meshText(points, faces);
}

void writeShapes(const TempDir& dir) {
  writeText(dir, "torus.m", torusText());
  // The icosahedron without its last face: three boundary edges.
  std::vector<Corners> open = icosahedronFaces();
  open.pop_back();
  writeText(dir, "open.m", meshText(icosahedronPoints(30.0, Point(0, 0, 0)), open));
  // Two icosahedra side by side, the second with ids from 13.
  std::vector<Point> two = icosahedronPoints(30.0, Point(0, 0, 0));
  for (const Point& p : icosahedronPoints(30.0, Point(100, 0, 0))) two.push_back(p);
  std::vector<Corners> faces = icosahedronFaces();
  for (const Corners& c : icosahedronFaces())
    faces.push_back({c.id + 20, c.a + 12, c.b + 12, c.c + 12});
  writeText(dir, "two.m", meshText(two, faces));
}

int lineCount(const std::string& text, const std::string& start) {
  int n = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++n;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// Every "conformal=(...)" item of a mesh file, in file order.
std::vector<std::string> conformalItems(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t at = text.find("conformal=("); at != std::string::npos;
       at = text.find("conformal=(", at + 1))
    items.push_back(text.substr(at, text.find(')', at) - at + 1));
  return items;
}

}  // namespace

TEST(SphereMappers, ASurfaceThatIsNotOneClosedGenus0ComponentIsRefusedBeforeAnyWork) {
  const std::vector<std::pair<std::string, std::string>> shapes = {
      {"torus.m",
       "torus.m: not a closed genus-0 surface (V - E + F = 0, 0 boundary edges, 1 "
       "components)\n"},
      {"open.m",
       "open.m: not a closed genus-0 surface (V - E + F = 1, 3 boundary edges, 1 "
       "components)\n"},
      {"two.m",
       "two.m: not a closed genus-0 surface (V - E + F = 4, 0 boundary edges, 2 "
       "components)\n"},
  };
  for (const auto& shape : shapes) {
    const std::vector<std::vector<std::string>> runs = {
        {"-spheremap", shape.first, "out.m"},
        {"-cgconformal", shape.first, "out.m"},
        {"-conformal", shape.first, "out.m", "1e-6", "0.01", "0.01"},
        {"-spheremaptest", shape.first, "out.m"},
    };
    for (const auto& args : runs) {
      SCOPED_TRACE(join(args));
      TempDir dir;
      writeShapes(dir);
      const std::vector<std::string> before = entries(dir);
      const RunResult r = gyrant(dir, args);
      EXPECT_EQ(r.status, 1);
      // Nothing else: no mapping began.
      EXPECT_EQ(r.err, "gyrant " + args.front() + ": " + shape.second);
      EXPECT_EQ(entries(dir), before);
    }
  }
}

TEST(SphereMappers, AnEllipsoidGetsTheSameMapAtEverySize) {
  // Each size as m * 10^e.
  const std::vector<std::pair<long, int>> sizes = {{1, 0}, {1, -2}, {3, 0}, {6, 1}};
  TempDir dir;
  for (const auto& size : sizes) {
    const std::string tag = std::to_string(size.first) + "e" + std::to_string(size.second);
    writeText(dir, "in" + tag + ".m", ellipsoidText(size.first, size.second));
  }
  std::map<std::string, std::string> reference;
  for (const auto& size : sizes) {
    const std::string tag = std::to_string(size.first) + "e" + std::to_string(size.second);
    SCOPED_TRACE(tag);
    const std::string in = "in" + tag + ".m";
    std::vector<std::vector<std::string>> runs = {
        {"-spheremap", in, "spheremap" + tag + ".m"},
        {"-conformal", in, "conformal" + tag + ".m", "1e-6", "0.02", "0.02"},
    };
    // -cgconformal starts from the progressive map, whose four sizes are
    // above: the two extremes keep the test short.
    if (size.first == 1 ? size.second == -2 : size.second == 1)
      runs.push_back({"-cgconformal", in, "cgconformal" + tag + ".m"});
    for (const auto& args : runs) {
      const RunResult r = gyrant(dir, args);
      ASSERT_EQ(r.status, 0) << join(args) << "\n"
                             << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
      const std::string text = readText(dir, args[2]);
      // -cgconformal keeps the input's positions: its map is the items.
      const std::string map = args[0] == "-cgconformal" ? join(conformalItems(text)) : text;
      ASSERT_FALSE(map.empty());
      if (reference.count(args[0]) == 0)
        reference[args[0]] = map;
      else
        EXPECT_EQ(map, reference[args[0]]) << args[0];
    }
  }
}

TEST(SphereMappers, AMapThatTurnsFacesOverIsRefusedAndNothingIsWritten) {
  // Steps far too long for the descents turn faces over.
  const std::vector<std::vector<std::string>> runs = {
      {"-conformal", "in.m", "out.m", "1e-6", "0.05", "0.5"},
      {"-spheremaptest", "in.m", "out.m", "5.0", "3", "-max_iters", "200"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(join(args));
    TempDir dir;
    writeSphere(dir, "in.m", 4, true,
                [](int, Point p) { return Point(50 * p.x, 60 * p.y, 40 * p.z); });
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 1);
    // The refusal is the last line on standard error (after the descent's
    // energies, which -conformal prints there).
    const std::size_t last = r.err.rfind('\n', r.err.size() - 2);
    const std::size_t line = last == std::string::npos ? 0 : last + 1;
    int turned = 0, faces = 0;
    const std::string lead = "gyrant " + args.front() + ": ";
    ASSERT_EQ(r.err.compare(line, lead.size(), lead), 0) << r.err.substr(line);
    ASSERT_EQ(std::sscanf(r.err.c_str() + line + lead.size(),
                          "in.m: the spherical map turns %d of %d faces over\n", &turned, &faces),
              2)
        << r.err;
    EXPECT_GT(turned, 0);
    EXPECT_EQ(faces, 4 * 4 * (2 * 4 - 1) + 2 * 8);
    EXPECT_FALSE(exists(dir, "out.m"));
  }
}

TEST(SphereMappers, TheMapIsJudgedAsItsFileHoldsIt) {
  // A vertex split off a few thousandths of an edge or less from its end:
  // the map keeps the slivers at it a few of the file's six significant
  // digits wide, and rounding alone turned one of each over after the
  // check on the unrounded map had passed.
  struct Split {
    int a, b;
    double t;
  };
  for (const Split& c : {Split{13, 12, 1e-3}, Split{13, 12, 1e-6}, Split{1, 13, 1e-4},
                         Split{6, 15, 1e-3}, Split{14, 15, 1e-5}}) {
    SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b) + " at " + std::to_string(c.t));
    TempDir dir;
    writeText(dir, "in.m", splitIcosphereText(c.a, c.b, c.t, Point(50, 35, 25)));
    const RunResult r = gyrant(dir, {"-spheremap", "in.m", "out.m"});
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_EQ(Tessary::turnedOverFaces(*loadMesh(dir, "out.m")), 0);
  }

  // A start map whose split vertex is 1e-8 from its end, taken as it is (no
  // iteration): sound as given, but its file puts the two at one point.
  TempDir dir;
  writeText(dir, "in.m", splitIcosphereText(13, 12, 1e-8, Point(50, 35, 25)));
  writeText(dir, "init.m", splitIcosphereText(13, 12, 1e-8, Point(1, 1, 1)));
  EXPECT_EQ(Tessary::turnedOverFaces(*loadMesh(dir, "init.m")), 0);
  loadMesh(dir, "init.m")->write(pathIn(dir, "rounded.m").c_str());
  ASSERT_GT(Tessary::turnedOverFaces(*loadMesh(dir, "rounded.m")), 0);
  const RunResult r = gyrant(
      dir, {"-spheremaptest", "in.m", "out.m", "5", "0.03", "-init", "init.m", "-max_iters", "0"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Tessary::turnedOverFaces(*loadMesh(dir, "out.m")), 0);
  // The written map is the start map up to a few units of its last digit.
  const auto start = vertexPoints(dir, "init.m");
  for (const auto& written : vertexPoints(dir, "out.m"))
    EXPECT_LT((written.second - start.at(written.first)).norm(), 5e-6) << written.first;
}

TEST(RegularSample, AGridPointInNoFaceOfTheSphereEndsTheRunAndNothingIsWritten) {
  TempDir dir;
  // Open at both poles: the bandwidth-4 rings nearest the poles lie in its
  // holes, so it is no spherical map of a closed surface.
  writeSphere(dir, "map.m", 2, false);
  writeSphere(dir, "surface.m", 2, true, [](int, Point p) { return p * 2.0; });
  const RunResult r = gyrant(dir, {"-regularsample", "4", "map.m", "surface.m", "out.m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lineCount(r.err, "gyrant -regularsample: map.m: 16 points lie in no face"), 1) << r.out;
  EXPECT_FALSE(exists(dir, "out.m"));
}

}  // namespace sphereMapSoundnessTest
