#ifndef GYRANT_SOURCE_VOLUME_VOXELTRANSFER_H
#define GYRANT_SOURCE_VOLUME_VOXELTRANSFER_H

// Moving voxels between file order (x fastest, then y, then z) and volume
// storage (third index fastest): a transposition, done in small tiles so that
// both sides are walked in runs.

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// volume(box) := convert(file value), the file holding the box in file order.
template <typename T, typename Convert>
void fileToVolume(const T* file, floatArray3D& v, const Box& box, Convert convert) {
  const long nx = box.size(0), ny = box.size(1), nz = box.size(2);
  for (long y = 0; y < ny; ++y)
    for (long x0 = 0; x0 < nx; x0 += kTile)
      for (long z0 = 0; z0 < nz; z0 += kTile) {
        const long x1 = std::min(nx, x0 + kTile), z1 = std::min(nz, z0 + kTile);
        for (long x = x0; x < x1; ++x) {
          float* out = v.data + at(v, box.lo[0] + x, box.lo[1] + y, box.lo[2]);
          const T* in = file + static_cast<std::size_t>(y) * nx + x;
          const std::size_t zStride = static_cast<std::size_t>(nx) * ny;
          for (long z = z0; z < z1; ++z) out[z] = convert(in[z * zStride]);
        }
      }
}

// file := convert(volume(box)) in file order.
template <typename T, typename Convert>
void volumeToFile(const floatArray3D& v, const Box& box, T* file, Convert convert) {
  const long nx = box.size(0), ny = box.size(1), nz = box.size(2);
  for (long y = 0; y < ny; ++y)
    for (long z0 = 0; z0 < nz; z0 += kTile)
      for (long x0 = 0; x0 < nx; x0 += kTile) {
        const long x1 = std::min(nx, x0 + kTile), z1 = std::min(nz, z0 + kTile);
        for (long z = z0; z < z1; ++z) {
          T* out = file + (static_cast<std::size_t>(z) * ny + y) * nx;
          const float* in = v.data + at(v, box.lo[0], box.lo[1] + y, box.lo[2] + z);
          const std::size_t xStride = static_cast<std::size_t>(v.extent[1]) * v.extent[2];
          for (long x = x0; x < x1; ++x) out[x] = convert(in[x * xStride]);
        }
      }
}

}  // namespace transfer
}  // namespace Tessary

#endif
