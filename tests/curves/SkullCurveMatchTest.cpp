// Fitting a curve to a surface by translation: the curve only ever moves as
// a whole, from where it lies, by at most a step's length per step, and not
// at all without positively curved faces; a curve drawn on the surface ends
// on it, on the most curved parts nearby. The surfaces are a box and an
// ellipsoid, whose distances are known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CurveFixtures.h"
#include "curves/SkullCurveMatch.h"
#include "meshproc/DiscreteCurvature.h"
#include "meshproc/TriangleTree.h"
#include "support/SmallMeshes.h"
#include "volume/Volume.h"

namespace skullCurveMatchTest {

namespace {

using curvetest::capturingStdout;
using curvetest::contourRows;
using curvetest::expectNear;
using curvetest::makeCurve;
using curvetest::Rows;
using curvetest::tempPath;
using Tessary::Grid3D;
using Tessary::Point;
using Tessary::Solid;
using Tessary::ucfmesh;

// A sphere of radius 10 about the origin; turned inside out its mean
// curvature is negative everywhere.
void buildSkull(Solid& mesh, bool inward) {
  support::buildSphere(mesh, 3, 10.0);
  if (inward) mesh.reverse_vertex_order();
}

// The box 60 x 40 x 30 about the origin in steps of 3, 4 and 2: its edges
// along y, at x = +-30 and z = +-15, are its most curved.
const Point kBoxHalf(30, 20, 15);
void buildBox(Solid& mesh) { support::buildGriddedBox(mesh, kBoxHalf * 2.0, {20, 10, 15}); }

// The box and a copy of it moved by `offset`, as one mesh.
void buildTwoBoxes(Solid& mesh, const Point& offset) {
  Solid one;
  buildBox(one);
  std::vector<Point> points;
  std::map<int, int> rank;
  for (AVL::TreeIterator<Tessary::Vertex> it(one.vertices); !it.end(); ++it) {
    points.push_back(it.value()->point);
    rank[it.value()->id] = static_cast<int>(points.size());
  }
  const int count = static_cast<int>(points.size());
  std::vector<support::Triangle> faces;
  for (AVL::TreeIterator<Tessary::Face> it(one.faces); !it.end(); ++it) {
    const Tessary::Face* f = it.value();
    faces.push_back(
        {rank[f->cornerVertex(0)->id], rank[f->cornerVertex(1)->id], rank[f->cornerVertex(2)->id]});
  }
  for (int i = 0; i < count; ++i) points.push_back(points[static_cast<std::size_t>(i)] + offset);
  const std::size_t faceCount = faces.size();
  for (std::size_t f = 0; f < faceCount; ++f)
    faces.push_back({faces[f][0] + count, faces[f][1] + count, faces[f][2] + count});
  support::buildMesh(mesh, points, faces);
}

// Distance from p to the surface of the box.
double boxDistance(const Point& p) {
  double outside = 0.0, inside = -1e300;
  for (int a = 0; a < 3; ++a) {
    const double d = std::fabs(p[a]) - kBoxHalf[a];
    outside += d > 0.0 ? d * d : 0.0;
    inside = std::max(inside, d);
  }
  return outside > 0.0 ? std::sqrt(outside) : -inside;
}

// The ellipsoid of semi-axes 40, 20 and 15 about the origin, its vertices on
// it (a subdivided octahedron, 2048 triangles).
const Point kAxes(40, 20, 15);
void buildEllipsoid(Solid& mesh) {
  support::SphereData d = support::sphereData(4);
  for (Point& p : d.points) p = Point(p.x * kAxes.x, p.y * kAxes.y, p.z * kAxes.z);
  support::buildMesh(mesh, d.points, d.tris);
}

// |g(p) - 1| with g(p) = sqrt((x/a)^2 + (y/b)^2 + (z/c)^2): the ellipsoids
// g = 1 - e and 1 + e lie at least e c from the surface, so a point within d
// of it has |g - 1| at most d / c.
double ellipsoidExcess(const Point& p) {
  const double g = std::sqrt(std::pow(p.x / kAxes.x, 2) + std::pow(p.y / kAxes.y, 2) +
                             std::pow(p.z / kAxes.z, 2));
  return std::fabs(g - 1.0);
}

// A ring of the ellipsoid at x = f a, and an arc of its equator about the
// angle f pi/2 from +y towards +x.
Rows ellipsoidRing(double f, int count) {
  Rows ring;
  const double r = std::sqrt(1.0 - f * f);
  for (int i = 0; i < count; ++i) {
    const double t = 2.0 * M_PI * i / count;
    ring.emplace_back(f * kAxes.x, r * kAxes.y * std::cos(t), r * kAxes.z * std::sin(t));
  }
  return ring;
}
Rows equatorArc(double f, int count) {
  Rows arc;
  for (int i = 0; i < count; ++i) {
    const double t = f * M_PI / 2 + (i / (count - 1.0) - 0.5);
    arc.emplace_back(kAxes.x * std::sin(t), kAxes.y * std::cos(t), 0.0);
  }
  return arc;
}

Grid3D gridOf(Solid& mesh, double ratio) {
  Grid3D grid;
  capturingStdout(tempPath("grid.out"), [&] { grid = Tessary::Volume(&mesh, ratio).grid; });
  return grid;
}

// The single vector that moves `from` onto `to` point by point.
Point translation(const Rows& from, const Rows& to) {
  EXPECT_EQ(from.size(), to.size());
  if (from.empty() || from.size() != to.size()) return {};
  const Point t = to.front() - from.front();
  for (std::size_t i = 0; i < from.size(); ++i) expectNear(to[i] - from[i], t, 1e-3);
  return t;
}

int linesStarting(const std::string& text, const std::string& start) {
  int n = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++n;
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// A straight curve from inside the sphere out across its surface.
const Rows kSphereCurve = {{-6, 0, 6}, {-4.5, 0, 4.5}, {-3, 0, 3}, {-1.5, 0, 1.5}, {0, 0, 0}};

struct Match {
  Rows start, moved;
  std::string printed;
};

Match runMatch(Solid& mesh, const Rows& input, const Tessary::SkullCurveMatchSettings& given) {
  ucfmesh curve;
  makeCurve(curve, input);
  Tessary::SkullCurveMatchSettings s = given;
  const std::string startPath = tempPath("initial.ucf");
  s.startCurvePath = startPath.c_str();
  Match m;
  m.printed =
      capturingStdout(tempPath("match.out"), [&] { Tessary::skullCurveMatch(mesh, curve, s); });
  ucfmesh start;
  curvetest::readQuietly(start, startPath, false);
  m.start = contourRows(start, 0, 0);
  m.moved = contourRows(curve, 0, 0);
  return m;
}

struct Correlation {
  std::optional<Tessary::SkullCurveShift> found;
  std::string printed;
  Grid3D grid;
};

Correlation runCorrelation(Solid& mesh, const Rows& input, double ratio) {
  Correlation c;
  c.grid = gridOf(mesh, ratio);
  ucfmesh curve;
  makeCurve(curve, input);
  c.printed = capturingStdout(tempPath("cor.out"), [&] {
    c.found.emplace(Tessary::skullCurveCorrelation(mesh, c.grid, curve, {}));
  });
  return c;
}

// The printed shift (in voxels) and translation of a correlation.
struct Printed {
  double value = 0, tx = 0, ty = 0, tz = 0;
  int i = 0, j = 0, k = 0;
};
Printed printedShift(const std::string& text) {
  Printed p;
  const std::size_t at = text.find("max_c = ");
  EXPECT_NE(at, std::string::npos) << text;
  if (at == std::string::npos) return p;
  EXPECT_EQ(
      std::sscanf(text.c_str() + at, "max_c = %lf, at %d %d %d\nreal translation: %lf %lf %lf",
                  &p.value, &p.i, &p.j, &p.k, &p.tx, &p.ty, &p.tz),
      7);
  return p;
}

TEST(SkullCurveMatch, WithoutCurvedFacesNearbyTheCurveStaysWhereItLies) {
  struct Case {
    const char* name;
    void (*build)(Solid&);
    Rows curve;
  };
  const std::vector<Case> cases = {
      // Every face more than 4 away from every point.
      {"far curve",
       [](Solid& m) { support::buildCube(m, Point(0, 0, 0)); },
       {{0, 100, 0}, {3, 100, 1}, {6, 100, 0}, {3, 100, -1}}},
      // Faces nearby, all of negative mean curvature: a bowl, open, its faces
      // turned towards its centre.
      {"bowl", [](Solid& m) { support::buildBowl(m, 3, 10.0); }, kSphereCurve}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solid mesh;
    c.build(mesh);
    const Match m = runMatch(mesh, c.curve, {});
    // Resampled to three times the points, where the input lies: its first
    // point kept and every point on the input's polyline (closed).
    ASSERT_EQ(m.start.size(), 3 * c.curve.size());
    expectNear(m.start.front(), c.curve.front(), 1e-5);
    for (const Point& p : m.start) {
      double nearest = 1e300;
      for (std::size_t i = 0; i < c.curve.size(); ++i) {
        const Point& a = c.curve[i];
        const Point& b = c.curve[(i + 1) % c.curve.size()];
        const double t = std::clamp(((p - a) * (b - a)) / ((b - a) * (b - a)), 0.0, 1.0);
        nearest = std::min(nearest, (p - (a + (b - a) * t)).norm());
      }
      EXPECT_LT(nearest, 1e-4);
    }
    ASSERT_EQ(m.moved.size(), m.start.size());
    for (std::size_t i = 0; i < m.moved.size(); ++i) expectNear(m.moved[i], m.start[i], 1e-5);
    EXPECT_EQ(linesStarting(m.printed, "cost = 0.000000\tPoint: 0 0 0"), 100);
    EXPECT_EQ(linesStarting(m.printed, "cost = "), 100);
    EXPECT_EQ(linesStarting(m.printed, "neighbors "), static_cast<int>(m.start.size()));
  }
  // The far curve has no neighbour faces at all.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  const Match m = runMatch(cube, {{0, 100, 0}, {3, 100, 1}}, {});
  EXPECT_EQ(linesStarting(m.printed, "neighbors "), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(m.printed.find("neighbors " + std::to_string(i) + " = 0\n"), std::string::npos);
}

TEST(SkullCurveMatch, CurvedFacesPullTheCurveByTranslationAtMostAStepAtATime) {
  struct Case {
    int steps;
    double longestMove;
  };
  for (const Case& c : {Case{100, 0.3}, Case{1, 0.3}, Case{10, 0.05}}) {
    SCOPED_TRACE(c.steps);
    Solid mesh;
    buildSkull(mesh, false);
    Tessary::SkullCurveMatchSettings s;
    s.steps = c.steps;
    s.longestMove = c.longestMove;
    const Match m = runMatch(mesh, kSphereCurve, s);
    EXPECT_EQ(linesStarting(m.printed, "cost = "), c.steps);
    EXPECT_LT(linesStarting(m.printed, "cost = 0.000000\t"), c.steps);
    const Point moved = translation(m.start, m.moved);
    EXPECT_GT(moved.norm(), 0.0);
    EXPECT_LE(moved.norm(), c.steps * c.longestMove + 1e-3);
  }
}

TEST(SkullCurveFit, ACurveOnTheMostCurvedEdgeOfABoxStaysOnIt) {
  Solid box;
  buildBox(box);
  // The fixture: of the vertices on the box's edges (not its corners), those
  // on the edges along y are the most curved.
  {
    double alongY = 0.0, other = 0.0;
    capturingStdout(tempPath("h.out"), [&] {
      Tessary::DiscreteCurvature curvature(&box);
      curvature.Compute_Mean();
    });
    for (AVL::TreeIterator<Tessary::Vertex> it(box.vertices); !it.end(); ++it) {
      const Point& p = it.value()->point;
      bool on[3];
      for (int a = 0; a < 3; ++a) on[a] = std::fabs(std::fabs(p[a]) - kBoxHalf[a]) < 1e-9;
      if (on[0] + on[1] + on[2] != 2) continue;
      const double h = Tessary::trait<Tessary::CurvatureMatrixVertexTrait>(it.value()).mean;
      (on[1] ? other : alongY) = std::max(on[1] ? other : alongY, h);
    }
    ASSERT_GT(alongY, 1.1 * other);
  }
  // Half the edge at x = -30, z = 15.
  Rows edge;
  for (int i = 0; i < 8; ++i) edge.emplace_back(-30, -10 + 20 * i / 7.0, 15);
  auto expectOnTheEdge = [](const Rows& curve) {
    ASSERT_FALSE(curve.empty());
    for (const Point& p : curve) {
      EXPECT_NEAR(p.x, -30, 1e-4);
      EXPECT_NEAR(p.z, 15, 1e-4);
      EXPECT_LE(std::fabs(p.y), 20 + 1e-4);
    }
  };
  {
    SCOPED_TRACE("attraction");
    const Match m = runMatch(box, edge, {});
    expectOnTheEdge(m.start);
    expectOnTheEdge(m.moved);
  }
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const Correlation c = runCorrelation(box, edge, ratio);
    expectOnTheEdge(contourRows(c.found->curve, 0, 0));
  }
}

// Distance from p to the nearest face of the mesh (closest points found by
// the regions of each triangle's plane).
double meshDistance(const Solid& mesh, const Point& p) {
  double best = 1e300;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const Point a = it.value()->cornerPoint(0), b = it.value()->cornerPoint(1),
                c = it.value()->cornerPoint(2);
    const Point ab = b - a, ac = c - a, ap = p - a;
    Point q;
    const double d1 = ab * ap, d2 = ac * ap, d3 = ab * (p - b), d4 = ac * (p - b),
                 d5 = ab * (p - c), d6 = ac * (p - c);
    const double va = d3 * d6 - d5 * d4, vb = d5 * d2 - d1 * d6, vc = d1 * d4 - d3 * d2;
    if (d1 <= 0 && d2 <= 0)
      q = a;
    else if (d3 >= 0 && d4 <= d3)
      q = b;
    else if (d6 >= 0 && d5 <= d6)
      q = c;
    else if (vc <= 0 && d1 >= 0 && d3 <= 0)
      q = a + ab * (d1 / (d1 - d3));
    else if (vb <= 0 && d2 >= 0 && d6 <= 0)
      q = a + ac * (d2 / (d2 - d6));
    else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
      q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    else
      q = a + ab * (vb / (va + vb + vc)) + ac * (vc / (va + vb + vc));
    best = std::min(best, (p - q).norm());
  }
  return best;
}

TEST(SkullCurveFit, ACurveNearTheSurfaceEndsOnIt) {
  // Curves that a translation lays on the surface, lifted off it by 0.5 to
  // 2 (or sunk into it): on the flat top and side of the box, which pull
  // though they are not curved, and a circle of the sphere lifted along its
  // axis. Each ends within a quarter of the grid step of the surface.
  Solid box, sphere;
  buildBox(box);
  buildSkull(sphere, false);
  struct Case {
    const char* name;
    Solid* mesh;
    Rows curve;
  };
  std::vector<Case> cases;
  for (const double lift : {0.5, 1.0, 2.0, -1.0}) {
    Rows top, side, cap;
    for (int i = 0; i < 12; ++i) {
      const double t = 2 * M_PI * i / 12;
      top.emplace_back(5 + 6 * std::cos(t), -2 + 4 * std::sin(t), 15 + lift);
      side.emplace_back(-30 - lift, 3 + 5 * std::cos(t), 2 + 4 * std::sin(t));
      cap.emplace_back(8 * std::cos(t), 8 * std::sin(t), 6 + lift);
    }
    cases.push_back({"top", &box, top});
    cases.push_back({"side", &box, side});
    cases.push_back({"sphere", &sphere, cap});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.curve[0].z));
    const double quarter = 0.25 * gridOf(*c.mesh, 1.0).dx;
    const Match m = runMatch(*c.mesh, c.curve, {});
    translation(m.start, m.moved);
    for (const Point& p : m.moved)
      EXPECT_LE(meshDistance(*c.mesh, p), quarter) << p.x << " " << p.y;
  }
}

