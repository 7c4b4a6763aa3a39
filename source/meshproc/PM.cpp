#include "meshproc/PM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mesh/VertexIterators.h"
#include "meshproc/Configure.h"

namespace Tessary {

namespace {

void printFlushed(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// The edges around v, into a list kept by the caller (a fresh list per
// collapse costs more than the walk).
std::vector<Edge*>& edgesAround(Vertex* v, std::vector<Edge*>& around) {
  around.clear();
  for (VertexEdgeIterator it(v); !it.end(); ++it) around.push_back(it.value());
  return around;
}

}  // namespace

// Keeps the face quotient cache live for one call, however it ends.
class PM::FaceCacheScope {
 public:
  explicit FaceCacheScope(PM& pm) : pm_(pm) { pm_.beginFaceCache(); }
  ~FaceCacheScope() { pm_.endFaceCache(); }
  FaceCacheScope(const FaceCacheScope&) = delete;
  FaceCacheScope& operator=(const FaceCacheScope&) = delete;

 private:
  PM& pm_;
};

PM::PM() : m_theta(M_PI / 2.0) {}

PM::PM(Solid* mesh) : m_theta(M_PI / 2.0) {
  mesh->copy(*this);
  initialize();
}

PM::PM(Solid* mesh, TakeOver) : m_theta(M_PI / 2.0) {
  if (!takeOver(*mesh)) mesh->copy(*this);
  initialize();
}

bool PM::takeOver(Solid& mesh) {
  if (numVertices() > 0 || numFaces() > 0 || numEdges() > 0) return false;
  // The copy rebuilds the mesh from its vertices and faces in id order; the
  // elements themselves are the same when every id is met once, every face
  // is a triangle ring and every edge carries a halfedge of a face.
  const Vertex* lastVertex = nullptr;
  for (AVL::TreeIterator<Vertex> it(mesh.vertices); !it.end(); ++it) {
    if (lastVertex && !(lastVertex->id < it.value()->id)) return false;
    lastVertex = it.value();
  }
  const Face* lastFace = nullptr;
  for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
    const Face* f = it.value();
    if (lastFace && !(lastFace->id < f->id)) return false;
    lastFace = f;
    const HalfEdge* h = f->halfedge();
    if (!h || !h->next() || !h->next()->next() || h->next()->next()->next() != h) return false;
    for (int i = 0; i < 3; ++i, h = h->next())
      if (h->face() != f || !h->edge() || !h->target()) return false;
  }
  for (AVL::TreeIterator<Edge> it(mesh.edges); !it.end(); ++it) {
    const Edge* e = it.value();
    if (!e->halfedge(0) || e->vertex(0) == e->vertex(1)) return false;
  }

  vertices = std::move(mesh.vertices);
  faces = std::move(mesh.faces);
  edges = std::move(mesh.edges);
  // What the copy does not carry over.
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    Trait::clear(v->trait());
    v->normal = Point();
    v->halfedge() = nullptr;
  }
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    Face* f = it.value();
    Trait::clear(f->trait());
    f->cross_degenerate = f->cross_inside = false;
    f->cross_s = f->cross_t = 0.0;
    HalfEdge* h = f->halfedge();
    for (int i = 0; i < 3; ++i, h = h->next()) {
      Trait::clear(h->trait());
      h->string.clear();
      // Each vertex ends with the halfedge entering it in the last face
      // around it, as the faces made one by one in id order leave it.
      h->target()->halfedge() = h;
    }
  }
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    Trait::clear(e->trait());
    e->string.clear();
    e->orderSlots();
  }
  labelBoundaryEdges();
  return true;
}

