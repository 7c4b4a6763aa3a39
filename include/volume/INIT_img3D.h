#ifndef GYRANT_VOLUME_INIT_IMG3D_H
#define GYRANT_VOLUME_INIT_IMG3D_H

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

#include "core/DenseArrays.h"
#include "volume/Grid3D.h"

namespace Tessary {

// Out-of-grid value of interpolate_point; callers count a sample above
// kOutsideTest as outside.
constexpr float kOutsideValue = 1e20f;
constexpr double kOutsideTest = 1e10;

// The trilinear blend of interpolate_point over one cell, in its order of
// operations: v(a, b, c) reads the corner with a, b, c = 0 (low) or 1 (high)
// along x, y, z; wx, wy, wz are the point's distances from the low corner,
// dx, dy, dz the cell's sides. Callers that find the cell their own way
// give the same value bit for bit.
template <class Corner>
inline float blendCell(Corner v, double wx, double wy, double wz, double dx, double dy, double dz) {
  const double A0 = (v(0, 1, 0) * wy + v(0, 0, 0) * (dy - wy)) / dy;
  const double B0 = (v(1, 1, 0) * wy + v(1, 0, 0) * (dy - wy)) / dy;
  const double C0 = (B0 * wx + A0 * (dx - wx)) / dx;
  const double A1 = (v(0, 1, 1) * wy + v(0, 0, 1) * (dy - wy)) / dy;
  const double B1 = (v(1, 1, 1) * wy + v(1, 0, 1) * (dy - wy)) / dy;
  const double C1 = (B1 * wx + A1 * (dx - wx)) / dx;
  return static_cast<float>((C1 * wz + C0 * (dz - wz)) / dz);
}

// The lower and upper voxel of the cell holding coordinate x along an axis of
// `count` voxels that starts at `origin` with `step`: floor and ceiling of
// (x - origin) / step, taken in double from the floats (equal on a voxel
// plane). False outside the voxels, for NaN, and for an index beyond int.
// Below the first voxel is outside by any amount (x - origin is exact), but
// the last voxel's position is a rounded product: a position past it by no
// more than the rounding of the numbers that place it (a few units in the
// last place of the largest) lies on it. So a vertex at x = 0.3 is on the
// fourth voxel of a grid of step 0.1 although 0.3f / 0.1f rounds above 3.
inline bool sampleCorners(float x, float origin, float step, long count, long& lo, long& hi) {
  const double f = (static_cast<double>(x) - origin) / step;
  if (!(f >= 0.0) || !(f <= static_cast<double>(INT_MAX))) return false;
  lo = static_cast<long>(std::floor(f));
  hi = static_cast<long>(std::ceil(f));
  if (hi < count) return true;
  const double last = static_cast<double>(step) * static_cast<double>(count - 1);
  const double slack =
      4.0 * FLT_EPSILON * (std::fabs(static_cast<double>(x)) + std::fabs(origin) + std::fabs(last));
  if (count < 1 || !((f - static_cast<double>(count - 1)) * std::fabs(step) <= slack)) return false;
  lo = hi = count - 1;
  return true;
}

// Whether a point lies on the grid's voxels, as interpolate_point places it
// (sampleCorners along each axis): known without the image's values, which
// may be as large as the outside value.
inline bool insideGrid(const float* point, const Grid3D& grid) {
  long lo, hi;
  return sampleCorners(point[0], grid.xMin, grid.dx, grid.m, lo, hi) &&
         sampleCorners(point[1], grid.yMin, grid.dy, grid.n, lo, hi) &&
         sampleCorners(point[2], grid.zMin, grid.dz, grid.p, lo, hi);
}

// How an image held its values: as integers taken as they are (no scale
// factor in the header, as this system writes its images), or as the
// lengths or levels its writer meant (floats, or integers with a scale).
struct StoredValues {
  bool integer = false;
  bool scaled = false;
  bool asStored() const { return integer && !scaled; }
};

// Reading Analyze images and sampling volumes at points of space.
class INIT_img3D {
 public:
  // The volume of an Analyze pair (index ranges from 0, spacing 1) and its
  // grid, filled as gridFromHeader does and printed (a NIfTI-1 pair or .nii
  // is read as the Analyze image it also is, its first voxel at the origin).
  // The voxel type comes from the header. A NIfTI-1 header's datatype alone
  // decides it, signedness included (2 unsigned 8-bit, 4 signed 16-bit, 8
  // int32, 16 float, 64 double, 256 signed 8-bit, 512 unsigned 16-bit). In a
  // plain Analyze header: 16-bit, 8-bit, int32, float, double, and by their
  // NIfTI codes unsigned 16-bit (512) and signed 8-bit (256); datatype 2
  // and 4 data are signed when glmin is negative, 16-bit data also when the
  // header gives no range (glmax = glmin = 0). Data written in the other
  // byte order are swapped. The voxels start at vox_offset in the image
  // file; values are scaled as their writer asked (NIfTI scl_slope and
  // scl_inter; SPM's funused1 and SPM2's intercept in funused2), where the
  // slope is finite and not 0 and the pair is not (1, 0). With headerRange
  // the volume's range and grid->glmax/glmin are the header's; otherwise the
  // range is scanned and printed. `stored`, when given, says how the values
  // were held. A header that cannot be opened, is empty, compressed, short
  // or unusable, one of more than three dimensions ("x.nii: a 4-D image (5 x
  // 4 x 3 x 2), where a 3-D image is read"), one whose datatype and bitpix
  // disagree ("datatype 16 needs bitpix 32, the header says 16"), a type
  // not read ("n.img: datatype 1024 (64-bit integer) is not read"), and an
  // image file that is missing beside a compressed copy, empty, compressed
  // itself (gzip, bzip2 or zstd data beside a plain header), or shorter
  // than its offset and voxels end the run with status 1; an image that
  // cannot be opened with status 255.
  static floatArray3D read_img(const std::string& headerFile, const char* imageFile, Grid3D* grid,
                               bool headerRange, StoredValues* stored = nullptr);

  // The image a command argument names (imageFilesOf in volume/AnalyzeHeader.h:
  // n.img or n.hdr for the pair, or a .nii), read by read_img.
  static floatArray3D readImageNamed(const std::string& given, Grid3D* grid, bool headerRange,
                                     StoredValues* stored = nullptr);

  // Trilinear value of `volume` at point = (x, y, z) in the grid's world
  // coordinates. Inside is the closed box from the first to the last voxel
  // centre; outside it returns kOutsideValue, or with exitOutside prints
  // "outside range" and ends the run with status 1. With usePads the grid's
  // pads are added to the volume indices.
  static float interpolate_point(const float* point, const floatArray3D& volume, const Grid3D* grid,
                                 bool exitOutside, bool usePads);

  // Samples `in` (laid out on `source`) at the voxels of `target` inside its
  // margins and stores them in `out`; outside samples become 0.
  static void interpolate(floatArray3D& out, const floatArray3D& in, const Grid3D* target,
                          const Grid3D* source, bool usePads);

  // Reads a target and a source image, optionally median-filters them,
  // resamples both onto `grid` (steps chosen when its counts are 0), scales
  // each to 0..255 by its maximum and returns the target's or the source's
  // grid. A volume whose maximum is not positive is left unscaled.
  static Grid3D master_initialize(floatArray3D& outT, floatArray3D& outS,
                                  const std::string& headerT, const char* imageT,
                                  const std::string& headerS, const char* imageS, Grid3D* grid,
                                  bool returnTargetGrid, int filterMode);
};

}  // namespace Tessary

#endif
