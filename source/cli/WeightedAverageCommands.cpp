#include "cli/WeightedAverageCommands.h"

// The NMI- and edge-weighted averages of corresponding meshes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/ColorMap.h"
#include "core/DenseArrays.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "meshproc/Subdivision.h"
#include "spheremap/BrumeRoutines.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"

namespace gyrant {

// ---- -average_NMIweight, -average_NMIweight2, -average_NMI_sp, -average_NMI_sp2 ----
namespace {

using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

// The positions of the result mesh's vertices in id order, each vertex then
// moved to the origin so that a weighted mean can be summed into it.
std::vector<Point> takePositions(Solid& result, std::size_t count) {
  std::vector<Point> start(count);
  std::size_t i = 0;
  for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
    start[i] = it.value()->point;
    it.value()->point = Point(0.0, 0.0, 0.0);
  }
  return start;
}

// Soft weights: each subject's weight at a vertex divided by the vertices'
// total; a vertex with no weight is named once and left at 0.
void divideByTotals(std::vector<std::vector<float>>& w, const std::vector<double>& totals) {
  for (std::size_t s = 0; s < w.size(); ++s) {
    std::vector<float>& ws = w[s];
    for (std::size_t i = 0; i < totals.size(); ++i) {
      if (totals[i] != 0.0)
        ws[i] = static_cast<float>(ws[i] / totals[i]);
      else if (s == 0)
        std::printf("total_weight[%i] = 0\n", static_cast<int>(i));
    }
  }
}

constexpr int kWeightSphereBandwidth = 128;

// A mesh of its own, read from argument i; it must number nV vertices, the
// count of the mesh that receives the average.
std::unique_ptr<Solid> readSubjectMesh(const Args& args, int i, int nV) {
  auto mesh = std::make_unique<Solid>();
  if (!mesh->read(args.str(i))) Tessary::endRun(1);
  if (mesh->numVertices() != nV)
    Tessary::failRun(1, stdout, "%s has %d vertices, not %d\n", args.str(i), mesh->numVertices(),
                     nV);
  return mesh;
}

Tessary::floatArray3D readImage(const char* name, Tessary::Grid3D& grid) {
  return Tessary::INIT_img3D::read_img(Tessary::header(name), name, &grid, false);
}

// The voxel index of coordinate x on an axis, clamped into 0 .. count - 1.
int voxelIndex(double x, float lo, float step, long count) {
  const int i = ::round_to_int(static_cast<float>((x - lo) / step));
  if (i < 0) return 0;
  if (i > count - 1) return static_cast<int>(count - 1);
  return i;
}

int runAverageNmiWeight(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  const bool sphereWord =
      commandIs(context, "-average_NMI_sp") || commandIs(context, "-average_NMI_sp2");
  // The sphere words have no count check of their own: one subject's four
  // files, the output and the sphere must be there before anything runs.
  if (sphereWord) args.require(7);
  std::printf("argc = %i\n", argc);
  const bool soft =
      commandIs(context, "-average_NMIweight2") || commandIs(context, "-average_NMI_sp2");

  double sigma = 0.03;
  int steps = 300;
  double threshold = 1e20;
  bool thresholdFromBest = false, singleBest = false;
  int extra = 0;
  // Options are looked for on every command line: an option word is never
  // taken for a file name.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(args.str(i), "-sigma") == 0) {
      sigma = args.real(++i);
      extra += 2;
    }
    if (std::strcmp(args.str(i), "-steps") == 0) {
      steps = args.integer(++i);
      extra += 2;
    }
    if (std::strcmp(args.str(i), "-threshold_from_best") == 0) {
      threshold = args.real(++i);
      thresholdFromBest = true;
      extra += 2;
    }
    if (std::strcmp(args.str(i), "-use_single_best") == 0) {
      singleBest = true;
      extra += 1;
    }
  }
  if (sphereWord) extra += 1;
  const int n = (argc - 3 - extra) / 4;
  if (n < 1)
    Tessary::failRun(1, stdout, "%s needs four files per subject, the output%s\n", args.str(1),
                     sphereWord ? " and the sphere" : "");

  Solid& sphere = context.mesh(3);
  Solid& grid = context.mesh(8);
  if (sphereWord) {
    std::puts("sphere used");
    context.readMesh(3, argc - 1);
    grid.generate_regular_sphere(kWeightSphereBandwidth, 0, 0);
    locateGridIn(kWeightSphereBandwidth, grid, sphere);
  } else {
    std::puts("NO sphere used");
  }

  std::printf("N = %i\n", n);
  const int outputIndex = argc - 1 - extra;
  Solid& result = context.readMesh(1, argc - 2 - extra);
  const int nV = result.numVertices();
  if (sphereWord && sphere.numVertices() != nV)
    Tessary::failRun(1, stdout, "%s has %d vertices, not %d\n", args.str(argc - 1),
                     sphere.numVertices(), nV);
  const std::size_t count = static_cast<std::size_t>(nV);
  std::vector<std::vector<float>> w(static_cast<std::size_t>(n), std::vector<float>(count, 0.0f));
  std::vector<double> totals(count, 0.0);
  std::vector<int> best(count, 0);
  std::vector<Point> bestPoint(count);
  std::puts("coumputing NMI weights");

  auto deformed = [&](int s) { return 3 * n + 2 + s; };
  for (int s = 0; s < n; ++s) {
    Tessary::Grid3D imageGrid;
    Tessary::floatArray3D target = readImage(args.str(2 + s), imageGrid);
    Tessary::floatArray3D templ = readImage(args.str(n + 2 + s), imageGrid);
    for (int a = 0; a < 3; ++a)
      if (target.extent[a] != templ.extent[a])
        Tessary::failRun(1, stdout, "%s and %s differ in size\n", args.str(2 + s),
                         args.str(n + 2 + s));
    std::printf("original mesh: %s\ndeformed mesh: %s\n", args.str(2 * n + 2 + s),
                args.str(deformed(s)));
    auto original = readSubjectMesh(args, 2 * n + 2 + s, nV);
    auto moved = readSubjectMesh(args, deformed(s), nV);
    std::printf("meshes %i read\n", s);
    std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(original->vertices); !it.end(); ++it, ++i) {
      const Point& p = it.value()->point;
      const int ix = voxelIndex(p.x, imageGrid.xMin, imageGrid.dx, imageGrid.m);
      const int iy = voxelIndex(p.y, imageGrid.yMin, imageGrid.dy, imageGrid.n);
      const int iz = voxelIndex(p.z, imageGrid.zMin, imageGrid.dz, imageGrid.p);
      const float e = static_cast<float>(Tessary::NMI(target, templ, imageGrid, ix, iy, iz, 4));
      ws[i] = e;
      totals[i] += e;
      const Vertex* partner =
          partnerVertex(*moved, *it.value(), args.str(2 * n + 2 + s), args.str(deformed(s)));
      if (s == 0) {
        best[i] = 0;
        bestPoint[i] = partner->point;
      } else if (e > w[static_cast<std::size_t>(best[i])][i]) {
        best[i] = s;
        bestPoint[i] = partner->point;
      }
    }
  }
  std::puts("done coumputing NMI weights");

  if (singleBest) {
    std::vector<int> wins(static_cast<std::size_t>(n), 0);
    for (int b : best) ++wins[static_cast<std::size_t>(b)];
    int chosen = 0;
    for (int s = 1; s < n; ++s)
      if (wins[static_cast<std::size_t>(s)] > wins[static_cast<std::size_t>(chosen)]) chosen = s;
    auto moved = readSubjectMesh(args, deformed(chosen), nV);
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i)
      bestPoint[i] = it.value()->point;
  }
  std::puts("done single best");

  if (thresholdFromBest) {
    std::fill(totals.begin(), totals.end(), 0.0);
    for (int s = 0; s < n; ++s) {
      auto moved = readSubjectMesh(args, deformed(s), nV);
      std::vector<float>& ws = w[static_cast<std::size_t>(s)];
      std::size_t i = 0;
      for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
        if ((it.value()->point - bestPoint[i]).norm() > threshold) ws[i] = 0.0f;
        totals[i] += ws[i];
      }
    }
  }

  if (soft) {
    divideByTotals(w, totals);
  }
  std::puts("done normalizing for average");
  if (!soft) {
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t top = 0;
      for (std::size_t s = 1; s < w.size(); ++s)
        if (w[s][i] > w[top][i]) top = s;
      const bool positive = w[top][i] > 0.0f;
      for (std::size_t s = 0; s < w.size(); ++s) w[s][i] = (positive && s == top) ? 1.0f : 0.0f;
    }
  }
  std::puts("done for vote");

  for (int s = 0; s < n; ++s) {
    auto moved = readSubjectMesh(args, deformed(s), nV);
    std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    if (sphereWord) {
      std::vector<double> smoothed = smoothOnGrid(ws, kWeightSphereBandwidth, grid, sphere, sigma);
      if (sigma > 0) {
        std::size_t i = 0;
        for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
          const Point& q =
              partnerVertex(sphere, *it.value(), args.str(deformed(s)), args.str(argc - 1))->point;
          ws[i] = static_cast<float>(Tessary::BrumeRoutines::sphere_interpolate(
              smoothed.data(), q.phi(), q.theta(), kWeightSphereBandwidth, true));
        }
      }
    } else {
      Tessary::Subdivision smoother;
      smoother.weight = 2.0f;
      smoother.fixed_vertex1 = -1;
      smoother.fixed_vertex2 = -1;
      smoother.scalar_passes = steps;
      smoother.Process_scalar(*moved, ws.data(), true);
    }
  }
  std::puts("done smoothing");

  // Weighted mean over the deformed inputs; a vertex whose weights sum to 0
  // has no mean and keeps its position.
  std::vector<Point> start = takePositions(result, count);
  std::fill(totals.begin(), totals.end(), 0.0);
  for (int s = 0; s < n; ++s) {
    auto moved = readSubjectMesh(args, deformed(s), nV);
    const std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(moved->vertices); !it.end(); ++it, ++i) {
      const float weight = ws[i];
      totals[i] += weight;
      Vertex* r =
          partnerVertex(result, *it.value(), args.str(deformed(s)), args.str(argc - 2 - extra));
      r->point += it.value()->point * static_cast<double>(weight);
    }
    writeRawFile(formatString("NMI%i.raw", s + 1).c_str(), ws);
  }
  std::puts("done setting verts");
  {
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
      Point& p = it.value()->point;
      p = totals[i] != 0.0 ? p / totals[i] : start[i];
    }
  }
  std::puts("done normalizing final verts");
  writeMesh(result, args.str(outputIndex));
  std::puts("done writing and returning");
  return 0;
}

