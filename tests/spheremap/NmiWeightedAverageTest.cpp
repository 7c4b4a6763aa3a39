// The NMI-weighted average of two subjects on an 8^3 image of unit voxels.
// Subject 1's deformed target is its template (NMI 1 everywhere); subject
// 2's is unrelated to its template. Meshes: a box over [2, 5]^3, deformed
// by shifts. The mean is checked against sum_s w_s d_s / sum_s w_s with the
// weights written to NMI1.raw and NMI2.raw.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "spheremap/NmiWeightedAverage.h"
#include "support/SmallMeshes.h"
#include "support/Snapshots.h"
#include "support/TempFiles.h"
#include "volume/FileIO_3D.h"

namespace nmiWeightedAverageTest {

namespace {

using Tessary::NmiWeightedAverageSettings;
using Tessary::Point;
using Tessary::Solid;
using Tessary::Vertex;

void writeImage(const std::string& name, const std::function<double(long, long, long)>& f) {
  Tessary::floatArray3D volume(8, 8, 8);
  for (long i = 0; i < 8; ++i)
    for (long j = 0; j < 8; ++j)
      for (long k = 0; k < 8; ++k) volume(i, j, k) = static_cast<float>(f(i, j, k));
  Tessary::Grid3D grid;
  grid.m = grid.n = grid.p = 8;
  grid.dx = grid.dy = grid.dz = 1;
  Tessary::FileIO_3D::write_bin_double(volume, name + ".img", name + ".hdr", &grid);
}

std::vector<float> readFloats(const std::string& name) {
  const std::string bytes = support::readFile(name);
  std::vector<float> values(bytes.size() / sizeof(float));
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  // Bytes left over after the last whole float are dropped by the division above.
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The constructor writes the input files of both subjects; a test then adjusts settings, calls run
// and checks the result. The box itself is not moved, since expectations are computed from its
// positions.
struct Fixture {
  // Declared first so that it is constructed before the constructor body writes any file and
  // destroyed after the other members.
  support::InTempDir here;
  // At each vertex the two deformed meshes lie sqrt(0.1^2 + 0.3^2 + 0.2^2) = 0.374 apart, far
  // above the tolerances of the checks, so a mean that follows the wrong subject shows.
  Point shift1{0.1, 0, 0}, shift2{0, 0.3, -0.2};
  Solid box;
  NmiWeightedAverageSettings settings;

  explicit Fixture(bool constantImages = false) {
    auto pattern = [](long i, long j, long k) { return double((i * 7 + j * 3 + k * 5) % 11); };
    auto other = [](long i, long j, long k) { return double((i * i + 2 * j + k * k * 3) % 5); };
    auto flat = [](long, long, long) { return 4.0; };
    // The lambdas capture nothing and share one signature, so both arms of the conditional convert
    // to the same function pointer type; a capture would break that. Target and template of
    // subject 1 get equal voxels.
    writeImage("t1", constantImages ? flat : pattern);
    writeImage("p1", constantImages ? flat : pattern);
    writeImage("t2", constantImages ? flat : pattern);
    writeImage("p2", constantImages ? flat : other);
    // The box spans 2 to 5 and the shifts keep it between 1.8 and 5.3, inside the image's voxels 0
    // to 7.
    support::buildBox(box, Point(3, 3, 3), Point(3.5, 3.5, 3.5));
    writeShifted("o1.m", Point(0, 0, 0));
    writeShifted("o2.m", Point(0, 0, 0));
    writeShifted("d1.m", shift1);
    writeShifted("d2.m", shift2);
    settings.targetImages = {"t1.img", "t2.img"};
    settings.templateImages = {"p1.img", "p2.img"};
    settings.originalMeshes = {"o1.m", "o2.m"};
    settings.deformedMeshes = {"d1.m", "d2.m"};
    // A vertex with no weight is expected where this mesh has it, hence the base + shift2 in the
    // checks.
    settings.resultPath = "d2.m";
  }

  void writeShifted(const char* name, Point shift) {
    Solid copy;
    box.copy(copy);
    for (AVL::TreeIterator<Vertex> it(copy.vertices); !it.end(); ++it) it.value()->point += shift;
    copy.write(name);
  }

  std::string run(Solid& result) {
    Solid sphere, grid;
    return support::capturedStdout(
        [&] { Tessary::nmiWeightedAverage(result, sphere, grid, settings); });
  }

  // Needs run first, which leaves the two weight files in the current directory. Weights pair with
  // vertices by the iteration order of box, results by id. A failed ASSERT ends this function
  // only, not the test that called it.
  void expectWeightedMean(const Solid& result) {
    const std::vector<float> w1 = readFloats("NMI1.raw"), w2 = readFloats("NMI2.raw");
    const std::size_t n = static_cast<std::size_t>(box.numVertices());
    ASSERT_EQ(w1.size(), n);
    ASSERT_EQ(w2.size(), n);
    std::size_t i = 0;
    for (AVL::TreeIterator<Vertex> it(box.vertices); !it.end(); ++it, ++i) {
      const Point base = it.value()->point;
      const double a = w1[i], b = w2[i];
      // Weights 1 and 0 give base + shift1; equal weights give base + (0.05, 0.15, -0.1).
      const Point want =
          a + b != 0 ? ((base + shift1) * a + (base + shift2) * b) / (a + b) : base + shift2;
      EXPECT_NEAR((result.idVertex(it.value()->id)->point - want).norm(), 0.0, 1e-5) << i;
    }
  }
};

TEST(NmiWeightedAverage, VoteGivesTheBestSubjectAndSoftWeightsGiveTheMean) {
  {
    Fixture f;
    // With no smoothing the votes stay whole zeros and ones, which allows the exact comparisons
    // below.
    f.settings.steps = 0;
    Solid result;
    const std::string out = f.run(result);
    EXPECT_EQ(out.rfind("NO sphere used\nN = 2\n", 0), 0u) << out;
    EXPECT_NE(out.find("done coumputing NMI weights\ndone single best\n"
                       "done normalizing for average\ndone for vote\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("done setting verts\ndone normalizing final verts\n"), std::string::npos);
    // Unsmoothed votes: subject 1 (NMI 1) everywhere.
    const std::size_t n = static_cast<std::size_t>(f.box.numVertices());
    EXPECT_EQ(readFloats("NMI1.raw"), std::vector<float>(n, 1.0f));
    EXPECT_EQ(readFloats("NMI2.raw"), std::vector<float>(n, 0.0f));
    f.expectWeightedMean(result);
  }
  {
    // The step count keeps its default here, so no weight values are assumed: the mean only has to
    // agree with the weights written.
    Fixture f;
    f.settings.soft = true;
    Solid result;
    f.run(result);
    f.expectWeightedMean(result);
  }
}

TEST(NmiWeightedAverage, ZeroTotalWeightKeepsThePosition) {
  for (bool soft : {false, true}) {
    SCOPED_TRACE(soft ? "soft" : "vote");
    Fixture f(true);  // constant images: NMI 0 everywhere
    f.settings.soft = soft;
    f.settings.steps = 0;
    Solid result;
    const std::string out = f.run(result);
    // Compares two truth values: the message must appear with soft weights and must be absent with
    // votes.
    EXPECT_EQ(out.find("total_weight[0] = 0\n") != std::string::npos, soft);
    for (AVL::TreeIterator<Vertex> it(f.box.vertices); !it.end(); ++it)
      EXPECT_NEAR((result.idVertex(it.value()->id)->point - (it.value()->point + f.shift2)).norm(),
                  0.0, 1e-6);
  }
}

TEST(NmiWeightedAverage, AThresholdFromTheBestZeroesFarSubjects) {
  // Subject 1 is best everywhere; subject 2 lies 0.36 from it. Soft weights
  // after a threshold of 0.1 leave subject 1 alone: the mean is its mesh.
  Fixture f;
  f.settings.soft = true;
  f.settings.steps = 0;
  f.settings.thresholdFromBest = true;
  f.settings.threshold = 0.1;
  Solid result;
  f.run(result);
  const std::size_t n = static_cast<std::size_t>(f.box.numVertices());
  // With subject 2 cut to 0, the normalized weight of subject 1 is its value over itself, so
  // exactly 1.
  EXPECT_EQ(readFloats("NMI2.raw"), std::vector<float>(n, 0.0f));
  EXPECT_EQ(readFloats("NMI1.raw"), std::vector<float>(n, 1.0f));
  f.expectWeightedMean(result);
}

}  // namespace

}  // namespace nmiWeightedAverageTest
