/*
 * Works on voxel volumes: gradients, similarity of two volumes around a voxel, the largest
 * connected region, median filtering, and intensity ranges and extremes. Functions that take a
 * grid loop over indexes from 0 up to its counts, so the volumes must cover them, while the filter
 * and the range functions go by the volume's own storage extents. storeIntensityRange keeps its
 * result in the volume itself, and that range goes stale as soon as voxels change.
 */
#include "volume/VoxelOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <sstream>
#include <vector>

#include "LaneRange.h"
#include "core/Contract.h"
#include "core/RunEnd.h"

namespace Tessary {

namespace {

// Whether the volume holds every voxel index of the grid, 0 to m - 1 and so
// on.
bool spansGrid(const floatArray3D& v, const Grid3D& grid) {
  // A volume may reach beyond the grid on either side, for instance with negative lower bounds,
  // and still pass.
  return v.data != nullptr && v.lower[0] <= 0 && v.lower[1] <= 0 && v.lower[2] <= 0 &&
         v.upper[0] >= grid.m - 1 && v.upper[1] >= grid.n - 1 && v.upper[2] >= grid.p - 1;
}

floatArray3D gridVolume(const Grid3D& grid) {
  floatArray3D out(grid.m, grid.n, grid.p);
  out.spacing[0] = grid.dx;
  out.spacing[1] = grid.dy;
  out.spacing[2] = grid.dz;
  return out;
}

// The cast comes first so that the whole product is formed in std::size_t.
std::size_t valueCount(const floatArray3D& v) {
  return v.data == nullptr ? 0 : static_cast<std::size_t>(v.extent[0]) * v.extent[1] * v.extent[2];
}

}  // namespace

// Takes central differences inside and then copies them outward onto the six faces. Edge and
// corner voxels of the outputs are not written, and a grid with fewer than 3 voxels on an axis
// leaves the outputs untouched. The outputs must not share storage with f, whose neighbours are
// still being read while they are written.
void grad_3D(floatArray3D& f, floatArray3D& gx, floatArray3D& gy, floatArray3D& gz, Grid3D& grid) {
  const long m = grid.m, n = grid.n, p = grid.p;
  if (m < 3 || n < 3 || p < 3) return;
  GYRANT_CHECK(spansGrid(f, grid) && spansGrid(gx, grid) && spansGrid(gy, grid) &&
               spansGrid(gz, grid));
  // The neighbours lie two steps apart: with dx 0.5 and values 4 and 7 on either side, the
  // derivative is 3 / 1.0 = 3.
  const double hx = 2.0 * grid.dx, hy = 2.0 * grid.dy, hz = 2.0 * grid.dz;
  for (long i = 1; i <= m - 2; ++i)
    for (long j = 1; j <= n - 2; ++j)
      for (long k = 1; k <= p - 2; ++k) {
        const float ddx = f(i + 1, j, k) - f(i - 1, j, k);
        const float ddy = f(i, j + 1, k) - f(i, j - 1, k);
        const float ddz = f(i, j, k + 1) - f(i, j, k - 1);
        gx(i, j, k) = static_cast<float>(ddx / hx);
        gy(i, j, k) = static_cast<float>(ddy / hy);
        gz(i, j, k) = static_cast<float>(ddz / hz);
      }
  for (floatArray3D* g : {&gx, &gy, &gz}) {
    floatArray3D& v = *g;
    for (long i = 1; i <= m - 2; ++i)
      for (long j = 1; j <= n - 2; ++j) {
        v(i, j, 0) = v(i, j, 1);
        v(i, j, p - 1) = v(i, j, p - 2);
      }
    for (long i = 1; i <= m - 2; ++i)
      for (long k = 1; k <= p - 2; ++k) {
        v(i, 0, k) = v(i, 1, k);
        v(i, n - 1, k) = v(i, n - 2, k);
      }
    for (long j = 1; j <= n - 2; ++j)
      for (long k = 1; k <= p - 2; ++k) {
        v(0, j, k) = v(1, j, k);
        v(m - 1, j, k) = v(m - 2, j, k);
      }
  }
}

namespace {

// Derivative along one axis at index `at` of `size`, from the values before,
// at and after it: one-sided at the ends, central inside, 0 on a single voxel.
float axisDerivative(long at, long size, float before, float here, float after, float step) {
  // With step 0.5 and values 1, 2, 5 the result is 6 at the first index, 2 at the last and 4
  // inside.
  if (size < 2) return 0.0f;
  if (at == 0) return (after - here) / step;
  if (at == size - 1) return (here - before) / step;
  return (after - before) / (2.0f * step);
}

}  // namespace

// Unlike grad_3D this gives every grid voxel a value, edges and corners included, and accepts axes
// of one or two voxels.
floatArray3D grad_norm(floatArray3D& f, Grid3D& grid) {
  const long m = grid.m, n = grid.n, p = grid.p;
  floatArray3D out = gridVolume(grid);
  if (m <= 0 || n <= 0 || p <= 0) return out;
  GYRANT_CHECK(spansGrid(f, grid));
  for (long i = 0; i < m; ++i)
    for (long j = 0; j < n; ++j)
      for (long k = 0; k < p; ++k) {
        const float here = f(i, j, k);
        // The conditions keep reads inside the grid. Where a neighbour is absent, here is passed
        // instead, and axisDerivative does not use that argument at that end.
        const float gx = axisDerivative(i, m, i > 0 ? f(i - 1, j, k) : here, here,
                                        i + 1 < m ? f(i + 1, j, k) : here, grid.dx);
        const float gy = axisDerivative(j, n, j > 0 ? f(i, j - 1, k) : here, here,
                                        j + 1 < n ? f(i, j + 1, k) : here, grid.dy);
        const float gz = axisDerivative(k, p, k > 0 ? f(i, j, k - 1) : here, here,
                                        k + 1 < p ? f(i, j, k + 1) : here, grid.dz);
        out(i, j, k) = std::sqrt(gx * gx + gy * gy + gz * gz);
      }
  return out;
}

namespace {

// Sorts a value into one of 8 equal bins over lo to hi. For the range 0 to 100, 50 gives about
// 3.98 and so bin 3, and 100 gives about 7.97 and so bin 7. The small eps keeps the divisor above
// zero when the window is flat, which puts all its values in bin 0.
int histogramBin(float v, float lo, float hi) {
  const double eps = static_cast<double>(1e-4f);
  const double t =
      (static_cast<double>(v) - lo) * 255.0 / (static_cast<double>(hi) - lo + eps) * 0.03125;
  // Written as a negation so that NaN also lands in bin 0; converting NaN to int would be
  // undefined.
  if (!(t >= 0.0)) return 0;
  if (t >= 7.0) return 7;
  return static_cast<int>(t);
}

}  // namespace

// Compares a and b in a cube of radius r around (x, y, z), clipped to the grid, as twice their
// mutual information over the sum of their entropies. Identical binning gives 1, up to rounding,
// and a window wholly outside the grid gives 0. Both volumes must hold the clipped window.
double NMI(floatArray3D& a, floatArray3D& b, Grid3D& grid, int x, int y, int z, int r) {
  const long x0 = std::max<long>(x - r, 0), x1 = std::min<long>(x + r, grid.m - 1);
  const long y0 = std::max<long>(y - r, 0), y1 = std::min<long>(y + r, grid.n - 1);
  const long z0 = std::max<long>(z - r, 0), z1 = std::min<long>(z + r, grid.p - 1);
  if (x0 > x1 || y0 > y1 || z0 > z1) return 0.0;
  const float N = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1));

  // Each volume is binned over its own range in this window, so a difference in brightness or
  // contrast between the two hardly matters.
  float mina = a(x0, y0, z0), maxa = mina, minb = b(x0, y0, z0), maxb = minb;
  for (long i = x0; i <= x1; ++i)
    for (long j = y0; j <= y1; ++j)
      for (long k = z0; k <= z1; ++k) {
        const float va = a(i, j, k), vb = b(i, j, k);
        if (va < mina) mina = va;
        if (va > maxa) maxa = va;
        if (vb < minb) minb = vb;
        if (vb > maxb) maxb = vb;
      }

  float joint[8][8] = {};
  float ha[8] = {}, hb[8] = {};
  for (long i = x0; i <= x1; ++i)
    for (long j = y0; j <= y1; ++j)
      for (long k = z0; k <= z1; ++k) {
        const int ia = histogramBin(a(i, j, k), mina, maxa);
        const int ib = histogramBin(b(i, j, k), minb, maxb);
        joint[ia][ib] += 1.0f;
        ha[ia] += 1.0f;
        hb[ib] += 1.0f;
      }

  // Counts are not divided by N, so mi and both entropies carry the same factor N, which cancels
  // in the result. For 8 voxels split 4 and 4 alike in both volumes, each of the three is 8 log 2
  // and the result is 1.
  double mi = 0.0;
  for (int ia = 0; ia < 8; ++ia)
    for (int ib = 0; ib < 8; ++ib) {
      const float c = joint[ia][ib];
      const float marginal = ha[ia] * hb[ib];
      // Empty bins are skipped, as they would lead to a division by zero or the logarithm of 0.
      if (c >= 1e-4f && marginal >= 1e-4f) {
        const float ratio = c * N / marginal;
        mi += c * std::log(ratio);
      }
    }
  double ea = 0.0, eb = 0.0;
  for (int i = 0; i < 8; ++i) {
    if (ha[i] >= 1e-4f) ea -= ha[i] * std::log(ha[i] / N);
    if (hb[i] >= 1e-4f) eb -= hb[i] * std::log(hb[i] / N);
  }
  // Both entropies are 0 when both windows fall into a single bin; this avoids 0 / 0.
  if (ea + eb < 1e-6) return 0.0;
  return 2.0 * mi / (ea + eb);
}

