#ifndef GYRANT_MESHPROC_DISCRETECURVATURE_H
#define GYRANT_MESHPROC_DISCRETECURVATURE_H

// Discrete differential quantities of a triangle mesh: mixed (Voronoi or
// obtuse) vertex areas, angle-deficit Gaussian curvature, cotangent mean
// curvature signed by the vertex normal, and principal curvatures. Results
// stay on the mesh in a CurvatureMatrixVertexTrait per vertex and a
// CurvatureMatrixHalfEdgeTrait (cotangent) per halfedge, for other code to read.
//
// The cotangents are computed once, at construction: the mesh must keep its
// shape while the object is used. Progress lines go to standard output.

#include "mesh/Solid.h"
#include "meshproc/CurvatureTraits.h"

namespace Tessary {

class DiscreteCurvature {
 public:
  // Attaches the traits, fills the cotangents and the areas.
  explicit DiscreteCurvature(Solid* mesh);

  void Compute_area();
  void Compute_Gaussian();
  // Recomputes the mesh's vertex normals first.
  void Compute_Mean();
  void Compute_Principal();

  Solid* mesh;
  // A vertex area not above this has no curvature (0, and counted as bad by the
  // mean curvature).
  double smallArea = 0.0;
  bool mean_done = false;
  bool gauss_done = false;
  bool principal_done = false;
  bool area_done = false;
};

}  // namespace Tessary

#endif
