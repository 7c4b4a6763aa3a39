#ifndef GYRANT_VOLUME_VOLUME_H
#define GYRANT_VOLUME_VOLUME_H

#include <stdexcept>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// A voxel grid that cannot be laid over a mesh: no vertices or edges, a
// coordinate or a voxel step that is not a finite number, or more voxels than
// the machine's memory holds. `mesh` is the mesh the grid was for.
class GridError : public std::runtime_error {
 public:
  GridError(const std::string& message, const Solid* mesh_)
      : std::runtime_error(message), mesh(mesh_) {}
  const Solid* mesh;
};

// A closed triangle mesh turned into a voxel volume of signed distances,
// positive inside. Distances are measured within each z slice (in the x-y
// plane of the slice) to the crossings of axis-parallel scan lines with the
// mesh's cross-section; a slice the mesh does not meet holds -10 steps.
//
// Calling order: construct; SDalloc(grid); Signed_distance(SD, grid);
// SDrelease(); read SD and grid. findMaxSD and findVolume run the middle
// three steps themselves. The meshes belong to the caller.
class Volume {
 public:
  floatArray3D SD;
  Grid3D grid;
  Solid* mesh = nullptr;
  // Only widens the bounding box.
  Solid* mesh2 = nullptr;
  // Set by the triangle routines for the last triangle tested: it lies
  // parallel to the scan line / the scan line passes through it.
  bool in_plane = false;
  bool hit = false;
  bool two_meshes = false;
  double y_min = 0, y_max = 0, z_min = 0, x_min = 0, z_max = 0, x_max = 0;
  double mean_edge = 0;
  double ratio = 0;
  double outside_factor = 10.0;
  // Crossings of the current row or column and their in-plane flags; the
  // crossings of the current slice as (level_x, level_y) pairs. All grow as
  // needed: cortical meshes cross one scan line many times.
  std::vector<int> y_flag, x_flag;
  std::vector<double> x_cross, y_cross;
  std::vector<double> level_x, level_y;
  int grid_option = 0;
  int grid_factor = 0;
  // Whether the last findMaxSD found a voxel inside the mesh.
  bool found_inside = false;
  // Per z level of the grid, the faces whose z range covers the level; per
  // row (or column) of the current level, the faces whose y (or x) range
  // covers it. Entries are face indices into faceIds (ascending face id).
  std::vector<std::vector<int>> ribbons;
  std::vector<std::vector<int>> ribbons_loc;
  // Ids of the mesh's faces in ascending order, and their corners P, Q, R
  // (Q the target of the face's halfedge, R its source, P the target of its
  // next), taken by SDalloc.
  std::vector<int> faceIds;
  std::vector<Point> corners;

  Volume(Solid* mesh, double ratio);
  // The grid covers both meshes; the step and the distance come from `mesh`.
  Volume(Solid* mesh, Solid* mesh2, double ratio);
  // On a copy of `g`; the bounding box and mean_edge stay unset.
  Volume(Solid* mesh, double ratio, Grid3D& g);
  // Step (factor + 2) times the smallest extent.
  Volume(Solid* mesh, double ratio, int factor);
  ~Volume() = default;
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // Bounding box, mean edge and grid (prints "in set grid").
  void set_grid();

  void SDalloc(Grid3D& g);
  void set_ribbons(Grid3D& g);
  // axis 0: columns along x; any other axis: rows along y.
  void set_ribbons_loc(Grid3D& g, int level, int axis);
  // `g` must be the volume's own grid (the row lookup uses it).
  void Signed_distance(floatArray3D& vol, Grid3D& g);
  // Between Signed_distance and SDrelease: keeps the sign of every voxel of
  // `vol` and makes its magnitude the distance in 3-D to the nearest face,
  // exact within a voxel diagonal of the surface and, farther out, the
  // distance to the face nearest the closest voxel of that band. The in-slice
  // distance overstates it wherever the surface runs near the slice's plane
  // (at a sphere's poles a voxel near the surface is far from the slice's
  // small circle).
  void Signed_distance_3D(floatArray3D& vol, Grid3D& g);
  void SDrelease();

