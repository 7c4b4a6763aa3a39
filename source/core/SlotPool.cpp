#include "core/SlotPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/ScratchArray.h"

namespace Tessary {

namespace {
// Each pool takes its slots in runs that double from 16 KiB to 64 KiB, and
// every pool of a thread carves its runs from the same 2 MiB blocks. The
// blocks are aligned to 2 MiB and offered to the kernel for huge pages,
// which cuts the page faults of building a large tree or mesh, while the
// room a pool has taken but not used stays under one run: a mesh keeps
// eight pools busy at once, and 2 MiB blocks of their own would leave up to
// 16 MiB untouched at the end of a large read. Runs are whole pages, so
// that an idle one can give its pages back.
constexpr std::size_t kFirstRun = std::size_t(16) << 10;
constexpr std::size_t kLargestRun = std::size_t(64) << 10;
constexpr std::size_t kHuge = std::size_t(2) << 20;

// Trivial, as the pools are (see SlotPool).
struct Arena {
  char* cursor = nullptr;
  char* end = nullptr;
  // Runs given back by releaseIdleRuns, their pages with the system.
  SlotRun* spare = nullptr;
};
thread_local Arena arena;

// A spare run of at least `bytes`, taken off the list, or null.
SlotRun* takeSpare(std::size_t bytes) {
  for (SlotRun** link = &arena.spare; *link; link = &(*link)->next) {
    SlotRun* run = *link;
    if (run->bytes < bytes) continue;
    *link = run->next;
    return run;
  }
  return nullptr;
}

// Memory for a new run of `bytes`; throws std::bad_alloc.
char* freshRun(std::size_t bytes) {
  if (bytes > kHuge) {
    // Larger than a block (not for slots of at most 4 KiB): a block of its own.
    char* run = static_cast<char*>(std::malloc(bytes));
    if (!run) throw std::bad_alloc();
    return run;
  }
  if (arena.end - arena.cursor < static_cast<std::ptrdiff_t>(bytes)) {
    // Huge pages a reader's released tables left behind come first: they
    // are in memory already.
    void* block = scratch::takeHugeBlock();
    if (!block) block = scratch::freshHugeBlock();
    if (!block) {
      block = std::aligned_alloc(kHuge, kHuge);
      if (!block) throw std::bad_alloc();
      madvise(block, kHuge, MADV_HUGEPAGE);
    }
    arena.cursor = static_cast<char*>(block);
    arena.end = arena.cursor + kHuge;
  }
  char* run = arena.cursor;
  arena.cursor += bytes;
  return run;
}

// The slots takeSlot carved from a run: all it could, or those before the
// cursor in the pool's current run.
std::size_t carvedSlots(const SlotPool& pool, const SlotRun& run, std::size_t slot) {
  const char* end = run.begin + run.bytes;
  const char* stop = pool.end == end ? pool.cursor : end;
  const unsigned group = static_cast<unsigned>(kSkipEvery / slot);
  std::size_t count = 0;
  unsigned until = group;
  for (const char* p = run.begin; end - p >= static_cast<std::ptrdiff_t>(slot) && p < stop;) {
    p += slot;
    ++count;
    if (--until == 0) {
      until = group;
      p += kSkipBytes;
    }
  }
  return count;
}
}  // namespace

void refillSlotPool(SlotPool& pool, std::size_t slot) {
  std::size_t bytes = pool.nextBlock ? pool.nextBlock : kFirstRun;
  while (bytes < slot) bytes *= 2;
  SlotRun* run = takeSpare(bytes);
  if (run) {
    bytes = run->bytes;
  } else {
    run = static_cast<SlotRun*>(std::malloc(sizeof(SlotRun)));
    if (!run) throw std::bad_alloc();
    try {
      run->begin = freshRun(bytes);
    } catch (...) {
      std::free(run);
      throw;
    }
    run->bytes = bytes;
  }
  run->next = pool.runs;
  pool.runs = run;
  pool.cursor = run->begin;
  pool.end = run->begin + bytes;
  pool.untilSkip = static_cast<unsigned>(kSkipEvery / slot);
  pool.nextBlock = bytes < kLargestRun ? bytes * 2 : bytes;
}

std::size_t releaseIdleRuns(SlotPool& pool, std::size_t slot) noexcept {
  struct Tally {
    SlotRun* run;
    std::size_t carved, free;
  };
  std::vector<Tally> runs;
  try {
    for (SlotRun* r = pool.runs; r; r = r->next)
      runs.push_back({r, carvedSlots(pool, *r, slot), 0});
  } catch (const std::bad_alloc&) {
    return 0;  // nothing released, nothing changed
  }
  std::sort(runs.begin(), runs.end(),
            [](const Tally& a, const Tally& b) { return a.run->begin < b.run->begin; });
  auto runOf = [&runs](const void* p) -> Tally* {
    const char* c = static_cast<const char*>(p);
    auto it = std::upper_bound(runs.begin(), runs.end(), c,
                               [](const char* q, const Tally& t) { return q < t.run->begin; });
    if (it == runs.begin()) return nullptr;
    --it;
    return c < it->run->begin + it->run->bytes ? &*it : nullptr;
  };
  for (FreeSlot* f = pool.free; f; f = f->next)
    if (Tally* t = runOf(f)) ++t->free;
  auto idle = [](const Tally* t) { return t && t->free == t->carved; };
  if (std::none_of(runs.begin(), runs.end(), [&](const Tally& t) { return idle(&t); })) return 0;

  // The free list without the idle runs' slots, in its order.
  FreeSlot** link = &pool.free;
  for (FreeSlot* f = pool.free; f; f = f->next) {
    if (idle(runOf(f))) continue;
    *link = f;
    link = &f->next;
  }
  *link = nullptr;

  std::size_t released = 0;
  for (SlotRun** r = &pool.runs; *r;) {
    SlotRun* run = *r;
    if (!idle(runOf(run->begin))) {
      r = &run->next;
      continue;
    }
    *r = run->next;
    if (pool.end == run->begin + run->bytes) pool.cursor = pool.end = nullptr;
    madvise(run->begin, run->bytes, MADV_DONTNEED);
    run->next = arena.spare;
    arena.spare = run;
    released += run->bytes;
  }
  return released;
}

}  // namespace Tessary
