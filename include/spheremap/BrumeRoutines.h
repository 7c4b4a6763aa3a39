#ifndef GYRANT_SPHEREMAP_BRUMEROUTINES_H
#define GYRANT_SPHEREMAP_BRUMEROUTINES_H

// Signals on the regular sphere of bandwidth bw: reading them at any
// direction, their gradients and smoothing passes, and carrying per-vertex
// data of a spherical mesh onto the grid through point location.
//
// Array layout (regular attributes): 4 bw^2 ring entries, entry i on ring
// i / 2bw (ring 0 next to z = -1) and column i % 2bw, at the grid point
// Solid::point_on_sphere(i, bw); then the pole entries 4 bw^2 (z = -1) and
// 4 bw^2 + 1 (z = +1). Directions are given as longitude phi and polar angle
// theta from +z, in that order.
//
// The grid routines hold no state; they are grouped in one class with the
// spherical triangle energy and the start of its descent, and may be called
// on an object or through the class. The grid routines check no argument:
// callers pass bw >= 1, arrays of 4 bw^2 + 2 entries and finite angles.
//
// Spherical triangle energy (EvalRad): for corners A, B, C on the unit
// sphere, E = (alpha N + beta D) / (1 - R~^2), N = |(B - A) x (C - A)|^2,
// D the cotangent-weighted Dirichlet sum of the squared sides, R~ the
// circumradius of the flat triangle, made the radius of the smallest
// enclosing circle for an obtuse one. 1 - R~^2 is the squared distance of
// the triangle's plane from the centre, so the energy grows without bound as
// a triangle spreads over a hemisphere.

#include <memory>
#include <string>
#include <vector>

#include "core/Matrix4x4.h"
#include "core/Point.h"

namespace Tessary {

class Solid;
class Vertex;
class FastSampling;
class CrossCor;

// What BrumeRoutines::read_attributes reads from a command line.
struct AttributeSets {
  // One array of n floats per template file (n: vertices of the mesh).
  std::vector<std::vector<float>> templates;
  // One array of 4 bw^2 + 2 floats per target file, pole entries 0.
  std::vector<std::vector<float>> targets;
  // One weight per template file, 1 unless listed.
  std::vector<float> weights;
};

class BrumeRoutines {
 public:
  // ---- Spherical triangle energy ----
  // p[0..2]: corners A, B, C; p[3]: corner weights (w_A, w_B, w_C), each > 0
  // (std::invalid_argument otherwise); p[4]: (s, t, u), the area term
  // weighted by t / s and the Dirichlet term by u. out[0] := E, out[1..9] :=
  // dE/dA, dE/dB, dE/dC (x, y, z each). N below 1e-12 is taken as 1e-8, and
  // side lengths below 1e-8 are raised to it for the choice of the largest
  // angle, so a degenerate triangle gives a finite energy. Sets last_dirichlet
  // and last_area. `flag` has no effect.
  void EvalRad(Point* p, double* out, bool flag);
  // R~^2 and its gradient into out[0..9] from p[0..2], without any clamping;
  // returns out.
  static double* EvalRadExt(Point* p, double* out);
  // The same ten values in a new array; prints the second derivatives of the
  // uncorrected R^2 twice by x, y and z of the third corner (after the
  // obtuse corner, when there is one, has been moved first).
  static std::unique_ptr<double[]> EvalHessian(Point* p);
  // u D and (t / s) N of the last EvalRad call.
  double last_dirichlet = 0.0;
  double last_area = 0.0;

  // ---- Start of the triangle-energy descent ----
  // Pushes a new CM_CG0VertexTrait (index := rank in id order), edge trait
  // and face trait (input area, corner cotangents of the angles clamped to
  // [5, 40] degrees, 40 for an angle that is not a number) onto every
  // element, then moves every vertex onto the unit sphere, keeping its input
  // position in saved_point: the progressive spherical map unless star_only,
  // or when that map's area is below 2 pi or not a number; otherwise the star
  // map from the mesh's deepest interior point. Prints its progress lines.
  static void Initialize(Solid* mesh, bool star_only);
  // The star map alone: p := (p - centre) / |p - centre| (saved_point :=
  // p); a vertex at the centre goes to (0, 0, 1). Vertices without a
  // CM_CG0VertexTrait keep no saved position.
  static void star_map(Solid* mesh, const Point& centre);
  // The centre of the star map: prints "cur_sd_ratio = %f\n" with the voxel
  // ratio 30 (mean edge length) / (smallest extent) and returns the deepest
  // interior point of the mesh's signed-distance volume at that ratio.
  static Point star_centre(Solid* mesh);

