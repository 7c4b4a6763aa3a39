/*
 * Samples on a sphere grid go forward into spherical harmonic coefficients and come back through
 * the inverse. A constructor picks one of several modes (scalar, vector field, vf, xyz), and each
 * later method branches on those flags to choose the arrays it works on. Process_FST fills the
 * coefficients, which may then be copied from another object or cut at a degree, and Inv_FST turns
 * them into samples again. The modes share zero_imag and the work tables, which are built on
 * demand and may be released between transforms.
 */
#include "harmonics/FST.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "CoefficientLayout.h"
#include "core/Contract.h"
#include "core/RunEnd.h"
#include "harmonics/SemiNaiveTransform.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// The copy goes into storage that already exists, so both sets must have equal length; two empty
// sets pass.
void copySet(std::vector<double>& to, const std::vector<double>& from) {
  GYRANT_CHECK(to.size() == from.size());
  std::copy(from.begin(), from.end(), to.begin());
}

// Swapping with an empty temporary gives the memory back, which clear() would not do since it
// keeps the capacity.
void freeArray(std::vector<double>& v) { std::vector<double>().swap(v); }

}  // namespace

void FST::initCommon(int bandwidth, bool keep) {
  // The transform has quadrature weights for these bandwidths only.
  if (!supportedBandwidth(bandwidth))
    refuseInput("FST: bandwidth %d is not supported (4, 8, 16, ..., 1024)\n", bandwidth);
  bw = bandwidth;
  keep_tables = keep;
  // Bandwidth 4 gives 16 coefficients and 64 samples, an 8 by 8 grid.
  n_coeffs = bw * bw;
  n_samples = 4 * bw * bw;
}

FST::FST(double* samples, int bandwidth, bool keep) {
  initCommon(bandwidth, keep);
  // Only the pointer is kept, so the caller's array must outlive the transforms; inverse_general
  // also writes its result back through it.
  samples1 = samples;
  re1.assign(n_coeffs, 0.0);
  im1.assign(n_coeffs, 0.0);
}

FST::FST(Point* vectors, int bandwidth, bool keep) {
  initCommon(bandwidth, keep);
  vector_field = true;
  alloc_data();
  set_normalizers();
  field = vectors;
}

FST::FST(Solid* mesh, int bandwidth, bool vfMode, bool xyzMode) {
  initCommon(bandwidth, false);
  xyz = xyzMode;
  if (!mesh) refuseInput("FST: no mesh to sample\n");

  sphere = std::make_unique<Solid>();
  sphere->generate_regular_sphere(bw, 0, 0);

  // Both trees walk in id order: one pass pairs every sphere vertex with the
  // mesh vertex of the same id, and finds the first id the mesh lacks.
  AVL::TreeIterator<Vertex> from(mesh->vertices);
  // The iterator from moves forward only, skipping mesh ids the sphere lacks. With sphere ids 1,
  // 2, 3 and mesh ids 1, 3, it stops at 3 while the sphere is at 2, and the mesh is refused for
  // lacking vertex 2.
  for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    while (!from.end() && from.value()->id < v->id) ++from;
    if (from.end() || from.value()->id != v->id)
      Tessary::refuseInput(
          "FST: the mesh has no vertex %d: it is not resampled on the regular sphere of "
          "bandwidth %d\n",
          v->id, bw);
    v->point = from.value()->point;
  }

  vf = vfMode;
  if (vf) std::printf("vf\n");
  if (xyz) std::printf("xyz\n");
  mean_radius = 0.0;

  for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it)
    attachTrait(it.value()->trait(), new FSTVertexTrait);

  alloc_data();
}

FST::~FST() = default;

void FST::Copy_coeffs_from(FST& other) {
  GYRANT_CHECK(other.bw == bw);
  if (xyz) {
    copySet(re1, other.re1);
    copySet(re2, other.re2);
    copySet(re3, other.re3);
    copySet(im1, other.im1);
    copySet(im2, other.im2);
    copySet(im3, other.im3);
  } else if (vf) {
    // The radius and conformal sets are not copied.
  } else if (vector_field) {
    copySet(polar_re, other.polar_re);
    copySet(conf_re, other.conf_re);
    copySet(polar_im, other.polar_im);
    copySet(conf_im, other.conf_im);
    // The inverse rebuilds the polar sets from these two, so they are what
    // makes the next inverse reproduce the other field.
    copySet(re1, other.re1);
    copySet(re2, other.re2);
    copySet(im1, other.im1);
    copySet(im2, other.im2);
  } else {
    copySet(re1, other.re1);
    copySet(im1, other.im1);
  }
}

// ---- Work tables ----

void FST::buildTables() {
  zero_imag.assign(n_samples, 0.0);
  // The engine keeps its own per-bandwidth tables and work space.
  legendre_table.clear();
  workspace.clear();
  // Each rebuild puts cutoff back to the full bandwidth, so a smaller value has to be set after
  // the tables exist.
  cutoff = bw;
}

void FST::releaseTables() {
  freeArray(zero_imag);
  freeArray(legendre_table);
  freeArray(workspace);
  // With the flag down, the next transform in either direction builds the tables again instead of
  // using the emptied arrays.
  tables_built = false;
}

void FST::alloc_FST() {
  if (!tables_built) {
    buildTables();
    tables_built = true;
  }
  std::fill(zero_imag.begin(), zero_imag.end(), 0.0);
  transformed = true;
}

