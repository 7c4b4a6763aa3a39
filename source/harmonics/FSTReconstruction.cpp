// Low-pass reconstructions of a shape into the object's own sphere or a text file.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CoefficientLayout.h"
#include "GridGuides.h"
#include "core/Constants.h"
#include "core/Contract.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "harmonics/FST.h"
#include "mesh/Solid.h"

namespace Tessary {

namespace {

// Grey level of the conformal factor over the extremes of the values that
// are coloured; a flat range, or a value that is not a number, gives the
// middle of the ramp.
class ConformalRamp {
 public:
  // Values that are not finite are skipped, since one infinity would make the range useless for
  // all the others. The first finite value sets both ends.
  void include(double v) {
    if (!std::isfinite(v)) return;
    if (empty_ || v < lo_) lo_ = v;
    if (empty_ || v > hi_) hi_ = v;
    empty_ = false;
  }
  double operator()(double v) const {
    const double range = hi_ - lo_;
    // Flatness is judged relative to the larger end, so rounding noise on a nearly constant factor
    // is not stretched to full contrast. Ends 1 and 3 map 2.5 to 0.75, while 1000 and 1000 + 1e-10
    // count as flat and give 0.5.
    const double scale = std::fmax(std::fabs(lo_), std::fabs(hi_));
    if (empty_ || !std::isfinite(v) || !(range > 1e-12 * scale)) return 0.5;
    return (v - lo_) / range;
  }

