#ifndef GYRANT_CORE_DLIST_H
#define GYRANT_CORE_DLIST_H

#include <stdexcept>

#include "core/AVL.h"

namespace Tessary {

template <class T>
struct DListNode {
  T* element;
  DListNode* prev = nullptr;
  DListNode* next = nullptr;

  explicit DListNode(T* e) : element(e) {}
  std::uintptr_t elementAddress() const { return AVL::addressKey(element); }
};

}  // namespace Tessary

namespace AVL {
template <class T>
struct Order<Tessary::DListNode<T>>
    : LexOrder<Tessary::DListNode<T>, &Tessary::DListNode<T>::elementAddress> {};
}  // namespace AVL

namespace Tessary {

// Circular doubly linked list in order of appending, with an index of its
// nodes by element address so that find and remove are logarithmic.
template <class T>
class DList {
 public:
  using Node = DListNode<T>;

  AVL::Tree<Node> index;  // index.count is the length of the list
  Node* head = nullptr;

  DList() = default;
  ~DList() {
    if (head) {
      Node* n = head;
      do {
        Node* next = n->next;
        delete n;
        n = next;
      } while (n != head);
      head = nullptr;
    }
    index.clear();
  }
  DList(const DList&) = delete;
  DList& operator=(const DList&) = delete;

  int size() const { return index.count; }

  void Append(T* element) {
    Node* n = new Node(element);
    index.insert(n);
    if (!head) {
      n->prev = n->next = n;
      head = n;
      return;
    }
    Node* tail = head->prev;
    n->prev = tail;
    n->next = head;
    tail->next = n;
    head->prev = n;
  }

  // Unlinks and deletes the node; the element is untouched. A null node (what
  // find gives for an absent element) is ignored.
  void remove(Node* node) {
    if (!node) return;
    if (node == head && node->next == node) {
      head = nullptr;
    } else {
      node->next->prev = node->prev;
      node->prev->next = node->next;
      if (node == head) head = node->next;
    }
    // By identity: with an element appended twice, a removal by address could
    // take the other node out of the index and leave this one behind, freed.
    index.removeElement(node);
    delete node;
  }

  Node* find(T* element) const {
    Node probe(element);
    return index.find(&probe);
  }

  bool contains(T* element) const {
    if (!head) return false;
    const Node* n = head;
    do {
      if (n->element == element) return true;
      n = n->next;
    } while (n != head);
    return false;
  }
};

// Walks a list once from the head, in order of appending.
template <class T>
class DListIterator {
 public:
  bool started = false;
  DListNode<T>* current;
  DListNode<T>* first;
  DList<T>* list;

  explicit DListIterator(DList<T>& l) : current(l.head), first(l.head), list(&l) {}
  explicit DListIterator(DList<T>* l) : DListIterator(*l) {}

  bool end() const { return list->head == nullptr || (started && current == first); }
  T* value() const { return current->element; }
  DListIterator& operator++() {
    if (!current) throw std::out_of_range("List is empty");
    current = current->next;
    started = true;
    return *this;
  }
};

}  // namespace Tessary

#endif
