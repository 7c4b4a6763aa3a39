/*
 * Smooths, rotates, fills, masks and transforms data on a regular sphere grid of bandwidth bw,
 * which has 4bw^2 samples and, in many arrays, two pole entries after them. A typical handler
 * checks its inputs, places the samples in transform order through transformIndex, runs the FST
 * forward, alters the coefficients, inverts into the same buffer and copies back. Pole entries are
 * derived last, since they depend on the finished rings beside them. harmonicFilterWords binds the
 * handlers to their words; a handler serving several words tells them apart by commandIs, so the
 * spellings in both places must agree.
 */
#include "cli/HarmonicFilterCommands.h"

// Heat-kernel smoothing of per-vertex data through the regular sphere.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/ArrayFiles.h"
#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "core/TextFields.h"
#include "harmonics/CrossCor.h"
#include "harmonics/FST.h"
#include "harmonics/GridFill.h"
#include "mesh/io/MeshReading.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

// ---- -gausssmooth_attribute, -gausssmooth_attribute3 ----
namespace {

// puts adds the newline, and the flush makes each progress line appear as its step ends, even when
// standard output goes to a pipe or file.
void printFlushed(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

// The data of a spherical parameterisation sampled on the regular sphere and
// smoothed there; written as the grid array, or (the "3" word) read back at
// the parameterisation's own vertices.
int runGausssmoothAttribute(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  Tessary::Solid& mesh = context.readMesh(1, 3);
  requireSphereMap(mesh, args.str(3), SphereMapUse::kFaces);
  // The generated grid lives in slot 8, apart from the input map in slot 1, because the smoothing
  // needs both meshes at once.
  Tessary::Solid& grid = context.mesh(8);
  grid.generate_regular_sphere(bw, 0, 0);
  // Two sizes are in play: a has one value per vertex of the map, b one per entry of the grid
  // array.
  std::vector<float> a = readRawFile(args.str(4), static_cast<std::size_t>(mesh.numVertices()));
  std::vector<float> b(static_cast<std::size_t>(gridEntries(bw)), 0.0f);
  // A grid point in no face of the map would take no value, not a smoothed one.
  Tessary::locateGridOrRefuse(bw, grid, mesh, args.str(3));
  Tessary::BrumeRoutines::smooth_regular_attribute(a.data(), b.data(), bw, bw, &grid, &mesh,
                                                   args.real(5));
  printFlushed("smooth_regular_attribute done");
  // Must precede the interpolation below, which reads b and could otherwise use pole entries not
  // yet derived from the smoothed rings.
  reset_pole_vals(b.data(), bw);
  printFlushed("poles done");
  // Opened only after the inputs have been read and checked, because "wb" empties an existing
  // file.
  OpenFile out = openFile(args.str(6), "wb");
  if (commandIs(context, "-gausssmooth_attribute3")) {
    std::size_t r = 0;
    // The position in the vertex tree's iteration is the index into the array, so output values
    // follow that order. The input values in a are no longer needed and are overwritten; a has
    // numVertices() entries, so r stays in range.
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it, ++r)
      a[r] = Tessary::BrumeRoutines::sphere_interpolate(b.data(), it.value()->phi(),
                                                        it.value()->theta(), bw, false);
    printFlushed("array done");
    writeFloats(out, a.data(), a.size());
    printFlushed("array written");
  } else {
    // The plain word writes the grid array, whose length depends on bw and not on the number of
    // vertices in the map.
    writeFloats(out, b.data(), b.size());
  }
  out.close();
  // Progress text only: both vectors release their memory when the function returns.
  printFlushed("array 1 freed");
  printFlushed("array 3 freed");
  return 0;
}

}  // namespace

using Tessary::CrossCor;
using Tessary::FST;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

// ---- Rotation, heat-kernel smoothing, the fill-vertex filters and the
// shape transform (the sphere-grid smoothing words have their own block) ----

bool isFill(const Vertex& v) { return v.string.str().find("fill") != std::string::npos; }

// Reads a .m file through a stream into the mesh (ids kept); a file that
// cannot be read gets the reader's message and status 1.
void readMeshStream(Solid& mesh, const char* path) {
  if (!Tessary::readMStreamFile(mesh, path)) Tessary::endRun(1);
}

