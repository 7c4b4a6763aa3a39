/*
 * Implements two words that compare a pair of meshes, and registers them in a table. Both take the
 * fixed mesh (standard or template) as argument 2 and the other as argument 3, and refuse either
 * one if its area is not positive. One fits a rigid motion, applies it to the second mesh and
 * writes the moved mesh. The other writes distances measured from the first mesh's vertices along
 * their normals.
 */
#include "cli/SurfaceComparisonCommands.h"

#include <cstdio>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/MessageText.h"
#include "core/RunEnd.h"
#include "meshproc/NormalRayDistance.h"
#include "meshproc/RigidSurfaceFit.h"

namespace gyrant {

using Tessary::refuseInput;
using Tessary::Solid;

namespace {

// Mesh `which` of the word (1 or 2, argument which + 1). The fit and the
// distances need triangles of some area (the readers have refused a file
// without faces).
Solid& readMeshWithArea(CommandContext& context, int which) {
  Solid& mesh = context.readMesh(which, which + 1);
  const char* path = context.args.str(which + 1);
  // The negated test also refuses an area that is NaN, which a plain "<= 0" would let through.
  if (!(mesh.surfaceArea() > 0.0)) refuseInput("%s has faces of no area only\n", path);
  return mesh;
}

int runAlignRigid(CommandContext& context) {
  Args& args = context.args;
  Solid& standard = readMeshWithArea(context, 1);
  Solid& mesh = readMeshWithArea(context, 2);
  const Tessary::RigidSurfaceFit fit = Tessary::fitRigidSurface(standard, mesh);
  // Moves the mesh in place, so the fit has to be finished before this and writeMesh below stores
  // the moved vertices.
  Tessary::moveRigidly(mesh, fit.motion);
  const Tessary::Point& t = fit.motion.translation;
  std::printf("rotation = %g degrees, translation = (%g, %g, %g)\n", fit.motion.angleDegrees(), t.x,
              t.y, t.z);
  std::printf("fitted: %.1f %% of the area, spread %g, median distance %g\n",
              100.0 * fit.fittedShare, fit.spread, fit.medianDistance);
  writeMesh(mesh, args.str(4));
  // The matrix file is optional: a count above 5 means that argument 5 was given.
  if (args.count() > 5) {
    OpenFile out = openFile(args.str(5), "w");
    for (int row = 0; row < 3; ++row) {
      // Three rotation entries, then the translation along the same axis; with the closing 0 0 0 1
      // this makes a 4x4 matrix with the translation in its last column.
      const double* r = fit.motion.rotation[row];
      std::fprintf(out.get(), "%.12g %.12g %.12g %.12g\n", r[0], r[1], r[2],
                   fit.motion.translation[row]);
    }
    std::fprintf(out.get(), "0 0 0 1\n");
    out.close();
  }
  return 0;
}

int runStoreAttRayDisp(CommandContext& context) {
  Args& args = context.args;
  Solid& standard = readMeshWithArea(context, 1);
  Solid& surface = readMeshWithArea(context, 2);
  const Tessary::NormalRayDistances d = Tessary::normalRayDistances(standard, surface);
  // Only a notice: the run goes on, and the fallback distances are written among the others.
  if (d.nearestPointCount > 0)
    Tessary::tellInputProblem(
        "the normals of %s of the %s vertices of %s meet %s nowhere facing their way: they "
        "take the distance to its nearest point\n",
        Tessary::groupedDigits(d.nearestPointCount).c_str(),
        Tessary::groupedDigits(static_cast<long long>(d.values.size())).c_str(), args.str(2),
        args.str(3));
  std::vector<float> values(d.values.begin(), d.values.end());
  writeRawFile(args.str(4), values);
  return 0;
}

}  // namespace

GroupWords surfaceComparisonWords() {
  GroupWords w(CommandGroup::SurfaceComparison);
  w.unchecked(259, "-align_rigid", runAlignRigid)
      .args({input(FileKind::Mesh, "standard mesh"), input(FileKind::Mesh, "mesh to move"),
             output(FileKind::Mesh, "output mesh"),
             optional(output(FileKind::Matrix, "output matrix text file"))});
  w.unchecked(260, "-store_att_ray_disp", runStoreAttRayDisp)
      .args({input(FileKind::Mesh, "template mesh"), input(FileKind::Mesh, "surface mesh"),
             output(FileKind::VertexArray, "output raw")});
  return w;
}

}  // namespace gyrant
