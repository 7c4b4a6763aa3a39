/*
 * Warps spheres by vector fields, makes, inverts and compares such fields, and samples, averages
 * and compares surface metrics or rebuilds a surface from them. Each handler takes its operands
 * from the context's arguments, refuses those that do not fit together, computes, and writes any
 * result last. Per-vertex arrays are filled by rank in id order, and closed-grid arrays hold 4
 * bw^2 grid entries followed by two poles. The table at the end ties each command word to its
 * handler; two of the handlers serve a pair of words and choose the sign of the field from the
 * word used.
 */
#include "cli/SphereWarpCommands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/InputFile.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"
#include "harmonics/SemiNaiveTransform.h"
#include "meshproc/PMRecords.h"
#include "registration/Field2Matrix.h"
#include "registration/FundForm.h"
#include "registration/MetricMean.h"
#include "registration/MetricTensorMismatch.h"
#include "registration/SurfRecon.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

using Tessary::BrumeRoutines;
using Tessary::FastSampling;
using Tessary::Field2Matrix;
using Tessary::FundForm;
using Tessary::MetricMean;
using Tessary::MetricTensorMismatch;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::SurfRecon;
using Tessary::Vertex;

namespace {

// A warp field sampled on the regular grid of bandwidth bw (2 ..
// kLargestBandwidth, as the words declare it) has 4 bw^2 vertices, or
// 4 bw^2 + 2 with its poles. Any other count refuses the field read from
// `path` with both counts: "warp <path> doesn't match bandwidth <bw>: it has
// ..." or, with `which` ("target", "new"), "<which> warp doesn't match
// bandwidth: <path> has ...".
void requireWarpOfBandwidth(const Solid& field, const char* path, int bw,
                            const char* which = nullptr) {
  const int grid = 4 * bw * bw;
  // Both sizes pass, at bandwidth 64 either 16384 or 16386, so a caller that fills a closed array
  // must supply the poles itself when the field lacks them.
  if (field.numVertices() == grid || field.numVertices() == grid + 2) return;
  const std::string counts = formatString("has %d vertices, where bandwidth %d needs %d or %d",
                                          field.numVertices(), bw, grid, grid + 2);
  if (which != nullptr)
    Tessary::refuseInput("%s warp doesn't match bandwidth: %s %s\n", which, path, counts.c_str());
  Tessary::refuseInput("warp %s doesn't match bandwidth %d: it %s\n", path, bw, counts.c_str());
}

// Visits the vertices in id order with their rank, counted from 1.
template <typename Visit>
void forEachRanked(Solid& mesh, Visit visit) {
  // Ranks have no gaps even where ids do, so rank - 1 can index an array sized by the vertex
  // count.
  int rank = 0;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) visit(*it.value(), ++rank);
}

// Applies a field given on the regular grid to a sphere with any vertices: the field is
// interpolated at each vertex's direction, then the sphere is warped by the result.
int runApplySphereWarpArcsin2(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  // The other word negates the field, so the vertices turn the opposite way.
  const double s = commandIs(context, "-apply_sphere_warp_arcsin4") ? -1.0 : 1.0;
  Solid& sphere = context.readMesh(1, 3);
  requireSphereMap(sphere, args.str(3), SphereMapUse::kDirections);
  Solid& field = context.readMesh(8, 4);
  // A field that does not fit the grid would be written past its arrays.
  requireWarpOfBandwidth(field, args.str(4), bw);
  const int grid = 4 * bw * bw;
  const int n = grid + 2;
  // Sized for the closed grid whatever the field holds; without pole vertices in the file, the
  // last two entries stay zero until the poles are reset below.
  std::vector<float> X(static_cast<std::size_t>(n), 0.0f), Y(X), Z(X);
  forEachRanked(field, [&](const Vertex& v, int rank) {
    X[rank - 1] = static_cast<float>(v.point.x);
    Y[rank - 1] = static_cast<float>(v.point.y);
    Z[rank - 1] = static_cast<float>(v.point.z);
  });
  // A field without its two pole vertices takes its poles from the rings next to them.
  if (field.numVertices() == grid) {
    ::reset_pole_vals(X.data(), bw);
    ::reset_pole_vals(Y.data(), bw);
    ::reset_pole_vals(Z.data(), bw);
  }
  // One vector per sphere vertex in rank order. Each component is interpolated on its own, since
  // the interpolation works on one scalar array.
  std::vector<Point> D(static_cast<std::size_t>(sphere.numVertices()));
  forEachRanked(sphere, [&](const Vertex& v, int rank) {
    const double phi = v.point.phi();
    const double theta = v.point.theta();
    D[rank - 1] = Point(BrumeRoutines::sphere_interpolate(X.data(), phi, theta, bw, false),
                        BrumeRoutines::sphere_interpolate(Y.data(), phi, theta, bw, false),
                        BrumeRoutines::sphere_interpolate(Z.data(), phi, theta, bw, false)) *
                  s;
  });
  sphere.warp_sphere_arcsin(D.data());
  writeMesh(sphere, args.str(5));
  return 0;
}

