#ifndef GYRANT_CURVES_MEDIALCURVE_H
#define GYRANT_CURVES_MEDIALCURVE_H

#include <memory>
#include <utility>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "core/Vector4.h"
#include "curves/FaceBoxTree.h"
#include "curves/ucfmesh.h"
#include "mesh/FlatMesh.h"
#include "mesh/Solid.h"
#include "volume/Grid3D.h"

namespace Tessary {

// The medial curve of an elongated, tube-like closed surface: one open
// polyline (contour 0 of level 0 of m_medial) running through the middle of
// the shape from one end cap to the other.
//
// Use: construct on the surface; set_orient_flag; initialize (signed-distance
// volume, its gradient, curvature traits on the surface, a first curve
// through the deepest voxel of every slice); optionally set ends or priors;
// compute_medial_curve; write m_medial. The surfaces belong to the caller;
// the object owns its curves, volumes and work arrays.
//
// Every mesh handed to the object has running indices id2 = 1..N in
// ascending id order (per-vertex arrays are indexed by id2 - 1).
class MedialCurve {
 public:
  Solid* m_surface = nullptr;
  // Not used by any operation; kept for callers that pass a second mesh.
  Solid* m_surface2 = nullptr;
  ucfmesh m_medial;
  // One derivative vector per curve point (same count as m_medial).
  ucfmesh m_derivs;
  // Length scale: sqrt(area) at construction, the long grid extent after
  // initialize; the ray length of project_end_points.
  float m_length = 0.0f;
  // Angular width w of the visibility weight.
  float m_delta_w = 25.0f;
  floatArray3D m_SD;
  floatArray3D m_dSDx, m_dSDy, m_dSDz;
  Grid3D m_grid;
  float m_max_step = 0.0f;
  double m_E_smooth = 0.0;
  double m_E_medial = 0.0;
  double m_E_total = 0.0;
  double m_delta = 0.25;
  double m_prior_wt = 0.0;
  int m_end_fid[2] = {0, 0};
  int m_max_bd_pts = 40;

  // Work arrays, one entry per curve point, each (where made) one entry per
  // surface vertex at the time of alloc. m_f and m_g are made by alloc; the
  // nine derivative families are made at their first use by medial_derivs,
  // since only that operation reads them and they are nine times the size.
  std::vector<std::vector<Point>> m_dq_dP, m_dq_dnext, m_dq_dprev;
  std::vector<std::vector<float>> m_f, m_g;
  std::vector<std::vector<Point>> m_df_dd, m_dg_dd, m_df_dT, m_dg_dT, m_df_dprev, m_dg_dprev;
  std::vector<Point> m_grad;
  std::vector<Point> m_P;

  Point m_prior0;
  Point m_prior1;
  bool m_orient_x = false;
  bool m_orient_y = false;
  bool m_orient_z = false;
  bool m_tri_flag = false;
  bool m_lim_res = false;
  bool m_best = false;
  bool m_sep = false;
  bool m_odd_iter = false;
  bool m_use_priors = false;
  bool m_adaptive_prior = false;
  bool m_normalize_thickness = false;
  bool m_normalize_thickness2 = false;
  bool m_optimize_phi = true;
  // The evolution leaves both curve ends where they are (no projection onto
  // the surface after an update or in the line search).
  bool m_hold_ends = false;

  MedialCurve(Solid* surface, Solid* surface2);
  ~MedialCurve() = default;
  MedialCurve(const MedialCurve&) = delete;
  MedialCurve& operator=(const MedialCurve&) = delete;

  // ---- Lifecycle and setters ----
  void alloc(int n);
  void release(int n);
  // The vertex count the work arrays were made for (0 when none are).
  int allocatedVertices() const { return allocVertices_; }
  void set_orient_flag(int flag);
  void set_ends(Point a, Point b);
  void set_end_projections(Vector4 a, Vector4 b);
  // Equal points: a message and status 1.
  void set_end_priors(Point a, Point b, double weight);

