// Peer for bench/medial_curve.cpp: CGAL's mean-curvature-flow skeleton of the
// same tube (tube.off), its processor time, and the distances of the
// skeleton's points from the true centreline (centreline.txt).
// Built and run by bench/run_medial_curve_peer.sh only.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Mean_curvature_flow_skeletonization.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/IO/OFF.h>
#include <CGAL/extract_mean_curvature_flow_skeleton.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

// Loads a mesh and its reference centreline from the folder given as the first argument, extracts
// the skeleton once between paired clock readings, then measures each skeleton vertex against the
// centreline. File reading and measuring stay outside the timed span. A missing argument or
// unreadable mesh ends the run with status 1 before anything is printed.
typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_3 Point;
typedef CGAL::Surface_mesh<Point> Mesh;
typedef CGAL::Mean_curvature_flow_skeletonization<Mesh> Skeletonization;
typedef Skeletonization::Skeleton Skeleton;

struct P {
  double x, y, z;
};

// Takes the minimum over the segments; with fewer than two points there are none, and 1e300 comes
// back.
double distanceToPolyline(const P& p, const std::vector<P>& line) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const P s{line[i + 1].x - line[i].x, line[i + 1].y - line[i].y, line[i + 1].z - line[i].z};
    const P w{p.x - line[i].x, p.y - line[i].y, p.z - line[i].z};
    double t = (w.x * s.x + w.y * s.y + w.z * s.z) / (s.x * s.x + s.y * s.y + s.z * s.z);
    // Clamping keeps the foot on the segment: from (0,0,0) to (10,0,0), p = (13,4,0) gives t =
    // 1.3, cut to 1, and distance 5. Argument order matters: for a repeated point t is 0/0, and
    // min then yields 1.0 rather than NaN.
    t = std::max(0.0, std::min(1.0, t));
    const double dx = w.x - t * s.x, dy = w.y - t * s.y, dz = w.z - t * s.z;
    best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return best;
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Mesh mesh;
  if (!CGAL::IO::read_OFF(dir + "/tube.off", mesh)) return 1;
  std::vector<P> line;
  {
    std::ifstream in(dir + "/centreline.txt");
    P p;
    while (in >> p.x >> p.y >> p.z) line.push_back(p);
  }
  Skeleton skeleton;
  const std::clock_t c0 = std::clock();
  const auto w0 = std::chrono::steady_clock::now();
  CGAL::extract_mean_curvature_flow_skeleton(mesh, skeleton);
  const std::clock_t c1 = std::clock();
  const auto w1 = std::chrono::steady_clock::now();
  double sum = 0, most = 0;
  int n = 0;
  // Measured one way only, from skeleton to centreline, so centreline stretches the skeleton fails
  // to reach add nothing.
  for (auto v : CGAL::make_range(vertices(skeleton))) {
    const Point& q = skeleton[v].point;
    const double d = distanceToPolyline(P{q.x(), q.y(), q.z()}, line);
    sum += d;
    most = std::max(most, d);
    ++n;
  }
  std::printf("peer_cpu_seconds %.3f\n", double(c1 - c0) / CLOCKS_PER_SEC);
  std::printf("peer_wall_seconds %.3f\n", std::chrono::duration<double>(w1 - w0).count());
  std::printf("peer_points %d\n", n);
  std::printf("peer_mean_distance %.4f\n", n > 0 ? sum / n : 0.0);
  std::printf("peer_max_distance %.4f\n", most);
  return 0;
}