  // ---- Reading a regular attribute at a direction ----
  // Bilinear in (theta, phi) between the four surrounding grid entries; within
  // half a ring of a pole, inverse chord-distance weighting of the two nearest
  // samples of the last ring and the pole entry. A direction within 2^-23 of
  // a sample (a pole included) takes that sample. With recompute_poles the
  // pole entries of `a` are first reset to their ring means (in place).
  static float sphere_interpolate(float* a, double phi, double theta, int bw, bool recompute_poles);
  static double sphere_interpolate(double* a, double phi, double theta, int bw,
                                   bool recompute_poles);
  // A tangent field: every contributing vector is parallel-transported to the
  // query direction, then inverse chord-distance weighting over the four
  // surrounding samples (the cap rule as above near the poles).
  static Point sphere_interpolate_PT(Point* field, double phi, double theta, int bw,
                                     bool recompute_poles);
  // a[0..n-1] mapped linearly onto [0, 1]; a constant array becomes all 1.
  static void rescale_attribute(float* a, int n);

  // ---- Gradients and tangent-field smoothing on the grid ----
  // g[i] = sum over the grid neighbours n of (f[i] - f[n]) (P(i) - P(n)) / |P(i) - P(n)|^2,
  // not divided by the neighbour count. The rings next to the poles take the
  // pole entry as a neighbour. Resets f's pole entries first; the outputs'
  // pole entries are the ring means of x and y, and 0 for z.
  static void compute_sphere_grad(float* f, float* gx, float* gy, float* gz, int bw);
  // The same through a float copy of f's ring entries (f is left as it is).
  static void compute_sphere_grad(double* f, float* gx, float* gy, float* gz, int bw);
  // The float routine widened into double outputs (f's poles are reset).
  static void compute_sphere_grad(float* f, double* gx, double* gy, double* gz, int bw);
  static void compute_sphere_grad(double* f, double* gx, double* gy, double* gz, int bw);
  // Grid positions taken from a closed regular-sphere mesh instead: ring entry
  // i at vertex id i + 1, the poles at vertices 4 bw^2 + 1 (z = -1) and
  // 4 bw^2 + 2. The mesh must hold all those ids (std::out_of_range otherwise).
  static void compute_sphere_grad(float* f, float* gx, float* gy, float* gz, int bw, Solid* sphere);
  // Angular finite differences d/dphi and d/dtheta of f (poles reset first).
  static void compute_sphere_grad(float* f, float* dphi, float* dtheta, int bw);
  // One smoothing pass of a tangent field: each ring entry becomes the mean of
  // itself (weight 1) and its transported grid neighbours (weight
  // exp(-0.5/sigma)/distance each). The rings next to the poles use the pole
  // entry instead of the neighbouring ring. The pole entries become the ring
  // means with z = 0.
  static void Demons_smooth_iter_reg(Point* v, int bw, double sigma);
  // Seconds the pass takes per grid sample: a third of the least measured,
  // 182 ns at bandwidth 16 (192 ns at 64; bench/estimates.cpp;
  // core/TimeBudget.h).
  static constexpr double kSmoothPassSecondsPerSample = 6e-8;
  // The same pass over the neighbours of every vertex of a mesh; v indexed by
  // id2 - 1 (the rank in id order), which must be 1..N.
  static void Demons_smooth_iter(Point* v, Solid* mesh, double sigma);
  // J[i] = sum over the grid neighbours n of the outer product of
  // (v[i] - v[n], 1) and (P(i) - P(n), 1), divided by |P(i) - P(n)|^2; the
  // pole entries are the ring means.
  static void compute_sphere_jac(Point* v, Matrix4x4* J, int bw);

