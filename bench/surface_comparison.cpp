// The cost of comparing a subject's surface with a template's (-align_rigid,
// -store_att_ray_disp) at the sizes users run, 75k and 300k vertices (4x
// apart): an ellipsoid of 30 x 16 x 12 mm with a ripple, the subject a mesh
// of its own (another grid of the sphere) carrying a bump of 1 mm and moved
// by 40 degrees and a few millimetres; the template's grid of bandwidth 32
// as the README's route measures from it, and the template itself.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "mesh/Solid.h"
#include "meshproc/NormalRayDistance.h"
#include "meshproc/RigidSurfaceFit.h"

namespace {

using Tessary::Point;
using Tessary::Solid;

Point shape(const Point& u, bool bump) {
  Point p(15 * u.x, 8 * u.y, 6 * u.z);
  p = p * (1.0 + 0.05 * std::sin(3 * u.x + 2 * u.y) * std::cos(4 * u.z));
  if (bump) {
    const Point centre(0, 8, 0);
    const double d2 = (p - centre) * (p - centre);
    p = p + u * std::exp(-d2 / 32.0);
  }
  return p;
}

// The closed regular grid of the bandwidth on the shape, with the bump for
// a subject, turned and shifted when `moved`.
std::unique_ptr<Solid> surface(int bw, bool subject, bool moved) {
  auto mesh = std::make_unique<Solid>();
  mesh->generate_regular_sphere(bw, 0, 0);
  mesh->close_std_shape(bw, 0, 0);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    Point& p = it.value()->point;
    p = shape(p / p.norm(), subject);
    if (moved) p = p.rotate(0.7, Point(1, 2, 3)) + Point(3, -2, 4);
  }
  return mesh;
}

// 75k vertices at bandwidth 137, 300k at 274.
Solid& cached(int bw, bool subject, bool moved) {
  static std::map<std::array<int, 3>, std::unique_ptr<Solid>> meshes;
  auto& slot = meshes[{bw, subject, moved}];
  if (!slot) slot = surface(bw, subject, moved);
  return *slot;
}

// Argument: the bandwidth of both surfaces (the subject's one more, so that
// its vertices lie elsewhere).
void BM_AlignRigid(benchmark::State& state) {
  const int bw = static_cast<int>(state.range(0));
  Solid& standard = cached(bw, false, false);
  Solid& subject = cached(bw + 1, true, true);
  double angle = 0;
  for (auto _ : state) {
    const Tessary::RigidSurfaceFit fit = Tessary::fitRigidSurface(standard, subject);
    angle = fit.motion.angleDegrees();
    benchmark::DoNotOptimize(angle);
  }
  state.counters["vertices"] = subject.numVertices();
  state.counters["degrees"] = angle;
}
BENCHMARK(BM_AlignRigid)->Arg(137)->Arg(274)->Unit(benchmark::kMillisecond);

// Arguments: the bandwidth the distances are measured from (32: the
// README's grid; else the template itself) and the subject's, the subject
// laid on the template.
void BM_RayDisp(benchmark::State& state) {
  Solid& from = cached(static_cast<int>(state.range(0)), false, false);
  Solid& subject = cached(static_cast<int>(state.range(1)), true, false);
  for (auto _ : state) {
    const Tessary::NormalRayDistances d = Tessary::normalRayDistances(from, subject);
    benchmark::DoNotOptimize(d.values.data());
  }
  state.counters["from"] = from.numVertices();
  state.counters["to"] = subject.numVertices();
}
BENCHMARK(BM_RayDisp)
    ->Args({32, 138})
    ->Args({32, 275})
    ->Args({137, 138})
    ->Args({274, 275})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