// The grid vertices 1 .. 4bw^2 of a regular-sphere mesh, by id; a mesh that
// lacks one is refused, since every array below is indexed through them.
std::vector<Vertex*> gridVertices(const Solid& mesh, int bw, const char* path) {
  // Turns ids that start at 1 into indexes that start at 0. At bw 8 there are 256 samples: id 1
  // goes to out[0] and id 256 to out[255].
  std::vector<Vertex*> out(static_cast<std::size_t>(gridSamples(bw)));
  for (int i = 0; i < gridSamples(bw); ++i) out[i] = vertexWithId(mesh, i + 1, path, bw);
  return out;
}

// Forward transform, heat kernel when sigma > 0, inverse at full bandwidth,
// all in place on the 4bw^2 samples.
void heatSmooth(double* samples, int bw, double sigma) {
  // With sigma 0 the round trip still runs, so the samples are still limited to the degrees the
  // transform keeps; it is not a plain copy.
  FST fst(samples, bw, true);
  fst.Process_FST();
  if (sigma > 0) fst.convolve_gaussian2(sigma);
  fst.inverse_general(bw);
}

// Rotates a grid array by three Euler angles by way of its harmonic coefficients, which avoids
// resampling the grid.
int runRotateAttribute(CommandContext& context) {
  Args& args = context.args;
  const int bw = transformBandwidthArgument(args, 2);
  const char* outPath = args.str(5);
  const int n = gridSamples(bw);
  // Both inputs are opened, and then read in full, before the output is opened further down.
  OpenFile input = openFile(args.str(3), "rb");
  OpenFile anglesFile = openFile(args.str(4), "r");
  if (Tessary::fileIsEmpty(anglesFile.get()))
    Tessary::refuseInput("%s\n", Tessary::fileIs(args.str(4), "empty").c_str());
  // requireOpenGridArray supplies the number of values to read, as the file may or may not include
  // the two pole values.
  std::vector<float> a = readFloats(input, requireOpenGridArray(args.str(3), bw));
  // Pole values given are recomputed below, as the grid's are.
  a.resize(static_cast<std::size_t>(n));
  // Both resizes are needed. At bw 8 the first cuts the array to 256, dropping any poles from the
  // file, and the second extends it to 258 with zeros; a single resize to 258 would keep the old
  // poles.
  a.resize(static_cast<std::size_t>(n) + 2, 0.0f);
  double alpha = 0, beta = 0, gamma = 0;
  Tessary::FieldReader fields(anglesFile.get());
  // Takes the angles in the order alpha, beta, gamma. A field that is not a number and a file that
  // ends too early get different messages; anything after the third angle is not read.
  for (double* angle : {&alpha, &beta, &gamma}) {
    const Tessary::FieldReader::Result got = fields.number(*angle);
    if (got == Tessary::FieldReader::NotNumber)
      Tessary::refuseInput("%s", fields.notNumberMessage(args.str(4)).c_str());
    if (got != Tessary::FieldReader::Read)
      Tessary::refuseInput("%s: expected three Euler angles\n", args.str(4));
  }
  // Opening for writing empties the file, so it waits until the array and the angles have been
  // read without error.
  OpenFile out = openFile(outPath, "wb");

  std::vector<double> d(static_cast<std::size_t>(n));
  // Moves each sample from vertex order to the transform's order; the loop after the inverse must
  // use the same mapping to bring it back.
  for (int i = 0; i < n; ++i) d[transformIndex(i, bw)] = a[i];
  CrossCor cc(bw, bw);
  FST fst(d.data(), bw, true);
  // The forward transform comes first because the rotation acts on the coefficients held in fst.
  // The inverse then puts the rotated samples back in d.
  fst.Process_FST();
  cc.Rotate_Signal_On_Sphere(&fst, alpha, beta, gamma, false);
  fst.inverse_general(bw);
  for (int i = 0; i < n; ++i) a[i] = static_cast<float>(d[transformIndex(i, bw)]);
  reset_pole_vals(a.data(), bw);
  writeFloats(out, a.data(), a.size());
  out.close();
  return 0;
}