  // ---- Locating grid vertices in a spherical mesh ----
  // Every vertex of `regular` (the regular sphere of bandwidth bw, open or
  // closed) is located in the faces of `sphere` (a mesh around the origin
  // with outward faces). The result stays in each regular vertex's
  // vertexPlaneTrait: found, face_id, and the barycentric weights of the exact
  // grid direction in that face (corners: source of the face's halfedge
  // first). `regular` is not moved.
  static void find_spherical_uv(int bw, Solid* regular, Solid* sphere, bool quiet);
  // The same with a sampler built on (sphere, regular, sphere) by the caller,
  // reset here; its quiet flag is left as the caller set it.
  static void find_spherical_uv(int bw, Solid* regular, Solid* sphere, FastSampling& sampler);
  // The other way: every vertex of `sphere` (positions near unit length) is
  // located in the faces of `regular`, the closed regular sphere (poles
  // 4 bw^2 + 1 and 4 bw^2 + 2): face_id, bary (of the vertex's central
  // projection) and cross. Cell by cell of the grid, then around the cell's
  // corners, then over every face.
  static void find_spherical_uv2(int bw, Solid* regular, Solid* sphere, bool quiet);
  // The per-vertex step of find_spherical_uv2 (without the scan over every
  // face); `sampler` searches `regular`. v must carry a vertexPlaneTrait.
  static void find_spherical_uv_point(Solid* regular, Vertex* v, int bw, FastSampling* sampler);

  // ---- Sampling through the located grid ----
  // out[id - 1] for every vertex of `regular`: the barycentric mix of in (read
  // at each corner's id2 - 1) in the located face of `sphere`; 0 for a vertex
  // that was not located.
  static void sample_regular_attribute(float* in, float* out, int bw, Solid* regular,
                                       Solid* sphere);
  static void sample_regular_attribute(double* in, double* out, int bw, Solid* regular,
                                       Solid* sphere);
  // Into 4 bw^2 doubles; vertices with ids above 4 bw^2 are left out.
  static void sample_regular_attribute(float* in, double* out, int bw, Solid* regular,
                                       Solid* sphere);
  // Samples into 4 bw^2 values, applies the heat kernel exp(-l(l+1) sigma)
  // (only when sigma > 0), keeps the degrees below cutoff and writes the 4 bw^2
  // results into out (vertex order). Vertices with ids above 4 bw^2 are left
  // out. bw must be a bandwidth the transform supports.
  static void smooth_regular_attribute(float* in, float* out, int bw, int cutoff, Solid* regular,
                                       Solid* sphere, double sigma);
  static void smooth_regular_attribute(float* in, double* out, int bw, int cutoff, Solid* regular,
                                       Solid* sphere, double sigma);
  // Tangent vectors: the barycentric mix of in, less its component along the
  // regular vertex's position; (0, 0, 0) for a vertex that was not located.
  static void sample_field(Point* in, Point* out, Solid* regular, Solid* sphere);
  // gx, gy, gz[id - 1] := the barycentric mix of the corners' CM_CG0VertexTrait
  // rhs (std::bad_cast when a corner has none); 0 for a vertex not located.
  static void sample_regular_deriv(double* gx, double* gy, double* gz, int bw, Solid* regular,
                                   Solid* sphere);

  // The 4 bw^2 grid values of `in` rotated by the Euler angles angles[0..2]
  // (CrossCor::general_rotate's convention) into out[0 .. 4 bw^2 - 1]. The
  // transform takes the vertex-order array as it is stored, so the turn acts
  // on the signal mirrored in z: R becomes M R M with M = diag(1, 1, -1).
  // Degrees beyond what `cc` rotates are dropped. `cc` must have bandwidth bw.
  static void rotate_signal(float* in, float* out, double* angles, int bw, CrossCor* cc);

  // Template and target attribute files named on a command line after
  // "-attr_files" and "-attr_files2" (the last of each marker counts), their
  // weights after "-attr_weights", and the bandwidth after "-bw" (bw is left
  // as it is when "-bw" is absent). Prints the progress lines. A file that
  // cannot be opened or holds too few values throws std::runtime_error
  // naming it.
  static AttributeSets read_attributes(char** argv, int argc, int& template_count, int& bw,
                                       Solid* mesh);
};

}  // namespace Tessary

#endif
