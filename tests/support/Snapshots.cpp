/*
 * Turns a mesh's faces and a block's printed output into values that tests compare. faceTable
 * reads each face through corners, and the stream operator makes a differing row readable in a
 * failure message. capturedStdout wraps a StdoutCapture around one call.
 */
#include "support/Snapshots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace support {

std::vector<int> corners(const Tessary::Face* f) {
  const Tessary::HalfEdge* h = f->halfedge();
  return {h->target()->id, h->next()->target()->id, h->next()->next()->target()->id};
}

std::ostream& operator<<(std::ostream& out, const FaceRow& row) {
  return out << "Face " << row.id << " (" << row.corners[0] << " " << row.corners[1] << " "
             << row.corners[2] << ")";
}

std::vector<FaceRow> faceTable(const Tessary::Solid& mesh) {
  std::vector<FaceRow> rows;
  for (AVL::TreeIterator<Tessary::Face> it(mesh.faces); !it.end(); ++it) {
    const std::vector<int> c = corners(it.value());
    rows.push_back({it.value()->id, {c[0], c[1], c[2]}});
  }
  return rows;
}

StdoutCapture::StdoutCapture() {
  // Text still buffered from before would otherwise be flushed into the capture.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
}

std::string StdoutCapture::text() {
  // Pushes what stdio still buffers into the capture before it is read.
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string capturedStdout(const std::function<void()>& body) {
  StdoutCapture capture;
  body();
  return capture.text();
}

std::string stdoutFile() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Test name and process id keep parallel runs apart.
  return ::testing::TempDir() + "stdout_" + info->test_suite_name() + "_" + info->name() + "_" +
         std::to_string(getpid()) + ".txt";
}

}  // namespace support
