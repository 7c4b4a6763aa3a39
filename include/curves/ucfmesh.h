#ifndef GYRANT_CURVES_UCFMESH_H
#define GYRANT_CURVES_UCFMESH_H

#include <cstdio>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// Whether smoothing may move the two end points of a contour. A type of its
// own so that a contour smoothing call cannot be mistaken for the medial
// curve's smoothing, which takes a flag of another meaning in that place.
enum class CurveEnds { Free, Fixed };

// A curve set: points in 3-D grouped into contours, contours into levels, as
// held in a UCF text file. The set is also a mesh, so that a curve read with
// read_ucf carries its points as vertices 1..N and every mesh operation that
// moves vertices moves the curve; reset_ucf_points / write_ucf bring the
// point arrays up to date again.
//
// Invariants kept by every operation that builds or changes a set:
// point_num[l], x_data[l], y_data[l], z_data[l] have contour_num[l] entries,
// x_data[l][c] (likewise y, z) holds point_num[l][c] floats, and
// total_points is the sum of all point_num entries. "File order" is level by
// level, contour by contour, point by point.
//
// Reader and writer failures print their message and end the run with
// status 1 (core/RunEnd.h). Other operations throw std::out_of_range for an
// index outside the set and std::domain_error for geometry they cannot use.
class ucfmesh : public Solid {
 public:
  int total_points = 0;
  // Bandwidth of the regular sphere made by read_ucf; 0 otherwise.
  int bw = 0;
  int levels = 0;
  float max_x = 0.0f, max_y = 0.0f, max_z = 0.0f;
  float min_x = 0.0f, min_y = 0.0f, min_z = 0.0f;
  std::vector<std::vector<int>> point_num;
  std::vector<int> contour_num;
  std::vector<std::vector<std::vector<float>>> x_data, y_data, z_data;
  // (low, high) pairs of the file header; empty when the set has none, which
  // the writer prints as zeros.
  std::vector<float> xrange, yrange, zrange;
  int width = 0;
  int height = 0;
  // One value per point in file order, total_points long. The reader makes
  // the set's own array (owns_attribute true); a caller may lend one by
  // setting attribute and has_attribute, and keeps it.
  bool has_attribute = false;
  bool owns_attribute = false;
  float* attribute = nullptr;

  ucfmesh() = default;
  ~ucfmesh() override = default;
  ucfmesh(const ucfmesh&) = delete;
  ucfmesh& operator=(const ucfmesh&) = delete;
  // Moves the curve data, so that builders can return sets by value. A set
  // whose mesh part holds elements cannot be moved: std::logic_error.
  ucfmesh(ucfmesh&& other);

  // ---- UCF file (UcfFile.cpp) ----
  // Fills the set from a UCF file, replacing what it held; with
  // `with_attribute` every point line carries a fourth number. Prints
  // "total_points = %i\n".
  void Read_contours(const char* path, bool with_attribute);
  // Read_contours with the attribute column exactly when the file has one:
  // when any point line carries a fourth number the set owns an attribute (0
  // for a line without one), otherwise it has none. For words that pass a
  // set on, so that its attributes reach the file they write.
  void readAsWritten(const char* path);
  // The integer / the two numbers after the first occurrence of `key`
  // anywhere in the file.
  int set_int(const char* path, const char* key);
  std::vector<float> set_2dbl(const char* path, const char* key);
  // Writes the levels and contours that hold points; prints its progress.
  void print(const char* path);
  // The attribute array as a raw float file; nothing without an attribute.
  void print_att(const char* path);
  // The set's own attribute array, replacing any other.
  void take_attribute(std::vector<float> values);

  // ---- Points and builders (UcfMeshBuilders.cpp) ----
  Point point(int level, int contour, int i) const;
  void set_point(int level, int contour, int i, const Point& p);
  // Every point in file order.
  std::vector<Point> all_points() const;

  // readAsWritten (an attribute stays with its point), then points 1..N
  // become vertices 1..N of a regular sphere of the smallest bandwidth 2^g
  // (g >= 2) with 4 bw^2 >= N; the other vertices sit at the mean point.
  void read_ucf(const char* path);
  // Point k := position of vertex k (k = 1..N, file order); a point whose
  // vertex is gone keeps its place.
  void reset_ucf_points();
  void write_ucf(const char* path);
  // A regular sphere mesh file of bandwidth bw as 2 bw levels of one 2 bw
  // point contour (vertices 1..(2 bw)^2). std::out_of_range when the mesh
  // lacks one of those vertices.
  void read_regular_mesh(const char* path, int bw);
  // Reads a UCF file of rings and builds an open tube mesh over them in the
  // set's own mesh part.
  void mesh_from_regular(const char* path, bool with_attribute);
  // Corner triples of the tube's faces; returns their count.
  int reg_faces(std::vector<int>& A, std::vector<int>& B, std::vector<int>& C) const;

