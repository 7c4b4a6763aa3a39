#ifndef GYRANT_MESH_SOLID_H
#define GYRANT_MESH_SOLID_H

#include <iosfwd>

#include "core/AVL.h"
#include "core/Vector4.h"
#include "mesh/Elements.h"
#include "mesh/MeshExceptions.h"
#include "mesh/Trait.h"

namespace Tessary {

class NearestVertexIndex;
struct FilteredFaces;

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

  // ---- Editing (EdgeEdit.cpp, EdgeCollapse.cpp, HoleClosing.cpp) ----
  // New vertices and faces take the largest id in use plus 1, 2, ...; a new
  // vertex sits at the origin unless the add_point_ forms place it.
  // Replaces e by a vertex joined to the opposite corners of e's faces.
  Vertex* edgeSplit(Edge* e);
  Vertex* add_point_edge(Point& p, Edge* e);
  // Replaces f by three faces around a new vertex; e1..e3 are f's edges.
  Vertex* trianglesubdivision(Face* f, Edge* e1, Edge* e2, Edge* e3);
  Vertex* add_point_face(Point& p, Face* f);
  // Turns every face around; edge strings stay on their edges and corner
  // strings on their (vertex, face) corners, and the mesh stays navigable.
  void reverse_vertex_order();
  // True when collapsing he's edge keeps a valid surface (link condition).
  bool collapsable(HalfEdge* he);
  // Merges e's other end into `keep` (which does not move) and removes e's
  // faces. TopologyException, with nothing changed, when the merge would
  // give two edges one vertex pair.
  void collapseEdgeVertex(Edge* e, Vertex* keep);
  void collapseEdge(Edge* e);
  // Closes every boundary loop with a fan around a new centre vertex;
  // `fill` marks the new faces with the fill=( ) item.
  void close_boundaries(bool fill);
  // loop[0] = L, loop[1..L] the loop's vertex ids; the counters (0 = not yet
  // known) are the largest vertex and face ids handed out so far.
  void close_boundary(int* loop, int& largestVertexId, int& largestFaceId, bool fill);
  // Deletes every closed piece of two triangles sharing all three edges.
  void removeDegenerateComponents();
  // Deletes everything outside the largest edge-connected piece of faces.
  void keep_largest_connected_piece(bool unused = false);

  // ---- Regular sphere (RegularSphere.cpp) ----
  // Sample i = 2 bw j + k (ring j from the z = -1 side, column k); indices
  // 4 bw^2 and 4 bw^2 + 1 are the poles (0, 0, -1) and (0, 0, 1).
  static Point point_on_sphere(int i, int bw);
  // Corners (1-based sample numbers) of the faces of the open sphere into
  // arrays of 4 bw (2 bw - 1) ints; returns that count, 0 for bw < 2.
  static int sphere_faces(int bw, int* a, int* b, int* c);
  // Open sphere: vertex ids vertexOffset + 1 + i, face ids from faceOffset + 1.
  // Bandwidths below 2 are refused with a message, as by the two below.
  void generate_regular_sphere(int bw, int vertexOffset, int faceOffset);
  // Adds the pole vertices (at their ring means) and fans to an open sphere
  // built with the same offsets, and clears the rim rings' boundary flags.
  void close_std_shape(int bw, int vertexOffset, int faceOffset);
  // Moves the poles of a closed sphere (offset 0) to their rings' means.
  void reset_regular_poles(int bw);
  // Glyphs appended with ids following the element counts; colour
  // components all >= 0 set the glyph's rgb.
  void add_point_sphere(Point centre, double radius, double r, double g, double b);
  void add_arrow(Point direction, Point base, double width, double r, double g, double b);

  // ---- Projection and sphere segmentation (PointProjection.cpp, SphereSegmentation.cpp) ----
  // Where p falls on the mesh, searched in the fan of the vertex nearest to
  // p: [1, vertex], [2, smaller id, larger id, t] or [3, face, s, t]. With
  // `insert`, one new vertex is split into the mesh there (the location
  // still names the elements found before).
  Vector4 project_point(Point p, bool insert);
  // The same, with the nearest vertex taken from an index of this mesh; an
  // insert changes the mesh, so the index must be rebuilt before it is used
  // again.
  Vector4 project_point(Point p, bool insert, const NearestVertexIndex& index);
  // Labels each of the 4 bw^2 + 2 samples of a regular-sphere mesh (this
  // mesh, closed on the way) 1 inside, 0 outside the closed curve of n
  // points, by crossing parity along the meridians; `fill` widens the region
  // across unusually long edges.
  void segment_regular_by_curve(int bw, Point* curve, int n, float* labels, bool fill);

