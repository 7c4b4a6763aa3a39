#include "cli/DisplacementFieldCommands.h"

#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandContext.h"
#include "core/DenseArrays.h"
#include "core/Matrix4x4.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "volume/Air2Field.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/TransformFiles.h"

namespace gyrant {

using Tessary::Air2Field;
using Tessary::floatArray3D;
using Tessary::Grid3D;
using Tessary::Matrix4x4;

namespace {

// The line number the matrix reader prints when it cannot set its buffer.
constexpr int kXfm2FieldBufferLine = 7149;

// u(p) = p - T(p) over the grid, T the object's transform, written as the
// three field images named by arguments first .. first + 2.
void writeField(CommandContext& context, Air2Field& air, Grid3D& grid, int first) {
  Args& args = context.args;
  floatArray3D ux, uy, uz;
  air.process(grid, ux, uy, uz);
  Tessary::writeDisplacementField(ux, uy, uz, args.str(first), args.str(first + 1),
                                  args.str(first + 2), grid);
}

int runAir2Field(CommandContext& context) {
  Args& args = context.args;
  const char* input = args.str(2);
  Air2Field air;
  air.readAir(input);
  // The standard image the record names is a file of its own: a field
  // component written over it would lose it. Its name is taken as written
  // and, when relative, from the record's folder too.
  const std::string standard = air.standardName();
  if (!standard.empty()) {
    std::vector<std::string> places = {standard};
    const char* slash = std::strrchr(input, '/');
    const std::string folder = slash != nullptr ? std::string(input, slash + 1) : std::string();
    if (standard[0] != '/' && !folder.empty()) places.push_back(folder + standard);
    for (const std::string& place : places) {
      const std::string slip = args.outputOverNamedInput(
          place, FileKind::Image, "the standard image " + std::string(input) + " names");
      if (!slip.empty()) Tessary::failRun(1, "%s", slip.c_str());
    }
  }
  // A singular transform has no field; say so before anything is written.
  Tessary::invertTransform(air.transform, input);
  Grid3D grid = Tessary::airFieldGrid(air.standard_grid);
  if (grid.m < 1 || grid.n < 1 || grid.p < 1)
    Tessary::refuseInput("air file %s: the standard image has no voxels\n", input);
  // The field lies where the standard image does, which the record keeps
  // only as the image's name: its header tells where its first voxel is.
  Tessary::Point start;
  std::string why;
  if (Tessary::airStandardStart(air.standard_grid, standard, input, &start, &why)) {
    grid = Tessary::airFieldGrid(air.standard_grid, start);
    why.clear();
  }
  // The field's three float components.
  Tessary::requireMemory(12.0 * static_cast<double>(grid.m) * static_cast<double>(grid.n) *
                             static_cast<double>(grid.p),
                         "air file " + std::string(input) + ": a field grid of " +
                             std::to_string(grid.m) + " x " + std::to_string(grid.n) + " x " +
                             std::to_string(grid.p) + " voxels");
  writeField(context, air, grid, 3);
  // Said once the field is made: a run that fails says why it failed.
  if (!why.empty())
    Tessary::tellInputProblem(
        "the standard image of %s cannot be read (%s): the field's first voxel is put at the "
        "origin\n",
        input, why.c_str());
  return 0;
}

int runXfm2Field(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(6);
  const char* matrixFile = args.str(2);
  const char* reference = args.str(3);
  const Matrix4x4 M = Tessary::readMatrixFile(matrixFile, kXfm2FieldBufferLine);
  const Matrix4x4 T = Tessary::invertTransform(M, matrixFile);
  T.output();
  Grid3D grid;
  // Only the reference image's grid is used.
  Tessary::INIT_img3D::readImageNamed(reference, &grid, true);
  Air2Field air;
  air.standard_grid = grid;
  air.reslice_grid = grid;
  air.transform = T;
  writeField(context, air, grid, 4);
  return 0;
}

}  // namespace

GroupWords displacementFieldWords() {
  GroupWords w(CommandGroup::DisplacementField);
  w.checked(124, "-air2field", 5,
            {fmt("usage: %s -air2field [input].air [field_x].img [field_y].img "
                 "[field_z].img\n")},
            runAir2Field)
      .args({input(FileKind::AirRecord, "input air file"), output(FileKind::Image, "field x"),
             output(FileKind::Image, "field y"), output(FileKind::Image, "field z")});
  w.unchecked(125, "-xfm2field", runXfm2Field)
      .args({input(FileKind::Matrix, "transform"), input(FileKind::Image, "reference image"),
             output(FileKind::Image, "field x"), output(FileKind::Image, "field y"),
             output(FileKind::Image, "field z")});
  return w;
}

}  // namespace gyrant
