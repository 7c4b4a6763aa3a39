// Times every word whose count is checked against a day's estimate before
// the work starts (core/TimeBudget.h), on inputs at two sizes, and prints
// the estimate beside what the run took: the whole run at the larger count
// (reading and writing included), and one count's share (the difference of
// two runs over the difference of their counts). The estimate must err
// short, so every ratio estimate / measured must stay below 1, here and on
// faster machines: the per-element costs are set at a third of the least
// measured.
//
// (The two-stage medial curves' step counts are limits of runs that end on
// their own, not estimated: curves/MedialCurveRuns.h.)
//
// The times are the runs' processor time (user + system, of the gyrant
// process), the least of `repeats` runs, so that a busy machine tells
// little more than an idle one.
//
// Usage: bench_estimates GYRANT [work-dir] [repeats]   (bench/run_estimates.sh)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/DenseArrays.h"
#include "curves/CurveReg.h"
#include "curves/MedialCurveRuns.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "meshproc/Subdivision.h"
#include "spheremap/BrumeRoutines.h"
#include "volume/FileIO_3D.h"
#include "volume/Grid3D.h"
#include "volume/sdflow.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

// Set by main before the first case is built. The child changes into the work folder before execv,
// which does no PATH search, so a relative gyrant path is looked up from that folder.
std::string gyrant;
std::string work;
int repeats = 2;

// The cost and outcome of one gyrant process. The status is its exit code, 127 also when the child
// could not enter the work folder or start the program, and -1 when it did not exit normally, for
// example when a signal ended it.
struct Run {
  double seconds;  // processor time
  int status;
};

