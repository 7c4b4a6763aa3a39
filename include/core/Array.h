#ifndef GYRANT_CORE_ARRAY_H
#define GYRANT_CORE_ARRAY_H

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Tessary {

// Growable array of T* (the pointers, never the elements, belong to it).
// New slots are always null. Growth reserves ahead so repeated Add is cheap;
// SetSize on an empty array allocates exactly what is asked.
template <class T>
class Array {
 public:
  T** data = nullptr;
  int size = 0;
  int capacity = 0;
  int growBy = 0;  // 0: step chosen from the size

  Array() = default;
  ~Array() { delete[] data; }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  void SetSize(int newSize, int growBy_ = -1) {
    if (newSize < 0) throw std::out_of_range("size must be >=0");
    if (growBy_ != -1) growBy = growBy_;
    if (newSize == 0) {
      delete[] data;
      data = nullptr;
      size = capacity = 0;
      return;
    }
    if (!data) {
      data = new T*[newSize]();
      size = capacity = newSize;
      return;
    }
    if (newSize <= capacity) {
      if (newSize > size) std::fill(data + size, data + newSize, nullptr);
      size = newSize;
      return;
    }
    long long step = growBy;
    if (step == 0) step = std::clamp(size / 8, 4, 1024);
    const long long wanted = std::min<long long>(capacity + step, INT_MAX);
    const int newCapacity = static_cast<int>(std::max<long long>(wanted, newSize));
    T** grown = new T*[newCapacity];
    std::copy(data, data + size, grown);
    std::fill(grown + size, grown + newCapacity, nullptr);
    delete[] data;
    data = grown;
    capacity = newCapacity;
    size = newSize;
  }

  T* GetAt(int i) const {
    checkIndex(i);
    return data[i];
  }
  void SetAt(int i, T* p) {
    checkIndex(i);
    data[i] = p;
  }
  int GetSize() const { return size; }
  void Add(T* p) {
    SetSize(size + 1, -1);
    data[size - 1] = p;
  }

 private:
  void checkIndex(int i) const {
    if (i < 0 || i >= size) throw std::out_of_range("invalid index");
  }
};

}  // namespace Tessary

#endif
