#include "mesh/MeshBuilder.h"

#include <algorithm>
#include <utility>

#include "core/Contract.h"

namespace Tessary {

namespace {

template <class T>
bool strictlyIncreasing(T* const* xs, size_t n) {
  for (size_t i = 1; i < n; ++i)
    if (!AVL::Order<T>::less(*xs[i - 1], *xs[i])) return false;
  return true;
}

// Puts elements, given in creation order, into a tree. An empty tree is
// built in one pass from the elements in key order when no two share a key;
// otherwise they are inserted one by one in creation order, exactly as
// createVertex or createFace would have placed them.
template <class T>
void insertAll(AVL::Tree<T>& tree, const ScratchArray<T*>& created) {
  if (tree.root == nullptr) {
    if (strictlyIncreasing(created.data(), created.size())) {
      tree.buildFromSorted(created.data(), created.size());
      return;
    }
    ScratchArray<T*> sorted;
    sorted.reserve(created.size());
    for (T* x : created) sorted.push_back(x);
    std::sort(sorted.begin(), sorted.end(),
              [](const T* p, const T* q) { return AVL::Order<T>::less(*p, *q); });
    if (strictlyIncreasing(sorted.data(), sorted.size())) {
      tree.buildFromSorted(sorted.data(), sorted.size());
      return;
    }
  }
  for (T* x : created) tree.insert(x);
}

}  // namespace

class MeshBuilder::Sink final : public Solid::ElementSink {
 public:
  explicit Sink(MeshBuilder& builder) : b_(builder) {}

  Edge* findEdge(Vertex* x, Vertex* y) override { return b_.findEdge(x, y); }

  void addEdge(Vertex* x, Vertex* y, Edge* e) override {
    ++b_.edgesMade_;
    Vertex* lo = x->id <= y->id ? x : y;
    Vertex* hi = (lo == x) ? y : x;
    const int slot = b_.slotOf(lo);
    if (!b_.listsUsable_ || slot < 0 || b_.slotOf(hi) < 0) {
      b_.mesh_.edges.insert(e);
      return;
    }
    b_.edgeEntries_.push_back({hi->id, b_.firstEdge_[slot], e});
    b_.entrySlot_.push_back(slot);
    b_.firstEdge_[slot] = static_cast<int>(b_.edgeEntries_.size()) - 1;
    ++b_.pendingEdges_;
  }

  void addFace(Face* f) override {
    if (b_.deferFaces_)
      b_.pendingFaces_.push_back(f);
    else
      b_.mesh_.faces.insert(f);
  }

