// Element-tree operations at mesh sizes: build (in random and in key order,
// and in one pass from sorted elements), lookup, in-order walk, removal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/AVL.h"
#include "core/EdgeKey.h"
#include "core/Heap.h"

namespace {

// Times the element tree and the heap under Google Benchmark. Each function prepares its input
// before the timed loop, so what the loop measures is the container work. In the build and fill
// cases the container is local to the loop body, so its destruction is timed too; lookup and walk
// build one tree beforehand and reuse it. Trees are handed addresses into a vector that outlives
// them.
struct Elem {
  int id;
};

}  // namespace

namespace AVL {
// The specialization has to stand in namespace AVL and come before the first use of Tree<Elem>,
// which is why the unnamed namespace is closed and reopened around it.
template <>
struct Order<Elem> : IdOrder<Elem, &Elem::id> {};
}  // namespace AVL

namespace {

std::vector<Elem> shuffledIds(int n) {
  std::vector<Elem> v(n);
  for (int i = 0; i < n; ++i) v[i].id = i + 1;
  // The fixed seed gives the same order on every run, so timings stay comparable.
  std::shuffle(v.begin(), v.end(), std::mt19937(1));
  return v;
}

void BM_InsertIds(benchmark::State& state) {
  auto v = shuffledIds(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    AVL::Tree<Elem> t;
    for (auto& e : v) t.insert(&e);
    benchmark::DoNotOptimize(t.root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Ids in increasing order, as meshes are built face by face.
void BM_InsertIdsInOrder(benchmark::State& state) {
  std::vector<Elem> v(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < v.size(); ++i) v[i].id = static_cast<int>(i) + 1;
  for (auto _ : state) {
    AVL::Tree<Elem> t;
    for (auto& e : v) t.insert(&e);
    benchmark::DoNotOptimize(t.root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The one-pass build of a tree from elements already in key order.
void BM_BuildFromSorted(benchmark::State& state) {
  std::vector<Elem> v(static_cast<size_t>(state.range(0)));
  // The pointers stay valid because v already has its full size and never reallocates.
  std::vector<Elem*> sorted(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].id = static_cast<int>(i) + 1;
    sorted[i] = &v[i];
  }
  for (auto _ : state) {
    AVL::Tree<Elem> t;
    t.buildFromSorted(sorted.data(), sorted.size());
    benchmark::DoNotOptimize(t.root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FindIds(benchmark::State& state) {
  auto v = shuffledIds(static_cast<int>(state.range(0)));
  AVL::Tree<Elem> t;
  for (auto& e : v) t.insert(&e);
  for (auto _ : state) {
    for (auto& e : v) {
      // The probe is a separate object that shares only the id, so a match has to come from the
      // ordering, not the address.
      Elem probe{e.id};
      benchmark::DoNotOptimize(t.find(&probe));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Walk(benchmark::State& state) {
  auto v = shuffledIds(static_cast<int>(state.range(0)));
  AVL::Tree<Elem> t;
  for (auto& e : v) t.insert(&e);
  for (auto _ : state) {
    // For 300000 ids the sum is 300000 * 300001 / 2 = 45000150000, too large for 32 bits.
    long sum = 0;
    for (AVL::TreeIterator<Elem> it(t); !it.end(); ++it) sum += it.value()->id;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_InsertRemoveEdgeKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(2);
  std::vector<Tessary::EdgeKey> keys;
  keys.reserve(n);
  // The two random numbers may repeat between keys, but i differs for each.
  for (int i = 0; i < n; ++i) keys.emplace_back(int(rng() % n), int(rng() % n), i);
  for (auto _ : state) {
    AVL::Tree<Tessary::EdgeKey> t;
    for (auto& k : keys) t.insert(&k);
    // Removal follows insertion order, which is unrelated to key order.
    for (auto& k : keys) t.removeElement(&k);
    benchmark::DoNotOptimize(t.root);
  }
  // Every key counts twice, once inserted and once removed.
  state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_HeapFillDrain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 rng(3);
  std::vector<double> keys(n);
  for (auto& k : keys) k = std::uniform_real_distribution<double>(0, 1)(rng);
  Elem dummy{0};
  for (auto _ : state) {
    Tessary::Heap<double, Elem> h;
    // Nodes are allocated inside the timed loop, so allocation is part of the figure.
    for (double k : keys) h.insert(new Tessary::HeapNode<double, Elem>(k, &dummy));
    while (h.size > 0) h.remove(h.slots.GetAt(1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_InsertIds)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertIdsInOrder)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildFromSorted)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindIds)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRemoveEdgeKeys)->Arg(900000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapFillDrain)->Arg(900000)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
