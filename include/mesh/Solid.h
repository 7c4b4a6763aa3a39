#ifndef GYRANT_MESH_SOLID_H
#define GYRANT_MESH_SOLID_H

#include <iosfwd>

#include "core/AVL.h"
#include "core/Vector4.h"
#include "mesh/Elements.h"
#include "mesh/MeshExceptions.h"
#include "mesh/Trait.h"

namespace Tessary {

// The half-edge triangle mesh. Vertices, edges and faces live in three
// height-balanced trees (vertices and faces by id, edges by their two vertex
// ids); halfedges are reached through faces and edges. The Solid owns every
// element and halfedge, and each element its trait string and chain.
//
// Walk the elements in key order with AVL::TreeIterator:
//
//   for (AVL::TreeIterator<Vertex> it(solid.vertices); !it.end(); ++it) use(it.value());
//
// Nothing may be inserted into or removed from a tree while it is walked.
class Solid {
 public:
  Solid() = default;
  virtual ~Solid();
  Solid(const Solid&) = delete;
  Solid& operator=(const Solid&) = delete;

  AVL::Tree<Edge> edges;
  AVL::Tree<Vertex> vertices;
  AVL::Tree<Face> faces;

  int numVertices() const { return vertices.count; }
  int numEdges() const { return edges.count; }
  int numFaces() const { return faces.count; }

  // ---- Lookups (null when absent) ----
  Vertex* idVertex(int id) const;
  Face* idFace(int id) const;
  // The edge joining the vertices with ids a and b, in either order.
  Edge* idEdge(int a, int b) const;
  Edge* vertexEdge(Vertex* a, Vertex* b) const;
  // The halfedge from a to b; null when no edge joins them, TopologyException
  // when one does but none of its halfedges runs from a to b.
  HalfEdge* idHalfedge(int a, int b) const;
  HalfEdge* vertexHalfedge(Vertex* a, Vertex* b) const;
  // The halfedge of f that ends at v, or null.
  HalfEdge* corner(Vertex* v, Face* f) const;

  // ---- Small accessors and tests ----
  int vertexId(Vertex* v) const { return v->id; }
  int faceId(Face* f) const { return f->id; }
  Face* halfedgeFace(HalfEdge* he) const { return he->face(); }
  Vertex* halfedgeVertex(HalfEdge* he) const { return he->target(); }
  // Ends and faces of an edge through its slot-0 (edgeFace2: slot-1)
  // halfedge; TopologyException when that slot is empty.
  Vertex* edgeVertex1(Edge* e) const;
  Vertex* edgeVertex2(Edge* e) const;
  Face* edgeFace1(Edge* e) const;
  Face* edgeFace2(Edge* e) const;
  bool isBoundary(Vertex* v) const { return v->boundary; }
  bool isBoundary(Edge* e) const { return e->boundary(); }
  bool isBoundary(HalfEdge* he) const { return he->twin() == nullptr; }

  // id2 := 1, 2, ... in increasing id order.
  void reset_id2s();

  // Ids for new elements: the largest id in use plus one, 1 in an empty mesh.
  // std::overflow_error when the largest id is INT_MAX.
  int nextVertexId() const;
  int nextFaceId() const;

  // ---- Navigation forwarders ----
  HalfEdge* vertexMostClwOutHalfEdge(Vertex* v) { return v->most_clw_out_halfedge(); }
  HalfEdge* vertexMostCcwOutHalfEdge(Vertex* v) { return v->most_ccw_out_halfedge(); }
  HalfEdge* vertexMostClwInHalfEdge(Vertex* v) { return v->most_clw_in_halfedge(); }
  HalfEdge* vertexMostCcwInHalfEdge(Vertex* v) { return v->most_ccw_in_halfedge(); }
  HalfEdge* vertexNextCcwOutHalfEdge(HalfEdge* he) { return he->ccw_rotate_about_source(); }
  HalfEdge* vertexNextClwInHalfEdge(HalfEdge* he) { return he->clw_rotate_about_target(); }
  // These two throw TopologyException when the halfedge has no twin.
  HalfEdge* vertexNextCcwInHalfEdge(HalfEdge* he);
  HalfEdge* vertexNextClwOutHalfEdge(HalfEdge* he);
  HalfEdge* faceMostCcwHalfEdge(Face* f) { return f->halfedge(); }
  HalfEdge* faceMostClwHalfEdge(Face* f) { return f->halfedge()->next(); }
  HalfEdge* faceNextCcwHalfEdge(HalfEdge* he) { return he->next(); }
  HalfEdge* faceNextClwHalfEdge(HalfEdge* he) { return he->prev(); }

  // ---- Building and tearing down ----
  // A vertex at the origin; a repeated id gives a second vertex.
  Vertex* createVertex(int id);
  // The triangle (v[0], v[1], v[2]) with halfedges v0->v1->v2->v0; the face's
  // halfedge ends at v[0]. TopologyException, with the mesh unchanged, when a
  // vertex id names no vertex or a side already has two halfedges.
  Face* createFace(int* v, int id);
  // The same with the corners given as vertices (none may be null).
  Face* createFace(Vertex* a, Vertex* b, Vertex* c, int id);
  // A face without halfedges.
  Face* createFace(int id);
  // The edge joining a and b, found or made.
  Edge* createEdge(int a, int b);

  void destroyVertex(Vertex* vertex);
  void destroyEdge(Edge* edge);
  void destroyHalfEdge(HalfEdge* he);
  void destroyFace(Face* face);

