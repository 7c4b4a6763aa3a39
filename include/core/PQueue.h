#ifndef GYRANT_CORE_PQUEUE_H
#define GYRANT_CORE_PQUEUE_H

#include "core/AVL.h"

namespace Tessary {

// A queue entry: ordered by key, then by element address. Two entries are
// equal only when key and address both are.
template <class K, class V>
struct PQueueNode {
  K key;
  V* element;

  PQueueNode(K k, V* e) : key(k), element(e) {}
};

}  // namespace Tessary

namespace AVL {
template <class K, class V>
struct Order<Tessary::PQueueNode<K, V>> {
  using N = Tessary::PQueueNode<K, V>;
  static bool equal(const N& a, const N& b) { return a.key == b.key && a.element == b.element; }
  // Keys that are neither smaller nor larger (equal, or unordered as NaN is)
  // fall back to the addresses.
  static bool less(const N& a, const N& b) {
    if (a.key < b.key) return true;
    if (b.key < a.key) return false;
    return addressKey(a.element) < addressKey(b.element);
  }
  static bool goesLeft(const N& x, const N& n) { return less(x, n); }
};
}  // namespace AVL

namespace Tessary {

// Priority queue in a balanced tree; the smallest entry is the leftmost node.
// The same element may be queued under several keys, but not twice under one.
template <class K, class V>
class PQueue {
 public:
  using Node = PQueueNode<K, V>;

  AVL::Tree<Node> tree;

  PQueue() = default;
  ~PQueue() {
    for (AVL::TreeIterator<Node> it(tree); !it.end(); ++it) delete it.value();
    tree.clear();
  }
  PQueue(const PQueue&) = delete;
  PQueue& operator=(const PQueue&) = delete;

  void push(K key, V* element) {
    Node probe(key, element);
    if (tree.find(&probe)) return;
    tree.insert(new Node(key, element));
  }

  V* head() const {
    Node* n = tree.first();
    return n ? n->element : nullptr;
  }

  // The leftmost entry leaves by position, not by a key search, so an entry
  // whose key equals nothing (NaN) still leaves the tree before it is freed.
  V* pop() {
    Node* n = tree.removeFirst();
    if (!n) return nullptr;
    V* element = n->element;
    delete n;
    return element;
  }
};

}  // namespace Tessary

#endif