  // ---- Mesh files (source/mesh/io/: one file per format; ReaderChoice.cpp
  // picks the reader by the end of the path) ----
  // Reads a mesh file, chosen by the last three characters of the path
  // ("ply", "off", "obj", else .m). Renumbering gives the k-th vertex and face
  // of a .m file the ids k + offset. Returns false, with a message on standard
  // error, when the file cannot be read or is refused: another format, a
  // coordinate that is not finite, or a vertex or face line that cannot be
  // read whole (a cut file). The mesh then holds no more than part of the
  // file, sound but not to be used.
  bool read(const char* path, bool renumber = false, int vertexOffset = 0, int faceOffset = 0);
  // Reads .m text from a stream (no renumbering), refused as read(path)
  // refuses a file; false also on a read error. `source` names the stream in
  // messages.
  bool read(std::istream& in, const char* source = "(stream)");
  // Writes the vertices whose mask[id2 - 1] is above the threshold, and the
  // faces, edges and corners all of whose vertices pass. Renumbers id2 first;
  // FException when the file cannot be created or written.
  void write(const char* path, float* mask, float threshold);
  void write(const char* path);
  // Writes the whole mesh as .m text in the stream's number format.
  void write(std::ostream& out);

  // Readers of the other formats, chosen by read(path, ...) (io/OffFile.cpp,
  // io/PlyFile.cpp, io/ObjFile.cpp). The PLY and OBJ readers pass their faces
  // through label_non_manifold_faces; a malformed PLY header ends the run.
  bool readOFF(const char* path);
  bool readPLY_NM(const char* path);
  bool readOBJ(const char* path);

  // ---- BYU files, the unfiltered PLY reader, the filtered .m reader
  // (io/ByuFile.cpp, io/PlyFile.cpp, io/FilteredMFile.cpp) ----
  // BYU text (one part of triangles); `source` names the stream in messages.
  bool readBYU(std::istream& in, const char* source = "(stream)");
  // Face corners are written as positions in vertex order.
  void writeBYU(std::ostream& out);
  // PLY without the face filter: a face that would overfill an edge throws.
  bool readPLY(const char* path);
  // Dispatches .ply/.off/.obj like read(); reads other files as .m through
  // the face filter, or, with n >= 1 points, keeps only the faces near points[0].
  bool read_NM(const char* path, Point* points, int n);

  // ---- Non-manifold face filter (io/NonManifoldFilter.cpp; works on the arrays only) ----
  // positions[nV]; faces[nF] hold 1-based corner numbers, some of which the
  // filter swaps to turn a face round; keep[nF] receives the faces to build.
  // `dropped`, when given, receives the faces left out, by cause.
  static void label_non_manifold_faces(Point* positions, Point* faces, bool* keep, int nV, int nF,
                                       FilteredFaces* dropped = nullptr);
  // Keeps the faces of the vertex nearest to points[0] and those up to three
  // steps away from them across shared edges.
  static void label_non_manifold_faces_test(Point* positions, Point* faces, bool* keep, int nV,
                                            int nF, Point* points, int n);

  // ---- Whole-mesh measures ----
  double surfaceArea() const;
  // Enclosed volume of a closed mesh, whichever way its faces turn.
  double volume() const;
  // Area-weighted mean of the face centroids; the plain mean when the area is
  // 0, (0, 0, 0) without faces.
  Point center_mass() const;
  // Component-wise bounds of the vertex positions, coordinates that are not
  // numbers passed over; (0, 0, 0) without vertices.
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

  // ---- Nearest vertices and comparison (NearestVertex.cpp, MetricDistortion.cpp) ----
  // The vertex nearest to p, the lowest id on a tie; null without vertices.
  Vertex* closest_vert_to_point(Point p) const;
  // Greedy walk from vertex `start`, at most `steps` moves to a strictly
  // nearer neighbour (the last such in iterator order); null when no vertex
  // has id start.
  Vertex* closest_vert_to_point(Point p, int start, int steps);
  // match[id2 - 1] of each vertex of other := id of a vertex of this mesh
  // near it, by walks from the vertex with the same id, then correction
  // passes; prints "at fix iter %i, %i fixes\n" per pass. std::out_of_range,
  // with match untouched, when this mesh lacks one of other's vertex ids or
  // other's id2s are not 1..N, each once.
  void Hausdorff(Solid* other, int steps, int iterations, int* match);
  // Angle and length changes from this mesh to other (same ids and edges):
  // cornerAngles[3 f + i] and edgeLengths[i] by face and edge order,
  // vertexAngles and vertexLengths by id2 - 1 (means over the neighbours, 0
  // without any). std::out_of_range, nothing written, when other lacks a
  // vertex or edge of this mesh or this mesh's id2s are not 1..N, each once.
  // Two vertices at one point in either mesh give entries that are not
  // numbers (callers refuse faces of no area first: mesh/FacesOfNoArea.h).
  void MetricDistortion(Solid& other, float* cornerAngles, float* edgeLengths, float* vertexAngles,
                        float* vertexLengths);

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
  // reader ends. `closed`: the reader's builder made the whole mesh as a
  // closed surface (MeshBuilder::builtClosedSurface), so no edge has a
  // single halfedge and the boundary walk is skipped.
  void finishReading(bool closed = false);
};

}  // namespace Tessary

#endif
