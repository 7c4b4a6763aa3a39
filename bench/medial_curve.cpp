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
// Usage: bench_medial_curve <work dir>
// Writes tube.m, tube.off and centreline.txt there, our progress lines to
// ours.log, and prints "key value" lines.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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
  std::fflush(stdout);
  const int saved = dup(fileno(stdout));
  if (!std::freopen((dir + "/ours.log").c_str(), "w", stdout)) return 1;
  const std::clock_t c0 = std::clock();
  const auto w0 = std::chrono::steady_clock::now();
  Tessary::MedialCurve curve(&tube, &tube);
  curve.set_orient_flag(0);
  curve.initialize(40, 30.0f);
  curve.m_max_bd_pts = 40;
  curve.compute_medial_curve(12.0f, 0.0001f, 400);
  const std::clock_t c1 = std::clock();
  const auto w1 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);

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
  std::printf("ours_cpu_seconds %.3f\n", double(c1 - c0) / CLOCKS_PER_SEC);
  std::printf("ours_wall_seconds %.3f\n", std::chrono::duration<double>(w1 - w0).count());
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
  return 0;
}
