#ifndef GYRANT_MESH_SOLIDDELEGATE_H
#define GYRANT_MESH_SOLIDDELEGATE_H

#include "mesh/Solid.h"

namespace Tessary {

// Creates and removes elements of a Solid on behalf of code that is not a
// member of it. Holds nothing; every operation names the mesh it works on.
//
// The forwarders call the Solid operation of the same name. The raw removals
// check less than the destroy operations: they keep the edge slots (slot 0
// filled while an edge has a halfedge) and, for faces, the corner vertices'
// halfedges right themselves, and flag the ends of an edge they leave with one
// halfedge as boundary vertices, so that the mesh stays navigable.
class SolidDelegate {
 public:
  Vertex* createVertex(Solid* s, int id) { return s->createVertex(id); }
  Face* createFace(Solid* s, int* v, int id) { return s->createFace(v, id); }
  void destroyVertex(Solid* s, Vertex* v) { s->destroyVertex(v); }
  void destroyEdge(Solid* s, Edge* e) { s->destroyEdge(e); }
  void destroyHalfEdge(Solid* s, HalfEdge* h) { s->destroyHalfEdge(h); }
  void destroyFace(Solid* s, Face* f) { s->destroyFace(f); }
  void collapseEdge(Solid* s, Edge* e) { s->collapseEdge(e); }
  Vertex* edgeSplit(Solid* s, Edge* e) { return s->edgeSplit(e); }
  bool collapsable(Solid* s, Edge* e) { return s->collapsable(e->halfedge(0)); }

  // Takes v out of the vertex tree; v is not freed and nothing that refers to
  // it changes. The caller owns v afterwards.
  void removeVertex(Solid* s, Vertex* v);
  // Frees e's end vertices that have no halfedge, then takes e out of the edge
  // tree; e (slots and string included) is left to the caller.
  void removeEdge(Solid* s, Edge* e);
  // Takes h out of its edge (the twin moves to slot 0) and frees it, and the
  // edge with it when h was its last halfedge. The neighbours' prev/next and
  // h's target's halfedge are the caller's to mend. TopologyException
  // "SolidDelegate", with nothing changed, when h is in no slot of its edge.
  void removeHalfedge(Solid* s, HalfEdge* h);
  // Frees f's halfedges, the edges they leave empty and the vertices those
  // leave without a face; each corner keeps another entering halfedge when it
  // has one. f leaves the face tree with a null halfedge; the caller owns it.
  void removeFace(Solid* s, Face* f);
  // The same through removeHalfedge, with corners re-pointed from their
  // EditVertexTrait lists; frees f (a null f is ignored). A corner whose list
  // offers nothing else is left without a halfedge (it stays in the mesh).
  // std::bad_cast, with nothing changed, when a corner whose halfedge lies in
  // f has no EditVertexTrait.
  void removeFace2(Solid* s, Face* f);
};

}  // namespace Tessary

#endif
