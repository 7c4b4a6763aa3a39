#ifndef GYRANT_TESTS_MESH_MESHFIXTURES_H
#define GYRANT_TESTS_MESH_MESHFIXTURES_H

// The shared fixtures under the names the mesh tests use, and the mesh
// tests' own checks.

#include <gtest/gtest.h>

#include <string>

#include "mesh/MeshCheck.h"
#include "mesh/Solid.h"
#include "support/SmallMeshes.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace meshtest {

using support::readFile;
using support::tempPath;
using support::writeFile;

using Tri = support::NumberedFace;
using support::build;
using support::buildGrid;
using support::buildHexagon;
using support::buildOctahedron;
using support::buildTetrahedron;
using support::buildTorus;
using support::treeIds;

inline void expectSound(const Tessary::Solid& mesh) {
  std::string report;
  EXPECT_TRUE(Tessary::meshIsSound(mesh, &report)) << report;
}

}  // namespace meshtest

#endif