// Applies a field that already has one vector per sphere vertex, so nothing is interpolated.
// Vectors and vertices are paired by rank, not by equal ids.
int runApplySphereWarpArcsin(CommandContext& context) {
  Args& args = context.args;
  const double s = commandIs(context, "-apply_sphere_warp_arcsin3") ? -1.0 : 1.0;
  Solid& sphere = context.readMesh(1, 2);
  requireSphereMap(sphere, args.str(2), SphereMapUse::kDirections);
  Solid& field = context.readMesh(8, 3);
  // D is sized by the field but used for the sphere, so equal counts are what keeps the warp
  // within the array.
  if (sphere.numVertices() != field.numVertices())
    Tessary::refuseInput("sphere and warp have different number of verts: %s has %d, %s %d\n",
                         args.str(2), sphere.numVertices(), args.str(3), field.numVertices());
  std::vector<Point> D(static_cast<std::size_t>(field.numVertices()));
  forEachRanked(field, [&](const Vertex& v, int rank) { D[rank - 1] = v.point * s; });
  sphere.warp_sphere_arcsin(D.data());
  writeMesh(sphere, args.str(4));
  return 0;
}

// The metric file at `path`: its float values, or the run ends with
// "file %s does not exist\n".
std::vector<float> readMetricFile(const char* path, std::size_t& count) {
  // The cause is taken from errno, so no other call may come between a failed open and the
  // message.
  std::FILE* raw = Tessary::openInputFile(path);
  if (raw == nullptr) Tessary::refuseInput("file %s\n", Tessary::openCause(path, errno).c_str());
  OpenFile file(raw, path);
  count = rawValueCount(file);
  return readFloats(file, count);
}

// Averages metric tensors sample by sample over several files of equal length. All files are read
// and checked before the first mean is taken, and the output is written only at the end.
int runAverageMetric(CommandContext& context) {
  Args& args = context.args;
  // Inputs start at argument 2 and the output is the last one. With a.raw, b.raw and mean.raw the
  // count is 5, so N is 2 and the output is argument 4.
  const int N = args.count() - 3;
  std::printf("N = %i\n", N);
  std::size_t L = 0;
  // This first reading only sets the length that the others must match; its values are dropped and
  // the file is read again in the loop.
  readMetricFile(args.str(2), L);
  if (L % 3 != 0)
    Tessary::refuseInput(
        "metrics must be stored as triplets: %s holds %zu values, not a multiple of 3\n",
        args.str(2), L);
  const std::size_t V = L / 3;
  std::vector<std::vector<float>> files;
  for (int k = 0; k < N; ++k) {
    std::size_t count = 0;
    files.push_back(readMetricFile(args.str(2 + k), count));
    if (count != L)
      Tessary::refuseInput("array %s has different length than first input: %zu values, %s %zu\n",
                           args.str(2 + k), count, args.str(2), L);
    // The mean is taken among positive-definite tensors (g11, g12, g22).
    const std::vector<float>& m = files.back();
    for (std::size_t v = 0; v < V; ++v) {
      const double g11 = m[3 * v], g12 = m[3 * v + 1], g22 = m[3 * v + 2];
      // A symmetric 2x2 tensor is positive definite when g11 and its determinant are both
      // positive: (2, 1, 1) has determinant 1 and passes, (1, 2, 1) has -3 and is refused. The
      // whole test is negated so that values that are not numbers fail too.
      if (!(g11 > 0.0 && g11 * g22 - g12 * g12 > 0.0 && std::isfinite(g11 * g22)))
        Tessary::refuseInput(
            "%s: the metric tensor of sample %zu (%g %g %g) is not positive "
            "definite\n",
            args.str(2 + k), v, g11, g12, g22);
    }
  }
  std::puts("done reading");
  std::vector<Point> samples(static_cast<std::size_t>(N));
  // Built once on the address of samples, which the loop refills for each vertex before asking for
  // the mean. The vector must therefore not be resized while the mean is in use.
  MetricMean mean(samples.data(), N);
  std::vector<float> out(L);
  for (std::size_t v = 0; v < V; ++v) {
    for (int k = 0; k < N; ++k)
      samples[static_cast<std::size_t>(k)] =
          Point(files[k][3 * v], files[k][3 * v + 1], files[k][3 * v + 2]);
    const Point m = mean.find_mean(100, 1e-6);
    out[3 * v] = static_cast<float>(m.x);
    out[3 * v + 1] = static_cast<float>(m.y);
    out[3 * v + 2] = static_cast<float>(m.z);
  }
  std::puts("thru means");
  writeRawFile(args.str(args.count() - 1), out);
  return 0;
}

