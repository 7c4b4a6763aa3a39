#ifndef GYRANT_CORE_AVL_H
#define GYRANT_CORE_AVL_H

// Height-balanced binary search tree of element pointers, ordered by a key the
// element type supplies. The tree never owns its elements, only its nodes; one
// element may sit in several trees. Equal keys are always admitted.
//
// Ordering is a customisation point: every element type T needs a
// specialisation of AVL::Order<T> providing
//
//   static bool equal(const T& a, const T& b);     // keys equal (search, removal)
//   static bool less(const T& a, const T& b);      // a's key before b's (search)
//   static bool goesLeft(const T& x, const T& n);  // insertion: x into n's left subtree
//
// Two ready-made policies make this a one-liner. `Key` is a pointer to a data
// member, a const member function or a free function of `const T&`; its result
// needs `<` and `==` (an int, a std::pair for lexicographic keys, an address
// turned into a number with AVL::addressKey):
//
//   IdOrder<T, Key>   equal keys go left  (a new duplicate walks first)
//   LexOrder<T, Key>  equal keys go right (a new duplicate walks last)
//
// Example, placed next to the element type, before any tree of it is used:
//
//   namespace AVL {
//   template <> struct Order<Tessary::Vertex> : IdOrder<Tessary::Vertex, &Tessary::Vertex::id> {};
//   template <> struct Order<Tessary::Edge> : LexOrder<Tessary::Edge, &Tessary::edgeKey> {};
//   }

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace AVL {

template <class T>
struct Order {
  static_assert(sizeof(T) == 0,
                "no AVL::Order<T> for this element type: specialise it (see core/AVL.h)");
};

template <class T, auto Key>
struct IdOrder {
  static decltype(auto) key(const T& t) { return std::invoke(Key, t); }
  static bool equal(const T& a, const T& b) { return key(a) == key(b); }
  static bool less(const T& a, const T& b) { return key(a) < key(b); }
  static bool goesLeft(const T& x, const T& n) { return !(key(n) < key(x)); }
};

template <class T, auto Key>
struct LexOrder {
  static decltype(auto) key(const T& t) { return std::invoke(Key, t); }
  static bool equal(const T& a, const T& b) { return key(a) == key(b); }
  static bool less(const T& a, const T& b) { return key(a) < key(b); }
  static bool goesLeft(const T& x, const T& n) { return key(x) < key(n); }
};

// Addresses compare as unsigned numbers.
inline std::uintptr_t addressKey(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <class T>
struct Node {
  T* element;
  Node* left = nullptr;
  Node* right = nullptr;
  int height = 1;

  explicit Node(T* x) : element(x) {}
  ~Node() {
    delete left;
    delete right;
  }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Member forms of the subtree operations below, for a non-empty subtree.
  Node* find_node(const T* key);
  Node* insert_node(T* x);
  Node* remove_node(const T* key);
  Node* move_down_righthand_side(Node* t);
  Node* balance();
};

template <class T>
int heightOf(const Node<T>* n) {
  return n ? n->height : 0;
}

// Subtree operations. Each takes a subtree by its root (null when empty) and
// returns the subtree's root afterwards, which the caller stores back.

// Restores balance at n, given balanced subtrees; repeats single or double
// rotations until the imbalance is gone, so one call repairs any amount.
template <class T>
Node<T>* balance(Node<T>* n) {
  for (;;) {
    const int d = heightOf(n->left) - heightOf(n->right);
    if (d >= -1 && d <= 1) {
      n->height = 1 + (heightOf(n->left) > heightOf(n->right) ? heightOf(n->left)
                                                              : heightOf(n->right));
      return n;
    }
    Node<T>* c;
    if (d <= -2) {
      Node<T>* r = n->right;
      if (heightOf(r->left) > heightOf(r->right)) {
        Node<T>* rl = r->left;
        r->left = rl->right;
        rl->right = balance(r);
        n->right = balance(rl);
      }
      c = n->right;
      n->right = c->left;
      c->left = balance(n);
    } else {
      Node<T>* l = n->left;
      if (heightOf(l->right) > heightOf(l->left)) {
        Node<T>* lr = l->right;
        l->right = lr->left;
        lr->left = balance(l);
        n->left = balance(lr);
      }
      c = n->left;
      n->left = c->right;
      c->right = balance(n);
    }
    n = c;
  }
}

// Topmost node on the search path whose key equals key's, or null.
template <class T>
Node<T>* find_node(Node<T>* t, const T* key) {
  while (t) {
    if (Order<T>::equal(*t->element, *key)) return t;
    t = Order<T>::less(*key, *t->element) ? t->left : t->right;
  }
  return nullptr;
}

template <class T>
Node<T>* insert_node(Node<T>* t, T* x) {
  if (!t) return new Node<T>(x);
  if (Order<T>::goesLeft(*x, *t->element))
    t->left = insert_node(t->left, x);
  else
    t->right = insert_node(t->right, x);
  return balance(t);
}

// Hangs subtree sub below the rightmost node of t.
template <class T>
Node<T>* move_down_righthand_side(Node<T>* t, Node<T>* sub) {
  if (!t) return sub;
  t->right = move_down_righthand_side(t->right, sub);
  return balance(t);
}

namespace detail {
// Unlinks and frees n; its left subtree takes its place with the right
// subtree hung below the left's rightmost node.
template <class T>
Node<T>* detachRoot(Node<T>* n) {
  Node<T>* l = n->left;
  Node<T>* r = n->right;
  n->left = n->right = nullptr;
  delete n;
  return l ? move_down_righthand_side(l, r) : r;
}

template <class T>
Node<T>* removeElement(Node<T>* t, const T* x, bool& removed) {
  if (!t) return nullptr;
  if (t->element == x) {
    removed = true;
    return detachRoot(t);
  }
  if (Order<T>::less(*x, *t->element)) {
    t->left = removeElement(t->left, x, removed);
  } else if (Order<T>::less(*t->element, *x)) {
    t->right = removeElement(t->right, x, removed);
  } else {
    // Same key (or unordered): the node may lie on either side.
    t->left = removeElement(t->left, x, removed);
    if (!removed) t->right = removeElement(t->right, x, removed);
  }
  return balance(t);
}

template <class T>
Node<T>* removeLeftmost(Node<T>* t, T*& element) {
  if (!t->left) {
    element = t->element;
    return detachRoot(t);
  }
  t->left = removeLeftmost(t->left, element);
  return balance(t);
}
}  // namespace detail

// Removes the first node on the search path whose key equals key's; `removed`
// (when given) reports whether there was one.
template <class T>
Node<T>* remove_node(Node<T>* t, const T* key, bool* removed = nullptr) {
  if (!t) return nullptr;
  if (Order<T>::equal(*t->element, *key)) {
    if (removed) *removed = true;
    return detail::detachRoot(t);
  }
  if (Order<T>::less(*key, *t->element))
    t->left = remove_node(t->left, key, removed);
  else
    t->right = remove_node(t->right, key, removed);
  return balance(t);
}

template <class T>
Node<T>* Node<T>::find_node(const T* key) {
  return AVL::find_node(this, key);
}
template <class T>
Node<T>* Node<T>::insert_node(T* x) {
  return AVL::insert_node(this, x);
}
template <class T>
Node<T>* Node<T>::remove_node(const T* key) {
  return AVL::remove_node(this, key);
}
template <class T>
Node<T>* Node<T>::move_down_righthand_side(Node* t) {
  return AVL::move_down_righthand_side(this, t);
}
template <class T>
Node<T>* Node<T>::balance() {
  return AVL::balance(this);
}

// The holder: a root and the number of elements held.
template <class T>
struct Tree {
  Node<T>* root = nullptr;
  int count = 0;

  Tree() = default;
  ~Tree() { clear(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&& o) noexcept : root(o.root), count(o.count) {
    o.root = nullptr;
    o.count = 0;
  }
  Tree& operator=(Tree&& o) noexcept {
    if (this != &o) {
      clear();
      std::swap(root, o.root);
      std::swap(count, o.count);
    }
    return *this;
  }

  void insert(T* x) {
    root = insert_node(root, x);
    ++count;
  }

  // `key` is a probe carrying only the key; the element in the tree is returned.
  T* find(const T* key) const {
    Node<T>* n = find_node(root, key);
    return n ? n->element : nullptr;
  }

  // Removes one element whose key equals key's (the first on the search path).
  void remove(const T* key) {
    bool removed = false;
    root = remove_node(root, key, &removed);
    if (removed) --count;
  }

  // Removes the node holding exactly this element (not another of equal key);
  // returns whether it was there. Holders that delete their records use this,
  // so no node is left pointing at a deleted element.
  bool removeElement(const T* x) {
    bool removed = false;
    root = detail::removeElement(root, x, removed);
    if (removed) --count;
    return removed;
  }

  // Smallest element by position (the leftmost node), or null.
  T* first() const {
    Node<T>* n = root;
    if (!n) return nullptr;
    while (n->left) n = n->left;
    return n->element;
  }

  // Takes the leftmost node out by structure, not by key search, so it works
  // whatever the key holds (a NaN double included); returns its element.
  T* removeFirst() {
    if (!root) return nullptr;
    T* element = nullptr;
    root = detail::removeLeftmost(root, element);
    --count;
    return element;
  }

  // Frees every node; the elements are untouched.
  void clear() {
    delete root;
    root = nullptr;
    count = 0;
  }
};

// In-order walk: the elements in increasing key order. The stack holds one
// downward path; it lives inside the walk for every tree of realistic size and
// spills to the heap only beyond that, so no tree is too tall to walk.
template <class T>
class TreeIterator {
 public:
  explicit TreeIterator(const Tree<T>& tree) { start(tree.root); }
  explicit TreeIterator(const Tree<T>* tree) { start(tree->root); }

  bool end() const { return current_ == nullptr; }
  T* value() const { return current_->element; }
  TreeIterator& operator++() {
    pushLeftChain(current_->right);
    popNext();
    return *this;
  }

 private:
  // Height 48 needs over 7e9 nodes: more than an int count can number.
  static constexpr int kInline = 48;

  void start(Node<T>* root) {
    pushLeftChain(root);
    popNext();
  }
  void pushLeftChain(Node<T>* n) {
    for (; n; n = n->left) {
      if (depth_ < kInline)
        stack_[depth_] = n;
      else
        spill_.push_back(n);
      ++depth_;
    }
  }
  void popNext() {
    if (depth_ == 0) {
      current_ = nullptr;
      return;
    }
    --depth_;
    if (depth_ < kInline) {
      current_ = stack_[depth_];
    } else {
      current_ = spill_.back();
      spill_.pop_back();
    }
  }

  Node<T>* stack_[kInline];
  int depth_ = 0;
  Node<T>* current_ = nullptr;
  std::vector<Node<T>*> spill_;
};

}  // namespace AVL

#endif
