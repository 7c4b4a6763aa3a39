#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/SlotPool.h"

namespace slotPoolTest {

namespace {

using Tessary::kSkipBytes;
using Tessary::kSkipEvery;
using Tessary::SlotPool;

// Each test draws from pools of its own types, so that it starts from
// fresh pools whatever ran before.
template <int Tag, std::size_t Size>
struct alignas(Size % 16 == 0 ? 16 : 8) Blob {
  char bytes[Size];
};

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <class T>
void checkFreshRun() {
  constexpr std::size_t slot = sizeof(T);
  constexpr std::size_t perGroup = kSkipEvery / slot;
  // Three skips' worth, all inside the first 16 KiB run.
  const std::size_t n = 3 * perGroup + 1;
  std::vector<char*> s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char*>(Tessary::takeSlot<T>()));
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(address(s[i]) % alignof(T), 0u) << i;
  for (std::size_t i = 1; i < n; ++i) {
    // After every perGroup fresh slots one cache line is left out.
    const std::size_t gap = slot + (i % perGroup == 0 ? kSkipBytes : 0);
    EXPECT_EQ(static_cast<std::size_t>(s[i] - s[i - 1]), gap)
        << "slot " << sizeof(T) << " at " << i;
  }
  for (char* p : s) Tessary::giveSlot<T>(p);
}

TEST(SlotPool, FreshSlotsAreContiguousWithACacheLineSkippedEvery4KiB) {
  checkFreshRun<Blob<1, 24>>();  // 4096 / 24 leaves a remainder
  checkFreshRun<Blob<1, 32>>();
  checkFreshRun<Blob<1, 112>>();
}

TEST(SlotPool, FreedSlotsAreReusedLastFreedFirst) {
  using T = Blob<2, 48>;
  void* a = Tessary::takeSlot<T>();
  void* b = Tessary::takeSlot<T>();
  void* c = Tessary::takeSlot<T>();
  EXPECT_TRUE(a != b && b != c && a != c);
  Tessary::giveSlot<T>(a);
  Tessary::giveSlot<T>(c);
  EXPECT_EQ(Tessary::takeSlot<T>(), c);
  EXPECT_EQ(Tessary::takeSlot<T>(), a);
  void* d = Tessary::takeSlot<T>();
  EXPECT_TRUE(d != a && d != b && d != c);
}

TEST(SlotPool, SlotsNeverOverlapAcrossBlocks) {
  // Well past the first runs (16 + 32 + 64 KiB), with frees mixed in.
  using T = Blob<3, 40>;
  std::vector<void*> live;
  std::set<std::uintptr_t> starts;
  for (int i = 0; i < 20000; ++i) {
    live.push_back(Tessary::takeSlot<T>());
    if (i % 7 == 3) {
      Tessary::giveSlot<T>(live[live.size() / 2]);
      live[live.size() / 2] = live.back();
      live.pop_back();
    }
  }
  for (void* p : live) starts.insert(address(p));
  ASSERT_EQ(starts.size(), live.size());
  std::uintptr_t previousEnd = 0;
  for (std::uintptr_t s : starts) {
    EXPECT_GE(s, previousEnd);
    previousEnd = s + sizeof(T);
  }
  for (void* p : live) Tessary::giveSlot<T>(p);
}

TEST(SlotPool, RunsDoubleUpTo64KiBInsideShared2MiBBlocks) {
  // Two pools refilled in turn: each one's runs double from 16 KiB to 64 KiB,
  // no two runs overlap and none straddles a 2 MiB boundary (the runs are
  // carved from 2 MiB blocks aligned to it, which the pools share).
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  SlotPool pools[2];
  std::size_t expected[2] = {std::size_t(16) << 10, std::size_t(16) << 10};
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
  for (int i = 0; i < 80; ++i) {
    SlotPool& pool = pools[i % 2];
    Tessary::refillSlotPool(pool, 32);
    EXPECT_EQ(static_cast<std::size_t>(pool.end - pool.cursor), expected[i % 2]) << i;
    EXPECT_EQ(pool.untilSkip, kSkipEvery / 32);
    EXPECT_EQ(address(pool.cursor) / kHuge, (address(pool.end) - 1) / kHuge) << i;
    runs.emplace_back(address(pool.cursor), address(pool.end));
    if (expected[i % 2] < (std::size_t(64) << 10)) expected[i % 2] *= 2;
  }
  std::sort(runs.begin(), runs.end());
  for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_LE(runs[i - 1].second, runs[i].first);
}

TEST(SlotPool, FailedRefillLeavesThePoolAsItWas) {
  if (!Tessary::kPooledSlots) GTEST_SKIP() << "the sanitizer's allocator ends the run instead";
  using T = Blob<4, 32>;
  SlotPool& pool = Tessary::slotPool<T>;
  void* kept = Tessary::takeSlot<T>();
  Tessary::giveSlot<T>(kept);
  Tessary::takeSlot<T>();  // free list empty again
  pool.end = pool.cursor;  // the block used up
  pool.nextBlock = std::size_t(1) << 62;
  const SlotPool before = pool;
  EXPECT_THROW(Tessary::takeSlot<T>(), std::bad_alloc);
  EXPECT_EQ(pool.free, before.free);
  EXPECT_EQ(pool.cursor, before.cursor);
  EXPECT_EQ(pool.end, before.end);
  EXPECT_EQ(pool.nextBlock, before.nextBlock);
  EXPECT_EQ(pool.untilSkip, before.untilSkip);
  // With memory to be had, the same pool goes on.
  pool.nextBlock = 0;
  void* p = Tessary::takeSlot<T>();
  EXPECT_EQ(static_cast<std::size_t>(pool.cursor - static_cast<char*>(p)), sizeof(T));
}

TEST(SlotPool, EachThreadHasItsOwnPool) {
  // A thread's blocks outlive it by design, which the leak checker reports.
  if (!Tessary::kPooledSlots) GTEST_SKIP() << "pools are not used under the sanitizer";
  using T = Blob<5, 64>;
  void* mine = Tessary::takeSlot<T>();
  Tessary::giveSlot<T>(mine);
  void* theirs = nullptr;
  std::thread([&] {
    theirs = Tessary::takeSlot<T>();
    // Freed here, the slot stays with this thread's pool.
    Tessary::giveSlot<T>(theirs);
  }).join();
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(Tessary::takeSlot<T>(), mine);
}

TEST(SlotPool, OtherSizesGoToTheHeapBothWays) {
  using T = Blob<6, 32>;
  void* p = Tessary::pooledNew<T>(sizeof(T));
  Tessary::pooledDelete<T>(p, sizeof(T));
  const Tessary::FreeSlot* freeList = Tessary::slotPool<T>.free;
  // As a class derived from T would ask.
  void* big = Tessary::pooledNew<T>(sizeof(T) + 16);
  ASSERT_NE(big, nullptr);
  Tessary::pooledDelete<T>(big, sizeof(T) + 16);
  EXPECT_EQ(Tessary::slotPool<T>.free, freeList);
  Tessary::pooledDelete<T>(nullptr, sizeof(T));
  EXPECT_EQ(Tessary::slotPool<T>.free, freeList);
  void* again = Tessary::pooledNew<T>(sizeof(T));
  if (Tessary::kPooledSlots) {
    EXPECT_EQ(again, p);
  }
  Tessary::pooledDelete<T>(again, sizeof(T));
}

TEST(SlotPool, HostedObjectsTakeAndGiveBackTheHostsSlots) {
  using Host = Blob<7, 48>;
  using Guest = Blob<8, 32>;
  // The host's slots, freed, are what the guests take, last freed first.
  void* a = Tessary::takeSlot<Host>();
  void* b = Tessary::takeSlot<Host>();
  Tessary::giveSlot<Host>(a);
  Tessary::giveSlot<Host>(b);
  void* first = Tessary::hostedNew<Guest, Host>(sizeof(Guest));
  void* second = Tessary::hostedNew<Guest, Host>(sizeof(Guest));
  if (Tessary::kPooledSlots) {
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    EXPECT_EQ(Tessary::slotPool<Guest>.cursor, nullptr);  // the guest's own pool is untouched
  }
  // Given back to the host's list, where the host finds them again.
  Tessary::hostedDelete<Guest, Host>(first, sizeof(Guest));
  void* back = Tessary::takeSlot<Host>();
  if (Tessary::kPooledSlots) {
    EXPECT_EQ(back, first);
  }
  Tessary::giveSlot<Host>(back);
  Tessary::hostedDelete<Guest, Host>(second, sizeof(Guest));
  // Other sizes and null, both ways, leave the host's list alone.
  const Tessary::FreeSlot* freeList = Tessary::slotPool<Host>.free;
  void* big = Tessary::hostedNew<Guest, Host>(sizeof(Guest) + 16);
  ASSERT_NE(big, nullptr);
  Tessary::hostedDelete<Guest, Host>(big, sizeof(Guest) + 16);
  Tessary::hostedDelete<Guest, Host>(nullptr, sizeof(Guest));
  EXPECT_EQ(Tessary::slotPool<Host>.free, freeList);
}

// The runs of a pool as [begin, end) address ranges.
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runsOf(const SlotPool& pool) {
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> runs;
  for (const Tessary::SlotRun* r = pool.runs; r; r = r->next)
    runs.emplace_back(address(r->begin), address(r->begin) + r->bytes);
  return runs;
}

bool inside(const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& runs, const void* p) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const auto& r) { return address(p) >= r.first && address(p) < r.second; });
}

