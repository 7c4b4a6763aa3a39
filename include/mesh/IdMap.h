#ifndef GYRANT_MESH_IDMAP_H
#define GYRANT_MESH_IDMAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ScratchArray.h"

namespace Tessary {

// Map from int ids to non-null pointers, for readers that look elements up
// by the ids of a file. Ids near 0..n (the usual 1..N) go to a plain array;
// others (large, sparse, negative) to an open-addressing table. Memory stays
// proportional to the number of entries whatever the ids.
template <class V>
class IdMap {
 public:
  IdMap() { rehash(64); }

  // Room for ids 0..n - 1 in the plain array without moving it (a hint: the
  // map works the same without it).
  void reserve(size_t n) { dense_.reserve(n); }

  V* find(int key) const {
    if (key >= 0 && static_cast<size_t>(key) < dense_.size() && dense_[key]) return dense_[key];
    if (hashed_ == 0) return nullptr;
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (!table_[i].value) return nullptr;
      if (table_[i].key == key) return table_[i].value;
    }
  }

  // Stores value for key, replacing an earlier one; returns the earlier one
  // (null when there was none).
  V* put(int key, V* value) {
    V* earlier = find(key);
    ++entries_;
    if (key >= 0 && static_cast<size_t>(key) < denseLimit()) {
      if (static_cast<size_t>(key) >= dense_.size()) {
        size_t size = dense_.size() < 64 ? 64 : dense_.size();
        while (size <= static_cast<size_t>(key)) size *= 2;
        dense_.resize(size, nullptr);
      }
      dense_[key] = value;
      return earlier;
    }
    if (2 * (hashed_ + 1) > table_.size()) rehash(2 * table_.size());
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (!table_[i].value) {
        table_[i] = {key, value};
        ++hashed_;
        return earlier;
      }
      if (table_[i].key == key) {
        table_[i].value = value;
        return earlier;
      }
    }
  }

 private:
  struct Entry {
    int key;
    V* value;
  };

  // The array may grow to a few times the number of entries.
  size_t denseLimit() const { return 4 * entries_ + 1024; }

  size_t slot(int key) const {
    const uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask_;
  }

  void rehash(size_t capacity) {
    std::vector<Entry> old;
    old.swap(table_);
    table_.assign(capacity, Entry{0, nullptr});
    mask_ = capacity - 1;
    hashed_ = 0;
    for (const Entry& e : old) {
      if (!e.value) continue;
      for (size_t i = slot(e.key);; i = (i + 1) & mask_) {
        if (!table_[i].value) {
          table_[i] = e;
          ++hashed_;
          break;
        }
      }
    }
  }

  ScratchArray<V*> dense_;
  std::vector<Entry> table_;
  size_t mask_ = 0;
  size_t hashed_ = 0;
  size_t entries_ = 0;
};

}  // namespace Tessary

#endif