void PM::initialize() {
  m_total_area = static_cast<float>(surfaceArea());
  const int faceCount = numFaces();
  m_initial_faces = m_ring_faces = faceCount;
  m_quadrics.assign(static_cast<std::size_t>(faceCount), SymmetricQuadric());
  m_angle_wt = 3e-5;

  printFlushed("about to start initializing");
  // Each list is made as large as its vertex's faces at once, instead of
  // growing face by face (counted by id where ids are not too sparse).
  std::vector<unsigned> corners(static_cast<std::size_t>(numVertices()) * 2 + 1, 0u);
  auto slot = [&corners](const Vertex* v) {
    return v->id >= 0 && static_cast<std::size_t>(v->id) < corners.size()
               ? &corners[static_cast<std::size_t>(v->id)]
               : nullptr;
  };
  // Counts of the vertices whose ids are too large for the array.
  std::unordered_map<int, unsigned> sparseCorners;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    for (int corner = 0; corner < 3; ++corner, h = h->next()) {
      if (unsigned* n = slot(h->target()))
        ++*n;
      else
        ++sparseCorners[h->target()->id];
    }
  }
  // A vertex whose walk around it meets fewer faces than it has corners is
  // where fans meet.
  m_pinched.clear();
  auto notePinch = [&](const Vertex* v, const Fan& fan) {
    const unsigned* n = slot(v);
    if (fan.size() != (n ? *n : sparseCorners[v->id])) m_pinched.insert(v->id);
  };
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    auto* t = new PlaneListTrait();
    if (const unsigned* n = slot(it.value())) t->m_planes.reserve(*n);
    attachTrait(it.value()->trait(), t);
  }
  printFlushed("I get thru init");

  int k = 0;
  int largestFaceId = -1;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it, ++k) {
    Face* f = it.value();
    largestFaceId = std::max(largestFaceId, f->id);
    // Weight by relative area; a mesh of no area at all weighs nothing.
    float s = 0.0f;
    if (m_total_area > 0.0f) {
      s = static_cast<float>(f->area() * static_cast<double>(static_cast<float>(faceCount)) /
                             static_cast<double>(m_total_area));
    }
    Matrix4x4 q = generateFundamentalQuadric(computePlaneFunction(f));
    q *= s;
    m_quadrics[static_cast<std::size_t>(k)] = SymmetricQuadric(q);
    HalfEdge* h = f->halfedge();
    for (int corner = 0; corner < 3; ++corner, h = h->next())
      findTrait<PlaneListTrait>(h->target())->m_planes.push_back(k);
    // The visited flags of the face searches are attached by the searches
    // themselves, to the faces they reach.
  }
  printFlushed("done with lists");

  m_heap.reserve(numEdges());
  // The face caches at their full size at once (ids only come back once
  // made), rather than grown by half again past the largest id, with the
  // old and new arrays side by side, while the mesh is at its largest.
  if (largestFaceId >= 0 && largestFaceId / 4 <= faceCount + 1024) {
    const std::size_t n = static_cast<std::size_t>(largestFaceId) + 1;
    m_face_stamp.resize(n, 0u);
    m_face_before.resize(n);
    m_normal_stamp.resize(n, 0u);
    m_face_normal.resize(n);
  }
  // Edges come in key order, so consecutive edges share their smaller end,
  // which is the removed end of an edge with two halfedges: its fan is kept.
  Fan fanA, fanB;
  Vertex* fanAOf = nullptr;
  FaceCacheScope cache(*this);
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    HalfEdge* h = e->halfedge(0);
    Vertex* R = h->source();
    Vertex* K = h->target();
    const Fan* fanR;
    const Fan* fanK;
    if (fanAOf == R || fanAOf == K) {
      Vertex* other = fanAOf == R ? K : R;
      gatherFan(other, fanB);
      notePinch(other, fanB);
      fanR = fanAOf == R ? &fanA : &fanB;
      fanK = fanAOf == R ? &fanB : &fanA;
    } else {
      gatherFan(R, fanA);
      notePinch(R, fanA);
      fanAOf = R;
      gatherFan(K, fanB);
      notePinch(K, fanB);
      fanR = &fanA;
      fanK = &fanB;
    }
    const Vector4 v = qemWithFans(e, R, K, *fanR, *fanK);
    attachTrait(e->trait(), new QemTrait(v));
    enterHeap(e, v);
  }
  printFlushed("done computing quadratic matrices");
}

