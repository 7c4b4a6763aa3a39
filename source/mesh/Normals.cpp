// Face and vertex normals.

#include <cmath>

#include "FormatText.h"
#include "core/FlatCross.h"
#include "mesh/FaceNormalTrait.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

FaceNormalTrait* findFaceNormalTrait(Face* f) {
  for (Trait* t = f->trait(); t; t = t->next)
    if (auto* found = dynamic_cast<FaceNormalTrait*>(t)) return found;
  return nullptr;
}

}  // namespace

void Solid::UpdateNormals() {
  _FaceNormal(this);
  _VertexNormal(this);
}

void Solid::_FaceNormal(Solid* mesh) {
  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    Face* f = it.value();
    FaceNormalTrait* t = findFaceNormalTrait(f);
    if (!t) {
      t = new FaceNormalTrait;
      attachTrait(f->trait(), t);
    }
    const HalfEdge* h = f->halfedge();
    const Point p0 = h->target()->point;
    const Point p1 = h->next()->target()->point;
    const Point p2 = h->next()->next()->target()->point;
    const Point n = (p1 - p0) ^ (p2 - p0);
    // A face of no area has no direction: it gets the zero vector, which
    // weighs nothing wherever face normals are summed.
    t->m_normal = crossIsFlat(p1 - p0, p2 - p0, n) ? Point(0, 0, 0) : n / n.norm();
  }
}

void Solid::_VertexNormal(Solid* mesh) {
  // Each run starts afresh, so that moved positions or normals set by a
  // reader do not leak into the result.
  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it)
    it.value()->normal = Point(0, 0, 0);

  for (AVL::TreeIterator<Face> it(mesh->faces); !it.end(); ++it) {
    HalfEdge* h[3];
    h[0] = it.value()->halfedge();
    h[1] = h[0]->next();
    h[2] = h[0]->prev();
    Point E[3];
    double len2[3];
    for (int k = 0; k < 3; ++k) {
      E[k] = h[k]->target()->point - h[k]->source()->point;
      len2[k] = E[k] * E[k];
    }
    const Point n = E[0] ^ E[1];
    // A face of no area lends its corners no direction.
    if (crossIsFlat(E[0], E[1], n)) continue;
    // A corner's share is weighted by the squared lengths of its two edges:
    // target(h0) joins E0 and E1, target(h1) E1 and E2, target(h2) E2 and E0.
    // The weights scale with the mesh, so every one that is not zero counts.
    for (int k = 0; k < 3; ++k) {
      const double weight = len2[k] * len2[(k + 1) % 3];
      if (weight > 0.0) h[k]->target()->normal += n / weight;
    }
  }

  for (AVL::TreeIterator<Vertex> it(mesh->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const double length = v->normal.norm();
    if (length > 0.0 && std::isfinite(length)) v->normal = v->normal / length;
  }
}

void Solid::UpdateNormalTrait() {
  for (AVL::TreeIterator<Vertex> it(vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    if (Trait::getTraitValue(v->string, "normal").empty()) continue;
    Trait::updateTraitString(v->string, "normal",
                             formatText("%g %g %g", v->normal.x, v->normal.y, v->normal.z));
  }
}

}  // namespace Tessary