// Compares two meshes of the same connectivity and writes four float arrays: per corner, per edge,
// and two per vertex.
int runStoreMetricDistortion(CommandContext& context) {
  Args& args = context.args;
  Solid& first = context.readMesh(1, 2);
  Solid& second = context.readMesh(2, 3);
  const char* why = "their corner angles and edge length ratios are not defined";
  // Both meshes are checked before the outputs are opened for writing, so a refusal here leaves
  // existing files as they were.
  refuseFacesOfNoArea(first, args.str(2), why);
  refuseFacesOfNoArea(second, args.str(3), why);
  OpenFile corners = openFile(args.str(4), "wb");
  OpenFile edges = openFile(args.str(5), "wb");
  OpenFile angles = openFile(args.str(6), "wb");
  OpenFile distances = openFile(args.str(7), "wb");
  // Array sizes come from the first mesh alone. A tetrahedron, with 4 faces, 6 edges and 4
  // vertices, gives 12 corner values, 6 edge values and 4 values in each vertex array.
  std::vector<float> C(3 * static_cast<std::size_t>(first.numFaces()));
  std::vector<float> E(static_cast<std::size_t>(first.numEdges()));
  std::vector<float> A(static_cast<std::size_t>(first.numVertices())), D(A);
  try {
    // A vertex or edge of the first mesh that the second lacks surfaces as out_of_range, which
    // becomes a message naming both files.
    first.MetricDistortion(second, C.data(), E.data(), A.data(), D.data());
  } catch (const std::out_of_range&) {
    Tessary::refuseInput("%s does not have the vertices and edges of %s\n", args.str(3),
                         args.str(2));
  }
  writeFloats(corners, C.data(), C.size());
  writeFloats(edges, E.data(), E.size());
  writeFloats(angles, A.data(), A.size());
  writeFloats(distances, D.data(), D.size());
  corners.close();
  edges.close();
  angles.close();
  distances.close();
  return 0;
}

// Integrates the difference and the products of two grid fields over the sphere as area-weighted
// sums, then writes five measures on one line.
int runCompareSphereWarps(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  Solid& T = context.readMesh(8, 3);
  Solid& W = context.readMesh(1, 4);
  requireWarpOfBandwidth(T, args.str(3), bw, "target");
  requireWarpOfBandwidth(W, args.str(4), bw, "new");
  const int grid = 4 * bw * bw;
  // The grid steps by pi / (2 bw) in theta and pi / bw in phi, whose product this is. Multiplied
  // by sin theta it is the area of a grid cell, and the cells add up to about 4 pi.
  const double cell = 0.5 * (M_PI / bw) * (M_PI / bw);
  // Weighted sums of the squared difference, the squared target, the squared new field, their dot
  // product, and the difference relative to the target's length.
  double Sd = 0, St = 0, Sw = 0, Stw = 0, Sr = 0;
  // The poles weigh nothing (sin theta = 0), so a field with them and one
  // without compare over the grid they share, the same in either order.
  for (int id = 1; id <= grid; ++id) {
    // Looked up by id rather than rank: a file can have the right number of vertices and still
    // lack one of the ids 1 to 4 bw^2.
    const Vertex* tv = T.idVertex(id);
    if (tv == nullptr) Tessary::refuseInput("%s has no vertex %i\n", args.str(3), id);
    const Vertex* wv = W.idVertex(id);
    if (wv == nullptr) Tessary::refuseInput("%s has no vertex %i\n", args.str(4), id);
    const Point t = tv->point;
    const Point w = wv->point;
    // Ids count from 1 and grid points from 0, hence id - 1.
    const double a = cell * std::sin(Solid::point_on_sphere(id - 1, bw).theta());
    const Point diff = t - w;
    const double d = diff.norm();
    Sd += a * d * d;
    // The product of two points is their dot product, so this adds the squared length.
    St += a * (t * t);
    Sw += a * (w * w);
    Stw += a * (t * w);
    // A zero target vector adds nothing rather than 0/0.
    if (t.norm() > 0.0) Sr += a * d / t.norm();
  }
  OpenFile out = openFile(args.str(5), "w");
  // These norms are divisors below, where a zero norm gives a measure of 0. Two equal nonzero
  // fields give 0, 0, St, 1 and 0 up to rounding, while doubling the new field leaves the fourth
  // measure at 1, since it compares direction and not size.
  const double rootT = std::sqrt(St);
  const double rootW = std::sqrt(Sw);
  // Fields nearly alike differ by small amounts: each keeps its digits.
  const double measures[5] = {std::sqrt(Sd) / (4.0 * M_PI), rootT > 0.0 ? Sd / rootT : 0.0, Stw,
                              rootT * rootW > 0.0 ? Stw / (rootT * rootW) : 0.0, Sr / (4.0 * M_PI)};
  for (int k = 0; k < 5; ++k)
    std::fprintf(out.get(), "%s%c", Tessary::measureText(measures[k]).c_str(), k < 4 ? '\t' : '\n');
  out.close();
  return 0;
}

