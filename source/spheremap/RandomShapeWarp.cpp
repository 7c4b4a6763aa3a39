#include "spheremap/RandomShapeWarp.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/Constants.h"
#include "core/DenseArrays.h"
#include "meshproc/HeatSmoothing.h"
#include "spheremap/BrumeRoutines.h"
#include "spheremap/GridLocation.h"
#include "volume/Convolution3D.h"
#include "volume/FieldInversion.h"
#include "volume/Volume.h"

namespace Tessary {

namespace {

// Draws in 0 .. 2147483646.
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : generator_(seed) {}
  std::uint32_t next() { return generator_() % 2147483647u; }

 private:
  std::mt19937 generator_;
};

}  // namespace

void randomShapeWarp(Solid& mesh, const RandomShapeWarpSettings& s) {
  Draws draws(s.seed);
  const int nV = mesh.numVertices();
  Volume volume(&mesh, 300.0 * s.meanEdge / s.extent);
  volume.set_grid();
  Grid3D& grid = volume.grid;
  const double a = s.spatialMagnitude, b = s.spatialSigma, c = s.surfaceMagnitude;
  // A zero field moves nothing: its grid (hundreds of megabytes on a
  // large shape) is made only for a field that is there.
  floatArray3D ux, uy, uz;
  if (std::fabs(a) > 0) {
    ux.resize(grid.m, grid.n, grid.p);
    uy.resize(grid.m, grid.n, grid.p);
    uz.resize(grid.m, grid.n, grid.p);
  }

  std::vector<float> noise(static_cast<std::size_t>(nV));
  for (float& value : noise)
    value = static_cast<float>(
        2.0 * c *
        static_cast<float>(0.5f - static_cast<float>(draws.next() * std::ldexp(1.0, -31))));
  std::puts("surf noise generated");

  if (std::fabs(a) > 0) {
    const double scale = 2.0 * a * grid.dx;
    for (long i = 0; i < grid.m; ++i)
      for (long j = 0; j < grid.n; ++j)
        for (long k = 0; k < grid.p; ++k) {
          ux(i, j, k) = static_cast<float>(scale * (0.5 - draws.next() / 2147483647.0));
          uy(i, j, k) = static_cast<float>(scale * (0.5 - draws.next() / 2147483647.0));
          uz(i, j, k) = static_cast<float>(scale * (0.5 - draws.next() / 2147483647.0));
        }
    std::puts("smoothing Euc fields");
    if (b > 0) {
      smoothWithGaussian3D(grid, static_cast<float>(b), {&ux, &uy, &uz});
    }
  }
  std::puts("applying Euc fields");
  if (std::fabs(a) > 0) {
    FieldInversion field(ux, uy, uz, grid, grid);
    field.inverse_deform_mesh(&mesh);
  }
  std::puts("Euc thru fields");
  mesh.UpdateNormals();
  std::puts("normals done");

  if (s.sphere == nullptr) {
    std::puts("applying surf noise");
    std::vector<double> shift(noise.begin(), noise.end());
    // The sphere's heat kernel of time sigma, on the surface itself: the
    // time scaled by the surface's area over the unit sphere's, so that
    // sigma spreads the noise over the same share of the surface either way.
    if (s.surfaceSigma > 0.0)
      heatSmooth(mesh, shift, s.surfaceSigma * mesh.surfaceArea() / (4.0 * kPi));
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it, ++i)
      it.value()->point += it.value()->normal * shift[i];
  } else {
    const int bw = s.noiseBandwidth;
    Solid regular;
    regular.generate_regular_sphere(bw, 0, 0);
    locateGridOrRefuse(bw, regular, *s.sphere, s.spherePath);
    std::vector<double> smoothed = smoothOnGrid(noise, bw, regular, *s.sphere, s.surfaceSigma);
    for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
      Vertex* v = it.value();
      const double shift = BrumeRoutines::sphere_interpolate(smoothed.data(), v->point.phi(),
                                                             v->point.theta(), bw, true);
      v->point += v->normal * shift;
    }
  }
}

}  // namespace Tessary