  // One level holding one contour of the n points; header from the first and
  // last point.
  void initialize_curve(int n, const Point* pts);
  // L levels of one n-point contour each, rows[i][0..n-1].
  void initialize_curve(int n, int L, Point* const* rows);
  // One level holding one contour of n points evenly spaced from p0 to p1.
  void initialize_line(int n, Point p0, Point p1);
  // Appends a copy of an n-point contour to `level`, adding empty levels up to
  // it; the header is not changed.
  // When the set has an attribute, the contour's n `values` (zeros without
  // them) join it at the contour's place in file order.
  void add_contour(int level, int n, const float* xs, const float* ys, const float* zs,
                   const float* values = nullptr);
  // The attribute values of one contour (point_num of them), or nullptr when
  // the set has no attribute.
  const float* attributeOf(int level, int contour) const;
  // The first level that is not one contour of as many points as the first
  // contour of level 0, with its point count in `count`; -1 when every level
  // is such a ring (a set of rings of equal length).
  int firstUnevenLevel(int& count) const;
  // For the words that need rings of equal length: a set of other levels,
  // read from `path`, ends the run naming its first such level and both
  // counts (status 1).
  void requireEvenLevels(const char* path) const;
  // Copies every coordinate and total_points into dst, which must have this
  // set's levels, contours and point counts (std::out_of_range, dst
  // unchanged, otherwise).
  void copy_ucf(ucfmesh& dst) const;
  // Reverses every contour, its attribute values with its points.
  void reverse_order();
  // Bounding box from every point, ranges from the box, width and height the
  // level count: the header the builders give, for a set made otherwise.
  void set_header_from_points();

  // ---- Resampling, smoothing, level interpolation (ContourResampling.cpp) ----
  // Every contour to floor(n * factor) points (single precision product) at
  // uniform arc length, both ends kept. An attribute is resampled with the
  // points: each new point takes the value interpolated at its place along
  // the contour, as its coordinates are.
  void resample(float factor);
  // Every contour to the point count of the same contour of target; a level
  // or contour count that differs ends the run with status 1.
  void resample(const ucfmesh& target);
  // resample(factor), and the point of `companion` at the curve parameter of
  // each new interior point is appended to `out`.
  void resample(float factor, const ucfmesh& companion, std::vector<Point>& out);
  // `out` := an n-point open curve running round the closed contour from just
  // after its negative long-axis crossing, through the positive one, to the
  // negative one. std::domain_error when the axis does not cross the contour
  // on both sides of its centroid.
  void resample_level_by_long_axis(Point axis, int n, int level, int contour, ucfmesh& out) const;
  // D's curve := gradient of the bending energy of this set's curve
  // (contour 0 of level 0, at least 4 points).
  void smoothing_derivs(ucfmesh& D) const;
  // Smooths the curve by gradient descent on its bending energy; in each
  // iteration the point that moves most moves `step` mean segment lengths.
  void smoothing_iters(int iterations, double step, CurveEnds ends);
  // Smooths every contour by neighbour averaging: each of the `iterations`
  // steps moves every point p by (step / 4)(previous - 2 p + next), so that
  // at step 1 it becomes the mean of its two segments' midpoints; fixed ends
  // stay, a free end moves step / 2 of the way to its neighbour. For step in
  // (0, 1] no step lengthens a contour or adds to its total turning; points
  // of a circle sampled at angle t apart shrink towards its centre by the
  // factor 1 - step (1 - cos t) / 2 a step.
  void smooth_all_contours(int iterations, double step, CurveEnds ends);
  // Seconds a step of smooth_all_contours takes per point: a third of the
  // least measured, 0.9 ns on a contour of 40,000 points (0.96 ns on 4,000;
  // bench/estimates.cpp; core/TimeBudget.h).
  static constexpr double kSmoothingStepSecondsPerPoint = 3e-10;
  // `out` (empty) := the first contour of every level, with steps - 1
  // contours interpolated between consecutive levels, each smoothed by
  // `smoothing` steps of smooth_all_contours at step 1 with free ends; an
  // attribute is interpolated with the points.
  void interp_between_levels(ucfmesh& out, int steps, int smoothing);

  // ---- Measures and transforms (ContourMeasures.cpp) ----
  double curve_length(int level, int contour) const;
  // Centre of the contour as a closed wire of uniform density.
  Point centroid(int level, int contour) const;
  Point max_corner(int level, int contour) const;
  Point min_corner(int level, int contour) const;
  // Turns of the closed contour about `direction`: +1 counter-clockwise seen
  // from its tip.
  double winding_number(int level, int contour, Point direction) const;
  // p := p * scale + shift per axis, for every point.
  void transform_ucf(Point scale, Point shift);
  // Volume measures along the curve (contour 0 of level 0), sampled
  // trilinearly at its points; a point outside the grid samples the
  // out-of-grid value (volume/INIT_img3D.h). A NaN sample is skipped. A curve
  // with points whose volume does not hold every voxel of `grid` prints a
  // message and ends the run with status 1.
  // Largest sample; 0 for an empty curve.
  double find_vol_max(const floatArray3D& volume, const Grid3D& grid) const;
  // Sum over the n points of v_i (1 + a i / (n - 1))^power / (n - 1); 0 for a
  // curve of fewer than two points, which has no spacing to divide by.
  double line_integral(const floatArray3D& volume, const Grid3D& grid, double a,
                       double power) const;

 private:
  std::vector<float> ownedAttribute_;

  void readContours(const char* path, bool with_attribute, bool only_if_written);
  // Index in file order of the contour's first point.
  size_t contourOffset(int level, int contour) const;
  // The attribute as a vector of total_points values (empty without one).
  std::vector<float> attributeValues() const;
  void clearCurves();
  void checkContour(int level, int contour, const char* who) const;
  void replaceContour(int level, int contour, std::vector<float>&& xs, std::vector<float>&& ys,
                      std::vector<float>&& zs);
  void recountPoints();
};

// Byte offset just after the first occurrence of `key` in the file at or
// after `start`; *found 1, or 0 (result 0) without one. A file that cannot be
// opened ends the run with status 1.
long Findkey(const char* path, const char* key, long start, int* found, int verbose);
// The same on an open stream, which stays open; prints "beg = %li\n".
long Findkey(std::FILE* stream, const char* key, long start, int* found, int verbose);

}  // namespace Tessary

#endif