// Builds the resampling matrix of a warp field and applies it to one scalar array on the closed
// grid.
int runTestResamplingMatrix(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  Solid& fieldMesh = context.readMesh(1, 3);
  requireWarpOfBandwidth(fieldMesh, args.str(3), bw);
  const int n = 4 * bw * bw + 2;
  // The size is checked first so that the reading below can ask for exactly n values.
  requireClosedGridArray(args.str(4), bw);
  std::vector<float> input = readRawFile(args.str(4), static_cast<std::size_t>(n));
  ::reset_pole_vals(input.data(), bw);
  std::vector<Point> field(static_cast<std::size_t>(n));
  // Leaves the pole entries unset when the mesh has none. The reset that follows runs in either
  // case, so pole vectors stored in the file do not reach the matrix.
  forEachRanked(fieldMesh, [&](const Vertex& v, int rank) { field[rank - 1] = v.point; });
  ::reset_pole_vals(field.data(), bw);
  Field2Matrix matrix(bw, field.data());
  // Must run before the unlocated count is read and before the matrix is applied.
  matrix.Process();
  if (matrix.unlocated > 0)
    std::printf("%i grid points lie in no face of the warped grid\n", matrix.unlocated);
  std::vector<float> output(static_cast<std::size_t>(n));
  matrix.apply_resampling(input.data(), output.data());
  writeRawFile(args.str(5), output);
  return 0;
}

