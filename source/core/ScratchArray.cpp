#include "core/ScratchArray.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Tessary {
namespace scratch {

namespace {
// At and above this size storage is mapped on its own (and in whole huge
// pages); below it comes from the heap.
constexpr std::size_t kMapped = std::size_t(1) << 20;
constexpr std::size_t kHuge = std::size_t(2) << 20;

// Address sanitizer keeps track of heap blocks only: under it everything
// stays on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLarge = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif
#else
constexpr bool kMapLarge = true;
#endif

bool mapped(std::size_t bytes) { return kMapLarge && bytes >= kMapped; }

// Released huge pages waiting for takeHugeBlock: [begin, end) ranges aligned
// to 2 MiB. Trivial, so that a thread needs no set-up or tear-down for it.
constexpr int kKeptRanges = 16;
struct Kept {
  char* begin[kKeptRanges];
  char* end[kKeptRanges];
  int count = 0;
  int keepers = 0;  // KeepReleased objects not yet ended
};
thread_local Kept kept;

char* alignUp(char* p) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>((a + kHuge - 1) / kHuge * kHuge);
}
char* alignDown(char* p) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>(a / kHuge * kHuge);
}
void unmap(char* begin, char* end) {
  if (begin < end) munmap(begin, static_cast<std::size_t>(end - begin));
}

// A fresh mapping of `bytes` (a multiple of 2 MiB) starting on a 2 MiB
// boundary: huge pages cover only aligned 2 MiB ranges, so a mapping that
// starts elsewhere would be faulted in 4 KiB pages throughout.
void* mapFresh(std::size_t bytes) {
  void* p =
      mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* const begin = alignUp(static_cast<char*>(p));
  unmap(static_cast<char*>(p), begin);
  unmap(begin + bytes, static_cast<char*>(p) + bytes + kHuge);
  madvise(begin, bytes, MADV_HUGEPAGE);
  return begin;
}
}  // namespace

std::size_t roundUp(std::size_t bytes) {
  if (!mapped(bytes)) return bytes;
  return (bytes + kHuge - 1) / kHuge * kHuge;
}

void* grow(void* old, std::size_t oldBytes, std::size_t used, std::size_t bytes) {
  if (!mapped(bytes)) return std::realloc(old, bytes);
  void* p = mapFresh(bytes);
  if (!p) return nullptr;
  if (old && mapped(oldBytes)) {
    // The pages written so far move to the front of the new, aligned
    // mapping (replacing its untouched start) instead of being copied.
    if (mremap(old, oldBytes, oldBytes, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
      unmap(static_cast<char*>(p), static_cast<char*>(p) + bytes);
      return nullptr;
    }
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
  }
  if (old) {
    if (used) std::memcpy(p, old, used);
    std::free(old);
  }
  return p;
}

void release(void* p, std::size_t bytes, std::size_t used) noexcept {
  if (!mapped(bytes)) {
    std::free(p);
    return;
  }
  char* const begin = static_cast<char*>(p);
  char* const end = begin + bytes;
  // Only the huge pages the array has written are worth keeping: those
  // past them were never touched and cost nothing to map again.
  char* const first = alignUp(begin);
  char* const last = std::min(alignDown(end), alignUp(begin + used));
  if (kept.keepers == 0 || first >= last || kept.count == kKeptRanges) {
    unmap(begin, end);
    return;
  }
  unmap(begin, first);
  unmap(last, end);
  kept.begin[kept.count] = first;
  kept.end[kept.count] = last;
  ++kept.count;
}

void* takeHugeBlock() noexcept {
  if (kept.count == 0) return nullptr;
  const int i = kept.count - 1;
  char* block = kept.begin[i];
  kept.begin[i] += kHuge;
  if (kept.begin[i] == kept.end[i]) --kept.count;
  return block;
}

void* freshHugeBlock() noexcept { return kMapLarge ? mapFresh(kHuge) : nullptr; }

void adviseHugePages(void* data, std::size_t bytes) noexcept {
  char* const first = alignUp(static_cast<char*>(data));
  char* const last = alignDown(static_cast<char*>(data) + bytes);
  if (first < last) madvise(first, static_cast<std::size_t>(last - first), MADV_HUGEPAGE);
}

KeepReleased::KeepReleased() { ++kept.keepers; }

void KeepReleased::end() noexcept {
  if (ended_) return;
  ended_ = true;
  if (--kept.keepers > 0) return;
  for (int i = 0; i < kept.count; ++i) unmap(kept.begin[i], kept.end[i]);
  kept.count = 0;
}

}  // namespace scratch
}  // namespace Tessary
