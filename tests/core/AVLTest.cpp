/*
 * Builds small and large trees and compares their shape, walk order and element addresses with
 * what the AVL rules demand. The trees hold pointers to elements that the tests themselves keep in
 * locals, vectors or arrays, so the results can be compared by address. Many tests end by passing
 * the tree to a shared checker, which recomputes heights and counts from the nodes and then
 * returns the in-order walk for comparison with the expected sequence. Other tests link nodes by
 * hand or call the node-level functions, and so must set root and count themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/AVL.h"
#include "core/EdgeKey.h"
#include "core/int_alias.h"

namespace avlTest {

using Tessary::EdgeKey;
using Tessary::int_alias;

namespace {

// Stand-in for the mesh's id-keyed elements: equal ids go left.
struct Item {
  int id;
  int tag;
  int key() const { return id; }
};

}  // namespace

}  // namespace avlTest

namespace AVL {
// The specialization has to sit in namespace AVL and come before the first use of a tree of Item,
// which is why avlTest is closed and reopened around it.
template <>
struct Order<avlTest::Item> : IdOrder<avlTest::Item, &avlTest::Item::key> {};
}  // namespace AVL

namespace avlTest {

namespace {

// Works bottom-up: an empty subtree has height 0, so a leaf must store 1. The stored height is
// returned, not the recomputed one, so a parent is judged against what its children claim. The
// caller must set nodes to zero, since the recursion only adds to it.
template <class T>
int checkSubtree(const AVL::Node<T>* n, int& nodes) {
  if (!n) return 0;
  ++nodes;
  int hl = checkSubtree(n->left, nodes);
  int hr = checkSubtree(n->right, nodes);
  EXPECT_LE(std::abs(hl - hr), 1) << "unbalanced node";
  EXPECT_EQ(n->height, 1 + std::max(hl, hr)) << "wrong height";
  return n->height;
}

// Balance, heights, count and order; returns the walk.
template <class T>
std::vector<T*> checkTree(const AVL::Tree<T>& tree) {
  int nodes = 0;
  checkSubtree(tree.root, nodes);
  EXPECT_EQ(nodes, tree.count);
  std::vector<T*> walk;
  for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) walk.push_back(it.value());
  EXPECT_EQ(static_cast<int>(walk.size()), tree.count);
  // Only a later element that is less than its predecessor fails, so neighbours with equal keys
  // pass. Starting at 1 also covers empty and one-element walks.
  for (size_t i = 1; i < walk.size(); ++i)
    EXPECT_FALSE(AVL::Order<T>::less(*walk[i], *walk[i - 1])) << "walk out of order at " << i;
  return walk;
}

std::vector<int> ids(const std::vector<Item*>& v) {
  std::vector<int> r;
  for (auto* p : v) r.push_back(p->id);
  return r;
}

TEST(AVLTest, SmallShapes) {
  Item a{1, 0}, b{2, 0}, c{3, 0};
  AVL::Tree<Item> t;
  EXPECT_EQ(t.find(&a), nullptr);
  t.insert(&a);
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->height, 1);
  EXPECT_EQ(t.count, 1);
  t.insert(&b);
  t.insert(&c);
  // Ids 1, 2, 3 in rising order would form a right-hand chain of height 3; rebalancing lifts b to
  // the root. The assertion stops the test here, before the child pointers are followed, if that
  // did not happen.
  ASSERT_EQ(t.root->element, &b);
  EXPECT_EQ(t.root->left->element, &a);
  EXPECT_EQ(t.root->right->element, &c);
  EXPECT_EQ(t.root->height, 2);
  EXPECT_EQ(t.root->left->height, 1);
  EXPECT_EQ(t.root->right->height, 1);

  // Removing the root: the left subtree takes its place, the right hangs below.
  t.remove(&b);
  ASSERT_EQ(t.root->element, &a);
  EXPECT_EQ(t.root->height, 2);
  EXPECT_EQ(t.root->left, nullptr);
  ASSERT_NE(t.root->right, nullptr);
  EXPECT_EQ(t.root->right->element, &c);
  EXPECT_EQ(t.root->right->height, 1);
  EXPECT_EQ(t.count, 2);
}

TEST(AVLTest, AbsentKeysAndEmptyTrees) {
  AVL::Tree<Item> t;
  Item probe{5, 0};
  t.remove(&probe);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.root, nullptr);
  {
    AVL::TreeIterator<Item> it(t);
    EXPECT_TRUE(it.end());
  }
  Item only{5, 1};
  t.insert(&only);
  Item missing{6, 0};
  t.remove(&missing);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(t.find(&probe), &only);  // the element, not the probe
  AVL::TreeIterator<Item> it(t);
  ASSERT_FALSE(it.end());
  EXPECT_EQ(it.value(), &only);
  ++it;
  EXPECT_TRUE(it.end());
  // Removal goes by key: the probe was never inserted, but its id 5 matches and takes the stored
  // element out.
  t.remove(&probe);
  EXPECT_EQ(t.root, nullptr);
  EXPECT_EQ(t.count, 0);
}

TEST(AVLTest, IncreasingInsertionsGiveMinimalHeight) {
  const int n = 100000;
  std::vector<Item> items(n);
  AVL::Tree<Item> t;
  for (int i = 0; i < n; ++i) {
    items[i] = Item{i + 1, 0};
    t.insert(&items[i]);
  }
  // 16 full levels hold 65,535 nodes and 17 hold 131,071, so 100,000 nodes cannot fit in fewer
  // than 17.
  EXPECT_EQ(t.root->height, 17);
  auto walk = checkTree(t);
  for (int i = 0; i < n; ++i) ASSERT_EQ(walk[i], &items[i]);
}

TEST(AVLTest, DuplicateIdsWalkNewestFirst) {
  Item older{7, 1}, newer{7, 2}, other{3, 0};
  AVL::Tree<Item> t;
  t.insert(&other);
  t.insert(&older);
  // The second 7 goes right of 3 and then left of the older 7. That bend needs a double rotation,
  // which leaves newer at the root with other on its left and older on its right.
  t.insert(&newer);
  EXPECT_EQ(t.count, 3);
  auto walk = checkTree(t);
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(walk[1], &newer);
  EXPECT_EQ(walk[2], &older);
  // find returns the topmost of the equal keys on the search path.
  Item probe{7, 0};
  AVL::Node<Item>* top = AVL::find_node(t.root, &probe);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(t.find(&probe), top->element);
  EXPECT_EQ(top->element, &newer);  // root after the rotation
}

TEST(AVLTest, DuplicateEdgeKeysWalkNewestLast) {
  EdgeKey first(4, 2, 10), second(2, 4, 11), third(1, 9, 12), again(4, 2, 13);
  EXPECT_EQ(first.first, 2);
  EXPECT_EQ(first.second, 4);
  AVL::Tree<EdgeKey> t;
  for (EdgeKey* k : {&first, &second, &third, &again}) t.insert(k);
  auto walk = checkTree(t);
  std::vector<int> values;
  for (auto* k : walk) values.push_back(k->value);
  // The constructor puts the smaller end first, so (4, 2) and (2, 4) are the same key. Pair (1, 9)
  // with value 12 comes first, then the three equal pairs in order of insertion: 10, 11, 13.
  EXPECT_EQ(values, (std::vector<int>{12, 10, 11, 13}));
  EdgeKey probe(2, 4);
  EdgeKey* found = t.find(&probe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->first, 2);
  EXPECT_EQ(found->second, 4);
  EdgeKey absent(2, 9);
  EXPECT_EQ(t.find(&absent), nullptr);
  // The payload takes no part in the order.
  EdgeKey samePair(9, 1, 99);
  EXPECT_EQ(t.find(&samePair), &third);
}

TEST(AVLTest, IntAliasDuplicatesWalkNewestFirst) {
  int_alias a(5), b(5), c(-2);
  AVL::Tree<int_alias> t;
  t.insert(&a);
  t.insert(&b);
  t.insert(&c);
  auto walk = checkTree(t);
  EXPECT_EQ(walk, (std::vector<int_alias*>{&c, &b, &a}));
}

// Random inserts and removals with many duplicate keys against a reference
// multiset; the tree must stay balanced and sorted after every step.
TEST(AVLTest, RandomMixMatchesReference) {
  std::mt19937 rng(42);
  // Owns the items through pointers, so their addresses stay valid while the vector grows. It is
  // declared before the tree and therefore outlives it.
  std::vector<std::unique_ptr<Item>> pool;
  std::vector<Item*> live;
  AVL::Tree<Item> t;
  for (int step = 0; step < 3000; ++step) {
    std::uniform_int_distribution<int> key(0, 200);
    // About one step in three removes, so the tree grows overall. With nothing live, the test
    // short-circuits and draws no random number.
    bool doRemove = !live.empty() && rng() % 3 == 0;
    if (doRemove) {
      Item probe{key(rng), 0};
      int before = t.count;
      t.remove(&probe);
      // This may be a different item from the one the tree dropped, as several can share the id.
      // That is why the final comparison is on ids and not on pointers.
      auto same =
          std::find_if(live.begin(), live.end(), [&](Item* p) { return p->id == probe.id; });
      if (same == live.end()) {
        EXPECT_EQ(t.count, before);
      } else {
        // Some element of that key left the tree; the reference drops one too.
        EXPECT_EQ(t.count, before - 1);
        live.erase(same);
      }
    } else {
      pool.push_back(std::make_unique<Item>(Item{key(rng), step}));
      live.push_back(pool.back().get());
      t.insert(pool.back().get());
    }
    // The full walk runs at steps 0, 97, 194 and so on, and at each step from 2901; the counts are
    // compared at each removal.
    if (step % 97 == 0 || step > 2900) {
      auto walk = checkTree(t);
      std::vector<int> expect = ids(live);
      std::sort(expect.begin(), expect.end());
      ASSERT_EQ(ids(walk), expect) << "step " << step;
    }
  }
}

TEST(AVLTest, RemovingInnerNodesKeepsOrderAndBalance) {
  const int n = 200;
  std::vector<Item> items(n);
  for (int i = 0; i < n; ++i) items[i] = Item{i, 0};
  // Remove each node in turn (leaves, inner nodes, the root) from a full tree.
  for (int victim = 0; victim < n; ++victim) {
    AVL::Tree<Item> t;
    for (auto& it : items) t.insert(&it);
    t.remove(&items[victim]);
    auto walk = checkTree(t);
    ASSERT_EQ(walk.size(), static_cast<size_t>(n - 1));
    // j advances only past survivors: with victim 3, walk[3] must be items[4].
    for (int i = 0, j = 0; i < n; ++i) {
      if (i == victim) continue;
      ASSERT_EQ(walk[j++], &items[i]);
    }
  }
}

TEST(AVLTest, RemoveElementTakesThatExactNode) {
  std::vector<Item> dup(9);
  AVL::Tree<Item> t;
  Item low{1, 0}, high{9, 0};
  t.insert(&low);
  t.insert(&high);
  for (int i = 0; i < 9; ++i) {
    dup[i] = Item{5, i};
    t.insert(&dup[i]);
  }
  // All nine candidates have id 5, so the key alone cannot pick the victim. Rotations can also
  // leave equal keys on both sides of a node, so a search that goes one way on equality could miss
  // it.
  for (int victim : {4, 0, 8, 2}) {
    EXPECT_TRUE(t.removeElement(&dup[victim]));
    auto walk = checkTree(t);
    EXPECT_EQ(std::count(walk.begin(), walk.end(), &dup[victim]), 0);
  }
  // Five other elements with id 5 remain, and none may be taken in place of the one already gone.
  // The count is 11 inserted less 4 removed.
  EXPECT_FALSE(t.removeElement(&dup[4]));
  EXPECT_EQ(t.count, 7);
}

TEST(AVLTest, RemoveFirstTakesLeftmostByStructure) {
  std::vector<Item> items(50);
  AVL::Tree<Item> t;
  std::mt19937 rng(1);
  for (int i = 0; i < 50; ++i) items[i] = Item{i, 0};
  std::vector<int> order(50);
  for (int i = 0; i < 50; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order) t.insert(&items[i]);
  // Ids equal indices, so the shuffle affects the tree's shape but not the expected order of
  // removal.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(t.first(), &items[i]);
    EXPECT_EQ(t.removeFirst(), &items[i]);
    checkTree(t);
  }
  EXPECT_EQ(t.removeFirst(), nullptr);
  EXPECT_EQ(t.first(), nullptr);
  EXPECT_EQ(t.count, 0);
}

TEST(AVLTest, BalanceRepairsLargeImbalanceFromHangingTallSubtree) {
  // Hang a tall subtree below a single node: one balance pass per level of the
  // right-hand chain must leave a valid AVL tree.
  std::vector<Item> items(1001);
  AVL::Tree<Item> small, tall;
  items[0] = Item{0, 0};
  small.insert(&items[0]);
  for (int i = 1; i <= 1000; ++i) {
    items[i] = Item{i, 0};
    tall.insert(&items[i]);
  }
  // Joining this way keeps the order only because each key in tall is greater than the one in
  // small. Rebalancing can change the top node, so the result must be stored back as the root; the
  // count is not known to the nodes and is added by hand.
  small.root = small.root->move_down_righthand_side(tall.root);
  small.count += tall.count;
  // The nodes now belong to small. If tall kept its root, two trees would hold the same nodes when
  // they go out of scope.
  tall.root = nullptr;
  tall.count = 0;
  auto walk = checkTree(small);
  ASSERT_EQ(walk.size(), 1001u);
  for (int i = 0; i <= 1000; ++i) ASSERT_EQ(walk[i], &items[i]);
  EXPECT_EQ(AVL::move_down_righthand_side<Item>(nullptr, small.root), small.root);
}

TEST(AVLTest, NodeMemberFormsMatchSubtreeFunctions) {
  Item a{1, 0}, b{2, 0}, c{3, 0};
  auto* root = new AVL::Node<Item>(&a);
  // A rotation may put another node on top, so the returned pointer must replace root after each
  // call; here b ends up above a.
  root = root->insert_node(&b);
  root = root->insert_node(&c);
  EXPECT_EQ(root->element, &b);
  EXPECT_EQ(root->find_node(&c)->element, &c);
  root = root->remove_node(&a);
  EXPECT_EQ(root->element, &b);
  EXPECT_EQ(root->balance(), root);
  delete root;
}

TEST(AVLTest, WalkHasNoHeightLimit) {
  // A degenerate left chain far taller than any balanced tree the walk's
  // inline stack is sized for.
  const int n = 500;
  std::vector<Item> items(n);
  AVL::Tree<Item> t;
  for (int i = 0; i < n; ++i) {
    items[i] = Item{i, 0};
    auto* node = new AVL::Node<Item>(&items[i]);
    // Each new node takes the whole earlier tree as its left child, so the highest id is at the
    // root and the walk must descend 500 levels to reach id 0 first.
    node->left = t.root;
    node->height = i + 1;
    t.root = node;
  }
  t.count = n;
  int seen = 0;
  for (AVL::TreeIterator<Item> it(t); !it.end(); ++it, ++seen) ASSERT_EQ(it.value(), &items[seen]);
  EXPECT_EQ(seen, n);
}

TEST(AVLTest, DestructionLeavesElementsAlive) {
  auto items = std::make_unique<Item[]>(100);
  {
    AVL::Tree<Item> t;
    for (int i = 0; i < 100; ++i) {
      items[i] = Item{i % 7, i};
      t.insert(&items[i]);
    }
    t.clear();
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.root, nullptr);
    // Filling the tree again after clear means it also goes out of scope with nodes in it, so both
    // ways of emptying are exercised before the tags are read.
    for (int i = 0; i < 100; ++i) t.insert(&items[i]);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(items[i].tag, i);
}

TEST(AVLTest, MovedTreeKeepsNodes) {
  Item a{1, 0}, b{2, 0};
  AVL::Tree<Item> t;
  t.insert(&a);
  t.insert(&b);
  AVL::Tree<Item> u(std::move(t));
  // The source must give up its nodes, or both trees would hold them at destruction. The same
  // nodes then pass on to w by move assignment.
  EXPECT_EQ(t.root, nullptr);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(u.count, 2);
  AVL::Tree<Item> w;
  w = std::move(u);
  EXPECT_EQ(checkTree(w).size(), 2u);
}

}  // namespace

}  // namespace avlTest
