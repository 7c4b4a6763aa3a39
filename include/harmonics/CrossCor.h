#ifndef GYRANT_HARMONICS_CROSSCOR_H
#define GYRANT_HARMONICS_CROSSCOR_H

// Rotations of spherical-harmonic coefficients and rotational correlation of
// signals on the sphere over a grid of Euler angles.
//
// Euler angles (alpha, beta, gamma), radians, stand for the rotation
// R = Rz(alpha) Y(beta) Rz(gamma) that Point::EulerRotate applies to points
// (Y(b) maps (x, z) to (x cos b - z sin b, x sin b + z cos b)). Rotating a
// signal's coefficients by them carries its value at direction u to R u.
//
// Everything is built from one table per degree l: T_l(p, q) = d^l_{q,p}(pi/2),
// Wigner's small-d matrix at a right angle, held in extended precision for
// the degrees 0..min(bw - 1, 129). A rotation is E(a') T_l E(b') T_l E(g') per
// degree with the diagonal phases E(x) = diag(exp(-i m x)) and a' = alpha +
// pi/2, b' = beta + pi, g' = gamma + pi/2, so no matrix for beta itself is
// ever formed.
//
// Correlation grids have N cells per angle; cell (i, j, k) stands for
// alpha = 2 pi i / N - pi/2, beta = 2 pi j / N - pi, gamma = 2 pi k / N - pi/2,
// each raised by 2 pi when negative, a beta beyond pi folded to the same
// rotation (alpha + pi, 2 pi - beta, gamma + pi), and alpha, gamma brought
// back below 2 pi. Its value is Re <f, R g>: the match of the first signal
// with the second turned by the cell's rotation. When 4 divides N the cell
// (N/4, N/2, N/4) is the identity; searches start there and take a cell
// only when it is strictly greater, so it wins every tie. With beta_offset
// set, beta cell j stands for 2 pi j / N - pi + beta_offset instead (the
// identity is then off the grid); general_correlate, FindMax2 and
// PatchMatch_N follow it.
//
// Degrees beyond the table are never read: rotations that would reach them
// stop at the table's last degree and drop the degrees above it.

#include <memory>
#include <vector>

#include "core/DenseArrays.h"
#include "core/Point.h"
#include "core/Vector4.h"

namespace Tessary {

class FST;
class Solid;

class CrossCor {
 public:
  // Engine for correlations and rotations of FST objects of bandwidth bw on
  // a grid of max(n, 32) cells per angle. Prints "starting cross cor" and,
  // once the table stands, "dlmns computed".
  CrossCor(int bw, int n);
  // Aligns mesh2 with mesh1 inside the constructor and writes mesh2 turned
  // onto mesh1 to outname (writeTurnedSamples); the angles stay in alpha,
  // beta, gamma. Mode 0 full order, 1 first order (degrees 0 and 1 of the
  // radius), 2 the shape alignment of the coordinates (SHREC), 3 full order
  // near the identity, 4 first order near the identity; other modes act as
  // 0. Both meshes are resampled on the regular sphere of bandwidth bw. The
  // table holds the degrees below the cutoff only: the ones read.
  CrossCor(Solid* mesh1, Solid* mesh2, int bw, char const* outname, int mode, int cutoff);
  ~CrossCor();
  CrossCor(const CrossCor&) = delete;
  CrossCor& operator=(const CrossCor&) = delete;

  // ---- Members (public: callers set and read them) ----
  Solid* mesh1 = nullptr;  // reference mesh (borrowed)
  Solid* mesh2 = nullptr;  // moving mesh (borrowed)
  int bw = 0;
  int rotation_cap = 128;            // angle rotations touch degrees below min(bw, 128)
  int table_cap = 129;               // last degree the table may hold
  int cutoff = 0;                    // degree limit of the correlations
  std::vector<long double> dlmns;    // the table, degree blocks one after another
  std::vector<long double> d1_seed;  // degree-1 block, rows and columns -1, 0, 1
  char const* outname = nullptr;     // mesh written by rotations with output (borrowed)
  bool first_order = false;
  bool local = false;                    // searches keep to rotations near the identity
  double max_long = 1.5707963267948966;  // local bound on alpha + gamma (mod 2 pi)
  double max_beta = 0.9424777960769379;  // local bound on beta (0.3 pi)
  int grid_size = 32;
  // Shift of the beta axis of the correlation grids (radians). The patch
  // matches set pi / (4 bw): every ring colatitude pi (2j + 1) / (4 bw) of the
  // grid is then a beta of a grid whose side is a multiple of 2 bw, so that a
  // patch can be found at its own landmark.
  double beta_offset = 0.0;
  double id_fraction = 0.25;  // polar cap of correlate_radial_images
  double alpha = 0.0, beta = 0.0, gamma = 0.0;