// The surfaces of the laying cases: rounded boxes and ellipsoids as marching
// cubes writes them (faces turned inward) and as turned outward, finer than
// the hundred faces a point keeps reach round, and shapes of the atlas.
struct Shape {
  Solid mesh;
  std::unique_ptr<Tessary::TriangleTree> tree;
  double quarter = 0.0;  // a quarter of the mean edge, the grid's step

  void finish() {
    tree = std::make_unique<Tessary::TriangleTree>(Tessary::triangleTable(mesh));
    quarter = 0.25 * mesh.average_edge_length();
  }
  double distance(const Point& p) const { return std::sqrt(tree->nearest(p).distance2); }
  // The highest point of the surface above (x, y).
  Point top(double x, double y) const {
    std::vector<Tessary::TriangleTree::Crossing> hits;
    tree->crossings(Point(x, y, 1e3), Point(0, 0, -1), 2e3, hits);
    double least = 2e3;
    for (const auto& h : hits) least = std::min(least, h.t);
    EXPECT_LT(least, 2e3) << x << " " << y;
    return Point(x, y, 1e3 - least);
  }
};

void readSample(Solid& mesh, const std::string& path) {
  std::ifstream in(std::string(TEST_DATA_DIR) + "/" + path);
  ASSERT_TRUE(mesh.read(in, path.c_str()));
}

