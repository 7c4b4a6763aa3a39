/*
 * Walks a mesh's vertex, face and edge trees and gathers every inconsistency as a line of text.
 * Each tree is first tested on its own for heights, balance, key order and count, which yields its
 * elements as a list and a set. The links between faces, halfedges, edges and vertices are then
 * followed from each side, with the sets telling whether a pointer leads to an element of this
 * mesh. Halfedges are counted once through the faces and once through the edges, and the totals
 * must agree.
 */
#include "mesh/MeshCheck.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>

namespace Tessary {

namespace {

// Keeps the first limit_ messages but counts them all. With a limit of 3 and 5 problems, take()
// gives three lines and "... and 2 more problems"; with a limit of 0 that last line alone still
// makes the result non-empty.
class Problems {
 public:
  explicit Problems(int limit) : limit_(limit) {}

  // The format attribute counts the implicit this as argument 1, hence 2 and 3.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (++found_ > limit_) return;
    char line[256];
    va_list args;
    va_start(args, format);
    // A message longer than 255 characters is cut, not overrun.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    lines_.emplace_back(line);
  }

  std::vector<std::string> take() {
    if (found_ > limit_)
      lines_.push_back("... and " + std::to_string(found_ - limit_) + " more problems");
    // Empties the collector, so this has to be the last call on it.
    return std::move(lines_);
  }

 private:
  int limit_;
  long found_ = 0;
  std::vector<std::string> lines_;
};

// The elements of a tree in walk order, and the same as a set.
template <class T>
struct Walked {
  std::vector<const T*> order;
  std::unordered_set<const T*> set;
  bool count(const T* x) const { return set.count(x) != 0; }
};

// Height of a subtree; reports nodes whose stored height is wrong or whose
// subtrees differ in height by more than one.
template <class T>
int checkHeights(const AVL::Node<T>* n, const char* what, Problems& problems, int depth) {
  if (!n) return 0;
  // A balanced tree's depth grows with the logarithm of its size, so 200 levels mean damage, and
  // the recursion is cut before it exhausts the stack. The 0 returned can make the nodes above
  // report wrong heights too.
  if (depth > 200) {
    problems.add("%s tree is far too deep", what);
    return 0;
  }
  const int hl = checkHeights(n->left, what, problems, depth + 1);
  const int hr = checkHeights(n->right, what, problems, depth + 1);
  const int h = 1 + (hl > hr ? hl : hr);
  if (n->height != h) problems.add("%s tree: a node stores height %d, has %d", what, n->height, h);
  if (hl - hr > 1 || hr - hl > 1) problems.add("%s tree: a node is out of balance", what);
  return h;
}

template <class T, class KeyOf>
Walked<T> walkTree(const AVL::Tree<T>& tree, const char* what, KeyOf keyOf, Problems& problems) {
  Walked<T> walked;
  checkHeights(tree.root, what, problems, 0);
  // Without this flag a first key below the value-initialised previous, such as a negative id,
  // would be reported as out of order.
  bool first = true;
  decltype(keyOf(nullptr)) previous{};
  for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) {
    const T* x = it.value();
    walked.order.push_back(x);
    if (!walked.set.insert(x).second) problems.add("%s tree holds one element twice", what);
    const auto key = keyOf(x);
    // Only a falling key is reported; equal neighbours pass.
    if (!first && key < previous) problems.add("%s tree walk is out of key order", what);
    previous = key;
    first = false;
  }
  if (static_cast<long>(walked.order.size()) != tree.count)
    problems.add("%s tree count is %d but it holds %zu elements", what, tree.count,
                 walked.order.size());
  return walked;
}

}  // namespace

