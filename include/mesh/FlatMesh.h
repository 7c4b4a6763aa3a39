#ifndef GYRANT_MESH_FLATMESH_H
#define GYRANT_MESH_FLATMESH_H

// The one flat view of a mesh for loops that sweep it many times: elements
// by rank, ranks by pointer and by id, face corners, and the edges and faces
// at each vertex as rank lists in one array each (CSR). Built once from a
// Solid; valid while the mesh's connectivity and ids are not edited
// (positions and traits may change freely). Code that needs this view takes
// it from here and keeps no copy of its own.
//
// Ranks: vertices and faces are numbered 0, 1, ... in their tree's order,
// which is ascending id (of a repeated id, the tree's first walks first);
// edges in the edge tree's order (ascending (smaller end id, larger end id)).
//
// Orders guaranteed, so that every sum over this view runs in the order of
// the mesh walks it replaces:
//   - the edges at vertex r, slots edgeFirst[r] .. edgeFirst[r + 1] - 1, in
//     VertexEdgeIterator order;
//   - the faces at vertex r, slots faceFirst[r] .. faceFirst[r + 1] - 1, in
//     VertexFaceIterator order (from most_clw_out_halfedge counter-clockwise
//     to most_ccw_out_halfedge); slot k is the face of an outgoing halfedge h
//     of v, and runs v -> faceAfter[k] (h's target) -> faceBefore[k] (the
//     third corner);
//   - the corners of face f, corner[3 f] .. corner[3 f + 2], in the order the
//     face was created with (the order a .m file lists them): the target of
//     f->halfedge(), then the targets of the next two halfedges; i.e. Face's
//     c1, c2, c0.
//
// Missing pieces read -1: an edge without halfedge 0 has end ranks -1, a face
// without halfedge has corners -1, and an element of another mesh has rank -1.
//
// Parts beyond the vertices are built only when asked for (the views of
// large meshes are counted in megabytes); a part's arrays are empty
// otherwise. Building the edges at each vertex walks VertexEdgeIterator,
// which settles the fan ends of boundary vertices as it always does.
//
//   const FlatMesh flat(mesh, FlatMesh::kEdges | FlatMesh::kVertexEdges);
//   for (int r = 0; r < flat.size(); ++r)
//     for (int k = flat.edgeFirst[r]; k < flat.edgeFirst[r + 1]; ++k)
//       use(r, flat.edgeOther[k], flat.edgeIndex[k]);

#include <vector>

#include "mesh/Solid.h"

namespace Tessary {

class FlatMesh {
 public:
  enum Part : unsigned {
    kEdges = 1u,             // edge, end1, end2
    kVertexEdges = 2u,       // edgeFirst, edgeOther, edgeIndex (brings kEdges)
    kFaces = 4u,             // face, corner, faceRankOf, faceRankOfId
    kVertexFaces = 8u,       // faceFirst, faceAfter, faceBefore
    kVertexFaceIndex = 16u,  // faceFirst, faceIndex (brings kFaces)
    kConnectivity = kEdges | kVertexEdges | kVertexFaces,
    kAll = 31u,
  };

  explicit FlatMesh(Solid& mesh, unsigned parts = kAll);

  unsigned parts() const { return parts_; }
  int size() const { return static_cast<int>(vertex.size()); }
  int faceCount() const { return static_cast<int>(face.size()); }

  // Rank of a vertex of the mesh; -1 for null or any other vertex.
  int rankOf(const Vertex* v) const;
  // Rank of the first vertex with this id; -1 for none.
  int rankOfId(int id) const;
  // That vertex, or null.
  Vertex* vertexOfId(int id) const {
    const int r = rankOfId(id);
    return r < 0 ? nullptr : vertex[r];
  }
  // The same for faces (kFaces).
  int faceRankOf(const Face* f) const;
  int faceRankOfId(int id) const;
  Face* faceOfId(int id) const {
    const int r = faceRankOfId(id);
    return r < 0 ? nullptr : face[r];
  }

  // Vertices by rank.
  std::vector<Vertex*> vertex;

  // Edges in the edge tree's order; ranks of the source and target of each
  // edge's halfedge 0.
  std::vector<Edge*> edge;
  std::vector<int> end1, end2;

  // The edges at rank r: far end's rank (Edge::other_vertex) and the edge's
  // index in `edge`, slots edgeFirst[r] .. edgeFirst[r + 1] - 1.
  std::vector<int> edgeFirst;
  std::vector<int> edgeOther;
  std::vector<int> edgeIndex;

  // Faces by rank and their corners' ranks, three per face.
  std::vector<Face*> face;
  std::vector<int> corner;

  // The faces at rank r, slots faceFirst[r] .. faceFirst[r + 1] - 1: the
  // other two corners in walk order, and the face's rank.
  std::vector<int> faceFirst;
  std::vector<int> faceAfter;
  std::vector<int> faceBefore;
  std::vector<int> faceIndex;

 private:
  // Ids to ranks: a plain array over [lowest id, highest id] when that span
  // is at most about four times the count, else a binary search over the
  // ranks (both find the first rank of an id).
  struct IdRanks {
    int base = 0;
    std::vector<int> dense;
    bool sparse = false;
  };
  template <class T>
  static void indexIds(IdRanks& index, const std::vector<T*>& byRank);
  template <class T>
  static int findId(const IdRanks& index, const std::vector<T*>& byRank, int id);
  template <class T>
  static int findElement(const IdRanks& index, const std::vector<T*>& byRank, const T* e);

  unsigned parts_ = 0;
  IdRanks vertexIds_, faceIds_;
};

}  // namespace Tessary

#endif
