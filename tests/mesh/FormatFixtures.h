#ifndef GYRANT_TESTS_MESH_FORMATFIXTURES_H
#define GYRANT_TESTS_MESH_FORMATFIXTURES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"

namespace formattest {

using support::FaceRow;
using support::faceTable;

// What a read printed and reported.
struct ReadResult {
  bool ok = false;
  std::string out;
  std::string err;
};

// Writes `contents` to a temporary file named `name` and reads it with
// `read` (a member function pointer of Solid taking the path).
template <class Reader>
ReadResult readText(Tessary::Solid& mesh, const std::string& name, const std::string& contents,
                    Reader read) {
  const std::string path = support::tempPath(name);
  support::writeFile(path, contents);
  ReadResult r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    r.ok = read(mesh, path.c_str());
  } catch (...) {
    // Give the streams back before the failure is reported.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    throw;
  }
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// The file reader chosen by Solid::read.
inline bool readAny(Tessary::Solid& mesh, const char* path) { return mesh.read(path); }

// Vertex ids must run 1..N with id2 equal to the rank.
inline void expectNumbered(const Tessary::Solid& mesh) {
  int rank = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    ++rank;
    EXPECT_EQ(it.value()->id2, rank);
  }
}

}  // namespace formattest

#endif
