#ifndef GYRANT_MESHPROC_CURVATUREMATRIX_H
#define GYRANT_MESHPROC_CURVATUREMATRIX_H

// Conformal factor of a mesh that carries a spherical conformal map in its
// vertex attribute "conformal" (three numbers per vertex): each vertex's mean
// ratio of mesh edge length to map edge length. Also a least-squares estimate
// of a vertex's second fundamental form from the normals of its faces' corners
// (compute_II), whose inputs the caller provides: every vertex trait's
// frame_normal, axis_u and axis_v and every face trait's face_weight.

#include "mesh/Solid.h"
#include "meshproc/CurvatureTraits.h"

namespace Tessary {

class CurvatureMatrixFaceTrait : public Trait {
 public:
  // Second fundamental form [[e f][f g]] of the face in its own frame.
  double ii_e = 0.0;
  double ii_f = 0.0;
  double ii_g = 0.0;
  double face_weight = 0.0;
};

class CurvatureMatrix {
 public:
  explicit CurvatureMatrix(Solid* mesh);
  ~CurvatureMatrix();
  CurvatureMatrix(const CurvatureMatrix&) = delete;
  CurvatureMatrix& operator=(const CurvatureMatrix&) = delete;

  void compute_II(Vertex* v);
  // Writes "conformalfactor.m" in the working directory (nothing when it
  // cannot be created).
  void print();

  Solid* mesh;
};

}  // namespace Tessary

#endif
