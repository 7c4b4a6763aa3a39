#include "cli/RegularSamplingCommands.h"

#include <cstdio>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "core/RunEnd.h"

namespace gyrant {

using Tessary::failRun;
using Tessary::Solid;
using Tessary::Vertex;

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
  // A smaller grid cannot give every sample of a larger one.
  if (bw2 > bw1) failRun(1, stdout, "bandwidth %d is larger than %d\n", bw2, bw1);
  const char* inputPath = args.str(4);
  const Solid& input = context.readMesh(1, 4);
  Solid& sphere = context.mesh(2);
  sphere.generate_regular_sphere(bw2, 0, 0);
  const int k = bw1 / bw2;
  for (AVL::TreeIterator<Vertex> it(sphere.vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int e = v->id - 1;
    const int row = e / (2 * bw2);
    const int column = e % (2 * bw2);
    v->point = vertexWithId(input, 2 * bw1 * k * row + k * column + 1, inputPath)->point;
  }
  writeMesh(sphere, args.str(5));
  return 0;
}

}  // namespace gyrant
