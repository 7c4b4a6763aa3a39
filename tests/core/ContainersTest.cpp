/*
 * Exercises the pointer containers Array, Heap, PQueue, Map and DList, mostly through their public
 * fields, so sizes, slots and links are checked along with results. Payloads belong to the tests:
 * the containers store pointers and must leave the elements untouched. Heap nodes are different,
 * since they are created with new, handed over by insert and freed by remove. Random operation
 * sequences use fixed seeds, and Heap is also compared slot by slot with SwapHeap, a simpler
 * implementation kept here as reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/DList.h"
#include "core/Heap.h"
#include "core/Map.h"
#include "core/PQueue.h"

namespace containersTest {

using namespace Tessary;

namespace {

// Runs f and requires std::out_of_range with exactly this message. Another exception type is not
// caught here and fails the test through the framework.
template <class F>
void expectOutOfRange(F&& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no throw, expected " << message;
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// ---------- Array ----------

TEST(ArrayTest, SizingRules) {
  int x = 0;
  Array<int> a;
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0);
  // The first allocation is exact; spare room appears when an existing array has to grow.
  a.SetSize(1);
  EXPECT_EQ(a.capacity, 1);
  a.SetAt(0, &x);
  a.SetSize(3, 0);  // step 4 for small sizes
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(a.capacity, 5);
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetAt(2), nullptr);

  struct Case {
    int size, expectCapacity;
  } growth[] = {{80, 90}, {31, 35}, {10000, 11024}, {8200, 9224}};
  // Without an explicit step the growth is size / 8, kept between 4 and 1024: 80 grows by 10, 31
  // by 4 instead of 3, and 10000 by 1024 instead of 1250.
  for (auto c : growth) {
    Array<int> b;
    b.SetSize(c.size);
    EXPECT_EQ(b.capacity, c.size);
    b.SetSize(c.size + 1);
    EXPECT_EQ(b.capacity, c.expectCapacity) << "from size " << c.size;
  }
  // An explicit step, and a jump larger than the step.
  Array<int> d;
  // The step 3 is remembered, so the next growth goes from 2 to 5. A request for 20 exceeds 5 + 3
  // and gets exactly 20.
  d.SetSize(2, 3);
  d.SetSize(3);
  EXPECT_EQ(d.capacity, 5);
  d.SetSize(20);
  EXPECT_EQ(d.capacity, 20);
}

TEST(ArrayTest, ShrinkKeepsCapacityAndRegrowNullsSlots) {
  int v[4];
  Array<int> a;
  for (int& e : v) a.Add(&e);
  EXPECT_EQ(a.GetSize(), 4);
  const int cap = a.capacity;
  a.SetSize(1);
  EXPECT_EQ(a.capacity, cap);
  EXPECT_EQ(a.GetSize(), 1);
  // The storage was kept, so slots 1 and 2 still lie where &v[1] and &v[2] were. Growing again has
  // to clear them, or stale pointers would reappear.
  a.SetSize(3);
  EXPECT_EQ(a.GetAt(0), &v[0]);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetAt(2), nullptr);
  // Size 0 releases the storage, unlike other reductions, and the next allocation is exact again.
  a.SetSize(0);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.size, 0);
  EXPECT_EQ(a.capacity, 0);
  a.SetSize(5);
  EXPECT_EQ(a.capacity, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.GetAt(i), nullptr);
}

TEST(ArrayTest, AddGrowsSeldom) {
  std::vector<int> v(5000);
  Array<int> a;
  int reallocations = 0;
  for (int& e : v) {
    // A changed data pointer counts as a reallocation. Growing by a fixed 4 would need over a
    // thousand for 5000 elements.
    int** before = a.data;
    a.Add(&e);
    if (a.data != before) ++reallocations;
  }
  EXPECT_LT(reallocations, 100);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(a.GetAt(i), &v[i]);
}

TEST(ArrayTest, Errors) {
  Array<int> a;
  a.SetSize(2);
  expectOutOfRange([&] { a.GetAt(2); }, "invalid index");
  expectOutOfRange([&] { a.GetAt(-1); }, "invalid index");
  expectOutOfRange([&] { a.SetAt(2, nullptr); }, "invalid index");
  expectOutOfRange([&] { a.SetSize(-1); }, "size must be >=0");
  // The refused calls, SetSize(-1) among them, leave the size as it was.
  EXPECT_EQ(a.GetSize(), 2);
}

// ---------- Heap ----------

struct Payload {
  int tag;
};
using HNode = HeapNode<double, Payload>;

// Checks two rules: each node knows its own slot, which remove depends on, and no parent key
// exceeds a child's. Slots start at 1, so the parent of slot i is i / 2.
void checkHeap(const Heap<double, Payload>& h) {
  for (int i = 1; i <= h.size; ++i) {
    ASSERT_EQ(h.slots.GetAt(i)->index, i);
    if (i == 1) continue;
    ASSERT_LE(h.slots.GetAt(i / 2)->key, h.slots.GetAt(i)->key);
  }
}

TEST(HeapTest, FirstInsertGrowsSlotsFromOneToThree) {
  Payload p{1};
  Heap<double, Payload> h;
  EXPECT_EQ(h.slots.GetSize(), 1);
  auto* n = new HNode(2.0, &p);
  EXPECT_EQ(n->index, -1);
  h.insert(n);
  // Slot 0 stays unused. Growth goes to 2 * (size + 1) + 1 slots with the size before the insert,
  // so 0 gives 3.
  EXPECT_EQ(h.slots.GetSize(), 3);
  EXPECT_EQ(n->index, 1);
  EXPECT_EQ(h.top(), &p);
}

TEST(HeapTest, EqualKeysRise) {
  Payload a{5}, b{3}, c{33};
  Heap<double, Payload> h;
  auto* n5 = new HNode(5, &a);
  auto* n3 = new HNode(3, &b);
  // The second key 3 lands in slot 3 under the first and rises past it, because an equal key does
  // not stop the climb. The newest of equal keys is therefore on top.
  auto* n3b = new HNode(3, &c);
  h.insert(n5);
  h.insert(n3);
  h.insert(n3b);
  EXPECT_EQ(n3b->index, 1);
  EXPECT_EQ(h.top(), &c);
  // remove frees the node, so n3b must not be used from here on.
  h.remove(n3b);
  EXPECT_EQ(h.top(), &b);
  EXPECT_EQ(h.size, 2);
  checkHeap(h);
}

TEST(HeapTest, RemovedMiddleReplacementRises) {
  // Keys laid out so the last node, moved into a deep slot, is smaller than
  // its new parent and must rise.
  std::vector<Payload> p(7);
  Heap<double, Payload> h;
  double keys[] = {1, 10, 2, 11, 12, 3, 4};
  std::vector<HNode*> nodes;
  for (int i = 0; i < 7; ++i) {
    nodes.push_back(new HNode(keys[i], &p[i]));
    h.insert(nodes.back());
  }
  // Slots: 1:1 2:10 3:2 4:11 5:12 6:3 7:4. Removing slot 4 (11) moves 4 in
  // below 10, where it has to rise.
  ASSERT_EQ(nodes[3]->index, 4);
  h.remove(nodes[3]);
  checkHeap(h);
  // The 4 passes the 10 in slot 2 and stops below the 1 on top.
  EXPECT_EQ(nodes[6]->index, 2);
  EXPECT_EQ(h.size, 6);
}

TEST(HeapTest, RandomOperationsKeepOrder) {
  std::mt19937 rng(8);
  // 51 possible keys over 2000 steps make ties frequent.
  std::uniform_int_distribution<int> key(0, 50);
  std::vector<Payload> p(2000);
  Heap<double, Payload> h;
  std::vector<HNode*> live;
  for (int step = 0; step < 2000; ++step) {
    if (!live.empty() && rng() % 3 == 0) {
      size_t k = rng() % live.size();
      h.remove(live[k]);
      live.erase(live.begin() + k);
    } else {
      live.push_back(new HNode(key(rng), &p[step]));
      h.insert(live.back());
    }
    checkHeap(h);
  }
  // Draining by top gives non-decreasing keys.
  double last = -1;
  while (h.size > 0) {
    HNode* top = h.slots.GetAt(1);
    // Element and key have to be read before remove, which frees the node.
    EXPECT_EQ(h.top(), top->element);
    EXPECT_GE(top->key, last);
    last = top->key;
    h.remove(top);
  }
}

// The heap as first written: node pointers only in the slots, sifting by
// pairwise swaps. The heap above must leave every slot exactly as this one
// does, ties included.
class SwapHeap {
 public:
  struct Node {
    double key;
    Payload* element;
    int index = -1;
  };
  std::vector<Node*> slots{nullptr};
  int size = 0;
  ~SwapHeap() {
    for (int i = 1; i <= size; ++i) delete slots[i];
  }
  void insert(Node* n) {
    // Grows exactly when the array is full and by the same rule as Heap, as the slot counts are
    // compared as well.
    if (size + 1 == static_cast<int>(slots.size())) slots.resize(2 * (size + 1) + 1, nullptr);
    ++size;
    place(n, size);
    siftUp(size);
  }
  // The node must be in this heap; no check is made. The last node fills the hole, the size
  // shrinks, and only then is the order restored, so sifting cannot see the vacated slot.
  void remove(Node* n) {
    const int i = n->index;
    if (i < size) {
      place(slots[size], i);
      --size;
      siftDown(i);
      // Starts at slot i again, not where the moved node ended. If siftDown brought up a child
      // whose key equals the parent's, this step still swaps the two, and the expected layout
      // depends on it.
      siftUp(i);
    } else {
      --size;
    }
    slots[size + 1] = nullptr;
    delete n;
  }

 private:
  void place(Node* n, int s) {
    slots[s] = n;
    n->index = s;
  }
  void swapSlots(int a, int b) {
    Node* na = slots[a];
    place(slots[b], a);
    place(na, b);
  }
  void siftUp(int c) {
    while (c > 1) {
      // Stops only at a strictly smaller parent, so equal keys keep climbing.
      if (slots[c]->key > slots[c / 2]->key) return;
      swapSlots(c, c / 2);
      c /= 2;
    }
  }
  void siftDown(int c) {
    for (;;) {
      int l = 2 * c, r = 2 * c + 1;
      if (l > size) return;
      // Without a right child the left one stands in for both, which keeps the comparisons below
      // inside the heap.
      if (r > size) r = l;
      const double k = slots[c]->key, kl = slots[l]->key, kr = slots[r]->key;
      // Going down, an equal child stops the node, the opposite of the rule in siftUp.
      if (!(k > kl) && !(k > kr)) return;
      // Of two equal children the left one is taken. A different choice would keep a valid heap
      // but not the same slots.
      const int child = kr < kl ? r : l;
      swapSlots(c, child);
      c = child;
    }
  }
};

TEST(HeapTest, SlotsMatchSwapHeapAfterEveryOperation) {
  // Few distinct keys so that ties decide most moves; removals hit the top,
  // the last slot and the middle.
  for (int keys : {3, 40}) {
    std::mt19937 rng(21 + keys);
    std::uniform_int_distribution<int> key(0, keys - 1);
    std::vector<Payload> p(6000);
    Heap<double, Payload> h;
    SwapHeap ref;
    std::vector<std::pair<HNode*, SwapHeap::Node*>> live;
    for (int step = 0; step < 6000; ++step) {
      // Four picks in ten remove: 0 takes the top, 1 the last slot, 2 and 3 a random node. The
      // other six insert, so the heaps keep growing on the whole.
      const unsigned pick = rng() % 10;
      if (!live.empty() && pick < 4) {
        size_t k = pick == 0 ? 0 : rng() % live.size();
        if (pick == 1) {
          for (size_t j = 0; j < live.size(); ++j)
            if (live[j].first->index == h.size) k = j;
        }
        if (pick == 0) {
          for (size_t j = 0; j < live.size(); ++j)
            if (live[j].first->index == 1) k = j;
        }
        h.remove(live[k].first);
        ref.remove(live[k].second);
        live.erase(live.begin() + static_cast<long>(k));
      } else {
        const double kk = key(rng);
        // Both heaps get their own node but share the payload, so comparing element pointers shows
        // whether the same entry sits in the same slot, even among equal keys.
        live.emplace_back(new HNode(kk, &p[step]), new SwapHeap::Node{kk, &p[step]});
        h.insert(live.back().first);
        ref.insert(live.back().second);
      }
      ASSERT_EQ(h.size, ref.size);
      ASSERT_EQ(h.slots.GetSize(), static_cast<int>(ref.slots.size()));
      for (int i = 1; i <= h.size; ++i) {
        ASSERT_EQ(h.slots.GetAt(i)->element, ref.slots[i]->element) << "step " << step;
        ASSERT_EQ(h.slots.GetAt(i)->index, i);
      }
      // Slots beyond the size must be null, so no pointer to a freed node stays behind.
      for (int i = h.size + 1; i < h.slots.GetSize(); ++i) ASSERT_EQ(h.slots.GetAt(i), nullptr);
    }
  }
}

TEST(HeapTest, Errors) {
  Payload p{0};
  Heap<double, Payload> h;
  expectOutOfRange([&] { h.top(); }, "empty heap");
  // This node lives on the stack with index -1. A remove that went ahead would try to free it.
  HNode never(1, &p);
  expectOutOfRange([&] { h.remove(&never); }, "invalid index");
  // A node claiming a slot that holds another node is refused, not deleted.
  auto* in = new HNode(1, &p);
  h.insert(in);
  HNode impostor(1, &p);
  impostor.index = 1;
  expectOutOfRange([&] { h.remove(&impostor); }, "invalid index");
  impostor.index = 5;
  expectOutOfRange([&] { h.remove(&impostor); }, "invalid index");
  EXPECT_EQ(h.size, 1);
}

// ---------- PQueue ----------

TEST(PQueueTest, OrderAndDuplicates) {
  Payload e[3];  // addresses increase along the array
  Payload *lo = &e[0], *mid = &e[1], *hi = &e[2];
  PQueue<double, Payload> q;
  // An empty queue answers with null, where Heap's top throws. The loop below relies on this to
  // stop.
  EXPECT_EQ(q.head(), nullptr);
  EXPECT_EQ(q.pop(), nullptr);
  q.push(2.0, hi);
  // Entries are compared by key and element address together, so just the exact pair counts as a
  // duplicate.
  q.push(2.0, hi);  // equal entry: queued once
  EXPECT_EQ(q.tree.count, 1);
  q.push(5.0, hi);  // same element, other key: queued again
  q.push(2.0, lo);
  q.push(1.0, mid);
  EXPECT_EQ(q.tree.count, 4);
  std::vector<Payload*> elements;
  while (Payload* head = q.head()) {
    Payload* popped = q.pop();
    EXPECT_EQ(head, popped);
    elements.push_back(popped);
  }
  ASSERT_EQ(elements.size(), 4u);
  // The order is 1.0 mid, 2.0 lo, 2.0 hi, 5.0 hi; the element hi appears twice because its keys
  // differ.
  EXPECT_EQ(elements[0], mid);
  EXPECT_EQ(elements[1], lo);  // equal keys: lower address first
  EXPECT_EQ(elements[2], hi);
  EXPECT_EQ(elements[3], hi);
  EXPECT_EQ(q.tree.count, 0);
  EXPECT_EQ(q.tree.root, nullptr);
}

TEST(PQueueTest, NaNKeysNeverFoundButStillPopped) {
  Payload e[4];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  PQueue<double, Payload> q;
  q.push(nan, &e[0]);
  q.push(nan, &e[0]);  // a NaN entry equals nothing: queued twice
  q.push(1.0, &e[1]);
  q.push(-1.0, &e[2]);
  EXPECT_EQ(q.tree.count, 4);
  PQueueNode<double, Payload> probe(nan, &e[0]);
  // NaN compares unequal even to itself, so searching fails although the entry is in the tree.
  // Emptying the queue below must therefore work without such a search.
  EXPECT_EQ(AVL::find_node(q.tree.root, &probe), nullptr);
  int popped = 0;
  while (q.pop()) ++popped;
  EXPECT_EQ(popped, 4);
  EXPECT_EQ(q.tree.count, 0);
  EXPECT_EQ(q.tree.root, nullptr);
}

TEST(PQueueTest, DestructionFreesEntriesOnly) {
  std::vector<Payload> e(50);
  {
    PQueue<double, Payload> q;
    for (int i = 0; i < 50; ++i) {
      e[i].tag = i;
      // Five keys for 50 elements make ten entries share each key, which leaves a tree ordered
      // largely by address. The elements outlive the queue and must keep their tags.
      q.push(i % 5, &e[i]);
    }
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ(e[i].tag, i);
}

// ---------- Map ----------

struct Key {
  int k;
};

TEST(MapTest, InsertFindRemoveByAddress) {
  std::vector<Key> keys(100);
  std::vector<Payload> values(100);
  Map<Key*, Payload> m;
  for (int i = 0; i < 100; ++i) m.insert(&keys[i], &values[i]);
  EXPECT_EQ(m.tree.count, 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.find(&keys[i]), &values[i]);
  Key stranger;
  EXPECT_EQ(m.find(&stranger), nullptr);
  // Removing an absent key changes nothing, the count included.
  m.remove(&stranger);
  EXPECT_EQ(m.tree.count, 100);
  for (int i = 0; i < 100; i += 2) m.remove(&keys[i]);
  EXPECT_EQ(m.tree.count, 50);
  // Checks both halves, since removing 50 nodes rebuilds the tree around the keys that remain.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m.find(&keys[i]), i % 2 ? &values[i] : nullptr);
  // Walk order is by unsigned address.
  std::uintptr_t last = 0;
  for (AVL::TreeIterator<Pair<Key*, Payload>> it(m.tree); !it.end(); ++it) {
    // Compares addresses as unsigned integers, because < on pointers to unrelated objects has no
    // order guaranteed by the language. Strictly greater also rules out a key visited twice.
    std::uintptr_t a = AVL::addressKey(it.value()->key);
    EXPECT_GT(a, last);
    last = a;
  }
}

TEST(MapTest, NonPointerKeys) {
  Payload v[3];
  Map<int, Payload> m;
  m.insert(7, &v[0]);
  m.insert(-3, &v[1]);
  m.insert(12, &v[2]);
  EXPECT_EQ(m.find(-3), &v[1]);
  m.remove(7);
  EXPECT_EQ(m.find(7), nullptr);
  EXPECT_EQ(m.find(12), &v[2]);
}

// ---------- DList ----------

std::vector<int*> walk(DList<int>& l) {
  // The list is circular, so the iterator itself has to notice a completed round; there is no null
  // link to stop at.
  std::vector<int*> r;
  for (DListIterator<int> it(l); !it.end(); ++it) r.push_back(it.value());
  return r;
}

TEST(DListTest, AppendWalkAndRemove) {
  int a = 1, b = 2, c = 3;
  DList<int> l;
  for (int* p : {&a, &b, &c}) l.Append(p);
  EXPECT_EQ(l.index.count, 3);
  EXPECT_EQ(walk(l), (std::vector<int*>{&a, &b, &c}));
  EXPECT_EQ(l.head->element, &a);
  EXPECT_EQ(l.head->prev->element, &c);  // tail: newest
  EXPECT_TRUE(l.contains(&b));

  // remove takes a node, not an element, hence the find. The index and the links must change
  // together, or contains would still report &b.
  l.remove(l.find(&b));
  EXPECT_EQ(walk(l), (std::vector<int*>{&a, &c}));
  EXPECT_FALSE(l.contains(&b));
  EXPECT_EQ(l.find(&b), nullptr);
  l.remove(l.find(&b));  // absent: nothing happens
  EXPECT_EQ(l.size(), 2);

  l.remove(l.head);
  EXPECT_EQ(l.head->element, &c);
  // A single remaining node is linked to itself in both directions. Removing it has to clear head
  // and leave the index empty.
  EXPECT_EQ(l.head->next, l.head);
  EXPECT_EQ(l.head->prev, l.head);
  l.remove(l.head);
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.index.count, 0);
  EXPECT_EQ(l.index.root, nullptr);
  EXPECT_TRUE(walk(l).empty());
  EXPECT_EQ(a + b + c, 6);  // elements untouched
}

TEST(DListTest, EmptyIterator) {
  DList<int> l;
  DListIterator<int> it(l);
  EXPECT_TRUE(it.end());
  // Stepping is refused on an empty list, so callers test end() first.
  expectOutOfRange([&] { ++it; }, "List is empty");
}

TEST(DListTest, ElementAppendedTwice) {
  int a = 1, b = 2;
  DList<int> l;
  l.Append(&a);
  l.Append(&b);
  l.Append(&a);
  EXPECT_EQ(l.size(), 3);
  // Remove the tail node (the second &a): the index must lose that very node,
  // so the remaining one is still found and removable.
  l.remove(l.head->prev);
  EXPECT_EQ(walk(l), (std::vector<int*>{&a, &b}));
  // The remaining &a is the first node. An index that had dropped the wrong one of the two would
  // now return the freed tail.
  ASSERT_EQ(l.find(&a), l.head);
  l.remove(l.find(&a));
  EXPECT_EQ(walk(l), (std::vector<int*>{&b}));
  EXPECT_EQ(l.find(&a), nullptr);
  EXPECT_EQ(l.size(), 1);
}

TEST(DListTest, ManyElementsRandomRemoval) {
  std::vector<int> v(1000);
  DList<int> l;
  for (int i = 0; i < 1000; ++i) {
    v[i] = i;
    l.Append(&v[i]);
  }
  std::mt19937 rng(4);
  std::vector<int*> expect;
  for (auto& e : v) expect.push_back(&e);
  for (int k = 0; k < 600; ++k) {
    size_t i = rng() % expect.size();
    l.remove(l.find(expect[i]));
    // Erasing from the vector keeps the order of the rest, so it models what the list should
    // contain after each removal.
    expect.erase(expect.begin() + i);
  }
  EXPECT_EQ(walk(l), expect);
  EXPECT_EQ(l.size(), 400);
}

}  // namespace

}  // namespace containersTest
