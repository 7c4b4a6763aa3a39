#ifndef GYRANT_REGISTRATION_FUNDFORM_H
#define GYRANT_REGISTRATION_FUNDFORM_H

// First fundamental form of a surface seen through its spherical map, at
// sample points located in the map's faces: at each sample a quadratic patch
// of the surface is fitted over the sphere's tangent plane, and its form
// I = (E, F, G) and the derivatives dI/ds, dI/dt are read at the sample.
//
// `surface` and `sphere` share vertex ids. Every sample vertex carries a
// vertexPlaneTrait naming a face of `sphere` and barycentric weights in it
// (FastSampling::Process or BrumeRoutines::find_spherical_uv fill it).

#include <memory>
#include <vector>

#include "core/Point.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"

namespace Tessary {

class FundForm {
 public:
  FundForm(Solid* surface, Solid* sphere, Solid* samples);

  Solid* surface;
  Solid* sphere;
  Solid* samples;
  // Per sample vertex, at id2 - 1: (E, F, G), its s and t derivatives.
  std::vector<Point> metric;
  std::vector<Point> metric_ds;
  std::vector<Point> metric_dt;
  // Neighbourhood scratch, one slot per sphere vertex.
  std::vector<Point> ring_surf;
  std::vector<Point> ring_sph;
  std::vector<double> ring_s;
  std::vector<double> ring_t;

  // Fills metric, metric_ds and metric_dt for every located sample vertex; a
  // sample without a located trait keeps zeros. A surface lacking a sphere
  // vertex id throws std::out_of_range.
  void Compute_I();
  // The form and its derivatives at sphere point q inside `face`, in the
  // tangent frame (e1, e2).
  void local_I_dI(Face* face, Point q, Point e1, Point e2, Point& I, Point& I_s, Point& I_t);

  // The surface's tangent vector along one direction, by curve fitting: the
  // plane through p (a point of the sphere mesh in `face`) with normal n is
  // followed across the sphere's edges three crossings along d and three
  // along -d; the surface points at the crossings (the surface interpolated
  // along each crossed edge), against the signed distance walked on the
  // sphere, are fitted with a quadratic, whose linear coefficient is
  // returned. When p lies on a corner of `face` that vertex's surface
  // position joins the fit at parameter 0. A crossing that cannot be found
  // ends the walk in its direction; fewer than three points to fit throw
  // std::domain_error.
  Point local_I(Face* face, Point p, Point d, Point n);

  // Tangent frame at a sphere point: towards growing longitude and q x e1;
  // (1, 0, 0), (0, 1, 0) on the z axis.
  static void tangentFrame(const Point& q, Point& e1, Point& e2);

 private:
  // The surface's flat view (vertices by id), built again at every Compute_I.
  void buildSurfaceTable();
  const Point& surfacePosition(const Vertex* sphereVertex) const;
  std::unique_ptr<FlatMesh> surfaceFlat_;
};

}  // namespace Tessary

#endif
