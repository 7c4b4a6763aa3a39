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
//
// The shape of a tree after every operation is part of its behaviour (which
// of several equal keys find returns depends on it), so the operations below
// are fast forms of plain recursive ones and leave exactly the same shape:
// they walk down in a loop, then rebalance upwards only while the height of
// the changed subtree differs from what it was. Above that point every
// node's subtrees have the heights they had, so rebalancing would leave each
// one as it is.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Contract.h"
#include "core/SlotPool.h"

namespace AVL {

template <class T>
struct Order {
  static_assert(sizeof(T) == 0,
                "no AVL::Order<T> for this element type: specialise it (see core/AVL.h)");
};

namespace detail {
// Key of t, through a member pointer named at compile time so that the
// compiler sees the call and inlines it (std::invoke passes the pointer on
// as a value, and the call through it then stays a call).
template <class T, auto Key>
decltype(auto) keyOf(const T& t) {
  using K = decltype(Key);
  if constexpr (std::is_member_function_pointer_v<K>)
    return (t.*Key)();
  else if constexpr (std::is_member_object_pointer_v<K>)
    return (t.*Key);
  else
    return Key(t);
}
}  // namespace detail

template <class T, auto Key>
struct IdOrder {
  static decltype(auto) key(const T& t) { return detail::keyOf<T, Key>(t); }
  static bool equal(const T& a, const T& b) { return key(a) == key(b); }
  static bool less(const T& a, const T& b) { return key(a) < key(b); }
  static bool goesLeft(const T& x, const T& n) { return !(key(n) < key(x)); }
};

template <class T, auto Key>
struct LexOrder {
  static decltype(auto) key(const T& t) { return detail::keyOf<T, Key>(t); }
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

