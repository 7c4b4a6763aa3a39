// Spherical maps of a 163,842-vertex bumpy sphere (an icosphere of level 7
// with radial bumps, about 60 mm across, like a cortical hemisphere): the
// progressive spherical map (-spheremap) and the conjugate-gradient
// conformal map (-cgconformal), each timed, with its count of flipped faces
// and its angle distortion (mean |log| of the ratio of each triangle corner
// angle on the map to the same angle on the surface).
//
//   bench_spheremap [level] [which: both | progressive | conformal]
//   bench_spheremap level mesh out.m   (writes the bumpy sphere only, as an
//                                      input for comparing the commands' outputs)
//
// The sphere-map quality table runs the built gyrant on a 3:1:1 ellipsoid of
// 10,242 vertices (semi-axes 60, 20, 20 mm) and on the bumpy sphere, each
// command in a process of its own, and gives for each map the processor
// time and peak memory of its process, the faces it turns over, its
// Dirichlet energy over 8 pi (1 for a conformal map: the sum over the
// surface's corners of 1/2 cot(corner) |image of the opposite edge|^2) and
// its mean angle distortion (mean |angle on the map - angle on the
// surface|, in degrees):
//
//   bench_spheremap table path/to/gyrant [ellipsoid level] [bumpy level] [words...]
//   (default levels 5 and 7; words: any of -spheremap -cgconformal
//   -conformal, default all three; -conformal runs "1e-6 0.01 0.01", which
//   on the bumpy sphere takes far longer than the other two)
//
// The same measures for any surface, as rows of that table:
//
//   bench_spheremap pair surface.m map.m [label]
//       (the map's "conformal" items when its vertices have them, else its
//       positions, as a map of the surface)
//   bench_spheremap run path/to/gyrant surface.m label word [arguments...]
//       (runs "gyrant word surface.m out.m arguments...", measured)
//
// Any gyrant can be measured, so a table of the build before a change can
// be set beside the table after it. Targets: -cgconformal within 1 % of
// -conformal's E/8pi, at most 5 degrees of angle distortion on the
// ellipsoid and no face turned over; on the bumpy sphere -cgconformal at
// most 60 s and 300 MB, -spheremap at most 25 s and 250 MB.
//
// The mapping code's progress lines go to standard output; the in-process
// results to standard error; the table to standard output.

#include "spheremap/SphereMap.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh/MeshBuilder.h"
#include "mesh/Solid.h"
#include "mesh/Trait.h"
#include "spheremap/CM_CG0.h"
#include "spheremap/MapChecks.h"

using namespace Tessary;