std::size_t freeCount(const SlotPool& pool) {
  std::size_t n = 0;
  for (const Tessary::FreeSlot* f = pool.free; f; f = f->next) ++n;
  return n;
}

TEST(SlotPool, IdleRunsGiveTheirPagesBackAndRefillTheThreadsPools) {
  using T = Blob<9, 40>;
  using Other = Blob<10, 48>;
  SlotPool& pool = Tessary::slotPool<T>;
  // Five runs (16 + 32 + 64 + 64 KiB and part of a fifth), every slot
  // written all over.
  std::vector<char*> s;
  for (int i = 0; i < 5000; ++i) {
    s.push_back(static_cast<char*>(Tessary::takeSlot<T>()));
    std::fill(s.back(), s.back() + sizeof(T), char(0x5a));
  }
  const auto all = runsOf(pool);
  ASSERT_EQ(all.size(), 5u);
  // One slot stays out, in the second run; the rest go back.
  char* kept = s[600];
  auto keptRun = std::find_if(all.begin(), all.end(), [&](const auto& r) {
    return address(kept) >= r.first && address(kept) < r.second;
  });
  ASSERT_NE(keptRun, all.end());
  std::size_t keptRunSlots = 0;
  for (char* p : s) keptRunSlots += address(p) >= keptRun->first && address(p) < keptRun->second;
  for (char* p : s)
    if (p != kept) Tessary::giveSlot<T>(p);

  std::size_t total = 0;
  for (const auto& r : all) total += r.second - r.first;
  EXPECT_EQ(Tessary::releaseIdleRuns(pool, sizeof(T)), total - (keptRun->second - keptRun->first));
  // The pool keeps the run with the slot out and, on its list, that run's
  // other slots only.
  const auto left = runsOf(pool);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], *keptRun);
  EXPECT_EQ(freeCount(pool), keptRunSlots - 1);
  for (const Tessary::FreeSlot* f = pool.free; f; f = f->next) EXPECT_TRUE(inside(left, f));
  EXPECT_EQ(Tessary::releaseIdleRuns(pool, sizeof(T)), 0u);

  // Another pool's next run is one of those given back, its pages zero
  // again: the system took them.
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> released;
  for (const auto& r : all)
    if (r != *keptRun) released.push_back(r);
  char* fresh = static_cast<char*>(Tessary::takeSlot<Other>());
  EXPECT_TRUE(inside(released, fresh));
  EXPECT_TRUE(std::all_of(fresh, fresh + 4096, [](char c) { return c == 0; }));
  Tessary::giveSlot<Other>(fresh);
  // The first pool goes on from its free slots, then from a spare run.
  std::vector<void*> again;
  for (std::size_t i = 0; i + 1 < keptRunSlots; ++i) {
    again.push_back(Tessary::takeSlot<T>());
    EXPECT_TRUE(inside(left, again.back()));
  }
  again.push_back(Tessary::takeSlot<T>());
  EXPECT_TRUE(inside(released, again.back()));
  for (void* p : again) Tessary::giveSlot<T>(p);
  Tessary::giveSlot<T>(kept);
}

