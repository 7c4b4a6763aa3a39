/*
 * Turns the linked mesh into flat integer arrays in which vertices and edges go by rank, their
 * position in the order of the mesh's trees. Hash tables over the two pointer lists give the
 * ranks, so each must be filled before the lists that look things up in it. The per-vertex lists
 * lie end to end: those of vertex r run from edgeFirst[r] up to edgeFirst[r + 1], and likewise for
 * faceFirst. The vertex table is kept for rankOf, while the edge table lasts only as long as the
 * constructor.
 */
#include "spheremap/FlatAdjacency.h"

#include <cstdint>

#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Slots of a table of at least twice `count` entries, a power of two.
std::size_t tableSize(std::size_t count) {
  // At most half the slots are ever taken, so probing always meets a free one and ends: 8 keys get
  // 16 slots, 9 get 32.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  return size;
}

std::size_t pointerSlot(const void* p, std::size_t mask) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// put and find of an open-addressing table of indices into `keys` (-1: free
// slot), so that a slot takes an int.
template <class T>
void putSlot(std::vector<int>& table, std::size_t mask, const std::vector<T*>& keys, int index) {
  for (std::size_t i = pointerSlot(keys[index], mask);; i = (i + 1) & mask) {
    if (table[i] < 0) {
      table[i] = index;
      return;
    }
    if (keys[table[i]] == keys[index]) return;  // the first index stays
  }
}

template <class T>
int findSlot(const std::vector<int>& table, std::size_t mask, const std::vector<T*>& keys,
             const T* key) {
  if (!key) return -1;
  for (std::size_t i = pointerSlot(key, mask);; i = (i + 1) & mask) {
    // Keys are never removed, so a free slot proves the key absent.
    if (table[i] < 0) return -1;
    if (keys[table[i]] == key) return table[i];
  }
}

}  // namespace

int FlatAdjacency::rankOf(const Vertex* v) const {
  return findSlot(rankTable_, rankMask_, vertex, v);
}

FlatAdjacency::FlatAdjacency(Solid& mesh) {
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) vertex.push_back(it.value());
  rankTable_.assign(tableSize(vertex.size()), -1);
  rankMask_ = rankTable_.size() - 1;
  for (size_t r = 0; r < vertex.size(); ++r)
    putSlot(rankTable_, rankMask_, vertex, static_cast<int>(r));
  auto rankOf = [&](const Vertex* v) { return findSlot(rankTable_, rankMask_, vertex, v); };

  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) edge.push_back(it.value());
  std::vector<int> edgeTable(tableSize(edge.size()), -1);
  const std::size_t edgeMask = edgeTable.size() - 1;
  for (size_t i = 0; i < edge.size(); ++i) {
    Edge* e = edge[i];
    putSlot(edgeTable, edgeMask, edge, static_cast<int>(i));
    HalfEdge* h = e->halfedge(0);
    // An edge without a first halfedge still gets entries, which keeps end1 and end2 in step with
    // edge.
    end1.push_back(h ? rankOf(h->source()) : -1);
    end2.push_back(h ? rankOf(h->target()) : -1);
  }

  const size_t n = vertex.size();
  edgeFirst.reserve(n + 1);
  faceFirst.reserve(n + 1);
  edgeOther.reserve(edge.size() * 2);
  edgeIndex.reserve(edge.size() * 2);
  faceAfter.reserve(edge.size() * 2);
  faceBefore.reserve(edge.size() * 2);
  for (Vertex* v : vertex) {
    edgeFirst.push_back(static_cast<int>(edgeOther.size()));
    for (VertexEdgeIterator it(v); !it.end(); ++it) {
      Edge* e = it.value();
      edgeOther.push_back(rankOf(e->other_vertex(v)));
      edgeIndex.push_back(findSlot(edgeTable, edgeMask, edge, static_cast<const Edge*>(e)));
    }
    faceFirst.push_back(static_cast<int>(faceAfter.size()));
    HalfEdge* first = v->most_clw_out_halfedge();
    HalfEdge* last = v->most_ccw_out_halfedge();
    // Goes counterclockwise over the faces at v, a face (v, a, b) giving a and b. It stops at the
    // last halfedge, or on coming back to the first; a vertex without halfedges gets an empty
    // range.
    for (HalfEdge* h = first; h;) {
      faceAfter.push_back(rankOf(h->target()));
      faceBefore.push_back(rankOf(h->next()->target()));
      if (h == last) break;
      h = h->ccw_rotate_about_source();
      if (h == first) break;
    }
  }
  // The closing entry gives the last vertex an end too: edge counts 3 and 2 make 0, 3, 5.
  edgeFirst.push_back(static_cast<int>(edgeOther.size()));
  faceFirst.push_back(static_cast<int>(faceAfter.size()));
}

}  // namespace Tessary