// Samples a surface's metric tensor at each point of the closed regular grid: grid points are
// located in the faces of the spherical map, and the tensor is computed from the matching surface.
int runSampleMetricTensors(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  requireBandwidthMemory(bw);
  // Each factor is widened before multiplying, so the product is not formed in int.
  const std::size_t n = 4 * static_cast<std::size_t>(bw) * static_cast<std::size_t>(bw) + 2;
  Solid& surface = context.readMesh(1, 3);
  Solid& map = context.readMesh(8, 4);
  requireSphereMap(map, args.str(4), SphereMapUse::kFaces);
  OpenFile out = openFile(args.str(5), "wb");
  Solid& samples = context.mesh(3);
  samples.generate_regular_sphere(bw, 0, 0);
  // Closing the open grid adds the two poles, which brings the samples to n vertices.
  samples.close_boundaries(false);
  FundForm form(&surface, &map, &samples);
  // Has to come before Compute_I, which works from the place of each sample in the map, and before
  // the unlocated count that reads the outcome.
  BrumeRoutines::find_spherical_uv(bw, &samples, &map, true);
  // A sample in no face of the map would keep a zero tensor.
  refuseUnlocated(unlocatedCount(samples), args.str(4));
  try {
    form.Compute_I();
  } catch (const std::out_of_range&) {
    Tessary::refuseInput("%s does not have the vertices of %s\n", args.str(3), args.str(4));
  }
  std::vector<float> values(3 * n, 0.0f);
  // Bounded by both sizes so that neither array is overrun; three consecutive floats hold one
  // sample's tensor.
  for (std::size_t k = 0; k < n && k < form.metric.size(); ++k) {
    const Point& I = form.metric[k];
    values[3 * k] = static_cast<float>(I.x);
    values[3 * k + 1] = static_cast<float>(I.y);
    values[3 * k + 2] = static_cast<float>(I.z);
  }
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

// Runs the fundamental-form computation on a sample mesh given by the user. The handler itself
// writes no output file.
int runTestFundForm(CommandContext& context) {
  Args& args = context.args;
  Solid& surface = context.readMesh(1, 2);
  Solid& sphere = context.readMesh(8, 3);
  requireSphereMap(sphere, args.str(3), SphereMapUse::kFaces);
  Solid& samples = context.readMesh(2, 4);
  FastSampling sampler(&sphere, &samples, &surface);
  sampler.coordinate_mode = true;
  // Locates the samples in the map, as find_spherical_uv does for -sample_metric_tensors, and so
  // must precede Compute_I.
  sampler.Process();
  FundForm form(&surface, &sphere, &samples);
  try {
    form.Compute_I();
  } catch (const std::out_of_range&) {
    Tessary::refuseInput("%s does not have the vertices of %s\n", args.str(2), args.str(3));
  }
  return 0;
}

int runTestMetricMismatch(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  requireBandwidthMemory(bw);
  Solid& target = context.readMesh(1, 3);
  Solid& targetSphere = context.readMesh(2, 4);
  requireSphereMap(targetSphere, args.str(4), SphereMapUse::kFaces);
  Solid& templ = context.readMesh(3, 5);
  Solid& templSphere = context.readMesh(4, 6);
  requireSphereMap(templSphere, args.str(6), SphereMapUse::kFaces);
  std::vector<Point> field(4 * static_cast<std::size_t>(bw) * static_cast<std::size_t>(bw) + 2);
  try {
    // The constructor does the work, which is why it sits inside the try block and the object is
    // not used afterwards.
    MetricTensorMismatch mismatch(&target, &templ, &targetSphere, &templSphere, field.data(), bw);
  } catch (const std::out_of_range&) {
    Tessary::refuseInput(
        "the surfaces do not have the vertices of their spheres: %s (%d "
        "vertices) against %s (%d), %s (%d) against %s (%d)\n",
        args.str(3), target.numVertices(), args.str(4), targetSphere.numVertices(), args.str(5),
        templ.numVertices(), args.str(6), templSphere.numVertices());
  }
  return 0;
}

// The largest relative misfit of a reached metric.
constexpr double kReachedMetric = 0.01;

// Moves an initial surface towards a given metric and curvature on the closed regular grid. The
// surface must match that grid in vertex and face counts once its boundaries are closed.
int runSurfRecon(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  requireBandwidthMemory(bw);
  const std::size_t n = 4 * static_cast<std::size_t>(bw) * static_cast<std::size_t>(bw) + 2;
  Solid& surface = context.readMesh(2, 3);
  // Checked before closing the surface, which prints its own lines.
  requireClosedGridArray(args.str(4), bw, 3);
  requireClosedGridArray(args.str(5), bw);
  // Caps the openings left at the poles, so that an open-grid surface can match the closed sphere
  // built next.
  surface.close_boundaries(false);
  Solid& sphere = context.mesh(3);
  sphere.generate_regular_sphere(bw, 0, 0);
  sphere.close_boundaries(false);
  std::vector<float> metric = readRawFile(args.str(4), 3 * n);
  std::vector<float> curvature = readRawFile(args.str(5), n);
  std::printf("file %s, first entry %f\n", args.str(4), static_cast<double>(metric[0]));
  std::vector<Point> metrics(n);
  for (std::size_t k = 0; k < n; ++k)
    metrics[k] = Point(metric[3 * k], metric[3 * k + 1], metric[3 * k + 2]);
  // The surface is moved vertex by vertex and face by face of the sphere.
  if (surface.numVertices() != sphere.numVertices() || surface.numFaces() != sphere.numFaces())
    Tessary::refuseInput(
        "init & spherical param have different number of verts/faces: %s has %d "
        "vertices and %d faces, the closed regular sphere of bandwidth %d %d "
        "and %d\n",
        args.str(3), surface.numVertices(), surface.numFaces(), bw, sphere.numVertices(),
        sphere.numFaces());
  // The arrays are passed by pointer and must outlive Process, and bw has to be set before it
  // runs.
  SurfRecon recon(&sphere, metrics.data(), curvature.data());
  recon.bw = bw;
  // Moves the surface in place and leaves the remaining relative error in misfit. A misfit of 0.02
  // is reported below as 2%, and the mesh is written all the same.
  recon.Process(&surface);
  // A metric the descent reached leaves a few thousandths (the grid's own
  // inconsistency); one that no surface has, or that the descent could not
  // reach from this start, leaves more.
  if (recon.misfit > kReachedMetric)
    Tessary::tellInputProblem(
        "the surface meets the metric of %s only to %.2g%% of its squared edge lengths (root "
        "mean square): the descent found no surface with this metric and these curvatures\n",
        args.str(4), 100.0 * recon.misfit);
  writeMesh(surface, args.str(6));
  return 0;
}

// Makes a random smooth field by drawing harmonic coefficients, smoothing them and transforming
// back to the grid, then turns the input sphere by it.
int runRandomSphereWarp(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  requireBandwidthMemory(bw);
  Solid& sphere = context.readMesh(1, 3);
  requireSphereMap(sphere, args.str(3), SphereMapUse::kDirections);
  const double sigma = args.real(4);
  const double scale = args.real(5);
  const std::size_t n = 4 * static_cast<std::size_t>(bw) * static_cast<std::size_t>(bw) + 2;
  std::vector<Point> F(n);
  // The seed is the time in whole seconds. Where rand and srandom share their state, as in glibc,
  // two runs with the same arguments started within one second give the same field.
  srandom(static_cast<unsigned>(time(nullptr)));
  Tessary::FST transform(F.data(), bw, true);
  // Runs before the draws because it writes the coefficient arrays. The draws cover degrees 1 to
  // bw - 2, so the other degrees keep what this pass computed.
  transform.Process_FST();
  // One uniform draw in (-scale / 2, scale / 2], taken in single precision.
  auto draw = [scale]() {
    const int r = std::rand() % 2147483647;
    // The factor is 2^-31, which brings r into the unit range. For r = 1073741824, u is 0.5 and
    // the draw is 0; for r = 0 the draw is scale / 2.
    const float u = static_cast<float>(r) * 4.656612873077392578125e-10f;
    return scale * (0.5 - static_cast<double>(u));
  };
  for (int l = 1; l <= bw - 2; ++l)
    for (int m = 0; m <= l; ++m) {
      // p and q are the entries of orders m and -m. The entry at -m receives the complex conjugate
      // of the one at m, in both coefficient sets, so p must be drawn first.
      const std::size_t p = static_cast<std::size_t>(::tarnindex(m, l, bw));
      const std::size_t q = static_cast<std::size_t>(::tarnindex(-m, l, bw));
      transform.re1[p] = draw();
      transform.im1[p] = draw();
      transform.re2[p] = draw();
      transform.im2[p] = draw();
      transform.re1[q] = transform.re1[p];
      transform.im1[q] = -transform.im1[p];
      transform.re2[q] = transform.re2[p];
      transform.im2[q] = -transform.im2[p];
    }
  // Smoothing acts on the coefficients, so it belongs between the draws and the inverse transform,
  // which fills F with the field read below.
  transform.convolve_gaussian2(sigma);
  transform.inverse_general(bw);
  std::printf("2-norm of warp after smoothing %lf\n", transform.norm2());
  // The field is written on the vertices of the sphere it moved, each holding
  // the vector that moved it, so that -apply_sphere_warp_arcsin of the pair
  // gives the warped sphere again.
  std::vector<Point> moved, vectors;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it) {
    const Point& p = it.value()->point;
    // For a unit p and a tangent v, p sqrt(1 - |v|^2) + v is again a unit vector, turned by arcsin
    // |v|. With |v| = 0.6, p is scaled by 0.8 and the turn is about 36.9 degrees.
    const Point v = BrumeRoutines::sphere_interpolate_PT(F.data(), p.phi(), p.theta(), bw, true);
    // A field vector longer than 1 has no arcsin turn: the square root is NaN.
    moved.push_back(p * std::sqrt(1.0 - v * v) + v);
    vectors.push_back(v);
  }
  forEachRanked(sphere, [&](Vertex& v, int rank) { v.point = moved[rank - 1]; });
  // Stops the run before anything is written if a vector longer than 1 has produced positions that
  // are not numbers.
  requireFiniteMesh(sphere, "the warp");
  writeMesh(sphere, args.str(6));
  if (args.count() > 7) {
    // The sphere mesh is borrowed to write the field: its positions are swapped for the vectors
    // and put back afterwards, which leaves the warped sphere in the context.
    forEachRanked(sphere, [&](Vertex& v, int rank) { v.point = vectors[rank - 1]; });
    writeMesh(sphere, args.str(7));
    forEachRanked(sphere, [&](Vertex& v, int rank) { v.point = moved[rank - 1]; });
  }
  return 0;
}

