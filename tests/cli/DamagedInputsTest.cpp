// Inputs that are not what their names say: devices and other non-regular
// files, files of another format, and files shorter than their headers. Each
// ends the run with status 1 and a message naming the file, and nothing is
// written (they used to hang, or to be read as empty or partial meshes with
// status 0).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"

namespace {

using namespace clitest;

const std::string kByu =
    "1 4 4 12\n1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 3 -2\n1 2 -4\n2 3 -4\n1 4 -3\n";

struct Damaged {
  std::vector<std::string> args;
  const char* says;    // expected on standard error
  const char* output;  // a file the run must not leave, or ""
};

TEST(DamagedInputs, AreRefusedNamingTheFileAndNothingIsWritten) {
  TempDir dir;
  writeText(dir, "cube.m", cubeText());
  writeText(dir, "ico.byu", kByu);
  static const char kBmpStart[] = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0(\0\0\0";
  writeText(dir, "picture.bmp", std::string(kBmpStart, sizeof kBmpStart - 1));
  writeText(dir, "short.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n");
  writeText(dir, "short.ply",
            "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
            "property float z\nelement face 3\nproperty list uchar int vertex_indices\n"
            "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n");
  writeText(dir, "short.byu", "1 4 2 6\n1 2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 -3\n");
  writeText(dir, "dup.m",
            "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nFace 1 1 2 3\nFace 2 1 2 3\n");
  const std::vector<Damaged> cases = {
      {{"-printarea", "/dev/zero"}, "/dev/zero: not a regular file", ""},
      {{"-mesh2byu", "/dev/zero", "out.byu"}, "/dev/zero: not a regular file", "out.byu"},
      {{"-byu2mesh", "/dev/zero", "out.m"}, "/dev/zero: not a regular file", "out.m"},
      {{"-printarea", "ico.byu"}, "ico.byu: not a mesh file of this format", ""},
      {{"-mesh2byu", "picture.bmp", "out.byu"},
       "picture.bmp: not a mesh file of this format",
       "out.byu"},
      {{"-mesh2byu", "short.off", "out.byu"},
       "the file ends after 2 of 4 vertices; file refused",
       "out.byu"},
      {{"-mesh2byu", "short.ply", "out.byu"},
       "the file ends after 2 of 3 faces; file refused",
       "out.byu"},
      {{"-byu2mesh", "short.byu", "out.m"},
       "the file ends after 1 of 2 faces; file refused",
       "out.m"},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = gyrant(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    if (*c.output) {
      EXPECT_FALSE(exists(dir, c.output));
    }
  }

  // The same face twice is skipped with a message, so the area is one triangle's.
  const RunResult r = gyrant(dir, {"-printarea", "dup.m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "area = 0.500000\n");
  EXPECT_NE(r.err.find("dup.m:5: Face 2 repeats a face already read; line skipped"),
            std::string::npos)
      << r.err;
}

}  // namespace
