#include "mesh/Elements.h"

#include <ostream>

namespace Tessary {

// The boundary-flag walks below stop when they come back to where they began:
// a vertex may keep a stale flag after its fan was closed, and its fan is
// then handled as an interior one.

HalfEdge* Vertex::most_ccw_in_halfedge() {
  if (!boundary || !halfedge_) return halfedge_;
  HalfEdge* const start = halfedge_;
  for (HalfEdge* n = halfedge_->ccw_rotate_about_target(); n;
       n = halfedge_->ccw_rotate_about_target()) {
    halfedge_ = n;
    if (n == start) break;
  }
  return halfedge_;
}

HalfEdge* Vertex::most_clw_in_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    HalfEdge* const start = halfedge_;
    bool closed = false;
    for (HalfEdge* n = halfedge_->clw_rotate_about_target(); n;
         n = halfedge_->clw_rotate_about_target()) {
      halfedge_ = n;
      if (n == start) {
        closed = true;
        break;
      }
    }
    if (!closed) return halfedge_;
  }
  return halfedge_->ccw_rotate_about_target();
}

HalfEdge* Vertex::most_ccw_out_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    HalfEdge* const start = halfedge_->next();
    HalfEdge* h = start;
    for (HalfEdge* n = h->ccw_rotate_about_source(); n; n = h->ccw_rotate_about_source()) {
      if (n == start) return halfedge_->twin();
      h = n;
    }
    return h;
  }
  return halfedge_->twin();
}

HalfEdge* Vertex::most_clw_out_halfedge() {
  if (!halfedge_) return nullptr;
  if (boundary) {
    HalfEdge* const start = halfedge_->next();
    HalfEdge* h = start;
    bool closed = false;
    for (HalfEdge* n = h->clw_rotate_about_source(); n; n = h->clw_rotate_about_source()) {
      if (n == start) {
        closed = true;
        break;
      }
      h = n;
    }
    if (!closed) return h;
  }
  HalfEdge* t = halfedge_->twin();
  return t ? t->ccw_rotate_about_source() : nullptr;
}

Vertex* Edge::other_vertex(Vertex* v) const {
  HalfEdge* h = halfedge_[0];
  if (!h) return nullptr;
  if (h->target() == v) return h->source();
  if (h->source() == v) return h->target();
  return nullptr;
}

bool Edge::coface(Vertex* v) const {
  for (HalfEdge* h : halfedge_) {
    if (h && h->face() && h->face()->include_vertex(v)) return true;
  }
  return false;
}

bool Edge::coface(Edge* e) const {
  for (HalfEdge* h : halfedge_) {
    if (!h) continue;
    for (int j = 0; j < 2; ++j) {
      HalfEdge* g = e->halfedge(j);
      if (g && g->face() == h->face()) return true;
    }
  }
  return false;
}

Vertex* Edge::conjunction(Edge* e) const {
  HalfEdge* h = halfedge_[0];
  if (!h) return nullptr;
  Vertex* s = h->source();
  if (s->id == e->vertex(0) || s->id == e->vertex(1)) return s;
  Vertex* t = h->target();
  if (t->id == e->vertex(0) || t->id == e->vertex(1)) return t;
  return nullptr;
}

void Edge::get_vertices(Vertex*& a, Vertex*& b) const {
  HalfEdge* h = halfedge_[0];
  GYRANT_CHECK(h != nullptr);
  a = h->source();
  b = h->target();
  GYRANT_CHECK(a != nullptr && b != nullptr);
}

bool Face::include_edge(Edge* e) const {
  HalfEdge* h = halfedge_;
  if (!h) return false;
  return h->edge() == e || h->next()->edge() == e || h->prev()->edge() == e;
}

bool Face::include_vertex(Vertex* v) const {
  HalfEdge* h = halfedge_;
  if (!h) return false;
  return h->target() == v || h->next()->target() == v || h->next()->next()->target() == v;
}

std::ostream& operator<<(std::ostream& os, const Vertex& v) {
  return os << "Vertex " << v.id << std::endl;
}

}  // namespace Tessary

// ---- Element allocation ----
//
// Each element class draws from its own pool: blocks carved into slots of
// the class's size, freed slots kept on a list for reuse. Blocks are never
// given back (a run ends soon after its meshes). Large blocks are aligned to
// 2 MiB and offered to the kernel for huge pages, which cuts the page faults
// of building a big mesh. Each thread has its own pools. Under
// AddressSanitizer the pools step aside so that it sees every element.

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace Tessary {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

class ElementPool {
 public:
  explicit ElementPool(std::size_t size)
      : slot_((size + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
              alignof(std::max_align_t)) {}

  void* take() {
    if (free_) {
      FreeSlot* s = free_;
      free_ = s->next;
      return s;
    }
    if (end_ - cursor_ < static_cast<std::ptrdiff_t>(slot_)) grow();
    void* p = cursor_;
    cursor_ += slot_;
    return p;
  }

  void give(void* p) {
    FreeSlot* s = static_cast<FreeSlot*>(p);
    s->next = free_;
    free_ = s;
  }

 private:
  struct FreeSlot {
    FreeSlot* next;
  };

  static constexpr std::size_t kHuge = std::size_t(2) << 20;

  void grow() {
    std::size_t bytes = next_;
    void* block = nullptr;
    if (bytes >= kHuge) {
      block = std::aligned_alloc(kHuge, bytes);
      if (block) madvise(block, bytes, MADV_HUGEPAGE);
    } else {
      block = std::malloc(bytes);
    }
    if (!block) throw std::bad_alloc();
    cursor_ = static_cast<char*>(block);
    end_ = cursor_ + bytes;
    if (next_ < kHuge) next_ *= 2;
  }

  const std::size_t slot_;
  FreeSlot* free_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_ = 64 * 1024;
};

template <class T>
ElementPool& poolOf() {
  // Never destroyed: elements may be freed during static destruction.
  static thread_local ElementPool* pool = new ElementPool(sizeof(T));
  return *pool;
}

template <class T>
void* allocateElement(std::size_t size) {
  if (!kPooled || size != sizeof(T)) return ::operator new(size);
  return poolOf<T>().take();
}

template <class T>
void freeElement(void* p) noexcept {
  if (!p) return;
  if (!kPooled) {
    ::operator delete(p);
    return;
  }
  poolOf<T>().give(p);
}

}  // namespace

void* Vertex::operator new(std::size_t size) { return allocateElement<Vertex>(size); }
void Vertex::operator delete(void* p) noexcept { freeElement<Vertex>(p); }
void* HalfEdge::operator new(std::size_t size) { return allocateElement<HalfEdge>(size); }
void HalfEdge::operator delete(void* p) noexcept { freeElement<HalfEdge>(p); }
void* Edge::operator new(std::size_t size) { return allocateElement<Edge>(size); }
void Edge::operator delete(void* p) noexcept { freeElement<Edge>(p); }
void* Face::operator new(std::size_t size) { return allocateElement<Face>(size); }
void Face::operator delete(void* p) noexcept { freeElement<Face>(p); }

}  // namespace Tessary
