#ifndef GYRANT_CORE_DENSEARRAYS_H
#define GYRANT_CORE_DENSEARRAYS_H

#include <algorithm>
#include <cstddef>

#include "core/Contract.h"

// Owned dense arrays with per-axis index bounds. The last index varies
// fastest; `lower` is 0 and `upper` extent - 1 after every sizing. `data` is
// public (the volume code walks it directly) and null while the array is empty.

namespace Tessary {

namespace dense_detail {

inline std::size_t count(const long* extent, int axes) {
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) n *= static_cast<std::size_t>(extent[a]);
  return n;
}

// Frees `data` and allocates `n` zeroed values unless `keep`; zeroes them when kept.
template <typename T>
void reallocate(T*& data, std::size_t n, bool keep) {
  if (!keep) {
    delete[] data;
    data = nullptr;
    if (n > 0) data = new T[n];
  }
  if (n > 0) std::fill(data, data + n, T(0));
}

// Sizes an array to `e` along each of `axes` axes.
template <typename T>
void resize(T*& data, long* lower, long* upper, long* extent, const long* e, int axes) {
  for (int a = 0; a < axes; ++a) GYRANT_CHECK(e[a] >= 0);
  const bool same = std::equal(e, e + axes, extent);
  reallocate(data, count(e, axes), same && (data != nullptr || count(e, axes) == 0));
  for (int a = 0; a < axes; ++a) {
    extent[a] = e[a];
    lower[a] = 0;
    upper[a] = e[a] - 1;
  }
}

// target = source for arrays of `axes` axes: the target takes the source's
// extents and bounds when it holds a different number of values (none
// included), otherwise keeps its own shape and takes the values in storage order.
template <typename A>
void assign(A& target, const A& source, int axes) {
  if (&target == &source) return;
  const std::size_t n = count(source.extent, axes);
  if (count(target.extent, axes) != n || target.data == nullptr) {
    target.resize(source.extent);
    std::copy(source.lower, source.lower + axes, target.lower);
    std::copy(source.upper, source.upper + axes, target.upper);
  }
  if (n > 0) std::copy(source.data, source.data + n, target.data);
}

}  // namespace dense_detail

class floatArray3D {
 public:
  float* data = nullptr;
  long lower[3] = {0, 0, 0};
  long upper[3] = {0, 0, 0};
  long extent[3] = {0, 0, 0};
  // Distance between neighbouring elements along each axis (voxel size).
  double spacing[3] = {1.0, 1.0, 1.0};
  // Value range, filled by the intensity scaling of the volume code.
  float maxValue = 0.0f;
  float minValue = 0.0f;

  floatArray3D() = default;
  floatArray3D(long e0, long e1, long e2) { resize(e0, e1, e2); }
  // Default construction followed by assignment: spacing and range stay default.
  floatArray3D(const floatArray3D& other) { *this = other; }
  floatArray3D& operator=(const floatArray3D& other) {
    dense_detail::assign(*this, other, 3);
    return *this;
  }
  virtual ~floatArray3D() {
    delete[] data;
    data = nullptr;
  }

  void resize(long e0, long e1, long e2) {
    const long e[3] = {e0, e1, e2};
    resize(e);
  }
  void resize(const long* e) { dense_detail::resize(data, lower, upper, extent, e, 3); }

  float& operator()(long i, long j, long k) { return data[index(i, j, k)]; }
  float operator()(long i, long j, long k) const { return data[index(i, j, k)]; }

 private:
  std::size_t index(long i, long j, long k) const {
    return static_cast<std::size_t>(((i - lower[0]) * extent[1] + (j - lower[1])) * extent[2] +
                                    (k - lower[2]));
  }
};

class DoubleArray3D {
 public:
  double* data = nullptr;
  long lower[3] = {0, 0, 0};
  long upper[3] = {0, 0, 0};
  long extent[3] = {0, 0, 0};