int runGausssmoothAttribute2(CommandContext& context) {
  Args& args = context.args;
  const int bw = transformBandwidthArgument(args, 2);
  const char* inPath = args.str(3);
  const double sigma = args.real(4);
  const char* outPath = args.str(5);
  const int n = gridSamples(bw);
  std::vector<float> a = readRawFile(inPath, requireOpenGridArray(inPath, bw));
  // Cuts off poles supplied by the file, then adds two zeroed entries to be filled from the
  // smoothed rings.
  a.resize(static_cast<std::size_t>(n));
  a.resize(static_cast<std::size_t>(n) + 2, 0.0f);
  {
    // Vertex order as it is: the heat kernel commutes with the mirror.
    std::vector<double> d(a.begin(), a.begin() + n);
    heatSmooth(d.data(), bw, sigma);
    for (int i = 0; i < n; ++i) a[i] = static_cast<float>(d[i]);
  }
  // Pole entries: ring sums kept in single precision in the entry itself.
  const int ring = 2 * bw;
  // These references point into a, so they are taken after its last resize; a later one could
  // leave them dangling.
  float& south = a[n];
  float& north = a[n + 1];
  south = 0.0f;
  north = 0.0f;
  // The first ring feeds entry n and the last ring entry n + 1. At bw 8 a ring has 16 samples:
  // entries 0 to 15 are averaged into a[256], and 240 to 255 into a[257].
  for (int i = 0; i < ring; ++i) south += a[i];
  for (int i = n - ring; i < n; ++i) north += a[i];
  south = static_cast<float>(static_cast<double>(south) / ring);
  north = static_cast<float>(static_cast<double>(north) / ring);
  OpenFile out = openFile(outPath, "wb");
  writeFloats(out, a.data(), a.size());
  out.close();
  return 0;
}

// Smooths each array named in a list file and writes the results with a new list. All the arrays
// are held in memory together, while one double buffer serves for each transform in turn.
int runGausssmoothAttributeList(CommandContext& context) {
  Args& args = context.args;
  const int bw = transformBandwidthArgument(args, 2);
  const char* listPath = args.str(3);
  const double sigma = args.real(4);
  const char* outList = args.str(5);
  const int n = gridSamples(bw);
  const int length = n + 2;  // the pole entries are written into every array
  int count = 0;
  // Each file holds the grid's values, with or without the poles.
  float** arrays = read_array_list(listPath, count, n);
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int j = 0; j < count; ++j) {
    // The array read may have only n values, so it is replaced by a buffer with room for the
    // poles. The old one is freed here, and the new one takes its place in arrays, to be freed at
    // the end.
    float* array = new float[length];
    std::copy(arrays[j], arrays[j] + n, array);
    delete[] arrays[j];
    arrays[j] = array;
    for (int i = 0; i < n; ++i) d[i] = array[i];
    heatSmooth(d.data(), bw, sigma);
    for (int i = 0; i < n; ++i) array[i] = static_cast<float>(d[i]);
    // Fills the last two entries, which new float[] left uninitialised; it has to run before the
    // arrays are written.
    reset_pole_vals(array, bw);
  }
  // %g keeps the suffix short: sigma 0.001 gives "_Gsmooth0.001.raw", while 0.00001 gives
  // "_Gsmooth1e-05.raw".
  const std::string suffix = formatString("_Gsmooth%g.raw", sigma);
  write_array_list(listPath, outList, arrays, length, suffix.c_str());
  for (int j = 0; j < count; ++j) delete[] arrays[j];
  delete[] arrays;
  return 0;
}

// Smooths the mesh's shape itself: the FST is built from the mesh rather than from a sample array,
// and the result is a new mesh held by fst.
int runGausssmoothShape(CommandContext& context) {
  Args& args = context.args;
  // This word is declared without a count check, so its arguments are required here, before the
  // mesh is read.
  args.require(5);
  const int bw = transformBandwidthArgument(args, 2);
  const double sigma = args.real(4);
  Solid& mesh = context.readMesh(1, 3);
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  FST fst(&mesh, bw, false, true);
  // Set before the transform runs, so that its tables are still there when the mesh is
  // reconstructed.
  fst.keep_tables = true;
  fst.Process_FST();
  if (sigma > 0) fst.convolve_gaussian2(sigma);
  fst.reconstruct_mesh(bw);
  // The output is closed only if the input had both poles: at bw 8, 258 vertices lead to a closed
  // sphere, and 256 leave it open.
  if (mesh.numVertices() == gridSamples(bw) + 2) fst.sphere->close_boundaries(false);
  writeMesh(*fst.sphere, args.str(5));
  return 0;
}

