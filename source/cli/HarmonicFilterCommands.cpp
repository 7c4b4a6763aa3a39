#include "cli/HarmonicFilterCommands.h"

// Heat-kernel smoothing of per-vertex data through the regular sphere.
#include <cstdio>
#include <vector>

#include "cli/CommandContext.h"
#include "cli/CommandSupport.h"
#include "cli/SphereGridSupport.h"
#include "cli/SphereSamplingSupport.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/RegularAttribute.h"

namespace gyrant {

// ---- -gausssmooth_attribute, -gausssmooth_attribute3 ----
namespace {

void printFlushed(const char* text) {
  std::puts(text);
  std::fflush(stdout);
}

// The data of a spherical parameterisation sampled on the regular sphere and
// smoothed there; written as the grid array, or (the "3" word) read back at
// the parameterisation's own vertices.
int runGausssmoothAttribute(CommandContext& context) {
  Args& args = context.args;
  const int bw = bandwidthArgument(args, 2);
  Tessary::Solid& mesh = context.readMesh(1, 3);
  Tessary::Solid& grid = context.mesh(8);
  grid.generate_regular_sphere(bw, 0, 0);
  std::vector<float> a = readRawFile(args.str(4), static_cast<std::size_t>(mesh.numVertices()));
  std::vector<float> b(static_cast<std::size_t>(gridEntries(bw)), 0.0f);
  locateGridIn(bw, grid, mesh);
  Tessary::BrumeRoutines::smooth_regular_attribute(a.data(), b.data(), bw, bw, &grid, &mesh,
                                                   args.real(5));
  printFlushed("smooth_regular_attribute done");
  reset_pole_vals(b.data(), bw);
  printFlushed("poles done");
  OpenFile out = openFile(args.str(6), "wb");
  if (commandIs(context, "-gausssmooth_attribute3")) {
    std::size_t r = 0;
    for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it, ++r)
      a[r] = Tessary::BrumeRoutines::sphere_interpolate(b.data(), it.value()->phi(),
                                                         it.value()->theta(), bw, false);
    printFlushed("array done");
    writeFloats(out, a.data(), a.size());
    printFlushed("array written");
  } else {
    writeFloats(out, b.data(), b.size());
  }
  out.close();
  printFlushed("array 1 freed");
  printFlushed("array 3 freed");
  return 0;
}

}  // namespace

GroupWords harmonicFilterWords() {
  // Usage texts shared by the words of a family.
  const UsageText gausssmoothAttributeUsage = {
      fmt("-gausssmooth_attribute   [spherical harmonic bandwidth]   [spherical param-n].m  "),
      line("[input data].raw   [standard deviation of Gaussian kernel]   [output].raw")};

  const UsageText radialsmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"), fmt("\n")};

  const UsageText radialGausssmoothingUsage = {fmt("usage: %s %s [bw] [input].m [output].m"),
                                               fmt(" (sigma)"), fmt("\n")};

  const UsageText radialMaskUsage = {
      fmt("usage: %s -radial_mask\t[bandwidth]\t[mesh].m [mask].raw (gaussian sigma)\n")};

  const UsageText fstUsage = {
      fmt("usage: %s -FST [bw] ['mesh'.m] ['out_mesh'.m] (frequency cutoff)\n"),
      fmt("usage: %s -FSTInv [bw] ['mesh'.m] ['SPH invariants file'.txt]\n")};

  GroupWords w(CommandGroup::HarmonicFilter);
  w.checked(12, "-rotate_attribute", 5,
            {fmt("usage: %s -rotate_attribute [bandwidth] [regular attribute].raw  "
                 "[Euler angles file].txt [rotated output].raw\n")});
  w.checked(20, "-gausssmooth_attribute", 6, gausssmoothAttributeUsage, runGausssmoothAttribute);
  w.checked(21, "-gausssmooth_attribute3", 6, gausssmoothAttributeUsage, runGausssmoothAttribute)
      .family("-gausssmooth_attribute");
  w.checked(22, "-gausssmooth_attribute2", 2,
            {fmt("-gausssmooth_attribute2   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].raw   "
                  "[standard deviation of Gaussian kernel]   [output].raw")});
  w.checked(23, "-gausssmooth_attribute_list", 2,
            {fmt("-gausssmooth_attribute_list   [spherical harmonic bandwidth]  "),
             line("[REGULARLY SAMPLED input data].txt   "
                  "[standard deviation of Gaussian kernel]   [output list].txt")});
  w.unchecked(24, "-gausssmooth_shape");
  w.checked(99, "-radialsmoothing", 4, radialsmoothingUsage);
  w.checked(100, "-radialsmoothing_no_attributes", 4, radialsmoothingUsage)
      .family("-radialsmoothing");
  w.checked(101, "-radial_gausssmoothing", 4, radialGausssmoothingUsage).family("-radialsmoothing");
  w.checked(102, "-radial_gaussssmoothing_no_attributes", 4, radialGausssmoothingUsage)
      .family("-radialsmoothing");
  w.checked(104, "-radial_mask", 4, radialMaskUsage);
  w.checked(105, "-radial_mask2", 4, radialMaskUsage).family("-radial_mask");
  w.checked(114, "-FST", 4, fstUsage);
  w.checked(115, "-FSTInv", 4, fstUsage).family("-FST");
  return w;
}

}  // namespace gyrant