PM::~PM() {
  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    if (QemTrait* t = findTrait<QemTrait>(e)) detachTrait(e->trait(), t);
  }
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (PlaneListTrait* t = findTrait<PlaneListTrait>(v)) detachTrait(v->trait(), t);
  }
  if (m_records.head) {
    DListNode<EdgeCollapseRecord>* n = m_records.head;
    do {
      delete n->element;
      n->element = nullptr;
      n = n->next;
    } while (n != m_records.head);
  }
}

// ---- Cost heap ----

namespace {

bool inHeap(Edge* e) {
  const QemTrait* t = findTrait<QemTrait>(e);
  return t && t->m_node;
}

}  // namespace

void PM::_enter_heap(Edge* e) {
  if (inHeap(e)) return;
  enterHeap(e, computeQem(e));
}

void PM::enterHeap(Edge* e, const Vector4& qem) {
  QemTrait* t = findTrait<QemTrait>(e);
  if (t && t->m_node) return;
  if (t)
    t->set(qem);
  else
    attachTrait(e->trait(), t = new QemTrait(qem));
  if ((e->halfedge(0) != nullptr) != (e->halfedge(1) != nullptr)) printFlushed("KK");
  auto* node = new HeapEntry(static_cast<double>(qem[3]), e);
  m_heap.insert(node);
  t->m_node = node;
}

void PM::_exit_heap(Edge* e) {
  QemTrait* t = findTrait<QemTrait>(e);
  if (!t || !t->m_node) return;
  HeapEntry* node = t->m_node;
  t->m_node = nullptr;
  m_heap.remove(node);
}

void PM::_check_heap() {
  // By edge address, as an index of the heap would list them.
  std::vector<HeapEntry*> entries;
  for (int i = 1; i <= m_heap.size; ++i) entries.push_back(m_heap.slots.GetAt(i));
  std::sort(entries.begin(), entries.end(), [](const HeapEntry* a, const HeapEntry* b) {
    return AVL::addressKey(a->element) < AVL::addressKey(b->element);
  });
  for (const HeapEntry* node : entries)
    std::printf("%d %d %g\n", node->element->vertex(0), node->index, node->key);
  std::printf("End of Heap\n");
}

// ---- Simplification and refinement ----

long PM::Simplify(long n) {
  if (m_heap.size == 0) {
    std::printf("End of Simplify");
    return 0;
  }
  FaceCacheScope cache(*this);
  long c = 0;
  while (numFaces() > 4) {
    if (c % 100 == 0) {
      std::printf("%i collapses so far\n", static_cast<int>(c));
      std::fflush(stdout);
    }
    Edge* e = m_heap.slots.GetAt(1)->element;
    HalfEdge* h = e->halfedge(0);
    Configure conf(this, h);
    // An end where fans meet cannot be collapsed: its other fans would be
    // torn from it.
    const bool tears = pinched(conf.m_keep) || pinched(conf.m_remove);
    const bool inverts = !tears && check_inversion(e);
    if (tears || inverts || !conf.collaspable()) {
      _exit_heap(e);
    } else {
      const Vector4 qem = findTrait<QemTrait>(e)->m_qem;
      if (qem[3] == kPlanelistSentinel) {
        std::printf("planelist missing for edge (%i,%i)\n", e->vertex(0), e->vertex(1));
        _exit_heap(e);
      } else {
        UpdatePlaneList(e);
        for (Edge* x : edgesAround(conf.m_keep, m_edges_out)) _exit_heap(x);
        for (Edge* x : edgesAround(conf.m_remove, m_edges_out)) _exit_heap(x);

        conf.m_position = Point(qem[0], qem[1], qem[2]);
        auto* record = new EdgeCollapseRecord;
        conf.convert(record);
        m_records.Append(record);
        Vertex* kept = conf.m_keep;
        kept->point = conf.m_position;
        conf.edgeCollapse(h);
        forgetFacesAround(kept);

        enterHeapAround(kept);
        ++c;
        if (c >= n) break;
      }
    }
    if (m_heap.size == 0) break;
  }
  std::printf("total includes:%i\n", m_duplicate_planes);
  return 1;
}

