// Reading the foreign mesh formats at the sizes users run: a closed torus of
// 300,000 faces (150,000 vertices) written as BYU, OFF, ASCII PLY, OBJ (with
// texture coordinates and normals) and .m, each read back; the non-manifold
// face filter alone on the same face list; and writing BYU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TorusGrid.h"
#include "mesh/Solid.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

// Times mesh readers, the face filter and the BYU writer on one torus. The grid constants fix its
// size, and text builders turn it into file contents. A shared fixture, made on first use, holds
// the built mesh, its BYU text in memory and the other formats as scratch files. The read
// benchmarks pass a small callback to a common timing loop, which checks the face count and
// destroys each mesh off the clock.
constexpr int kRings = 500;
constexpr int kSegments = 300;
constexpr int kVertices = kRings * kSegments;
// Two triangles per grid cell: 500 * 300 = 150,000 vertices give 300,000 faces. The read
// benchmarks compare their result with this number.
constexpr int kFaces = 2 * kVertices;

const TorusGrid kTorus{kRings, kSegments};

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Appends one printf-formatted line to s.
__attribute__((format(printf, 2, 3))) void appendf(std::string& s, const char* format, ...) {
  // Longer output would be cut off by vsnprintf. The longest face line, nine six-digit indices in
  // OBJ, takes 65 characters.
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  s += line;
}

// Vertex lines with `format` (x, y, z), then "3 a b c" faces, 0-based.
std::string indexedText(std::string s, const char* format) {
  kTorus.eachPoint([&](int, int, const Point& p) { appendf(s, format, p.x, p.y, p.z); });
  // The grid's vertex ids start at 1, so the triangle 1 2 3 would be written as 0 1 2.
  kTorus.eachTriangle(
      [&](const int* f) { appendf(s, "3 %d %d %d\n", f[0] - 1, f[1] - 1, f[2] - 1); });
  return s;
}

std::string offText() {
  return indexedText("OFF\n" + std::to_string(kVertices) + " " + std::to_string(kFaces) + " 0\n",
                     "%.7g %.7g %.7g\n");
}

// The header declares six float properties per vertex, so the line format must supply six numbers;
// the normal is a constant 0 0 1. Change the two together.
std::string plyText() {
  return indexedText("ply\nformat ascii 1.0\nelement vertex " + std::to_string(kVertices) +
                         "\nproperty float x\nproperty float y\nproperty float z\n"
                         "property float nx\nproperty float ny\nproperty float nz\n"
                         "element face " +
                         std::to_string(kFaces) +
                         "\nproperty list uchar int vertex_indices\nend_header\n",
                     "%.7g %.7g %.7g 0 0 1\n");
}

// OBJ indices start at 1, so the grid's ids are used unchanged. Each vertex gets one vt and one vn
// in the same order, which lets a single id serve for all three indices of a corner.
std::string objText() {
  std::string s = "# torus\n";
  kTorus.eachPoint(
      [&](int, int, const Point& p) { appendf(s, "v %.7g %.7g %.7g\n", p.x, p.y, p.z); });
  kTorus.eachPoint([&](int i, int j, const Point&) {
    appendf(s, "vt %.7g %.7g\nvn 0 0 1\n", double(i) / kRings, double(j) / kSegments);
  });
  kTorus.eachTriangle([&](const int* f) {
    appendf(s, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", f[0], f[0], f[0], f[1], f[1], f[1], f[2], f[2],
            f[2]);
  });
  return s;
}