// Recomputes the points of grid vertices marked "fill" from the remaining ones. It serves four
// words, which differ in the kernel used and in whether the vertex strings are cleared.
int runRadialSmoothing(CommandContext& context) {
  Args& args = context.args;
  // These spellings, with their differing runs of "s", must match the declared words exactly; a
  // mismatch would silently select the other behaviour.
  const bool gauss = commandIs(context, "-radial_gausssmoothing") ||
                     commandIs(context, "-radial_gaussssmoothing_no_attributes");
  const bool clearStrings = commandIs(context, "-radialsmoothing_no_attributes") ||
                            commandIs(context, "-radial_gaussssmoothing_no_attributes");
  const int bw = transformBandwidthArgument(args, 2);
  const char* outPath = args.str(4);
  // Only the two gauss words declare a fifth argument, so it is not read for the others.
  const double sigma = gauss ? args.real(5) : 0.0;
  Solid& mesh = context.readMesh(1, 3);
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  const int n = gridSamples(bw);
  const std::vector<Vertex*> grid = gridVertices(mesh, bw, args.str(3));

  std::vector<double> x(n), y(n), z(n), held(n);
  for (int i = 0; i < n; ++i) {
    const int t = transformIndex(i, bw);
    const Vertex& v = *grid[i];
    // 0 marks a sample to be filled and 1 a known one. The flag goes to the same transformed index
    // as the coordinates, so the four arrays stay aligned.
    held[t] = isFill(v) ? 0.0 : 1.0;
    x[t] = v.point.x;
    y[t] = v.point.y;
    z[t] = v.point.z;
  }
  Tessary::fill_grid_samples(
      x.data(), y.data(), z.data(), held.data(), bw,
      gauss ? Tessary::GridFillKernel::ShrinkingHeat : Tessary::GridFillKernel::Smoothest, sigma);
  // Every grid point is taken from the arrays, not just the marked ones, so whatever the fill did
  // to known samples reaches the mesh too.
  for (int i = 0; i < n; ++i) {
    const int t = transformIndex(i, bw);
    grid[i]->point = Point(x[t], y[t], z[t]);
  }
  // True only when both poles are present, that is with n + 2 vertices; they are moved after the
  // rings because they depend on the new points.
  if (mesh.numVertices() > n + 1) mesh.reset_regular_poles(bw);
  // Every vertex's traits, the poles' too (a pole keeps a "fill" of the
  // sampling otherwise).
  if (clearStrings)
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) it.value()->string = "";
  writeMesh(mesh, outPath);
  return 0;
}

// Writes 0 for each "fill" vertex and 1 for the others, optionally blurred by a heat kernel.
int runRadialMask(CommandContext& context) {
  Args& args = context.args;
  const int bw = transformBandwidthArgument(args, 2);
  const char* outPath = args.str(4);
  Solid& mesh = context.readMesh(1, 3);
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  const int n = gridSamples(bw);
  const std::vector<Vertex*> grid = gridVertices(mesh, bw, args.str(3));
  // Only -radial_mask2 has room for the two pole entries; at bw 8 the outputs hold 256 and 258
  // values.
  const std::size_t length =
      static_cast<std::size_t>(n) + (commandIs(context, "-radial_mask2") ? 2 : 0);
  std::vector<float> f(length, 0.0f);
  std::vector<double> d(static_cast<std::size_t>(n));
  OpenFile out = openFile(outPath, "wb");
  for (int i = 0; i < n; ++i) d[transformIndex(i, bw)] = isFill(*grid[i]) ? 0.0 : 1.0;
  // Argument numbers start at 0, so a count above 5 means that argument 5, the optional sigma, was
  // given.
  if (args.count() > 5) {
    const double sigma = args.real(5);
    FST fst(d.data(), bw, true);
    fst.Process_FST();
    std::printf("sigma = %f\n", sigma);
    fst.convolve_gaussian2(sigma);
    fst.inverse_general(bw);
    // The heat kernel keeps a 0/1 mask within [0, 1]; the transform's
    // truncation at degree bw - 1 rings past the mask's edges (-0.24 to 1.06
    // at bw 8, sigma 0.001), which is cut.
    for (double& value : d) value = std::min(1.0, std::max(0.0, value));
  }
  for (int i = 0; i < n; ++i) f[i] = static_cast<float>(d[transformIndex(i, bw)]);
  // Pole values are made as for every grid array: the means of the rings
  // next to them.
  if (length > static_cast<std::size_t>(n)) reset_pole_vals(f.data(), bw);
  writeFloats(out, f.data(), f.size());
  out.close();
  return 0;
}