// Groups the voxels exactly equal to value by breadth-first search across shared faces, not edges
// or corners, and copies the largest group into a new volume. The input is left unchanged.
floatArray3D Keep_largest_component_mask(floatArray3D& volume, float value, Grid3D& grid) {
  const long m = grid.m, n = grid.n, p = grid.p;
  floatArray3D out = gridVolume(grid);
  std::printf("about to do voxels\n");
  if (m <= 0 || n <= 0 || p <= 0) refuseInput("Exception, grid iterator\n");
  GYRANT_CHECK(spansGrid(volume, grid));

  // Selected voxels in scan order (i fastest), and each voxel's list position.
  const std::size_t total = static_cast<std::size_t>(m) * n * p;
  std::vector<long> position(total, -1);
  std::vector<long> selected;
  // This numbering is local to the function and differs from the storage order. With m = 4 and n =
  // 3, voxel (1, 2, 1) is 21, and the divisions below recover it: 21 % 4 = 1, (21 / 4) % 3 = 2, 21
  // / 12 = 1.
  auto voxelIndex = [&](long i, long j, long k) {
    return static_cast<std::size_t>((k * n + j) * m + i);
  };
  for (long k = 0; k < p; ++k)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < m; ++i)
        if (volume(i, j, k) == value) {
          position[voxelIndex(i, j, k)] = static_cast<long>(selected.size());
          selected.push_back(static_cast<long>(voxelIndex(i, j, k)));
        }
  std::printf("voxels set, total = %i\n", static_cast<int>(selected.size()));
  if (!selected.empty() && total == 1) refuseInput("Exception, grid iterator\n");

  std::vector<int> component(selected.size(), -1);
  std::vector<long> sizes;
  std::deque<long> queue;
  for (std::size_t start = 0; start < selected.size(); ++start) {
    if (component[start] >= 0) continue;
    const int label = static_cast<int>(sizes.size());
    sizes.push_back(0);
    component[start] = label;
    queue.push_back(static_cast<long>(start));
    while (!queue.empty()) {
      const long at = queue.front();
      queue.pop_front();
      ++sizes[label];
      const long v = selected[at];
      const long i = v % m, j = (v / m) % n, k = v / (m * n);
      const long neighbours[6][3] = {{i - 1, j, k}, {i + 1, j, k}, {i, j - 1, k},
                                     {i, j + 1, k}, {i, j, k - 1}, {i, j, k + 1}};
      for (const auto& q : neighbours) {
        // Must come before voxelIndex: an index of -1 or m would otherwise alias a voxel in
        // another row or run off the table.
        if (q[0] < 0 || q[0] >= m || q[1] < 0 || q[1] >= n || q[2] < 0 || q[2] >= p) continue;
        const long next = position[voxelIndex(q[0], q[1], q[2])];
        if (next < 0 || component[next] >= 0) continue;
        // Labelled on entry to the queue, not on removal, so a voxel is queued once and counted
        // once in sizes.
        component[next] = label;
        queue.push_back(next);
      }
    }
  }
  int largest = 0;
  for (std::size_t c = 0; c < sizes.size(); ++c) {
    std::printf("comp %i size = %i\n", static_cast<int>(c), static_cast<int>(sizes[c]));
    // The strict comparison lets the component found first win a tie.
    if (sizes[c] > sizes[largest]) largest = static_cast<int>(c);
  }
  for (std::size_t s = 0; s < selected.size(); ++s)
    if (component[s] == largest) {
      const long v = selected[s];
      const long i = v % m, j = (v / m) % n, k = v / (m * n);
      out(i, j, k) = volume(i, j, k);
    }
  return out;
}

