#ifndef GYRANT_CORE_DENSEARRAYS_H
#define GYRANT_CORE_DENSEARRAYS_H

#include <algorithm>
#include <cstddef>

#include "core/Contract.h"

// Owned dense arrays with per-axis index bounds. The last index varies
// fastest; `lower` is 0 and `upper` extent - 1 after every sizing. `data` is
// public (the volume code walks it directly) and null while the array is empty.
// One template holds the storage of every element type and axis count; the
// named classes at the end add the constructors and indexing of their shape.

namespace Tessary {

namespace dense_detail {

// Bounds are arrays for two or three axes and plain longs for one axis, as
// their users index them.
template <int N>
struct Bounds {
  using type = long[N];
};
template <>
struct Bounds<1> {
  using type = long;
};

inline long* axes(long* bounds) { return bounds; }
inline long* axes(long& bound) { return &bound; }
inline const long* axes(const long* bounds) { return bounds; }
inline const long* axes(const long& bound) { return &bound; }

inline std::size_t count(const long* extent, int n) {
  std::size_t values = 1;
  for (int a = 0; a < n; ++a) values *= static_cast<std::size_t>(extent[a]);
  return values;
}

}  // namespace dense_detail

// Storage, bounds, sizing and copying of an array of `T` with `N` axes.
template <typename T, int N>
class DenseArray {
 public:
  T* data = nullptr;
  typename dense_detail::Bounds<N>::type lower{};
  typename dense_detail::Bounds<N>::type upper{};
  typename dense_detail::Bounds<N>::type extent{};

  DenseArray() = default;
  // Default construction followed by assignment.
  DenseArray(const DenseArray& other) { *this = other; }
  // target = source: the target takes the source's extents and bounds when it
  // holds a different number of values (none included), otherwise keeps its
  // own shape and takes the values in storage order.
  DenseArray& operator=(const DenseArray& other) {
    if (&other == this) return *this;
    const std::size_t n = dense_detail::count(dense_detail::axes(other.extent), N);
    if (dense_detail::count(dense_detail::axes(extent), N) != n || data == nullptr) {
      resizeTo(dense_detail::axes(other.extent));
      std::copy_n(dense_detail::axes(other.lower), N, dense_detail::axes(lower));
      std::copy_n(dense_detail::axes(other.upper), N, dense_detail::axes(upper));
    }
    if (n > 0) std::copy(other.data, other.data + n, data);
    return *this;
  }
  virtual ~DenseArray() {
    delete[] data;
    data = nullptr;
  }

 protected:
  // Sizes the array to `e` along each axis: new zeroed storage when the
  // extents change, the same storage zeroed when they do not.
  void resizeTo(const long* e) {
    for (int a = 0; a < N; ++a) GYRANT_CHECK(e[a] >= 0);
    long* const ext = dense_detail::axes(extent);
    const std::size_t n = dense_detail::count(e, N);
    const bool same = std::equal(e, e + N, ext);
    if (!(same && (data != nullptr || n == 0))) {
      delete[] data;
      data = nullptr;
      if (n > 0) data = new T[n];
    }
    if (n > 0) std::fill(data, data + n, T(0));
    for (int a = 0; a < N; ++a) {
      ext[a] = e[a];
      dense_detail::axes(lower)[a] = 0;
      dense_detail::axes(upper)[a] = e[a] - 1;
    }
  }

  // Storage position of the element at `index` (one index per axis).
  std::size_t offset(const long* index) const {
    const long* const low = dense_detail::axes(lower);
    const long* const ext = dense_detail::axes(extent);
    long at = index[0] - low[0];
    for (int a = 1; a < N; ++a) at = at * ext[a] + (index[a] - low[a]);
    return static_cast<std::size_t>(at);
  }
};

template <typename T>
class DenseArray3D : public DenseArray<T, 3> {
 public:
  DenseArray3D() = default;
  DenseArray3D(long e0, long e1, long e2) { resize(e0, e1, e2); }

  void resize(long e0, long e1, long e2) {
    const long e[3] = {e0, e1, e2};
    resize(e);
  }
  void resize(const long* e) { this->resizeTo(e); }

  T& operator()(long i, long j, long k) {
    const long at[3] = {i, j, k};
    return this->data[this->offset(at)];
  }
  T operator()(long i, long j, long k) const {
    const long at[3] = {i, j, k};
    return this->data[this->offset(at)];
  }
};

template <typename T>
class DenseArray1D : public DenseArray<T, 1> {
 public:
  DenseArray1D() = default;
  explicit DenseArray1D(long e0) { resize(e0); }

  void resize(long e0) { this->resizeTo(&e0); }

  T& operator()(long i) { return this->data[i - this->lower]; }
  T operator()(long i) const { return this->data[i - this->lower]; }
};

class floatArray3D : public DenseArray3D<float> {
 public:
  // Distance between neighbouring elements along each axis (voxel size).
  double spacing[3] = {1.0, 1.0, 1.0};
  // Value range, filled by the intensity scaling of the volume code.
  float maxValue = 0.0f;
  float minValue = 0.0f;

  floatArray3D() = default;
  floatArray3D(long e0, long e1, long e2) : DenseArray3D<float>(e0, e1, e2) {}
  // Copies take the values and shape only: spacing and range stay default.
  floatArray3D(const floatArray3D& other) : DenseArray3D<float>(other) {}
  floatArray3D& operator=(const floatArray3D& other) {
    DenseArray3D<float>::operator=(other);
    return *this;
  }
};

class DoubleArray3D : public DenseArray3D<double> {
 public:
  using DenseArray3D<double>::DenseArray3D;
};

class floatArray2D : public DenseArray<float, 2> {
 public:
  floatArray2D() = default;
  floatArray2D(long e0, long e1) { resize(e0, e1); }

  void resize(long e0, long e1) {
    const long e[2] = {e0, e1};
    resize(e);
  }
  void resize(const long* e) { resizeTo(e); }

  float& operator()(long i, long j) {
    const long at[2] = {i, j};
    return data[offset(at)];
  }
  float operator()(long i, long j) const {
    const long at[2] = {i, j};
    return data[offset(at)];
  }
};

class DoubleArray1D : public DenseArray1D<double> {
 public:
  using DenseArray1D<double>::DenseArray1D;
};

class floatArray1D : public DenseArray1D<float> {
 public:
  using DenseArray1D<float>::DenseArray1D;
};

}  // namespace Tessary

#endif
