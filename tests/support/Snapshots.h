#ifndef GYRANT_TESTS_SUPPORT_SNAPSHOTS_H
#define GYRANT_TESTS_SUPPORT_SNAPSHOTS_H

// What a mesh holds, and what a block printed, in forms tests compare.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mesh/Solid.h"
#include "support/TempFiles.h"

namespace support {

// Corner ids of a face in creation order: the targets along its halfedge ring.
std::vector<int> corners(const Tessary::Face* f);

// A face id and its corner ids in creation order.
struct FaceRow {
  FaceRow() = default;
  FaceRow(int faceId, int a, int b, int c) : id(faceId), corners{a, b, c} {}
  FaceRow(int faceId, const std::array<int, 3>& faceCorners) : id(faceId), corners(faceCorners) {}
  int id = 0;
  std::array<int, 3> corners{};
  bool operator==(const FaceRow& o) const { return id == o.id && corners == o.corners; }
  bool operator!=(const FaceRow& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const FaceRow& row);

// Every face in id order.
std::vector<FaceRow> faceTable(const Tessary::Solid& mesh);

// Ids of a vertex or face tree in walk order.
template <class T>
std::vector<int> treeIds(const AVL::Tree<T>& tree) {
  std::vector<int> out;
  for (AVL::TreeIterator<T> it(tree); !it.end(); ++it) out.push_back(it.value()->id);
  return out;
}

// Captures standard output from construction until text().
class StdoutCapture {
 public:
  StdoutCapture();
  std::string text();
};

// Everything `body` prints on standard output.
std::string capturedStdout(const std::function<void()>& body);

// Where a death test's child sends what it prints (see EXPECT_EXIT_PRINTING).
std::string stdoutFile();

}  // namespace support

// Routines that end the run print their message on standard error, which a
// death test matches only as a pattern; the child sends it to a file the
// parent reads, so that it is compared exactly.
// Expects `statement` to end the run with `status` after printing exactly
// `expected` on standard error.
#define EXPECT_EXIT_PRINTING(statement, status, expected)                      \
  do {                                                                         \
    const std::string capturedPath_ = ::support::stdoutFile();                 \
    std::remove(capturedPath_.c_str());                                        \
    EXPECT_EXIT(                                                               \
        {                                                                      \
          if (!std::freopen(capturedPath_.c_str(), "w", stderr)) std::abort(); \
          statement;                                                           \
        },                                                                     \
        ::testing::ExitedWithCode(status), "");                                \
    EXPECT_EQ(::support::readFile(capturedPath_), std::string(expected));      \
    std::remove(capturedPath_.c_str());                                        \
  } while (0)

#endif
