#ifndef GYRANT_SOURCE_VOLUME_VOXELTRANSFER_H
#define GYRANT_SOURCE_VOLUME_VOXELTRANSFER_H

// Moving voxels between file order (x fastest, then y, then z) and volume
// storage (third index fastest): a transposition, done in small tiles so that
// both sides are walked in runs.

#include <sys/mman.h>
#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LaneRange.h"
#include "core/Contract.h"
#include "core/DenseArrays.h"

namespace Tessary {
namespace transfer {

constexpr long kTile = 16;
// Values moved through the small buffer of a file reader or writer at once.
constexpr long kSlabValues = 1L << 20;

// Element index box [lo, hi] (inclusive) of a volume along each axis.
struct Box {
  long lo[3];
  long hi[3];
  long size(int a) const { return hi[a] >= lo[a] ? hi[a] - lo[a] + 1 : 0; }
  std::size_t count() const {
    return static_cast<std::size_t>(size(0)) * static_cast<std::size_t>(size(1)) *
           static_cast<std::size_t>(size(2));
  }
};

// Gives the empty `volume` these sizes, its values left for the caller to
// write (every image reader writes every voxel or ends the run). Zero-filling
// 64 MB that is overwritten at once costs as much as reading it; large blocks
// are also offered huge pages, which take far fewer faults to bring in. The
// volume is filled in place rather than returned: a returned floatArray3D
// that the compiler does not construct in place is copied, storage zeroed
// first, which would cost twice what was saved.
inline void makeUnfilled(floatArray3D& volume, long m, long n, long p) {
  GYRANT_CHECK(volume.data == nullptr);
  const std::size_t count =
      static_cast<std::size_t>(m) * static_cast<std::size_t>(n) * static_cast<std::size_t>(p);
  if (count == 0) {
    volume.resize(m, n, p);
    return;
  }
  volume.data = new float[count];
#ifdef MADV_HUGEPAGE
  const std::uintptr_t huge = std::uintptr_t(1) << 21;
  const std::uintptr_t begin =
      (reinterpret_cast<std::uintptr_t>(volume.data) + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(volume.data + count)) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  const long sizes[3] = {m, n, p};
  for (int a = 0; a < 3; ++a) {
    volume.extent[a] = sizes[a];
    volume.lower[a] = 0;
    volume.upper[a] = sizes[a] - 1;
  }
}

inline Box wholeVolume(const floatArray3D& v) {
  return {{v.lower[0], v.lower[1], v.lower[2]}, {v.upper[0], v.upper[1], v.upper[2]}};
}

// Storage position of element (x, y, z).
inline std::size_t at(const floatArray3D& v, long x, long y, long z) {
  return static_cast<std::size_t>(
      ((x - v.lower[0]) * v.extent[1] + (y - v.lower[1])) * v.extent[2] + (z - v.lower[2]));
}

// dst[c * dstStride + r] = src[r * srcStride + c] for r, c < 4.
inline void transpose4(const float* src, std::size_t srcStride, float* dst, std::size_t dstStride) {
#ifdef __SSE__
  __m128 r0 = _mm_loadu_ps(src), r1 = _mm_loadu_ps(src + srcStride);
  __m128 r2 = _mm_loadu_ps(src + 2 * srcStride), r3 = _mm_loadu_ps(src + 3 * srcStride);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _mm_storeu_ps(dst, r0);
  _mm_storeu_ps(dst + dstStride, r1);
  _mm_storeu_ps(dst + 2 * dstStride, r2);
  _mm_storeu_ps(dst + 3 * dstStride, r3);
#else
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) dst[c * dstStride + r] = src[r * srcStride + c];
#endif
}

// Both transpositions go through a tile held in a small local array: each
// side's rows are a power of two apart in memory, so walking a tile straight
// from one side to the other keeps all its rows in one cache set and fetches
// each line again for every element taken from it. Through the local tile
// each line is read, or written, whole and once.

// volume(box) := convert(file value), the file holding the box in file order.
// The values stored are also added to `range` when one is given.
template <typename T, typename Convert>
void fileToVolume(const T* file, floatArray3D& v, const Box& box, Convert convert,
                  LaneRange* range = nullptr) {
  const long nx = box.size(0), ny = box.size(1), nz = box.size(2);
  const std::size_t xStride = static_cast<std::size_t>(v.extent[1]) * v.extent[2];
  float tile[kTile][kTile];  // [z][x]
  for (long y = 0; y < ny; ++y)
    for (long x0 = 0; x0 < nx; x0 += kTile)
      for (long z0 = 0; z0 < nz; z0 += kTile) {
        const long xs = std::min(kTile, nx - x0), zs = std::min(kTile, nz - z0);
        const T* in = file + (static_cast<std::size_t>(z0) * ny + y) * nx + x0;
        float* out = v.data + at(v, box.lo[0] + x0, box.lo[1] + y, box.lo[2] + z0);
        const std::size_t zStride = static_cast<std::size_t>(nx) * ny;
        if (xs == kTile && zs == kTile) {
          for (long z = 0; z < kTile; ++z)
            for (long x = 0; x < kTile; ++x) tile[z][x] = convert(in[z * zStride + x]);
          if (range != nullptr) range->add(&tile[0][0], kTile * kTile);
          for (long x = 0; x < kTile; x += 4)
            for (long z = 0; z < kTile; z += 4)
              transpose4(&tile[z][x], kTile, out + x * xStride + z, xStride);
          continue;
        }
        for (long z = 0; z < zs; ++z) {
          for (long x = 0; x < xs; ++x) tile[z][x] = convert(in[z * zStride + x]);
          if (range != nullptr) range->add(tile[z], static_cast<std::size_t>(xs));
        }
        for (long x = 0; x < xs; ++x)
          for (long z = 0; z < zs; ++z) out[x * xStride + z] = tile[z][x];
      }
}

// file := convert(volume(box)) in file order; convertRow(in, out, n) sets
// out[i] = convert(in[i]) for i < n. The values taken from the volume are
// also added to `seen` when one is given.
template <typename T, typename ConvertRow>
void volumeToFile(const floatArray3D& v, const Box& box, T* file, ConvertRow convertRow,
                  ExtremeLanes* seen = nullptr) {
  const long nx = box.size(0), ny = box.size(1), nz = box.size(2);
  const std::size_t xStride = static_cast<std::size_t>(v.extent[1]) * v.extent[2];
  float tile[kTile][kTile];  // [z][x]
  for (long y = 0; y < ny; ++y)
    for (long z0 = 0; z0 < nz; z0 += kTile)
      for (long x0 = 0; x0 < nx; x0 += kTile) {
        const long xs = std::min(kTile, nx - x0), zs = std::min(kTile, nz - z0);
        const float* in = v.data + at(v, box.lo[0] + x0, box.lo[1] + y, box.lo[2] + z0);
        T* out = file + (static_cast<std::size_t>(z0) * ny + y) * nx + x0;
        const std::size_t zStride = static_cast<std::size_t>(nx) * ny;
        if (xs == kTile && zs == kTile) {
          for (long x = 0; x < kTile; x += 4)
            for (long z = 0; z < kTile; z += 4)
              transpose4(in + x * xStride + z, xStride, &tile[z][x], kTile);
          if (seen != nullptr) seen->add(&tile[0][0], kTile * kTile);
          for (long z = 0; z < kTile; ++z) convertRow(tile[z], out + z * zStride, kTile);
          continue;
        }
        for (long x = 0; x < xs; ++x)
          for (long z = 0; z < zs; ++z) tile[z][x] = in[x * xStride + z];
        for (long z = 0; z < zs; ++z) {
          if (seen != nullptr) seen->add(tile[z], static_cast<std::size_t>(xs));
          convertRow(tile[z], out + z * zStride, xs);
        }
      }
}

}  // namespace transfer
}  // namespace Tessary

#endif
