// End-to-end tests of the spherical-harmonic filter commands. Signals of
// degree 1 (u -> u.a on the grid directions) are band-limited at every
// bandwidth, so their rotations and heat-kernel smoothings are known exactly:
// the rotation carries the value at u to R u, and the heat kernel multiplies
// degree l by exp(-l(l + 1) s).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/SphereFixtures.h"

namespace harmonicFilterCommandsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Vertex-order values u_i . a, then the two ring means as pole entries.
std::vector<float> linearMap(int bw, Point a) {
  const int n = 4 * bw * bw;
  std::vector<float> values(n + 2);
  for (int i = 0; i < n; ++i) values[i] = static_cast<float>(dot(gridPoint(i, bw), a));
  double south = 0, north = 0;
  for (int i = 0; i < 2 * bw; ++i) {
    south += values[i];
    north += values[n - 2 * bw + i];
  }
  values[n] = static_cast<float>(south / (2 * bw));
  values[n + 1] = static_cast<float>(north / (2 * bw));
  return values;
}

void expectPolesAreRingMeans(const std::vector<float>& values, int bw, double tol) {
  const int n = 4 * bw * bw;
  ASSERT_EQ(values.size(), static_cast<std::size_t>(n + 2));
  double south = 0, north = 0;
  for (int i = 0; i < 2 * bw; ++i) {
    south += values[i];
    north += values[n - 2 * bw + i];
  }
  EXPECT_NEAR(values[n], south / (2 * bw), tol);
  EXPECT_NEAR(values[n + 1], north / (2 * bw), tol);
}

const Point kDirection(0.3, -0.5, 0.8);

