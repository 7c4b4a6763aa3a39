/*
 * Builds a voxel grid from an image header, shifts it onto whole voxels and tests points against
 * it. Reading a header sets the grid, checks the memory a float volume on it takes and prints it;
 * a header that cannot be opened ends the run. Shifting lowers each start to a multiple of its
 * step, then adds voxels until the old far bound is covered again.
 */
#include "volume/Grid3D.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/FileMessages.h"
#include "core/InputFile.h"
#include "core/MemoryBudget.h"
#include "core/RunEnd.h"
#include "volume/AnalyzeHeader.h"

namespace Tessary {

void Grid3D::print() const {
  std::printf("m,n,p = %li %li %li\n", m, n, p);
  std::printf("dx,dy,dz = %lf %lf %lf\n", dx, dy, dz);
  std::printf("xMin,yMin,zMin = %lf %lf %lf\n", xMin, yMin, zMin);
  std::printf("xMax,yMax,zMax = %lf %lf %lf\n", xMax, yMax, zMax);
}

void Grid3D::hdr2grid(const char* headerFile) {
  std::FILE* file = openInputFile(headerFile);
  if (file == nullptr) {
    // Saved at once, as the calls below may change errno before the cause is told.
    const int err = errno;
    refuseCompressedInPlaceOf(headerFile);
    std::fflush(stdout);
    Tessary::tellInputProblem("header file: %s\n", openCause(headerFile, err).c_str());
    endRun(1);
  }
  dsr h;
  const bool swapped = readHeaderRecord(file, headerFile, h);
  std::fclose(file);
  gridFromHeader(h, *this, swapped);
  // Callers build at least one float volume on this grid.
  requireMemory(4.0 * static_cast<double>(m) * static_cast<double>(n) * static_cast<double>(p),
                "header " + std::string(headerFile) + ": a grid of " + std::to_string(m) + " x " +
                    std::to_string(n) + " x " + std::to_string(p) + " voxels");
  std::printf("m,n,p = %li,%li,%li\ndx,dy,dz = %lf,%lf,%lf\n", m, n, p, dx, dy, dz);
  std::printf("x min,max:%lf, %lf; y min,max:%lf, %lf; z min,max = %lf,%lf\n", xMin, xMax, yMin,
              yMax, zMin, zMax);
}

// Judges k * step in single precision, as the bounds themselves are formed, so a start already on
// voxel k stays there. The step must be positive.
long Grid3D::wholeVoxelsAtOrBelow(float x, float step) {
  // The quotient's rounding can put its floor one off either way.
  long k = static_cast<long>(std::floor(static_cast<double>(x) / step));
  while (static_cast<float>(k + 1) * step <= x) ++k;
  while (static_cast<float>(k) * step > x) --k;
  return k;
}

void Grid3D::startOnWholeVoxels() {
  struct Axis {
    float& min;
    float& max;
    long& count;
    float step;
    long k;
    bool whole;
  };
  Axis axes[3] = {
      {xMin, xMax, m, dx, 0, false}, {yMin, yMax, n, dy, 0, false}, {zMin, zMax, p, dz, 0, false}};
  for (Axis& a : axes) {
    const double voxels = static_cast<double>(a.min) / a.step;
    // Starts no header could record are left for its writer to refuse.
    a.whole = std::fabs(voxels) < 1e9;
    if (!a.whole) continue;
    a.k = wholeVoxelsAtOrBelow(a.min, a.step);
  }
  // A skipped axis keeps k = 0, so this holds only when all three starts were rounded.
  if (axes[0].k == 1 && axes[1].k == 1 && axes[2].k == 1) axes[0].k = 0;
  for (Axis& a : axes) {
    if (!a.whole) continue;
    const float start = static_cast<float>(a.k) * a.step;
    const float top = a.max;
    a.min = start;
    // Keeps max = min + (count - 1) * step. With step 1, 10 voxels from 0.5 to 9.5 restart at 0:
    // max 9 falls short, so it becomes 10 and count 11.
    a.max = a.min + static_cast<float>(a.count - 1) * a.step;
    while (a.max < top) a.max = a.min + static_cast<float>(a.count++) * a.step;
  }
}

// The far faces are outside: x == xMax fails.
bool Grid3D::inGrid(Point& q) const {
  const double x = q[0], y = q[1], z = q[2];
  return xMin <= x && x < xMax && yMin <= y && y < yMax && zMin <= z && z < zMax;
}

}  // namespace Tessary