  // ---- Initial axis ----
  void initialize(int npoints, float ratio);
  // After initialize: replaces the curve by one of `npoints` points that
  // runs between the two ends of the longest path inside the shape and
  // keeps as deep inside as it can, smoothed and oriented as initialize
  // orients, its ends projected onto the surface. It depends on the shape
  // alone, not on how the shape lies in the grid. NoRoom when the grid holds
  // fewer than two voxels inside the surface, SplitInside when a twentieth
  // of those or more lie in pieces no path inside reaches from the deepest
  // one (beyond parts thinner than a voxel); the curve is then left as it
  // was. `cutOff` and `inside`, when given, get the voxels cut off that way
  // and all those inside.
  enum class AxisOutcome { Found, NoRoom, SplitInside };
  AxisOutcome deepest_axis(int npoints, long* cutOff = nullptr, long* inside = nullptr);
  void project_end_points(int n);

  // ---- Smoothing, energies, visibility ----
  void smoothing_derivs();
  void smoothing_derivs_poly();
  void smoothing_iters(int iters, float step, bool poly);
  void smoothing_energy();
  void medial_energy(ucfmesh& targets);
  double delta_weight(Point vp, Point cur_p, Point p_deriv);
  double delta_weight2(Point vp, Point cur_p, Point p_deriv);
  void update_curve_cg(ucfmesh* target);

  // ---- Queries and end handling ----
  Point Curve_point(float t);
  Point closest_on_curve(Point p, bool verbose, bool tangent);
  void closest_vert_to_ends(int* ids);
  void find_end_projections(Vector4& a, Vector4& b);
  void update_curve_evolution(ucfmesh* evols, int k);
  void add_anchor_pts(int* ids);

  // ---- Evolution ----
  // While held, the flat tables of the surface and the signs of m_SD's
  // voxel cells are taken once and shared by every call (as the evolution
  // does for its run; it holds them itself unless its caller does); neither
  // the surface, m_SD nor m_g may change meanwhile but through this object.
  void holdSurfaceTables(bool hold);
  void medial_derivs();
  void compute_medial_curve(float w, float sw, int iters);
  double compute_medial_points(ucfmesh& U, ucfmesh& M);
  Point triangle_integrate(Point* corners, double* weights, Point C, Point T, double& mass);
  double compute_total_energy(double cw, double sw);
  void update_curve(ucfmesh& U, int k, float a, float step, float sw, float sm, bool ends_held);
  void search_evols(Point** trajectories, int m, int n, float sw, float cw);
  void search_evols(ucfmesh* trajectories, int m, int n, float sw, float cw);
  void line_search(Point* dir, double sw, double cw, int steps);
  void find_adaptive_end_priors(double x);
  void fix_ends(int bw, int iters, int width, double sigma, float step, float smooth);

  // ---- Surface maps: GOF, thickness, ribbons, level loops, profiles ----
  // Per vertex of `mesh` (ascending id order): the curve parameter of the
  // nearest point of the polyline (GOF) and the distance to it (thickness);
  // ties go to the earlier sample or segment. With m_normalize_thickness or
  // m_normalize_thickness2 set, the thickness map is then normalised by the
  // tube's thickness profile (normalize_thickness), which resamples the curve
  // to 256 points and leaves the GOF map rescaled to [0, 1].
  void surf_function2(float* gof, float* thickness, Solid* mesh);
  // The same on m_surface; then prints "returning from surf function".
  void surf_function2(float* gof, float* thickness);
  // The earlier variant on m_surface: the GOF from the nearest sample and its
  // two segments; the thickness is the distance to the curve at that GOF.
  void surf_function(float* gof, float* thickness);
  // The normalisations selected by the two flags, of maps of m_surface.
  void normalize_thickness(float* gof, float* thickness);

