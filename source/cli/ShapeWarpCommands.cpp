/*
 * Runs four commands on meshes and images: a random warp of a mesh, the alignment of shapes to
 * labelled image regions, a signed-distance flow of a template mesh, and the sampling of an image
 * at a mesh's vertices. shapeWarpWords ties each command word to its handler and declares the
 * arguments. The handlers then read those arguments by fixed index, so a change of order in a
 * declaration needs the same change in its handler. A handler reads and checks its input, passes
 * it to a library routine and writes the result. The warp and the flow work in place: the mesh
 * that was read is the mesh that is written.
 */
#include "cli/ShapeWarpCommands.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/CrossCorrelationCommands.h"
#include "cli/SphereSamplingSupport.h"
#include "core/DenseArrays.h"
#include "core/MeasureText.h"
#include "core/RunEnd.h"
#include "core/Vector4.h"
#include "spheremap/RandomShapeWarp.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/TransformFiles.h"
#include "volume/Volume.h"
#include "volume/VoxelOperations.h"
#include "volume/alignROIs.h"
#include "volume/sdflow.h"

namespace gyrant {

// ---- -random_shape_warp ----
namespace {

int runRandomShapeWarp(CommandContext& context) {
  Args& args = context.args;
  // One shape per second of the clock, or per seed given.
  Tessary::RandomShapeWarpSettings settings;
  // If -seed is given more than once the last one counts; its value is the argument right after
  // it.
  const int seedAt = args.lastOption("-seed");
  settings.seed = seedAt >= 0 ? static_cast<std::uint32_t>(args.integer(seedAt + 1))
                              : static_cast<std::uint32_t>(std::time(nullptr));
  Tessary::Solid& mesh = context.readMesh(1, 2);
  settings.spatialMagnitude = args.real(3);
  settings.spatialSigma = args.real(4);
  settings.surfaceMagnitude = args.real(5);
  settings.surfaceSigma = args.real(6);
  const char* outputPath = args.str(7);
  std::puts("about to read extra sphere");
  // Index 7 is the output, so a positional argument at 8 can only be the sphere. The plain
  // argument count would not do, since "-seed 5" after the output also fills index 8.
  const bool withSphere = args.positionalEnd() > 8;
  // The reference is taken whether or not a sphere is given; the read below fills the same slot 2,
  // so it sees the loaded mesh.
  Tessary::Solid& sphere = context.mesh(2);
  if (withSphere) {
    context.readMesh(2, 8);
    requireSphereMap(sphere, args.str(8), SphereMapUse::kFaces);
  }

  std::puts("about to compute dimesnions");
  // Both measures are tested below as "not greater than 0", which refuses NaN as well as zero.
  const double extent = mesh.max_eucledian_extent();
  const double edge = mesh.average_edge_length();
  // The warp grid is made from the mesh's extent and edges.
  if (!(extent > 0.0) || !(edge > 0.0))
    Tessary::refuseInput("%s has no extent to warp\n", args.str(2));
  std::puts("shape dimensions done");
  std::printf("av edge %s, extent: %s\n", Tessary::measureText(edge).c_str(),
              Tessary::measureText(extent).c_str());
  settings.extent = extent;
  settings.meanEdge = edge;
  if (withSphere) {
    // The settings only borrow the sphere, which stays in the context's slot. Without a sphere
    // argument both fields keep their defaults.
    settings.sphere = &sphere;
    settings.spherePath = args.str(8);
  }

  Tessary::randomShapeWarp(mesh, settings);
  std::puts("writing");
  writeMesh(mesh, outputPath);
  return 0;
}

}  // namespace

namespace {

// ---- Region alignment and signed-distance flow ----

// fopen, or "error opening file %s\n" and status 1.
OpenFile openAlignOutput(const char* path) {
  Tessary::OutputFile file;
  if (!file.open(path, "w")) Tessary::refuseInput("error opening file %s\n", path);
  return OpenFile(std::move(file), path);
}

// Each label must mark a voxel the alignment reads (those off the image's
// border): a region without one has no centre, and the fit would turn on
// the others alone.
void requireLabelled(const Tessary::floatArray3D& labels, const Tessary::Grid3D& g,
                     const std::vector<int>& ids, const char* imagePath) {
  // Two flags per label, so that a label missing from the image and one found only on its border
  // get different messages.
  std::vector<char> anywhere(ids.size(), 0), inside(ids.size(), 0);
  for (long i = 0; i < g.m; ++i)
    for (long j = 0; j < g.n; ++j)
      for (long k = 0; k < g.p; ++k) {
        const float value = labels(i, j, k);
        // A 5 x 5 x 5 image leaves 27 inner voxels. An axis shorter than 3 leaves none, and then
        // no label can pass.
        const bool border =
            i == 0 || j == 0 || k == 0 || i + 1 == g.m || j + 1 == g.n || k + 1 == g.p;
        for (std::size_t r = 0; r < ids.size(); ++r) {
          // The match is exact: a voxel of 2.5 belongs to neither label 2 nor label 3. The loop
          // goes on after a match, so a label given twice has both its entries marked.
          if (static_cast<float>(ids[r]) != value) continue;
          anywhere[r] = 1;
          if (!border) inside[r] = 1;
        }
      }
  // Absence is tested first, because a label found nowhere is also not inside and would get the
  // wrong message.
  for (std::size_t r = 0; r < ids.size(); ++r) {
    if (!anywhere[r]) Tessary::refuseInput("label %d marks no voxel of %s\n", ids[r], imagePath);
    if (!inside[r])
      Tessary::refuseInput("label %d marks only voxels on the border of %s\n", ids[r], imagePath);
  }
}

int runAlignRois(CommandContext& context) {
  Args& args = context.args;
  // The label list ends at the first word from argument 12 on that begins
  // with "-"; "-flip_out" anywhere there names the flip file.
  const int argc = args.count();
  // Indices from 3 hold N shapes, then N ids, then the output at end - 1, so end is 2N + 4. Twelve
  // arguments are the case of four shapes: shapes at 3 to 6, ids at 7 to 10, output at 11.
  int end = argc == 12 ? 12 : -1;
  const char* flipPath = nullptr;
  for (int i = 12; i < argc; ++i) {
    const char* word = args.str(i);
    // Only the first such word sets the end; the scan goes on past it to find the flip file, and a
    // later "-flip_out" replaces an earlier one.
    if (end < 0 && word[0] == '-') end = i;
    if (std::strcmp(word, "-flip_out") == 0) flipPath = args.str(i + 1);
  }
  if (end < 0) end = argc;
  // Shapes and ids together must be even in number: an end of 13 leaves 9 words, which cannot be
  // paired.
  if ((end - 4) % 2 != 0)
    Tessary::refuseInput(
        "number of labels must match number of input mesh files: %d mesh files "
        "and labels after %s, an odd count\n",
        end - 4, args.str(2));
  const int N = (end - 4) / 2;
  std::printf("%i Labels to be used\n", N);

  const char* labelPath = args.str(2);
  Tessary::Grid3D grid;
  Tessary::floatArray3D labels = Tessary::INIT_img3D::readImageNamed(labelPath, &grid, false);
  // The ids are read ahead of the shapes so that a label the image lacks stops the run before any
  // mesh is loaded.
  std::vector<int> given;
  for (int k = 0; k < N; ++k) given.push_back(args.integer(N + 3 + k));
  requireLabelled(labels, grid, given, labelPath);
  std::vector<Tessary::Solid> meshes(static_cast<std::size_t>(N));
  // The aligner takes its labels with their count in front: ids[0] is N, and ids[k + 1] belongs to
  // meshes[k].
  std::vector<int> ids(static_cast<std::size_t>(N) + 1);
  ids[0] = N;
  for (int k = 0; k < N; ++k) {
    const char* path = args.str(3 + k);
    // The reader has said why a file cannot be read.
    if (!meshes[static_cast<std::size_t>(k)].read(path)) Tessary::endRun(1);
    // A shape without faces has no centre to align.
    if (meshes[static_cast<std::size_t>(k)].numFaces() == 0)
      Tessary::refuseInput("%s holds no faces\n", path);
    ids[static_cast<std::size_t>(k) + 1] = args.integer(N + 3 + k);
  }
  OpenFile out = openAlignOutput(args.str(end - 1));
  // Both outputs are opened before the alignment runs, so that a flip file
  // that cannot be created does not cost the whole computation.
  std::unique_ptr<OpenFile> flip;
  if (flipPath != nullptr) flip = std::make_unique<OpenFile>(openAlignOutput(flipPath));

  // The aligner gets bare pointers into ids and meshes, so neither vector may be resized or
  // destroyed while it is in use.
  Tessary::alignROIs aligner(labels, grid, ids.data(), meshes.data());
  aligner.Process();
  reportMatches(aligner.m_matches, "the shapes' centres", args.str(2), "");
  if (flip) {
    std::fprintf(flip->get(), aligner.m_flipped ? "1\n" : "0\n");
    flip->close();
  }
  // "%lf" keeps six decimals, so an entry of 0.0000001 is written as 0.000000.
  for (int r = 0; r < 4; ++r) {
    const Tessary::Vector4& row = aligner.m_transform[r];
    std::fprintf(out.get(), "%lf %lf %lf %lf\n", static_cast<double>(row[0]),
                 static_cast<double>(row[1]), static_cast<double>(row[2]),
                 static_cast<double>(row[3]));
  }
  out.close();
  return 0;
}

int runSignedDistanceFlow(CommandContext& context) {
  Args& args = context.args;
  const char* targetPath = args.str(2);
  Tessary::Solid& target = context.readMesh(1, 2);
  Tessary::Solid& shape = context.readMesh(2, 3);
  const double gridRatio = args.real(4);
  // The flow samples the target's signed distance: it needs an inside and a
  // grid.
  if (target.numFaces() == 0) Tessary::refuseInput("%s holds no faces\n", targetPath);
  // The template is passed too, so the grid is judged with both meshes in view and not the target
  // alone.
  if (!Tessary::fittedGridUsable(target, gridRatio, &shape))
    Tessary::refuseInput("cannot fit a voxel grid to %s with edge ratio %s\n", targetPath,
                         args.str(4));
  // The cost handed over is that of one step, the template's vertices times the seconds per
  // vertex; argument 5 is the number of steps.
  requireCountTime(args, 5, shape.numVertices() * Tessary::SDflow::kStepSecondsPerVertex);
  Tessary::SDflow flow;
  // Both meshes stay owned by the context. The flow moves the template through this pointer, which
  // is why shape holds the result afterwards.
  flow.m_target = &target;
  flow.m_template = &shape;
  flow.process(gridRatio, args.integer(5), args.real(6), args.real(7), args.real(8));
  // Checked before writing, so that a flow that ran off to NaN or infinity does not leave a mesh
  // file that looks like a result.
  requireFiniteMesh(shape, "the flow");
  writeMesh(shape, args.str(9));
  return 0;
}

// ---- Volume sampling ----

int runVolSurfInterp(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(4);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  const char* imageName = args.str(3);
  Tessary::Grid3D grid;
  Tessary::floatArray3D volume = Tessary::INIT_img3D::readImageNamed(imageName, &grid, false);
  std::printf("read\n");
  Tessary::storeIntensityRange(volume);
  OpenFile out = openFile(args.str(4), "wb");
  std::printf("buffer set\n");
  // Filled by the sampling below. Neither count stops the run: each is only reported, and the
  // output is still written.
  long outside = 0, notFinite = 0;
  const std::vector<float> values =
      Tessary::sampleAtVertices(mesh, volume, grid, &outside, &notFinite);
  // Their zeros are not image values: a mesh and an image in different
  // coordinates would otherwise pass unnoticed.
  if (outside > 0)
    std::fprintf(stderr, "%ld of the %zu vertices of %s lie outside the image %s\n", outside,
                 values.size(), args.str(2), imageName);
  if (notFinite > 0)
    Tessary::tellInputProblem(
        "%ld of the %zu vertices of %s are sampled from voxels of %s that "
        "are not finite (NaN or infinite): they get 0\n",
        notFinite, values.size(), args.str(2), imageName);
  // One float per vertex, zeros included, so that the array's length still matches the mesh.
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

}  // namespace

GroupWords shapeWarpWords() {
  GroupWords w(CommandGroup::ShapeWarp);
  // The number after the word is the index of the last argument it cannot do without, here the
  // output when four shapes are given. Options start at 12, where the scan in runAlignRois starts
  // too.
  w.checked(
       116, "-align_ROIs", 11,
       {fmt("usage: %s -align_ROIs [label volume].img [shape 1].m ... "
            "[shape N].m\n"),
        line("[id 1](int) ... [id N](int) [output transform].txt"),
        line("\n minimum of 4 labels must be used"), line("options:\n -flip_out [flip file].txt")},
       runAlignRois)
      .args({input(FileKind::Image, "label volume"), list(input(FileKind::Mesh, "shape")),
             list(integer("id")), output(FileKind::Matrix, "output transform")})
      .options(12, {option("-flip_out", {output(FileKind::Report, "flip file")})});
  // An unchecked word carries no usage text or least count here; its handler calls require itself.
  w.unchecked(122, "-vol_surf_interp", runVolSurfInterp)
      .args({input(FileKind::Mesh, "mesh"), input(FileKind::Image, "image"),
             output(FileKind::VertexArray, "output raw")});
  // Zero iterations and zero weights are accepted, but the grid ratio and the step size must be
  // greater than 0.
  w.checked(154, "-signed_distance_flow", 9,
            {fmt("usage: %s -signed_distance_flow [target] [template] [grid_ratio] "
                 "[iters] [step_size] [reg_wt] [lap wt] [output].m\n")},
            runSignedDistanceFlow)
      .args({input(FileKind::Mesh, "target"), input(FileKind::Mesh, "template"),
             real("grid ratio").above(0), integer("iters").atLeast(0), real("step size").above(0),
             real("reg wt").atLeast(0), real("lap wt").atLeast(0),
             output(FileKind::Mesh, "output mesh")});
  // The optional sphere and the options both begin at index 8, the case runRandomShapeWarp tells
  // apart with positionalEnd. The two magnitudes have no lower bound, unlike the sigmas.
  w.checked(226, "-random_shape_warp", 7,
            {fmt("usage: %s -random_shape_warp [mesh].m [spatial warp magnitude] "
                 "[spatial sigma]\n"),
             line("\t\t[surface noise mag] [surface sigma] [output].m (sphere).m"),
             line("options:\n -seed [n]")},
            runRandomShapeWarp)
      // A Gaussian's width is no less than 0 (0: not smoothed).
      .args({input(FileKind::Mesh, "mesh"), real("spatial warp magnitude").asFloat(),
             real("spatial sigma").atLeast(0), real("surface noise mag").asFloat(),
             real("surface sigma").atLeast(0), output(FileKind::Mesh, "output mesh"),
             optional(input(FileKind::Mesh, "sphere"))})
      .options(8, {option("-seed", {integer("seed").atLeast(0)})})
      .mapOf("sphere", "mesh", Tessary::OpenGrid::Neither);
  return w;
}

}  // namespace gyrant
