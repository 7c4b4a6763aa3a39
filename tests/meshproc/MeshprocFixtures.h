/*
 * Brings the shared mesh, snapshot and temporary-file helpers into one namespace for the tests and
 * adds a substring counter.
 */
#ifndef GYRANT_TESTS_MESHPROC_MESHPROCFIXTURES_H
#define GYRANT_TESTS_MESHPROC_MESHPROCFIXTURES_H

// The shared fixtures under the names the meshproc tests use.

#include <gtest/gtest.h>

#include <string>

#include "mesh/Solid.h"
#include "support/SmallMeshes.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace meshproctest {

using support::readFile;
using support::tempPath;
using support::writeFile;

using Tri = support::Triangle;
using support::buildMesh;
using support::buildSphere;
using support::buildTetrahedron;
using support::sphereData;
using support::SphereData;

using support::StdoutCapture;

// Matches may overlap, as the search resumes one character after the last hit: "aa" counts twice
// in "aaa".
inline int countOccurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

}  // namespace meshproctest

#endif
