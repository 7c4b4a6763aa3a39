#ifndef GYRANT_VOLUME_ALIGNROIS_H
#define GYRANT_VOLUME_ALIGNROIS_H

// Rigid alignment, possibly with a mirror in x, of a set of meshes (one per
// anatomical region) to the labelled regions of a label volume. Each mesh
// becomes its centre of mass and each region the centroid of its boundary
// faces; both point sets are centred and aligned by correlating, over all
// rotations, spherical distance maps of their points' directions.
// align_point_sets also serves on its own for any two point sets.

#include <vector>

#include "core/DenseArrays.h"
#include "core/Matrix4x4.h"
#include "core/Point.h"
#include "harmonics/CrossCor.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

class alignROIs {
 public:
  // An object that serves align_point_sets on the caller's points only.
  alignROIs() = default;
  // Copies the label volume and its grid; keeps the caller's label list
  // (ids[0] = N, ids[r] = the label value of region r) and its array of N
  // meshes (mesh r - 1 belongs to region r), which must outlive the object.
  alignROIs(floatArray3D& labels, Grid3D& grid, int* ids, Solid* meshes);

  floatArray3D m_labels;
  Grid3D m_grid;
  int* m_ids = nullptr;
  Solid* m_meshes = nullptr;
  Matrix4x4 m_transform;
  // The centred mesh points and region points, one per region.
  std::vector<Point> m_template_pts;
  std::vector<Point> m_target_pts;
  int m_npoints = 0;
  bool m_flipped = false;
  // How well the turn found matches the directions of the regions, beside
  // no turn (CrossCor::Match), after align_point_sets.
  std::vector<CrossCor::Match> m_matches;
  bool m_allow_flip = true;
  // Kept for callers that hand in their own points; the object's point
  // arrays are owning containers either way.
  bool m_external_points = false;

  // compute_template_points, compute_target_points, then align_point_sets
  // on a rotation grid of 64 cells per angle: the result is m_transform,
  // which carries the meshes onto the regions, and m_flipped.
  void Process();

  // Template point r - 1: the centre of mass of mesh r - 1 minus the
  // area-weighted mean of all the centres. A mesh without area counts for
  // nothing and sits at the origin.
  void compute_template_points();
  // Target point r - 1: the mean of the centres of the faces between a voxel
  // of region r and a neighbour of another value (the volume's outermost
  // layer of voxels is never visited), minus the mean over every such face
  // of all regions. A region without boundary faces sits at the origin.
  void compute_target_points();

  // The Euler angles (alpha, beta, gamma) that best turn the template points
  // P onto the target points Q (N pairs) on a rotation grid of n >= 32 cells
  // per angle; writes m_transform = Rz(alpha) Ry(beta) Rz(gamma) F, F the
  // mirror in x when the mirrored solution was taken (only with
  // m_allow_flip). A point at the origin has no direction and adds nothing.
  Point align_point_sets(Point* P, Point* Q, int N, int n);
};

}  // namespace Tessary

#endif