  // Nodes are many and small (a mesh has millions): pooled, so that the
  // nodes of one tree lie together.
  static void* operator new(std::size_t size) { return Tessary::pooledNew<Node>(size); }
  static void operator delete(void* p, std::size_t size) noexcept {
    Tessary::pooledDelete<Node>(p, size);
  }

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
    const int hl = heightOf(n->left);
    const int hr = heightOf(n->right);
    const int d = hl - hr;
    if (d >= -1 && d <= 1) {
      n->height = 1 + (hl > hr ? hl : hr);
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

namespace detail {

// The plain recursive forms, rebalancing every node on the way back up. They
// serve trees whose paths are longer than a balanced tree's can be (built by
// hand), where the loops below have no room to record the path.
template <class T>
Node<T>* insertRecursive(Node<T>* t, Node<T>* fresh) {
  if (!t) return fresh;
  if (Order<T>::goesLeft(*fresh->element, *t->element))
    t->left = insertRecursive(t->left, fresh);
  else
    t->right = insertRecursive(t->right, fresh);
  return balance(t);
}

template <class T>
Node<T>* moveDownRecursive(Node<T>* t, Node<T>* sub) {
  if (!t) return sub;
  t->right = moveDownRecursive(t->right, sub);
  return balance(t);
}

// Unlinks and frees n; its left subtree takes its place with the right
// subtree hung below the left's rightmost node.
template <class T>
Node<T>* detachRootRecursive(Node<T>* n) {
  Node<T>* l = n->left;
  Node<T>* r = n->right;
  n->left = n->right = nullptr;
  delete n;
  return l ? moveDownRecursive(l, r) : r;
}

template <class T>
Node<T>* removeRecursive(Node<T>* t, const T* key, bool* removed) {
  if (!t) return nullptr;
  if (Order<T>::equal(*t->element, *key)) {
    if (removed) *removed = true;
    return detachRootRecursive(t);
  }
  if (Order<T>::less(*key, *t->element))
    t->left = removeRecursive(t->left, key, removed);
  else
    t->right = removeRecursive(t->right, key, removed);
  return balance(t);
}

template <class T>
Node<T>* removeElementRecursive(Node<T>* t, const T* x, bool& removed) {
  if (!t) return nullptr;
  if (t->element == x) {
    removed = true;
    return detachRootRecursive(t);
  }
  if (Order<T>::less(*x, *t->element)) {
    t->left = removeElementRecursive(t->left, x, removed);
  } else if (Order<T>::less(*t->element, *x)) {
    t->right = removeElementRecursive(t->right, x, removed);
  } else {
    // Same key (or unordered): the node may lie on either side.
    t->left = removeElementRecursive(t->left, x, removed);
    if (!removed) t->right = removeElementRecursive(t->right, x, removed);
  }
  return balance(t);
}

template <class T>
Node<T>* removeLeftmostRecursive(Node<T>* t, T*& element) {
  if (!t->left) {
    element = t->element;
    return detachRootRecursive(t);
  }
  t->left = removeLeftmostRecursive(t->left, element);
  return balance(t);
}

// The links (the pointers holding a subtree's root) along one downward path,
// link[0] holding the root. 64 levels hold any AVL tree whose count fits an
// int (height 64 needs over 1e13 nodes).
template <class T>
struct Path {
  static constexpr int kMax = 64;
  Node<T>** link[kMax];
  int depth = 0;

  bool push(Node<T>** l) {
    if (depth == kMax) return false;
    link[depth++] = l;
    return true;
  }
};

// The subtree at link[k] has just replaced one of height oldHeight. Balances
// the nodes at links k-1 down to top, bottom up, as the recursion would on
// its way back, but stops once a subtree comes out as tall as before: each
// node above it keeps balanced subtrees of unchanged heights, which balance()
// leaves untouched.
template <class T>
void rebalanceUp(Node<T>** const* link, int k, int top, int oldHeight) {
  while (k > top && heightOf(*link[k]) != oldHeight) {
    --k;
    Node<T>* n = *link[k];
    oldHeight = n->height;
    *link[k] = balance(n);
  }
}

// Removes the node at path.link[k] (the path's last link) as the plain
// removal does: its left subtree takes its place and its right subtree hangs
// below the left's rightmost node, every node of that right-hand chain being
// rebalanced bottom up; then the nodes above are. Returns false, having
// changed nothing, when the chain does not fit the path.
template <class T>
bool unlinkAt(Path<T>& path, int k) {
  Node<T>* n = *path.link[k];
  const int oldHeight = n->height;
  Node<T>* l = n->left;
  Node<T>* r = n->right;
  if (l) {
    Node<T>** s = &l->right;
    while (*s) {
      if (!path.push(s)) return false;
      s = &(*s)->right;
    }
    if (!path.push(s)) return false;
    *path.link[k] = l;
    *s = r;
    // The chain bottom up, l last; the subtree at its end was empty. Then
    // the nodes above, comparing with the height n had.
    rebalanceUp(path.link, path.depth - 1, k, 0);
  } else {
    *path.link[k] = r;
  }
  n->left = n->right = nullptr;
  delete n;
  rebalanceUp(path.link, k, 0, oldHeight);
  return true;
}

}  // namespace detail

template <class T>
Node<T>* insert_node(Node<T>* t, T* x) {
  // Made first, so that a failed allocation changes nothing.
  Node<T>* fresh = new Node<T>(x);
  Node<T>* root = t;
  detail::Path<T> path;
  Node<T>** link = &root;
  for (;;) {
    if (!path.push(link)) return detail::insertRecursive(t, fresh);
    Node<T>* n = *link;
    if (!n) break;
    link = Order<T>::goesLeft(*x, *n->element) ? &n->left : &n->right;
  }
  *link = fresh;
  detail::rebalanceUp(path.link, path.depth - 1, 0, 0);
  return root;
}

// Hangs subtree sub below the rightmost node of t.
template <class T>
Node<T>* move_down_righthand_side(Node<T>* t, Node<T>* sub) {
  Node<T>* root = t;
  detail::Path<T> path;
  Node<T>** link = &root;
  for (;;) {
    if (!path.push(link)) return detail::moveDownRecursive(t, sub);
    if (!*link) break;
    link = &(*link)->right;
  }
  *link = sub;
  detail::rebalanceUp(path.link, path.depth - 1, 0, 0);
  return root;
}

// Removes the first node on the search path whose key equals key's; `removed`
// (when given) reports whether there was one.
template <class T>
Node<T>* remove_node(Node<T>* t, const T* key, bool* removed = nullptr) {
  Node<T>* root = t;
  detail::Path<T> path;
  Node<T>** link = &root;
  for (;;) {
    if (!path.push(link)) return detail::removeRecursive(t, key, removed);
    Node<T>* n = *link;
    if (!n) return root;
    if (Order<T>::equal(*n->element, *key)) break;
    link = Order<T>::less(*key, *n->element) ? &n->left : &n->right;
  }
  if (!detail::unlinkAt(path, path.depth - 1)) return detail::removeRecursive(t, key, removed);
  if (removed) *removed = true;
  return root;
}

namespace detail {

template <class T>
Node<T>* removeElement(Node<T>* t, const T* x, bool& removed) {
  Node<T>* root = t;
  Path<T> path;
  Node<T>** link = &root;
  for (;;) {
    if (!path.push(link)) return removeElementRecursive(t, x, removed);
    Node<T>* n = *link;
    if (!n) return root;
    if (n->element == x) break;
    if (Order<T>::less(*x, *n->element)) {
      link = &n->left;
    } else if (Order<T>::less(*n->element, *x)) {
      link = &n->right;
    } else {
      // Same key (or unordered): the node may lie on either side, so this
      // subtree is searched whole, as the recursion does.
      const int oldHeight = n->height;
      *link = removeElementRecursive(n, x, removed);
      rebalanceUp(path.link, path.depth - 1, 0, oldHeight);
      return root;
    }
  }
  if (!unlinkAt(path, path.depth - 1)) return removeElementRecursive(t, x, removed);
  removed = true;
  return root;
}

template <class T>
Node<T>* removeLeftmost(Node<T>* t, T*& element) {
  Node<T>* root = t;
  Path<T> path;
  Node<T>** link = &root;
  for (;;) {
    if (!path.push(link)) return removeLeftmostRecursive(t, element);
    if (!(*link)->left) break;
    link = &(*link)->left;
  }
  element = (*link)->element;
  if (!unlinkAt(path, path.depth - 1)) return removeLeftmostRecursive(t, element);
  return root;
}

// A balanced subtree of the n elements at `sorted`, split at the middle as
// the left part's size n / 2. Nodes are made in key order, so that a walk
// meets them in the order they lie in memory. On a failed allocation frees
// what it made and lets the failure through.
template <class T>
Node<T>* buildBalanced(T* const* sorted, std::size_t n) {
  if (n == 0) return nullptr;
  const std::size_t mid = n / 2;
  Node<T>* left = buildBalanced(sorted, mid);
  Node<T>* node;
  try {
    node = new Node<T>(sorted[mid]);
  } catch (...) {
    delete left;
    throw;
  }
  node->left = left;
  try {
    node->right = buildBalanced(sorted + mid + 1, n - mid - 1);
  } catch (...) {
    delete node;
    throw;
  }
  const int hl = heightOf(node->left), hr = heightOf(node->right);
  node->height = 1 + (hl > hr ? hl : hr);
  return node;
}

// Frees a subtree with recursion only into left subtrees.
template <class T>
void destroySubtree(Node<T>* n) {
  while (n) {
    destroySubtree(n->left);
    Node<T>* r = n->right;
    n->left = n->right = nullptr;
    delete n;
    n = r;
  }
}

}  // namespace detail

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

  // Fills an empty tree with the n elements at `sorted`, whose keys must not
  // decrease, in one pass: the walk then yields them in the given order. The
  // tree is the balanced one that splits every run at its middle, not the
  // one that inserting them one by one would give. A failed allocation leaves
  // the tree empty.
  void buildFromSorted(T* const* sorted, std::size_t n) {
    GYRANT_CHECK(root == nullptr && count == 0);
    GYRANT_CHECK(n <= static_cast<std::size_t>(INT_MAX));
    for (std::size_t i = 1; i < n; ++i) GYRANT_CHECK(!Order<T>::less(*sorted[i], *sorted[i - 1]));
    root = detail::buildBalanced(sorted, n);
    count = static_cast<int>(n);
  }

  // Frees every node; the elements are untouched.
  void clear() {
    detail::destroySubtree(root);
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
