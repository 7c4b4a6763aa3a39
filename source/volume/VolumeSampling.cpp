/*
 * Brings two images onto one shared grid so that they can be compared voxel by voxel.
 * master_initialize reads both, sizes a common box from the smaller extent on each axis, centres
 * the images on it and resamples each through interpolate, which asks interpolate_point for the
 * value at each target position. The shared grid is filled in stages, extents, then counts and
 * steps, then margins, and interpolate relies on counts that already include the margins.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/Contract.h"
#include "core/RunEnd.h"
#include "volume/INIT_img3D.h"
#include "volume/VoxelOperations.h"

namespace Tessary {

float INIT_img3D::interpolate_point(const float* point, const floatArray3D& volume,
                                    const Grid3D* grid, bool exitOutside, bool usePads) {
  const float x = point[0], y = point[1], z = point[2];
  long i0, i1, j0, j1, k0, k1;
  if (!sampleCorners(x, grid->xMin, grid->dx, grid->m, i0, i1) ||
      !sampleCorners(y, grid->yMin, grid->dy, grid->n, j0, j1) ||
      !sampleCorners(z, grid->zMin, grid->dz, grid->p, k0, k1)) {
    if (exitOutside) refuseInput("outside range\n");
    return kOutsideValue;
  }
  const double dx = grid->dx, dy = grid->dy, dz = grid->dz;
  // Distances from the lower corner are in length units, not fractions of a cell, so blendCell
  // also gets the steps: with xMin 0, dx 0.5, i0 3 and x 1.75, wx is 0.25.
  const double wx =
      std::fabs(static_cast<double>(grid->xMin + static_cast<float>(i0) * grid->dx) - x);
  const double wy =
      std::fabs(static_cast<double>(grid->yMin + static_cast<float>(j0) * grid->dy) - y);
  const double wz =
      std::fabs(static_cast<double>(grid->zMin + static_cast<float>(k0) * grid->dz) - z);

  // Pads shift the storage indexes alone; the distances above need the unpadded ones.
  long a0 = i0, a1 = i1, b0 = j0, b1 = j1, c0 = k0, c1 = k1;
  if (usePads) {
    a0 += grid->xPad;
    a1 += grid->xPad;
    b0 += grid->yPad;
    b1 += grid->yPad;
    c0 += grid->zPad;
    c1 += grid->zPad;
  }
  // Storage positions through the volume's own index ranges.
  const long s1 = volume.extent[1], s2 = volume.extent[2];
  // Row-major with the last axis fastest: with lower bounds 0 and extents 4, 5, 6, voxel (1, 2, 3)
  // is at (1 * 5 + 2) * 6 + 3 = 45.
  const long r0 = (a0 - volume.lower[0]) * s1, r1 = (a1 - volume.lower[0]) * s1;
  const long q0 = b0 - volume.lower[1], q1 = b1 - volume.lower[1];
  const long t0 = c0 - volume.lower[2], t1 = c1 - volume.lower[2];
  const float* d = volume.data;
  auto v = [&](int a, int b, int c) {
    return static_cast<double>(d[((a ? r1 : r0) + (b ? q1 : q0)) * s2 + (c ? t1 : t0)]);
  };
  return blendCell(v, wx, wy, wz, dx, dy, dz);
}

// Margin voxels of out are not written. The target's counts include both margins, so index xMargin
// lies at xMin.
void INIT_img3D::interpolate(floatArray3D& out, const floatArray3D& in, const Grid3D* target,
                             const Grid3D* source, bool usePads) {
  std::printf("interpolating...\n");
  for (long i = target->xMargin; i < target->m - target->xMargin; ++i)
    for (long j = target->yMargin; j < target->n - target->yMargin; ++j)
      for (long k = target->zMargin; k < target->p - target->zMargin; ++k) {
        const float point[3] = {
            static_cast<float>(static_cast<double>(i - target->xMargin) * target->dx +
                               target->xMin),
            static_cast<float>(static_cast<double>(j - target->yMargin) * target->dy +
                               target->yMin),
            static_cast<float>(static_cast<double>(k - target->zMargin) * target->dz +
                               target->zMin)};
        const float value = interpolate_point(point, in, source, false, usePads);
        out(i, j, k) = value > kOutsideTest ? 0.0f : value;
      }
  std::printf("done\n");
}

namespace {

// Scaled by 255 / (its stored maximum) over the grid's voxels; a maximum that
// is not positive leaves the values as they are.
void scaleTo255(floatArray3D& v, const Grid3D& grid) {
  // storeIntensityRange must have run on the current voxels first. With a maximum of 1000, 250
  // becomes 63.75.
  const double max = v.maxValue;
  if (max > 0.0)
    for (long i = 0; i < grid.m; ++i)
      for (long j = 0; j < grid.n; ++j)
        for (long k = 0; k < grid.p; ++k) v(i, j, k) = static_cast<float>(v(i, j, k) * 255.0 / max);
}

}  // namespace

// On entry grid supplies the margins and, per axis, a wanted voxel count or 0 to have one chosen;
// on return its counts include the margins. The returned grid is that of one input image, with its
// minimum moved to its place in the common box.
Grid3D INIT_img3D::master_initialize(floatArray3D& outT, floatArray3D& outS,
                                     const std::string& headerT, const char* imageT,
                                     const std::string& headerS, const char* imageS, Grid3D* grid,
                                     bool returnTargetGrid, int filterMode) {
  Grid3D gridT, gridS;
  floatArray3D T = read_img(headerT, imageT, &gridT, false);
  floatArray3D S = read_img(headerS, imageS, &gridS, false);
  // Both images are laid on a common box about their centres below, whatever
  // places their headers record: each is taken from its own first voxel.
  for (Grid3D* g : {&gridT, &gridS}) {
    g->xMin = g->yMin = g->zMin = 0.0f;
    g->xMax = static_cast<float>(g->m - 1) * g->dx;
    g->yMax = static_cast<float>(g->n - 1) * g->dy;
    g->zMax = static_cast<float>(g->p - 1) * g->dz;
  }
  if (filterMode == 1) MedianFilter(S);
  if (filterMode == 2) MedianFilter(T);
  if (filterMode == 3) {
    MedianFilter(T);
    MedianFilter(S);
  }

  grid->xMax = std::min(gridT.xMax, gridS.xMax);
  grid->yMax = std::min(gridT.yMax, gridS.yMax);
  grid->zMax = std::min(gridT.zMax, gridS.zMax);
  grid->xMin = grid->yMin = grid->zMin = 0.0f;

  const char* format =
      "%s: m = %i, n = %i, p = %i\nxmax = %f, ymax = %f, zmax = %f, steps = (%f, %f, %f)\n\n";
  std::printf(format, "T", static_cast<int>(gridT.m), static_cast<int>(gridT.n),
              static_cast<int>(gridT.p), gridT.xMax, gridT.yMax, gridT.zMax, gridT.dx, gridT.dy,
              gridT.dz);
  std::printf(format, "S", static_cast<int>(gridS.m), static_cast<int>(gridS.n),
              static_cast<int>(gridS.p), gridS.xMax, gridS.yMax, gridS.zMax, gridS.dx, gridS.dy,
              gridS.dz);
  // The boxes share a centre, so the common box is their intersection and the figure is
  // intersection over union: volumes 1000 and 800 with 800 in common give 80 %.
  const float vt = gridT.xMax * gridT.yMax * gridT.zMax;
  const float vs = gridS.xMax * gridS.yMax * gridS.zMax;
  const float vc = grid->xMax * grid->yMax * grid->zMax;
  std::printf("target and source domains have %f %% overlap\n",
              100.0 * vc / (static_cast<double>(vt) + vs - vc));

  struct Axis {
    long& count;
    float& step;
    float& max;
    float min, stepT, stepS;
    const char* unset;
  };
  Axis axes[3] = {{grid->m, grid->dx, grid->xMax, grid->xMin, gridT.dx, gridS.dx, "grid.m = 0"},
                  {grid->n, grid->dy, grid->yMax, grid->yMin, gridT.dy, gridS.dy, "grid.n = 0"},
                  {grid->p, grid->dz, grid->zMax, grid->zMin, gridT.dz, gridS.dz, "grid.p = 0"}};
  for (Axis& a : axes) {
    if (a.count != 0) {
      // A given count keeps the box and fits the step to it: length 100 with 51 voxels gives step
      // 2.
      a.step = (a.max - a.min) / static_cast<float>(a.count - 1);
    } else {
      // Otherwise the finer step is kept and the box shrinks to whole steps: length 10 at step
      // 0.75 gives 13 steps, 14 voxels and a new maximum of 9.75.
      a.step = std::min(a.stepT, a.stepS);
      const float f = std::floor(a.max / a.step);
      a.count = static_cast<long>(f) + 1;
      a.max = f * a.step + a.min;
      std::printf("%s\n", a.unset);
    }
  }
  std::printf("dx,dy,dz = %f, %f, %f\n", grid->dx, grid->dy, grid->dz);

  // Allocated before the counts grow below; after that the margins would be counted twice.
  floatArray3D VT(grid->m + 2 * grid->xMargin, grid->n + 2 * grid->yMargin,
                  grid->p + 2 * grid->zMargin);
  floatArray3D VS(grid->m + 2 * grid->xMargin, grid->n + 2 * grid->yMargin,
                  grid->p + 2 * grid->zMargin);
  grid->m += 2 * grid->xMargin;
  grid->n += 2 * grid->yMargin;
  grid->p += 2 * grid->zMargin;
  grid->minStep = std::min({gridT.dx, gridT.dy, gridT.dz, gridS.dx, gridS.dy, gridS.dz});
  std::printf("now, m = %i, n = %i, p = %i\n", static_cast<int>(grid->m), static_cast<int>(grid->n),
              static_cast<int>(grid->p));

  // Must follow the axis loop, which may shrink the box. An image of length 10.75 on a box of 9.75
  // starts at -0.5, so it overhangs equally at both ends.
  for (Grid3D* g : {&gridT, &gridS}) {
    g->xMin = (grid->xMax - g->xMax) * 0.5f;
    g->yMin = (grid->yMax - g->yMax) * 0.5f;
    g->zMin = (grid->zMax - g->zMax) * 0.5f;
  }
  interpolate(VT, T, grid, &gridT, false);
  interpolate(VS, S, grid, &gridS, false);
  // The first pair of calls supplies the maximum that scaleTo255 divides by; the second pair
  // replaces the range that scaling made stale.
  storeIntensityRange(VT);
  storeIntensityRange(VS);
  scaleTo255(VT, *grid);
  scaleTo255(VS, *grid);
  storeIntensityRange(VT);
  storeIntensityRange(VS);
  outT = VT;
  outS = VS;
  return returnTargetGrid ? gridT : gridS;
}

}  // namespace Tessary