 private:
  bool empty_ = true;
  double lo_ = 0.0, hi_ = 0.0;
};

// The integer of the "k = " progress line.
int progressNumber(int bw) {
  // The result is only printed. Each quotient is truncated before the sum: bw = 8 gives 64 + 14 -
  // 0 = 78.
  const int k1 = static_cast<int>(((kPi * bw) * bw) / kPi);
  const int k2 = static_cast<int>((bw * 5.654866776461628) / kPi);
  return k1 + k2 - (k1 % (2 * bw));
}

}  // namespace

// Reads the arrays of the inverse transform, so the callers run it after Inv_FST and before
// release_new. It moves and recolours the vertices of the sphere mesh in place.
void FST::placeReconstruction() {
  GYRANT_CHECK(sphere != nullptr);
  const int n = 2 * bw;
  ConformalRamp ramp;
  if (vf) {
    // A full pass comes first because no grey can be given until both ends of the ramp are known.
    // Guide samples get their own string below and are kept from stretching the range.
    for (int D = 0; D < n_samples; ++D)
      if (guideOf(D, bw) == Guide::None) ramp.include(conf_inv_re[D]);
  }

  char text[96];
  for (AVL::TreeIterator<Vertex> it(sphere->vertices); !it.end(); ++it) {
    Vertex* v = it.value();
    const int j = v->id - 1;
    // Ids count from 1. A mesh may carry vertices beyond the grid, which alloc_data also accepts,
    // and these have no sample to read.
    if (j < 0 || j >= n_samples) continue;
    const int r = j / n, c = j % n;
    // j numbers the mesh vertex and D its sample in the transform's arrays. The direction below
    // comes from j's row and column, but every transformed value must be read at D.
    const int D = gridSampleOfVertex(j, bw);
    if (vf) {
      const double theta = kPi * (2 * r + 1) / (4.0 * bw);
      const double phi = 2.0 * kPi * c / n;
      // The same direction as point_on_sphere(j): mesh row 0 lies next to z = -1.
      v->point =
          Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
    } else if (xyz) {
      v->point = Point(inverse1[D], inverse2[D], inverse3[D]);
    }
    const Guide guide = guideOf(D, bw);
    if (guide == Guide::None && vf) {
      const double g = ramp(conf_inv_re[D]);
      std::snprintf(text, sizeof text, "rgb=(%lf %lf %lf)", g, g, g);
      v->string = text;
    } else {
      v->string = guideString(guide);
    }
  }
}

// The cutoff acts on the stored coefficients themselves, so a later reconstruction starts from the
// sets already cut and cannot bring back what was removed.
void FST::reconstruct_mesh(int degreeCutoff) {
  zeroDegrees(re1, im1, degreeCutoff);
  zeroDegrees(re2, im2, degreeCutoff);
  zeroDegrees(re3, im3, degreeCutoff);
  std::printf("k = %d\n", progressNumber(bw));
  Inv_FST();
  placeReconstruction();
  release_new();
}

void FST::reprint_mesh2(char const* path, int degreeCutoff, bool write) {
  zeroDegrees(re1, im1, degreeCutoff);
  zeroDegrees(re2, im2, degreeCutoff);
  zeroDegrees(re3, im3, degreeCutoff);
  std::printf("k = %d\n", progressNumber(bw));
  Inv_FST();
  placeReconstruction();
  // The sphere mesh has been changed by now, whether or not it is written.
  if (write) {
    try {
      sphere->write(path);
    } catch (...) {
      // A failed write must still let go of the inverse transform's arrays before the error
      // travels on.
      release_new();
      throw;
    }
  }
  release_new();
}

// Leaves the sphere mesh alone: positions come straight from the inverse transform or the grid
// directions, and the triangles from alloc_std_faces.
void FST::reprint_mesh(char const* path, int degreeCutoff) {
  zeroDegrees(re1, im1, degreeCutoff);
  zeroDegrees(re2, im2, degreeCutoff);
  zeroDegrees(re3, im3, degreeCutoff);
  std::printf("k = %d\n", progressNumber(bw));

  // Opened ahead of the inverse transform, so a path that cannot be written shows before the long
  // computation.
  std::FILE* file = openOutput(path, "w");
  if (!file) refuseInput("ERROR: Can't open file %s\n", path);
  std::setvbuf(file, nullptr, _IOFBF, 65536);

  Inv_FST();
  std::printf("I get thru Inv_FST\n");
  alloc_std_faces();
  std::printf("I get thru alloc_std_faces();\n");

  ConformalRamp ramp;
  // Every sample is coloured here, guides included, so every sample also counts for the range.
  if (vf)
    for (int D = 0; D < n_samples; ++D) ramp.include(conf_inv_re[D]);
  const int n = 2 * bw;
  for (int j = 0; j < n_samples; ++j) {
    const int r = j / n, c = j % n;
    const int D = gridSampleOfVertex(j, bw);
    Point p;
    if (vf) {
      const double theta = kPi * (2 * r + 1) / (4.0 * bw);
      const double phi = 2.0 * kPi * c / n;
      p = Point(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
    } else if (xyz) {
      p = Point(inverse1[D], inverse2[D], inverse3[D]);
    }
    std::fprintf(file, "Vertex %d  %g %g %g", j + 1, p.x, p.y, p.z);
    if (vf) {
      const double g = ramp(conf_inv_re[D]);
      std::fprintf(file, " {rgb=(%g %g %g)}\n", g, g, g);
    } else {
      std::fprintf(file, " {rgb=(0.5 0.5 0.5)}\n");
    }
  }
  std::printf("I get thru new vertex printing;\n");
  for (int k = 1; k <= n_faces; ++k)
    std::fprintf(file, "Face %d  %d %d %d\n", k, face_a[k - 1], face_b[k - 1], face_c[k - 1]);
  if (!closeOutput(file)) refuseInput("ERROR: Can't write file %s\n", path);
  release_new();
  std::printf("I get thru release_new()\n");
  release_std_faces();
}

// a receives the longitude derivative and b the degree-weighted signal, so both must have room for
// n_samples floats. The object's own coefficients are only read.
void FST::gradient_field(float* a, float* b) {
  GYRANT_CHECK(!re1.empty());
  // Two scalar transforms synthesise d f/d phi (i m f) and the degree-weighted
  // signal (l f) straight from coefficients set here.
  std::vector<double> phiSamples(n_samples, 0.0), degreeSamples(n_samples, 0.0);
  // The transforms work on the two local vectors, where the results are picked up after the
  // inverse.
  FST phiDerivative(phiSamples.data(), bw, true);
  FST degreeWeighted(degreeSamples.data(), bw, true);
  forEachCoefficient(bw, [&](int i, int l, int m) {
    // Multiplying by i m swaps the parts and negates one: for m = 2 the entry 3 + 4i becomes -8 +
    // 6i.
    phiDerivative.re1[i] = -m * im1[i];
    phiDerivative.im1[i] = m * re1[i];
    degreeWeighted.re1[i] = l * re1[i];
    degreeWeighted.im1[i] = l * im1[i];
  });
  phiDerivative.inverse_general(bw);
  degreeWeighted.inverse_general(bw);
  for (int e = 0; e < n_samples; ++e) {
    a[e] = static_cast<float>(phiSamples[e]);
    b[e] = static_cast<float>(degreeSamples[e]);
  }
}

}  // namespace Tessary