// gyrant with `args` in the work folder, its output to /dev/null.
Run runOnce(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves by _exit, not exit, so that it does not flush its copy of this process's
    // stdio buffers and print table rows a second time.
    if (chdir(work.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // execv wants an array of writable char pointers closed by a null pointer. The pointers refer
    // to strings owned by gyrant and args, which stay alive until the program is replaced.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(gyrant.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(gyrant.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // wait4 fills in the usage of this one child, where RUSAGE_CHILDREN would add up all the runs so
  // far. User 1 s 500,000 us and system 0 s 250,000 us give 1.75 s.
  rusage used{};
  wait4(pid, &status, 0, &used);
  const double seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                         1e-6 * static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
  return {seconds, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Keeps the run with the least processor time, together with that run's own status. With repeats
// at 1 the loop is skipped and the single run is returned.
Run runLeast(const std::vector<std::string>& args) {
  Run best = runOnce(args);
  for (int k = 1; k < repeats; ++k) {
    const Run r = runOnce(args);
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

// Paths for this process, which stays in its own directory. The command lines carry bare names
// instead, because the child runs inside the work folder.
std::string in(const std::string& name) { return work + "/" + name; }

// ---- Inputs ----

// The closed regular sphere of bandwidth bw, each point p moved to move(p).
void writeGrid(const std::string& name, int bw, const std::function<Point(Point)>& move) {
  // The move changes positions only. Vertex count and connectivity depend on bw alone, so the
  // shapes made from one bandwidth all have the same counts.
  Solid sphere;
  sphere.generate_regular_sphere(bw, 0, 0);
  sphere.close_std_shape(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(sphere.vertices); !it.end(); ++it)
    it.value()->point = move(it.value()->point);
  sphere.write(in(name).c_str());
}

Point same(Point p) { return p; }

// Held as doubles because they go straight into products with costs in seconds.
struct MeshCounts {
  double vertices, edges, faces;
};

MeshCounts countsOf(const std::string& name) {
  Solid mesh;
  // The estimates are computed from these counts, so a mesh that cannot be read back ends the
  // whole program.
  if (!mesh.read(in(name).c_str())) std::exit(1);
  return {static_cast<double>(mesh.numVertices()), static_cast<double>(mesh.numEdges()),
          static_cast<double>(mesh.numFaces())};
}

// Bare values in the machine's byte order, with no header or count in front; a reader has to know
// the length from elsewhere.
void writeFloats(const std::string& name, const std::vector<float>& values) {
  std::ofstream out(in(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

// A repeatable signal: 0.01 radians per sample makes one period about 628 samples long.
std::vector<float> wave(std::size_t n, double phase) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(std::sin(0.01 * i + phase));
  return v;
}

// A curve file of one level per contour list.
void writeCurves(const std::string& name, const std::vector<std::vector<Point>>& levels) {
  std::FILE* f = std::fopen(in(name).c_str(), "w");
  std::fprintf(f,
               "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
               "<levels>\n%zu\n",
               levels.size());
  // Levels are numbered from 0, and each gives its point count ahead of its coordinates, so the
  // count must match the lines that follow.
  for (std::size_t l = 0; l < levels.size(); ++l) {
    std::fprintf(f, "<level number=>\n%zu\n<point_num=>\n%zu\n<contour_data=>\n", l,
                 levels[l].size());
    for (const Point& p : levels[l]) std::fprintf(f, "%.6f %.6f %.6f\n", p.x, p.y, p.z);
    std::fprintf(f, "<end of level>\n");
  }
  std::fprintf(f, "<end>\n");
  std::fclose(f);
}

// Needs n of at least 2, as n - 1 divides; t then runs from 0 to 1 with both ends included. The
// sine makes about 48 waves over the line, roughly 84 points per wave at n = 4,000.
std::vector<Point> wigglyLine(int n) {
  std::vector<Point> c;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1);
    c.emplace_back(t, 0.01 * std::sin(300.0 * t), 0.01 * std::cos(170.0 * t));
  }
  return c;
}

// An ellipse with half-axes 1 and 0.8 at height z. The last point stops one step short of the
// first, so the starting point is not repeated.
std::vector<Point> circle(int n, double z) {
  std::vector<Point> c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    c.emplace_back(std::cos(a), 0.8 * std::sin(a), z);
  }
  return c;
}

// Runs `write` with standard output closed (the image writer reports what
// it writes there), so that the table stays readable.
void quietly(const std::function<void()>& write) {
  // The flush here sends text already buffered to the real output, and the one after write() sends
  // the writer's text to /dev/null. Without them lines would end up on the wrong side of the
  // switch.
  std::fflush(stdout);
  const int kept = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  write();
  std::fflush(stdout);
  dup2(kept, 1);
  close(null);
  close(kept);
}

// A cube of n voxels a side with values from 50 to 150. The phase shifts the pattern along the
// first axis, so images written with different phases differ.
void writeImage(const std::string& name, long n, double phase) {
  Tessary::floatArray3D volume(n, n, n);
  for (long i = 0; i < n; ++i)
    for (long j = 0; j < n; ++j)
      for (long k = 0; k < n; ++k)
        volume(i, j, k) = static_cast<float>(100.0 + 50.0 * std::sin(0.4 * i + phase) *
                                                         std::cos(0.3 * j) * std::sin(0.5 * k));
  Tessary::Grid3D grid;
  grid.m = grid.n = grid.p = n;
  grid.dx = grid.dy = grid.dz = 1.0f;
  // The header's name replaces the last three characters, so the name must end in a three-letter
  // extension: t1.img gets t1.hdr.
  const std::string path = in(name);
  quietly([&] {
    Tessary::FileIO_3D::write_bin_double(volume, path, path.substr(0, path.size() - 3) + "hdr",
                                         &grid);
  });
}

// ---- The words ----

// A line with "N" where the count stands, the seconds the word's estimate
// gives each count on these inputs (the formula its handler uses), and two
// counts to run it at.
struct Case {
  // The size is only a label for the table; nothing is computed from it.
  std::string word, size;
  std::vector<std::string> line;
  double secondsEach;
  // low must be less than high, because report divides by their difference.
  long low, high;
};

// Only an argument that is exactly N is replaced, so an N inside a word or file name stays. The
// line is taken by value, which leaves the case's own copy ready for the next count.
std::vector<std::string> withCount(std::vector<std::string> line, long count) {
  for (std::string& w : line)
    if (w == "N") w = std::to_string(count);
  return line;
}

// Commas go in from the right, so an insertion does not move the places still to come: 1234567
// becomes 1234,567 and then 1,234,567. The loop stops before position 0, so 567 gets no leading
// comma.
std::string grouped(double n) {
  std::string digits = std::to_string(static_cast<long long>(std::llround(n)));
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

// Scalar passes on the subdivided mesh (V + E vertices).
double scalarPass(const MeshCounts& m) {
  return (m.vertices + m.edges) * Tessary::kScalarPassSecondsPerVertex;
}

std::vector<Case> meshSmoothingCases() {
  std::vector<Case> cases;
  // The two poles of the unit sphere. reparamCases names this file too without writing it, so this
  // function has to run first.
  writeCurves("ends.ucf", {{Point(0, 0, -1), Point(0, 0, 1)}});
  for (const int bw : {32, 128}) {
    const std::string mesh = "g" + std::to_string(bw) + ".m";
    writeGrid(mesh, bw, same);
    const MeshCounts m = countsOf(mesh);
    const std::string raw = "g" + std::to_string(bw) + ".raw";
    writeFloats(raw, wave(static_cast<std::size_t>(m.vertices), 0.0));
    const std::string size =
        "grid bw " + std::to_string(bw) + ", V + E " + grouped(m.vertices + m.edges);
    // The counts fall as the mesh grows, to keep the total work alike: 4,098 vertices times 20,000
    // steps is about 82 million, and 65,538 times 1,200 about 79 million.
    const long high = bw == 32 ? 20000 : 1200;
    cases.push_back({"-laplacian_smooth_attribute",
                     size,
                     {"-laplacian_smooth_attribute", mesh, raw, "o.raw", "N"},
                     scalarPass(m),
                     high / 10,
                     high});
    cases.push_back({"-laplacian_smooth_attribute_anchors",
                     size,
                     {"-laplacian_smooth_attribute_anchors", mesh, raw, "ends.ucf", "o.raw", "N"},
                     scalarPass(m),
                     high / 10,
                     high});
  }
  for (const int bw : {8, 32}) {
    const std::string mesh = "g" + std::to_string(bw) + ".m";
    // The bandwidth 32 grid was already written by the loop above; only the small one is new.
    if (bw == 8) writeGrid(mesh, bw, same);
    const MeshCounts m = countsOf(mesh);
    cases.push_back({"-subdivision",
                     "grid bw " + std::to_string(bw) + ", V + E " + grouped(m.vertices + m.edges),
                     {"-subdivision", mesh, "o.m", "N"},
                     (m.vertices + m.edges) * Tessary::kPositionPassSecondsPerVertex,
                     bw == 8 ? 2000 : 100,
                     bw == 8 ? 20000 : 1000});
  }
  return cases;
}

std::vector<Case> nmiCases() {
  std::vector<Case> cases;
  writeImage("t1.img", 48, 0.0);
  writeImage("t2.img", 48, 0.3);
  writeImage("p1.img", 48, 0.1);
  writeImage("p2.img", 48, 0.5);
  for (const int bw : {16, 64}) {
    const std::string mesh = "n" + std::to_string(bw) + ".m";
    // Scales the unit sphere to radius 15 and centres it in the 48-voxel images, so its
    // coordinates run from 9 to 39, well inside them.
    writeGrid(mesh, bw, [](Point p) { return p * 15.0 + Point(24, 24, 24); });
    const MeshCounts m = countsOf(mesh);
    // One mesh file fills all four mesh arguments. The estimate is twice a scalar pass, one for
    // each of the 2 subjects.
    for (const char* word : {"-average_NMIweight", "-average_NMIweight2"})
      cases.push_back({word,
                       "2 subjects on grid bw " + std::to_string(bw) + ", V + E " +
                           grouped(m.vertices + m.edges),
                       {word, "t1.img", "t2.img", "p1.img", "p2.img", mesh, mesh, mesh, mesh, "o.m",
                        "-steps", "N"},
                       2.0 * scalarPass(m),
                       bw == 16 ? 2000 : 200,
                       bw == 16 ? 20000 : 2000});
  }
  return cases;
}

std::vector<Case> flowCases() {
  std::vector<Case> cases;
  // An ellipsoid with half-axes 12, 10 and 9, against templates of radius 10. It keeps bandwidth
  // 32 for both cases, so only the template's vertex count changes between them.
  writeGrid("target.m", 32, [](Point p) { return Point(12.0 * p.x, 10.0 * p.y, 9.0 * p.z); });
  for (const int bw : {16, 64}) {
    const std::string mesh = "t" + std::to_string(bw) + ".m";
    writeGrid(mesh, bw, [](Point p) { return p * 10.0; });
    const MeshCounts m = countsOf(mesh);
    cases.push_back(
        {"-signed_distance_flow",
         "template grid bw " + std::to_string(bw) + ", " + grouped(m.vertices) + " vertices",
         {"-signed_distance_flow", "target.m", mesh, "1", "N", "0.1", "0.1", "0.1", "o.m"},
         m.vertices * Tessary::SDflow::kStepSecondsPerVertex,
         bw == 16 ? 100 : 10,
         bw == 16 ? 1000 : 100});
  }
  return cases;
}

std::vector<Case> reparamCases() {
  std::vector<Case> cases;
  for (const int bw : {16, 64}) {
    const std::string mesh = "r" + std::to_string(bw) + ".m";
    writeGrid(mesh, bw, [](Point p) { return Point(p.x, p.y, 3.0 * p.z); });
    const MeshCounts m = countsOf(mesh);
    const std::string b = std::to_string(bw);
    // The count here goes to -smoothing_steps, and the estimate is a scalar pass over V + E. The
    // two words below put it in -optimize_phi_iterations instead and are priced per grid sample: 4
    // * 16 * 16 = 1,024 at bandwidth 16 and 16,384 at 64.
    cases.push_back(
        {"-curve_reparam",
         "tube grid bw " + b + ", V + E " + grouped(m.vertices + m.edges) + " (-smoothing_steps)",
         {"-curve_reparam", b, mesh, "ends.ucf", "o.m", "t.raw", "-smoothing_steps", "N",
          "-do_not_optimize_phi"},
         scalarPass(m),
         bw == 16 ? 2000 : 200,
         bw == 16 ? 20000 : 2000});
    for (const char* word : {"-curve_reparam", "-curve_reparam_no_smth"})
      cases.push_back({word,
                       "grid bw " + b + " (-optimize_phi_iterations)",
                       {word, b, mesh, "ends.ucf", "o.m", "t.raw", "-optimize_phi_iterations", "N"},
                       4.0 * bw * bw * Tessary::CurveReparamSettings::kPhiIterationSecondsPerSample,
                       bw == 16 ? 2000 : 200,
                       bw == 16 ? 20000 : 2000});
  }
  return cases;
}

std::vector<Case> curveCases() {
  std::vector<Case> cases;
  // Ten times the points get a tenth of the steps, so both larger runs come to 4e9 point steps.
  for (const int n : {4000, 40000}) {
    const std::string name = "c" + std::to_string(n) + ".ucf";
    writeCurves(name, {wigglyLine(n)});
    for (const char* word : {"-smooth_ucf", "-smooth_ucf2"})
      cases.push_back({word,
                       grouped(n) + " points",
                       {word, name, "0.5", "N", "o.ucf"},
                       n * Tessary::ucfmesh::kSmoothingStepSecondsPerPoint,
                       n == 4000 ? 100000 : 10000,
                       n == 4000 ? 1000000 : 100000});
  }
  for (const int n : {200, 2000}) {
    const std::string name = "l" + std::to_string(n) + ".ucf";
    writeCurves(name, {circle(n, 0.0), circle(n, 1.0)});
    // Nine contours between the two, of three times the larger's points.
    const double points = 9.0 * 3.0 * n;
    // The estimate is based on 5,400 points for rings of 200 and 54,000 for rings of 2,000, again
    // with a tenth of the steps for the larger input.
    cases.push_back({"-ucf_interp_levels",
                     "2 rings of " + grouped(n) + " points, ratio 10",
                     {"-ucf_interp_levels", name, "10", "N", "o.ucf"},
                     points * Tessary::ucfmesh::kSmoothingStepSecondsPerPoint,
                     n == 200 ? 20000 : 2000,
                     n == 200 ? 200000 : 20000});
  }
  for (const int p : {200, 2000}) {
    std::vector<std::string> files, outputs;
    // The slow wave is shifted by 0.2 radians from one function to the next while the fast one
    // stays put, so the four are similar but not equal.
    for (int k = 0; k < 4; ++k) {
      const std::string name = "f" + std::to_string(p) + "_" + std::to_string(k) + ".raw";
      std::vector<float> f(static_cast<std::size_t>(p));
      for (int i = 0; i < p; ++i)
        f[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(6.0 * i / p + 0.2 * k) + 0.3 * std::sin(17.0 * i / p));
      writeFloats(name, f);
      files.push_back(name);
      outputs.push_back("m" + std::to_string(k) + ".raw");
    }
    // The list names the same four files, one per line and without a folder, as they are opened
    // from the work folder. Both words thus get the same data and share one estimate.
    const std::string list = "f" + std::to_string(p) + ".txt";
    std::ofstream(in(list)) << files[0] << "\n"
                            << files[1] << "\n"
                            << files[2] << "\n"
                            << files[3] << "\n";
    std::vector<std::string> line = {"-curve_reg", "N", "0.1", "0.1"};
    line.insert(line.end(), files.begin(), files.end());
    line.insert(line.end(), outputs.begin(), outputs.end());
    std::vector<std::string> listed = {"-curve_reg_list", "N", "0.1", "0.1", list};
    listed.insert(listed.end(), outputs.begin(), outputs.end());
    // Counts the samples of all four functions together: 800 for p = 200 and 8,000 for p = 2,000.
    const double each = static_cast<double>(p) * 4 * Tessary::CurveReg::kStepSecondsPerSample;
    const long high = p == 200 ? 200000 : 20000;
    cases.push_back(
        {"-curve_reg", "4 functions of " + grouped(p) + " samples", line, each, high / 10, high});
    cases.push_back({"-curve_reg_list", "4 functions of " + grouped(p) + " samples", listed, each,
                     high / 10, high});
  }
  return cases;
}

std::vector<Case> demonsCases() {
  std::vector<Case> cases;
  for (const int bw : {16, 64}) {
    Solid grid;
    grid.generate_regular_sphere(bw, 0, 0);
    grid.close_std_shape(bw, 0, 0);
    std::vector<float> target, templ;
    // Both maps take their values in the same walk over the vertices, so entry i of each belongs
    // to the same vertex. The template is the target's function turned by 0.2 radians about z,
    // which leaves a real difference to register.
    for (AVL::TreeIterator<Tessary::Vertex> it(grid.vertices); !it.end(); ++it) {
      const Point p = it.value()->point;
      target.push_back(static_cast<float>(p.z + 0.5 * p.x));
      templ.push_back(static_cast<float>(p.z + 0.5 * (p.x * std::cos(0.2) + p.y * std::sin(0.2))));
    }
    const std::string b = std::to_string(bw);
    writeFloats("tar" + b + ".raw", target);
    writeFloats("tmp" + b + ".raw", templ);
    // The vertices of the closed sphere, 4 * bw * bw plus 2: 1,026 at bandwidth 16 and 16,386 at
    // 64.
    const double n = 4.0 * bw * bw + 2;
    for (const char* word : {"-Demons_spatial", "-Demons_spatial_verb", "-Demons_spatial2"})
      cases.push_back({word,
                       "grid bw " + b + ", " + grouped(n) + " points",
                       {word, b, "1", "tar" + b + ".raw", "tmp" + b + ".raw", "0.002", "1", "-1",
                        "w.m", "f.m", "-demon_iters", "N"},
                       n * Tessary::BrumeRoutines::kSmoothPassSecondsPerSample,
                       bw == 16 ? 2000 : 200,
                       bw == 16 ? 20000 : 2000});
  }
  return cases;
}

void report(const Case& c) {
  const Run low = runLeast(withCount(c.line, c.low));
  const Run high = runLeast(withCount(c.line, c.high));
  const double estimate = c.high * c.secondsEach;
  // The difference cancels what both runs spend on start-up, reading and writing. If 2,000 steps
  // take 0.5 s and 20,000 take 3.2 s, one step costs 2.7 / 18,000 = 0.00015 s. The first printed
  // ratio compares whole runs and the last compares single counts.
  const double each = (high.seconds - low.seconds) / static_cast<double>(c.high - c.low);
  std::printf("%-36s %-48s %9ld %10.3f %10.3f %6.2f %11.3g %11.3g %6.2f%s\n", c.word.c_str(),
              c.size.c_str(), c.high, estimate, high.seconds, estimate / high.seconds,
              c.secondsEach, each, c.secondsEach / each,
              high.status != 0 || low.status != 0 ? "  (status not 0)" : "");
  // Shows each row as soon as its runs end, since a whole table can take long.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_estimates GYRANT [work-dir] [repeats]\n");
    return 1;
  }
  gyrant = argv[1];
  // mkdtemp replaces the X characters in place and returns this same buffer, so it has to be a
  // writable array. A work folder given as an argument is used as it is and not created here.
  char made[] = "/tmp/estimatesXXXXXX";
  work = argc > 2 ? argv[2] : mkdtemp(made);
  // atoi gives 0 for text that is not a number, which max raises to 1.
  if (argc > 3) repeats = std::max(1, std::atoi(argv[3]));
  std::printf("%-36s %-48s %9s %10s %10s %6s %11s %11s %6s\n", "word", "input", "count",
              "estimate s", "run s", "ratio", "est. each", "each", "ratio");
  // The order matters, since reparamCases relies on a file from meshSmoothingCases. Each call of
  // make writes all of its group's inputs and returns the full list before the first of its cases
  // is run, so preparing inputs never falls between two timed runs of a group.
  for (const auto& make :
       {meshSmoothingCases, nmiCases, flowCases, reparamCases, curveCases, demonsCases})
    for (const Case& c : make()) report(c);
  return 0;
}