// Transforms a regular-sphere mesh and writes either a mesh rebuilt from its lower degrees or, for
// -FSTInv, a file of invariants.
int runFST(CommandContext& context) {
  Args& args = context.args;
  const bool invariants = commandIs(context, "-FSTInv");
  std::printf("FST\n");
  Solid& mesh = context.mesh(1);
  readMeshStream(mesh, args.str(3));
  const int bw = transformBandwidthArgument(args, 2);
  // Without a cutoff, bw is used and no degree is dropped. At bw 8, a cutoff of 3 keeps degrees 0,
  // 1 and 2. -FSTInv never reads argument 5.
  const int cutoff = !invariants && args.count() > 5 ? args.integer(5) : bw;
  // Vertex id v is read as grid vertex v: a sphere of another bandwidth would
  // be transformed as meaningless samples.
  requireRegularSphereMesh(mesh, args.str(3), bw, RegularSphereForm::Either, wordWorks(args));
  FST fst(&mesh, bw, false, true);
  // The tables are needed only for rebuilding a mesh, so the invariants run does not ask for them.
  if (!invariants) fst.keep_tables = true;
  fst.Process_FST();
  if (invariants) {
    fst.compute_invariants();
    fst.print_invariants(args.str(4));
  } else {
    // An exception from writing the mesh is turned into the usual failed-output message instead of
    // ending the program uncaught.
    try {
      fst.reprint_mesh2(args.str(4), cutoff, true);
    } catch (const Tessary::FException&) {
      Tessary::outputFailed(args.str(4));
    }
  }
  return 0;
}

}  // namespace

