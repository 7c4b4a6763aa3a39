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

}  // namespace

GroupWords regularSamplingWords() {
  // Usage texts shared by the words of a family.
  const UsageText regularsamplingUsage = {fmt("usage: %s %s [bandwidth] [input].m [output].m")};

  GroupWords w(CommandGroup::RegularSampling);
  w.unchecked(6, "-regularsphere", runRegularSphere);
  w.checked(8, "-subsample_regular", 5,
            {fmt("usage: %s -subsample_regular [bw1] [bw2] [input mesh] "
                 "[subsampled output]\n")},
            runSubsampleRegular);
  w.checked(9, "-regularsample", 5,
            {fmt("usage: %s -regularsample bw input_sphere original_input "
                 "regular_output\n"),
             line("options: "),
             line("-set_fill: sets 'fill' field for each vertex falling into 'fill' face")});
  w.checked(10, "-regularsample2", 5,
            {fmt("%s -regularsample2 [bandwidth] [irr. spherical mesh].m  "
                 "[original mesh].m  [sampled].m\n")});
  w.checked(26, "-regularsampling", 4, regularsamplingUsage);
  w.checked(27, "-regularsampling_no_attributes", 4, regularsamplingUsage)
      .family("-regularsampling");
  w.checked(28, "-cylindersampling", 4, regularsamplingUsage).family("-regularsampling");
  w.checked(
      46, "-fastsampling", 5,
      {fmt("usage: %s -fastsampling input_sphere regular_sphere input_original output_sampled "
           "(options)\n"),
       line("options: -tmp_atts (file 1).raw ... (file n).raw - input attribute files to be "
            "sampled"),
       line("\t\t -tar_atts (file 1).raw ... (file n).raw - output sampled attribute files"),
       line("\t\t -tmp_atts_list (tmp_list).txt - list of input .raw files to be sampled"),
       line("\t\t -tar_atts_list (tar_list).txt - list of outputs of be written (need not exist)"),
       line("\t\t -set_fill - sets 'fill' field for verts falling into 'fill' faces"),
       line("\t\t -nearest - interpolates scalar attributes using nearest neighbor")});
  return w;
}

}  // namespace gyrant
