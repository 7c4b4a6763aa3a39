#ifndef GYRANT_HARMONICS_FST_H
#define GYRANT_HARMONICS_FST_H

// Spherical-harmonic transform of signals, shapes and tangent fields on the
// regular sphere of bandwidth bw (4, 8, ..., 1024).
//
// The transform grid has 2bw rows of 2bw samples: sample s = 2bw j + k at
// colatitude pi(2j+1)/(4bw) from z = +1 and longitude pi k/bw, so row 0 lies
// next to z = +1. The regular sphere numbers its vertices from the z = -1
// side: vertex id v, e = v - 1 = 2bw r + c, sits at grid sample
// (2bw - 1 - r) 2bw + c. Every value taken from a mesh or a per-vertex vector
// array goes through that row reversal; an array handed to FST(double*, ...)
// is used as it is (a vertex-order array is then transformed mirrored in z).
//
// Coefficient sets: bw^2 complex f(l, m), real and imaginary parts in two
// arrays, entry (l, m) at tarnindex(m, l, bw), orthonormal harmonics with the
// Condon-Shortley phase (a constant c gives f(0, 0) = c sqrt(4 pi)).
//
// Use: construct; set keep_tables when an inverse follows; Process_FST;
// change coefficients (filters, rotations); invert (inverse_general into the
// caller's array, or a reconstruction into `sphere`); destroy. The inverse
// leaves the coefficients it reads unchanged, so repeated inverses agree and
// filters or measures after an inverse see the forward coefficients.
//
// Arrays a mode does not use stay empty. The object never frees the caller's
// sample array or vector field.

#include <memory>
#include <vector>

#include "core/Point.h"
#include "mesh/Trait.h"

namespace Tessary {

class Solid;
class Edge;

// Per-vertex working record of vf mode on the object's own sphere.
class FSTVertexTrait : public Trait {
 public:
  double radius = 0.0;  // distance from FST::center
  double conf = 0.0;    // conformal factor
  double phi = 0.0;     // azimuth about FST::center, [0, 2 pi)
};

class FST {
 public:
  // Scalar mode over the caller's 4bw^2 samples in grid order (used in
  // place: inverse_general writes the result back into them).
  FST(double* samples, int bw, bool keep);
  // Vector-field mode over the caller's tangent vectors, one per regular-sphere
  // vertex in vertex order (4bw^2 read; inverse transforms write them back).
  FST(Point* field, int bw, bool keep);
  // xyz and/or vf mode over the positions of the mesh's vertices 1..4bw^2,
  // copied onto the object's own open regular sphere. A mesh lacking one of
  // those ids is refused (message, status 1). keep_tables starts false.
  FST(Solid* mesh, int bw, bool vf, bool xyz);
  ~FST();
  FST(const FST&) = delete;
  FST& operator=(const FST&) = delete;

  // ---- Members (public: callers read and change them directly) ----
  std::unique_ptr<Solid> sphere;  // own regular sphere (mesh constructor only)
  int bw = 0;
  bool vf = false;
  bool xyz = false;
  bool vector_field = false;
  bool normalizers_ready = false;
  int n_coeffs = 0;   // bw^2
  int n_samples = 0;  // 4bw^2

  // Vector-spherical-harmonic tables: row l holds 2l + 1 values, m + l.
  std::vector<std::vector<double>> norm_a, norm_b, norm_c;

  // Coefficient sets (bw^2 each): first/second/third (scalar signal or x, y,
  // z; in vector-field mode the curl-free and divergence-free sets), radius
  // (vf), polar (vector field: phi component), conf (vf: conformal factor;
  // vector field: theta component).
  std::vector<double> re1, re2, re3, radius_re, polar_re, conf_re;
  std::vector<double> im1, im2, im3, radius_im, polar_im, conf_im;

  // Samples (4bw^2 each, grid order). samples1 is the caller's array in
  // scalar mode and the object's own x samples in xyz mode; null otherwise.
  double* samples1 = nullptr;
  std::vector<double> samples2, samples3;
  std::vector<double> radius_samples;  // vf: radius - mean_radius
  std::vector<double> polar_samples;   // vector field: v_phi / sin(theta)
  std::vector<double> conf_samples;    // vf: conformal factor; vector field: v_theta / sin(theta)

