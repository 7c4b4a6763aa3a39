// End-to-end tests of the words that read a mesh by the ids of the regular
// sphere of a bandwidth (resampled surfaces, regular-sphere meshes): a mesh
// of another bandwidth, or no regular sphere at all, is refused before any
// work, naming both counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandFixtures.h"
#include "cli/SphereFixtures.h"
#include "cli/UcfTextFixtures.h"

namespace regularSphereMeshInputsTest {

namespace {

using namespace clitest;
using Tessary::Point;

// Drops the last face line of a written mesh: the vertex count stays right.
void dropLastFace(const TempDir& dir, const std::string& from, const std::string& to) {
  std::string text = readText(dir, from);
  const std::size_t at = text.rfind("Face ");
  ASSERT_NE(at, std::string::npos);
  text.erase(at, text.find('\n', at) + 1 - at);
  writeText(dir, to, text);
}

void writeInputs(const TempDir& dir) {
  writeSphere(dir, "open4.m", 4);
  writeSphere(dir, "closed4.m", 4, true);
  writeSphere(dir, "open8.m", 8);
  writeSphere(dir, "closed8.m", 8, true);
  dropLastFace(dir, "closed4.m", "holed4.m");
  writeText(dir, "ico.m", icosahedronText(1.0, Point(0, 0, 0)));
  writeCurve(dir, "c.ucf", {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}});
  writeFloats(dir, "v.raw", std::vector<float>(3 * 258, 1.0f));
  writeFloats(dir, "v66.raw", std::vector<float>(66, 1.0f));
}

struct Case {
  std::vector<std::string> args;
  std::string message;  // the last line on standard output
};

TEST(RegularSphereMeshInputs, AMeshOfAnotherBandwidthIsRefusedBeforeAnyWork) {
  const std::string lw = "-landmark_sphere_warp works on the regular sphere of bandwidth 4, ";
  const std::string either = "on the regular sphere of bandwidth 4, which has 64 (66 closed)";
  const std::vector<Case> cases = {
      // The landmark warp evaluates locations on the closed sphere.
      {{"-landmark_sphere_warp", "4", "ico.m", "ico.m", "c.ucf", "c.ucf", "o.m"},
       "ico.m has 12 vertices: " + lw + "which has 66"},
      {{"-landmark_sphere_warp4", "4", "closed4.m", "open4.m", "c.ucf", "c.ucf", "o.m"},
       "open4.m has 64 vertices: -landmark_sphere_warp4 works on the regular sphere of "
       "bandwidth 4, which has 66"},
      {{"-landmark_sphere_warp", "4", "holed4.m", "closed4.m", "c.ucf", "c.ucf", "o.m"},
       "holed4.m has 127 faces: " + lw + "which has 128"},
      // Closing adds the poles to the open sphere only.
      {{"-close_spherical_shape", "4", "closed4.m", "o.m"},
       "closed4.m has 66 vertices: -close_spherical_shape works on the open regular sphere of "
       "bandwidth 4, which has 64"},
      {{"-close_spherical_shape", "4", "open8.m", "o.m"},
       "open8.m has 256 vertices: -close_spherical_shape works on the open regular sphere of "
       "bandwidth 4, which has 64"},
      // Either form, by vertex id.
      {{"-FST", "4", "open8.m", "o.m"}, "open8.m has 256 vertices: -FST works " + either},
      {{"-FSTInv", "4", "holed4.m", "o.txt"},
       "holed4.m has 127 faces: -FSTInv works on the regular sphere of bandwidth 4, which has "
       "112 (128 closed)"},
      {{"-gausssmooth_shape", "4", "closed8.m", "0.1", "o.m"},
       "closed8.m has 258 vertices: -gausssmooth_shape works " + either},
      {{"-radialsmoothing", "4", "open8.m", "o.m"},
       "open8.m has 256 vertices: -radialsmoothing works " + either},
      {{"-radial_mask", "4", "open8.m", "o.raw"},
       "open8.m has 256 vertices: -radial_mask works " + either},
      {{"-crosscor", "4", "open4.m", "closed8.m", "o.m"},
       "closed8.m has 258 vertices: -crosscor works " + either},
      {{"-crosscor_gen", "4", "v66.raw", "v66.raw", "open8.m", "o.m"},
       "open8.m has 256 vertices: -crosscor_gen works " + either},
      {{"-subsample_regular", "4", "2", "open8.m", "o.m"},
       "open8.m has 256 vertices: -subsample_regular works " + either},
      {{"-regularsample2", "4", "ico.m", "open8.m", "o.m"},
       "open8.m has 256 vertices: -regularsample2 works " + either},
      {{"-regular2ucf", "4", "open8.m", "o.ucf"},
       "open8.m has 256 vertices: -regular2ucf works " + either},
      {{"-segment_by_curve", "4", "open8.m", "c.ucf", "o.raw"},
       "open8.m has 256 vertices: -segment_by_curve works " + either},
      {{"-project_to_regular_sphere", "4", "ico.m", "ico.m", "o.m"},
       "ico.m has 12 vertices: -project_to_regular_sphere works " + either},
      // Fields of vectors, one per grid id.
      {{"-print_spherical_field", "4", "1", "1", "1", "closed8.m", "o.m"},
       "closed8.m has 258 vertices: -print_spherical_field works " + either},
      {{"-rotation_interp", "8", "open4.m", "ico.m", "o.m"},
       "open4.m has 64 vertices: -rotation_interp works on the regular sphere of bandwidth 8, "
       "which has 256 (258 closed)"},
      {{"-Demons_VSH2", "4", "0.1", "v.raw", "v.raw", "0.1", "2", "0.001", "w.m", "f.m",
        "-prev_warp", "open8.m"},
       "open8.m has 256 vertices: -Demons_VSH2 works " + either},
      {{"-curve_function_reg_av", "4", "open8.m", "c.ucf", "g.raw", "t.raw", "p.raw"},
       "open8.m has 256 vertices: -curve_function_reg_av works " + either},
  };
  for (const Case& c : cases) expectRefusedWithLastLine(writeInputs, c.args, c.message);
}

// The hemispheres of the connectivity words are closed regular spheres of
// bandwidth 64, whatever the mesh of the other side.
void writeHemisphere(const TempDir& dir) {
  writeSphere(dir, "R.m", 32, true);
  writeCurve(dir, "fibres.ucf", {{0, 0, 0}, {0.5, 0, 0}});
}

void writeHemispheres(const TempDir& dir) {
  writeHemisphere(dir);
  writeSphere(dir, "R64.m", 64, true);
}

TEST(RegularSphereMeshInputs, ConnectivityHemispheresAreTheRegularSphereOfBandwidth64) {
  const std::string rest =
      " has 4,098 vertices: the connectivity words work on the regular sphere of bandwidth 64, "
      "which has 16,386";
  expectRefusedWithLastLine(writeHemisphere, {"-CC", "R.m", "R.m", "fibres.ucf", "o.raw"},
                            "R.m" + rest);
  expectRefusedWithLastLine(writeHemispheres, {"-CC_bin", "R64.m", "R.m", "fibres.ucf", "o.raw"},
                            "R.m" + rest);
}

}  // namespace

}  // namespace regularSphereMeshInputsTest