  // A ribbon: the edges of m_surface whose map range reaches one level, each
  // as its two vertices in the edge's key order (smaller id first).
  using Ribbon = std::vector<std::pair<Vertex*, Vertex*>>;
  // The `levels` ribbons of a map of m_surface (one value per vertex, by
  // id2 - 1). Level j lies at (j + shift) / levels (shift 0 or 0.5); an
  // edge joins ribbons floor(levels lo - shift) .. ceil(levels hi - shift),
  // clamped. A vertex value with levels g - shift whole is first moved up
  // by 0.0001 in `map`. With reportOutside, an edge whose range lies wholly
  // past the last level or before the first prints "start = %i" or "end = %i".
  // m_surface's id2s must run 1..N (std::invalid_argument otherwise).
  std::vector<Ribbon> make_ribbons(float* map, int levels, double shift, bool reportOutside);
  // The closed loop where `map` crosses `level`, traced face by face from the
  // first edge of `ribbon` that spans the level, into the face of the
  // halfedge from its first vertex to its second; the walk stops, once
  // `loop` holds at least minPoints points, at a point within 1e-6 of the
  // first or on the first edge again (the closing point).
  // A ribbon with no spanning edge, a walk that meets the boundary, or one
  // that crosses more faces than the surface has, prints "level loop %i
  // skipped: ..." naming `index` and returns false (loop then undefined).
  bool trace_level_loop(const Ribbon& ribbon, int index, const float* map, double level,
                        int minPoints, std::vector<Point>& loop) const;
  // The longest of the closed loops where `map` crosses `level` through the
  // edges of `ribbon` (a level of a bent tube's map may also close round an
  // island beside the tube's cross-section), each traced as above from the
  // first of its edges in the ribbon; the first of equals. Prints as above
  // only when none closes.
  bool trace_longest_level_loop(const Ribbon& ribbon, int index, const float* map, double level,
                                int minPoints, std::vector<Point>& loop) const;
  // Profile of 2n levels j / (2n) of a GOF map of m_surface: the
  // perimeter-weighted mean distance from each level loop to the curve, or
  // (cross_area) the area between loop and curve; range[j] x/y the
  // least/largest distance. Level 0 is the loop the levels close in on from
  // above: the rim of the region where the rescaled map is 0 (within 1e-4);
  // a rim of one vertex measures that vertex's distance, and no area. A
  // skipped loop's profile value is 0 and its range is not written.
  // Resamples the curve to 2n points; rescales the map to [0, 1] and nudges
  // it (make_ribbons).
  void average_thickness(int n, float* gof, float* profile, Point* range, bool cross_area);
  // Replaces the curve by the perimeter-weighted centroids of the 2n level
  // loops at levels (i + 0.5) / (2n) of `map` (one value per vertex of
  // m_surface, rescaled and nudged in place), then projects its ends onto
  // the surface, smooths it (needs the volume of initialize) and respaces
  // it. A skipped loop's point is interpolated from the nearest traced ones.
  void curve_from_surface_map(int n, float* map);

  // ---- Decussation re-timing and sphere-grid reparameterisation ----
  // The crossing parameters (t on this curve, s on `other`) of the last pair
  // of segments whose lines pass closest within both segments (each widened
  // by 5 percent at both ends); 0.5 each when no pair qualifies. Prints every
  // hit.
  void find_decussation(const MedialCurve& other, double& t, double& s) const;
  // Re-times `count` GOF values piecewise linearly: [0, tau] onto [0, 0.5]
  // and [tau, 1] onto [0.5, 1]. A 0/0 quotient (tau at an end) counts as 0.
  static void retime_gof(float* gof, int count, double tau);
  // Re-times this surface's GOF map by the crossing with `other`.
  void reparam_gof_by_decussation(float* gof, MedialCurve* other);
  // GOF and thickness maps of both surfaces, each GOF map re-timed by its
  // curve's crossing parameter (found on the curves as they are at the call).
  void find_decussation_gof(float* gof, float* thickness, float* other_gof, float* other_thickness,
                            MedialCurve* other);
  // The surface resampled onto the regular sphere of bandwidth bw (no poles)
  // along the level loops of `gof` (one value per surface vertex, spanning
  // [0, 1]; nudged in place), with n angle-optimisation iterations, turned
  // about the grid's axis to the widest cross-section direction by sliding
  // each ring's vertices along its loop, so that every vertex stays on the
  // surface. A bandwidth
  // the transform does not take throws std::invalid_argument; a surface on
  // which no level loop closes throws std::domain_error.
  std::unique_ptr<Solid> reparameterize(int bw, float* gof, int n);

  // Point count of the curve (0 for an empty set).
  int curvePointCount() const;
  Point curvePoint(int i) const;
  void setCurvePoint(int i, const Point& p);

