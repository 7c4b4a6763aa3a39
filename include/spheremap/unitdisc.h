#ifndef GYRANT_SPHEREMAP_UNITDISC_H
#define GYRANT_SPHEREMAP_UNITDISC_H

// Moves a mesh parameterised over the unit disc (x + iy of every vertex) by
// a conformal automorphism of the disc: the Moebius map sending z0 to the
// centre, then the one sending the centre to z1. The mapped points live in
// a per-vertex trait while the object lives and are written as a mesh in
// the plane z = 0. Complex numbers are pairs of doubles, real part first.

#include "core/Point.h"
#include "mesh/Solid.h"

namespace Tessary {

class unitdiscVertexTrait : public Trait {
 public:
  // The mapped position of the vertex.
  Point point;
};

class unitdisc {
 public:
  // Pushes a new unitdiscVertexTrait onto the front of every vertex's chain.
  explicit unitdisc(Solid* mesh);
  // Unlinks and deletes the first unitdiscVertexTrait of every vertex.
  ~unitdisc();
  unitdisc(const unitdisc&) = delete;
  unitdisc& operator=(const unitdisc&) = delete;

  // re + i im = a b, and = a / b (infinite or not a number when b = 0).
  void complex_product(double* a, double* b, double& re, double& im);
  void complex_quotient(double* a, double* b, double& re, double& im);
  // f(z) = (z - z0) / (1 - conj(z0) z): z0 to 0.
  Point f_z0_to_0(Point z, Point z0);
  // g(w) = (w + z1) / (1 + conj(z1) w): 0 to z1.
  Point g_0_to_z1(Point w, Point z1);
  // Stores g(f(z, z0), z1) of every vertex (z from its x and y) in its trait
  // and writes the mesh in .m line form with the mapped points to `path`
  // (nothing written, nothing reported, when it cannot be created).
  void mainloop(Point z0, Point z1, const char* path);

  Solid* mesh;
};

}  // namespace Tessary

#endif