// Words that share a handler also share usage texts and argument lists where they can, so a change
// to one of these constants reaches each word that uses it.
GroupWords harmonicFilterWords() {
  // Usage texts shared by the words of a family.
  const UsageText gausssmoothAttributeUsage = {
      fmt("usage: %s %s   [spherical harmonic bandwidth]   [spherical param-n].m  "),
      line("[input data].raw   [standard deviation of Gaussian kernel]   [output].raw")};

  const UsageText radialsmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"), fmt("\n")};

  const UsageText radialGausssmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"),
                                               fmt(" [sigma]"), fmt("\n")};

  const UsageText radialMaskUsage = {
      fmt("usage: %s %s\t[bandwidth]\t[mesh].m [mask].raw (gaussian sigma)\n")};

  const UsageText fstUsage = {
      fmt("usage: %s -FST [bw] ['mesh'.m] ['out_mesh'.m] (frequency cutoff)\n"),
      fmt("usage: %s -FSTInv [bw] ['mesh'.m] ['SPH invariants file'.txt]\n")};

  const std::vector<Param> gausssmoothAttributeArgs = {
      gridBandwidth("bw"), input(FileKind::Mesh, "spherical-parameterisation mesh"),
      input(FileKind::VertexArray, "per-vertex float32 data"), real("sigma").atLeast(0),
      output(FileKind::GridArray, "output array")};
  // The third writes back at the map's own vertices.
  std::vector<Param> gausssmoothAttribute3Args = gausssmoothAttributeArgs;
  // Only the kind of the last parameter, the output, changes: the values written are then one per
  // map vertex and not one per grid entry.
  gausssmoothAttribute3Args.back().file = FileKind::VertexArray;
  const std::vector<Param> radialsmoothingArgs = {transformBandwidth("bw"),
                                                  input(FileKind::Mesh, "regular-sphere mesh"),
                                                  output(FileKind::Mesh, "output mesh")};
  const std::vector<Param> radialGausssmoothingArgs = {
      transformBandwidth("bw"), input(FileKind::Mesh, "regular-sphere mesh"),
      output(FileKind::Mesh, "output mesh"), real("sigma").atLeast(0)};
  const std::vector<Param> radialMaskArgs = {transformBandwidth("bw"),
                                             input(FileKind::Mesh, "regular-sphere mesh"),
                                             output(FileKind::GridArray, "output mask array"),
                                             optional(real("gaussian sigma").atLeast(0))};

  GroupWords w(CommandGroup::HarmonicFilter);
  w.checked(12, "-rotate_attribute", 5,
            {fmt("usage: %s -rotate_attribute [bandwidth] [regular attribute].raw  "
                 "[Euler angles file].txt [rotated output].raw\n")},
            runRotateAttribute)
      .args({transformBandwidth("bw"), input(FileKind::GridArray, "regular-sphere float32 array"),
             input(FileKind::EulerAngles, "Euler angles file"),
             output(FileKind::GridArray, "output array")});
  w.checked(20, "-gausssmooth_attribute", 6, gausssmoothAttributeUsage, runGausssmoothAttribute)
      .args(gausssmoothAttributeArgs);
  w.checked(21, "-gausssmooth_attribute3", 6, gausssmoothAttributeUsage, runGausssmoothAttribute)
      .family("-gausssmooth_attribute")
      .args(gausssmoothAttribute3Args);
  w.checked(22, "-gausssmooth_attribute2", 2,
            {fmt("usage: %s -gausssmooth_attribute2   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].raw   "
                  "[standard deviation of Gaussian kernel]   [output].raw")},
            runGausssmoothAttribute2)
      .args({transformBandwidth("bw"), input(FileKind::GridArray, "regular-sphere float32 array"),
             real("sigma").atLeast(0), output(FileKind::GridArray, "output array")});
  w.checked(23, "-gausssmooth_attribute_list", 2,
            {fmt("usage: %s -gausssmooth_attribute_list   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].txt   "
                  "[standard deviation of Gaussian kernel]   [output list].txt")},
            runGausssmoothAttributeList)
      .args({transformBandwidth("bw"),
             input(FileKind::FileList, "list file of regular-sphere arrays"),
             real("sigma").atLeast(0), output(FileKind::FileList, "output list file")});
  // Declared without a usage text, which is why its handler calls args.require itself.
  w.unchecked(24, "-gausssmooth_shape", runGausssmoothShape)
      .args({transformBandwidth("bw"), input(FileKind::Mesh, "regular sphere mesh"),
             real("sigma").atLeast(0), output(FileKind::Mesh, "output mesh")});
  w.checked(99, "-radialsmoothing", 4, radialsmoothingUsage, runRadialSmoothing)
      .args(radialsmoothingArgs);
  w.checked(100, "-radialsmoothing_no_attributes", 4, radialsmoothingUsage, runRadialSmoothing)
      .family("-radialsmoothing")
      .args(radialsmoothingArgs);
  w.checked(101, "-radial_gausssmoothing", 4, radialGausssmoothingUsage, runRadialSmoothing)
      .family("-radialsmoothing")
      .args(radialGausssmoothingArgs);
  w.checked(102, "-radial_gaussssmoothing_no_attributes", 4, radialGausssmoothingUsage,
            runRadialSmoothing)
      .family("-radialsmoothing")
      .args(radialGausssmoothingArgs);
  w.checked(104, "-radial_mask", 4, radialMaskUsage, runRadialMask).args(radialMaskArgs);
  w.checked(105, "-radial_mask2", 4, radialMaskUsage, runRadialMask)
      .family("-radial_mask")
      .args(radialMaskArgs);
  w.checked(114, "-FST", 4, fstUsage, runFST)
      .args({transformBandwidth("bw"), input(FileKind::Mesh, "regular-sphere mesh"),
             output(FileKind::Mesh, "output mesh"),
             // The degrees below it are kept: below 1 none is.
             optional(integer("frequency cutoff").atLeast(1))});
  // Uses the same two-line usage as -FST, so a wrong count for either word shows both forms.
  w.checked(115, "-FSTInv", 4, fstUsage, runFST)
      .family("-FST")
      .args({transformBandwidth("bw"), input(FileKind::Mesh, "regular-sphere mesh"),
             output(FileKind::Report, "output invariants text file")});
  return w;
}

}  // namespace gyrant
