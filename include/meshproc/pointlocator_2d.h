#ifndef GYRANT_MESHPROC_POINTLOCATOR_2D_H
#define GYRANT_MESHPROC_POINTLOCATOR_2D_H

// Point location on a mesh that lies in (or is treated as) a plane, by a scan
// of the faces in id order: the face holding a point, the direction field
// "pd" interpolated there, and the vertices a straight segment makes where it
// crosses edges. Every vertex carries a pointlocator2dVertexTrait with its
// "pd" value, read once at construction, while the object lives.
//
// A face's first, second and third vertex are the targets of its halfedge,
// of that halfedge's next and of the next's next.

#include "mesh/Solid.h"

namespace Tessary {

class pointlocator2dVertexTrait : public Trait {
 public:
  // The vertex's "pd" value; (0, 0, 0) when it has fewer than three numbers.
  Point pd;
};

class pointlocator_2d {
 public:
  explicit pointlocator_2d(Solid* m);
  ~pointlocator_2d();
  pointlocator_2d(const pointlocator_2d&) = delete;
  pointlocator_2d& operator=(const pointlocator_2d&) = delete;

  // face := id of the first face holding p: inside it, or on one of its
  // edges or corners within a relative tolerance of 1e-9 of its barycentric
  // weights (projected along the face normal). Unchanged when no face holds p.
  void pointlocator(const double* p, int& face);
  // The corners' pd mixed by p's weights in x and y within the face holding
  // p. std::domain_error when no face holds p or that face has no extent in
  // x and y.
  Point pdsample(Point p);
  // The face's first edge (first to second vertex) against segment p-q, in
  // x and y: t and s with p + t (q - p) = V0 + s (V1 - V0). Returns 0 with
  // the crossing (x, y) and the edge's ids ia, ib when tmin < t <= 1 and
  // 0 <= s <= 1; else 1 (t and s set unless the lines are parallel).
  int cutedge(const double* p, const double* q, int face, double& t, double& s, double tmin,
              double& x, double& y, int& ia, int& ib);
  // Walks from the face of p to the face of q across the edges the segment
  // crosses, then puts a vertex on each crossed edge at its crossing (an end
  // within 0.001 of the crossing is used instead). Nothing happens when both
  // points lie in one face. std::domain_error, with the mesh unchanged, when
  // an end lies in no face or the segment leaves the mesh on its way.
  void addvertex(const double* p, const double* q);

  Solid* mesh;

 private:
  Face* locate(const Point& p) const;
};

}  // namespace Tessary

#endif
