// Radial image rescaling: fillers pushed to the default radius, the template
// scaled by the standard's radius ratio over the cap, and the cap written.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HarmonicsFixtures.h"
#include "harmonics/CrossCor.h"
#include "mesh/Solid.h"
#include "support/Snapshots.h"

namespace radialImagesTest {

namespace {

using Tessary::CrossCor;
using Tessary::Point;
using Tessary::Solid;

const int kBw = 4;  // 64 vertices; the cap is ids 1..16, the first two rings

// Builds a sphere of radius scale whose vertex 1 carries the centre key, with the default radius
// as its fourth number, and whose vertex fillId is marked as a filler. The filler starts at norm
// scale, so the factor fillRadius / scale puts it at fillRadius: for scale 1 and fillRadius 0.5 it
// ends at 0.5.
std::unique_ptr<Solid> radialMesh(double scale, const std::string& centre, int fillId,
                                  double fillRadius) {
  auto mesh = fixtures::sphereMesh(kBw, [scale](const Point& u) { return u * scale; });
  mesh->idVertex(1)->string = "center=(" + centre + ")";
  Tessary::Vertex* fill = mesh->idVertex(fillId);
  fill->string = "fill=(1)";
  fill->point = fill->point * (fillRadius / scale);
  return mesh;
}

// A file that cannot be opened gives an empty list, which the callers' check on the ids then
// reports.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Swallows what the constructor prints. GoogleTest allows one stdout capture at a time, so this
// has to be called before a test starts its own.
std::unique_ptr<CrossCor> quietEngine() {
  testing::internal::CaptureStdout();
  auto cc = std::make_unique<CrossCor>(kBw, 32);
  testing::internal::GetCapturedStdout();
  return cc;
}

// The standard has radius 2 and the template 1, so the ratio is 2. The fillers sit at different
// ids, 5 in the standard and 3 in the template, which lets the file check tell whether both are
// dropped from both outputs. A template mean that counted its filler at 1.5 would be 16.5 / 16,
// and the printed ratio would not be exactly 2.
TEST(RadialImages, TemplateTakesTheStandardsScaleOverTheCap) {
  fixtures::InTempDir dir;
  auto standard = radialMesh(2.0, "0 0 0 9", 5, 2.0);
  auto tmpl = radialMesh(1.0, "0 0 0 1.5", 3, 0.5);
  auto cc = quietEngine();
  testing::internal::CaptureStdout();
  cc->correlate_radial_images(standard.get(), tmpl.get(), "std.txt", "tmp.txt", false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "done rotating template\nresize ratio: 2.000000\ndone resizing template\n");
  EXPECT_TRUE(cc->local);

  // All 64 vertices are checked, not just the 16 of the cap: the ratio comes from the cap but
  // scales the whole template. Vertex 3 goes 0.5, then 1.5, then 3.0.
  for (AVL::TreeIterator<Tessary::Vertex> it(tmpl->vertices); !it.end(); ++it) {
    const Tessary::Vertex* v = it.value();
    // The filler went out to the default radius 1.5 before the scaling by 2.
    const double want = v->id == 3 ? 3.0 : 2.0;
    EXPECT_NEAR(v->point.norm(), want, 1e-12) << v->id;
  }
  EXPECT_EQ(tmpl->idVertex(1)->string, "center=(0 0 0 1.5)");
  EXPECT_EQ(tmpl->idVertex(3)->string, "fill=(1)");

  // Both files list ids 1..16 but the two fillers, and only faces whose three
  // corners are listed.
  for (const std::string& path : {std::string("std.txt"), std::string("tmp.txt")}) {
    std::vector<int> ids;
    int faces = 0;
    for (const std::string& line : linesOf(path)) {
      int id, a, b, c;
      double x, y, z;
      if (std::sscanf(line.c_str(), "Vertex %d %lf %lf %lf", &id, &x, &y, &z) == 4) {
        ids.push_back(id);
        // The template was scaled onto the standard, so both files must show radius 2. The bound
        // is looser than the one above because these coordinates are read back from text.
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 2.0, 1e-6) << path << " " << line;
      } else {
        ASSERT_EQ(std::sscanf(line.c_str(), "Face %d %d %d %d", &id, &a, &b, &c), 4) << line;
        for (int corner : {a, b, c})
          EXPECT_TRUE(corner <= 16 && corner != 3 && corner != 5) << line;
        ++faces;
      }
    }
    // Comparing the whole vector also fixes the order of the lines, and fails if the file is
    // missing or empty.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})) << path;
    EXPECT_GT(faces, 0);
  }
}

// With the last argument true, the centre and filler marks of the template are gone after the run,
// while the standard keeps its own.
TEST(RadialImages, ClearingEmptiesTheTemplateStrings) {
  fixtures::InTempDir dir;
  auto standard = radialMesh(2.0, "0 0 0 9", 5, 2.0);
  auto tmpl = radialMesh(1.0, "0 0 0 1.5", 3, 0.5);
  auto cc = quietEngine();
  testing::internal::CaptureStdout();
  cc->correlate_radial_images(standard.get(), tmpl.get(), "std.txt", "tmp.txt", true);
  testing::internal::GetCapturedStdout();
  for (AVL::TreeIterator<Tessary::Vertex> it(tmpl->vertices); !it.end(); ++it)
    EXPECT_TRUE(it.value()->string.empty());
  EXPECT_EQ(standard->idVertex(1)->string, "center=(0 0 0 9)");
}

// Each call has a single defect, so the expected message shows which check ended the run with
// status 1. In the last one both meshes are valid and a.txt can be created, but the second path
// lies in a directory that does not exist.
TEST(RadialImagesDeathTest, MissingCentreOrOutputEndsTheRun) {
  fixtures::InTempDir dir;
  auto cc = quietEngine();
  auto good = radialMesh(2.0, "0 0 0 9", 5, 2.0);
  auto bare = fixtures::sphereMesh(kBw, fixtures::identity);
  EXPECT_EXIT_PRINTING(
      cc->correlate_radial_images(bare.get(), good.get(), "a.txt", "b.txt", false), 1,
      "invalid std radial mesh file:\nno 'center' key found in 1st vert's string\n");
  EXPECT_EXIT_PRINTING(
      cc->correlate_radial_images(good.get(), bare.get(), "a.txt", "b.txt", false), 1,
      "invalid tmp radial mesh file:\nno 'center' key found in 1st vert's string\n");
  auto tmpl = radialMesh(1.0, "0 0 0 1.5", 3, 0.5);
  EXPECT_EXIT_PRINTING(
      cc->correlate_radial_images(good.get(), tmpl.get(), "a.txt", "no/such/dir/b.txt", false), 1,
      "error opening no/such/dir/b.txt\ncan't write no/such/dir/b.txt: No such file or "
      "directory\n");
}

}  // namespace

}  // namespace radialImagesTest
