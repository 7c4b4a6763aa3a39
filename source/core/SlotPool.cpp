#include "core/SlotPool.h"

#include <sys/mman.h>

#include <cstdlib>

#include "core/ScratchArray.h"

namespace Tessary {

namespace {
// Each pool takes its slots in runs that double from 16 KiB to 64 KiB, and
// every pool of a thread carves its runs from the same 2 MiB blocks. The
// blocks are aligned to 2 MiB and offered to the kernel for huge pages,
// which cuts the page faults of building a large tree or mesh, while the
// room a pool has taken but not used stays under one run: a mesh keeps
// eight pools busy at once, and 2 MiB blocks of their own would leave up to
// 16 MiB untouched at the end of a large read.
constexpr std::size_t kFirstRun = std::size_t(16) << 10;
constexpr std::size_t kLargestRun = std::size_t(64) << 10;
constexpr std::size_t kHuge = std::size_t(2) << 20;

// Trivial, as the pools are (see SlotPool).
struct Arena {
  char* cursor = nullptr;
  char* end = nullptr;
};
thread_local Arena arena;
}  // namespace

void refillSlotPool(SlotPool& pool, std::size_t slot) {
  std::size_t bytes = pool.nextBlock ? pool.nextBlock : kFirstRun;
  while (bytes < slot) bytes *= 2;
  char* run;
  if (bytes > kHuge) {
    // Larger than a block (not for slots of at most 4 KiB): a block of its own.
    run = static_cast<char*>(std::malloc(bytes));
    if (!run) throw std::bad_alloc();
  } else {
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
    run = arena.cursor;
    arena.cursor += bytes;
  }
  pool.cursor = run;
  pool.end = run + bytes;
  pool.untilSkip = static_cast<unsigned>(kSkipEvery / slot);
  pool.nextBlock = bytes < kLargestRun ? bytes * 2 : bytes;
}

}  // namespace Tessary
