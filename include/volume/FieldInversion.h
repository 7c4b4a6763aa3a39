#ifndef GYRANT_VOLUME_FIELDINVERSION_H
#define GYRANT_VOLUME_FIELDINVERSION_H

#include <climits>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// A displacement field (ux, uy, uz over one grid) describes the map
// F(y) = y - u(y), u sampled trilinearly at y; outside the field's grid u
// counts as 0, so F leaves every point there where it is. Moves mesh
// vertices through F or through its inverse, found point by point by a
// damped fixed-point iteration.
class FieldInversion {
 public:
  // Total iteration steps and summed final residuals of every inverse_point.
  int steps = 0;
  float error_sum = 0.0f;
  // Points moved since construction that stayed where they were because
  // they lie outside the field's grid (a point on its faces lies on it);
  // points inverse_point could not place within its bound, and the largest
  // residual |x - F(y)| among them.
  long outside_points = 0;
  long unplaced_points = 0;
  double worst_residual = 0.0;
  floatArray3D ux, uy, uz;
  // Grid of the tabulated inverse; its steps also set the tolerance.
  Grid3D out_grid;
  Grid3D field_grid;

  // Copies the three volumes and both grids. Throws std::invalid_argument
  // when a volume does not cover field_grid's m x n x p voxels.
  FieldInversion(floatArray3D& ux, floatArray3D& uy, floatArray3D& uz, Grid3D& field_grid,
                 Grid3D& out_grid);

  // The y with y - u(y) = x. Each step samples u at the estimate y and
  // takes the residual r = x - y + u(y); the search returns y as soon as |r|
  // is within half of placeBound(x) (room for the rounding of a printed
  // coordinate), and otherwise moves y by r / 2. After 50 steps, the last
  // estimate, with two messages; it is counted in unplaced_points where |r|
  // exceeds placeBound(x) itself. An x outside the field's grid (where u
  // is 0, so y is x) counts in outside_points; an x on the grid placed
  // just across its edge is placed like any other.
  Point inverse_point(Point x);
  // The largest residual of a point inverse_point places: 1/512 of
  // out_grid's smallest step (half the unit a field image stores), or a few
  // float steps of x where those are coarser.
  double placeBound(const Point& x) const;
  // Every vertex x (ascending id) to inverse_point(x). Only vertices of id
  // up to `countedIds` count in outside_points and unplaced_points (a curve
  // set's mesh holds spare vertices beyond its points).
  void deform_mesh(Solid* mesh, long countedIds = LONG_MAX);
  // Every vertex x to x - u(x); vertices outside the field's grid stay,
  // counted in outside_points as above.
  void inverse_deform_mesh(Solid* mesh, long countedIds = LONG_MAX);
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