std::vector<std::string> meshProblems(const Solid& mesh, const MeshCheckOptions& options) {
  Problems problems(options.maxReported);

  const auto vertexSet = walkTree(
      mesh.vertices, "vertex", [](const Vertex* v) { return v ? v->id : 0; }, problems);
  const auto faceSet = walkTree(
      mesh.faces, "face", [](const Face* f) { return f ? f->id : 0; }, problems);
  const auto edgeSet = walkTree(
      mesh.edges, "edge", [](const Edge* e) { return e ? e->key() : std::pair<int, int>(); },
      problems);

  long halfedgesInFaces = 0;
  for (const Face* f : faceSet.order) {
    HalfEdge* h0 = f->halfedge();
    if (!h0) {
      problems.add("face %d has no halfedge", f->id);
      continue;
    }
    HalfEdge* ring[3] = {h0, h0->next(), h0->next() ? h0->next()->next() : nullptr};
    if (!ring[1] || !ring[2] || ring[2]->next() != h0) {
      problems.add("face %d: its halfedges do not form a ring of three", f->id);
      // A face skipped here adds nothing to halfedgesInFaces, so the comparison of totals further
      // down may report it a second time.
      continue;
    }
    for (HalfEdge* h : ring) {
      ++halfedgesInFaces;
      if (h->next()->prev() != h) problems.add("face %d: prev of next is not the halfedge", f->id);
      if (h->face() != f) problems.add("face %d: a halfedge of its ring names another face", f->id);
      if (!h->target() || !vertexSet.count(h->target())) {
        problems.add("face %d: a halfedge ends at a vertex not in the mesh", f->id);
        continue;
      }
      Edge* e = h->edge();
      if (!e || !edgeSet.count(e)) {
        problems.add("face %d: a halfedge lies on no edge of the mesh", f->id);
        continue;
      }
      if (e->halfedge(0) != h && e->halfedge(1) != h)
        problems.add("face %d: a halfedge is in neither slot of its edge", f->id);
      // A halfedge's start is the target of the one before it. For 7->3, lo is 3 and hi is 7, and
      // the edge must store them in that order.
      const Vertex* s = h->prev()->target();
      if (!s) continue;
      const int lo = s->id < h->target()->id ? s->id : h->target()->id;
      const int hi = s->id < h->target()->id ? h->target()->id : s->id;
      if (e->vertex(0) != lo || e->vertex(1) != hi)
        problems.add("face %d: halfedge %d->%d lies on edge (%d, %d)", f->id, s->id,
                     h->target()->id, e->vertex(0), e->vertex(1));
    }
  }

  long halfedgesInEdges = 0;
  for (const Edge* e : edgeSet.order) {
    HalfEdge* a = e->halfedge(0);
    HalfEdge* b = e->halfedge(1);
    if (!a) {
      problems.add("edge (%d, %d) has no halfedge in slot 0", e->vertex(0), e->vertex(1));
      // Slot 1 is still counted, so that an empty slot 0 does not also upset the totals.
      if (b) ++halfedgesInEdges;
      continue;
    }
    ++halfedgesInEdges;
    for (HalfEdge* h : {a, b}) {
      if (h && h->edge() != e)
        problems.add("edge (%d, %d): a halfedge in its slots names another edge", e->vertex(0),
                     e->vertex(1));
      if (h && !faceSet.count(h->face()))
        problems.add("edge (%d, %d): a halfedge belongs to no face of the mesh", e->vertex(0),
                     e->vertex(1));
    }
    // Tested one way only: a flagged vertex with no boundary edge is not reported.
    if (options.boundaryFlags && !b && a->target() && a->prev() && a->prev()->target() &&
        (!a->target()->boundary || !a->prev()->target()->boundary))
      problems.add("edge (%d, %d) is a boundary edge but an end is not flagged", e->vertex(0),
                   e->vertex(1));
    if (!b) continue;
    // Counted before the option is looked at, so the totals do not depend on consistentTwins.
    ++halfedgesInEdges;
    if (!a->prev() || !b->prev()) continue;
    if (!options.consistentTwins) continue;
    if (a->face() == b->face())
      problems.add("edge (%d, %d): both halfedges belong to face %d", e->vertex(0), e->vertex(1),
                   a->face() ? a->face()->id : 0);
    // If a runs 3->7, b must run 7->3: each one's target is the other's start. Slot 0 must hold
    // the 3->7 one, from the smaller id to the larger.
    if (a->target() != b->prev()->target() || b->target() != a->prev()->target())
      problems.add("edge (%d, %d): its two halfedges do not run opposite ways", e->vertex(0),
                   e->vertex(1));
    if (a->target() && a->prev()->target() && a->target()->id < a->prev()->target()->id)
      problems.add("edge (%d, %d): slot 0 runs from the larger id to the smaller", e->vertex(0),
                   e->vertex(1));
  }
  // Catches what the single checks miss, such as a slot holding a halfedge that names a face of
  // the mesh but is not in that face's ring.
  if (halfedgesInEdges != halfedgesInFaces)
    problems.add("edges hold %ld halfedges but faces have %ld", halfedgesInEdges, halfedgesInFaces);

  for (const Vertex* v : vertexSet.order) {
    HalfEdge* h = v->halfedge();
    // A vertex without a halfedge is accepted.
    if (!h) continue;
    if (h->target() != v) problems.add("vertex %d: its halfedge ends elsewhere", v->id);
    if (!faceSet.count(h->face()))
      problems.add("vertex %d: its halfedge belongs to no face of the mesh", v->id);
  }

  return problems.take();
}

bool meshIsSound(const Solid& mesh, std::string* report, const MeshCheckOptions& options) {
  const std::vector<std::string> found = meshProblems(mesh, options);
  if (report) {
    // Cleared first, so a sound mesh leaves the report empty whatever it held before.
    report->clear();
    for (const std::string& line : found) *report += line + "\n";
  }
  return found.empty();
}

}  // namespace Tessary