// Replaces each inner voxel by the median of its 3 x 3 x 3 neighbourhood. Results go to scratch so
// that later windows still read unfiltered values. scratch starts at 0 and the loops skip the
// outermost layer, so that layer ends up 0.
void MedianFilter(floatArray3D& volume) {
  if (volume.data == nullptr) return;
  const long l0 = volume.lower[0], l1 = volume.lower[1], l2 = volume.lower[2];
  const long s0 = volume.extent[0], s1 = volume.extent[1], s2 = volume.extent[2];
  std::vector<float> scratch(valueCount(volume), 0.0f);
  float window[27];
  for (long i = 1; i <= s0 - 2; ++i)
    for (long j = 1; j <= s1 - 2; ++j)
      for (long k = 1; k <= s2 - 2; ++k) {
        int w = 0;
        for (long a = -1; a <= 1; ++a)
          for (long b = -1; b <= 1; ++b)
            for (long c = -1; c <= 1; ++c) window[w++] = volume(l0 + i + a, l1 + j + b, l2 + k + c);
        // Index 13 is the middle of 27 sorted values; nth_element places it without a full sort.
        std::nth_element(window, window + 13, window + 27);
        // Must match the storage order of volume.data, because scratch is copied over it as one
        // block.
        scratch[static_cast<std::size_t>((i * s1 + j) * s2 + k)] = window[13];
      }
  std::copy(scratch.begin(), scratch.end(), volume.data);
}

