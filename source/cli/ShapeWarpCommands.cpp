#include "cli/ShapeWarpCommands.h"

#include <cstdio>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "core/DenseArrays.h"
#include "volume/AnalyzeHeader.h"
#include "volume/INIT_img3D.h"
#include "volume/TransformFiles.h"
#include "volume/VoxelOperations.h"

namespace gyrant {

namespace {

int runVolSurfInterp(CommandContext& context) {
  Args& args = context.args;
  // Every argument is there before any file is read.
  args.require(4);
  Tessary::Solid& mesh = context.readMesh(1, 2);
  const char* imageName = args.str(3);
  Tessary::Grid3D grid;
  Tessary::floatArray3D volume = Tessary::INIT_img3D::read_img(
      Tessary::header(imageName), Tessary::image(imageName).c_str(), &grid, false);
  std::printf("read\n");
  Tessary::storeIntensityRange(volume);
  OpenFile out = openFile(args.str(4), "wb");
  std::printf("buffer set\n");
  const std::vector<float> values = Tessary::sampleAtVertices(mesh, volume, grid);
  writeFloats(out, values.data(), values.size());
  out.close();
  return 0;
}

}  // namespace

GroupWords shapeWarpWords() {
  GroupWords w(CommandGroup::ShapeWarp);
  w.checked(116, "-align_ROIs", 11,
            {fmt("usage: %s -align_ROIs [label volume].img [shape 1].m ... "
                 "[shape N].m\n"),
             line("[id 1](int) ... [id N](int) [output transform].txt"),
             line("\n minimum of 4 labels must be used")});
  w.unchecked(122, "-vol_surf_interp", runVolSurfInterp);
  w.checked(154, "-signed_distance_flow", 9,
            {fmt("usage: %s -signed_distance_flow [target] [template] [grid_ratio] "
                 "[iters] [step_size] [reg_wt] [lap wt] [output].m\n")});
  w.checked(226, "-random_shape_warp", 7,
            {fmt("usage: %s -random_shape_warp [mesh].m [spatial warp magnitude] "
                 "[spatial sigma]\n"),
             line("\t\t[surface noise mag] [surface sigma] [output].m (sphere).m")});
  return w;
}

}  // namespace gyrant
