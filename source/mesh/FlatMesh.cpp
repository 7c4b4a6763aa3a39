/*
 * Copies a pointer-linked mesh into flat arrays addressed by rank, an element's place in its
 * tree's walk. The constructor widens the requested parts to those they depend on, then lists and
 * indexes the vertices before anything else, because corners, edge ends and neighbour lists all
 * store vertex ranks found through that index. Neighbour lists are packed end to end, with an
 * offset array marking where each vertex's list starts. A rank or index that cannot be found is
 * -1.
 */
#include "mesh/FlatMesh.h"

#include <algorithm>
#include <cstdint>

#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

// Slots of a table of at least twice `count` entries, a power of two.
std::size_t tableSize(std::size_t count) {
  // The power of two lets a mask replace the modulo, and the half left free ends the probe for an
  // absent key. A count of 100 gives 256, as 128 is below 200.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  return size;
}

std::size_t pointerSlot(const void* p, std::size_t mask) {
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

// Edge pointers to their indices while the edges at each vertex are listed:
// an open-addressing table of indices into `edges` (-1: a free slot).
class EdgeSlots {
 public:
  explicit EdgeSlots(const std::vector<Edge*>& edges)
      : edges_(edges), table_(tableSize(edges.size()), -1), mask_(table_.size() - 1) {
    for (std::size_t i = 0; i < edges.size(); ++i) put(static_cast<int>(i));
  }
  int find(const Edge* e) const {
    if (!e) return -1;
    for (std::size_t i = pointerSlot(e, mask_);; i = (i + 1) & mask_) {
      if (table_[i] < 0) return -1;
      if (edges_[table_[i]] == e) return table_[i];
    }
  }

 private:
  void put(int index) {
    for (std::size_t i = pointerSlot(edges_[index], mask_);; i = (i + 1) & mask_) {
      if (table_[i] < 0) {
        table_[i] = index;
        return;
      }
      if (edges_[table_[i]] == edges_[index]) return;  // the first index stays
    }
  }

  // Held by reference: the vector must outlive the table and stay unchanged, since the slots hold
  // positions in it.
  const std::vector<Edge*>& edges_;
  std::vector<int> table_;
  std::size_t mask_;
};

}  // namespace

template <class T>
void FlatMesh::indexIds(IdRanks& index, const std::vector<T*>& byRank) {
  index = IdRanks();
  if (byRank.empty()) return;
  const long long low = byRank.front()->id, high = byRank.back()->id;
  const long long count = static_cast<long long>(byRank.size());
  // Needs ascending ids, as the first and last give the span. Ids spread too thinly for a direct
  // table are left to findId's binary search: ten ids may span 104, a table of 105 entries, while
  // a span of 105 is sparse.
  if (high - low > 4 * count + 64) {
    index.sparse = true;
    return;
  }
  index.base = static_cast<int>(low);
  index.dense.assign(static_cast<std::size_t>(high - low + 1), -1);
  // Filling from the back lets the lowest rank win among equal ids, which is where findElement
  // starts its forward scan.
  for (std::size_t r = byRank.size(); r-- > 0;)
    index.dense[static_cast<std::size_t>(byRank[r]->id - low)] = static_cast<int>(r);
}

template <class T>
int FlatMesh::findId(const IdRanks& index, const std::vector<T*>& byRank, int id) {
  if (!index.sparse) {
    const long long i = static_cast<long long>(id) - index.base;
    if (i < 0 || i >= static_cast<long long>(index.dense.size())) return -1;
    return index.dense[static_cast<std::size_t>(i)];
  }
  auto it = std::lower_bound(byRank.begin(), byRank.end(), id,
                             [](const T* e, int key) { return e->id < key; });
  return it != byRank.end() && (*it)->id == id ? static_cast<int>(it - byRank.begin()) : -1;
}

template <class T>
int FlatMesh::findElement(const IdRanks& index, const std::vector<T*>& byRank, const T* e) {
  if (!e) return -1;
  const int first = findId(index, byRank, e->id);
  if (first < 0) return -1;
  // Elements may share an id, so the run of equal ids is searched for the pointer itself; an
  // unlisted element with a listed id gives -1.
  for (std::size_t r = static_cast<std::size_t>(first); r < byRank.size() && byRank[r]->id == e->id;
       ++r)
    if (byRank[r] == e) return static_cast<int>(r);
  return -1;
}

