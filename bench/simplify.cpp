// Quadric-error simplification of a closed bumpy sphere of 327,680 faces and
// radius about 60 (the size and units of a cortical surface) to 30,000
// faces: the time of building the progressive mesh and of the collapses.
// Options:
//   --target N       target face count (default 30000)
//   --levels L       icosahedron subdivision levels (default 7: 327,680 faces)
//   --input PATH     also write the generated surface as OFF
//   --result PATH    also write the simplified surface as OFF
//   --repeat K       run K times, report each and the best (default 3)
//   --scale S        multiply the surface's coordinates, of radius about
//                    0.5, by S (default 120; with 1 the surface lies inside
//                    the unit ball, where solved collapse positions are used
//                    instead of midpoints)
//   --angle-wt W     weight of the triangle-shape term (default: the
//                    simplifier's own, as -simplify uses it)
// Progress lines of the simplifier are sent to /dev/null while timed.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "meshproc/PM.h"

using namespace Tessary;

namespace {

struct Surface {
  std::vector<Point> points;
  std::vector<std::array<int, 3>> tris;  // 0-based
};

// Icosahedron split 1-to-4 `levels` times onto the unit sphere, then given a
// radial relief of a few bumps; radius about 0.5 (the caller scales it).
Surface bumpySphere(int levels) {
  Surface s;
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  s.points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  for (Point& p : s.points) p = p / p.norm();
  s.tris = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
            {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
            {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::unordered_map<long long, int> mid;
    mid.reserve(s.tris.size() * 2);
    auto midpoint = [&](int a, int b) {
      const long long key = static_cast<long long>(std::min(a, b)) << 32 | std::max(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      Point m = (s.points[a] + s.points[b]) * 0.5;
      s.points.push_back(m / m.norm());
      const int id = static_cast<int>(s.points.size()) - 1;
      mid.emplace(key, id);
      return id;
    };
    std::vector<std::array<int, 3>> next;
    next.reserve(s.tris.size() * 4);
    for (const auto& f : s.tris) {
      const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
      next.push_back({f[0], ab, ca});
      next.push_back({f[1], bc, ab});
      next.push_back({f[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    s.tris.swap(next);
  }
  for (Point& p : s.points) {
    const double relief =
        0.08 * std::sin(6.0 * p.x) * std::sin(5.0 * p.y + 0.3) * std::cos(4.0 * p.z) +
        0.03 * std::sin(17.0 * p.x + 11.0 * p.y - 13.0 * p.z);
    p = p * (0.5 * (1.0 + relief));
  }
  return s;
}

void buildSolid(const Surface& s, Solid& mesh) {
  for (std::size_t i = 0; i < s.points.size(); ++i)
    mesh.createVertex(static_cast<int>(i + 1))->point = s.points[i];
  int id = 1;
  for (const auto& f : s.tris) {
    int c[3] = {f[0] + 1, f[1] + 1, f[2] + 1};
    mesh.createFace(c, id++);
  }
  mesh.labelBoundaryEdges();
}

bool writeOff(const Surface& s, const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return false;
  std::fprintf(out, "OFF\n%zu %zu 0\n", s.points.size(), s.tris.size());
  for (const Point& p : s.points) std::fprintf(out, "%.17g %.17g %.17g\n", p.x, p.y, p.z);
  for (const auto& f : s.tris) std::fprintf(out, "3 %d %d %d\n", f[0], f[1], f[2]);
  return std::fclose(out) == 0;
}

bool writeOff(const Solid& mesh, const char* path) {
  Surface s;
  std::unordered_map<const Vertex*, int> index;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    index[it.value()] = static_cast<int>(s.points.size());
    s.points.push_back(it.value()->point);
  }
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    s.tris.push_back(
        {index[h->target()], index[h->next()->target()], index[h->next()->next()->target()]});
  }
  return writeOff(s, path);
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Sends standard output to /dev/null while alive.
class Silence {
 public:
  Silence() {
    std::fflush(stdout);
    saved_ = dup(fileno(stdout));
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
  }
  ~Silence() {
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

int main(int argc, char** argv) {
  int target = 30000, levels = 7, repeat = 3;
  double scale = 120.0;
  double angleWeight = -1;  // negative: keep the simplifier's default
  const char* inputPath = nullptr;
  const char* resultPath = nullptr;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--target") && hasValue)
      target = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--levels") && hasValue)
      levels = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeat") && hasValue)
      repeat = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--scale") && hasValue)
      scale = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--angle-wt") && hasValue)
      angleWeight = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--input") && hasValue)
      inputPath = argv[++i];
    else if (!std::strcmp(argv[i], "--result") && hasValue)
      resultPath = argv[++i];
    else {
      std::fprintf(
          stderr,
          "usage: %s [--target N] [--levels L] [--repeat K] [--scale S] [--angle-wt W] [--input OFF] [--result OFF]\n",
          argv[0]);
      return 1;
    }
  }
  Surface surface = bumpySphere(levels);
  for (Point& p : surface.points) p = p * scale;
  if (inputPath && !writeOff(surface, inputPath)) {
    std::fprintf(stderr, "cannot write %s\n", inputPath);
    return 1;
  }
  const int faces = static_cast<int>(surface.tris.size());
  const long collapses = (faces - target - target % 2) / 2;
  double best = 1e300;
  for (int run = 0; run < repeat; ++run) {
    Solid mesh;
    buildSolid(surface, mesh);
    std::chrono::steady_clock::time_point t0, t1, t2, t3;
    std::clock_t c0, c2;
    int left = 0;
    {
      Silence quiet;
      c0 = std::clock();
      t0 = std::chrono::steady_clock::now();
      PM* pm = new PM(&mesh, PM::TakeOver{});
      if (angleWeight >= 0) pm->m_angle_wt = angleWeight;
      t1 = std::chrono::steady_clock::now();
      pm->Simplify(collapses);
      t2 = std::chrono::steady_clock::now();
      c2 = std::clock();
      left = pm->numFaces();
      if (run == 0 && resultPath && !writeOff(*pm, resultPath)) {
        std::fprintf(stderr, "cannot write %s\n", resultPath);
        return 1;
      }
      t3 = std::chrono::steady_clock::now();
      delete pm;
    }
    const double total = seconds(t0, t2);
    if (total < best) best = total;
    std::printf(
        "run %d: %d -> %d faces: %.3f s (build %.3f s, collapses %.3f s; processor %.3f s; teardown %.3f s)\n",
        run + 1, faces, left, total, seconds(t0, t1), seconds(t1, t2),
        static_cast<double>(c2 - c0) / CLOCKS_PER_SEC,
        seconds(t3, std::chrono::steady_clock::now()));
  }
  if (repeat > 0) std::printf("best: %.3f s\n", best);
  return 0;
}
