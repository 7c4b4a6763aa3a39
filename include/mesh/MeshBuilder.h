#ifndef GYRANT_MESH_MESHBUILDER_H
#define GYRANT_MESH_MESHBUILDER_H

#include "core/ScratchArray.h"
#include "mesh/IdMap.h"
#include "mesh/Solid.h"

namespace Tessary {

// Fills a mesh the way a reader does (vertices, then faces naming them), with
// the same result as createVertex/createFace but several times faster on
// large meshes:
// - vertices are found by id in a table, and the edges of a new face through
//   lists per vertex, rather than by searching the trees;
// - elements go into a tree that was empty when the builder was made only at
//   finish(), which builds the tree balanced from the sorted elements in one
//   pass instead of inserting them one by one.
// Until finish() the trees of the mesh are incomplete: look elements up
// through the builder, not the mesh. Vertex id2 values are scratch until the
// reader numbers them. The destructor finishes a builder that was not
// finished (after an exception, say), so the mesh always owns what was built.
class MeshBuilder {
 public:
  explicit MeshBuilder(Solid& mesh);
  ~MeshBuilder();
  MeshBuilder(const MeshBuilder&) = delete;
  MeshBuilder& operator=(const MeshBuilder&) = delete;

  // A hint that about this many vertices and faces are coming: the
  // builder's tables get their room at once instead of growing step by step
  // (each step a copy into fresh memory). Reading works the same without it.
  void expect(size_t vertices, size_t faces);

  // createVertex(id) at the given position.
  Vertex* vertex(int id, const Point& position);
  // The vertex with this id (made here or already in the mesh), or null.
  Vertex* findVertex(int id) const;
  // createFace with the corners a, b, c; TopologyException, with nothing
  // changed, as there.
  Face* face(Vertex* a, Vertex* b, Vertex* c, int id);
  // The edge joining a and b, or null.
  Edge* findEdge(Vertex* a, Vertex* b);

  // Puts every element made into the mesh's trees.
  void finish();

  // After finish(): the mesh was empty when the builder was made and every
  // edge now has two halfedges (a closed surface), so no vertex lies on a
  // boundary edge. Three halfedges per face made, none elsewhere: that is
  // exactly when twice the edges made equals three times the faces.
  bool builtClosedSurface() const;

 private:
  class Sink;

  struct EdgeEntry {
    int larger;  // id of the end with the larger id
    int next;    // next entry of the same smaller end, or -1
    Edge* edge;
  };

  int slotOf(const Vertex* v) const;
  void insertPendingEdges();

  // Tables released while the builder works leave their pages to the trees'
  // nodes.
  scratch::KeepReleased keepReleased_;
  Solid& mesh_;
  const bool meshWasEmpty_;
  const bool meshHadVertices_;
  const bool deferVertices_;
  const bool deferFaces_;
  bool finished_ = false;
  // Cleared when two vertices share an id: the lists would then tell apart
  // edges that the edge tree holds as one. Edges then go to the tree at once.
  bool listsUsable_ = true;
  IdMap<Vertex> byId_;
  // Vertices made here, in order; a vertex's slot is its index (kept in id2).
  ScratchArray<Vertex*> made_;
  ScratchArray<Face*> pendingFaces_;
  // Per slot, the first entry of the edges whose smaller end it is.
  ScratchArray<int> firstEdge_;
  ScratchArray<EdgeEntry> edgeEntries_;
  // Per entry, the slot of its smaller end (what orders the entries at the end).
  ScratchArray<int> entrySlot_;
  // Edges not yet in the tree (both ends made here).
  size_t pendingEdges_ = 0;
  size_t facesMade_ = 0;
  size_t edgesMade_ = 0;
};

}  // namespace Tessary

#endif