  // How well a two-mesh alignment matched: per signal it correlated (the
  // distance from the centre and the conformal factor, or the coordinates
  // x, y and z together), the correlation of the first mesh's with the
  // second's turned by the angles found, and not turned at all. Each is the
  // correlation of the two signals about their means over the degrees the
  // search read (Re <f, g> over degrees 1 and up, over the norms there): 1
  // for signals alike, 0 for unrelated ones, below 0 for opposed ones, in any
  // unit. `step` is the most the turned correlation changes for a turn one
  // cell of the search's grid away (any of the three angles up or down): a
  // difference within it is finer than the search tells apart. Filled by
  // Correlate_rad_conf, Correlate_rad_conf2, SHREC and measureMatch.
  struct Match {
    const char* signal;
    double turned, unturned, step;
    // The turn found correlates worse than no turn, by more than a step.
    bool worse() const { return turned < unturned - step; }
  };
  std::vector<Match> matches;

  // ---- Wigner table ----
  // Last degree the table holds: min(bw - 1, table_cap), below the cutoff
  // after the mesh constructor; -1 when none.
  int tableTop() const { return top_; }
  // T_l(p, q); l within 0..tableTop(), |p|, |q| <= l.
  long double dlmn(int l, int p, int q) const {
    return dlmns[blockOffset(l) + (p + l) * (2 * l + 1) + (q + l)];
  }
  static long blockOffset(int l) { return static_cast<long>(l) * (2 * l - 1) * (2 * l + 1) / 3; }

  // Fills degrees 0..tableTop() by the recursion over degrees from d1_seed.
  void Compute_dlmns3();
  // Clebsch-Gordan ratios of the recursion (0 where the table says so).
  long double a(int l, int m, int n);
  long double b(int l, int m, int n);
  long double c(int l, int m, int n);
  long double d(int l, int m, int n);
  // Writes the table to "dlmn_test3.txt"; std::runtime_error when it cannot.
  void test();
  double Alpha(int i, int j, int k, int N);
  double Beta(int i, int j, int k, int N);
  double Gamma(int i, int j, int k, int N);

  // The same table from Wigner's closed-form sum, for cross-checking.
  // Cancellation between its terms limits them to low degrees (about 20).
  void Compute_dlmns();
  void Compute_dlmns2();
  // The last term of the closed-form sum of T_l(m, n), as one scaled product.
  long double fact_sum2(int l, int m, int n);

  // ---- Rotations (the FST must have the engine's bandwidth) ----
  // First set, degrees below min(bw, 128), then inverse_general into the
  // FST's sample array at that cutoff. Needs keep_tables.
  void general_rotate(FST* f, double alpha, double beta, double gamma);
  // x, y, z sets, degrees below min(bw, 128); with write, reprint_mesh2 of
  // the rotated shape to outname at that cutoff.
  void Rotate_On_Sphere(FST* f, double alpha, double beta, double gamma, bool write);
  // x, y, z sets times T_l (the turn (0, pi/2, 0)), then reprint_mesh to
  // "rotateonsphere.m" at the cutoff bw.
  void Rotate_On_Sphere(FST* f);
  // First set, every degree the table holds (higher ones set to 0). Prints
  // "alpha, beta, gamma: %lf %lf %lf\n". Nothing is synthesised.
  void Rotate_Signal_On_Sphere(FST* f, double alpha, double beta, double gamma, bool rgb);
  // Overlap of a's radius set with b's radius set rotated, degrees 0..15.
  double Rotate_Signal_On_Sphere2(FST* a, FST* b, double alpha, double beta, double gamma);
  // Degree-weighted correlation of the radius sets at one rotation, degrees
  // 0..15: sum of l(l + 1) Re <a_l, (R b)_l>.
  double Rotate_Signal_On_Sphere3(FST* a, FST* b, double alpha, double beta, double gamma);

  // Writes `shape`, a shape sampled on the regular sphere of bandwidth bw
  // (open or closed grid), turned by the angles to outname as an open grid:
  // its own samples read at the turned places (GridTurn.h), so that the
  // identity writes them unchanged and no degree is dropped, with the guide
  // colours of the reconstructions. std::invalid_argument without outname or
  // for a shape lacking a grid vertex; FException when the file cannot be
  // written.
  void writeTurnedSamples(const Solid& shape, double alpha, double beta, double gamma) const;

