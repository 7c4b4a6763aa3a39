#include "cli/FieldApplicationCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/DenseArrays.h"
#include "core/RunEnd.h"
#include "curves/ucfmesh.h"
#include "volume/AnalyzeHeader.h"
#include "volume/FieldInversion.h"
#include "volume/Grid3D.h"
#include "volume/INIT_img3D.h"

namespace gyrant {

using Tessary::floatArray3D;
using Tessary::Grid3D;
using Tessary::refuseInput;

namespace {

// One displacement component as its image stores it, with the header's
// glmax and glmin and how its values were held.
struct FieldComponent {
  const char* name;
  floatArray3D values;
  float glmax = 0.0f;
  float glmin = 0.0f;
  Tessary::StoredValues stored;
};

FieldComponent readComponent(const char* image, Grid3D& grid) {
  FieldComponent c;
  c.name = image;
  c.values = Tessary::INIT_img3D::readImageNamed(image, &grid, true, &c.stored);
  c.glmax = grid.glmax;
  c.glmin = grid.glmin;
  return c;
}

bool sameGeometry(const Grid3D& a, const Grid3D& b) {
  return a.m == b.m && a.n == b.n && a.p == b.p && a.dx == b.dx && a.dy == b.dy && a.dz == b.dz;
}

bool sameStart(const Grid3D& a, const Grid3D& b) {
  return a.xMin == b.xMin && a.yMin == b.yMin && a.zMin == b.zMin;
}

// A component held as integers with no scale, as -xfm2field and -air2field
// write them, is in 1/256 of the smallest voxel size, and where its header
// gives a range (glmax and glmin, not both 0) a value beyond it by more than
// a tenth of it is taken as no displacement. A component its writer held as
// floats, or as integers with a scale, is a length already, in the units
// of the voxel sizes; its header range is not used, and every value must be
// finite.
void restoreComponent(FieldComponent& c, const Grid3D& grid) {
  if (!c.stored.asStored()) {
    for (long k = 0; k < grid.p; ++k)
      for (long j = 0; j < grid.n; ++j)
        for (long i = 0; i < grid.m; ++i)
          if (!std::isfinite(c.values(i, j, k)))
            Tessary::refuseInput(
                "field image %s: voxel %ld %ld %ld holds %g: a displacement is a "
                "finite length\n",
                c.name, i, j, k, static_cast<double>(c.values(i, j, k)));
    return;
  }
  if (c.glmax < c.glmin)
    Tessary::refuseInput(
        "field image %s: glmax %g is below glmin %g: the header's range of stored values is "
        "no range\n",
        c.name, static_cast<double>(c.glmax), static_cast<double>(c.glmin));
  const bool ranged = c.glmax != 0.0f || c.glmin != 0.0f;
  const float range = c.glmax - c.glmin;
  const double above = static_cast<double>(c.glmax) + static_cast<double>(range) / 10.0;
  const double below = static_cast<double>(c.glmin) - static_cast<double>(range) / 10.0;
  const float unit = std::min(grid.dx, std::min(grid.dy, grid.dz));
  for (long i = 0; i < grid.m; ++i)
    for (long j = 0; j < grid.n; ++j)
      for (long k = 0; k < grid.p; ++k) {
        float& v = c.values(i, j, k);
        if (ranged && (v > above || below > v)) v = 0.0f;
        v = v * 0.00390625f * unit;
      }
}

// Says on standard error how many of the `total` points of `path` the field
// left where they were because they lie outside its grid, and how many the
// search could not place within its bound.
void tellPlacement(const Tessary::FieldInversion& field, int total, const char* path) {
  if (field.outside_points > 0)
    Tessary::tellInputProblem(
        "%ld of the %d points of %s lie outside the field's grid, where the "
        "field counts as 0: they stay where they are\n",
        field.outside_points, total, path);
  if (field.unplaced_points > 0)
    Tessary::tellInputProblem(
        "%ld of the %d points of %s could not be placed within 1/512 of the field's smallest "
        "voxel size in 50 steps (the field folds there or carries them across its grid's edge): "
        "each keeps the search's last estimate, which the field carries up to %g from the point\n",
        field.unplaced_points, total, path, field.worst_residual);
}

int runApplyField(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(6);
  const bool inverse =
      commandIs(context, "-apply_inverse_field") || commandIs(context, "-apply_inverse_field_ucf");
  const bool curves =
      commandIs(context, "-apply_field_ucf") || commandIs(context, "-apply_inverse_field_ucf");

  Grid3D grid;
  FieldComponent ux = readComponent(args.str(3), grid);
  const Grid3D gridX = grid;
  FieldComponent uy = readComponent(args.str(4), grid);
  const Grid3D gridY = grid;
  FieldComponent uz = readComponent(args.str(5), grid);
  // One grid stands for all three components.
  if (!sameGeometry(gridX, grid) || !sameGeometry(gridY, grid))
    Tessary::refuseInput("field images %s, %s and %s differ in size or voxel size\n", args.str(3),
                         args.str(4), args.str(5));
  if (!sameStart(gridX, grid) || !sameStart(gridY, grid))
    Tessary::refuseInput("field images %s, %s and %s start at different places\n", args.str(3),
                         args.str(4), args.str(5));
  restoreComponent(ux, grid);
  restoreComponent(uy, grid);
  restoreComponent(uz, grid);
  Tessary::FieldInversion field(ux.values, uy.values, uz.values, grid, grid);

  if (curves) {
    Tessary::ucfmesh set;
    set.read_ucf(args.str(2));
    // The set's mesh holds spare vertices beyond its points: they move
    // alike, but are no points of the file.
    if (inverse)
      field.inverse_deform_mesh(&set, set.total_points);
    else
      field.deform_mesh(&set, set.total_points);
    tellPlacement(field, set.total_points, args.str(2));
    set.write_ucf(args.str(6));
    return 0;
  }
  Tessary::Solid& mesh = context.readMesh(1, 2);
  if (inverse)
    field.inverse_deform_mesh(&mesh);
  else
    field.deform_mesh(&mesh);
  tellPlacement(field, mesh.numVertices(), args.str(2));
  writeMesh(mesh, args.str(6));
  return 0;
}

}  // namespace

GroupWords fieldApplicationWords() {
  // What the words of a family read.
  const std::vector<Param> applyFieldArgs = {
      input(FileKind::Mesh, "input mesh file"), input(FileKind::Image, "x component image"),
      input(FileKind::Image, "y component image"), input(FileKind::Image, "z component image"),
      output(FileKind::Mesh, "output mesh file")};
  const std::vector<Param> applyFieldUcfArgs = {
      input(FileKind::CurveSet, "input curve file"), input(FileKind::Image, "x component image"),
      input(FileKind::Image, "y component image"), input(FileKind::Image, "z component image"),
      output(FileKind::CurveSet, "output curve file")};

  GroupWords w(CommandGroup::FieldApplication);
  w.unchecked(130, "-apply_field", runApplyField).args(applyFieldArgs);
  w.unchecked(131, "-apply_inverse_field", runApplyField)
      .family("-apply_field")
      .args(applyFieldArgs);
  w.unchecked(132, "-apply_field_ucf", runApplyField)
      .family("-apply_field")
      .args(applyFieldUcfArgs);
  w.unchecked(133, "-apply_inverse_field_ucf", runApplyField)
      .family("-apply_field")
      .args(applyFieldUcfArgs);
  return w;
}

}  // namespace gyrant
