#ifndef GYRANT_CORE_HEAP_H
#define GYRANT_CORE_HEAP_H

#include <stdexcept>
#include <vector>

#include "core/Array.h"
#include "core/SlotPool.h"

namespace Tessary {

// A heap entry. The caller creates it with new; once inserted the heap owns it
// and keeps `index` equal to its slot, so any entry can be removed without a
// search.
template <class K, class V>
struct HeapNode {
  K key;
  V* element;
  int index = -1;

  HeapNode(K k, V* e) : key(k), element(e) {}

  // A heap may hold an entry per mesh edge: pooled, without a header each.
  static void* operator new(std::size_t size) { return pooledNew<HeapNode>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    pooledDelete<HeapNode>(p, size);
  }
};

// Min-heap in slots 1..size of an array; the children of slot i are 2i and
// 2i+1. A new entry rises above earlier entries of equal key.
template <class K, class V>
class Heap {
 public:
  using Node = HeapNode<K, V>;

  // The slot array. Each slot keeps a copy of its node's key beside the
  // pointer, so the sifts compare keys without visiting the nodes.
  class Slots {
   public:
    Node* GetAt(int i) const {
      if (i < 0 || i >= GetSize()) throw std::out_of_range("invalid index");
      return entries_[static_cast<std::size_t>(i)].node;
    }
    int GetSize() const { return static_cast<int>(entries_.size()); }

   private:
    friend class Heap;
    struct Entry {
      K key;
      Node* node;
    };
    std::vector<Entry> entries_;
  };

  int size = 0;
  Slots slots;

  Heap() { slots.entries_.resize(1, Entry{K(), nullptr}); }
  ~Heap() {
    for (int i = 1; i <= size; ++i) delete at(i).node;
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // Room for n entries at once, so that inserting that many does not grow
  // (and copy) the slot array on the way.
  void reserve(int n) {
    if (n + 2 > slots.GetSize())
      slots.entries_.resize(static_cast<std::size_t>(n) + 2, Entry{K(), nullptr});
  }

  void insert(Node* node) {
    if (size + 1 == slots.GetSize())
      slots.entries_.resize(static_cast<std::size_t>(2 * (size + 1) + 1), Entry{K(), nullptr});
    ++size;
    siftUp(size, Entry{node->key, node});
  }

  // Takes the node out and deletes it.
  void remove(Node* node) {
    const int i = node->index;
    // The slot must really hold this node: a stale or foreign index would
    // otherwise delete a node still in use.
    if (i < 1 || i > size || at(i).node != node) throw std::out_of_range("invalid index");
    if (i < size) {
      const Entry last = at(size);
      --size;
      siftDown(i, last);
      siftUp(i, at(i));
    } else {
      --size;
    }
    at(size + 1).node = nullptr;
    delete node;
  }

  V* top() const {
    if (size < 1) throw std::out_of_range("empty heap");
    return at(1).node->element;
  }

 private:
  using Entry = typename Slots::Entry;

  Entry& at(int i) { return slots.entries_[static_cast<std::size_t>(i)]; }
  const Entry& at(int i) const { return slots.entries_[static_cast<std::size_t>(i)]; }
  void place(const Entry& e, int slot) {
    at(slot) = e;
    e.node->index = slot;
  }
  // Both sifts carry the moving entry and write it once where it stops; the
  // entries it passes move one level, exactly as pairwise swaps would leave
  // them.
  void siftUp(int c, Entry e) {
    while (c > 1) {
      const int parent = c / 2;
      if (e.key > at(parent).key) break;
      place(at(parent), c);
      c = parent;
    }
    place(e, c);
  }
  void siftDown(int c, Entry e) {
    for (;;) {
      int l = 2 * c, r = 2 * c + 1;
      if (l > size) break;
      if (r > size) r = l;
      const K& kl = at(l).key;
      const K& kr = at(r).key;
      if (!(e.key > kl) && !(e.key > kr)) break;
      const int child = (kr < kl) ? r : l;
      place(at(child), c);
      c = child;
    }
    place(e, c);
  }
};

}  // namespace Tessary

#endif