void volumeRange(const floatArray3D& volume, float& min, float& max) {
  const std::size_t count = valueCount(volume);
  LaneRange range;
  if (count > 0) range.add(volume.data, count);
  range.finish(volume.data, count, false, min, max);
}

void storeIntensityRange(floatArray3D& volume) {
  volumeRange(volume, volume.minValue, volume.maxValue);
  std::printf("intensity range: %f %f\n", volume.minValue, volume.maxValue);
}

// Maps the range found in the volume onto 0 to s: with 100 to 300 and s = 255, 200 becomes 127.5.
// A flat volume is left as it is. The stored minValue and maxValue remain those from before
// scaling.
void scale_intensity(floatArray3D& volume, Grid3D& grid, double s) {
  storeIntensityRange(volume);
  const double lo = volume.minValue, hi = volume.maxValue;
  if (!(hi > lo)) return;
  GYRANT_CHECK(grid.m <= 0 || grid.n <= 0 || grid.p <= 0 || spansGrid(volume, grid));
  for (long i = 0; i < grid.m; ++i)
    for (long j = 0; j < grid.n; ++j)
      for (long k = 0; k < grid.p; ++k) {
        float& v = volume(i, j, k);
        v = static_cast<float>((v - lo) * s / (hi - lo));
      }
}

namespace {

VolumeExtremes extremes(const float* data, std::size_t count) {
  VolumeExtremes e;
  if (count == 0) return e;
  // In blocks that stay in the cache between the two passes over them.
  ExtremeLanes lanes;
  constexpr std::size_t kBlock = 4096;
  // The last block may be short: 10000 values go in as 4096, 4096 and 1808.
  for (std::size_t i = 0; i < count; i += kBlock) lanes.add(data + i, std::min(kBlock, count - i));
  return lanes.finish(data, count);
}

void printLine(const VolumeExtremes& e, const char* middle) {
  std::ostringstream line;
  line << "MAX = " << e.absMax << ", MIN = " << e.absMin << middle << "max = " << e.max
       << ", min = " << e.min << "\n";
  std::fputs(line.str().c_str(), stdout);
}

}  // namespace

VolumeExtremes VolumeExtremes::scaled(float s) const {
  // Rounding keeps the order of products, so the extremes of the scaled
  // values are the scaled extremes.
  VolumeExtremes e;
  const float as = std::fabs(s);
  e.absMax = absMax * as;
  e.absMin = absMin * as;
  // A negative factor reverses the order, so max and min trade places: max 3 and min -1 scaled by
  // -2 give max 2 and min -6.
  e.max = s < 0.0f ? min * s : max * s;
  e.min = s < 0.0f ? max * s : min * s;
  return e;
}

VolumeExtremes volumeExtremes(const floatArray3D& volume) {
  return extremes(volume.data, valueCount(volume));
}

void printExtremes(const VolumeExtremes& e) { printLine(e, ", "); }

void findMaxMin(const floatArray3D& volume) { printExtremes(volumeExtremes(volume)); }

void findMaxMin(const floatArray2D& array) {
  const std::size_t count =
      array.data == nullptr ? 0 : static_cast<std::size_t>(array.extent[0]) * array.extent[1];
  printLine(extremes(array.data, count), ". ");
}

}  // namespace Tessary