  // ---- Correlation engine ----
  // Transforms both (Process_FST), correlates their first sets over degrees
  // below min(cutoff, 64) (weighted: degree l by l(l + 1)) into a new
  // grid_size^3 grid, and sets alpha, beta, gamma to its best cell (within the
  // local bounds when local is set).
  std::unique_ptr<DoubleArray3D> general_correlate(FST* first, FST* second, bool weighted);
  // out := real part of the unnormalised inverse DFT of re + i im (out's size).
  void fourier_transform(DoubleArray3D& out, const DoubleArray3D& re, const DoubleArray3D& im);
  void fourier_transform1D(DoubleArray1D& out, const DoubleArray1D& in);
  // Global maximum (clears local); prints it; (alpha, beta, gamma, value).
  Vector4 FindMax2(const DoubleArray3D& grid);
  // Coefficient sets of one signal paired, the first's and the second's (the
  // one turned): the correlation of a Match sums over every pair it is given.
  struct SetPair {
    const std::vector<double>* fRe;
    const std::vector<double>* fIm;
    const std::vector<double>* gRe;
    const std::vector<double>* gIm;
  };
  // matches := the one Match of the first sets of two transforms that
  // general_correlate read (first, second as given to it), the second's
  // turned by alpha, beta, gamma, over the degrees the correlation read; the
  // step is one cell of the grid_size grid.
  void measureMatch(const char* signal, const FST& first, const FST& second);
  // The same over the first sets of several such pairs of transforms of the
  // engine's bandwidth, correlated together (their grids summed).
  void measureMatch(const char* signal, const std::vector<SetPair>& sets);
  // Best turn about the polar axis whose alpha lies within tol of a0
  // (circular distance); returns alpha.
  float FindMax_alpha_only(const DoubleArray3D& grid, double a0, double tol);
  // out(i) := correlation of the signal (4bw^2 grid-order samples) with
  // itself turned about the polar axis by 2 pi i / N.
  void Auto_Correlate(double* samples, DoubleArray1D& out);

  // ---- Mesh alignment by radius and conformal factor ----
  void Correlate_rad_conf(FST* F1);
  // The same alignment over orders up to 99 (degrees below min(bw, 128)),
  // both signals always, no local restriction: half the correlation's
  // Fourier grid is accumulated and the other half filled as its conjugate
  // mirror.
  void Correlate_rad_conf2(FST* F1);
  // Correlations of 16^3 angle triples written to "brute_force_test.txt".
  void brute_force_correlate(FST* A, FST* B);
  // mesh2's vertices to the midpoints with mesh1's of the same rank.
  void average();

  // ---- SHREC alignment ----
  // The turn of the sphere that best matches mesh2's coordinate functions x,
  // y, z with mesh1's as they lie (degrees below min(bw, 64, cutoff)), then
  // refined once: it finds a turn of the map of a shape in the same pose, not
  // a turn of the shape in space, which changes the functions themselves.
  void SHREC(FST* F1);
  // Re <F1, F2 rotated> over the three coordinate sets, degrees below
  // min(bw, 64, cutoff); F2 is left as it was.
  double Rotation_product(FST* F1, FST* F2, double alpha, double beta, double gamma);

  // ---- Patches ----
  // Turns signal (4bw^2, grid order) so that (theta, phi) lies at the pole,
  // after heat-kernel smoothing when sigma > 0, and keeps the polar cap of
  // the given radius; mask gets 1 inside the cap and 0 outside.
  void select_patch(double* signal, double* mask, double theta, double phi, double radius,
                    double sigma);
  // Normalised cross-correlation of a patch against f's signal for every cell;
  // f2 holds the squared signal. The patch is centred in place. With reuse,
  // A and B come from an earlier call with the same signals and cap.
  std::unique_ptr<DoubleArray3D> NCC(FST* f, FST* f2, double* patch, double* mask, DoubleArray3D& A,
                                     DoubleArray3D& B, bool reuse);
  std::unique_ptr<DoubleArray3D> NCC(FST* f, FST* f2, double* patch, double* mask);
  std::unique_ptr<DoubleArray3D> PatchMatch(FST* f, FST* f2, double* signal, double theta,
                                            double phi, double radius, double sigma,
                                            DoubleArray3D& A, DoubleArray3D& B, bool reuse);
  std::unique_ptr<DoubleArray3D> PatchMatch(FST* f, FST* f2, double* signal, double theta,
                                            double phi, double radius, double sigma);
  // One rotation (alpha, beta, gamma) per landmark into out[0..n-1]: three
  // candidates per landmark, the combination that best keeps the landmarks'
  // mutual geometry. n = 0 does nothing; more than 19 landmarks throw
  // std::out_of_range (3^n combinations).
  void PatchMatch_N(FST* f, FST* f2, double* signal, double* theta, double* phi, double* radius,
                    double sigma, int n, Point* out);

  // ---- Radial images ----
  void correlate_radial_images(Solid* std_mesh, Solid* tmp_mesh, char const* std_out,
                               char const* tmp_out, bool clear_strings);

 private:
  // The table for degrees up to min(bw - 1, table_cap), and below
  // degreeLimit.
  void initTables(int bw, int degreeLimit = 130);
  // Rotates one coefficient set of an FST of the engine's bandwidth in place,
  // degrees below lmax; the degrees from lmax up are left to the caller.
  void rotateSet(double* re, double* im, int lmax, double alpha, double beta, double gamma) const;
  void requireEngineBandwidth(const FST* f, const char* operation) const;
  double turnedCorrelation(const std::vector<SetPair>& sets, int L, double alpha, double beta,
                           double gamma) const;
  Match matchOf(const char* signal, const std::vector<SetPair>& sets, int L) const;

  int top_ = -1;
};

}  // namespace Tessary

#endif
