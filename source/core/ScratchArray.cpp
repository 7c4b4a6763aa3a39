#include "core/ScratchArray.h"

#include <sys/mman.h>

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

void* mapFresh(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}
}  // namespace

std::size_t roundUp(std::size_t bytes) {
  if (!mapped(bytes)) return bytes;
  return (bytes + kHuge - 1) / kHuge * kHuge;
}

void* grow(void* old, std::size_t oldBytes, std::size_t used, std::size_t bytes) {
  if (!mapped(bytes)) return std::realloc(old, bytes);
  if (old && mapped(oldBytes)) {
    void* p = mremap(old, oldBytes, bytes, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
  }
  void* p = mapFresh(bytes);
  if (!p) return nullptr;
  if (old) {
    if (used) std::memcpy(p, old, used);
    std::free(old);
  }
  return p;
}

void release(void* p, std::size_t bytes) noexcept {
  if (mapped(bytes))
    munmap(p, bytes);
  else
    std::free(p);
}

}  // namespace scratch
}  // namespace Tessary