// ---- -average_edge_weight, -average_edge_weight2 ----

// The gradient line integral of one normal line from p to q, 40 samples;
// a line that leaves the image's grid has nothing to say and gives 0 (the
// box is convex: both ends inside keep the whole line inside).
double normalLineWeight(const Tessary::floatArray3D& gradient, const Tessary::Grid3D& grid,
                        const Point& p, const Point& q) {
  for (const Point* end : {&p, &q}) {
    const float at[3] = {static_cast<float>(end->x), static_cast<float>(end->y),
                         static_cast<float>(end->z)};
    if (Tessary::INIT_img3D::interpolate_point(at, gradient, &grid, false, false) >
        Tessary::kOutsideTest)
      return 0.0;
  }
  Tessary::ucfmesh line;
  line.initialize_line(40, p, q);
  return line.line_integral(gradient, grid, 5.0, -2.0);
}

int runAverageEdgeWeight(CommandContext& context) {
  Args& args = context.args;
  const int argc = args.count();
  const bool soft = commandIs(context, "-average_edge_weight2");
  Tessary::Grid3D grid;
  Tessary::floatArray3D image = readImage(args.str(2), grid);
  Tessary::scale_intensity(image, grid, 255.0);
  const int n = argc - 4;
  std::printf("N = %i\n", n);
  Solid& result = context.readMesh(1, argc - 2);
  const int nV = result.numVertices();
  const std::size_t count = static_cast<std::size_t>(nV);
  std::vector<std::vector<float>> w(static_cast<std::size_t>(n), std::vector<float>(count, 0.0f));
  std::vector<double> totals(count, 0.0);
  const double step = 5.0 * std::max({grid.dx, grid.dy, grid.dz});
  Tessary::floatArray3D gradient = Tessary::grad_norm(image, grid);
  for (int s = 0; s < n; ++s) {
    auto mesh = readSubjectMesh(args, 3 + s, nV);
    mesh->UpdateNormals();
    std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i) {
      const Point& p = it.value()->point;
      const Point& normal = it.value()->normal;
      const double e = normalLineWeight(gradient, grid, p, p + normal * step) +
                       normalLineWeight(gradient, grid, p, p - normal * step);
      ws[i] = static_cast<float>(e);
      totals[i] += e;
    }
  }
  if (soft) {
    divideByTotals(w, totals);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t top = 0;
      for (std::size_t s = 1; s < w.size(); ++s)
        if (w[s][i] > w[top][i]) top = s;
      const bool positive = w[top][i] > 0.0f;
      for (std::size_t s = 0; s < w.size(); ++s) w[s][i] = (positive && s == top) ? 1.0f : 0.0f;
    }
  }

  // Weighted mean; a vertex whose weights sum to 0 has no mean and keeps the
  // position it has in the result mesh.
  std::vector<Point> start = takePositions(result, count);
  std::fill(totals.begin(), totals.end(), 0.0);
  for (int s = 0; s < n; ++s) {
    auto mesh = readSubjectMesh(args, 3 + s, nV);
    std::vector<float>& ws = w[static_cast<std::size_t>(s)];
    Tessary::Subdivision smoother;
    smoother.weight = 2.0f;
    smoother.fixed_vertex1 = -1;
    smoother.fixed_vertex2 = -1;
    smoother.scalar_passes = 300;
    smoother.Process_scalar(*mesh, ws.data(), true);
    std::size_t i = 0;
    int c = 1;
    for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it, ++i, ++c) {
      const float weight = ws[i];
      totals[i] += weight;
      Vertex* r = partnerVertex(result, *it.value(), args.str(3 + s), args.str(argc - 2));
      r->point += it.value()->point * static_cast<double>(weight);
      if (c % 100 == 0)
        std::printf("vertex %i, subj %i, Edge_wt = %lf\n", c, s + 1, static_cast<double>(weight));
    }
    writeRawFile(formatString("Edge_wt%i.raw", s + 2).c_str(), ws);
  }
  {
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(result.vertices); !it.end(); ++it, ++i) {
      Point& p = it.value()->point;
      p = totals[i] != 0.0 ? p / totals[i] : start[i];
    }
  }
  writeMesh(result, args.str(argc - 1));
  return 0;
}

}  // namespace

