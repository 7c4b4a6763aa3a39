#ifndef GYRANT_CORE_SCRATCHARRAY_H
#define GYRANT_CORE_SCRATCHARRAY_H

// A growable array of trivially copyable values for the short-lived tables of
// a large job (a mesh reader's id tables and edge lists, say). Fresh memory is
// what such a job pays most for, so the array
// - grows without copying once it is large: its storage is then mapped on its
//   own and remapped to a larger size, the pages already written moving with
//   it;
// - asks for huge pages when large, which take far fewer page faults;
// - gives its memory back to the system at once when released or destroyed,
//   so that what is built next does not stand next to it at the peak; while
//   a scratch::KeepReleased lives on the thread, the whole huge pages of a
//   large array are kept instead for the slot pools' next blocks (the tree
//   nodes a reader makes once its tables are done take them without a page
//   fault).
// Small arrays live on the heap, as a std::vector's would.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/Contract.h"

namespace Tessary {

namespace scratch {
// Storage of `bytes` (at least `used` of them kept from `old`, which held
// `oldBytes`); null with bad_alloc thrown by the caller on failure.
void* grow(void* old, std::size_t oldBytes, std::size_t used, std::size_t bytes);
// Gives back storage of `bytes`, of which the first `used` were written.
void release(void* p, std::size_t bytes, std::size_t used) noexcept;
// Capacity in bytes that storage of at least `bytes` is given.
std::size_t roundUp(std::size_t bytes);
// A 2 MiB block, aligned to 2 MiB, of the huge pages released arrays left on
// this thread (never to be given back), or null when there is none.
void* takeHugeBlock() noexcept;
// A fresh 2 MiB block, aligned to 2 MiB and mapped on its own for huge pages
// (never to be given back), or null when mapping is off or failed. Heap
// memory of that size may share its first page with the heap's bookkeeping,
// which then keeps the whole block in small pages.
void* freshHugeBlock() noexcept;
// Offers the whole aligned 2 MiB pages inside [data, data + bytes) to the
// kernel as huge pages (for a large buffer this array does not own).
void adviseHugePages(void* data, std::size_t bytes) noexcept;

// From construction to end() (or destruction), large arrays released on this
// thread leave their huge pages for takeHugeBlock; when the last one ends,
// what no block has taken goes back to the system.
class KeepReleased {
 public:
  KeepReleased();
  ~KeepReleased() { end(); }
  KeepReleased(const KeepReleased&) = delete;
  KeepReleased& operator=(const KeepReleased&) = delete;
  void end() noexcept;

 private:
  bool ended_ = false;
};
}  // namespace scratch

template <class T>
class ScratchArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ScratchArray() = default;
  ~ScratchArray() { release(); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ScratchArray(ScratchArray&& o) noexcept { swap(o); }
  ScratchArray& operator=(ScratchArray&& o) noexcept {
    if (this != &o) {
      release();
      swap(o);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void push_back(const T& x) {
    if (size_ == capacity_) growTo(size_ + 1);
    data_[size_++] = x;
  }
  // Room for n values without a further allocation.
  void reserve(std::size_t n) {
    if (n > capacity_) growTo(n, true);
  }
  // n values; those past the old size are `fill`.
  void resize(std::size_t n, const T& fill) {
    if (n > capacity_) growTo(n, true);
    for (std::size_t i = size_; i < n; ++i) data_[i] = fill;
    size_ = n;
  }
  void clear() { size_ = 0; }
  // Empty, with the memory given back.
  void release() noexcept {
    if (data_) scratch::release(data_, capacity_ * sizeof(T), size_ * sizeof(T));
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  void swap(ScratchArray& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

 private:
  // Doubles (at least) the capacity unless `exact`.
  void growTo(std::size_t n, bool exact = false) {
    std::size_t want = exact ? n : (capacity_ < 16 ? 16 : 2 * capacity_);
    if (want < n) want = n;
    GYRANT_CHECK(want <= static_cast<std::size_t>(-1) / sizeof(T));
    const std::size_t bytes = scratch::roundUp(want * sizeof(T));
    void* p = scratch::grow(data_, capacity_ * sizeof(T), size_ * sizeof(T), bytes);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace Tessary

#endif
