// A refusal of an input begins with the program and the word typed, so that
// in a script of many runs the line says which run failed; the reader's own
// text, naming the file, follows.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/ToolRun.h"

namespace runNameLeadTest {

using toolrun::Outcome;
using toolrun::ScratchDir;

namespace {

const std::string gyrant = GYRANT_BIN;
const std::string tabulo = TABULO_BIN;
const std::string vellum = VELLUM_BIN;

const char* const kTetra =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
    "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\nFace 4 2 3 4\n";

// A curve that announces three points and holds two.
const char* const kShortCurve =
    "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
    "<levels>\n1\n<level number=>\n0\n<point_num=>\n3\n<contour_data=>\n0 0 0\n1 0 0\n";

std::string lastLine(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

TEST(RunNameLead, EveryProgramNamesTheRunBeforeTheRefusedFile) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string lead;     // what the refusal begins with
    std::string refused;  // the reader's text about the file, after the lead
  };
  const std::vector<Case> cases = {
      {gyrant,
       {"-printvolume", "nosuch.m"},
       "gyrant -printvolume: ",
       "Error is opening file nosuch.m: No such file or directory"},
      {gyrant,
       {"-laplacian_smooth_attribute", "tetra.m", "empty.raw", "out.raw"},
       "gyrant -laplacian_smooth_attribute: ",
       "empty.raw is empty"},
      {gyrant,
       {"-transform_ucf", "short.ucf", "m.txt", "out.ucf"},
       "gyrant -transform_ucf: ",
       "invalid ucf file short.ucf: bad point count 3"},
      {tabulo,
       {"-mean", "-float", "empty.raw", "empty.raw", "out.raw"},
       "tabulo -mean: ",
       "empty.raw is empty"},
      {vellum,
       {"nosuch.byu", "out.byu"},
       "vellum: ",
       "Could not open file nosuch.byu: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead + c.refused);
    ScratchDir dir;
    toolrun::writeText(dir.file("tetra.m"), kTetra);
    toolrun::writeText(dir.file("empty.raw"), "");
    toolrun::writeText(dir.file("short.ucf"), kShortCurve);
    toolrun::writeText(dir.file("m.txt"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    const Outcome o = toolrun::run(c.program, c.args, dir);
    EXPECT_EQ(o.status, 1);
    // Readers print on either stream; the refusal is the run's last line.
    const std::string line = lastLine(o.err.empty() ? o.out : o.err);
    EXPECT_EQ(line, c.lead + c.refused) << o.out << o.err;
    for (const char* output : {"out.raw", "out.ucf", "out.byu"})
      EXPECT_FALSE(std::filesystem::exists(dir.file(output))) << output;
  }
}

// A tetrahedron without its last face: one component with a boundary.
const char* const kOpenTetra =
    "Vertex 1 0 0 0\nVertex 2 1 0 0\nVertex 3 0 1 0\nVertex 4 0 0 1\n"
    "Face 1 1 3 2\nFace 2 1 2 4\nFace 3 1 4 3\n";

// A curve of one point.
const char* const kOnePointCurve =
    "<width=>\n1\n<height=>\n1\n<xrange=>\n0 0\n<yrange=>\n0 0\n<zrange=>\n0 0\n"
    "<levels>\n1\n<level number=>\n0\n<point_num=>\n1\n<contour_data=>\n0 0 0\n<end of "
    "level>\n<end>\n";

std::string floats(const std::vector<float>& values) {
  std::string bytes(values.size() * sizeof(float), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Refusals of what a file holds, found after it was read (its topology, its
// count of points, an id out of range), name the run as the readers do, on
// standard error.
TEST(RunNameLead, RefusalsOfWhatAFileHoldsNameTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string refusal;  // the whole last line
  };
  const std::vector<Case> cases = {
      {{"-spheremap", "open.m", "out.m"},
       "gyrant -spheremap: open.m: not a closed genus-0 surface (V - E + F = 1, 3 boundary edges, "
       "1 components)"},
      {{"-poly_curve", "one.ucf", "3"},
       "gyrant -poly_curve: curve file one.ucf holds fewer than two points"},
      {{"-CC_test_kernel_multiply", "kernel.raw", "vector.raw", "out.raw"},
       "gyrant -CC_test_kernel_multiply: kernel id outside 1..32768 in record 0 of kernel.raw"},
      {{"-test_patch_select", "4", "map.raw", "map.raw", "landmarks.txt", "out.txt"},
       "gyrant -test_patch_select: landmarks.txt: landmark vertex 999 is not on the regular "
       "sphere of bandwidth 4"},
      {{"-obj2mesh", "bad.obj", "out.m"}, "gyrant -obj2mesh: invalid obj file bad.obj"},
  };
  ScratchDir dir;
  toolrun::writeText(dir.file("open.m"), kOpenTetra);
  toolrun::writeText(dir.file("one.ucf"), kOnePointCurve);
  // One record: ids 0 and 1, weight 1.
  toolrun::writeText(dir.file("kernel.raw"), floats({0.0f, 1.0f, 1.0f}));
  toolrun::writeText(dir.file("vector.raw"), floats(std::vector<float>(32768, 1.0f)));
  // The closed regular sphere of bandwidth 4: 4 * 4^2 + 2 values.
  toolrun::writeText(dir.file("map.raw"), floats(std::vector<float>(66, 1.0f)));
  toolrun::writeText(dir.file("landmarks.txt"), "999 0.1\n");
  toolrun::writeText(dir.file("bad.obj"), "P 0.3 0.7 0.5 100 1 0\n\n 0\n 5\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const Outcome o = toolrun::run(gyrant, c.args, dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(lastLine(o.err), c.refusal) << o.out << o.err;
    EXPECT_EQ(o.out.find(c.refusal), std::string::npos) << o.out;
    for (const char* output : {"out.m", "out.raw", "out.txt", "poly2.ucf"})
      EXPECT_FALSE(std::filesystem::exists(dir.file(output))) << output;
  }
}

}  // namespace

}  // namespace runNameLeadTest