// The ellipsoid of semi-axes (10, 7, 5), an octahedron split four times
// (2048 faces, edges of about 0.6: some 300 faces have a corner within 4 of
// a point near it).
void buildFineEllipsoid(Solid& mesh, bool inward) {
  support::SphereData d = support::sphereData(4);
  for (Point& p : d.points) p = Point(10 * p.x, 7 * p.y, 5 * p.z);
  support::buildMesh(mesh, d.points, d.tris);
  if (inward) mesh.reverse_vertex_order();
}

// Curves of points on the surface moved off it by a known vector, a
// translation laying each back: lines 2 and 0.3 above a rounded box's flat
// top, 1 inside it and 1.5 beside it; arcs down an ellipsoid's side and a
// ring round its top, above, beside and inside; curves traced on the tops of
// atlas structures, moved up to 2 along and across their normals. Each
// ends within a quarter of the grid's step of the surface, by the known
// translation to 0.1. The fit used to keep the first hundred faces in the
// mesh's order, all at one side of a point on a fine mesh, none under it,
// and to read the curvature of a surface wound inward as negative, so that
// nothing pulled: such curves did not move at all.
TEST(SkullCurveFit, ACurveNearAnySurfaceIsLaidOnItByTheKnownTranslation) {
  std::vector<std::unique_ptr<Shape>> shapes;
  auto shape = [&shapes](const std::function<void(Solid&)>& build) {
    shapes.push_back(std::make_unique<Shape>());
    build(shapes.back()->mesh);
    shapes.back()->finish();
    return shapes.back().get();
  };
  const Shape* box = shape([](Solid& m) {
    support::buildRoundedBox(m, Point(32, 20, 20), 2.0, {32, 20, 20}, true);
  });
  const Shape* ellipsoidIn = shape([](Solid& m) { buildFineEllipsoid(m, true); });
  const Shape* ellipsoidOut = shape([](Solid& m) { buildFineEllipsoid(m, false); });
  const Shape* putamen = shape([](Solid& m) { readSample(m, "sample/putamen_L_1200.m"); });
  const Shape* hippocampus = shape([](Solid& m) { readSample(m, "sample/hippocampus_L_2000.m"); });
  const Shape* caudate = shape([](Solid& m) { readSample(m, "medial/caudate_L.m"); });

  struct Case {
    std::string name;
    const Shape* shape;
    Rows onSurface;
    Point off;
    bool correlate = false;
  };
  std::vector<Case> cases;
  {
    Rows line;
    for (int i = 0; i < 25; ++i) line.emplace_back(-8 + 16 * i / 24.0, 1.0, 10.0);
    Rows side;
    for (int i = 0; i < 25; ++i) side.emplace_back(16.0, -6 + 12 * i / 24.0, 2.0);
    cases.push_back({"box, 2 above the top", box, line, {0, 0, 2}});
    cases.push_back({"box, 0.3 above the top", box, line, {0, 0, 0.3}});
    cases.push_back({"box, 1 inside", box, line, {0, 0, -1}});
    cases.push_back({"box, 1.5 beside", box, side, {1.5, 0, 0}});
  }
  {
    // Down the side from near the top, and a ring about the top.
    Rows arc, ring;
    for (int i = 0; i < 40; ++i) arc.push_back(ellipsoidIn->top(-2 + 10 * i / 39.0, 2.0));
    for (int i = 0; i < 40; ++i)
      ring.push_back(
          ellipsoidIn->top(4 * std::cos(2 * M_PI * i / 40), 3 * std::sin(2 * M_PI * i / 40)));
    cases.push_back({"ellipsoid wound inward, arc 1 above", ellipsoidIn, arc, {0, 0, 1}, true});
    cases.push_back({"ellipsoid wound inward, ring aside", ellipsoidIn, ring, {0.5, -0.5, 0.7}});
    cases.push_back({"ellipsoid, arc inside", ellipsoidOut, arc, {0, 0, -0.8}});
  }
  // Curves on the tops of the structures, about a millimetre apart.
  // Curves over a structure's top (the middle of its highest quarter): a
  // ring, or a wave along y, the structures' long side.
  auto traced = [](const Shape* s, double radius, int count, bool ring) {
    const double low = s->mesh.Min_corner().z, high = s->mesh.Max_corner().z;
    Point c;
    int n = 0;
    for (AVL::TreeIterator<Tessary::Vertex> it(s->mesh.vertices); !it.end(); ++it)
      if (it.value()->point.z > high - 0.25 * (high - low)) {
        c = c + it.value()->point;
        ++n;
      }
    c = c / n;
    Rows curve;
    for (int i = 0; i < count; ++i) {
      const double u = static_cast<double>(i) / (count - 1);
      curve.push_back(ring ? s->top(c.x + radius * std::cos(2 * M_PI * i / count),
                                    c.y + radius * std::sin(2 * M_PI * i / count))
                           : s->top(c.x + 0.25 * radius * std::sin(2 * M_PI * u),
                                    c.y - radius + 2 * radius * u));
    }
    return curve;
  };
  cases.push_back({"putamen, 2 above", putamen, traced(putamen, 6.0, 30, false), {0, 0, 2}, true});
  cases.push_back(
      {"hippocampus, across", hippocampus, traced(hippocampus, 2.0, 30, false), {0.7, -0.7, 0.7}});
  cases.push_back({"caudate, inside", caudate, traced(caudate, 6.0, 30, false), {0, 0, -1.5}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows curve;
    for (const Point& p : c.onSurface) {
      ASSERT_LE(c.shape->distance(p), 1e-6);
      curve.push_back(p + c.off);
    }
    const Match m = runMatch(const_cast<Solid&>(c.shape->mesh), curve, {});
    double worst = 0.0;
    for (const Point& p : m.moved) worst = std::max(worst, c.shape->distance(p));
    EXPECT_LE(worst, c.shape->quarter);
    EXPECT_LE((translation(m.start, m.moved) + c.off).norm(), 0.1);
    // The correlation lays the curve so too, then shifts it along the
    // surface only towards its curved parts, which on these curved shapes
    // holds it where it was laid.
    if (!c.correlate) continue;
    const Correlation cor = runCorrelation(const_cast<Solid&>(c.shape->mesh), curve, 1.0);
    const Rows out = contourRows(cor.found->curve, 0, 0);
    worst = 0.0;
    for (const Point& p : out) worst = std::max(worst, c.shape->distance(p));
    EXPECT_LE(worst, 0.25 * cor.grid.dx);
    expectNear(translation(curve, out), cor.found->total, 1e-3);
    EXPECT_LE((cor.found->total + c.off).norm(), 0.1);
  }
}

TEST(SkullCurveFit, CurvesOnAnEllipsoidStayOnItWhereverTheyStart) {
  Solid ellipsoid;
  buildEllipsoid(ellipsoid);
  const Grid3D grid = gridOf(ellipsoid, 1.0);
  // The correlation keeps a point of the surface within a quarter step of
  // it; the attraction holds it closer, about the faces' own sag.
  const double correlationExcess = (0.25 * grid.dx + 0.05) / kAxes.z;
  const double attractionExcess = 0.25 / kAxes.z;
  struct Case {
    const char* name;
    Rows curve;
  };
  const std::vector<Case> cases = {
      {"ring at -0.75 a", ellipsoidRing(-0.75, 24)}, {"ring at -0.4 a", ellipsoidRing(-0.4, 24)},
      {"ring at 0", ellipsoidRing(0.0, 24)},         {"ring at 0.4 a", ellipsoidRing(0.4, 24)},
      {"ring at 0.75 a", ellipsoidRing(0.75, 24)},   {"arc near +y", equatorArc(0.2, 12)},
      {"arc near +x", equatorArc(0.6, 12)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Match m = runMatch(ellipsoid, c.curve, {});
    for (const Point& p : m.moved) EXPECT_LE(ellipsoidExcess(p), attractionExcess) << p.x;
    const Correlation cor = runCorrelation(ellipsoid, c.curve, 1.0);
    const Rows out = contourRows(cor.found->curve, 0, 0);
    const Point t = translation(c.curve, out);
    for (const Point& p : out) EXPECT_LE(ellipsoidExcess(p), correlationExcess) << p.x;
    // Near where it started, not at one place for every start.
    EXPECT_LE(std::fabs(t.x), 15.0 + 1e-3);
    EXPECT_LE(std::fabs(t.z), 15.0 + 1e-3);
  }
}

TEST(SkullCurveCorrelation, ShiftsACurveOnAFaceEitherWayOntoTheNearestMostCurvedEdge) {
  // Curves along y on a side of the box, 5 from one of its edges along y,
  // each side of the box: the shift goes up or down x or z as needed.
  Solid box;
  buildBox(box);
  struct Case {
    const char* name;
    Point at, edge;
  };
  const std::vector<Case> cases = {{"top, towards +x", {25, 0, 15}, {30, 0, 15}},
                                   {"top, towards -x", {-25, 0, 15}, {-30, 0, 15}},
                                   {"side, towards +z", {30, 0, 10}, {30, 0, 15}},
                                   {"side, towards -z", {-30, 0, -10}, {-30, 0, -15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows curve;
    for (int i = 0; i < 8; ++i) curve.push_back(c.at + Point(0, -10 + 20 * i / 7.0, 0));
    const Correlation cor = runCorrelation(box, curve, 2.0);
    const double tolerance = 0.25 * cor.grid.dx + 1e-4;
    const Rows out = contourRows(cor.found->curve, 0, 0);
    ASSERT_EQ(out.size(), curve.size());
    for (const Point& p : out) {
      EXPECT_NEAR(p.x, c.edge.x, tolerance);
      EXPECT_NEAR(p.z, c.edge.z, tolerance);
      EXPECT_LE(boxDistance(p), tolerance);
    }
  }
}

TEST(SkullCurveCorrelation, ACopyOfTheSurfaceFarAwayChangesNothing) {
  // The copy lies beyond the upper end of every axis, so the grid keeps its
  // origin and step and the box its voxels; only a correlation that carries
  // one side of the grid round onto the other could tell the two apart.
  Solid one, two;
  buildBox(one);
  buildTwoBoxes(two, Point(100, 100, 100));
  struct Case {
    const char* name;
    Point at;
  };
  for (const Case& c : {Case{"on an edge", {-30, 0, 15}}, Case{"on the top", {-25, 0, 15}},
                        Case{"on a side", {-30, 0, -10}}}) {
    SCOPED_TRACE(c.name);
    Rows curve;
    for (int i = 0; i < 8; ++i) curve.push_back(c.at + Point(0, -10 + 20 * i / 7.0, 0));
    const Correlation alone = runCorrelation(one, curve, 1.0);
    const Correlation withCopy = runCorrelation(two, curve, 1.0);
    ASSERT_EQ(alone.grid.dx, withCopy.grid.dx);
    ASSERT_EQ(alone.grid.xMin, withCopy.grid.xMin);
    const Printed a = printedShift(alone.printed), b = printedShift(withCopy.printed);
    EXPECT_GT(a.value, 0.0);
    EXPECT_NEAR(a.value, b.value, 1e-4 * a.value);
    EXPECT_EQ(std::vector<int>({a.i, a.j, a.k}), std::vector<int>({b.i, b.j, b.k}));
  }
}

TEST(SkullCurveCorrelation, MovesTheCurveByWholeStepsWithinTheSearchBox) {
  Solid mesh;
  buildSkull(mesh, false);
  const Correlation c = runCorrelation(mesh, kSphereCurve, 1.0);
  EXPECT_NE(c.printed.find("working grid:\n"), std::string::npos);
  EXPECT_NE(c.printed.find("cross-cor done\n"), std::string::npos);
  // The curve at its input sampling, moved by one vector: the reported total,
  // the printed translation, whose components are whole steps of the shift.
  const Rows out = contourRows(c.found->curve, 0, 0);
  const Point total = translation(kSphereCurve, out);
  expectNear(total, c.found->total, 1e-3);
  const Printed p = printedShift(c.printed);
  EXPECT_GT(p.value, 0.0);
  EXPECT_NEAR(p.tx, static_cast<float>(p.i) * c.grid.dx, 1e-5);
  EXPECT_NEAR(p.ty, static_cast<float>(p.j) * c.grid.dy, 1e-5);
  EXPECT_NEAR(p.tz, static_cast<float>(p.k) * c.grid.dz, 1e-5);
  expectNear(total, Point(p.tx, p.ty, p.tz), 1e-3);
  EXPECT_LE(std::abs(p.i), static_cast<int>(15.0 / c.grid.dx));
  EXPECT_LE(std::abs(p.j), static_cast<int>(1.0 / c.grid.dx));
  EXPECT_LE(std::abs(p.k), static_cast<int>(15.0 / c.grid.dx));
}

TEST(SkullCurveCorrelation, WithoutPositiveCurvatureTheCurveStaysWhereItLies) {
  Solid mesh;
  support::buildBowl(mesh, 3, 10.0);
  const Correlation c = runCorrelation(mesh, kSphereCurve, 1.0);
  EXPECT_NE(c.printed.find("max_c = 0.000000, at 0 0 0\n"
                           "real translation: 0.000000 0.000000 0.000000\n"),
            std::string::npos)
      << c.printed;
  expectNear(c.found->total, Point(0, 0, 0), 0.0);
  const Rows out = contourRows(c.found->curve, 0, 0);
  ASSERT_EQ(out.size(), kSphereCurve.size());
  for (std::size_t i = 0; i < out.size(); ++i) expectNear(out[i], kSphereCurve[i], 1e-6);
}

TEST(SkullCurveCorrelation, ASearchWiderThanTheGridKeepsTheCurveInsideIt) {
  // The cube of side 2 at a step of exactly 1/2: the search reach of 15
  // units spans 30 steps on a grid of 6, and a shift round the grid would
  // look like a short one the other way.
  Solid cube;
  support::buildCube(cube, Point(0, 0, 0));
  const double ratio = 2.0 * cube.average_edge_length();
  const Grid3D grid = gridOf(cube, ratio);
  ASSERT_EQ(grid.dx, 0.5f);
  const Rows curve = {{-0.6, 0, 0}, {0, 0, 0.6}, {0.6, 0, 0}};
  const Correlation c = runCorrelation(cube, curve, ratio);
  const Printed p = printedShift(c.printed);
  EXPECT_GT(p.i, -grid.m);
  EXPECT_LT(p.i, grid.m);
  EXPECT_GT(p.k, -grid.p);
  EXPECT_LT(p.k, grid.p);
  const Rows out = contourRows(c.found->curve, 0, 0);
  ASSERT_EQ(out.size(), 3u);
  for (const Point& q : out) {
    EXPECT_GE(q.x, grid.xMin);
    EXPECT_LT(q.x, grid.xMax);
    EXPECT_GE(q.y, grid.yMin);
    EXPECT_LT(q.y, grid.yMax);
    EXPECT_GE(q.z, grid.zMin);
    EXPECT_LT(q.z, grid.zMax);
  }
}

}  // namespace

}  // namespace skullCurveMatchTest
