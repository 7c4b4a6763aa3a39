/*
 * Converts between AIR records, matrix text files and landmark warps, with a short handler for
 * each conversion. A handler reads its input, keeps the transform in memory and writes one output
 * file. The transform of a matrix file or a warp is inverted on its way into a record, and a
 * record's transform is inverted on its way out to a matrix file, so these directions must be
 * changed together. The -xfm2air728 and -lmw2air728 words share the handlers of their plain forms,
 * which look at the typed word to choose the writer.
 */
#include "cli/TransformFileCommands.h"

#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/Matrix4x4.h"
#include "volume/Air2Field.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/TransformFiles.h"

namespace gyrant {

using Tessary::Air2Field;
using Tessary::Grid3D;
using Tessary::Matrix4x4;

namespace {

// The line number the matrix reader prints when it cannot set its buffer.
constexpr int kXfm2AirBufferLine = 7221;

// The grid of an Analyze image; its voxels are not kept.
Grid3D imageGrid(const char* imageFile) {
  Grid3D grid;
  Tessary::INIT_img3D::readImageNamed(imageFile, &grid, true);
  return grid;
}

int runAirScale(CommandContext& context) {
  Args& args = context.args;
  const char* output = args.str(3);
  Air2Field air;
  air.readAir(args.str(2));
  // Records made from a similarity keep its scale in the last entry.
  Tessary::writeScaleFile(output, Tessary::volumeScale(air.transform));
  return 0;
}

// Reads with the same readAir call as runAirS2L; the conversion lies wholly in the choice of
// writeAir over writeAir728.
int runAirL2S(CommandContext& context) {
  Args& args = context.args;
  const char* output = args.str(3);
  Air2Field air;
  air.readAir(args.str(2));
  air.writeAir(output);
  return 0;
}

int runAirS2L(CommandContext& context) {
  Args& args = context.args;
  const char* output = args.str(3);
  Air2Field air;
  air.readAir(args.str(2));
  air.writeAir728(output);
  return 0;
}

int runXfm2Air(CommandContext& context) {
  Args& args = context.args;
  const char* matrixFile = args.str(2);
  const char* source = args.str(3);
  const char* reference = args.str(4);
  const char* output = args.str(5);
  const Matrix4x4 X = Tessary::readMatrixFile(matrixFile, kXfm2AirBufferLine);
  // The record takes the inverse of the matrix in the file. Passing X on directly would store the
  // mapping in the opposite direction, and runAir2Matrix, which inverts again, would no longer
  // match.
  const Matrix4x4 A = Tessary::invertTransform(X, matrixFile);
  A.output();
  // The source image is the reslice side of the record, the reference image
  // the standard side; only their grids are used.
  const Grid3D resliceGrid = imageGrid(source);
  const Grid3D standardGrid = imageGrid(reference);
  Air2Field air;
  // The argument order matters: reslice grid before standard grid, and the two file names in that
  // same order. Swapping one pair alone would attach each name to the wrong grid.
  air.Matrix2Air(resliceGrid, standardGrid, A, source, reference);
  // Both words get the same record up to here and differ only in the writer.
  if (commandIs(context, "-xfm2air728"))
    air.writeAir728(output);
  else
    air.writeAir(output);
  return 0;
}

int runLmwLogScale(CommandContext& context) {
  Args& args = context.args;
  // The output is the last argument, and everything from argument 2 up to it is an input. With
  // three warps the count is 6, so last is 5 and the loop takes arguments 2, 3 and 4.
  const int last = args.count() - 1;
  std::vector<std::string> inputs;
  for (int i = 2; i < last; ++i) inputs.emplace_back(args.str(i));
  Tessary::writeScalingMatrix(args.str(last), Tessary::landmarkMeanScale(inputs));
  return 0;
}

int runLmw2Air(CommandContext& context) {
  Args& args = context.args;
  const char* input = args.str(2);
  const char* output = args.str(3);
  const Matrix4x4 T = Tessary::readLandmarkWarp(input).matrix();
  const Matrix4x4 A = Tessary::invertTransform(T, input);
  const Grid3D unit = Tessary::unitLandmarkGrid();
  Air2Field air;
  // A landmark warp comes without images, so the same unit grid stands on both sides and fixed
  // dummy names fill the places of the two image files.
  air.Matrix2Air(unit, unit, A, "dummy1", "dummy2");
  if (commandIs(context, "-lmw2air728"))
    air.writeAir728(output);
  else
    air.writeAir(output);
  return 0;
}

int runAir2Matrix(CommandContext& context) {
  Args& args = context.args;
  const char* input = args.str(2);
  const char* output = args.str(3);
  Air2Field air;
  air.readAir(input);
  // Undoes the inversion made when a record is built from a matrix, so the text file holds the
  // direction that -xfm2air takes as input.
  Tessary::writeMatrixFile(output, Tessary::invertTransform(air.transform, input));
  return 0;
}

}  // namespace

GroupWords transformFileWords() {
  // Usage texts shared by the words of a family.
  const UsageText xfm2airUsage = {
      fmt("usage: %s %s [xfm file] [source image] [reference image] [air output]\n")};

  const UsageText lmw2airUsage = {
      fmt("usage: %s %s [input 1].lmw [output].air\n"),
      line("translates rigid and procrustes transforms into .air files")};

  GroupWords w(CommandGroup::TransformFile);
  const std::vector<Param> xfm2airArgs = {
      input(FileKind::Matrix, "matrix text file"), input(FileKind::Image, "source image"),
      input(FileKind::Image, "reference image"), output(FileKind::AirRecord, "output air file")};
  const std::vector<Param> lmw2airArgs = {input(FileKind::LandmarkWarp, "landmark-warp file"),
                                          output(FileKind::AirRecord, "output air file")};

  w.checked(123, "-air_scale", 3, {fmt("usage: %s -air_scale [input].air [output].txt\n")},
            runAirScale)
      .args({input(FileKind::AirRecord, "air file"), output(FileKind::Report, "output text file")});
  w.unchecked(126, "-air_l2s", runAirL2S)
      .args(
          {input(FileKind::AirRecord, "air file"), output(FileKind::AirRecord, "output air file")});
  w.unchecked(127, "-air_s2l", runAirS2L)
      .args(
          {input(FileKind::AirRecord, "air file"), output(FileKind::AirRecord, "output air file")});
  // The number after a checked word equals the index of its last required argument: 5 here, for
  // three inputs at 2 to 4 and the output at 5.
  w.checked(128, "-xfm2air", 5, xfm2airUsage, runXfm2Air).args(xfm2airArgs);
  w.checked(129, "-xfm2air728", 5, xfm2airUsage, runXfm2Air).family("-xfm2air").args(xfm2airArgs);
  // The minimum of 3 stands for one warp and the output; further warps push the output to a higher
  // index, which is why the handler finds it from the count.
  w.checked(239, "-lmw_log_scale", 3,
            {fmt("usage: %s -lmw_log_scale [input 1].lmw ... [input n].lmw "
                 "[output].txt\n")},
            runLmwLogScale)
      .args({list(input(FileKind::LandmarkWarp, "landmark-warp file"), 1),
             output(FileKind::Matrix, "output text file")});
  w.checked(240, "-lmw2air", 3, lmw2airUsage, runLmw2Air).args(lmw2airArgs);
  w.checked(241, "-lmw2air728", 3, lmw2airUsage, runLmw2Air).family("-lmw2air").args(lmw2airArgs);
  w.checked(242, "-air2matrix", 3,
            {fmt("usage: %s -air2matrix [air file].air [transform matrix].txt\n")}, runAir2Matrix)
      .args({input(FileKind::AirRecord, "air file"),
             output(FileKind::Matrix, "output matrix text file")});
  return w;
}

}  // namespace gyrant
