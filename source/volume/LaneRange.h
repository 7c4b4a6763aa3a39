#ifndef GYRANT_SOURCE_VOLUME_LANERANGE_H
#define GYRANT_SOURCE_VOLUME_LANERANGE_H

// Smallest and largest of many floats, found in eight independent lanes that
// the compiler turns into vector minimum and maximum instructions, with the
// same result as the plain scan that starts from the first value and replaces
// on a strictly smaller or greater one: a NaN is never taken, except as the
// first value, which the scan then keeps; and where the extreme is a zero,
// the scan keeps the first zero it meets, whose sign the lanes cannot know.

#include <cmath>
#include <cstddef>
#include <limits>

#include "volume/VoxelOperations.h"

#ifdef __SSE__
#include <xmmintrin.h>
#endif

namespace Tessary {

class LaneRange {
 public:
  LaneRange() {
    for (int j = 0; j < kLanes; ++j) {
      lo_[j] = std::numeric_limits<float>::infinity();
      hi_[j] = -std::numeric_limits<float>::infinity();
    }
  }

  // Takes in n values, in any order.
  void add(const float* v, std::size_t n) { addValues<false>(v, n); }

  // The same for their absolute values.
  void addAbsolute(const float* v, std::size_t n) { addValues<true>(v, n); }

  // The scan's result over `data` (count values in the scan's order), of
  // which every value has been added, absolute or not as `absolute` says;
  // (0, 0) when count is 0.
  void finish(const float* data, std::size_t count, bool absolute, float& min, float& max) const {
    min = max = 0.0f;
    if (count == 0) return;
    if (std::isnan(data[0])) {
      min = max = absolute ? std::fabs(data[0]) : data[0];
      return;
    }
    min = lo_[0];
    max = hi_[0];
    for (int j = 1; j < kLanes; ++j) {
      if (lo_[j] < min) min = lo_[j];
      if (hi_[j] > max) max = hi_[j];
    }
    if (absolute || (min != 0.0f && max != 0.0f)) return;
    // A zero extreme: the first zero of the data (one exists).
    std::size_t first = 0;
    while (data[first] != 0.0f) ++first;
    if (min == 0.0f) min = data[first];
    if (max == 0.0f) max = data[first];
  }

 private:
  static constexpr int kLanes = 8;

  template <bool Absolute>
  void addValues(const float* v, std::size_t n) {
    const std::size_t whole = n - n % kLanes;
#ifdef __SSE__
    // minps and maxps keep their second operand when the first is a NaN or
    // equal to it: the comparisons of the scan.
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 lo0 = _mm_loadu_ps(lo_), lo1 = _mm_loadu_ps(lo_ + 4);
    __m128 hi0 = _mm_loadu_ps(hi_), hi1 = _mm_loadu_ps(hi_ + 4);
    for (std::size_t i = 0; i < whole; i += kLanes) {
      __m128 a = _mm_loadu_ps(v + i), b = _mm_loadu_ps(v + i + 4);
      if (Absolute) {
        a = _mm_andnot_ps(sign, a);
        b = _mm_andnot_ps(sign, b);
      }
      lo0 = _mm_min_ps(a, lo0);
      lo1 = _mm_min_ps(b, lo1);
      hi0 = _mm_max_ps(a, hi0);
      hi1 = _mm_max_ps(b, hi1);
    }
    _mm_storeu_ps(lo_, lo0);
    _mm_storeu_ps(lo_ + 4, lo1);
    _mm_storeu_ps(hi_, hi0);
    _mm_storeu_ps(hi_ + 4, hi1);
#else
    for (std::size_t i = 0; i < whole; i += kLanes)
      for (int j = 0; j < kLanes; ++j) take(j, Absolute ? std::fabs(v[i + j]) : v[i + j]);
#endif
    for (std::size_t i = whole; i < n; ++i) take(0, Absolute ? std::fabs(v[i]) : v[i]);
  }

  void take(int j, float v) {
    lo_[j] = v < lo_[j] ? v : lo_[j];
    hi_[j] = v > hi_[j] ? v : hi_[j];
  }

  float lo_[kLanes];
  float hi_[kLanes];
};

// The four extremes findMaxMin prints, taken in lanes the same way.
struct ExtremeLanes {
  LaneRange values, absolutes;
  void add(const float* v, std::size_t n) {
    values.add(v, n);
    absolutes.addAbsolute(v, n);
  }
  // The extremes of `data` (count values in storage order), every one of
  // which has been added.
  VolumeExtremes finish(const float* data, std::size_t count) const {
    VolumeExtremes e;
    values.finish(data, count, false, e.min, e.max);
    absolutes.finish(data, count, true, e.absMin, e.absMax);
    return e;
  }
};

}  // namespace Tessary

#endif