  // The voxel of largest signed distance (divided by the distance to the
  // centre of mass when weighted), voxels of index 0 left out. Where no voxel
  // of the grid lies inside the mesh the grid's step is halved (the grid
  // stays so refined) until one does; (0, 0, 0) when none does on a grid of
  // 256 voxels a side.
  Point findMaxSD(bool weighted);

  // ---- Scan-line crossings ----
  // Crossings of the line (., y, z) with the faces listed for its row: their
  // x and in-plane flags, in list order; returns their count.
  int compute_x_intersection_points(double y, double z, std::vector<double>& xs,
                                    std::vector<int>& flags);
  int compute_y_intersection_points(double x, double z, std::vector<double>& ys,
                                    std::vector<int>& flags);
  double x_triangle_point(Point P, Point Q, Point R, double y, double z);
  double y_triangle_point(Point P, Point Q, Point R, double x, double z);
  // H in triangle P1 P2 P3 by an exact (untoleranced) area comparison.
  bool equal_area(Point P1, Point P2, Point P3, Point H);

  // ---- Enclosed volume and median filter ----
  // Volume enclosed by the mesh, counting grid cubes (each axis its own
  // step) with a sub-cube estimate where the surface passes.
  double findVolume();
  double cube_vol(floatArray3D& vol, int i, int j, int k, double h);
  // Inside fraction of a square with corner values a, b, c, d in cyclic order.
  double square_area(double a, double b, double c, double d);
  bool positive_cube(floatArray3D& vol, int i, int j, int k);
  bool mixed_cube(floatArray3D& vol, int i, int j, int k);
  double median(int count, double* values);
  // 3x3x3 median; the outer faces of the volume become 0.
  void medianFilter(floatArray3D& vol);

 private:
  // Refuses (GridError) a grid without voxels or too large to hold, then
  // sizes SD to it.
  void startVolume();
  // findMaxSD on the present grid: whether a voxel lies inside, and the best.
  bool deepestVoxel(bool weighted, Point& best);
  // Inside fractions of the six faces of cube (i, j, k), in the order
  // x = i - 1, x = i, y = j - 1, y = j, z = k - 1, z = k.
  void faceFractions(floatArray3D& vol, int i, int j, int k, double* f);
  void takeCorners();
  // Per column (i, j) of grid g, index j * m + i, the heights at which the
  // vertical line through it crosses the mesh, ascending.
  std::vector<std::vector<double>> columnCrossings(Grid3D& g) const;
  // One crossing routine for both directions; `along` is 0 for lines along
  // x, 1 for lines along y.
  int scanLineCrossings(int along, double u, double z, std::vector<double>& out,
                        std::vector<int>& flags);
};

// Whether Volume(mesh, ratio), or Volume(mesh, mesh2, ratio), can fit a grid
// to the meshes, however they are turned: a voxel step (mean edge length of
// `mesh` / ratio) that is positive and finite, and no more voxels than memory
// can address. A mesh without edges has no step.
bool fittedGridUsable(const Solid& mesh, double ratio, const Solid* mesh2 = nullptr);

// findVolume's sub-cube estimate reads about 5.6 / N^2 of a ball's volume
// low when N voxels lie across it (23% at 4, 5% at 10, 0.9% at 25, 0.6% at
// 30; a ball, least surface for its volume, is the kindest shape); below 2 no
// node need fall inside and the volume reads 0. A grid with fewer than
// kFewestVoxelsAcross voxels across the mesh's smallest extent does not
// measure it; kVoxelsAcrossWithinOnePercent measure a ball within 1%.
constexpr double kFewestVoxelsAcross = 4.0;
constexpr double kVoxelsAcrossWithinOnePercent = 30.0;

// The voxel side Volume(mesh, ratio) lays (mean edge length / ratio, in
// single precision as the grid holds it) and the smallest extent of the
// mesh's axis-aligned bounding box.
struct FittedVoxels {
  double step = 0;
  double smallestExtent = 0;
  // Whether kFewestVoxelsAcross voxels fit across the smallest extent.
  bool measures() const { return step * kFewestVoxelsAcross <= smallestExtent; }
  // The least ratio, rounded up to three significant digits, that lays
  // `across` voxels across the smallest extent.
  double ratioLaying(double meanEdge, double across) const;
};
FittedVoxels fittedVoxels(const Solid& mesh, double ratio);

}  // namespace Tessary

#endif