GroupWords weightedAverageWords() {
  // Usage texts shared by the words of a family.
  const UsageText averageEdgeWeightUsage = {
      fmt("usage: %s -average_edge_weight/-'-'2 [target image].img [input 1].m ... [input N].m "
          "[output].m\n"),
      line("\n-average_edge_weight -- smooth voting"),
      line("-average_edge_weight2 -- soft averaging")};

  const UsageText averageNmiWeightUsage = {
      fmt("argc = %i\n"),
      fmt("usage: %s -average_NMIweight(2)/-average_NMI_sp(2) [def target image 1].img ... "
          "[def target image N].img\n"),
      line("[template 1].img ... [template N].img [input 1].m ... [input N].m"),
      line("[deformed input 1].m ... [deformed input N].m [weighted average].m (sphere.m) "
           "(options)"),
      line("\n-average_NMIweight -- smooth voting"),
      line("-average_NMIweight2 -- soft averaging"),
      line("-average_NMI_sp(2) -- use spherical smoothing"),
      line("\noptions:\n -sigma (float) -- spherical smoothing\n -steps (int) -- laplacian "
           "smoothing "
           "steps"),
      line(" -threshold_from_best (float) -- zero out templates that are too far from the best"),
      line(" -use_single_best -- the best set of points comes from a single template "
           "(option -threshold_from_best)")};

  // What the words of a family without a usage text read.
  const char* const nmiSphereReads =
      "def_target_image_1 ... def_target_image_n template_1 ... template_n "
      "input_1 ... input_n deformed_input_1 ... deformed_input_n weighted_average "
      "[-sigma sigma] [-steps steps] [-threshold_from_best threshold] [-use_single_best] "
      "sphere_mesh";

  // What the words of a family read.
  const std::vector<Param> edgeWeightArgs = {input("target image"), list(input("input mesh"), 2),
                                             output("output mesh")};
  const std::vector<OptionDecl> nmiOptions = {
      option("-sigma", {real("sigma")}), option("-steps", {integer("steps")}),
      option("-threshold_from_best", {real("threshold")}), flag("-use_single_best")};

  GroupWords w(CommandGroup::WeightedAverage);
  w.checked(87, "-average_edge_weight", 5, averageEdgeWeightUsage, runAverageEdgeWeight)
      .args(edgeWeightArgs);
  w.checked(88, "-average_edge_weight2", 5, averageEdgeWeightUsage, runAverageEdgeWeight)
      .family("-average_edge_weight")
      .args(edgeWeightArgs);
  // Four lists of one length each, which the count less the option words
  // gives, are more than a declaration says: only the options are declared,
  // and the sphere words keep their usage line.
  w.checked(89, "-average_NMIweight", 10, averageNmiWeightUsage, runAverageNmiWeight)
      .options(2, nmiOptions);
  w.checked(90, "-average_NMIweight2", 10, averageNmiWeightUsage, runAverageNmiWeight)
      .family("-average_NMIweight")
      .options(2, nmiOptions);
  w.unchecked(91, "-average_NMI_sp", runAverageNmiWeight)
      .family("-average_NMIweight")
      .options(2, nmiOptions)
      .reads(nmiSphereReads);
  w.unchecked(92, "-average_NMI_sp2", runAverageNmiWeight)
      .family("-average_NMIweight")
      .options(2, nmiOptions)
      .reads(nmiSphereReads);
  return w;
}

}  // namespace gyrant
