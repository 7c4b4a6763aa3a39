// The tree's shape after every operation decides which of several equal keys
// find returns and where later elements land, so the tree is checked node by
// node against a plain recursive transcription of its algorithms, over long
// random sequences with many duplicate keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/AVL.h"

namespace avlShapeTest {

namespace {

// Equal ids go left (as vertices and faces do).
struct IdItem {
  int id;
};
// Equal pairs go right (as edges do).
struct PairItem {
  int a, b;
  std::pair<int, int> key() const { return {a, b}; }
};
// A double key: NaN is neither smaller, larger nor equal.
struct RealItem {
  double v;
};

}  // namespace

}  // namespace avlShapeTest

namespace AVL {
template <>
struct Order<avlShapeTest::IdItem> : IdOrder<avlShapeTest::IdItem, &avlShapeTest::IdItem::id> {};
template <>
struct Order<avlShapeTest::PairItem>
    : LexOrder<avlShapeTest::PairItem, &avlShapeTest::PairItem::key> {};
template <>
struct Order<avlShapeTest::RealItem>
    : LexOrder<avlShapeTest::RealItem, &avlShapeTest::RealItem::v> {};
}  // namespace AVL

namespace avlShapeTest {

namespace {

// ---- Reference: the algorithms as written, recursion and all ----

template <class T>
struct RefNode {
  T* element;
  RefNode* left = nullptr;
  RefNode* right = nullptr;
  int height = 1;
  explicit RefNode(T* x) : element(x) {}
  ~RefNode() {
    delete left;
    delete right;
  }
};

template <class T>
int h(const RefNode<T>* n) {
  return n ? n->height : 0;
}

template <class T>
RefNode<T>* refBalance(RefNode<T>* n) {
  for (;;) {
    const int d = h(n->left) - h(n->right);
    if (d >= -1 && d <= 1) {
      n->height = 1 + std::max(h(n->left), h(n->right));
      return n;
    }
    RefNode<T>* c;
    if (d <= -2) {
      RefNode<T>* r = n->right;
      if (h(r->left) > h(r->right)) {
        RefNode<T>* rl = r->left;
        r->left = rl->right;
        rl->right = refBalance(r);
        n->right = refBalance(rl);
      }
      c = n->right;
      n->right = c->left;
      c->left = refBalance(n);
    } else {
      RefNode<T>* l = n->left;
      if (h(l->right) > h(l->left)) {
        RefNode<T>* lr = l->right;
        l->right = lr->left;
        lr->left = refBalance(l);
        n->left = refBalance(lr);
      }
      c = n->left;
      n->left = c->right;
      c->right = refBalance(n);
    }
    n = c;
  }
}

template <class T>
RefNode<T>* refInsert(RefNode<T>* t, T* x) {
  if (!t) return new RefNode<T>(x);
  if (AVL::Order<T>::goesLeft(*x, *t->element))
    t->left = refInsert(t->left, x);
  else
    t->right = refInsert(t->right, x);
  return refBalance(t);
}

template <class T>
RefNode<T>* refFind(RefNode<T>* t, const T* key) {
  while (t) {
    if (AVL::Order<T>::equal(*t->element, *key)) return t;
    t = AVL::Order<T>::less(*key, *t->element) ? t->left : t->right;
  }
  return nullptr;
}

template <class T>
RefNode<T>* refMoveDown(RefNode<T>* t, RefNode<T>* sub) {
  if (!t) return sub;
  t->right = refMoveDown(t->right, sub);
  return refBalance(t);
}

template <class T>
RefNode<T>* refDetach(RefNode<T>* n) {
  RefNode<T>* l = n->left;
  RefNode<T>* r = n->right;
  n->left = n->right = nullptr;
  delete n;
  return l ? refMoveDown(l, r) : r;
}

template <class T>
RefNode<T>* refRemove(RefNode<T>* t, const T* key, bool& removed) {
  if (!t) return nullptr;
  if (AVL::Order<T>::equal(*t->element, *key)) {
    removed = true;
    return refDetach(t);
  }
  if (AVL::Order<T>::less(*key, *t->element))
    t->left = refRemove(t->left, key, removed);
  else
    t->right = refRemove(t->right, key, removed);
  return refBalance(t);
}

template <class T>
RefNode<T>* refRemoveElement(RefNode<T>* t, const T* x, bool& removed) {
  if (!t) return nullptr;
  if (t->element == x) {
    removed = true;
    return refDetach(t);
  }
  if (AVL::Order<T>::less(*x, *t->element)) {
    t->left = refRemoveElement(t->left, x, removed);
  } else if (AVL::Order<T>::less(*t->element, *x)) {
    t->right = refRemoveElement(t->right, x, removed);
  } else {
    t->left = refRemoveElement(t->left, x, removed);
    if (!removed) t->right = refRemoveElement(t->right, x, removed);
  }
  return refBalance(t);
}

template <class T>
RefNode<T>* refRemoveLeftmost(RefNode<T>* t, T*& element) {
  if (!t->left) {
    element = t->element;
    return refDetach(t);
  }
  t->left = refRemoveLeftmost(t->left, element);
  return refBalance(t);
}

template <class T>
RefNode<T>* copyShape(const AVL::Node<T>* n) {
  if (!n) return nullptr;
  auto* c = new RefNode<T>(n->element);
  c->left = copyShape(n->left);
  c->right = copyShape(n->right);
  c->height = n->height;
  return c;
}

// Whether the trees agree node by node in element, height and shape; on the
// first difference `where` tells the way down to it (L, R) and what differs.
template <class T>
bool sameShape(const AVL::Node<T>* a, const RefNode<T>* b, std::string& where) {
  if (!a || !b) {
    if (!a && !b) return true;
    where = a ? ": extra node" : ": missing node";
    return false;
  }
  if (a->element != b->element || a->height != b->height) {
    std::ostringstream s;
    s << ": element " << (a->element == b->element ? "same" : "differs") << ", height " << a->height
      << " vs " << b->height;
    where = s.str();
    return false;
  }
  if (!sameShape(a->left, b->left, where)) {
    where = "L" + where;
    return false;
  }
  if (!sameShape(a->right, b->right, where)) {
    where = "R" + where;
    return false;
  }
  return true;
}

template <class T>
struct Pair {
  AVL::Tree<T> tree;
  RefNode<T>* ref = nullptr;
  int refCount = 0;
  ~Pair() { delete ref; }