 private:
  // Reverses the curve so that it runs the way the orientation flags ask;
  // with none set, sets the flag of the axis its ends differ most along.
  void orient();
  int allocVertices_ = 0;

  // Flat copies of the surface for the hot loops. The evolution takes them
  // once for its whole run (the surface does not change meanwhile); other
  // callers take them afresh on every call.
  struct SurfaceTables {
    std::vector<Point> positions;  // by id2 - 1
    // The surface's flat view: faces by rank (ascending id) and their
    // corners' ranks (= id2 - 1), in the order of the faces' halfedges.
    std::unique_ptr<FlatMesh> flat;
    std::vector<double> faceAreas;     // per face, as the triangle integral takes it
    std::vector<double> faceTwelfths;  // faceAreas / 12
    std::vector<double> areas;         // mixed vertex areas (curvature traits)
    bool hasAreas = false;
    // Runs of kBlock consecutive vertices (and faces) with the bounding box
    // of their positions (of their corners): seven values a run, the box's
    // centre, half extents and half diagonal.
    std::vector<double> vertexBoxes, faceBoxes;
    // The same for groups of kGroup runs.
    std::vector<double> vertexGroupBoxes, faceGroupBoxes;
    Point lo, hi;      // bounding box of all positions
    FaceBoxTree tree;  // made on first use
    // Per voxel cell of m_SD (corners (i, j, k) to (i + 1, j + 1, k + 1),
    // indexed as the volume): 1 or -1 where every trilinear sample in the
    // cell is positive or negative whatever the rounding, else 0. Empty
    // when not taken.
    std::vector<signed char> cellSigns;
  };
  static constexpr int kBlock = 32, kGroup = 8;
  std::unique_ptr<SurfaceTables> heldTables_;
  std::vector<int> candidates_;
  // Per vertex, for the curve point whose weights were filled last: whether
  // its weight is not 0 and on which side of the point's normal plane it
  // lies (bits of MedialEvolution.cpp).
  std::vector<unsigned char> vertexCodes_;
  // Per row of m_g: set to ones by fillVisibilityRow while the tables were
  // held, and not written since.
  std::vector<char> onesRows_;

  void takeSurface(SurfaceTables& t, bool withAreas) const;
  void takeCellSigns(SurfaceTables& t) const;
  // Whether m_SD sampled at p is above 0 (a point outside the grid reads
  // 1e20), through the cell signs where they decide it.
  bool sampleAboveZero(const SurfaceTables& t, const Point& p) const;
  // The held tables when the evolution runs, else `local` filled afresh;
  // areas and the box tree are added when asked for.
  SurfaceTables& surfaceTables(SurfaceTables& local, bool withAreas, bool withTree);
  // Throws std::logic_error unless alloc made the work arrays for n points
  // on this surface.
  void checkWorkArrays(const SurfaceTables& t, int n) const;
  // Row k of m_f and m_g for interior point k: the visibility weight of
  // every vertex (delta_weight as a float, with angular weights below about
  // 2^-80 taken as 0; w2 = w^2, along = the float exp(-w^2)) and 1; and the
  // vertex codes of point k for weightedCentroid.
  void fillVisibilityRow(const SurfaceTables& t, int k, double w2, float along);
  // delta_weight(x, C, T) for a crossing of the normal plane; visibility
  // through the held cell signs when the tables are held.
  double crossingWeight(const Point& x, const Point& C, const Point& T);
  // surf_function2 of m_surface where the end caps of compute_total_energy
  // read it: exact for every vertex whose GOF may lie within 1e-6 of 0 or
  // 1, GOF 0.5 for the others (and thickness 0). Prints as surf_function2
  // does.
  void capMaps(const SurfaceTables& t, float* gof, float* thickness);
  // The direction chord of interior point k, or of the nearest earlier point
  // whose chord is not zero.
  Point directionChord(int k) const;
  // The weighted moment of the surface for interior point j (C its point,
  // T minus its direction chord) and, in W, its weight; reads row j of m_f
  // and the vertex codes, so fillVisibilityRow(j) runs just before.
  Point weightedCentroid(const SurfaceTables& t, int j, const Point& C, const Point& T, double& W);
  void ensureDerivativeArrays();
};

}  // namespace Tessary

#endif