// The files, made once for all benchmarks of the run.
struct Fixture {
  // The process id keeps the files of simultaneous runs apart.
  std::string stem = "/tmp/gyrant_bench_mesh_formats_" + std::to_string(getpid());
  Solid mesh;
  std::string byu;
  // The mesh must be built before anything is written, since both the BYU text and the .m file
  // come from it.
  Fixture() {
    kTorus.build(mesh);
    std::ostringstream out;
    mesh.writeBYU(out);
    byu = out.str();
    writeText(stem + ".off", offText());
    writeText(stem + ".ply", plyText());
    writeText(stem + ".obj", objText());
    mesh.write((stem + ".m").c_str());
  }
  // Runs at normal program exit, because the only instance is a static; a killed run leaves its
  // files behind.
  ~Fixture() {
    for (const char* ext : {".off", ".ply", ".obj", ".m"}) std::remove((stem + ext).c_str());
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void setRate(benchmark::State& state) {
  // The library multiplies this per-iteration count by the iterations and divides by the time.
  state.counters["faces/s"] =
      benchmark::Counter(kFaces, benchmark::Counter::kIsIterationInvariantRate);
}

// Readers print a few progress lines; they go to /dev/null while timing.
struct QuietStdout {
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(fileno(stdout));
    if (!std::freopen("/dev/null", "w", stdout)) saved = -1;
  }
  // Flushes before restoring, so buffered progress lines still go to /dev/null.
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved >= 0) {
      dup2(saved, fileno(stdout));
      close(saved);
    }
  }
  int saved = -1;
};

template <class Read>
void timeRead(benchmark::State& state, Read read) {
  // Makes the files before the clock starts; otherwise the first read benchmark would pay for
  // building and writing them.
  fixture();
  QuietStdout quiet;
  for (auto _ : state) {
    // Held on the heap so that reset() can destroy it while timing is paused.
    auto mesh = std::make_unique<Solid>();
    if (!read(*mesh) || mesh->numFaces() != kFaces) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(mesh->numEdges());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  setRate(state);
}

void BM_ReadBYU(benchmark::State& state) {
  timeRead(state, [](Solid& m) {
    // The stream copies the text on every pass, and that copy is inside the timed part.
    std::istringstream in(fixture().byu);
    return m.readBYU(in);
  });
}
BENCHMARK(BM_ReadBYU)->Unit(benchmark::kMillisecond);

void BM_ReadOFF(benchmark::State& state) {
  timeRead(state, [](Solid& m) { return m.read((fixture().stem + ".off").c_str()); });
}
BENCHMARK(BM_ReadOFF)->Unit(benchmark::kMillisecond);

void BM_ReadPLY(benchmark::State& state) {
  timeRead(state, [](Solid& m) { return m.read((fixture().stem + ".ply").c_str()); });
}
BENCHMARK(BM_ReadPLY)->Unit(benchmark::kMillisecond);

void BM_ReadOBJ(benchmark::State& state) {
  timeRead(state, [](Solid& m) { return m.read((fixture().stem + ".obj").c_str()); });
}
BENCHMARK(BM_ReadOBJ)->Unit(benchmark::kMillisecond);

void BM_ReadFilteredM(benchmark::State& state) {
  timeRead(state, [](Solid& m) { return m.read_NM((fixture().stem + ".m").c_str(), nullptr, 0); });
}
BENCHMARK(BM_ReadFilteredM)->Unit(benchmark::kMillisecond);

void BM_FilterOnly(benchmark::State& state) {
  std::vector<Point> positions, triples;
  kTorus.eachPoint([&](int, int, const Point& p) { positions.push_back(p); });
  // Vertex ids travel as point coordinates; whole numbers up to 150,000 are exact in floating
  // point.
  kTorus.eachTriangle([&](const int* f) { triples.emplace_back(f[0], f[1], f[2]); });
  // A plain array, because std::vector<bool> packs its bits and cannot supply a bool pointer.
  std::unique_ptr<bool[]> keep(new bool[kFaces]);
  for (auto _ : state) {
    Solid::label_non_manifold_faces(positions.data(), triples.data(), keep.get(), kVertices,
                                    kFaces);
    benchmark::DoNotOptimize(keep[0]);
  }
  setRate(state);
}
BENCHMARK(BM_FilterOnly)->Unit(benchmark::kMillisecond);

void BM_WriteBYU(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // A fresh stream per pass keeps the output from growing across iterations.
    std::ostringstream out;
    f.mesh.writeBYU(out);
    benchmark::DoNotOptimize(out.tellp());
  }
  setRate(state);
}
BENCHMARK(BM_WriteBYU)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