// Inverts a field by warping the grid with it, noting at each warped point the vector that leads
// back, and resampling those vectors onto the unwarped grid.
int runInvertSphereWarpArcsin(CommandContext& context) {
  Args& args = context.args;
  const int bw = args.integer(2);
  Solid& warp = context.readMesh(1, 3);
  // A field that does not fit the grid would be written past its arrays.
  requireWarpOfBandwidth(warp, args.str(3), bw);
  const std::size_t n = 4 * static_cast<std::size_t>(bw) * bw + 2;
  Solid& regular = context.mesh(8);
  Solid& warped = context.mesh(5);
  // Both grids are built by the same steps, so an id names the same grid point in each; the lookup
  // across them below relies on this.
  for (Solid* s : {&regular, &warped}) {
    s->generate_regular_sphere(bw, 0, 0);
    s->close_boundaries(false);
    s->reset_id2s();
  }
  std::vector<Point> D(n), E(n);
  forEachRanked(warp, [&](const Vertex& v, int rank) { D[rank - 1] = v.point; });
  ::reset_pole_vals(D.data(), bw);
  // From here the input vectors are no longer needed, and D is reused for the backward ones.
  warped.warp_sphere_arcsin(D.data());
  // The vector from each warped grid point back to its grid point, in the
  // tangent plane at the warped point.
  forEachRanked(regular, [&](const Vertex& g, int rank) {
    const Point q = warped.idVertex(g.id)->point;
    const Point back = g.point - q;
    // Removes the part along q, which must be a unit vector. For q = (0, 0, 1) and grid point
    // (0.6, 0, 0.8), back is (0.6, 0, -0.2) and the result (0.6, 0, 0), whose arcsin turn at q
    // leads to the grid point again.
    D[rank - 1] = back - q * (back * q);
  });
  // Finds the warped face holding each regular grid point; sample_field then uses these places to
  // interpolate D into E, so the order is fixed.
  BrumeRoutines::find_spherical_uv(bw, &regular, &warped, true);
  BrumeRoutines::sample_field(D.data(), E.data(), &regular, &warped);
  std::vector<bool> located(n, false);
  bool someUnlocated = false;
  for (AVL::TreeIterator<Vertex> it(regular.vertices); !it.end(); ++it) {
    const Vertex* v = it.value();
    // Ids of the regular grid run from 1 to n, so id - 1 is the array index.
    const std::size_t k = static_cast<std::size_t>(v->id - 1);
    const Tessary::vertexPlaneTrait* t = Tessary::findTrait<Tessary::vertexPlaneTrait>(v);
    located[k] = t != nullptr && t->m_found;
    if (!located[k]) someUnlocated = true;
    // E keeps the sampled values unchanged, while D becomes the working copy that the transform
    // overwrites.
    D[k] = E[k];
  }
  Tessary::FST transform(D.data(), bw, true);
  if (someUnlocated) {
    // Unlocated grid points take values diffused from their located neighbours.
    for (int round = 0; round < 10; ++round) {
      // Each round smooths the whole field and then restores the located points from E, so only
      // the unlocated ones keep their smoothed values and draw on fixed neighbours in the next
      // round.
      transform.Process_FST();
      transform.convolve_gaussian2(1e-6);
      transform.inverse_general(bw);
      for (std::size_t k = 0; k < n; ++k)
        if (located[k]) D[k] = E[k];
    }
  }
  ::reset_pole_vals(D.data(), bw);
  // The inverse goes back into the input's mesh, so the output has poles exactly when the input
  // had them.
  forEachRanked(warp, [&](Vertex& v, int rank) { v.point = D[rank - 1]; });
  writeMesh(warp, args.str(4));
  return 0;
}

}  // namespace