TEST(RotateAttribute, CarriesTheValueAtUToRU) {
  struct Case {
    double alpha, beta, gamma;
  };
  const int bw = 8;
  for (const Case& c : {Case{0, 0, 0}, Case{0.3, 0.7, 0.2}, Case{2.5, 2.9, -1.0}}) {
    SCOPED_TRACE(c.alpha);
    TempDir dir;
    writeFloats(dir, "in.raw", linearMap(bw, kDirection));
    writeText(dir, "angles.txt",
              number(c.alpha) + " " + number(c.beta) + "\n" + number(c.gamma) + "\n");
    const RunResult r = gyrant(dir, {"-rotate_attribute", "8", "in.raw", "angles.txt", "out.raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    char line[128];
    std::snprintf(line, sizeof line, "alpha, beta, gamma: %lf %lf %lf\n", c.alpha, c.beta, c.gamma);
    EXPECT_EQ(r.out, "starting cross cor\ndlmns computed\n" + std::string(line));
    const std::vector<float> out = readFloats(dir, "out.raw");
    ASSERT_EQ(out.size(), 4u * bw * bw + 2);
    // f(R^-1 v) = v . (R a).
    const Point turned = eulerRotate(kDirection, c.alpha, c.beta, c.gamma);
    for (int i = 0; i < 4 * bw * bw; ++i)
      EXPECT_NEAR(out[i], dot(gridPoint(i, bw), turned), 2e-6) << i;
    expectPolesAreRingMeans(out, bw, 1e-6);
  }
}

TEST(RotateAttribute, BadAnglesOrMissingFilesAreRefusedWithoutOutput) {
  auto inputs = [](const TempDir& dir) {
    writeFloats(dir, "in.raw", linearMap(8, kDirection));
    writeText(dir, "two.txt", "0.1 0.2\n");
    writeFloats(dir, "short.raw", std::vector<float>(100, 1.0f));
  };
  expectRefusedWithLastLine(inputs, {"-rotate_attribute", "8", "in.raw", "two.txt", "o.raw"},
                            "two.txt: expected three Euler angles");
  expectRefusedWithLastLine(inputs, {"-rotate_attribute", "8", "in.raw", "none.txt", "o.raw"},
                            "can\'t open file none.txt: No such file or directory");
  expectRefusedWithLastLine(
      inputs, {"-rotate_attribute", "8", "short.raw", "two.txt", "o.raw"},
      "short.raw holds 100 values, 256 (or 258 with the poles) needed at bandwidth 8");
  // The transform takes powers of two from 4 to 1024 only.
  expectRefusedWithLastLine(inputs, {"-rotate_attribute", "6", "in.raw", "two.txt", "o.raw"},
                            "argument 1 (bw) '6' must be a power of two from 4 to 1024, a "
                            "bandwidth of the spherical-harmonic transform");
}

TEST(GausssmoothAttribute2, ScalesDegreeOneByTheHeatKernel) {
  const int bw = 8;
  for (double sigma : {0.0, 0.05, 0.4}) {
    SCOPED_TRACE(sigma);
    TempDir dir;
    writeFloats(dir, "in.raw", linearMap(bw, kDirection));
    const RunResult r =
        gyrant(dir, {"-gausssmooth_attribute2", "8", "in.raw", number(sigma), "out.raw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<float> out = readFloats(dir, "out.raw");
    ASSERT_EQ(out.size(), 4u * bw * bw + 2);
    const double factor = sigma > 0 ? std::exp(-2 * sigma) : 1.0;
    for (int i = 0; i < 4 * bw * bw; ++i)
      EXPECT_NEAR(out[i], factor * dot(gridPoint(i, bw), kDirection), 2e-6) << i;
    expectPolesAreRingMeans(out, bw, 1e-6);
  }
}

TEST(GausssmoothAttribute2, AnOutputThatCannotBeCreatedIsNamed) {
  TempDir dir;
  writeFloats(dir, "in.raw", linearMap(8, kDirection));
  const RunResult r = gyrant(dir, {"-gausssmooth_attribute2", "8", "in.raw", "0.1", "no/out.raw"});
  expectOutputRefusedAtOnce(r, "no/out.raw");
}

TEST(GausssmoothAttributeList, SmoothsEveryListedArrayIntoSuffixedFiles) {
  const int bw = 8;
  TempDir dir;
  const Point other(-1, 0.2, 0.1);
  writeFloats(dir, "a.raw", linearMap(bw, kDirection));
  writeFloats(dir, "b.raw", linearMap(bw, other));
  writeText(dir, "list.txt", "a.raw\nb.raw\n");
  const RunResult r =
      gyrant(dir, {"-gausssmooth_attribute_list", "8", "list.txt", "0.5", "out.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(readText(dir, "out.txt"), "a.raw_Gsmooth0.5.raw\nb.raw_Gsmooth0.5.raw\n");
  const std::vector<std::pair<std::string, Point>> files = {{"a.raw_Gsmooth0.5.raw", kDirection},
                                                            {"b.raw_Gsmooth0.5.raw", other}};
  for (const auto& f : files) {
    const std::vector<float> out = readFloats(dir, f.first);
    ASSERT_EQ(out.size(), 4u * bw * bw + 2) << f.first;
    for (int i = 0; i < 4 * bw * bw; ++i)
      EXPECT_NEAR(out[i], std::exp(-1.0) * dot(gridPoint(i, bw), f.second), 2e-6) << i;
    expectPolesAreRingMeans(out, bw, 1e-6);
  }
}

// The grid's values without the pole entries are smoothed as with them (the
// poles are recomputed); any other length is refused naming the file.
TEST(GausssmoothAttributeList, AnArrayWithoutItsPoleEntriesIsSmoothedAsWithThem) {
  TempDir dir;
  const std::vector<float> withPoles = linearMap(8, kDirection);
  std::vector<float> ringsOnly = withPoles;
  ringsOnly.resize(256);
  writeFloats(dir, "a.raw", withPoles);
  writeFloats(dir, "b.raw", ringsOnly);
  writeText(dir, "list.txt", "a.raw\nb.raw\n");
  RunResult r = gyrant(dir, {"-gausssmooth_attribute_list", "8", "list.txt", "0.5", "out.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(readFloats(dir, "a.raw_Gsmooth0.5.raw").size(), 258u);
  EXPECT_EQ(readText(dir, "a.raw_Gsmooth0.5.raw"), readText(dir, "b.raw_Gsmooth0.5.raw"));

  ringsOnly.resize(255);
  writeFloats(dir, "c.raw", ringsOnly);
  writeText(dir, "list2.txt", "a.raw\nc.raw\n");
  r = gyrant(dir, {"-gausssmooth_attribute_list", "8", "list2.txt", "0.5", "out2.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("array file c.raw holds 255 values, 256 needed\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(exists(dir, "out2.txt"));
}

// A sphere of radius 2: its coordinates are degree-1 functions.
Point doubled(int, Point p) { return p * 2.0; }

TEST(GausssmoothShape, ShrinksTheSphereByTheDegreeOneFactor) {
  const int bw = 8;
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    writeSphere(dir, "in.m", bw, closed, doubled);
    const RunResult r = gyrant(dir, {"-gausssmooth_shape", "8", "in.m", "0.1", "out.m"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, 4), "xyz\n");
    EXPECT_NE(r.out.find("k = "), std::string::npos);
    auto out = loadMesh(dir, "out.m");
    // The output's own sphere is closed only after a closed input.
    EXPECT_EQ(out->numVertices(), 4 * bw * bw + (closed ? 2 : 0));
    for (int i = 0; i < 4 * bw * bw; ++i)
      expectNear(out->idVertex(i + 1)->point, gridPoint(i, bw) * (2 * std::exp(-0.2)), 2e-5);
  }
}

TEST(GausssmoothShape, AMeshOffTheGridIsRefused) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) { writeText(dir, "cube.m", cubeText()); },
      {"-gausssmooth_shape", "4", "cube.m", "0.1", "out.m"},
      "cube.m has 8 vertices: -gausssmooth_shape works on the regular sphere of bandwidth 4, "
      "which has 64 (66 closed)");
}

TEST(RadialSmoothing, WithoutFillVerticesKeepsEveryGridVertex) {
  const int bw = 4;
  const int n = 4 * bw * bw;
  struct Case {
    const char* word;
    bool gauss, clears;
  };
  for (const Case& c :
       {Case{"-radialsmoothing", false, false}, Case{"-radialsmoothing_no_attributes", false, true},
        Case{"-radial_gausssmoothing", true, false},
        Case{"-radial_gaussssmoothing_no_attributes", true, true}}) {
    SCOPED_TRACE(c.word);
    TempDir dir;
    writeSphere(dir, "in.m", bw, true, doubled);
    std::string text = readText(dir, "in.m");
    // A trait string on vertex 5 and on the pole above the last ring (the
    // "fill" a sampling leaves there), and the poles put out of place.
    text.replace(text.find("\n", text.find("Vertex 5 ")), 1, " {label=(3)}\n");
    text.replace(text.find("\n", text.find("Vertex " + std::to_string(n + 2) + " ")), 1,
                 " {fill}\n");
    writeText(dir, "in.m", text);
    auto in = loadMesh(dir, "in.m");
    in->idVertex(n + 1)->point = Point(5, 5, 5);
    in->idVertex(n + 2)->point = Point(-5, 5, 5);
    in->write(pathIn(dir, "in.m").c_str());

    std::vector<std::string> args = {c.word, "4", "in.m", "out.m"};
    if (c.gauss) args.push_back("0.5");
    const RunResult r = gyrant(dir, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The heat-kernel words report their smoothing rounds.
    std::string expected;
    if (c.gauss)
      for (int k = 10; k < 100; k += 10) expected += "on iter " + std::to_string(k) + "\n";
    EXPECT_EQ(r.out, expected);
    auto out = loadMesh(dir, "out.m");
    for (int i = 0; i < n; ++i)
      expectNear(out->idVertex(i + 1)->point, gridPoint(i, bw) * 2.0, 2e-5);
    // Poles at the means of the first and last rings.
    Point south, north;
    for (int i = 0; i < 2 * bw; ++i) {
      south += gridPoint(i, bw) * 2.0;
      north += gridPoint(n - 2 * bw + i, bw) * 2.0;
    }
    expectNear(out->idVertex(n + 1)->point, south / (2 * bw), 2e-5);
    expectNear(out->idVertex(n + 2)->point, north / (2 * bw), 2e-5);
    EXPECT_EQ(out->idVertex(5)->string.str(), c.clears ? "" : "label=(3)");
    // Every trait string emptied, the poles' too; the north pole used to keep its fill.
    EXPECT_EQ(out->idVertex(n + 2)->string.str(), c.clears ? "" : "fill");
  }
}

TEST(RadialSmoothing, FillVerticesMoveTowardsTheSurfaceTheOthersSpan) {
  const int bw = 8;
  const int n = 4 * bw * bw;
  // Two fill vertices on the equator, dropped to the centre.
  const std::vector<int> fill = {2 * bw * bw + 3, 2 * bw * bw + 4};
  for (const char* word : {"-radialsmoothing", "-radial_gausssmoothing"}) {
    SCOPED_TRACE(word);
    TempDir dir;
    writeSphere(dir, "in.m", bw, false, [&](int id, Point p) {
      for (int f : fill)
        if (f == id) return Point(0, 0, 0);
      return p;
    });
    std::string text = readText(dir, "in.m");
    for (int f : fill) {
      const std::size_t at = text.find("Vertex " + std::to_string(f) + " ");
      text.replace(text.find("\n", at), 1, " {fill}\n");
    }
    writeText(dir, "in.m", text);
    std::vector<std::string> line = {word, "8", "in.m", "out.m"};
    if (std::string(word) == "-radial_gausssmoothing") line.push_back("0.01");
    const RunResult r = gyrant(dir, line);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto out = loadMesh(dir, "out.m");
    for (int i = 0; i < n; ++i) {
      const Point got = out->idVertex(i + 1)->point;
      const bool isFill = i + 1 == fill[0] || i + 1 == fill[1];
      if (isFill)
        EXPECT_LT((got - gridPoint(i, bw)).norm(), 0.05) << i + 1;  // from 1 away
      else
        expectNear(got, gridPoint(i, bw), 2e-5);
    }
  }
}

TEST(RadialSmoothing, AFillOnASphereOrAnEllipsoidEndsOnItWhateverItsStart) {
  // Coordinates of a sphere or an ellipsoid are first-degree functions of the
  // grid direction: the fill must continue them, not span the hole inside,
  // from inside, from outside, and from on the surface (where it stays).
  const int bw = 8;
  const int ring = 2 * bw;
  const std::function<Point(Point)> sphere = [](Point u) { return u * 9.5; };
  const std::function<Point(Point)> ellipsoid = [](Point u) {
    return Point(3, -2, 5) + eulerRotate(Point(14 * u.x, 10 * u.y, 8 * u.z), 0.4, 0.7, -0.2);
  };
  const Point sphereCentre(0, 0, 0), ellipsoidCentre(3, -2, 5);
  struct Case {
    const char* word;
    bool onSphere;
    int firstRing;  // two rings from here are marked fill
    double start;   // the fill's start, scaled about the centre
  };
  const int band = bw - 1, cap = 2 * bw - 2;
  const std::vector<Case> cases = {
      {"-radialsmoothing", true, band, 5.0 / 9.5},
      {"-radialsmoothing", true, band, 1.0},
      {"-radialsmoothing", false, cap, 14.0 / 9.5},
      {"-radial_gausssmoothing", true, cap, 5.0 / 9.5},
      {"-radial_gausssmoothing", false, band, 1.0},
      {"-radial_gausssmoothing", false, band, 14.0 / 9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.onSphere ? ", sphere" : ", ellipsoid") + ", rings from " +
                 std::to_string(c.firstRing) + ", started at " + std::to_string(c.start) +
                 " times");
    const auto& at = c.onSphere ? sphere : ellipsoid;
    const Point centre = c.onSphere ? sphereCentre : ellipsoidCentre;
    const int first = c.firstRing * ring + 1;
    const int last = (c.firstRing + 2) * ring;
    auto isFill = [&](int id) { return id >= first && id <= last; };
    TempDir dir;
    writeSphere(dir, "in.m", bw, true, [&](int id, Point p) {
      return centre + (at(p) - centre) * (isFill(id) ? c.start : 1.0);
    });
    std::string text = readText(dir, "in.m");
    for (int id = first; id <= last; ++id) {
      const std::size_t where = text.find("Vertex " + std::to_string(id) + " ");
      text.replace(text.find("\n", where), 1, " {fill}\n");
    }
    writeText(dir, "in.m", text);
    std::vector<std::string> line = {c.word, "8", "in.m", "out.m"};
    if (std::string(c.word) == "-radial_gausssmoothing") line.push_back("0.01");
    const RunResult r = gyrant(dir, line);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto out = loadMesh(dir, "out.m");
    double worst = 0.0;
    for (int i = 0; i < 4 * bw * bw; ++i)
      worst = std::fmax(worst, (out->idVertex(i + 1)->point - at(gridPoint(i, bw))).norm());
    EXPECT_LT(worst, 1e-3);
  }
}

TEST(RadialSmoothing, AFillOnAnEllipsoidSampledThroughARadialMapLiesWithinTheGridsAccuracy) {
  // The ellipsoid 30 x 20 x 15 sampled along the rays of the grid's
  // directions (as -regularsample gives it through a radial map), so that
  // its coordinates are no first-degree functions of the direction. The
  // fill of a band about the equator and of a cap about a pole, started at
  // half its place, must lie no farther from the ellipsoid than the
  // midpoints of the grid's edges do, and nearer on the finer grid. The
  // fill used to end 1.5 mm off at bw 16 (worst 4.6 mm), no nearer at bw 64.
  const Point axes(30, 20, 15);
  auto radius = [&](Point u) {
    u = u / u.norm();
    return 1.0 / std::sqrt(u.x * u.x / (axes.x * axes.x) + u.y * u.y / (axes.y * axes.y) +
                           u.z * u.z / (axes.z * axes.z));
  };
  auto offSurface = [&](Point p) { return std::fabs(p.norm() - radius(p)); };
  struct Case {
    const char* name;
    double from, to;  // polar angle of the fill band from the z = -1 pole, degrees
  };
  for (const Case& c : {Case{"band", 80, 100}, Case{"cap", 0, 30}}) {
    double previous = 0.0;
    for (int bw : {8, 16}) {
      SCOPED_TRACE(std::string(c.name) + ", bw " + std::to_string(bw));
      const int n = 4 * bw * bw, ring = 2 * bw;
      auto polar = [&](int i) { return 180.0 * (2 * (i / ring) + 1) / (4.0 * bw); };
      auto isFill = [&](int id) {
        return id <= n && polar(id - 1) >= c.from && polar(id - 1) <= c.to;
      };
      TempDir dir;
      writeSphere(dir, "e.m", bw, true, [&](int id, Point p) {
        const Point on = p * (radius(p) / p.norm());
        return isFill(id) ? on * 0.5 : on;
      });
      std::string text = readText(dir, "e.m");
      for (int id = 1; id <= n; ++id)
        if (isFill(id)) {
          const std::size_t where = text.find("Vertex " + std::to_string(id) + " ");
          text.replace(text.find("\n", where), 1, " {fill}\n");
        }
      writeText(dir, "e.m", text);
      const RunResult r = gyrant(dir, {"-radialsmoothing", std::to_string(bw), "e.m", "o.m"});
      ASSERT_EQ(r.status, 0) << r.err;
      auto out = loadMesh(dir, "o.m");
      // The grid's own accuracy: how far its edges' midpoints lie inside.
      double grid = 0.0;
      for (int i = 0; i < n; ++i) {
        const Point p = gridPoint(i, bw) * radius(gridPoint(i, bw));
        const int east = i / ring * ring + (i + 1) % ring;
        grid = std::max(grid,
                        offSurface((p + gridPoint(east, bw) * radius(gridPoint(east, bw))) * 0.5));
        if (i + ring < n)
          grid = std::max(
              grid,
              offSurface((p + gridPoint(i + ring, bw) * radius(gridPoint(i + ring, bw))) * 0.5));
      }
      double worst = 0.0;
      for (int id = 1; id <= n; ++id) {
        const Point got = out->idVertex(id)->point;
        if (isFill(id))
          worst = std::max(worst, offSurface(got));
        else
          expectNear(got, gridPoint(id - 1, bw) * radius(gridPoint(id - 1, bw)), 1e-4);
      }
      EXPECT_LT(worst, grid);
      // Far within the grid's accuracy (a cap about the pole, where the
      // rays meet the ellipsoid almost as a linear map would) the fill need
      // not come nearer.
      if (previous > 0.0) {
        EXPECT_LT(worst, std::max(0.5 * previous, 0.02 * grid));
      }
      previous = worst;
    }
  }
}

// The ellipsoid 14 x 10 x 8 (semi-axes) turned and moved, sampled along the
// grid's rays from a point inside it other than its centre.
struct TurnedEllipsoid {
  Point centre{3, -2, 5}, axes{14, 10, 8};
  Point from = centre + Point(1.5, -1.0, 0.8);
  Point axis(int k) const { return eulerRotate(Point(k == 0, k == 1, k == 2), 0.4, 0.7, -0.2); }
  Point local(Point p) const {
    const Point d = p - centre;
    return Point(dot(d, axis(0)), dot(d, axis(1)), dot(d, axis(2)));
  }
  // Where the ray from `from` along u meets it.
  Point along(Point u) const {
    u = u / u.norm();
    const Point a = local(from + u) - local(from), o = local(from);
    auto form = [&](Point x, Point y) {
      return x.x * y.x / (axes.x * axes.x) + x.y * y.y / (axes.y * axes.y) +
             x.z * y.z / (axes.z * axes.z);
    };
    const double qa = form(a, a), qb = form(a, o), qc = form(o, o) - 1.0;
    return from + u * ((-qb + std::sqrt(qb * qb - qa * qc)) / qa);
  }
  // A point's distance from it (the nearest point by Newton's method on the
  // multiplier of the nearest-point condition).
  double distance(Point p) const {
    const Point q = local(p);
    const double a2[3] = {axes.x * axes.x, axes.y * axes.y, axes.z * axes.z};
    const double qv[3] = {q.x, q.y, q.z};
    double t = 0.0;
    for (int it = 0; it < 100; ++it) {
      double f = -1.0, df = 0.0;
      for (int k = 0; k < 3; ++k) {
        const double x = a2[k] * qv[k] / (a2[k] + t);
        f += x * x / a2[k];
        df -= 2.0 * a2[k] * qv[k] * qv[k] / std::pow(a2[k] + t, 3);
      }
      t -= f / df;
    }
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) d2 += std::pow(qv[k] - a2[k] * qv[k] / (a2[k] + t), 2);
    return std::sqrt(d2);
  }
};

// How far the midpoints of the grid's edges lie from the ellipsoid, the grid
// points being where the rays meet it: the grid's own accuracy.
double gridAccuracy(const TurnedEllipsoid& e, int bw) {
  const int n = 4 * bw * bw, ring = 2 * bw;
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    const Point p = e.along(gridPoint(i, bw));
    const int east = i / ring * ring + (i + 1) % ring;
    worst = std::max(worst, e.distance((p + e.along(gridPoint(east, bw))) * 0.5));
    if (i + ring < n)
      worst = std::max(worst, e.distance((p + e.along(gridPoint(i + ring, bw))) * 0.5));
  }
  return worst;
}

// Marks the grid vertices `isFill` picks as fill in the .m file, each moved
// to `start`.
void markFill(const TempDir& dir, const std::string& name, int bw,
              const std::function<bool(int)>& isFill, const std::function<Point(int)>& start) {
  const std::string text = readText(dir, name);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    int id = 0;
    if (std::sscanf(line.c_str(), "Vertex %d", &id) == 1 && id <= 4 * bw * bw && isFill(id)) {
      const Point p = start(id);
      line = "Vertex " + std::to_string(id) + " " + number(p.x) + " " + number(p.y) + " " +
             number(p.z) + " {fill}";
    }
    out += line + "\n";
    at = end + 1;
  }
  writeText(dir, name, out);
}

// Caps about either pole, up to a third of the sphere, and a band, filled
// from well inside or outside: samples along the rays of an ellipsoid in any
// pose are continued along theirs to the quadric the others fit, so the fill
// ends on the ellipsoid, far within the grid's accuracy. (The fill continued
// each coordinate from its first-degree fit: 0.26 mm off at bw 16 in the cap
// z > 0.8, where the edges' midpoints lie within 0.09, and 0.3 to 0.6 mm off
// for a third of the sphere whatever the grid.)
TEST(RadialSmoothing, AFillOnAnEllipsoidInAnyPoseSampledAlongRaysEndsOnIt) {
  const TurnedEllipsoid e;
  struct Case {
    const char* name;
    std::function<bool(Point)> fill;  // on the grid direction
    double start;                     // the fill's start: its distance from the rays' centre
  };
  const Case cases[] = {
      {"cap z > 0.8", [](Point u) { return u.z > 0.8; }, 5.0},
      {"a third of the sphere, z > 1/3", [](Point u) { return u.z > 1.0 / 3.0; }, 5.0},
      {"cap z < -0.6", [](Point u) { return u.z < -0.6; }, 25.0},
      {"band |z| < 0.3", [](Point u) { return std::fabs(u.z) < 0.3; }, 2.0},
  };
  for (const Case& c : cases) {
    double previous = 0.0;
    for (int bw : {8, 16}) {
      SCOPED_TRACE(std::string(c.name) + ", bw " + std::to_string(bw));
      const int n = 4 * bw * bw;
      auto isFill = [&](int id) { return c.fill(gridPoint(id - 1, bw)); };
      TempDir dir;
      writeSphere(dir, "e.m", bw, true, [&](int, Point p) { return e.along(p); });
      markFill(dir, "e.m", bw, isFill,
               [&](int id) { return e.from + gridPoint(id - 1, bw) * c.start; });
      const RunResult r = gyrant(dir, {"-radialsmoothing", std::to_string(bw), "e.m", "o.m"});
      ASSERT_EQ(r.status, 0) << r.err;
      auto out = loadMesh(dir, "o.m");
      double worst = 0.0;
      for (int id = 1; id <= n; ++id) {
        const Point got = out->idVertex(id)->point;
        if (isFill(id))
          worst = std::max(worst, e.distance(got));
        else
          expectNear(got, e.along(gridPoint(id - 1, bw)), 1e-4);
      }
      const double grid = gridAccuracy(e, bw);
      EXPECT_LT(worst, 0.02 * grid) << worst << " against " << grid;
      if (previous > 0.0) {
        EXPECT_LT(worst, std::max(0.5 * previous, 0.02 * grid));
      }
      previous = worst;
    }
  }
}

// The same through -regularsampling, as a user would sample the surface: a
// triangulated ellipsoid (2,562 vertices, its facets up to 0.015 mm inside
// it) sampled by the star map from its centre, a cap marked fill and started
// at 5 mm. The fill lies within the grid's accuracy of the ellipsoid, as near
// as the samples themselves. (0.24 mm off where the edges' midpoints lie
// within 0.1.)
TEST(RadialSmoothing, AFillOfAStarSampledEllipsoidLiesWithinTheGridsAccuracy) {
  TurnedEllipsoid e;
  const int bw = 16, n = 4 * bw * bw;
  TempDir dir;
  writeText(dir, "ellipsoid.m", subdividedIcosahedron(4, [&](Point u) {
              return e.centre + e.axis(0) * (e.axes.x * u.x) + e.axis(1) * (e.axes.y * u.y) +
                     e.axis(2) * (e.axes.z * u.z);
            }));
  ASSERT_EQ(gyrant(dir, {"-regularsampling", std::to_string(bw), "ellipsoid.m", "s.m"}).status, 0);
  // The star map's centre is the surface's, which its symmetry puts at the
  // ellipsoid's.
  e.from = e.centre;
  const double grid = gridAccuracy(e, bw);
  struct Case {
    const char* word;
    double top;  // the cap z > top of the grid's directions
  };
  for (const Case& c :
       {Case{"-radialsmoothing", 0.8}, Case{"-radialsmoothing_no_attributes", 1.0 / 3.0}}) {
    const double top = c.top;
    SCOPED_TRACE(c.word + std::string(", cap z > ") + std::to_string(top));
    auto isFill = [&](int id) { return gridPoint(id - 1, bw).z > top; };
    writeText(dir, "c.m", readText(dir, "s.m"));
    markFill(dir, "c.m", bw, isFill,
             [&](int id) { return e.centre + gridPoint(id - 1, bw) * 5.0; });
    ASSERT_EQ(gyrant(dir, {c.word, std::to_string(bw), "c.m", "o.m"}).status, 0);
    auto out = loadMesh(dir, "o.m");
    double worst = 0.0, samples = 0.0;
    for (int id = 1; id <= n; ++id)
      (isFill(id) ? worst : samples) =
          std::max(isFill(id) ? worst : samples, e.distance(out->idVertex(id)->point));
    EXPECT_LT(samples, 0.02);
    EXPECT_LT(worst, 0.25 * grid) << worst << " against " << grid;
  }
}

TEST(RadialSmoothing, AMeshLackingAGridVertexIsRefused) {
  expectRefusedWithLastLine(
      [](const TempDir& dir) { writeText(dir, "cube.m", cubeText()); },
      {"-radialsmoothing", "4", "cube.m", "out.m"},
      "cube.m has 8 vertices: -radialsmoothing works on the regular sphere of bandwidth 4, which "
      "has 64 (66 closed)");
}

TEST(RadialMask, MarksFillVerticesWithZero) {
  const int bw = 4;
  const int n = 4 * bw * bw;
  TempDir dir;
  writeSphere(dir, "in.m", bw, true);
  std::string text = readText(dir, "in.m");
  text.replace(text.find("\n", text.find("Vertex 7 ")), 1, " {fill}\n");
  text.replace(text.find("\n", text.find("Vertex 40 ")), 1, " {a=(1) fill=(1)}\n");
  writeText(dir, "in.m", text);

  ASSERT_EQ(gyrant(dir, {"-radial_mask", "4", "in.m", "m1.raw"}).status, 0);
  ASSERT_EQ(gyrant(dir, {"-radial_mask2", "4", "in.m", "m2.raw"}).status, 0);
  std::vector<float> expected(n, 1.0f);
  expected[6] = 0.0f;
  expected[39] = 0.0f;
  EXPECT_EQ(readFloats(dir, "m1.raw"), expected);
  // Each pole value is the mean of the ring next to it: vertex 7 is one of
  // the eight of ring 0, vertex 40 lies on neither ring.
  expected.push_back(0.875f);
  expected.push_back(1.0f);
  EXPECT_EQ(readFloats(dir, "m2.raw"), expected);

  // Sigma 0 applies no kernel: a mesh without holes keeps its mask of ones
  // (a constant passes the transform unchanged).
  writeSphere(dir, "whole.m", bw, true);
  const RunResult r = gyrant(dir, {"-radial_mask", "4", "whole.m", "m0.raw", "0"});
  EXPECT_EQ(r.out, "sigma = 0.000000\n");
  const std::vector<float> whole = readFloats(dir, "m0.raw");
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_NEAR(whole[i], 1.0, 1e-6);
  // Nothing marked: every value is 1, the poles' too.
  ASSERT_EQ(gyrant(dir, {"-radial_mask2", "4", "whole.m", "w2.raw"}).status, 0);
  EXPECT_EQ(readFloats(dir, "w2.raw"), std::vector<float>(n + 2, 1.0f));

  // A positive sigma spreads the holes: they rise, their neighbours fall.
  ASSERT_EQ(gyrant(dir, {"-radial_mask", "4", "in.m", "ms.raw", "0.05"}).status, 0);
  const std::vector<float> smoothed = readFloats(dir, "ms.raw");
  EXPECT_GT(smoothed[6], 0.05f);
  EXPECT_LT(smoothed[7], 0.999f);
  // With a sigma too, the poles are the means of the smoothed rings.
  ASSERT_EQ(gyrant(dir, {"-radial_mask2", "4", "in.m", "ms2.raw", "0.05"}).status, 0);
  const std::vector<float> smoothed2 = readFloats(dir, "ms2.raw");
  ASSERT_EQ(smoothed2.size(), static_cast<std::size_t>(n + 2));
  double first = 0.0, last = 0.0;
  for (int k = 0; k < 2 * bw; ++k) {
    first += smoothed2[k];
    last += smoothed2[n - 2 * bw + k];
  }
  EXPECT_NEAR(smoothed2[n], first / (2 * bw), 1e-6);
  EXPECT_NEAR(smoothed2[n + 1], last / (2 * bw), 1e-6);
  EXPECT_LT(smoothed2[n], 0.99f);
}

TEST(RadialMask, ASmoothedMaskStaysWithinZeroAndOne) {
  // A cap about each pole marked fill: the heat kernel of a 0/1 mask lies
  // within [0, 1]; the transform cut at degree bw - 1 rang from -0.24 to
  // 1.06 at bw 8 and sigma 0.001.
  const int bw = 8;
  const int n = 4 * bw * bw;
  TempDir dir;
  writeSphere(dir, "in.m", bw, true);
  std::string text = readText(dir, "in.m");
  for (int id = 1; id <= n; ++id)
    if (id <= 3 * 2 * bw || id > n - 2 * 2 * bw)
      text.replace(text.find("\n", text.find("Vertex " + std::to_string(id) + " ")), 1,
                   " {fill}\n");
  writeText(dir, "in.m", text);
  for (const char* word : {"-radial_mask", "-radial_mask2"})
    for (const char* sigma : {"0.001", "0.01"}) {
      SCOPED_TRACE(std::string(word) + " " + sigma);
      ASSERT_EQ(gyrant(dir, {word, "8", "in.m", "m.raw", sigma}).status, 0);
      const std::vector<float> mask = readFloats(dir, "m.raw");
      int between = 0;
      for (float v : mask) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
        between += v > 0.01f && v < 0.99f;
      }
      // Still smoothed across the caps' edges.
      EXPECT_GE(between, 2 * bw);
    }
}

TEST(FST, ReconstructsTheShapeUpToTheCutoff) {
  const int bw = 8;
  const int n = 4 * bw * bw;
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    writeSphere(dir, "in.m", bw, closed, doubled);
    const RunResult r = gyrant(dir, {"-FST", "8", "in.m", "full.m"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, 8), "FST\nxyz\n");
    auto full = loadMesh(dir, "full.m");
    // Always the open grid.
    EXPECT_EQ(full->numVertices(), n);
    EXPECT_EQ(full->numFaces(), 4 * bw * (2 * bw - 1));
    for (int i = 0; i < n; ++i)
      expectNear(full->idVertex(i + 1)->point, gridPoint(i, bw) * 2.0, 2e-5);
  }
  // Cutoff 1 keeps degree 0: every vertex at the centre.
  TempDir dir;
  writeSphere(dir, "in.m", bw, false, [](int, Point p) { return p * 2.0 + Point(1, 2, 3); });
  // An argument past the cutoff is refused, not ignored.
  EXPECT_EQ(gyrant(dir, {"-FST", "8", "in.m", "c1.m", "1", "extra"}).status, 1);
  EXPECT_FALSE(exists(dir, "c1.m"));
  ASSERT_EQ(gyrant(dir, {"-FST", "8", "in.m", "c1.m", "1"}).status, 0);
  auto c1 = loadMesh(dir, "c1.m");
  for (int i = 0; i < n; ++i) expectNear(c1->idVertex(i + 1)->point, Point(1, 2, 3), 2e-5);
}

TEST(FSTInv, WritesTheDegreeEnergiesOfTheCoordinates) {
  // For x = a u_x, y = b u_y, z = c u_z only degree 1 carries energy, and by
  // Parseval s(1) = 4 pi / 3 (a^2 + b^2 + c^2).
  const int bw = 8;
  TempDir dir;
  writeSphere(dir, "in.m", bw, false, [](int, Point p) { return Point(p.x, 2 * p.y, 3 * p.z); });
  // A cutoff, which -FSTInv does not read, is refused.
  EXPECT_EQ(gyrant(dir, {"-FSTInv", "8", "in.m", "inv.txt", "4"}).status, 1);
  const RunResult r = gyrant(dir, {"-FSTInv", "8", "in.m", "inv.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "FST\nxyz\n");
  const std::string text = readText(dir, "inv.txt");
  std::istringstream in(text);
  std::string line;
  int l = 0;
  while (std::getline(in, line)) {
    ++l;
    int degree = 0;
    double s = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "s(%d) = %lf", &degree, &s), 2) << line;
    EXPECT_EQ(degree, l);
    if (l == 1)
      EXPECT_NEAR(s, 4 * M_PI / 3 * 14, 1e-4);
    else
      EXPECT_NEAR(s, 0.0, 1e-9) << line;
  }
  EXPECT_EQ(l, bw - 1);
}

TEST(FST, AnInputThatCannotBeReadIsNamed) {
  for (const char* word : {"-FST", "-FSTInv"}) {
    TempDir dir;
    const std::string out = std::string(word) == "-FST" ? "out.m" : "out.txt";
    const RunResult r = gyrant(dir, {word, "8", "missing.m", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "FST\n");
    EXPECT_EQ(r.err, std::string("gyrant ") + word +
                         ": Error is opening file missing.m: No such file or directory\n");
    EXPECT_FALSE(exists(dir, out));
  }
}

TEST(FST, RefusesASphereOfAnotherBandwidth) {
  // Vertex v is read as grid vertex v: a sphere of another bandwidth is
  // refused before anything is transformed or written.
  struct Case {
    int meshBw;
    bool closed;
    const char* bw;
    std::string has, expected;  // counts of the mesh and of the sphere named
  };
  const Case cases[] = {
      {16, false, "8", "1,024", "256 (258 closed)"},
      {8, true, "16", "258", "1,024 (1,026 closed)"},
  };
  for (const Case& c : cases)
    for (const char* word : {"-FST", "-FSTInv"}) {
      SCOPED_TRACE(std::string(word) + " " + c.bw);
      TempDir dir;
      writeSphere(dir, "in.m", c.meshBw, c.closed, doubled);
      const RunResult r = gyrant(dir, {word, c.bw, "in.m", "out"});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "gyrant " + std::string(word) + ": in.m has " + c.has +
                           " vertices: " + word + " works on the regular sphere of bandwidth " +
                           c.bw + ", which has " + c.expected + "\n");
      EXPECT_FALSE(exists(dir, "out"));
    }
}

}  // namespace

}  // namespace harmonicFilterCommandsTest