void FST::release_FST() {
  if (transformed) releaseTables();
}

// ---- Transforms ----

void FST::Process_FST() {
  if (!tables_built) buildTables();
  // Inv_FST uses this array for imaginary output, so tables kept from an earlier inverse may hold
  // nonzero values here; the forward transform needs a zero imaginary part.
  std::fill(zero_imag.begin(), zero_imag.end(), 0.0);
  transformed = true;

  const auto forward = [this](const double* samples, std::vector<double>& re,
                              std::vector<double>& im) {
    FST_semi_fly(samples, zero_imag.data(), re.data(), im.data(), 2 * bw, legendre_table.data(),
                 workspace.data(), 1, cutoff);
  };
  if (xyz) {
    forward(samples1, re1, im1);
    forward(samples2.data(), re2, im2);
    forward(samples3.data(), re3, im3);
  }
  if (vf) {
    forward(radius_samples.data(), radius_re, radius_im);
    forward(conf_samples.data(), conf_re, conf_im);
  }
  if (vector_field) {
    // The order matters: the field is first split into polar and conf samples, both are
    // transformed, and only then can polar_to_VSH combine their coefficients.
    euclid_to_polar2();
    forward(polar_samples.data(), polar_re, polar_im);
    forward(conf_samples.data(), conf_re, conf_im);
    polar_to_VSH();
  }
  if (scalarMode()) {
    GYRANT_CHECK(samples1 != nullptr);
    forward(samples1, re1, im1);
  }

  if (!keep_tables)
    releaseTables();
  else
    tables_built = true;
}

void FST::alloc_new() {
  try {
    if (xyz || scalarMode()) inverse1.assign(n_samples, 0.0);
    if (xyz) {
      inverse2.assign(n_samples, 0.0);
      inverse3.assign(n_samples, 0.0);
    }
    if (vf) {
      radius_inv_re.assign(n_samples, 0.0);
      radius_inv_im.assign(n_samples, 0.0);
      conf_inv_re.assign(n_samples, 0.0);
      conf_inv_im.assign(n_samples, 0.0);
    }
  } catch (const std::bad_alloc&) {
    refuseInput("error allocating memory\n");
  }
}

void FST::release_new() {
  freeArray(inverse1);
  freeArray(inverse2);
  freeArray(inverse3);
  freeArray(radius_inv_re);
  freeArray(radius_inv_im);
  freeArray(conf_inv_re);
  freeArray(conf_inv_im);
}

void FST::Inv_FST() {
  // This setting lasts: a later Process_FST on the same object keeps its tables too.
  keep_tables = true;
  if (!tables_built) {
    // Tables released after a forward transform are built again.
    buildTables();
    tables_built = true;
  }
  // A vector field needs no new arrays, because its inverse overwrites polar_samples and
  // conf_samples.
  if (!vector_field) alloc_new();

  // The transform reads the coefficients without changing them.
  const auto inverse = [this](const std::vector<double>& re, const std::vector<double>& im,
                              double* real, double* imag) {
    InvFST_semi_fly(re.data(), im.data(), real, imag, 2 * bw, legendre_table.data(),
                    workspace.data(), 1, cutoff);
  };
  if (xyz) {
    inverse(re1, im1, inverse1.data(), zero_imag.data());
    inverse(re2, im2, inverse2.data(), zero_imag.data());
    inverse(re3, im3, inverse3.data(), zero_imag.data());
  } else if (scalarMode()) {
    inverse(re1, im1, inverse1.data(), zero_imag.data());
  }
  if (vf) {
    inverse(radius_re, radius_im, radius_inv_re.data(), radius_inv_im.data());
    inverse(conf_re, conf_im, conf_inv_re.data(), conf_inv_im.data());
  }
  if (vector_field) {
    VSH_to_polar();
    inverse(polar_re, polar_im, polar_samples.data(), zero_imag.data());
    inverse(conf_re, conf_im, conf_samples.data(), zero_imag.data());
    polar_to_euclid2();
  }
}

void FST::zeroDegrees(std::vector<double>& re, std::vector<double>& im, int from) const {
  if (re.empty()) return;
  const int first = std::max(from, 0);
  if (first >= bw) return;
  for (int m = -(bw - 1); m < bw; ++m) {
    const int a = m < 0 ? -m : m;
    const int start = orderStart(m, bw);
    // Order m holds degrees a to bw - 1 in a row from start. With bw 4, from 2 and m = -1, lo is
    // start + 1 and hi is start + 3, so degree 1 stays and degrees 2 and 3 are cleared.
    const int lo = start + (std::max(first, a) - a);
    const int hi = start + (bw - a);
    std::fill(re.begin() + lo, re.begin() + hi, 0.0);
    std::fill(im.begin() + lo, im.begin() + hi, 0.0);
  }
}

void FST::inverse_general(int degreeCutoff) {
  // The degrees from degreeCutoff up are cleared in the stored coefficients themselves, so they
  // stay lost after the call; a cutoff of bw or more clears nothing, and zero or less clears the
  // whole set.
  zeroDegrees(re1, im1, degreeCutoff);
  if (vector_field) zeroDegrees(re2, im2, degreeCutoff);
  Inv_FST();
  if (vector_field) return;
  // The copy must come before release_new, which frees inverse1.
  if (samples1 && !inverse1.empty()) std::copy(inverse1.begin(), inverse1.end(), samples1);
  release_new();
}

}  // namespace Tessary