  Point center;  // vf: area-weighted centroid of the mesh

  // Work tables of the transform. The engine keeps its own Legendre tables and
  // work space per bandwidth, so legendre_table and workspace stay empty.
  std::vector<double> zero_imag, legendre_table, workspace;
  int cutoff = 0;  // order cutoff handed to the transform: bw

  // Inverse results (4bw^2 each, grid order), made by Inv_FST, freed by release_new.
  std::vector<double> inverse1, inverse2, inverse3;
  std::vector<double> radius_inv_re, radius_inv_im, conf_inv_re, conf_inv_im;

  // Corner ids of the grid triangles (alloc_std_faces).
  std::vector<int> face_a, face_b, face_c;
  int n_faces = 0;

  std::vector<double> invariants;  // s(0) .. s(bw - 1)

  bool keep_tables = false;  // keep the work tables after a forward transform
  double mean_radius = 0.0;  // vf
  double conf_max = 0.0;     // vf: extremes of the mean area ratio
  double conf_min = 0.0;
  Point* field = nullptr;  // vector field: the caller's vectors
  bool tables_built = false;
  bool transformed = false;

  // ---- Coefficients ----
  // Copies the coefficient sets the inverse reads: x, y, z (xyz mode), none
  // (vf mode alone), the polar sets (vector field) or the first set (scalar).
  void Copy_coeffs_from(FST& other);

  // ---- Sampling (vf and vector-field modes) ----
  void alloc_data();
  void euclid_to_polar();
  void find_center_mass();
  void euclid_to_polar2();
  void polar_to_euclid2();
  // Regular-sphere position of vertex index i (id i + 1).
  Point point_on_sphere(int i) const;
  void alloc_std_faces();
  void release_std_faces();
  // |(p - a) x (p - b)| for the ends a, b of the edge of `sphere`.
  double E_p_Area(Edge* e, Point p);

  // ---- Transforms ----
  void Process_FST();
  void Inv_FST();
  // Zeros degrees cutoff..bw-1 of the first set (and the second in
  // vector-field mode), inverts, and writes the result into samples1 (or the
  // caller's vector field).
  void inverse_general(int cutoff);
  void alloc_new();
  void release_new();
  void alloc_FST();
  void release_FST();

  // ---- Filters and measures ----
  // Degree l times exp(-l(l+1)s): first set, plus the second (vector field)
  // or the second and third (xyz).
  void convolve_gaussian2(double s);
  // Degree l times exp(-l/s), first set only. s = 0 keeps degree 0 alone.
  void convolve_gaussian(double s);
  // Zonal convolution of the first set with the kernel's first set.
  void convolve(FST& kernel);
  // Sum of squared coefficients of the first set (plus the second in
  // vector-field mode).
  double norm2();
  void compute_invariants();
  // "s(%i) = %g\n" for l = 1..bw-1.
  void print_invariants(char const* path);
  void print_spectrum(char const* realPath, char const* imagPath);
  // samples1 := exp(-theta_j / (2 sigma^2)) per row j, normalised to sum 1.
  void create_Gaussian(double sigma);

  // ---- Reconstructions (mesh constructor, xyz mode) ----
  void reconstruct_mesh(int cutoff);
  void reprint_mesh2(char const* path, int cutoff, bool write);
  void reprint_mesh(char const* path, int cutoff);
  // a := d f/d phi and b := sum of l f(l, m) Y_l^m of the first set, as
  // 4bw^2 floats in grid order.
  void gradient_field(float* a, float* b);

  // ---- Vector spherical harmonics ----
  void set_normalizers();
  void polar_to_VSH();
  void VSH_to_polar();

 private:
  // Built over a caller's sample array: no mode flag and no own sphere.
  bool scalarMode() const { return !xyz && !vf && !vector_field && !sphere; }
  void initCommon(int bw, bool keep);
  void buildTables();
  void releaseTables();
  // Zeros degrees from cutoff up in the given set (skipped when empty).
  void zeroDegrees(std::vector<double>& re, std::vector<double>& im, int cutoff) const;
  // Guide colours and positions of reconstruct_mesh, from the inverse results.
  void placeReconstruction();

  std::vector<double> ownSamples1_;  // xyz mode: storage behind samples1
};

}  // namespace Tessary

#endif