long PM::simplifyEvenly(long n) {
  FaceCacheScope cache(*this);
  long done = 0;
  // (removed, kept) ids of each round's collapses, and the vertices their
  // neighbourhoods reach.
  std::vector<std::pair<int, int>> round;
  std::unordered_set<int> reached;
  auto collapse = [&](Edge* e, const Point& at) {
    HalfEdge* h = e->halfedge(0);
    Configure conf(this, h);
    UpdatePlaneList(e);
    for (Edge* x : edgesAround(conf.m_keep, m_edges_out)) _exit_heap(x);
    for (Edge* x : edgesAround(conf.m_remove, m_edges_out)) _exit_heap(x);
    conf.m_position = at;
    auto* record = new EdgeCollapseRecord;
    conf.convert(record);
    m_records.Append(record);
    Vertex* kept = conf.m_keep;
    kept->point = at;
    conf.edgeCollapse(h);
    forgetFacesAround(kept);
    enterHeapAround(kept);
  };
  while (done < n && numFaces() > 4) {
    round.clear();
    reached.clear();
    for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
      Edge* e = it.value();
      HalfEdge* h = e->halfedge(0);
      if (!h) continue;
      Vertex* R = h->source();
      Vertex* K = h->target();
      if (reached.count(R->id) > 0 || reached.count(K->id) > 0) continue;
      if (pinched(R) || pinched(K)) continue;
      Configure conf(this, h);
      if (!conf.collaspable() || invertsAt(e, (R->point + K->point) * 0.5)) continue;
      round.emplace_back(R->id, K->id);
      for (Vertex* end : {R, K}) {
        reached.insert(end->id);
        for (VertexVertexIterator v(end); !v.end(); ++v) reached.insert(v.value()->id);
      }
    }
    if (round.empty()) break;
    // The collapses of a round leave one another's neighbourhoods as they
    // were, so each stays as valid as it was found.
    const long offered = static_cast<long>(round.size());
    const long wanted = std::min(n - done, offered);
    for (long i = 0; i < offered && numFaces() > 4; ++i) {
      if ((i + 1) * wanted / offered == i * wanted / offered) continue;
      Edge* e = idEdge(round[static_cast<std::size_t>(i)].first,
                       round[static_cast<std::size_t>(i)].second);
      if (!e || !e->halfedge(0)) continue;
      Vertex* R = e->halfedge(0)->source();
      Vertex* K = e->halfedge(0)->target();
      collapse(e, (R->point + K->point) * 0.5);
      ++done;
    }
  }
  return done;
}

long PM::Refine(long n) {
  if (m_records.size() == 0) {
    std::printf("End of Refine");
    std::fflush(stdout);
    return 0;
  }
  if (n <= 0) return 1;
  FaceCacheScope cache(*this);
  long done = 0;
  do {
    EdgeCollapseRecord* r = m_records.head->prev->element;
    m_last_split = *r;
    Vertex* kept = idVertex(static_cast<int>(r->kept_id));
    if (!kept) throw TopologyException("PM");
    std::fflush(stdout);
    for (Edge* x : edgesAround(kept, m_edges_out)) _exit_heap(x);
    Configure conf(this);
    if (r->right_id != 0)
      conf.interiaVertexSplit(r);
    else
      conf.boundaryVertexSplit(r);
    Vertex* removed = idVertex(static_cast<int>(r->removed_id));
    forgetFacesAround(kept);
    forgetFacesAround(removed);
    enterHeapAround(kept);
    enterHeapAround(removed);
    m_records.remove(m_records.find(r));
    delete r;
    ++done;
  } while (done < n && m_records.size() > 0);
  return 1;
}

}  // namespace Tessary
