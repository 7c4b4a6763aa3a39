// What one word writes, the next reads as written: for every kind of file the
// programs exchange (Analyze images have their own table), each writer runs on
// a small fixture and each reader of that kind reads what it wrote; the
// values a reader gives back must be those the writer meant, within the
// writer's rounding.
//
// A row of the table is a kind: the name its writers give their file, the
// writers (each with the values its file must carry) and the readers (each
// with the way to see the values it read). A word with a new output or input
// of a kind is one more line in that kind's row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/CurveFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/VolumeCommandFixtures.h"
#include "support/SmallMeshes.h"

namespace writerReaderPairsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// What a file carries, as far as its readers can show it: points (vertices
// or curve points, in file order) and per-element values. A side left empty
// is not compared.
struct Data {
  std::vector<Point> points;
  std::vector<float> values;
};

struct Writer {
  std::vector<std::string> args;  // "W" stands for the written file
  std::function<Data(const TempDir&)> meant;
  double tolerance;  // the writer's rounding of a coordinate or value
};

struct Reader {
  std::vector<std::string> args;  // "W" stands for the file read
  std::function<Data(const TempDir&)> seen;
};

struct Kind {
  std::string name;
  std::string written;  // the written file's name, with the kind's extension
  std::vector<Writer> writers;
  std::vector<Reader> readers;
  // Inputs of this kind's words alone, made before each writer runs.
  std::function<void(const TempDir&)> fixtures = nullptr;
};

// ---- Fixtures ----

const Point kShift(1, 2, 3);

std::vector<Point> cubePoints(Point shift = kShift) {
  std::vector<Point> points;
  for (const Point& p : cubeCorners()) points.push_back(p + shift);
  return points;
}

const std::vector<float> kEight = {1.5f, -2.0f, 3.25f, 0.0f, 7.0f, 8.5f, -1.0f, 2.0f};

std::vector<float> sixteenValues() {
  std::vector<float> v;
  for (int i = 0; i < 16; ++i) v.push_back(0.25f * static_cast<float>(i * i) - 3.0f);
  return v;
}

// Two rings of four points: the 8 vertices of the tube they make.
std::vector<Level> rings() { return {{circle(4, 2.0, 0.0)}, {circle(4, 2.0, 1.0)}}; }

std::vector<Point> doubled(const std::vector<Point>& points) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(p * 2.0);
  return out;
}

// The regular sphere of bandwidth 2 as a mesh file; its first 16 vertices in
// id order.
std::vector<Point> writeRegularSphere(const TempDir& dir) {
  Tessary::Solid sphere;
  sphere.generate_regular_sphere(2, 0, 0);
  sphere.write(pathIn(dir, "reg.m").c_str());
  std::vector<Point> points;
  for (int id = 1; id <= 16; ++id) points.push_back(sphere.idVertex(id)->point);
  return points;
}

