#include "core/SlotPool.h"

#include <sys/mman.h>

#include <cstdlib>

namespace Tessary {

namespace {
// Blocks double from 64 KiB to 2 MiB; blocks of 2 MiB are aligned to it and
// offered to the kernel for huge pages, which cuts the page faults of
// building a large tree or mesh.
constexpr std::size_t kFirstBlock = std::size_t(64) << 10;
constexpr std::size_t kHuge = std::size_t(2) << 20;
}  // namespace

void refillSlotPool(SlotPool& pool, std::size_t slot) {
  std::size_t bytes = pool.nextBlock ? pool.nextBlock : kFirstBlock;
  while (bytes < slot) bytes *= 2;
  void* block = nullptr;
  if (bytes >= kHuge) {
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (bytes % kHuge == 0) block = std::aligned_alloc(kHuge, bytes);
    if (block) madvise(block, bytes, MADV_HUGEPAGE);
  } else {
    block = std::malloc(bytes);
  }
  if (!block) throw std::bad_alloc();
  pool.cursor = static_cast<char*>(block);
  pool.end = pool.cursor + bytes;
  pool.untilSkip = static_cast<unsigned>(kSkipEvery / slot);
  pool.nextBlock = bytes < kHuge ? bytes * 2 : bytes;
}

}  // namespace Tessary
