#ifndef GYRANT_VOLUME_FIELDINVERSION_H
#define GYRANT_VOLUME_FIELDINVERSION_H

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// A displacement field (ux, uy, uz over one grid) describes the map
// F(y) = y - u(y), u sampled trilinearly at y; outside the field's grid u
// counts as 0. Moves mesh vertices through F or through its inverse, found
// point by point by a damped fixed-point iteration.
class FieldInversion {
 public:
  // Total iteration steps and summed final residuals of every inverse_point.
  int steps = 0;
  float error_sum = 0.0f;
  floatArray3D ux, uy, uz;
  // Grid of the tabulated inverse; its steps also set the tolerance.
  Grid3D out_grid;
  Grid3D field_grid;

  // Copies the three volumes and both grids. Throws std::invalid_argument
  // when a volume does not cover field_grid's m x n x p voxels.
  FieldInversion(floatArray3D& ux, floatArray3D& uy, floatArray3D& uz, Grid3D& field_grid,
                 Grid3D& out_grid);

  // The y with y - u(y) = x: the iteration stops once the residual is
  // within 1/256 of out_grid's smallest step (the unit a field image stores;
  // no finer than a few float steps of x), so that a constant field is
  // reproduced to half that unit. After 50 steps the last estimate, with two
  // messages.
  Point inverse_point(Point x);
  // Every vertex x (ascending id) to inverse_point(x).
  void deform_mesh(Solid* mesh);
  // Every vertex x to x - u(x); vertices outside the field's grid stay.
  void inverse_deform_mesh(Solid* mesh);
  // Displacement of the inverse map at out_grid's voxels, positions taken as
  // index times step (the grid's minima not added). The volumes must hold
  // out_grid's m x n x p voxels.
  void inverse_displacement(floatArray3D& vx, floatArray3D& vy, floatArray3D& vz);

 private:
  // u at q; false (u left unset) outside the field's grid.
  bool sample(const float* q, float* u) const;
};

}  // namespace Tessary

#endif
