#include "cli/SkullCurveCommands.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/RunEnd.h"
#include "curves/SkullCurveMatch.h"
#include "curves/ucfmesh.h"
#include "volume/Grid3D.h"
#include "volume/Volume.h"

namespace gyrant {

using Tessary::Grid3D;
using Tessary::Point;
using Tessary::refuseInput;
using Tessary::Solid;
using Tessary::ucfmesh;

namespace {

// The voxel grid that Volume(mesh, ratio) lays over the mesh (steps of mean
// edge length / ratio, one step of margin). A step that is not a positive
// number (a mesh without edges, a ratio that is not positive) lays no grid.
Grid3D meshGrid(Solid& mesh, double ratio, const char* meshPath) {
  const double step = mesh.average_edge_length() / ratio;
  if (!(step > 0.0) || !std::isfinite(step))
    Tessary::refuseInput("mesh %s gives no voxel grid at volume ratio %g\n", meshPath, ratio);
  // The volume's own voxels are never filled: only its grid is kept.
  const Tessary::Volume volume(&mesh, ratio);
  return volume.grid;
}

int runSkullCurveMatch(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  // The attraction needs no grid; it is laid as ever for its progress lines
  // and its refusal of a mesh without edges.
  meshGrid(mesh, 1.0, args.str(2));
  ucfmesh curve;
  curve.readAsWritten(args.str(3));
  Tessary::skullCurveMatch(mesh, curve, Tessary::SkullCurveMatchSettings());
  curve.print(args.str(4));
  return 0;
}

int runSkullCurveMatch2(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  ucfmesh curve;
  curve.readAsWritten(args.str(3));
  const double ratio = args.real(4);
  const Grid3D grid = meshGrid(mesh, ratio, args.str(2));
  Tessary::SkullCurveShift found =
      Tessary::skullCurveCorrelation(mesh, grid, curve, Tessary::SkullCurveCorrelationSettings());
  found.curve.print(args.str(5));

  if (args.count() > 6) {
    const char* path = args.str(6);
    Tessary::OutputFile file;
    if (!file.open(path, "w")) refuseInput("error opening %s\n", path);
    OpenFile out(std::move(file), path);
    const Point& total = found.total;
    const double rows[4][4] = {
        {1, 0, 0, total.x}, {0, 1, 0, total.y}, {0, 0, 1, total.z}, {0, 0, 0, 1}};
    for (const auto& row : rows) {
      for (double entry : row) std::fprintf(out.get(), "%g ", entry);
      std::fprintf(out.get(), "\n");
    }
    out.close();
  }
  return 0;
}

}  // namespace

GroupWords skullCurveWords() {
  GroupWords w(CommandGroup::SkullCurve);
  w.checked(29, "-skull_curve_match", 4,
            {fmt("usage: %s -skull_curve_match [skull shape].m [curve].ucf "
                 "[output].ucf\n")},
            runSkullCurveMatch)
      .args({input(FileKind::Mesh, "skull mesh file"), input(FileKind::CurveSet, "curve file"),
             output(FileKind::CurveSet, "output curve file")})
      .sideFiles({{Tessary::SkullCurveMatchSettings().startCurvePath, FileKind::CurveSet}});
  w.checked(30, "-skull_curve_match2", 5,
            {fmt("usage: %s %s [skull shape].m [curve].ucf [vol ratio] "
                 "[output curve].ucf (transform).txt\n")},
            runSkullCurveMatch2)
      .args({input(FileKind::Mesh, "skull mesh file"), input(FileKind::CurveSet, "curve file"),
             real("volume ratio").above(0), output(FileKind::CurveSet, "output curve file"),
             optional(output(FileKind::Matrix, "output transform file"))});
  return w;
}

}  // namespace gyrant
