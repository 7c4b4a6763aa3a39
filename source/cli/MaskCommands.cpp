#include "cli/MaskCommands.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/DenseArrays.h"
#include "core/RunEnd.h"
#include "volume/AnalyzeHeader.h"
#include "volume/Convolution3D.h"
#include "volume/FileIO_3D.h"
#include "volume/INIT_img3D.h"
#include "volume/Volume.h"
#include "volume/VoxelOperations.h"

namespace gyrant {

using Tessary::FileIO_3D;
using Tessary::floatArray3D;
using Tessary::Grid3D;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::Volume;

namespace {

int runMask(CommandContext& context) {
  Args& args = context.args;
  const bool onHeaderGrid = commandIs(context, "-mask2") || commandIs(context, "-signed_dist2");
  const bool mask = commandIs(context, "-mask") || commandIs(context, "-mask2");
  const char* meshPath = args.str(2);
  Solid& mesh = context.readMesh(1, 2);
  // A mesh without faces has no inside to measure.
  if (mesh.numFaces() == 0) Tessary::refuseInput("%s holds no faces\n", meshPath);
  requireClosedSurface(mesh, meshPath);

  Grid3D grid;
  double ratio = 0.0;
  if (onHeaderGrid) {
    grid.hdr2grid(Tessary::imageFilesOf(args.str(3)).header.c_str());
    ratio = mesh.average_edge_length() / std::min({grid.dx, grid.dy, grid.dz});
  } else {
    ratio = args.real(3);
    if (!Tessary::fittedGridUsable(mesh, ratio))
      Tessary::refuseInput("cannot fit a voxel grid to %s with edge ratio %s\n", meshPath,
                           args.str(3));
    Volume fitted(&mesh, ratio);
    grid = fitted.grid;
    // So that the image's header can record where it lies.
    grid.startOnWholeVoxels();
  }

  Volume V(&mesh, ratio, grid);
  V.grid.print();
  V.SDalloc(V.grid);
  V.Signed_distance(V.SD, V.grid);
  V.SDrelease();

  const double sigma = args.count() >= 6 ? args.real(5) : 0.0;
  const float level = args.count() >= 7 ? static_cast<float>(args.real(6)) : 0.0f;

  // The distance is that of the voxel's own slice, and beyond a couple of
  // voxels outside it is no distance at all (rows that miss the mesh hold a
  // fixed far value): every word uses it clamped at -2 voxels, the field
  // the signed-distance words write. The smoothing (sigma in voxels of the
  // smallest side) takes the field to go on beyond the grid as its border,
  // so that nothing wraps round from the grid's far side.
  const float floor = -2.0f * V.grid.dz;
  float* const values = V.SD.data;
  const long count = V.SD.extent[0] * V.SD.extent[1] * V.SD.extent[2];
  for (long v = 0; v < count; ++v) values[v] = std::max(values[v], floor);
  if (sigma > 0) Tessary::smoothWithGaussian3DBeyondBorder(V.grid, static_cast<float>(sigma), V.SD);

  if (mask) {
    long above = 0, below = 0;
    float lowest = count > 0 ? values[0] : 0.0f, highest = lowest;
    for (long v = 0; v < count; ++v) {
      float& value = values[v];
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
      if (value > level) {
        value = 1.0f;
        ++above;
      } else if (value < level) {
        value = 0.0f;
        ++below;
      }
    }
    // A level outside the field's values makes a mask of one value: said,
    // since it is rarely what was meant (a level in voxels, or of a sign
    // turned about).
    if (above == 0 || below == 0)
      Tessary::tellInputProblem(
          "level set %g leaves the mask %s: the %s distances lie from %g to %g\n",
          static_cast<double>(level), above == 0 ? "empty" : "full",
          sigma > 0 ? "smoothed signed" : "signed", static_cast<double>(lowest),
          static_cast<double>(highest));
  }

  const Tessary::ImageFiles out = Tessary::imageOutputFilesOf(args.str(4));
  if (!mask)
    FileIO_3D::write_bin_ssi(V.SD, out.image, out.header, 256, &V.grid);
  else if (onHeaderGrid)
    FileIO_3D::write_bin_uc(V.SD, out.image, out.header, &V.grid);
  else
    FileIO_3D::write_bin_usi(V.SD, out.image, out.header, 256, &V.grid);
  return 0;
}

int runKeepBiggestPieceMask(CommandContext& context) {
  Args& args = context.args;
  const char* input = args.str(2);
  Grid3D grid;
  floatArray3D volume = Tessary::INIT_img3D::readImageNamed(input, &grid, false);
  const float label = static_cast<float>(args.real(3));
  // A label no voxel holds has no piece to keep.
  bool held = false;
  for (long i = 0; i < grid.m && !held; ++i)
    for (long j = 0; j < grid.n && !held; ++j)
      for (long k = 0; k < grid.p && !held; ++k) held = volume(i, j, k) == label;
  if (!held) Tessary::refuseInput("label %s marks no voxel of %s\n", args.str(3), input);
  floatArray3D piece = Tessary::Keep_largest_component_mask(volume, label, grid);
  const Tessary::ImageFiles out = Tessary::imageOutputFilesOf(args.str(4));
  FileIO_3D::write_bin_usi(piece, out.image, out.header, 1, &grid);
  return 0;
}

}  // namespace

GroupWords maskWords() {
  // Usage texts shared by the words of a family.
  // Each form's line names the word typed; the other forms' lines stay, one
  // word to a line.
  const UsageText maskUsage = {
      fmt("usage: %s %s [input mesh].m [edge ratio] [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s -mask2 [input mesh].m [analyze header].hdr [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s -signed_dist2 [input mesh].m [analyze header].hdr [output mask].img "
          "(gaussian sigma) (level set)\n")};
  const UsageText mask2Usage = {
      fmt("usage: %s -mask [input mesh].m [edge ratio] [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s -signed_dist [input mesh].m [edge ratio] [output mask].img "
          "(gaussian sigma) (level set)\n"),
      fmt("usage: %s %s [input mesh].m [analyze header].hdr [output mask].img "
          "(gaussian sigma) (level set)\n")};

  GroupWords w(CommandGroup::Mask);
  // The words on a fitted grid read the edge ratio; those on a header's grid
  // read the header in its place.
  // A Gaussian's width is no less than 0 (0: not smoothed).
  const std::vector<Param> fittedArgs = {
      input(FileKind::Mesh, "input mesh"), real("edge ratio").above(0),
      output(FileKind::Image, "output mask"), optional(real("gaussian sigma").atLeast(0)),
      optional(real("level set"))};
  const std::vector<Param> headerArgs = {
      input(FileKind::Mesh, "input mesh"), input(FileKind::Image, "analyze header"),
      output(FileKind::Image, "output mask"), optional(real("gaussian sigma").atLeast(0)),
      optional(real("level set"))};

  w.checked(156, "-mask", 4, maskUsage, runMask).args(fittedArgs);
  w.checked(157, "-signed_dist", 4, maskUsage, runMask).family("-mask").args(fittedArgs);
  w.checked(158, "-mask2", 4, mask2Usage, runMask).family("-mask").args(headerArgs);
  w.checked(159, "-signed_dist2", 4, mask2Usage, runMask).family("-mask").args(headerArgs);
  w.checked(160, "-keep_biggest_piece_mask", 4,
            {fmt("usage: %s -keep_biggest_piece_mask [input].img [label_id (int) ] "
                 "[output].img\n")},
            runKeepBiggestPieceMask)
      .args({input(FileKind::Image, "input image"), real("label id").asFloat(),
             output(FileKind::Image, "output image")});
  return w;
}

}  // namespace gyrant
