#ifndef GYRANT_CORE_SLOTPOOL_H
#define GYRANT_CORE_SLOTPOOL_H

// Pools of fixed-size slots for objects that are many and small (tree nodes,
// mesh elements: a mesh has millions). Each type has its own per-thread pool
// of slots carved from large blocks, with freed slots kept on a list for
// reuse, so that objects made together lie together. Blocks are never
// unmapped (a run ends soon after its meshes), so an object freed on another
// thread than the one that made it only moves its slot to that thread's list,
// and objects may still be freed during static destruction. A job that is
// done with a type's objects can give the memory of its idle runs back to
// the system (releaseIdleSlots); the thread's pools then refill from those
// runs first. Under AddressSanitizer the pools step aside so that it sees
// every object.
//
// A class takes part by routing its allocation through the pool:
//
//   static void* operator new(std::size_t size) { return Tessary::pooledNew<Node>(size); }
//   static void operator delete(void* p, std::size_t size) noexcept {
//     Tessary::pooledDelete<Node>(p, size);
//   }

#include <cstddef>
#include <new>

namespace Tessary {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPooledSlots = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPooledSlots = false;
#else
inline constexpr bool kPooledSlots = true;
#endif
#else
inline constexpr bool kPooledSlots = true;
#endif

struct FreeSlot {
  FreeSlot* next;
};

// A run of memory that a pool carves slots from; pools list theirs.
struct SlotRun {
  SlotRun* next;
  char* begin;
  std::size_t bytes;
};

// Trivial, so that a thread's pools need no set-up on first use and no
// tear-down before the last objects are freed.
struct SlotPool {
  FreeSlot* free = nullptr;
  char* cursor = nullptr;
  char* end = nullptr;
  std::size_t nextBlock = 0;
  // Fresh slots left before the cursor skips a cache line (see takeSlot).
  unsigned untilSkip = 0;
  // The runs the slots came from, the current one first.
  SlotRun* runs = nullptr;
};

// Every 4 KiB of fresh slots the cursor skips one 64-byte cache line.
// Objects made in order and reached 2^k apart (the nodes along a search path
// of a tree built in key order) would, at a power-of-two stride, all fall
// into the same few cache sets and evict one another. The skips shift each
// 4 KiB group to other sets, for 1.5% of the memory.
inline constexpr std::size_t kSkipEvery = 4096;
inline constexpr std::size_t kSkipBytes = 64;

// Gives the pool a fresh block holding at least one slot of `slot` bytes;
// throws std::bad_alloc, leaving the pool as it was, when there is no memory.
void refillSlotPool(SlotPool& pool, std::size_t slot);

// Takes out of the pool every run of which no slot is in use (each one it
// carved is on its free list), gives those runs' pages back to the system
// and keeps the runs for the next refills of any pool of the thread.
// Returns the bytes given back. Slots of other threads' runs stay on the
// list, and a run with a slot still out (on this thread or another) stays
// whole, so it is safe at any time; it costs a pass over the free list.
std::size_t releaseIdleRuns(SlotPool& pool, std::size_t slot) noexcept;

template <class T>
inline thread_local SlotPool slotPool;

template <class T>
inline void* takeSlot() {
  constexpr std::size_t Slot = sizeof(T);
  // Blocks and skips keep max_align_t alignment, and sizeof(T) is a multiple
  // of alignof(T), so every slot is aligned for T.
  static_assert(Slot >= sizeof(FreeSlot) && Slot <= kSkipEvery &&
                alignof(T) <= alignof(std::max_align_t) &&
                kSkipBytes % alignof(std::max_align_t) == 0);
  SlotPool& pool = slotPool<T>;
  if (FreeSlot* s = pool.free) {
    pool.free = s->next;
    return s;
  }
  // Signed: a skip may have carried the cursor past the end of its block.
  if (pool.end - pool.cursor < static_cast<std::ptrdiff_t>(Slot)) refillSlotPool(pool, Slot);
  void* s = pool.cursor;
  pool.cursor += Slot;
  if (--pool.untilSkip == 0) {
    pool.untilSkip = static_cast<unsigned>(kSkipEvery / Slot);
    pool.cursor += kSkipBytes;
  }
  return s;
}

template <class T>
inline void giveSlot(void* p) noexcept {
  SlotPool& pool = slotPool<T>;
  pool.free = ::new (p) FreeSlot{pool.free};
}

// releaseIdleRuns on this thread's pool of T (and of the types it hosts).
template <class T>
inline std::size_t releaseIdleSlots() noexcept {
  return kPooledSlots ? releaseIdleRuns(slotPool<T>, sizeof(T)) : 0;
}

// Bodies of T's class operator new and sized operator delete. Other sizes
// (a class derived from T) go to the global heap, both ways.
template <class T>
inline void* pooledNew(std::size_t size) {
  if (!kPooledSlots || size != sizeof(T)) return ::operator new(size);
  return takeSlot<T>();
}

template <class T>
inline void pooledDelete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooledSlots || size != sizeof(T)) {
    ::operator delete(p);
    return;
  }
  giveSlot<T>(p);
}

// The same for a T that takes slots of another type's pool (Host, no
// smaller): objects made when Host's are gone then fill the memory those
// gave up. Other sizes (a derived class) go to the global heap, both ways.
template <class T, class Host>
inline void* hostedNew(std::size_t size) {
  static_assert(sizeof(T) <= sizeof(Host) && alignof(T) <= alignof(Host));
  if (!kPooledSlots || size != sizeof(T)) return ::operator new(size);
  return takeSlot<Host>();
}

template <class T, class Host>
inline void hostedDelete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (!kPooledSlots || size != sizeof(T)) {
    ::operator delete(p);
    return;
  }
  giveSlot<Host>(p);
}

}  // namespace Tessary

#endif