void writeFixtures(const TempDir& dir) {
  writeText(dir, "cube.m", cubeText(1.0, kShift));
  writeText(dir, "id.txt", matrixText({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  writeText(dir, "c8.ucf", curveText(cubePoints(), kEight));
  writeText(dir, "p8.ucf", curveText(cubePoints()));
  writeText(dir, "d8.ucf", curveText(doubled(cubePoints())));
  writeText(dir, "rings.ucf", ucfText(rings(), kEight));
  writeFloats(dir, "v8.raw", kEight);
  writeFloats(dir, "v16.raw", sixteenValues());
  writeRegularSphere(dir);
  Tessary::Solid skull;
  support::buildSphere(skull, 3, 10.0);
  skull.write(pathIn(dir, "skull.m").c_str());
  writeText(dir, "s.ucf", curveText(segment(5, Point(-6, 0, 6), Point(0, 0, 0))));
  // Inputs in the other mesh formats, as their own writers make them.
  EXPECT_EQ(gyrant(dir, {"-mesh2byu", "cube.m", "cube.byu"}).status, 0);
  EXPECT_EQ(gyrant(dir, {"-mesh2obj", "cube.m", "cube.obj"}).status, 0);
}

// ---- What the outputs show ----

Data meshPoints(const TempDir& dir, const std::string& name) {
  Data d;
  for (const auto& [id, p] : vertexPoints(dir, name)) d.points.push_back(p);
  return d;
}

Data curveData(const TempDir& dir, const std::string& name) {
  const Curves c = readCurves(dir, name);
  return {c.points(), c.values};
}

Data rawValues(const TempDir& dir, const std::string& name) { return {{}, readFloats(dir, name)}; }

// The points and values of every contour of the file reversed back.
Data unreversedCurves(const TempDir& dir, const std::string& name) {
  Curves c = readCurves(dir, name);
  std::vector<float> values;
  std::size_t k = 0;
  for (Level& l : c.levels)
    for (Contour& contour : l) {
      std::reverse(contour.begin(), contour.end());
      const std::size_t n = contour.size();
      if (k + n <= c.values.size())
        values.insert(values.end(), c.values.rend() - static_cast<long>(k + n),
                      c.values.rend() - static_cast<long>(k));
      k += n;
    }
  return {c.points(), values};
}

// The map a matrix file stands for, shown on the cube's corners.
std::vector<Point> moved(const std::vector<Point>& points, Point by) {
  std::vector<Point> out;
  for (const Point& p : points) out.push_back(p + by);
  return out;
}

// ---- Rotations: what an angles file stands for ----

struct Turn {
  double alpha, beta, gamma;
  Point apply(Point p) const { return eulerRotate(p, alpha, beta, gamma); }
};

// The corners of the unit cube about the origin: a rotation is known by where
// it takes them.
std::vector<Point> probes() { return cubePoints(Point(-0.5, -0.5, -0.5)); }

std::vector<Point> turned(const Turn& q) {
  std::vector<Point> out;
  for (const Point& p : probes()) out.push_back(q.apply(p));
  return out;
}

// The correlation inputs are made so that the rotation taking the second
// onto the first is kTurn (all three angles, so that their order shows).
const Turn kTurn{1.0, 0.2, -0.1};
const int kSphereBw = 8;

const Point kDirA = Point(0.3, -0.5, 0.8) / Point(0.3, -0.5, 0.8).norm();
const Point kDirB = Point(0.9, 0.1, 0.4) / Point(0.9, 0.1, 0.4).norm();
const Point kDirC = Point(-0.2, 0.7, 0.3) / Point(-0.2, 0.7, 0.3).norm();

// A surface without symmetries over the unit sphere, and a signal of one.
Point shapeAt(Point u) {
  return u * (1.0 + 0.25 * dot(u, kDirA) + 0.3 * dot(u, kDirB) * dot(u, kDirC));
}

double signalAt(Point u) {
  return 0.2 * dot(u, kDirA) + 0.15 * dot(u, kDirB) * dot(u, kDirC) +
         0.1 * std::pow(dot(u, kDirC), 3);
}

// A regular-sphere map of the grid in vertex order, pole entries 0.
std::vector<float> sphereMap(const std::function<double(Point)>& f) {
  const int n = 4 * kSphereBw * kSphereBw;
  std::vector<float> values(n + 2, 0.0f);
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(f(gridPoint(i, kSphereBw)));
  return values;
}

void writeRotationFixtures(const TempDir& dir) {
  const Turn back{-kTurn.gamma, -kTurn.beta, -kTurn.alpha};
  // fixed(u) = moved(Q^-1 u) and target(u) = template(Q^-1 u).
  writeSphere(dir, "fixed.m", kSphereBw, false,
              [](int id, Point) { return shapeAt(gridPoint(id - 1, kSphereBw)); });
  writeSphere(dir, "moved.m", kSphereBw, false,
              [](int id, Point) { return shapeAt(kTurn.apply(gridPoint(id - 1, kSphereBw))); });
  writeFloats(dir, "template.raw", sphereMap(signalAt));
  writeFloats(dir, "target.raw", sphereMap([back](Point u) { return signalAt(back.apply(u)); }));
  writeSphere(dir, "grid.m", kSphereBw);
  writeText(dir, "probes.m", cubeText(1.0, Point(-0.5, -0.5, -0.5)));
  for (int axis = 0; axis < 3; ++axis)
    writeFloats(dir, std::string("axis") + "xyz"[axis] + ".raw", sphereMap([axis](Point u) {
                  return axis == 0 ? u.x : axis == 1 ? u.y : u.z;
                }));
}

// The turn Q a correlation word gave its own output: vertex u of it lies at
// moved(Q^-1 u), in the direction K Q^-1 u with K = kTurn. The directions'
// least-squares map M = K Q^-1 gives Q = M^T K.
Data turnOfOutput(const TempDir& dir) {
  const std::map<int, Point> out = vertexPoints(dir, "o.m");
  double m[3][3] = {}, n[3] = {};
  for (const auto& [id, p] : out) {
    if (id < 1 || id > 4 * kSphereBw * kSphereBw) continue;
    const Point u = gridPoint(id - 1, kSphereBw);
    const Point d = p / p.norm();
    const double di[3] = {d.x, d.y, d.z}, ui[3] = {u.x, u.y, u.z};
    for (int r = 0; r < 3; ++r) {
      n[r] += ui[r] * ui[r];
      for (int c = 0; c < 3; ++c) m[r][c] += di[r] * ui[c];
    }
  }
  Data d;
  for (const Point& p : probes()) {
    const Point k = kTurn.apply(p);
    d.points.emplace_back((m[0][0] * k.x + m[1][0] * k.y + m[2][0] * k.z) / n[0],
                          (m[0][1] * k.x + m[1][1] * k.y + m[2][1] * k.z) / n[1],
                          (m[0][2] * k.x + m[1][2] * k.y + m[2][2] * k.z) / n[2]);
  }
  return d;
}

// The rotation a reader applied, shown on the probes: Q p.
Data probesSeen(const TempDir& dir, const std::string& name) { return meshPoints(dir, name); }

// A reader that applied Q^-1: Q^-1 = (1/2) sum o_i p_i^T over the centred
// cube's corners, and Q its transpose.
Data probesSeenInverted(const TempDir& dir, const std::string& name) {
  const std::vector<Point> p = probes();
  const std::vector<Point> o = meshPoints(dir, name).points;
  Data d;
  if (o.size() != p.size()) return d;
  double m[3][3] = {};
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double oi[3] = {o[i].x, o[i].y, o[i].z}, pi[3] = {p[i].x, p[i].y, p[i].z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] += 0.5 * oi[r] * pi[c];
  }
  for (const Point& q : p)
    d.points.emplace_back(m[0][0] * q.x + m[1][0] * q.y + m[2][0] * q.z,
                          m[0][1] * q.x + m[1][1] * q.y + m[2][1] * q.z,
                          m[0][2] * q.x + m[1][2] * q.y + m[2][2] * q.z);
  return d;
}

// A signal rotated by Q is f(Q^-1 u); for f(u) = u.a that is u.(Q a), so the
// least-squares fit of a linear function to the rotated map of an axis gives
// Q times the axis (the grid's cross sums vanish).
Point fittedAxis(const std::vector<float>& map) {
  double s[3] = {}, n[3] = {};
  for (int i = 0; i < 4 * kSphereBw * kSphereBw && i < static_cast<int>(map.size()); ++i) {
    const Point u = gridPoint(i, kSphereBw);
    const double c[3] = {u.x, u.y, u.z};
    for (int a = 0; a < 3; ++a) {
      s[a] += map[static_cast<std::size_t>(i)] * c[a];
      n[a] += c[a] * c[a];
    }
  }
  return {s[0] / n[0], s[1] / n[1], s[2] / n[2]};
}

Data signalsSeen(const TempDir& dir, const std::string& angles, const std::string& zTurned) {
  Point column[3];
  column[2] = fittedAxis(readFloats(dir, zTurned));
  for (int axis = 0; axis < 2; ++axis) {
    const std::string in = std::string("axis") + "xy"[axis] + ".raw";
    const RunResult r =
        gyrant(dir, {"-rotate_attribute", std::to_string(kSphereBw), in, angles, "turned.raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    column[axis] = fittedAxis(readFloats(dir, "turned.raw"));
  }
  Data d;
  for (const Point& p : probes())
    d.points.push_back(column[0] * p.x + column[1] * p.y + column[2] * p.z);
  return d;
}

// ---- Affine transforms: matrix text files and AIR records ----

// x -> A x + t with A = (quarter turn about z, then z doubled), t = (3, -2, 1).
const std::array<double, 16> kAffine = {0, -1, 0, 3, 1, 0, 0, -2, 0, 0, 2, 1, 0, 0, 0, 1};

// The map of a 4x4 matrix (row after row) on points, after division by the
// homogeneous coordinate.
std::vector<Point> mapped(const std::vector<double>& m, const std::vector<Point>& points) {
  std::vector<Point> out;
  if (m.size() != 16) return out;
  for (const Point& p : points) {
    const double v[4] = {p.x, p.y, p.z, 1.0};
    double r[4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r[i] += m[static_cast<std::size_t>(4 * i + j)] * v[j];
    out.emplace_back(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
  }
  return out;
}

// The volume ratio of the inverse of an affine map (last row 0 0 0 w): the
// scale an AIR record of the map stands for.
float inverseScale(const std::vector<double>& m) {
  if (m.size() != 16) return 0.0f;
  const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                     m[2] * (m[4] * m[9] - m[5] * m[8]);
  return static_cast<float>(std::pow(m[15], 3) / det);
}

std::vector<double> matrixNumbers(const TempDir& dir, const std::string& name) {
  std::istringstream in(readText(dir, name));
  std::vector<double> values;
  double v;
  while (in >> v) values.push_back(v);
  return values;
}

// A landmark-warp file: x -> s R^T x + t.
std::string lmwText(const std::string& type, const std::string& numbers) {
  return "landmark warp\nsecond line\nthird line\n" + type + "\n" + numbers + "\n";
}

void writeTransformFixtures(const TempDir& dir) {
  // Source voxels (2, 1, 0.5) and reference voxels (2, 1.5, 3): the records
  // hold the map in voxel units of both.
  writeImage(dir, "source.img", {3, 4, 2}, {2.0f, 1.0f, 0.5f},
             [](long i, long j, long k) { return static_cast<double>(i + j + k); });
  writeImage(dir, "reference.img", {2, 3, 4}, {2.0f, 1.5f, 3.0f},
             [](long, long, long) { return 1.0; });
  writeText(dir, "affine.txt", matrixText(kAffine));
  EXPECT_EQ(gyrant(dir, {"-xfm2air", "affine.txt", "source.img", "reference.img", "in.air"}).status,
            0);
  EXPECT_EQ(
      gyrant(dir, {"-xfm2air728", "affine.txt", "source.img", "reference.img", "in728.air"}).status,
      0);
  writeText(dir, "rigid.lmw", lmwText("EuclideanTransform", "1 2 3 0 -1 0 1 0 0 0 0 1"));
  writeText(dir, "procrustes.lmw",
            lmwText("GeneralizedProcrustesWarp", "2\n1 2 3\n0 -1 0\n1 0 0\n0 0 1"));
  writeText(dir, "big.m", cubeText(2.0, kShift));
}

// ---- Landmark lists: a vertex id and a patch radius a line ----

// Two vertices of the open regular sphere of kSphereBw, in ascending id order.
const std::vector<int> kLandmarkIds = {3 * 2 * kSphereBw + 10, 2 * kSphereBw* kSphereBw + 3};

std::vector<Point> landmarkPoints() {
  std::vector<Point> points;
  for (int id : kLandmarkIds) points.push_back(gridPoint(id - 1, kSphereBw));
  return points;
}

void writeLandmarkFixtures(const TempDir& dir) {
  writeSphere(dir, "grid.m", kSphereBw);
  writeFloats(dir, "map.raw", sphereMap(signalAt));
  writeText(dir, "lm.ucf", curveText(landmarkPoints()));
  writeText(dir, "radii.txt", "0.3 0.25\n");
}

// The vertices -mark_verts whitened, in id order.
Data markedPoints(const TempDir& dir, const std::string& name) {
  auto mesh = loadMesh(dir, name);
  Data d;
  for (int id = 1; id <= mesh->numVertices(); ++id)
    if (mesh->idVertex(id)->string.str().find("rgb") != std::string::npos)
      d.points.push_back(mesh->idVertex(id)->point);
  // An empty side is not compared: none marked is a fault here.
  EXPECT_FALSE(d.points.empty());
  return d;
}

// The landmarks' own points of a match file, each after its tab; the
// matched point before it lies within the patch grid's step.
Data matchedLandmarks(const TempDir& dir, const std::string& name) {
  std::istringstream in(readText(dir, name));
  std::string line;
  Data d;
  while (std::getline(in, line)) {
    Point q, p;
    EXPECT_EQ(
        std::sscanf(line.c_str(), "%lf %lf %lf\t%lf %lf %lf", &q.x, &q.y, &q.z, &p.x, &p.y, &p.z),
        6)
        << line;
    EXPECT_LT((q - p).norm(), 0.3) << line;
    d.points.push_back(p);
  }
  EXPECT_FALSE(d.points.empty());
  return d;
}

// ---- Lists of regular-sphere arrays: one file name a line ----

// Two maps of degree below kSphereBw, which the transform words keep.
std::vector<float> listedMaps() {
  std::vector<float> values = sphereMap(signalAt);
  const std::vector<float> x = sphereMap([](Point u) { return u.x - 0.5 * u.z; });
  values.insert(values.end(), x.begin(), x.end());
  return values;
}

void writeArrayListFixtures(const TempDir& dir) {
  writeFloats(dir, "a.raw", sphereMap(signalAt));
  writeFloats(dir, "b.raw", sphereMap([](Point u) { return u.x - 0.5 * u.z; }));
  writeText(dir, "in.txt", "a.raw\nb.raw\n");
}

// The grid values of every array a list names, in list order (their pole
// entries are made anew by every word).
std::vector<float> gridValues(std::vector<float> values) {
  const std::size_t n = 4 * kSphereBw * kSphereBw;
  std::vector<float> out;
  for (std::size_t start = 0; start + n <= values.size(); start += n + 2)
    out.insert(out.end(), values.begin() + static_cast<long>(start),
               values.begin() + static_cast<long>(start + n));
  return out;
}

Data listedArrays(const TempDir& dir, const std::string& list) {
  std::istringstream in(readText(dir, list));
  std::string name;
  std::vector<float> values;
  while (std::getline(in, name)) {
    const std::vector<float> v = readFloats(dir, name);
    values.insert(values.end(), v.begin(), v.end());
  }
  return {{}, gridValues(values)};
}

// ---- Scalar text: one value a vertex, in id order ----

std::vector<std::string> keyStrings(const std::vector<float>& values) {
  std::vector<std::string> strings;
  for (float v : values) strings.push_back("w=(" + number(v) + ")");
  return strings;
}

void writeScalarTextFixtures(const TempDir& dir) {
  writeText(dir, "keyed.m", cubeText(1.0, kShift, keyStrings(kEight)));
}

// The values of key "w" in the vertices of a mesh, in id order.
Data keyValues(const TempDir& dir, const std::string& name) {
  auto mesh = loadMesh(dir, name);
  Data d;
  for (int id = 1; id <= mesh->numVertices(); ++id) {
    const std::string text = mesh->idVertex(id)->string.str();
    const std::size_t at = text.find("w=(");
    if (at != std::string::npos) d.values.push_back(std::stof(text.substr(at + 3)));
  }
  return d;
}

std::vector<Kind> pairsTable() {
  const auto given = [](Data d) { return [d](const TempDir&) { return d; }; };
  const std::vector<Point> cube = cubePoints();
  const std::vector<Point> ringPoints = allPoints(rings());
  std::vector<float> distances;
  for (const Point& p : cube) distances.push_back(static_cast<float>(p.norm()));
  const Point centre = kShift + Point(0.5, 0.5, 0.5);

  std::vector<Kind> kinds;
  kinds.push_back(
      {"mesh (.m)",
       "w.m",
       {
           {{"-transform", "cube.m", "id.txt", "W"}, given({cube, {}}), 1e-6},
           {{"-byu2mesh", "cube.byu", "W"}, given({cube, {}}), 1e-6},
           {{"-obj2mesh", "cube.obj", "W"}, given({cube, {}}), 1e-6},
           {{"-regular_ucf2mesh", "rings.ucf", "W"}, given({ringPoints, {}}), 1e-6},
           {{"-general_ucf2mesh", "c8.ucf", "cube.m", "W"}, given({cube, {}}), 1e-6},
       },
       {
           {{"-transform", "W", "id.txt", "o.m"},
            [](const TempDir& d) { return meshPoints(d, "o.m"); }},
           {{"-general2ucf", "W", "o.ucf"}, [](const TempDir& d) { return curveData(d, "o.ucf"); }},
       }});
  kinds.push_back(
      {"BYU",
       "w.byu",
       {{{"-mesh2byu", "cube.m", "W"}, given({cube, {}}), 1e-6}},
       {{{"-byu2mesh", "W", "o.m"}, [](const TempDir& d) { return meshPoints(d, "o.m"); }}}});
  kinds.push_back(
      {"polygon object",
       "w.obj",
       {{{"-mesh2obj", "cube.m", "W"}, given({cube, {}}), 1e-6}},
       {{{"-obj2mesh", "W", "o.m"}, [](const TempDir& d) { return meshPoints(d, "o.m"); }}}});
  kinds.push_back(
      {"raw float array",
       "w.raw",
       {
           {{"-ucf2raw", "c8.ucf", "W"}, given({{}, kEight}), 0.0},
           {{"-general_ucf2mesh", "c8.ucf", "cube.m", "o.m", "W"}, given({{}, kEight}), 0.0},
           {{"-regular_ucf2mesh", "rings.ucf", "o.m", "W"}, given({{}, kEight}), 0.0},
           {{"-store_disp_ucf", "p8.ucf", "d8.ucf", "W"}, given({{}, distances}), 1e-6},
       },
       {
           {{"-general2ucf", "cube.m", "o.ucf", "W"},
            [](const TempDir& d) {
              return Data{{}, readCurves(d, "o.ucf").values};
            }},
           {{"-ucf_set_attribute", "p8.ucf", "W", "o.ucf"},
            [](const TempDir& d) {
              return Data{{}, readCurves(d, "o.ucf").values};
            }},
       }});
  kinds.push_back(
      {"curve set (.ucf)",
       "w.ucf",
       {
           {{"-general2ucf", "cube.m", "W", "v8.raw"}, given({cube, kEight}), 1e-6},
           {{"-regular2ucf", "2", "reg.m", "W", "v16.raw"},
            [](const TempDir& d) {
              std::vector<Point> points = meshPoints(d, "reg.m").points;
              points.resize(16);
              return Data{points, sixteenValues()};
            },
            1e-6},
           {{"-ucf_set_attribute", "p8.ucf", "v8.raw", "W"}, given({cube, kEight}), 1e-6},
           {{"-store_disp_ucf", "p8.ucf", "d8.ucf", "o.raw", "W"}, given({cube, distances}), 1e-6},
           {{"-reverse_ucf", "c8.ucf", "W"},
            given({std::vector<Point>(cube.rbegin(), cube.rend()),
                   std::vector<float>(kEight.rbegin(), kEight.rend())}),
            1e-6},
       },
       {
           {{"-ucf2raw", "W", "o.raw"}, [](const TempDir& d) { return rawValues(d, "o.raw"); }},
           {{"-transform_ucf", "W", "id.txt", "o.ucf"},
            [](const TempDir& d) { return curveData(d, "o.ucf"); }},
           {{"-reverse_ucf", "W", "o.ucf"},
            [](const TempDir& d) { return unreversedCurves(d, "o.ucf"); }},
       }});
  kinds.push_back(
      {"matrix text",
       "w.txt",
       {
           {{"-mass_center_translation", "cube.m", "W"}, given({moved(cube, centre), {}}), 3e-6},
           {{"-mass_center_inv_trans", "cube.m", "W"},
            given({moved(cube, centre * -1.0), {}}),
            3e-6},
           // The matrix moves the input curve onto the curve written beside it.
           {{"-air2matrix", "in.air", "W"},
            given({mapped({kAffine.begin(), kAffine.end()}, cube), {}}),
            1e-5},
           // The area of big.m is four times the cube's: the scale is 2.
           {{"-equalizearea", "big.m", "cube.m", "e.m", "W"}, given({doubled(cube), {}}), 3e-6},
           {{"-skull_curve_match2", "skull.m", "s.ucf", "1", "o.ucf", "W"},
            [cube](const TempDir& d) {
              const std::vector<Point> before = readCurves(d, "s.ucf").points();
              const std::vector<Point> after = readCurves(d, "o.ucf").points();
              return Data{moved(cube, after.at(0) - before.at(0)), {}};
            },
            3e-6},
       },
       {
           {{"-transform", "cube.m", "W", "o.m"},
            [](const TempDir& d) { return meshPoints(d, "o.m"); }},
           {{"-transform_ucf", "p8.ucf", "W", "o.ucf"},
            [](const TempDir& d) { return curveData(d, "o.ucf"); }},
           // The record made is seen through the matrix it gives back.
           {{"-xfm2air", "W", "source.img", "reference.img", "o.air"},
            [cube](const TempDir& d) {
              EXPECT_EQ(gyrant(d, {"-air2matrix", "o.air", "back.txt"}).status, 0);
              return Data{mapped(matrixNumbers(d, "back.txt"), cube), {}};
            }},
       },
       writeTransformFixtures});
  // One cell of the correlation grids at bandwidth 8 turns a probe by up to
  // about 0.1. (The landmark warps read their rotation file, as -rotate
  // does: they write none.) The first-order words match only the degree-1
  // terms, which leave a turn undetermined: their angles must be the turn
  // they gave their own output, which reads its samples linearly between
  // grid points (within about 0.003 of the turned shape at bandwidth 8). The
  // mesh correlation words share one body: one row a way of aligning (full,
  // local first order, shape) stands for them.
  const Data correlated{turned(kTurn), {}};
  const std::string bw = std::to_string(kSphereBw);
  kinds.push_back(
      {"Euler angles",
       "w.txt",
       {
           {{"-crosscor", bw, "fixed.m", "moved.m", "o.m", "W"}, given(correlated), 0.1},
           {{"-foeloc", bw, "fixed.m", "moved.m", "o.m", "W"}, turnOfOutput, 0.01},
           {{"-shrec", bw, "fixed.m", "moved.m", "o.m", "W"}, given(correlated), 0.1},
           {{"-crosscor_gen", bw, "target.raw", "template.raw", "grid.m", "o.m", "W"},
            given(correlated),
            0.1},
           {{"-crosscorloc_gen", bw, "target.raw", "template.raw", "grid.m", "o.m", "W"},
            given(correlated),
            0.1},
       },
       {
           {{"-rotate", "probes.m", "W", "o.m"},
            [](const TempDir& d) { return probesSeen(d, "o.m"); }},
           {{"-inverserotate", "probes.m", "W", "o.m"},
            [](const TempDir& d) { return probesSeenInverted(d, "o.m"); }},
           {{"-rotate_attribute", bw, "axisz.raw", "W", "o.raw"},
            [](const TempDir& d) { return signalsSeen(d, "w.txt", "o.raw"); }},
       },
       writeRotationFixtures});
  kinds.push_back({"landmark list",
                   "w.txt",
                   {{{"-ucf2landmarks", "grid.m", "lm.ucf", "radii.txt", "W"},
                     given({landmarkPoints(), {}}),
                     1e-6}},
                   {
                       {{"-mark_verts", "grid.m", "W", "o.m"},
                        [](const TempDir& d) { return markedPoints(d, "o.m"); }},
                       {{"-test_patch_select", bw, "map.raw", "map.raw", "W", "o.txt"},
                        [](const TempDir& d) { return matchedLandmarks(d, "o.txt"); }},
                       {{"-N_patch_match", bw, "map.raw", "map.raw", "W", "o.txt"},
                        [](const TempDir& d) { return matchedLandmarks(d, "o.txt"); }},
                   },
                   writeLandmarkFixtures});
  // Smoothing by a kernel of width 0 keeps maps of degree below the
  // bandwidth, within the transform's float rounding.
  kinds.push_back(
      {"list of regular-sphere arrays",
       "w.txt",
       {
           {{"-reset_poles_list", bw, "in.txt", "W"}, given({{}, gridValues(listedMaps())}), 1e-6},
           {{"-gausssmooth_attribute_list", bw, "in.txt", "0", "W"},
            given({{}, gridValues(listedMaps())}),
            1e-5},
       },
       {
           {{"-reset_poles_list", bw, "W", "o.txt"},
            [](const TempDir& d) { return listedArrays(d, "o.txt"); }},
           {{"-gausssmooth_attribute_list", bw, "W", "0", "o.txt"},
            [](const TempDir& d) { return listedArrays(d, "o.txt"); }},
       },
       writeArrayListFixtures});
  // Six significant digits. (P-value lists begin with a header line: another
  // kind.)
  kinds.push_back({"scalar text",
                   "w.txt",
                   {{{"-get_scalar_attribute2", "keyed.m", "w", "W"}, given({{}, kEight}), 5e-6}},
                   {{{"-set_scalar_attribute2", "cube.m", "W", "w", "o.m"},
                     [](const TempDir& d) { return keyValues(d, "o.m"); }}},
                   writeScalarTextFixtures});
  // An AIR record stands for an affine map (shown by the matrix it gives
  // back) and a volume ratio (the scale of the inverse map).
  const auto affine = [](const std::vector<double>& m, const std::vector<Point>& points) {
    return Data{mapped(m, points), {inverseScale(m)}};
  };
  const std::vector<double> affineMatrix(kAffine.begin(), kAffine.end());
  const std::vector<double> rigidMatrix = {0, 1, 0, 1, -1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
  const std::vector<double> procrustesMatrix = {0, 2, 0, 1, -2, 0, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  kinds.push_back(
      {"AIR record",
       "w.air",
       {
           {{"-xfm2air", "affine.txt", "source.img", "reference.img", "W"},
            given(affine(affineMatrix, cube)),
            1e-5},
           {{"-xfm2air728", "affine.txt", "source.img", "reference.img", "W"},
            given(affine(affineMatrix, cube)),
            1e-5},
           {{"-air_l2s", "in728.air", "W"}, given(affine(affineMatrix, cube)), 1e-5},
           {{"-air_s2l", "in.air", "W"}, given(affine(affineMatrix, cube)), 1e-5},
           {{"-lmw2air", "rigid.lmw", "W"}, given(affine(rigidMatrix, cube)), 1e-5},
           {{"-lmw2air728", "procrustes.lmw", "W"}, given(affine(procrustesMatrix, cube)), 1e-5},
       },
       {
           {{"-air2matrix", "W", "o.txt"},
            [cube](const TempDir& d) {
              const std::vector<double> m = matrixNumbers(d, "o.txt");
              return Data{mapped(m, cube), {inverseScale(m)}};
            }},
           // A file of its own: a text of results is not written over the
           // matrix the reader before wrote.
           {{"-air_scale", "W", "scale.txt"},
            [](const TempDir& d) {
              return Data{{}, {static_cast<float>(matrixNumbers(d, "scale.txt").at(0))}};
            }},
       },
       writeTransformFixtures});
  return kinds;
}

std::vector<std::string> withFile(std::vector<std::string> args, const std::string& file) {
  for (std::string& a : args)
    if (a == "W") a = file;
  return args;
}

// One kind a test, so that the kinds run side by side.
class WriterReaderPairs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WriterReaderPairs, EveryReaderOfTheKindReadsWhatEveryWriterOfItWrote) {
  const std::vector<Kind> kinds = pairsTable();
  ASSERT_LT(GetParam(), kinds.size());
  {
    const Kind& kind = kinds[GetParam()];
    for (const Writer& w : kind.writers) {
      const std::vector<std::string> writeArgs = withFile(w.args, kind.written);
      SCOPED_TRACE(kind.name + ": " + join(writeArgs));
      TempDir dir;
      writeFixtures(dir);
      if (kind.fixtures) kind.fixtures(dir);
      const RunResult written = gyrant(dir, writeArgs);
      EXPECT_EQ(written.status, 0) << written.out << written.err;
      if (written.status != 0) continue;
      const Data meant = w.meant(dir);
      // Each reader leaves the written file as it was for the next.
      for (const Reader& r : kind.readers) {
        const std::vector<std::string> readArgs = withFile(r.args, kind.written);
        SCOPED_TRACE("read by " + join(readArgs));
        const RunResult read = gyrant(dir, readArgs);
        EXPECT_EQ(read.status, 0) << read.out << read.err;
        if (read.status != 0) continue;
        const Data seen = r.seen(dir);
        if (!meant.points.empty() && !seen.points.empty())
          expectSamePoints(seen.points, meant.points, w.tolerance);
        // Values meant reach every reader that can show them.
        if (!meant.values.empty() && !seen.values.empty()) {
          EXPECT_EQ(seen.values.size(), meant.values.size());
          if (seen.values.size() != meant.values.size()) continue;
          for (std::size_t i = 0; i < meant.values.size(); ++i)
            EXPECT_NEAR(seen.values[i], meant.values[i],
                        w.tolerance * (1 + std::fabs(meant.values[i])))
                << "value " << i;
        } else if (!meant.values.empty() && seen.values.empty()) {
          ADD_FAILURE() << "the values written did not reach the reader";
        }
      }
    }
  }
}

// Each kind named by the letters and digits of its name.
INSTANTIATE_TEST_SUITE_P(Kinds, WriterReaderPairs,
                         ::testing::Range<std::size_t>(0, pairsTable().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           const std::vector<Kind> kinds = pairsTable();
                           std::string name;
                           for (char c : kinds.at(info.param).name)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace

}  // namespace writerReaderPairsTest
