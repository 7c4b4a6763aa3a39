#ifndef GYRANT_SPHEREMAP_OPTIMIZERFLAT_H
#define GYRANT_SPHEREMAP_OPTIMIZERFLAT_H

// The optimizers' flat copy of the mesh (private to source/spheremap): the
// connectivity in CSR, the trait pointers of every element, and each vertex's
// faces in VertexFaceIterator order.

#include <algorithm>
#include <utility>
#include <vector>

#include "spheremap/FlatAdjacency.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"

namespace Tessary {

struct Optimizer::Flat {
  explicit Flat(Solid& mesh) : adj(mesh) {
    for (Vertex* v : adj.vertex) vt.push_back(&trait<OPTIMIZERVertexTrait>(v));
    for (Edge* e : adj.edge) {
      et.push_back(&trait<OPTIMIZEREdgeTrait>(e));
      boundary.push_back(mesh.isBoundary(e) ? 1 : 0);
    }
    for (AVL::TreeIterator<Face> it(mesh.faces); !it.end(); ++it) {
      faces.push_back(it.value());
      ft.push_back(&trait<OPTIMIZERFaceTrait>(it.value()));
    }
    // Each vertex's faces, by index into `faces`, in the walk's order.
    for (size_t i = 0; i < faces.size(); ++i) byPointer.emplace_back(faces[i], static_cast<int>(i));
    std::sort(byPointer.begin(), byPointer.end());
    for (Vertex* v : adj.vertex) {
      faceFirst.push_back(static_cast<int>(faceOf.size()));
      HalfEdge* first = v->most_clw_out_halfedge();
      HalfEdge* last = v->most_ccw_out_halfedge();
      for (HalfEdge* h = first; h;) {
        faceOf.push_back(faceIndex(h->face()));
        if (h == last) break;
        h = h->ccw_rotate_about_source();
        if (h == first) break;
      }
    }
    faceFirst.push_back(static_cast<int>(faceOf.size()));
  }

  // Index of a face in `faces`, -1 for a face not in the mesh's tree.
  int faceIndex(const Face* face) const {
    auto it = std::lower_bound(byPointer.begin(), byPointer.end(), std::make_pair(face, -1));
    return it != byPointer.end() && it->first == face ? it->second : -1;
  }

  FlatAdjacency adj;
  std::vector<std::pair<const Face*, int>> byPointer;
  std::vector<OPTIMIZERVertexTrait*> vt;
  std::vector<OPTIMIZEREdgeTrait*> et;
  std::vector<char> boundary;
  std::vector<Face*> faces;
  std::vector<OPTIMIZERFaceTrait*> ft;
  // The faces at each vertex (VertexFaceIterator order), as indices into faces.
  std::vector<int> faceFirst, faceOf;
};

}  // namespace Tessary

#endif
