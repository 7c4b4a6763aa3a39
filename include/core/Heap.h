#ifndef GYRANT_CORE_HEAP_H
#define GYRANT_CORE_HEAP_H

#include <stdexcept>

#include "core/Array.h"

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
};

// Min-heap in slots 1..size of an array; the children of slot i are 2i and
// 2i+1. A new entry rises above earlier entries of equal key.
template <class K, class V>
class Heap {
 public:
  using Node = HeapNode<K, V>;

  int size = 0;
  Array<Node> slots;

  Heap() { slots.SetSize(1); }
  ~Heap() {
    for (int i = 1; i <= size; ++i) delete slots.GetAt(i);
  }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  void insert(Node* node) {
    if (size + 1 == slots.GetSize()) slots.SetSize(2 * (size + 1) + 1);
    ++size;
    place(node, size);
    siftUp(size);
  }

  // Takes the node out and deletes it.
  void remove(Node* node) {
    const int i = node->index;
    // The slot must really hold this node: a stale or foreign index would
    // otherwise delete a node still in use.
    if (i < 1 || i > size || slots.GetAt(i) != node) throw std::out_of_range("invalid index");
    if (i < size) {
      place(slots.GetAt(size), i);
      --size;
      siftDown(i);
      siftUp(i);
    } else {
      --size;
    }
    slots.SetAt(size + 1, nullptr);
    delete node;
  }

  V* top() const {
    if (size < 1) throw std::out_of_range("empty heap");
    return slots.GetAt(1)->element;
  }

 private:
  void place(Node* node, int slot) {
    slots.SetAt(slot, node);
    node->index = slot;
  }
  void swapSlots(int a, int b) {
    Node* na = slots.GetAt(a);
    place(slots.GetAt(b), a);
    place(na, b);
  }
  void siftUp(int c) {
    while (c > 1) {
      const int parent = c / 2;
      if (slots.GetAt(c)->key > slots.GetAt(parent)->key) return;
      swapSlots(c, parent);
      c = parent;
    }
  }
  void siftDown(int c) {
    for (;;) {
      int l = 2 * c, r = 2 * c + 1;
      if (l > size) return;
      if (r > size) r = l;
      const K& k = slots.GetAt(c)->key;
      const K& kl = slots.GetAt(l)->key;
      const K& kr = slots.GetAt(r)->key;
      if (!(k > kl) && !(k > kr)) return;
      const int child = (kr < kl) ? r : l;
      swapSlots(c, child);
      c = child;
    }
  }
};

}  // namespace Tessary

#endif