// Declares the words with their usage texts and parameters. The number after a checked word's name
// is the index of its last required argument, counting the word itself as 1, and must stay in step
// with the parameter list and the indices the handler reads.
GroupWords sphereWarpWords() {
  // Usage texts shared by the words of a family.
  const UsageText applySphereWarpArcsin2Usage = {
      fmt("usage: %s %s [bw] [input sphere].m [input warp].m [ouput sphere].m\n")};

  const UsageText applySphereWarpArcsinUsage = {
      fmt("usage: %s %s  [input sphere].m [input warp].m [ouput sphere].m\n")};

  const std::vector<Param> applySphereWarpArcsin2Args = {
      gridBandwidth("bw"), input(FileKind::Mesh, "input sphere"),
      input(FileKind::WarpField, "field on the closed regular sphere"),
      output(FileKind::Mesh, "output sphere")};

  // Later calls such as comparedByVertex refer to parameters by these labels, so a changed label
  // has to be changed there as well.
  const std::vector<Param> applySphereWarpArcsinArgs = {
      input(FileKind::Mesh, "input sphere"),
      input(FileKind::WarpField, "field with the sphere's vertices"),
      output(FileKind::Mesh, "output sphere")};

  GroupWords w(CommandGroup::SphereWarp);
  w.unchecked(207, "-testFundForm", runTestFundForm)
      .args({input(FileKind::Mesh, "surface"), input(FileKind::Mesh, "spherical map"),
             input(FileKind::Mesh, "sample mesh")})
      .mapOf("spherical map", "surface");
  w.unchecked(208, "-testMetricMismatch", runTestMetricMismatch)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "target surface"),
             input(FileKind::Mesh, "target sphere"), input(FileKind::Mesh, "template surface"),
             input(FileKind::Mesh, "template sphere")})
      .mapOf("target sphere", "target surface")
      .mapOf("template sphere", "template surface");
  w.checked(213, "-store_metric_distortion", 7,
            {fmt("usage: %s %s [mesh1].m [mesh2].m"),
             line(" [corner distort].raw [edge length distort].raw "
                  "[(absolute) vert angle].raw [vert distance].raw")},
            runStoreMetricDistortion)
      .args({input(FileKind::Mesh, "mesh 1"), input(FileKind::Mesh, "mesh 2"),
             output(FileKind::CornerArray, "corner distortion raw"),
             output(FileKind::EdgeArray, "edge-length distortion raw"),
             output(FileKind::VertexArray, "absolute vertex angle raw"),
             output(FileKind::VertexArray, "vertex distance raw")})
      .comparedByVertex("mesh 1", "mesh 2");
  w.checked(214, "-sample_metric_tensors", 5,
            {fmt("usage: %s %s [bw] [orig].m [sphere].m  "
                 "[sampled metric tensors].raw\n")},
            runSampleMetricTensors)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "surface"),
             input(FileKind::Mesh, "spherical map"),
             output(FileKind::MetricTensors, "metric tensor file")})
      .mapOf("spherical map", "surface");
  w.checked(215, "-surf_recon", 6,
            {fmt("usage: %s %s [bw] [initialization].m [sampled metric].raw "
                 "[sampled curvature].raw [output].m\n")},
            runSurfRecon)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "initial surface"),
             input(FileKind::MetricTensors, "metric tensor file"),
             input(FileKind::GridArray, "curvature file"), output(FileKind::Mesh, "output mesh")});
  // The list takes at least two inputs, and the output follows as the last argument, as the
  // handler expects.
  w.checked(216, "-average_metric", 4,
            {fmt("usage: %s %s [metric_1].raw ... [metric_n].raw [mean].raw\n")}, runAverageMetric)
      .args({list(input(FileKind::MetricTensors, "metric tensor file"), 2),
             output(FileKind::MetricTensors, "output file")});
  // Words whose handlers run the harmonic transform take transformBandwidth, the other grid words
  // gridBandwidth. The optional field is argument 7, which the handler detects by a count above 7.
  w.checked(217, "-random_sphere_warp", 6,
            {fmt("usage: %s -random_sphere_warp [bw] [input sphere].m [sigma] [scale] "
                 "[output sphere].m (warp).m\n")},
            runRandomSphereWarp)
      .args({transformBandwidth("bw"), input(FileKind::Mesh, "input sphere"),
             real("sigma").atLeast(0), real("scale").asFloat(),
             output(FileKind::Mesh, "output sphere"),
             optional(output(FileKind::WarpField, "output field"))});
  w.checked(218, "-compare_sphere_warps", 5,
            {fmt("usage: %s %s [bw] [target warp].m [warp].m [output].txt\n")},
            runCompareSphereWarps)
      .args({gridBandwidth("bw"), input(FileKind::WarpField, "target field"),
             input(FileKind::WarpField, "field"), output(FileKind::Report, "output text file")});
  w.checked(220, "-invert_sphere_warp_arcsin", 4,
            {fmt("usage: %s %s [bw] [input warp].m [ouput warp].m\n")}, runInvertSphereWarpArcsin)
      .args({transformBandwidth("bw"), input(FileKind::WarpField, "input field"),
             output(FileKind::WarpField, "output field")});
  w.checked(221, "-test_resampling_matrix", 5,
            {fmt("usage: %s %s [bw] [spherical field].m [reg attribute].raw "
                 "[new reg attribute].raw\n")},
            runTestResamplingMatrix)
      .args({gridBandwidth("bw"), input(FileKind::WarpField, "field mesh"),
             input(FileKind::GridArray, "regular-grid raw array"),
             output(FileKind::GridArray, "output raw array")});
  w.checked(222, "-apply_sphere_warp_arcsin2", 5, applySphereWarpArcsin2Usage,
            runApplySphereWarpArcsin2)
      .args(applySphereWarpArcsin2Args);
  // Shares its handler with the word above. The handler recognises this spelling to negate the
  // field, so the name must be the same in both places.
  w.checked(223, "-apply_sphere_warp_arcsin4", 5, applySphereWarpArcsin2Usage,
            runApplySphereWarpArcsin2)
      .family("-apply_sphere_warp_arcsin2")
      .args(applySphereWarpArcsin2Args);
  w.checked(224, "-apply_sphere_warp_arcsin", 4, applySphereWarpArcsinUsage,
            runApplySphereWarpArcsin)
      .args(applySphereWarpArcsinArgs)
      .comparedByVertex("input sphere", "field with the sphere's vertices");
  // Also recognised by its spelling in the shared handler, which then negates the field.
  w.checked(225, "-apply_sphere_warp_arcsin3", 4, applySphereWarpArcsinUsage,
            runApplySphereWarpArcsin)
      .family("-apply_sphere_warp_arcsin")
      .args(applySphereWarpArcsinArgs)
      .comparedByVertex("input sphere", "field with the sphere's vertices");
  return w;
}

}  // namespace gyrant
