#include "meshproc/PM.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "meshproc/Configure.h"
#include "meshproc/FaceGeometry.h"
#include "mesh/VertexIterators.h"

namespace Tessary {

namespace {

void printFlushed(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

std::vector<Edge*> edgesAround(Vertex* v) {
  std::vector<Edge*> around;
  for (VertexEdgeIterator it(v); !it.end(); ++it) around.push_back(it.value());
  return around;
}

}  // namespace

PM::PM() : m_theta(M_PI / 2.0) {}

PM::PM(Solid* mesh) : m_theta(M_PI / 2.0) {
  mesh->copy(*this);
  m_total_area = static_cast<float>(meshSurfaceArea(*this));
  const int faceCount = numFaces();
  m_initial_faces = m_ring_faces = faceCount;
  m_quadrics.assign(static_cast<std::size_t>(faceCount), Matrix4x4());
  m_angle_wt = 3e-5;

  printFlushed("about to start initializing");
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    attachTrait(it.value()->trait(),
                new vertexPlaneTrait(std::make_unique<vertexPlaneTrait::PlaneList>()));
  }
  printFlushed("I get thru init");

  int k = 0;
  for (AVL::TreeIterator<Face> it(faces); !it.end(); ++it, ++k) {
    Face* f = it.value();
    // Weight by relative area; a mesh of no area at all weighs nothing.
    float s = 0.0f;
    if (m_total_area > 0.0f) {
      s = static_cast<float>(triangleArea(f) * static_cast<double>(static_cast<float>(faceCount)) /
                             static_cast<double>(m_total_area));
    }
    Matrix4x4 q = generateFundamentalQuadric(computePlaneFunction(f));
    q *= s;
    m_quadrics[static_cast<std::size_t>(k)] = q;
    HalfEdge* h = f->halfedge();
    for (int corner = 0; corner < 3; ++corner, h = h->next()) {
      vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(h->target());
      t->m_planes->push_back(k);
      // Faces come in increasing k, so the set stays sorted.
      t->m_plane_set.push_back(k);
    }
    attachTrait(f->trait(), new SamplingSphereFaceTrait());
  }
  printFlushed("done with lists");

  for (AVL::TreeIterator<Edge> it(edges); !it.end(); ++it) {
    Edge* e = it.value();
    const Vector4 v = computeQem(e);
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
    if (vertexPlaneTrait* t = findTrait<vertexPlaneTrait>(v)) detachTrait(v->trait(), t);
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

void PM::_enter_heap(Edge* e) {
  if (m_edge_map.find(e)) return;
  enterHeap(e, computeQem(e));
}

void PM::enterHeap(Edge* e, const Vector4& qem) {
  if (m_edge_map.find(e)) return;
  if (QemTrait* t = findTrait<QemTrait>(e))
    t->set(qem);
  else
    attachTrait(e->trait(), new QemTrait(qem));
  if ((e->halfedge(0) != nullptr) != (e->halfedge(1) != nullptr)) printFlushed("KK");
  auto* node = new HeapEntry(static_cast<double>(qem[3]), e);
  m_heap.insert(node);
  m_edge_map.insert(e, node);
}

void PM::_exit_heap(Edge* e) {
  HeapEntry* node = m_edge_map.find(e);
  if (!node) return;
  m_edge_map.remove(e);
  m_heap.remove(node);
}

void PM::_check_heap() {
  for (AVL::TreeIterator<Pair<Edge*, HeapEntry>> it(m_edge_map.tree); !it.end(); ++it) {
    const Pair<Edge*, HeapEntry>* entry = it.value();
    std::printf("%d %d %g\n", entry->key->vertex(0), entry->value->index, entry->value->key);
  }
  std::printf("End of Heap\n");
}

// ---- Simplification and refinement ----

long PM::Simplify(long n) {
  if (m_heap.size == 0) {
    std::printf("End of Simplify");
    return 0;
  }
  long c = 0;
  while (numFaces() > 4) {
    if (c % 100 == 0) {
      std::printf("%i collapses so far\n", static_cast<int>(c));
      std::fflush(stdout);
    }
    Edge* e = m_heap.slots.GetAt(1)->element;
    HalfEdge* h = e->halfedge(0);
    Configure conf(this, h);
    const bool inverts = check_inversion(e);
    if (inverts || !conf.collaspable()) {
      _exit_heap(e);
    } else {
      const Vector4 qem = findTrait<QemTrait>(e)->m_qem;
      if (qem[3] == kPlanelistSentinel) {
        std::printf("planelist missing for edge (%i,%i)\n", e->vertex(0), e->vertex(1));
        _exit_heap(e);
      } else {
        UpdatePlaneList(e);
        for (Edge* x : edgesAround(conf.m_keep)) _exit_heap(x);
        for (Edge* x : edgesAround(conf.m_remove)) _exit_heap(x);

        conf.m_position = Point(qem[0], qem[1], qem[2]);
        auto* record = new EdgeCollapseRecord;
        conf.convert(record);
        m_records.Append(record);
        Vertex* kept = conf.m_keep;
        kept->point = conf.m_position;
        conf.edgeCollapse(h);

        for (Edge* x : edgesAround(kept)) _enter_heap(x);
        ++c;
        if (c >= n) break;
      }
    }
    if (m_heap.size == 0) break;
  }
  std::printf("total includes:%i\n", m_duplicate_planes);
  return 1;
}

long PM::Refine(long n) {
  if (m_records.size() == 0) {
    std::printf("End of Refine");
    std::fflush(stdout);
    return 0;
  }
  if (n <= 0) return 1;
  long done = 0;
  do {
    EdgeCollapseRecord* r = m_records.head->prev->element;
    m_last_split = *r;
    Vertex* kept = idVertex(static_cast<int>(r->kept_id));
    if (!kept) throw TopologyException("PM");
    std::fflush(stdout);
    for (Edge* x : edgesAround(kept)) _exit_heap(x);
    Configure conf(this);
    if (r->right_id != 0)
      conf.interiaVertexSplit(r);
    else
      conf.boundaryVertexSplit(r);
    Vertex* removed = idVertex(static_cast<int>(r->removed_id));
    for (Edge* x : edgesAround(kept)) _enter_heap(x);
    for (Edge* x : edgesAround(removed)) _enter_heap(x);
    m_records.remove(m_records.find(r));
    delete r;
    ++done;
  } while (done < n && m_records.size() > 0);
  return 1;
}

}  // namespace Tessary
