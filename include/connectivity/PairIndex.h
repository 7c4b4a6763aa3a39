#ifndef GYRANT_CONNECTIVITY_PAIRINDEX_H
#define GYRANT_CONNECTIVITY_PAIRINDEX_H

#include <cstdint>
#include <utility>
#include <vector>

namespace Tessary {

// Open-addressing hash map from a kernel id pair to the number of the entry
// that first held it. Ids are below 2^16, so the pair packs into one 32-bit
// word; 0 (first id 0) never occurs and marks an empty slot. Entries are
// never removed.
class PairIndex {
 public:
  static std::uint32_t pack(int first, int second) {
    return (static_cast<std::uint32_t>(first) << 16) | static_cast<std::uint32_t>(second);
  }

  // The entry of the pair, or -1.
  int find(std::uint32_t key) const {
    if (slots_.empty()) return -1;
    for (std::size_t s = slotOf(key);; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.key == key) return slot.entry;
      if (slot.key == 0) return -1;
    }
  }

  // Records `entry` for the pair unless the pair is already known; returns
  // the entry the pair maps to afterwards.
  int insertIfAbsent(std::uint32_t key, int entry) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    for (std::size_t s = slotOf(key);; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.key == key) return slot.entry;
      if (slot.key == 0) {
        slot.key = key;
        slot.entry = entry;
        ++count_;
        return entry;
      }
    }
  }

  // One probe for a lookup that may add: the pair's entry and false when
  // known, else `entry` recorded and true.
  std::pair<int, bool> findOrInsert(std::uint32_t key, int entry) {
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    for (std::size_t s = slotOf(key);; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.key == key) return {slot.entry, false};
      if (slot.key == 0) {
        slot.key = key;
        slot.entry = entry;
        ++count_;
        return {entry, true};
      }
    }
  }

  // Room for `n` pairs without growing.
  void reserve(std::size_t n) {
    std::size_t capacity = slots_.empty() ? 1024 : slots_.size();
    while (4 * n > 3 * capacity) capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
  }

  std::size_t size() const { return count_; }
  void clear() {
    slots_.clear();
    count_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    std::uint32_t key = 0;
    int entry = -1;
  };

  std::size_t slotOf(std::uint32_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
  }

  void grow() { grow(slots_.empty() ? 1024 : 2 * slots_.size()); }

  void grow(std::size_t capacity) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& slot : old) {
      if (slot.key == 0) continue;
      std::size_t s = slotOf(slot.key);
      while (slots_[s].key != 0) s = (s + 1) & mask_;
      slots_[s] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::size_t mask_ = 0;
};

}  // namespace Tessary

#endif
