#include "cli/MeshProcessCommands.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/RunEnd.h"
#include "meshproc/Mesh2Obj.h"
#include "meshproc/PM.h"
#include "meshproc/Subdivision.h"

namespace gyrant {

using Tessary::Solid;

namespace {

// The settings -simplify hands to the progressive mesh; unset ones keep the
// progressive mesh's own defaults.
struct SimplifyOptions {
  bool theta = false;
  double thetaValue = 0.0;
  bool angleWeight = false;
  double angleWeightValue = 0.0;
  bool inversion = false;
};

// Each pass compares the word with every literal in turn, and a literal with
// a value moves on to it first, so "-theta -angle_wt 0.001" reads -angle_wt
// as the (zero) value of -theta and then still as an option.
SimplifyOptions readSimplifyOptions(const Args& args, int first) {
  SimplifyOptions options;
  for (int i = first; i < args.count(); ++i) {
    if (std::strcmp(args.str(i), "-theta") == 0) {
      options.theta = true;
      options.thetaValue = args.real(i + 1);
      ++i;
    }
    if (std::strcmp(args.str(i), "-angle_wt") == 0) {
      options.angleWeight = true;
      options.angleWeightValue = args.real(i + 1);
      ++i;
    }
    if (std::strcmp(args.str(i), "-inv") == 0) options.inversion = true;
  }
  return options;
}

}  // namespace

int runSimplify(CommandContext& context) {
  Args& args = context.args;
  Solid& mesh = context.readMesh(1, 2);
  // Wide enough that no target read by atoi overflows the collapse count.
  const long long target = args.integer(3);
  const long long faces = mesh.numFaces();
  if (target >= faces) {
    std::printf("already at %i faces\n", mesh.numFaces());
    writeMesh(mesh, args.str(4));
    return 0;
  }
  // Read before the progressive mesh prints anything, so that an option
  // without its value ends the run at once.
  const SimplifyOptions options = readSimplifyOptions(args, 5);
  auto pm = std::make_unique<Tessary::PM>(&mesh);
  if (options.theta) pm->m_theta = options.thetaValue;
  if (options.angleWeight) pm->m_angle_wt = options.angleWeightValue;
  if (options.inversion) pm->m_hard_inversion = true;
  // C++ division and remainder truncate toward zero, as the count asks.
  pm->Simplify(static_cast<long>((faces - target - target % 2) / 2));
  std::printf("about to print\n");
  writeMesh(*pm, args.str(4));
  return 0;
}

int runSubdivision(CommandContext& context) {
  Args& args = context.args;
  const int passes = args.count() > 4 ? args.integer(4) : 3;
  Solid mesh;
  if (!mesh.read(args.str(2), false, 0, 0)) Tessary::endRun(1);
  std::printf("thru reading\n");
  mesh.removeDegenerateComponents();
  std::printf("thru degen components\n");
  Tessary::Subdivision subdivision;
  subdivision.weight = 1.0f;
  subdivision.fixed_vertex1 = -1;
  subdivision.fixed_vertex2 = -1;
  subdivision.scalar_passes = 100;
  std::unique_ptr<Solid> subdivided = subdivision.Process(mesh, passes);
  std::printf("thru smoothing\n");
  writeMesh(*subdivided, args.str(3));
  return 0;
}

int runMesh2Obj(CommandContext& context) {
  Args& args = context.args;
  args.require(3);
  Tessary::Mesh2Obj converter;
  if (commandIs(context, "-mesh2obj")) context.readMesh(1, 2);
  // The converter reports its own failures (unopenable files, a malformed
  // object file) and ends the run with status 1.
  converter.Convert(args.str(1), args.str(2), args.str(3), &context.mesh(1));
  std::printf("finished\n");
  return 0;
}

}  // namespace gyrant