  DoubleArray3D() = default;
  DoubleArray3D(long e0, long e1, long e2) { resize(e0, e1, e2); }
  DoubleArray3D(const DoubleArray3D& other) { *this = other; }
  DoubleArray3D& operator=(const DoubleArray3D& other) {
    dense_detail::assign(*this, other, 3);
    return *this;
  }
  virtual ~DoubleArray3D() { delete[] data; }

  void resize(long e0, long e1, long e2) {
    const long e[3] = {e0, e1, e2};
    resize(e);
  }
  void resize(const long* e) { dense_detail::resize(data, lower, upper, extent, e, 3); }

  double& operator()(long i, long j, long k) { return data[index(i, j, k)]; }
  double operator()(long i, long j, long k) const { return data[index(i, j, k)]; }

 private:
  std::size_t index(long i, long j, long k) const {
    return static_cast<std::size_t>(((i - lower[0]) * extent[1] + (j - lower[1])) * extent[2] +
                                    (k - lower[2]));
  }
};

class floatArray2D {
 public:
  float* data = nullptr;
  long lower[2] = {0, 0};
  long upper[2] = {0, 0};
  long extent[2] = {0, 0};

  floatArray2D() = default;
  floatArray2D(long e0, long e1) { resize(e0, e1); }
  floatArray2D(const floatArray2D& other) { *this = other; }
  floatArray2D& operator=(const floatArray2D& other) {
    dense_detail::assign(*this, other, 2);
    return *this;
  }
  virtual ~floatArray2D() { delete[] data; }

  void resize(long e0, long e1) {
    const long e[2] = {e0, e1};
    resize(e);
  }
  void resize(const long* e) { dense_detail::resize(data, lower, upper, extent, e, 2); }

  float& operator()(long i, long j) { return data[index(i, j)]; }
  float operator()(long i, long j) const { return data[index(i, j)]; }

 private:
  std::size_t index(long i, long j) const {
    return static_cast<std::size_t>((i - lower[0]) * extent[1] + (j - lower[1]));
  }
};

class DoubleArray1D {
 public:
  double* data = nullptr;
  long lower = 0;
  long upper = 0;
  long extent = 0;

  DoubleArray1D() = default;
  explicit DoubleArray1D(long e0) { resize(e0); }
  DoubleArray1D(const DoubleArray1D& other) { *this = other; }
  DoubleArray1D& operator=(const DoubleArray1D& other) {
    if (&other == this) return *this;
    if (extent != other.extent || data == nullptr) {
      resize(other.extent);
      lower = other.lower;
      upper = other.upper;
    }
    if (other.extent > 0) std::copy(other.data, other.data + other.extent, data);
    return *this;
  }
  virtual ~DoubleArray1D() { delete[] data; }

  void resize(long e0) { dense_detail::resize(data, &lower, &upper, &extent, &e0, 1); }

  double& operator()(long i) { return data[i - lower]; }
  double operator()(long i) const { return data[i - lower]; }
};

class floatArray1D {
 public:
  float* data = nullptr;
  long lower = 0;
  long upper = 0;
  long extent = 0;

  floatArray1D() = default;
  explicit floatArray1D(long e0) { resize(e0); }
  floatArray1D(const floatArray1D& other) { *this = other; }
  floatArray1D& operator=(const floatArray1D& other) {
    if (&other == this) return *this;
    if (extent != other.extent || data == nullptr) {
      resize(other.extent);
      lower = other.lower;
      upper = other.upper;
    }
    if (other.extent > 0) std::copy(other.data, other.data + other.extent, data);
    return *this;
  }
  virtual ~floatArray1D() { delete[] data; }

  void resize(long e0) { dense_detail::resize(data, &lower, &upper, &extent, &e0, 1); }

  float& operator()(long i) { return data[i - lower]; }
  float operator()(long i) const { return data[i - lower]; }
};

}  // namespace Tessary

#endif
