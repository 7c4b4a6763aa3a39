// Medial curve of a bent tube with a known centreline: the time of the
// -medial_curve computation (initial axis at resolution 30, then the
// evolution with w = 12, smoothing weight 1e-4, 400 iterations) and the
// distances of the curve's points from the true centreline.
//
// The tube: radius 5 round a quarter circle of radius 30 (from 45 to 135
// degrees in the x-y plane), closed by hemispherical caps; about 50,000
// faces. The true centreline is the arc continued along its end tangents up
// to the caps' poles.
//
// A second, smaller surface of the size of a hippocampus or caudate (about
// 9,000 faces): a tube of varying elliptic cross-section along a curve that
// bends in and out of a plane; only its time is reported.
//
// Usage: bench_medial_curve <work dir>
// Writes tube.m, tube.off, centreline.txt and small.m there, our progress
// lines to ours.log and small.log, our curves to ours.ucf and small.ucf, and
// prints "key value" lines.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "BentTube.h"
#include "curves/MedialCurve.h"
#include "mesh/Solid.h"

using Tessary::Point;

namespace {

constexpr int kAround = 96, kRings = 240, kCapRings = 12;

void buildTube(Tessary::Solid& mesh, std::vector<Point>& centreline) {
  benttube::buildTube(mesh, centreline, kAround, kRings, kCapRings);
}

// The smaller surface: 40 vertices round, 100 rings along the axis and 7
// rings in each cap, 9,120 faces.
void buildSmallTube(Tessary::Solid& mesh) {
  constexpr int around = 40, ringCount = 100, capRings = 8;
  const double pi = benttube::kPi;
  auto axis = [&](double s) {
    const double phi = pi * (0.2 + 0.6 * s);
    return Point(20 * std::cos(phi), 20 * std::sin(phi), 3 * std::sin(2 * pi * s));
  };
  auto tangent = [&](double s) {
    const Point d = axis(s + 1e-6) - axis(s - 1e-6);
    return d / d.norm();
  };
  auto radius = [&](double s) { return 3.0 + 2.5 * std::sin(pi * (0.15 + 0.7 * s)); };
  using benttube::Ring;
  auto ringAt = [&](double s, const Point& centre, double scale) {
    const Point T = tangent(s);
    Point u = Point(0, 0, 1) - T * T.z;
    u = u / u.norm();
    const Point v = T ^ u;
    return Ring{centre, u, v, 0.7 * radius(s) * scale, radius(s) * scale};
  };
  std::vector<Ring> rings;
  for (int k = 1; k < capRings; ++k) {
    const double a = 0.5 * pi * k / capRings;
    rings.push_back(ringAt(0, axis(0) - tangent(0) * (radius(0) * std::cos(a)), std::sin(a)));
  }
  for (int i = 0; i < ringCount; ++i) {
    const double s = static_cast<double>(i) / (ringCount - 1);
    rings.push_back(ringAt(s, axis(s), 1.0));
  }
  for (int k = capRings - 1; k >= 1; --k) {
    const double a = 0.5 * pi * k / capRings;
    rings.push_back(ringAt(1, axis(1) + tangent(1) * (radius(1) * std::cos(a)), std::sin(a)));
  }
  benttube::stitchRings(mesh, rings, around, axis(0) - tangent(0) * radius(0),
                        axis(1) + tangent(1) * radius(1));
}

// Runs -medial_curve's computation on `mesh` with our progress lines going
// to `log`, writes the curve to `ucf` and returns the processor seconds.
double runMedialCurve(Tessary::MedialCurve& curve, const std::string& log, const std::string& ucf,
                      double& wallSeconds) {
  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  if (!std::freopen(log.c_str(), "w", stdout)) std::exit(1);
  const std::clock_t c0 = std::clock();
  const auto w0 = std::chrono::steady_clock::now();
  curve.set_orient_flag(0);
  curve.initialize(40, 30.0f);
  curve.m_max_bd_pts = 40;
  curve.compute_medial_curve(12.0f, 0.0001f, 400);
  const std::clock_t c1 = std::clock();
  const auto w1 = std::chrono::steady_clock::now();
  curve.m_medial.print(ucf.c_str());
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  wallSeconds = std::chrono::duration<double>(w1 - w0).count();
  return double(c1 - c0) / CLOCKS_PER_SEC;
}

double distanceToPolyline(const Point& p, const std::vector<Point>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Point s = line[i + 1] - line[i], w = p - line[i];
    double t = (w * s) / (s * s);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = std::min(best, (w - s * t).norm());
  }
  return best;
}

void writeOff(const Tessary::Solid& mesh, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "OFF\n%d %d 0\n", mesh.numVertices(), mesh.numFaces());
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  }
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const Tessary::HalfEdge* h = it.value()->halfedge();
    std::fprintf(f, "3 %d %d %d\n", h->prev()->target()->id2 - 1, h->target()->id2 - 1,
                 h->next()->target()->id2 - 1);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <work dir>\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  Tessary::Solid tube;
  std::vector<Point> centreline;
  buildTube(tube, centreline);
  tube.write((dir + "/tube.m").c_str());
  writeOff(tube, dir + "/tube.off");
  {
    std::FILE* f = std::fopen((dir + "/centreline.txt").c_str(), "w");
    for (const Point& p : centreline) std::fprintf(f, "%.12g %.12g %.12g\n", p.x, p.y, p.z);
    std::fclose(f);
  }

  // Our progress lines go to a log, as a user's run would print them.
  Tessary::MedialCurve curve(&tube, &tube);
  double wall = 0;
  const double cpu = runMedialCurve(curve, dir + "/ours.log", dir + "/ours.ucf", wall);

  Tessary::Solid small;
  buildSmallTube(small);
  small.write((dir + "/small.m").c_str());
  Tessary::MedialCurve smallCurve(&small, &small);
  double smallWall = 0;
  const double smallCpu =
      runMedialCurve(smallCurve, dir + "/small.log", dir + "/small.ucf", smallWall);

  double sum = 0, most = 0, mostInterior = 0;
  const int n = curve.curvePointCount();
  bool finite = true;
  for (int i = 0; i < n; ++i) {
    const Point p = curve.curvePoint(i);
    finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    const double d = distanceToPolyline(p, centreline);
    sum += d;
    most = std::max(most, d);
    if (i > 0 && i + 1 < n) mostInterior = std::max(mostInterior, d);
  }
  std::printf("faces %d\n", tube.numFaces());
  std::printf("ours_cpu_seconds %.3f\n", cpu);
  std::printf("ours_wall_seconds %.3f\n", wall);
  std::printf("ours_points %d\n", n);
  std::printf("ours_finite %d\n", finite ? 1 : 0);
  std::printf("ours_mean_distance %.4f\n", n > 0 ? sum / n : 0.0);
  std::printf("ours_max_distance %.4f\n", most);
  std::printf("ours_max_interior_distance %.4f\n", mostInterior);
  if (n > 1) {
    std::printf("ours_end_distances %.4f %.4f\n",
                distanceToPolyline(curve.curvePoint(0), centreline),
                distanceToPolyline(curve.curvePoint(n - 1), centreline));
  }
  std::printf("small_faces %d\n", small.numFaces());
  std::printf("small_cpu_seconds %.3f\n", smallCpu);
  std::printf("small_wall_seconds %.3f\n", smallWall);
  std::printf("small_points %d\n", smallCurve.curvePointCount());
  return 0;
}
