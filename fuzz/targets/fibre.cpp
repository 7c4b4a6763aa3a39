// Fibre files: UCF curve sets of one fibre per level, as the connectivity
// words read them, located against two small hemisphere stand-ins and turned
// into kernel entries.
#include <string>

#include "../FuzzSupport.h"
#include "connectivity/CC.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"

namespace {

// Two spheres of radius 10, 30 apart, and one kernel object over them: a new
// kernel sets up a 192 MiB weight table and two distance volumes.
struct Hemispheres {
  Tessary::Solid right, left;
  Tessary::CC* kernel = nullptr;
  Hemispheres() {
    for (Tessary::Solid* s : {&right, &left}) {
      s->generate_regular_sphere(4, 0, 0);
      const double shift = s == &left ? 30.0 : 0.0;
      for (AVL::TreeIterator<Tessary::Vertex> it(s->vertices); !it.end(); ++it) {
        Tessary::Point& p = it.value()->point;
        p = p * 10.0;
        p.x += shift;
      }
    }
    kernel = new Tessary::CC(&right, &left);
    kernel->process_volume();
    kernel->alloc_facegrids();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Hemispheres* const shared = new Hemispheres;
  const std::string path = fuzzsupport::writeInput("fibres.ucf", data, size);
  Tessary::CC& kernel = *shared->kernel;
  fuzzsupport::guarded([&] {
    Tessary::ucfmesh fibres;
    fibres.Read_contours(path.c_str(), false);
    kernel.clear_kernel();
    kernel.m_fibers = &fibres;
    kernel.compute_fiber_crossings();
    // Each fibre adds some 400 000 entries on these spheres: a few are enough
    // to exercise the construction without growing past the memory limit.
    if (fibres.levels <= 3) kernel.compute_kernel2();
  });
  kernel.m_fibers = nullptr;
  return 0;
}