namespace {

std::unique_ptr<Solid> icosphereShape(int levels, bool bumpy) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Point> p = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                          {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                          {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (Point& q : p) q = q / q.norm();
  std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = middle.find(key);
      if (it != middle.end()) return it->second;
      const Point m = (p[a] + p[b]) / 2.0;
      p.push_back(m / m.norm());
      middle[key] = static_cast<int>(p.size()) - 1;
      return static_cast<int>(p.size()) - 1;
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
  // Radial bumps of a few millimetres on an ellipsoid of semi-axes 70, 55,
  // 50; or the ellipsoid of semi-axes 60, 20, 20.
  for (Point& q : p) {
    if (!bumpy) {
      q = Point(60.0 * q.x, 20.0 * q.y, 20.0 * q.z);
      continue;
    }
    const double theta = std::acos(q.z), phi = std::atan2(q.y, q.x);
    const double bump =
        1.0 + 0.06 * std::sin(7.0 * theta) * std::cos(5.0 * phi) + 0.03 * std::cos(11.0 * theta);
    q = Point(70.0 * q.x, 55.0 * q.y, 50.0 * q.z) * bump;
  }
  auto mesh = std::make_unique<Solid>();
  {
    MeshBuilder builder(*mesh);
    std::vector<Vertex*> v;
    for (size_t i = 0; i < p.size(); ++i)
      v.push_back(builder.vertex(static_cast<int>(i) + 1, p[i]));
    for (size_t i = 0; i < f.size(); ++i)
      builder.face(v[f[i][0]], v[f[i][1]], v[f[i][2]], static_cast<int>(i) + 1);
    builder.finish();
  }
  mesh->reset_id2s();
  return mesh;
}

std::unique_ptr<Solid> bumpySphere(int levels) { return icosphereShape(levels, true); }

Vertex* corner(const Face* f, int c) {
  HalfEdge* h = f->halfedge();
  for (int i = 0; i < c; ++i) h = h->next();
  return h->target();
}

double angleAt(const Point& a, const Point& b, const Point& c) {
  const Point u = b - a, v = c - a;
  return std::acos(std::max(-1.0, std::min(1.0, (u * v) / (u.norm() * v.norm()))));
}

struct Quality {
  int flipped = 0;
  double distortion = 0.0;
};

// Flipped faces (the smaller of the faces turning with and against the
// surface) and mean |log(angle on the map / angle on the surface)|.
template <class Map>
Quality quality(const Solid& surface, Map map) {
  const Point centre = surface.center_mass();
  int against = 0, faces = 0, corners = 0;
  double sum = 0.0;
  for (AVL::TreeIterator<Face> it(surface.faces); !it.end(); ++it) {
    const Face* f = it.value();
    Point s[3], m[3];
    for (int c = 0; c < 3; ++c) {
      s[c] = corner(f, c)->point - centre;
      m[c] = map(corner(f, c)->id);
    }
    const double before = ((s[1] - s[0]) ^ (s[2] - s[0])) * (s[0] + s[1] + s[2]);
    const double after = ((m[1] - m[0]) ^ (m[2] - m[0])) * (m[0] + m[1] + m[2]);
    if (!(before * after > 0.0)) ++against;
    ++faces;
    for (int c = 0; c < 3; ++c) {
      const double a0 = angleAt(s[c], s[(c + 1) % 3], s[(c + 2) % 3]);
      const double a1 = angleAt(m[c], m[(c + 1) % 3], m[(c + 2) % 3]);
      if (a0 > 0.0 && a1 > 0.0) {
        sum += std::fabs(std::log(a1 / a0));
        ++corners;
      }
    }
  }
  Quality q;
  q.flipped = std::min(against, faces - against);
  q.distortion = corners ? sum / corners : 0.0;
  return q;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Processor time of this process: on a shared machine the wall time also
// counts the time spent waiting for a core.
double cpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ---- The quality table ----

struct Row {
  double cpu = 0.0;  // user + system seconds of the command's process
  long peakKb = 0;   // its largest resident set
  int status = -1;
  long turned = 0;
  double energyRatio = 0.0;
  double distortion = 0.0;  // degrees
};

// Runs `work` in a child process and waits for it: the meshes it builds
// then never weigh on the peak memory of the measured processes (Linux
// counts in a process's peak what it inherited from its parent).
template <class Work>
void inChild(Work work) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
}

// Runs gyrant with `args` (output to /dev/null) and measures its process.
Row runMeasured(const std::string& gyrant, const std::vector<std::string>& args) {
  Row row;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* sink = std::freopen("/dev/null", "w", stdout);
    if (sink) std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(gyrant.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(gyrant.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return row;
  row.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  row.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  row.peakKb = usage.ru_maxrss;
  return row;
}

// Energy over 8 pi, angle distortion and turned faces of `map` (positions by
// rank, the surface's vertex order) as a map of `surface`.
void measure(Solid& surface, const std::vector<Point>& map, Row& row) {
  std::vector<Point> position;
  std::map<const Vertex*, std::size_t> rank;
  for (AVL::TreeIterator<Vertex> it(surface.vertices); !it.end(); ++it) {
    rank[it.value()] = position.size();
    position.push_back(it.value()->point);
  }
  double energy = 0.0, distortion = 0.0;
  long corners = 0;
  for (AVL::TreeIterator<Face> it(surface.faces); !it.end(); ++it) {
    const Face* f = it.value();
    Point s[3], m[3];
    for (int c = 0; c < 3; ++c) {
      const std::size_t r = rank[corner(f, c)];
      s[c] = position[r];
      m[c] = map[r];
    }
    // A face of no area (two corners written at one point) has no angles.
    if (!(((s[1] - s[0]) ^ (s[2] - s[0])).norm() > 0.0)) continue;
    for (int c = 0; c < 3; ++c) {
      const Point &a = s[c], &b = s[(c + 1) % 3], &d = s[(c + 2) % 3];
      const double cot = ((b - a) * (d - a)) / ((b - a) ^ (d - a)).norm();
      const Point edge = m[(c + 1) % 3] - m[(c + 2) % 3];
      energy += 0.5 * cot * (edge * edge);
      distortion += std::fabs(angleAt(m[c], m[(c + 1) % 3], m[(c + 2) % 3]) - angleAt(a, b, d));
      ++corners;
    }
  }
  row.energyRatio = energy / (8.0 * M_PI);
  row.distortion = corners ? distortion / static_cast<double>(corners) * 180.0 / M_PI : 0.0;
  row.turned = turnedOverFaces(surface, map);
}

// The map a command wrote: the positions, or the "conformal" items.
std::vector<Point> readMap(const std::string& path, bool items) {
  Solid out;
  std::vector<Point> map;
  if (!out.read(path.c_str(), false, 0, 0)) return map;
  for (AVL::TreeIterator<Vertex> it(out.vertices); !it.end(); ++it) {
    Point c = it.value()->point;
    if (items) {
      const std::string value = Trait::getTraitValue(it.value()->string, "conformal");
      if (std::sscanf(value.c_str(), "%lf %lf %lf", &c.x, &c.y, &c.z) != 3) return {};
    }
    map.push_back(c);
  }
  return map;
}

int table(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s table path/to/gyrant [ellipsoid level] [bumpy level] [words...]\n",
                 argv[0]);
    return 1;
  }
  const std::string gyrant = argv[2];
  const int ellipsoidLevel = argc > 3 ? std::atoi(argv[3]) : 5;
  const int bumpyLevel = argc > 4 ? std::atoi(argv[4]) : 7;
  std::vector<std::string> words;
  for (int i = 5; i < argc; ++i) words.push_back(argv[i]);
  if (words.empty()) words = {"-spheremap", "-cgconformal", "-conformal"};

  char folder[] = "/tmp/bench_spheremap_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  struct Input {
    const char* label;
    std::string path;
    int level;
    bool bumpy;
  };
  const Input inputs[] = {{"3:1:1 ellipsoid", dir + "/ellipsoid.m", ellipsoidLevel, false},
                          {"bumpy sphere", dir + "/bumpy.m", bumpyLevel, true}};
  std::printf(
      "| input | vertices | command | CPU s | peak MB | status | turned | E/8pi | mean angle distortion |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Input& in : inputs) {
    inChild([&] { icosphereShape(in.level, in.bumpy)->write(in.path.c_str()); });
    for (const std::string& word : words) {
      const std::string out = dir + "/out.m";
      std::vector<std::string> args = {word, in.path, out};
      if (word == "-conformal") args.insert(args.end(), {"1e-6", "0.01", "0.01"});
      std::remove(out.c_str());
      Row row = runMeasured(gyrant, args);
      inChild([&] {
        // The surface as the commands read it (the writer rounds).
        Solid surface;
        surface.read(in.path.c_str(), false, 0, 0);
        const std::vector<Point> map = readMap(out, word == "-cgconformal");
        if (map.size() == static_cast<std::size_t>(surface.numVertices()))
          measure(surface, map, row);
        std::printf("| %s | %d | %s | %.1f | %.0f | %d | %ld | %.4f | %.2f deg |\n", in.label,
                    surface.numVertices(), word.c_str(), row.cpu, row.peakKb / 1024.0, row.status,
                    row.turned, row.energyRatio, row.distortion);
      });
    }
    std::remove(in.path.c_str());
  }
  std::remove((dir + "/out.m").c_str());
  rmdir(folder);
  return 0;
}

// The map a command wrote, with or without "conformal" items.
std::vector<Point> readAnyMap(const std::string& path) {
  std::vector<Point> map = readMap(path, true);
  return map.empty() ? readMap(path, false) : map;
}

void printRow(const char* label, Solid& surface, const char* word, const Row& row) {
  std::printf("| %s | %d | %s | %.1f | %.0f | %d | %ld | %.4f | %.2f deg |\n", label,
              surface.numFaces(), word, row.cpu, row.peakKb / 1024.0, row.status, row.turned,
              row.energyRatio, row.distortion);
}

int pair(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s pair surface.m map.m [label]\n", argv[0]);
    return 1;
  }
  Solid surface;
  if (!surface.read(argv[2], false, 0, 0)) return 1;
  const std::vector<Point> map = readAnyMap(argv[3]);
  Row row;
  if (map.size() != static_cast<std::size_t>(surface.numVertices())) {
    std::fprintf(stderr, "%s: not a map of %s\n", argv[3], argv[2]);
    return 1;
  }
  measure(surface, map, row);
  row.status = 0;
  printRow(argc > 4 ? argv[4] : argv[2], surface, "-", row);
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s run path/to/gyrant surface.m label word [arguments...]\n",
                 argv[0]);
    return 1;
  }
  char folder[] = "/tmp/bench_spheremap_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string out = std::string(folder) + "/out.m";
  std::vector<std::string> args = {argv[5], argv[3], out};
  for (int i = 6; i < argc; ++i) args.push_back(argv[i]);
  Row row = runMeasured(argv[2], args);
  Solid surface;
  surface.read(argv[3], false, 0, 0);
  // A refused map writes nothing.
  const std::vector<Point> map = row.status == 0 ? readAnyMap(out) : std::vector<Point>();
  if (map.size() == static_cast<std::size_t>(surface.numVertices())) measure(surface, map, row);
  std::string word = argv[5];
  for (int i = 6; i < argc; ++i) word += std::string(" ") + argv[i];
  printRow(argv[4], surface, word.c_str(), row);
  std::remove(out.c_str());
  rmdir(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "table") return table(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "pair") return pair(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "run") return run(argc, argv);
  const int level = argc > 1 ? std::atoi(argv[1]) : 7;
  const std::string which = argc > 2 ? argv[2] : "both";
  auto surface = bumpySphere(level);
  std::fprintf(stderr, "bumpy sphere: %d vertices, %d faces\n", surface->numVertices(),
               surface->numFaces());
  if (which == "mesh") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: %s level mesh out.m\n", argv[0]);
      return 1;
    }
    surface->write(argv[3]);
    return 0;
  }

  if (which == "both" || which == "progressive") {
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    SphereMap map(surface.get());
    Solid* sphere = map.Process();
    const double cpu = cpuSeconds() - c0;
    auto t1 = std::chrono::steady_clock::now();
    const Quality q = quality(*surface, [&](int id) { return sphere->idVertex(id)->point; });
    std::fprintf(
        stderr,
        "progressive map (-spheremap): %.2f s (%.2f s processor), %d flipped faces, angle distortion %.4f, %s\n",
        seconds(t0, t1), cpu, q.flipped, q.distortion,
        map.failure().empty() ? "ok" : map.failure().c_str());
  }
  if (which == "both" || which == "conformal") {
    auto mesh = bumpySphere(level);
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    bool ok = false;
    {
      CM_CG0 map(mesh.get());
      ok = map.general_process(1e-7);
    }
    const double cpu = cpuSeconds() - c0;
    auto t1 = std::chrono::steady_clock::now();
    const Quality q = quality(*surface, [&](int id) {
      Point c;
      const std::string value = Trait::getTraitValue(mesh->idVertex(id)->string, "conformal");
      std::sscanf(value.c_str(), "%lf %lf %lf", &c.x, &c.y, &c.z);
      return c;
    });
    std::fprintf(
        stderr,
        "conformal map (-cgconformal): %.2f s (%.2f s processor), %d flipped faces, angle distortion %.4f, %s\n",
        seconds(t0, t1), cpu, q.flipped, q.distortion, ok ? "ok" : "failed");
  }
  return 0;
}