  ::testing::AssertionResult same() const {
    std::string where;
    if (!sameShape(tree.root, ref, where)) return ::testing::AssertionFailure() << "root" << where;
    if (tree.count != refCount)
      return ::testing::AssertionFailure() << "count " << tree.count << " vs " << refCount;
    return ::testing::AssertionSuccess();
  }
};

// One random step on both trees: insert, remove by key, remove one exact
// element, take the first, look up, or hang a freshly built tree below the
// rightmost node. Returns a description for failure messages.
template <class T, class Make>
std::string randomStep(Pair<T>& p, std::vector<std::unique_ptr<T>>& pool, std::vector<T*>& live,
                       std::mt19937& rng, Make make) {
  const int op = static_cast<int>(rng() % 100);
  if (op < 45 || live.empty()) {
    pool.push_back(std::make_unique<T>(make(rng)));
    T* x = pool.back().get();
    live.push_back(x);
    p.tree.insert(x);
    p.ref = refInsert(p.ref, x);
    ++p.refCount;
    return "insert";
  }
  if (op < 65) {
    T probe = make(rng);
    bool removed = false;
    p.ref = refRemove(p.ref, &probe, removed);
    const int before = p.tree.count;
    p.tree.remove(&probe);
    EXPECT_EQ(p.tree.count, before - (removed ? 1 : 0));
    if (removed) --p.refCount;
    return "remove";
  }
  if (op < 80) {
    T* x = live[rng() % live.size()];
    bool removed = false;
    p.ref = refRemoveElement(p.ref, x, removed);
    EXPECT_EQ(p.tree.removeElement(x), removed);
    if (removed) --p.refCount;
    return "removeElement";
  }
  if (op < 85) {
    if (!p.ref) {
      EXPECT_EQ(p.tree.removeFirst(), nullptr);
      return "removeFirst(empty)";
    }
    T* expected = nullptr;
    p.ref = refRemoveLeftmost(p.ref, expected);
    --p.refCount;
    EXPECT_EQ(p.tree.removeFirst(), expected);
    return "removeFirst";
  }
  if (op < 97) {
    T probe = make(rng);
    RefNode<T>* r = refFind(p.ref, &probe);
    EXPECT_EQ(p.tree.find(&probe), r ? r->element : nullptr);
    EXPECT_EQ(AVL::find_node(p.tree.root, &probe) != nullptr, r != nullptr);
    return "find";
  }
  // A second tree of a few new elements hung below the rightmost node.
  AVL::Tree<T> extra;
  const int n = static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) {
    pool.push_back(std::make_unique<T>(make(rng)));
    live.push_back(pool.back().get());
    extra.insert(pool.back().get());
  }
  RefNode<T>* refExtra = copyShape(extra.root);
  p.ref = refMoveDown(p.ref, refExtra);
  p.refCount += n;
  p.tree.root = AVL::move_down_righthand_side(p.tree.root, extra.root);
  p.tree.count += n;
  extra.root = nullptr;
  extra.count = 0;
  return "move_down_righthand_side";
}

template <class T, class Make>
void runRandomSequences(Make make, int sequences, int steps, unsigned seed) {
  std::mt19937 rng(seed);
  for (int s = 0; s < sequences; ++s) {
    Pair<T> p;
    std::vector<std::unique_ptr<T>> pool;
    std::vector<T*> live;
    for (int step = 0; step < steps; ++step) {
      const std::string what = randomStep(p, pool, live, rng, make);
      ASSERT_TRUE(p.same()) << "sequence " << s << ", step " << step << " (" << what << ")";
    }
  }
}

TEST(AVLShapeTest, IdKeysMatchReferenceShapeAfterEveryStep) {
  // Few distinct ids: long runs of duplicates.
  runRandomSequences<IdItem>([](std::mt19937& r) { return IdItem{static_cast<int>(r() % 12)}; },
                             150, 400, 11);
  // Many distinct ids: deep trees with long rebalancing chains.
  runRandomSequences<IdItem>([](std::mt19937& r) { return IdItem{static_cast<int>(r() % 5000)}; },
                             8, 2500, 12);
}

TEST(AVLShapeTest, PairKeysMatchReferenceShapeAfterEveryStep) {
  runRandomSequences<PairItem>(
      [](std::mt19937& r) {
        return PairItem{static_cast<int>(r() % 4), static_cast<int>(r() % 5)};
      },
      150, 400, 21);
  runRandomSequences<PairItem>(
      [](std::mt19937& r) {
        return PairItem{static_cast<int>(r() % 100), static_cast<int>(r() % 100)};
      },
      8, 2500, 22);
}

TEST(AVLShapeTest, UnorderedKeysMatchReferenceShapeAfterEveryStep) {
  // NaN keys are never equal to anything and never smaller or larger.
  runRandomSequences<RealItem>(
      [](std::mt19937& r) {
        const int k = static_cast<int>(r() % 8);
        return RealItem{k == 0 ? std::numeric_limits<double>::quiet_NaN() : k * 0.5};
      },
      150, 400, 31);
}

TEST(AVLShapeTest, InsertionsInKeyOrderMatchReference) {
  // The mesh builders' common case, both ways round, and long duplicate runs.
  for (int direction : {1, -1, 0}) {
    Pair<IdItem> p;
    std::vector<IdItem> items(4000);
    for (int i = 0; i < 4000; ++i) {
      items[i].id = direction == 0 ? i / 100 : direction * i;
      p.tree.insert(&items[i]);
      p.ref = refInsert(p.ref, &items[i]);
      ++p.refCount;
      ASSERT_TRUE(p.same()) << "direction " << direction << ", item " << i;
    }
  }
}

// Chains taller than any balanced tree (built by hand): the operations still
// give what the plain recursion gives on them.
TEST(AVLShapeTest, HandBuiltTallChainsMatchReference) {
  const int n = 100;
  std::vector<IdItem> items(n);
  for (int i = 0; i < n; ++i) items[i].id = 2 * i + 1;
  IdItem beyond{2 * n + 2};
  // Chain 1, 3, ..., 2n - 1 leaning right (root the smallest) or left (root
  // the largest), with the heights of a chain.
  auto chain = [&](bool rightLeaning) {
    AVL::Node<IdItem>* root = nullptr;
    for (int k = 0; k < n; ++k) {
      const int i = rightLeaning ? n - 1 - k : k;
      auto* node = new AVL::Node<IdItem>(&items[i]);
      (rightLeaning ? node->right : node->left) = root;
      node->height = k + 1;
      root = node;
    }
    return root;
  };
  for (int op = 0; op < 6; ++op) {
    Pair<IdItem> p;
    p.tree.root = chain(op != 5);
    p.tree.count = n;
    if (op == 4) {
      // The chain as the left subtree of a root about to be removed: its
      // right-hand chain takes the right subtree.
      auto* top = new AVL::Node<IdItem>(&beyond);
      top->left = p.tree.root;
      top->height = n + 1;
      p.tree.root = top;
      p.tree.count = n + 1;
    }
    p.ref = copyShape(p.tree.root);
    p.refCount = p.tree.count;
    bool removed = false;
    IdItem* x = nullptr;
    switch (op) {
      case 0:  // down to the bottom of the chain
        p.tree.insert(&beyond);
        p.ref = refInsert(p.ref, &beyond);
        ++p.refCount;
        break;
      case 1:
        p.tree.remove(&items[n - 1]);
        p.ref = refRemove(p.ref, &items[n - 1], removed);
        --p.refCount;
        break;
      case 2:
        EXPECT_TRUE(p.tree.removeElement(&items[n - 2]));
        p.ref = refRemoveElement(p.ref, &items[n - 2], removed);
        --p.refCount;
        break;
      case 3: {
        auto* extra = new AVL::Node<IdItem>(&beyond);
        p.ref = refMoveDown(p.ref, copyShape(extra));
        ++p.refCount;
        p.tree.root = AVL::move_down_righthand_side(p.tree.root, extra);
        ++p.tree.count;
        break;
      }
      case 4:
        p.tree.remove(&beyond);
        p.ref = refRemove(p.ref, &beyond, removed);
        --p.refCount;
        break;
      case 5:  // the leftmost node at the bottom of a left chain
        EXPECT_EQ(p.tree.removeFirst(), &items[0]);
        p.ref = refRemoveLeftmost(p.ref, x);
        --p.refCount;
        break;
    }
    EXPECT_TRUE(p.same()) << "operation " << op;
  }
}

TEST(AVLShapeTest, BuildFromSortedIsBalancedAndKeepsOrder) {
  for (int n : {0, 1, 2, 3, 7, 8, 100, 1000, 4097}) {
    std::vector<IdItem> items(n);
    std::vector<IdItem*> sorted(n);
    for (int i = 0; i < n; ++i) {
      items[i].id = i / 3;  // runs of equal keys keep their given order
      sorted[i] = &items[i];
    }
    AVL::Tree<IdItem> t;
    t.buildFromSorted(sorted.data(), sorted.size());
    EXPECT_EQ(t.count, n);
    int expectedHeight = 0;
    while ((1 << expectedHeight) <= n) ++expectedHeight;  // ceil(log2(n + 1))
    EXPECT_EQ(AVL::heightOf(t.root), expectedHeight) << n;
    // Every node splits its run at the middle: left part n / 2.
    struct Check {
      static int size(const AVL::Node<IdItem>* x) {
        return x ? 1 + size(x->left) + size(x->right) : 0;
      }
      static void node(const AVL::Node<IdItem>* x) {
        if (!x) return;
        const int l = size(x->left), r = size(x->right);
        EXPECT_EQ(l, (l + r + 1) / 2);
        EXPECT_EQ(x->height, 1 + std::max(AVL::heightOf(x->left), AVL::heightOf(x->right)));
        node(x->left);
        node(x->right);
      }
    };
    Check::node(t.root);
    std::vector<IdItem*> walk;
    for (AVL::TreeIterator<IdItem> it(t); !it.end(); ++it) walk.push_back(it.value());
    EXPECT_EQ(walk, sorted);

    // Later operations behave as on any tree of that shape.
    Pair<IdItem> p;
    p.tree = std::move(t);
    p.ref = copyShape(p.tree.root);
    p.refCount = n;
    std::mt19937 rng(n);
    std::vector<std::unique_ptr<IdItem>> pool;
    std::vector<IdItem*> live(sorted);
    for (int step = 0; step < 300; ++step) {
      const std::string what = randomStep(p, pool, live, rng, [n](std::mt19937& r) {
        return IdItem{static_cast<int>(r() % (n / 3 + 2))};
      });
      ASSERT_TRUE(p.same()) << "n " << n << ", step " << step << " (" << what << ")";
    }
  }
}

TEST(AVLShapeTest, BuildFromSortedRejectsMisuse) {
  IdItem a{2}, b{1};
  IdItem* descending[] = {&a, &b};
  EXPECT_DEATH(
      {
        AVL::Tree<IdItem> t;
        t.buildFromSorted(descending, 2);
      },
      "");
  EXPECT_DEATH(
      {
        AVL::Tree<IdItem> t;
        t.insert(&a);
        t.buildFromSorted(descending + 1, 1);
      },
      "");
}

// Nodes freed by one tree are reused by the next, and fresh ones are carved
// from a run of ever larger blocks: live nodes must never overlap, and their
// contents must survive whatever happens to the others.
TEST(AVLShapeTest, LiveNodesNeverOverlap) {
  const int n = 300000;  // past several blocks, the large ones included
  std::vector<IdItem> items(n);
  for (int i = 0; i < n; ++i) items[i].id = i;
  for (int round = 0; round < 3; ++round) {
    AVL::Tree<IdItem> a, b;
    for (int i = 0; i < n; ++i) (i % 2 ? a : b).insert(&items[i]);
    for (int i = round; i < n; i += 3) (i % 2 ? a : b).removeElement(&items[i]);
    for (int i = round; i < n; i += 7) (i % 2 ? a : b).insert(&items[i]);
    std::vector<const AVL::Node<IdItem>*> nodes;
    for (const AVL::Tree<IdItem>* t : {&a, &b}) {
      std::vector<const AVL::Node<IdItem>*> stack{t->root};
      while (!stack.empty()) {
        const AVL::Node<IdItem>* x = stack.back();
        stack.pop_back();
        if (!x) continue;
        nodes.push_back(x);
        stack.push_back(x->left);
        stack.push_back(x->right);
      }
    }
    ASSERT_EQ(static_cast<int>(nodes.size()), a.count + b.count);
    std::sort(nodes.begin(), nodes.end(), std::less<const AVL::Node<IdItem>*>());
    for (size_t i = 1; i < nodes.size(); ++i) {
      ASSERT_GE(reinterpret_cast<std::uintptr_t>(nodes[i]) -
                    reinterpret_cast<std::uintptr_t>(nodes[i - 1]),
                sizeof(AVL::Node<IdItem>))
          << "round " << round;
    }
    std::vector<IdItem*> walk;
    for (AVL::TreeIterator<IdItem> it(a); !it.end(); ++it) walk.push_back(it.value());
    for (size_t i = 1; i < walk.size(); ++i) ASSERT_LE(walk[i - 1]->id, walk[i]->id);
  }
}

}  // namespace

}  // namespace avlShapeTest