TEST(SlotPool, RunsWithASlotOutStayAndOtherThreadsSlotsStayListed) {
  using T = Blob<11, 64>;
  SlotPool& pool = Tessary::slotPool<T>;
  std::vector<void*> mine;
  for (int i = 0; i < 100; ++i) mine.push_back(Tessary::takeSlot<T>());
  const auto runs = runsOf(pool);
  ASSERT_EQ(runs.size(), 1u);
  // A slot made on another thread and freed here joins this thread's list.
  void* theirs = nullptr;
  std::thread([&] { theirs = Tessary::takeSlot<T>(); }).join();
  for (std::size_t i = 1; i < mine.size(); ++i) Tessary::giveSlot<T>(mine[i]);
  Tessary::giveSlot<T>(theirs);
  const Tessary::FreeSlot* head = pool.free;
  const std::size_t listed = freeCount(pool);
  // mine[0] is still out: the one run stays, and so does every listed slot.
  EXPECT_EQ(Tessary::releaseIdleRuns(pool, sizeof(T)), 0u);
  EXPECT_EQ(pool.free, head);
  EXPECT_EQ(freeCount(pool), listed);
  // With it back, the run goes and the other thread's slot alone is left.
  Tessary::giveSlot<T>(mine[0]);
  EXPECT_EQ(Tessary::releaseIdleRuns(pool, sizeof(T)), runs[0].second - runs[0].first);
  EXPECT_EQ(pool.runs, nullptr);
  ASSERT_EQ(freeCount(pool), 1u);
  EXPECT_EQ(static_cast<void*>(pool.free), theirs);
  EXPECT_EQ(Tessary::takeSlot<T>(), theirs);
}

}  // namespace

}  // namespace slotPoolTest
