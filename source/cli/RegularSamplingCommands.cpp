#include "cli/RegularSamplingCommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "core/ArrayFiles.h"
#include "core/InputFile.h"
#include "core/RunEnd.h"
#include "meshproc/PMRecords.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/FastSampling.h"
#include "spheremap/GridResampling.h"
#include "spheremap/HeldArea.h"
#include "spheremap/QuerySampling.h"

namespace gyrant {

using Tessary::Face;
using Tessary::FastSampling;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Vertex;

namespace {

int runRegularSphere(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  std::puts("on sphere");
  const int bw = bandwidthArgument(args, 2);
  Solid& sphere = context.mesh(1);
  sphere.generate_regular_sphere(bw, 0, 0);
  writeMesh(sphere, args.str(3));
  return 0;
}

int runSubsampleRegular(CommandContext& context) {
  Args& args = context.args;
  const int bw1 = bandwidthArgument(args, 2);
  const int bw2 = bandwidthArgument(args, 3);
  const char* inputPath = args.str(4);
  const Solid& input = context.readMesh(1, 4);
  requireRegularSphereMesh(input, inputPath, bw1, RegularSphereForm::Either, wordWorks(args));
  const int n1 = 4 * bw1 * bw1;
  std::vector<Point> fine(static_cast<std::size_t>(n1));
  for (int i = 0; i < n1; ++i) fine[i] = vertexWithId(input, i + 1, inputPath, bw1)->point;
  // The coarser grid's rings lie between the finer grid's unless the ratio
  // is odd: each of its points is interpolated where it lies.
  const std::vector<Point> coarse = Tessary::resampleRegularGrid(fine, bw1, bw2);
  Solid& sphere = context.mesh(2);
  sphere.generate_regular_sphere(bw2, 0, 0);
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it)
    it.value()->point = coarse[static_cast<std::size_t>(it.value()->id - 1)];
  writeMesh(sphere, args.str(5));
  return 0;
}

// ---- Sampling a surface on the regular sphere and back ----

void printFlushed(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

int runRegularSample(CommandContext& context) {
  Args& args = context.args;
  const bool fill = args.given("-set_fill");
  const int bw = bandwidthArgument(args, 2);
  Solid& map = context.readMesh(1, 3);
  requireSphereMap(map, args.str(3), SphereMapUse::kFaces);
  Solid& surface = context.readMesh(2, 4);
  const Point center = surface.center_mass();
  Solid& grid = context.mesh(8);
  grid.generate_regular_sphere(bw, 0, 0);
  FastSampling sampler(&map, &grid, &surface);
  sampler.propagate_fill = fill;
  sampler.Process_regular(bw, center, true, false);
  // Every grid direction lies in some face of a spherical map; one that
  // does not shows that the sphere given is no map of the surface.
  refuseUnlocated(unlocatedCount(grid), args.str(3));
  tellHeldArea(Tessary::closedGridArea(grid, bw), surface.surfaceArea(), args.str(4), "the grid");
  writeMesh(grid, args.str(5));
  return 0;
}

// Grid vertices in no face that lie outside the polar caps the cylinder map
// leaves uncovered: closer to the equator than the colatitude 0.03 pi / 1.06
// at which the surface's height range begins.
int unlocatedOutsideCaps(const Solid& sampled, int bw) {
  const double capZ = std::cos(0.03 * M_PI / 1.06);
  int count = 0;
  for (AVL::TreeIterator<Vertex> it(sampled.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (locatedFaceId(v) != 0 || v->id < 1 || v->id > 4 * bw * bw) continue;
    if (std::fabs(Solid::point_on_sphere(v->id - 1, bw).z) < capZ) ++count;
  }
  return count;
}

// -regularsampling, -regularsampling_no_attributes, -cylindersampling: the
// surface is mapped onto the sphere here (star or cylinder map) and sampled
// through that map.
int runRegularSampling(CommandContext& context) {
  Args& args = context.args;
  const bool cylinder = commandIs(context, "-cylindersampling");
  const bool noMarks = commandIs(context, "-regularsampling_no_attributes");
  const int bw = bandwidthArgument(args, 2);
  const char* path = args.str(3);
  const char* outputPath = args.str(4);
  Solid& surface = context.readMesh(2, 3);
  printFlushed("mesh read");
  // The map made here turns as the surface does.
  requireOutwardSurface(surface, path);
  Solid& map = context.mesh(1);
  surface.copy(map);
  printFlushed("mesh copied");
  const Point center = surface.center_mass();
  printFlushed("center found");
  Solid& grid = context.mesh(8);
  grid.generate_regular_sphere(bw, 0, 0);
  printFlushed("regular sphere generated");

  if (cylinder) {
    double zMax = -HUGE_VAL, zMin = HUGE_VAL;
    for (AVL::TreeIterator<Vertex> it(surface.vertices); !it.end(); ++it) {
      zMax = std::fmax(zMax, it.value()->point.z);
      zMin = std::fmin(zMin, it.value()->point.z);
    }
    const double h = zMax - zMin;
    // The colatitude is the height over the extent; a flat surface has none.
    if (!(h > 0.0)) Tessary::refuseInput("%s has no extent in z\n", path);
    const double zTop = zMax + 0.03 * h;
    for (AVL::TreeIterator<Vertex> it(map.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      const double theta = M_PI * std::fabs(p.z - zTop) / (1.06 * h);
      const double phi = (p - center).phi();
      p = Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
  } else {
    for (AVL::TreeIterator<Vertex> it(map.vertices); !it.end(); ++it) {
      Point& p = it.value()->point;
      const double r = (p - center).norm();
      // A vertex at the centre has no direction; it stays where it is.
      if (r > 0.0) p = (p - center) / r;
    }
  }
  printFlushed("star map done");
  FastSampling sampler(&map, &grid, &surface);
  printFlushed("fast sampling instantiated");
  Solid* sampled = sampler.Process_regular(bw, center, noMarks, false);
  const int unlocated = unlocatedCount(*sampled);
  // The star map of a whole closed surface about its centre covers the
  // sphere: a grid point in no face shows a surface with a hole (a file cut
  // at a line's end reads as one), whose samples would be made up. The
  // cylinder map leaves the polar caps above its colatitudes uncovered by
  // design; those points are filled and marked, any other is refused.
  refuseUnlocated(cylinder ? unlocatedOutsideCaps(*sampled, bw) : unlocated, path);
  reportUnlocated(unlocated);
  tellHeldArea(Tessary::closedGridArea(*sampled, bw), surface.surfaceArea(), path, "the grid");
  writeMesh(*sampled, outputPath);
  return 0;
}

// From a regularly sampled surface back to the vertices of an irregular
// spherical mesh, through the closed regular sphere.
int runRegularSample2(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  const char* sampledPath = args.str(4);
  Solid& sphere = context.readMesh(2, 3);
  // Its faces are the output's: a sphere facing inward would turn the
  // sampled surface inside out.
  requireSphereMap(sphere, args.str(3), SphereMapUse::kFaces);
  Solid& sampled = context.readMesh(1, 4);
  // The corners of the located grid faces are read from it by vertex id.
  requireRegularSphereMesh(sampled, sampledPath, bw, RegularSphereForm::Either, wordWorks(args));
  sampled.close_boundaries(false);
  Solid& output = context.mesh(3);
  sphere.copy(output);
  Solid& grid = context.mesh(8);
  grid.generate_regular_sphere(bw, 0, 0);
  grid.close_boundaries(false);

  Tessary::BrumeRoutines::find_spherical_uv2(bw, &grid, &sphere, false);
  int unlocated = 0;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int faceId = locatedFaceId(v);
    if (faceId == 0) {
      ++unlocated;
      continue;
    }
    // The grid face's corners are taken from the sampled surface by vertex
    // id, not its face by face id: a surface closed by another routine
    // numbers and orders its pole fans otherwise.
    const Face* f = grid.idFace(faceId);
    const Tessary::vertexPlaneTrait* t = Tessary::findTrait<Tessary::vertexPlaneTrait>(v);
    Point p;
    for (int c = 0; c < 3; ++c)
      p += vertexWithId(sampled, f->cornerVertex(c)->id, sampledPath, bw)->point *
           t->m_barycentric[c];
    output.idVertex(v->id)->point = p;
  }
  // The closed regular sphere covers every direction: a vertex it does not
  // hold has no sampled position to take.
  refuseUnlocated(unlocated, args.str(3));
  tellHeldArea(output.surfaceArea(), sampled.surfaceArea(), sampledPath, args.str(5));
  writeMesh(output, args.str(5));
  return 0;
}

// The values of every place the list option stands, each list running to
// the next argument that begins with '-'.
std::vector<std::string> listedValues(const Args& args, const char* option) {
  std::vector<std::string> values;
  for (const int at : args.optionPlaces(option))
    for (const int j : args.valuePlaces(at)) values.emplace_back(args.str(j));
  return values;
}

int runFastSampling(CommandContext& context) {
  Args& args = context.args;
  Solid& map = context.readMesh(1, 2);
  requireSphereMap(map, args.str(2), SphereMapUse::kFaces);
  Solid& query = context.readMesh(8, 3);
  requireSphereMap(query, args.str(3), SphereMapUse::kDirections);
  Solid& surface = context.readMesh(2, 4);
  const char* outputPath = args.str(5);

  // Each input array is sampled into the output at its place: the names of
  // -tmp_atts into those of -tar_atts, each line of the input list into the
  // file the same line of the output list names. Both lists are read, never
  // written.
  // The declaration pairs -tmp_atts with -tar_atts and the two lists.
  std::vector<std::string> outputNames = listedValues(args, "-tar_atts");
  std::vector<std::string> inputNames = listedValues(args, "-tmp_atts");
  const int inputListAt = args.lastOption("-tmp_atts_list");
  const int outputListAt = args.lastOption("-tar_atts_list");
  const int named = static_cast<int>(inputNames.size());
  if (inputListAt >= 0) {
    const char* inputList = args.str(inputListAt + 1);
    const char* outputList = args.str(outputListAt + 1);
    const std::vector<std::string> listedInputs = listedFileNames(inputList);
    const std::vector<std::string> listedOutputs = listedFileNames(outputList);
    if (listedInputs.size() != listedOutputs.size())
      refuseInput("%s lists %zu arrays and %s %zu: the two lists pair line by line\n", inputList,
                  listedInputs.size(), outputList, listedOutputs.size());
    inputNames.insert(inputNames.end(), listedInputs.begin(), listedInputs.end());
    outputNames.insert(outputNames.end(), listedOutputs.begin(), listedOutputs.end());
  }
  const bool fill = args.given("-set_fill");
  const bool nearest = args.given("-nearest");

  const int count = static_cast<int>(inputNames.size());
  std::printf("N_atts = %i\n", named);
  const std::size_t surfaceCount = static_cast<std::size_t>(surface.numVertices());
  std::printf("N_atts %i\n", count);
  std::fflush(stdout);
  std::vector<std::vector<float>> inputs;
  for (int j = 0; j < count; ++j) {
    const std::string& name = inputNames[static_cast<std::size_t>(j)];
    if (j < named) std::printf("input atributes name: %s\n", name.c_str());
    std::FILE* probe = Tessary::openInputFile(name.c_str());
    if (probe == nullptr) Tessary::refuseInput("file %s does not exist\n", name.c_str());
    std::fclose(probe);
    inputs.push_back(readRawFile(name.c_str(), surfaceCount));
  }
  Tessary::QuerySamplingSettings settings;
  settings.fill = fill;
  settings.nearest = nearest;
  std::vector<std::vector<float>> outputs =
      Tessary::sampleAtQuery(map, query, surface, inputs, settings);
  const int queryCount = query.numVertices();
  // A query point in no face of the map has no sample to take.
  refuseUnlocated(unlocatedCount(query), args.str(2));
  // A query mesh that is a whole sphere (an open regular grid once its
  // poles close it) holds the surface as a grid does; a patch does not.
  const int queryBw = static_cast<int>(std::lround(std::sqrt(queryCount / 4.0)));
  if (queryCount > 0 && 4 * queryBw * queryBw == queryCount)
    tellHeldArea(Tessary::closedGridArea(query, queryBw), surface.surfaceArea(), args.str(4),
                 "the sampled mesh");
  else if (Tessary::surfaceTopology(query).closedGenus0())
    tellHeldArea(query.surfaceArea(), surface.surfaceArea(), args.str(4), "the sampled mesh");

  for (int j = 0; j < count; ++j)
    writeRawFile(outputNames[static_cast<std::size_t>(j)].c_str(),
                 outputs[static_cast<std::size_t>(j)]);
  writeMesh(query, outputPath);
  return 0;
}

}  // namespace

GroupWords regularSamplingWords() {
  // Usage texts shared by the words of a family.
  const UsageText regularsamplingUsage = {fmt("usage: %s %s [bandwidth] [input].m [output].m\n")};

  const UsageText fastsamplingUsage = {
      fmt("usage: %s -fastsampling input_sphere regular_sphere input_original output_sampled "
          "(options)\n"),
      line("options: -tmp_atts (file 1).raw ... (file n).raw - input attribute files to be "
           "sampled"),
      line("\t\t -tar_atts (file 1).raw ... (file n).raw - output sampled attribute files"),
      line("\t\t -tmp_atts_list (tmp_list).txt - list of input .raw files to be sampled"),
      line("\t\t -tar_atts_list (tar_list).txt - list of outputs of be written (need not exist)"),
      line("\t\t -set_fill - sets 'fill' field for verts falling into 'fill' faces"),
      line("\t\t -nearest - interpolates scalar attributes using nearest neighbor")};

  // What the words of a family read.
  const std::vector<Param> regularsamplingArgs = {gridBandwidth("bw"),
                                                  input(FileKind::Mesh, "input surface"),
                                                  output(FileKind::Mesh, "output mesh")};
  const std::vector<OptionDecl> fastsamplingOptions = {
      option("-tar_atts", {list(output(FileKind::VertexArray, "output attribute file"))}),
      option("-tmp_atts", {list(input(FileKind::VertexArray, "input attribute file"))}),
      option("-tar_atts_list", {input(FileKind::FileList, "output list")}),
      option("-tmp_atts_list", {input(FileKind::FileList, "input list")}),
      flag("-set_fill"),
      flag("-nearest")};

  GroupWords w(CommandGroup::RegularSampling);
  w.unchecked(6, "-regularsphere", runRegularSphere)
      .args({gridBandwidth("bw"), output(FileKind::Mesh, "output mesh")});
  w.checked(8, "-subsample_regular", 5,
            {fmt("usage: %s -subsample_regular [bw1] [bw2] [input mesh] "
                 "[subsampled output]\n")},
            runSubsampleRegular)
      .args({gridBandwidth("bw1"), gridBandwidth("bw2"), input(FileKind::Mesh, "sampled surface"),
             output(FileKind::Mesh, "output mesh")})
      // A smaller grid cannot give every sample of a larger one.
      .ordered("bw2", "bw1");
  w.checked(9, "-regularsample", 5,
            {fmt("usage: %s -regularsample bw input_sphere original_input "
                 "regular_output\n"),
             line("options: "),
             line("-set_fill: sets 'fill' field for each vertex falling into 'fill' face")},
            runRegularSample)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "spherical map"),
             input(FileKind::Mesh, "surface"), output(FileKind::Mesh, "output mesh")})
      .options(6, {flag("-set_fill")})
      .mapOf("spherical map", "surface");
  w.checked(10, "-regularsample2", 5,
            {fmt("usage: %s -regularsample2 [bandwidth] [irr. spherical mesh].m  "
                 "[original mesh].m  [sampled].m\n")},
            runRegularSample2)
      .args({gridBandwidth("bw"), input(FileKind::Mesh, "irregular spherical mesh"),
             input(FileKind::Mesh, "sampled surface"), output(FileKind::Mesh, "output mesh")});
  w.checked(26, "-regularsampling", 4, regularsamplingUsage, runRegularSampling)
      .args(regularsamplingArgs);
  w.checked(27, "-regularsampling_no_attributes", 4, regularsamplingUsage, runRegularSampling)
      .family("-regularsampling")
      .args(regularsamplingArgs);
  w.checked(28, "-cylindersampling", 4, regularsamplingUsage, runRegularSampling)
      .family("-regularsampling")
      .args(regularsamplingArgs);
  w.checked(46, "-fastsampling", 5, fastsamplingUsage, runFastSampling)
      .args({input(FileKind::Mesh, "spherical map"), input(FileKind::Mesh, "query mesh"),
             input(FileKind::Mesh, "surface"), output(FileKind::Mesh, "output mesh")})
      .options(6, fastsamplingOptions)
      .pairedLists("-tar_atts", "-tmp_atts")
      .together("-tar_atts_list", "-tmp_atts_list")
      .mapOf("spherical map", "surface");
  return w;
}

}  // namespace gyrant