 private:
  MeshBuilder& b_;
};

MeshBuilder::MeshBuilder(Solid& mesh)
    : mesh_(mesh),
      meshWasEmpty_(mesh.numVertices() == 0 && mesh.numEdges() == 0 && mesh.numFaces() == 0),
      meshHadVertices_(mesh.numVertices() > 0),
      deferVertices_(mesh.vertices.root == nullptr),
      deferFaces_(mesh.faces.root == nullptr) {}

MeshBuilder::~MeshBuilder() {
  try {
    finish();
  } catch (...) {
    // Out of memory while unwinding: what was not inserted is lost.
  }
}

// Vertices made here carry their slot + 1 in id2 until the reader numbers
// them; the check against made_ tells them from vertices already there.
int MeshBuilder::slotOf(const Vertex* v) const {
  const int slot = v->id2 - 1;
  if (slot < 0 || static_cast<size_t>(slot) >= made_.size() || made_[slot] != v) return -1;
  return slot;
}

void MeshBuilder::expect(size_t vertices, size_t faces) {
  made_.reserve(vertices);
  firstEdge_.reserve(vertices);
  byId_.reserve(vertices + 1);
  if (deferFaces_) pendingFaces_.reserve(faces);
  // A closed surface has one and a half edges per face.
  edgeEntries_.reserve(faces + faces / 2);
  entrySlot_.reserve(faces + faces / 2);
}

Vertex* MeshBuilder::vertex(int id, const Point& position) {
  GYRANT_CHECK(!finished_);
  if (meshHadVertices_ && mesh_.idVertex(id) && listsUsable_) {
    insertPendingEdges();
    listsUsable_ = false;
  }
  Vertex* v = new Vertex(id);
  v->point = position;
  v->id2 = static_cast<int>(made_.size()) + 1;
  made_.push_back(v);
  if (!deferVertices_) mesh_.vertices.insert(v);
  firstEdge_.push_back(-1);
  if (byId_.put(id, v) && listsUsable_) {
    insertPendingEdges();
    listsUsable_ = false;
  }
  return v;
}

Vertex* MeshBuilder::findVertex(int id) const {
  if (finished_) return mesh_.idVertex(id);
  if (Vertex* v = byId_.find(id)) return v;
  return meshHadVertices_ ? mesh_.idVertex(id) : nullptr;
}

Edge* MeshBuilder::findEdge(Vertex* x, Vertex* y) {
  if (finished_) return mesh_.idEdge(x->id, y->id);
  Vertex* lo = x->id <= y->id ? x : y;
  Vertex* hi = (lo == x) ? y : x;
  const int slot = listsUsable_ ? slotOf(lo) : -1;
  if (slot < 0 || slotOf(hi) < 0) return mesh_.idEdge(x->id, y->id);
  for (int i = firstEdge_[slot]; i >= 0; i = edgeEntries_[i].next) {
    if (edgeEntries_[i].larger == hi->id) return edgeEntries_[i].edge;
  }
  return nullptr;
}

Face* MeshBuilder::face(Vertex* a, Vertex* b, Vertex* c, int id) {
  GYRANT_CHECK(!finished_);
  Sink sink(*this);
  Face* f = mesh_.buildFace(a, b, c, id, &sink);
  ++facesMade_;
  return f;
}

bool MeshBuilder::builtClosedSurface() const {
  return finished_ && meshWasEmpty_ && static_cast<size_t>(mesh_.numFaces()) == facesMade_ &&
         static_cast<size_t>(mesh_.numEdges()) == edgesMade_ && 2 * edgesMade_ == 3 * facesMade_;
}

// Pending edges in key order: by smaller end (vertices in id order), then
// by larger end. The lists serve lookups while faces are made; here the
// entries, in the order they were made, are sorted by counting per smaller
// end (a walk of each list would jump through memory entry by entry), then
// each end's few entries by their larger end.
void MeshBuilder::insertPendingEdges() {
  if (pendingEdges_ == 0) return;
  const size_t n = made_.size();
  bool increasing = true;
  for (size_t i = 1; i < n && increasing; ++i) increasing = made_[i - 1]->id < made_[i]->id;
  // Keys are distinct by construction (no two vertices with lists share an
  // id, nor two entries of one end their larger end); the checks below only
  // confirm it, so that the sorted array can make the tree as it stands.
  bool distinct = true;
  // Slot -> its place in id order, when that is not the slot itself.
  ScratchArray<int> rank;
  if (!increasing) {
    ScratchArray<int> slots;
    slots.reserve(n);
    for (size_t i = 0; i < n; ++i) slots.push_back(static_cast<int>(i));
    std::sort(slots.begin(), slots.end(),
              [this](int p, int q) { return made_[p]->id < made_[q]->id; });
    rank.resize(n, 0);
    for (size_t r = 0; r < n; ++r) {
      rank[static_cast<size_t>(slots[r])] = static_cast<int>(r);
      distinct = distinct && (r == 0 || made_[slots[r - 1]]->id < made_[slots[r]]->id);
    }
  }
  const auto rankOf = [&rank, increasing](int slot) {
    return static_cast<size_t>(increasing ? slot : rank[static_cast<size_t>(slot)]);
  };

  // Only finish() or the end of the lists' use come here, so the lists are
  // not needed again (the sort below does without them): their memory goes
  // first, and the rest before the tree's nodes are made.
  pendingEdges_ = 0;
  if (finished_)
    firstEdge_.release();
  else
    std::fill(firstEdge_.begin(), firstEdge_.end(), -1);

  // start[r]: where the entries of rank r begin (int: entries are counted in
  // ints, as the lists' links are).
  const size_t m = edgeEntries_.size();
  ScratchArray<int> start;
  start.resize(n + 1, 0);
  for (size_t i = 0; i < m; ++i) ++start[rankOf(entrySlot_[i]) + 1];
  for (size_t r = 0; r < n; ++r) start[r + 1] += start[r];
  // The larger end of the edge placed at k goes into entry k's link, which
  // nothing reads any more, rather than into a table of its own.
  ScratchArray<Edge*> sorted;
  sorted.resize(m, nullptr);
  for (size_t i = 0; i < m; ++i) {
    const size_t at = static_cast<size_t>(start[rankOf(entrySlot_[i])]++);
    sorted[at] = edgeEntries_[i].edge;
    edgeEntries_[at].next = edgeEntries_[i].larger;
  }
  entrySlot_.release();
  // start[r] is now where rank r's entries end.
  for (size_t r = 0, begin = 0; r < n; begin = static_cast<size_t>(start[r++])) {
    const size_t end = static_cast<size_t>(start[r]);
    for (size_t i = begin + 1; i < end; ++i) {
      const int key = edgeEntries_[i].next;
      Edge* const e = sorted[i];
      size_t j = i;
      for (; j > begin && edgeEntries_[j - 1].next > key; --j) {
        edgeEntries_[j].next = edgeEntries_[j - 1].next;
        sorted[j] = sorted[j - 1];
      }
      distinct = distinct && !(j > begin && edgeEntries_[j - 1].next == key);
      edgeEntries_[j].next = key;
      sorted[j] = e;
    }
  }
  edgeEntries_.release();
  start.release();
  rank.release();
  if (distinct && mesh_.edges.root == nullptr)
    mesh_.edges.buildFromSorted(sorted.data(), sorted.size());
  else
    insertAll(mesh_.edges, sorted);
}

// The trees' nodes are the last large allocation of a read, so each table
// goes as soon as no tree still to be built needs it: the id table first,
// the edges' lists with the edges, the faces' list with the faces, the
// vertices' list last (the edges are ordered through it).
void MeshBuilder::finish() {
  if (finished_) return;
  finished_ = true;
  byId_ = IdMap<Vertex>();
  insertPendingEdges();
  firstEdge_.release();
  entrySlot_.release();
  if (deferFaces_) insertAll(mesh_.faces, pendingFaces_);
  pendingFaces_.release();
  if (deferVertices_) insertAll(mesh_.vertices, made_);
  made_.release();
  keepReleased_.end();
}

}  // namespace Tessary