int FlatMesh::rankOf(const Vertex* v) const { return findElement(vertexIds_, vertex, v); }
int FlatMesh::rankOfId(int id) const { return findId(vertexIds_, vertex, id); }
int FlatMesh::faceRankOf(const Face* f) const { return findElement(faceIds_, face, f); }
int FlatMesh::faceRankOfId(int id) const { return findId(faceIds_, face, id); }

FlatMesh::FlatMesh(Solid& mesh, unsigned parts) {
  // Edge indices at a vertex are looked up in `edge`, and face ranks through faceIds_, so those
  // must be built too.
  if (parts & kVertexEdges) parts |= kEdges;
  if (parts & kVertexFaceIndex) parts |= kFaces;
  parts_ = parts;

  vertex.reserve(static_cast<std::size_t>(mesh.numVertices()));
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) vertex.push_back(it.value());
  indexIds(vertexIds_, vertex);

  if (parts & kFaces) {
    face.reserve(static_cast<std::size_t>(mesh.numFaces()));
    corner.reserve(3 * face.capacity());
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      Face* f = it.value();
      face.push_back(f);
      HalfEdge* h = f->halfedge();
      // Three entries are pushed even when halfedges are missing, which keeps face f's corners at
      // 3 * f.
      for (int c = 0; c < 3; ++c, h = h ? h->next() : nullptr)
        corner.push_back(h ? rankOf(h->target()) : -1);
    }
    indexIds(faceIds_, face);
  }

  if (parts & kEdges) {
    edge.reserve(static_cast<std::size_t>(mesh.numEdges()));
    end1.reserve(edge.capacity());
    end2.reserve(edge.capacity());
    for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
      Edge* e = it.value();
      edge.push_back(e);
      HalfEdge* h = e->halfedge(0);
      end1.push_back(h ? rankOf(h->source()) : -1);
      end2.push_back(h ? rankOf(h->target()) : -1);
    }
  }

  const std::size_t n = vertex.size();
  if (parts & kVertexEdges) {
    const EdgeSlots slots(edge);
    // Vertex r's entries run from edgeFirst[r] up to, but not including, edgeFirst[r + 1]; the
    // entry pushed after the loop ends the last list. Degrees 3, 2 and 4 give 0, 3, 5, 9.
    edgeFirst.reserve(n + 1);
    edgeOther.reserve(edge.size() * 2);
    edgeIndex.reserve(edge.size() * 2);
    for (Vertex* v : vertex) {
      edgeFirst.push_back(static_cast<int>(edgeOther.size()));
      for (VertexEdgeIterator it(v); !it.end(); ++it) {
        Edge* e = it.value();
        edgeOther.push_back(rankOf(e->other_vertex(v)));
        edgeIndex.push_back(slots.find(e));
      }
    }
    edgeFirst.push_back(static_cast<int>(edgeOther.size()));
  }

  const bool corners = parts & kVertexFaces, faceRanks = parts & kVertexFaceIndex;
  if (corners || faceRanks) {
    const std::size_t slotsExpected = 3 * static_cast<std::size_t>(mesh.numFaces());
    faceFirst.reserve(n + 1);
    if (corners) {
      faceAfter.reserve(slotsExpected);
      faceBefore.reserve(slotsExpected);
    }
    if (faceRanks) faceIndex.reserve(slotsExpected);
    std::size_t slot = 0;
    for (Vertex* v : vertex) {
      faceFirst.push_back(static_cast<int>(slot));
      HalfEdge* first = v->most_clw_out_halfedge();
      HalfEdge* last = v->most_ccw_out_halfedge();
      // An open fan ends at `last` or at a null rotation; the test against `first` stops a closed
      // one that comes round.
      for (HalfEdge* h = first; h;) {
        if (corners) {
          // For a face (v, a, b), h runs from v to a, so a goes to faceAfter and b to faceBefore.
          faceAfter.push_back(rankOf(h->target()));
          faceBefore.push_back(rankOf(h->next()->target()));
        }
        if (faceRanks) faceIndex.push_back(faceRankOf(h->face()));
        ++slot;
        if (h == last) break;
        h = h->ccw_rotate_about_source();
        if (h == first) break;
      }
    }
    faceFirst.push_back(static_cast<int>(slot));
  }
}

}  // namespace Tessary