  // Removes the vertices that no face uses.
  void removeDanglingVertices();
  // Flags both ends of every edge with a single halfedge.
  void labelBoundaryEdges();

  // Copies this mesh into `target` (ids, positions, vertex and face strings,
  // boundary flags, id2); traits and edge/halfedge strings are not copied.
  void copy(Solid& target) const;
  // Appends `other` to this mesh with its ids unchanged (id2 not copied).
  void add(const Solid& other);

  // ---- Mesh files ----
  // Reads a mesh file, chosen by the last three characters of the path
  // ("ply", "off", "obj", else .m). Renumbering gives the k-th vertex and face
  // of a .m file the ids k + offset. Returns false, with a message on standard
  // error and the mesh unchanged, when the file cannot be read.
  bool read(const char* path, bool renumber = false, int vertexOffset = 0, int faceOffset = 0);
  // Reads .m text from a stream (no renumbering); false on a read error.
  bool read(std::istream& in);
  // Writes the vertices whose mask[id2 - 1] is above the threshold, and the
  // faces, edges and corners all of whose vertices pass. Renumbers id2 first;
  // FException when the file cannot be created or written.
  void write(const char* path, float* mask, float threshold);
  void write(const char* path);
  // Writes the whole mesh as .m text in the stream's number format.
  void write(std::ostream& out);

  // Readers of the other formats, chosen by read(path, ...). Until they are
  // written, source/mesh/SolidForeignReaders.cpp says the format is not
  // available and fails; the readers replace that file.
  bool readOFF(const char* path);
  bool readPLY_NM(const char* path);
  bool readOBJ(const char* path);

  // ---- Whole-mesh measures ----
  double surfaceArea() const;
  // Enclosed volume of a closed mesh, whichever way its faces turn.
  double volume() const;
  // Area-weighted mean of the face centroids; the plain mean when the area is
  // 0, (0, 0, 0) without faces.
  Point center_mass() const;
  // Component-wise bounds of the vertex positions; (0, 0, 0) without vertices.
  Point Min_corner() const;
  Point Max_corner() const;
  // Largest component of Max_corner - Min_corner; prints progress lines.
  double max_eucledian_extent() const;
  // 0 without edges.
  double average_edge_length() const;
  double edgeLength(Edge* e) const;
  // Scales every position about the origin so that the area becomes target;
  // returns the factor (a non-finite factor is returned but not applied).
  double resize_by_area(double target);
  // Turns the mesh (positions and "conformal" values) about the origin so
  // that its principal axes lie along the coordinate axes; prints the solver's
  // eigenvectors; returns the Euler angles (psi, theta, phi) used. A mesh
  // without faces is left alone and gives (0, 0, 0).
  Point align_main_axes();

  // ---- Normals ----
  // Face normals (FaceNormalTrait), then vertex normals (Vertex::normal).
  void UpdateNormals();
  void _FaceNormal(Solid* mesh);
  void _VertexNormal(Solid* mesh);
  // Rewrites the non-empty "normal" values from the vertex normals.
  void UpdateNormalTrait();

  // ---- Per-vertex attributes, colours and warps ----
  // Arrays are indexed by the position in increasing id order, except
  // warp_sphere_arcsin, which indexes by id2 - 1.
  void get_scalar_attribute(float* out, const char* key, double fallback) const;
  void get_vector_attribute(Point* out, const char* key, Point fallback) const;
  void set_scalar_attribute(const float* values, const char* key);
  void color_solid(double r, double g, double b);
  // Red-green-blue ramp over [lo, hi] (blue-green-red with swap); replaces
  // each vertex's whole trait string by its "rgb" item. values is reduced by
  // lo in place. A vertex whose value is not a number keeps its string.
  void color_solid(float* values, double lo, double hi, bool swap);
  // The same ramp over the range of the values.
  void color_solid(float* values, bool swap);
  // Colours the vertices from a BMP image at their "u_text", "v_text"
  // coordinates; vertices without both keep their colour. False, with nothing
  // coloured, when the image cannot be read.
  bool add_texture(const char* path);
  // Point::EulerRotate(a, b, c) of the positions (mode 2), of the "conformal"
  // values (mode 1) or of both (any other mode).
  void EulerRotate(double a, double b, double c, int mode);
  // p := p sqrt(1 - |d|^2) + d per vertex; a vertex whose |d| exceeds 1 stays.
  void warp_sphere_arcsin(const Point* d);

  // ---- Mesh locations ----
  // The point named by [type, a, b, c]: vertex a (type 1), fraction c along
  // the edge from a to b (type 2), edge-basis coordinates (b, c) in face a
  // (type 3); *nearest (when given) receives the id of the vertex nearest to
  // it. An invalid location ends the run with a message and status 1.
  Point apply_coords(Vector4 location, int* nearest) const;

 private:
  friend class MeshBuilder;

  // Where buildFace finds the edges of a new face and puts the new edges and
  // the face: the trees, or a reader's builder that inserts them later.
  class ElementSink {
   public:
    virtual Edge* findEdge(Vertex* a, Vertex* b) = 0;
    virtual void addEdge(Vertex* a, Vertex* b, Edge* e) = 0;
    virtual void addFace(Face* f) = 0;

   protected:
    ~ElementSink() = default;
  };

  Face* buildFace(Vertex* a, Vertex* b, Vertex* c, int id, ElementSink* sink);
  // labelBoundaryEdges, removeDanglingVertices and id2 numbering, as every
  // reader ends.
  void finishReading();
};

}  // namespace Tessary

#endif
