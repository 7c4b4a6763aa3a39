/*
 * Gives the geometry tests a tolerant comparison of points and brings the shared mesh builders and
 * orientation helper into their own namespace.
 */
#ifndef GYRANT_TESTS_MESH_GEOMETRYFIXTURES_H
#define GYRANT_TESTS_MESH_GEOMETRYFIXTURES_H

#include <gtest/gtest.h>

#include "mesh/Solid.h"
#include "support/SmallMeshes.h"

namespace geomtest {

using Tessary::Point;

// Compares axis by axis with an absolute tolerance, so large coordinates need a larger tol.
inline void expectNear(const Point& got, const Point& want, double tol = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tol) << "x";
  EXPECT_NEAR(got.y, want.y, tol) << "y";
  EXPECT_NEAR(got.z, want.z, tol) << "z";
}

using support::buildBox;
using support::buildCube;
using support::buildMesh;
using support::buildUnitTriangle;
using support::orientAbout;

// The regular octahedron with vertices at distance 1 from the origin.
inline void buildOctahedron(Tessary::Solid& mesh) { support::buildRegularOctahedron(mesh); }

}  // namespace geomtest

#endif
