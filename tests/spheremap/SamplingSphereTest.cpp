/*
 * Resamples a mapped ellipsoid at the vertices of a target sphere and checks the mesh read back
 * from the result file. The helper keeps the order the sampler needs: dividingmesh writes the
 * portion files, then findtriangle_cross uses them up and writes the result. The portion files
 * must be gone after that call, and the working directory once the sampler is destroyed, even when
 * the result cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "spheremap/Sampling_sphere.h"
#include "support/SmallMeshes.h"
#include "support/TempFiles.h"

namespace samplingSphereTest {

using Tessary::Point;
using Tessary::Sampling_sphere;
using Tessary::Solid;

namespace {

// Holds for directories as well as files, so it serves both the portion files and the working
// directory.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A closed sphere mesh whose vertices carry their unit directions as
// "conformal" and sit at (a x, b y, c z).
void mappedEllipsoid(Solid& mesh, double a, double b, double c) {
  support::buildSphere(mesh, 2);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh.vertices); !it.end(); ++it) {
    Tessary::Vertex* v = it.value();
    const Point u = v->point / v->point.norm();
    std::ostringstream s;
    // The stream's default precision keeps six significant digits, so 1/3 is stored as 0.333333
    // while the position keeps its full double value.
    s << "conformal=(" << u.x << ' ' << u.y << ' ' << u.z << ")";
    v->string = s.str();
    v->point = Point(a * u.x, b * u.y, c * u.z);
  }
}

// Runs the resampling; returns the result read back.
std::unique_ptr<Solid> resample(Solid& mapped, Solid& target, const std::string& dir,
                                std::string* console = nullptr) {
  const std::string out = support::tempPath("resampled.m");
  testing::internal::CaptureStdout();
  {
    // The inner block ends the sampler's life before the directory is looked for, and before the
    // capture is closed.
    Sampling_sphere s(&mapped, &target, dir.c_str());
    s.dividingmesh();
    EXPECT_TRUE(exists(s.portion1_path) && exists(s.portion4_path));
    s.findtriangle_cross(out.c_str());
    EXPECT_FALSE(exists(s.portion1_path) || exists(s.portion2_path) || exists(s.portion3_path) ||
                 exists(s.portion4_path));
  }
  const std::string text = testing::internal::GetCapturedStdout();
  if (console) *console = text;
  EXPECT_FALSE(exists(dir));
  auto result = std::make_unique<Solid>();
  std::ifstream in(out);
  // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(result->read(in));
  return result;
}

}  // namespace

TEST(SamplingSphere, ItsOwnSphereAsTargetReproducesThePositions) {
  Solid mapped, target;
  mappedEllipsoid(mapped, 30, 20, 45);
  support::buildSphere(target, 2);
  std::string console;
  auto result = resample(mapped, target, support::tempPath("portions"), &console);
  // Five lines of five characters each make the 25 compared; later output is left open.
  EXPECT_EQ(console.substr(0, 25), "Okay\nOkay\nOkay\nOkay\nOkay\n");
  ASSERT_EQ(result->numVertices(), target.numVertices());
  ASSERT_EQ(result->numFaces(), target.numFaces());
  // Both meshes come from the same buildSphere call, so equal ids mean equal directions. At the
  // longest axis, 45, six digits round by at most 0.00005, well within the tolerance.
  for (AVL::TreeIterator<Tessary::Vertex> it(mapped.vertices); !it.end(); ++it) {
    const Tessary::Vertex* r = result->idVertex(it.value()->id);
    ASSERT_NE(r, nullptr);
    // Six significant digits went through the portion and result files.
    EXPECT_LT((r->point - it.value()->point).norm(), 1e-3) << "vertex " << it.value()->id;
  }
}

TEST(SamplingSphere, EveryTargetDirectionLandsOnTheMappedSurfaceAlongItself) {
  // Positions twice the spherical ones: the interpolated point is the central
  // projection of the direction onto the face, scaled by 2.
  Solid mapped, target;
  mappedEllipsoid(mapped, 2, 2, 2);
  support::buildSphere(target, 3, 1.0, 0.0, 0.05);
  // Directions off the mapped mesh's vertices, with x or z exactly 0 among them.
  std::mt19937 rng(3);
  std::normal_distribution<double> n;
  int k = 0;
  for (AVL::TreeIterator<Tessary::Vertex> it(target.vertices); !it.end(); ++it, ++k) {
    Point d(n(rng), n(rng), n(rng));
    // At k = 0 both conditions hold, which leaves a direction along the y axis.
    if (k % 17 == 0) d.x = 0;
    if (k % 13 == 0) d.z = 0;
    it.value()->point = d / d.norm();
  }
  auto result = resample(mapped, target, support::tempPath("portions2") + "/");
  ASSERT_EQ(result->numVertices(), target.numVertices());
  for (AVL::TreeIterator<Tessary::Vertex> it(target.vertices); !it.end(); ++it) {
    const Point P = it.value()->point;
    const Point r = result->idVertex(it.value()->id)->point;
    // P has unit length, so the cross product's norm is the distance of r from the line through P.
    // It would also vanish for the opposite direction, which the dot product below rules out.
    EXPECT_LT((r ^ P).norm(), 1e-4)
        << P.x << " " << P.y << " " << P.z << " -> " << r.x << " " << r.y << " " << r.z;
    EXPECT_GT(r * P, 1.7);  // inside the sphere of radius 2, not far from it
    EXPECT_LE(r.norm(), 2.0 + 1e-5);
  }
}

TEST(SamplingSphere, ADirectoryWithOrWithoutItsSlashGivesThePaths) {
  Solid mapped, target;
  mappedEllipsoid(mapped, 1, 1, 1);
  const std::string dir = support::tempPath("same");
  Sampling_sphere a(&mapped, &target, dir.c_str());
  Sampling_sphere b(&mapped, &target, (dir + "/").c_str());
  EXPECT_EQ(a.directory, dir + "/");
  EXPECT_EQ(b.directory, a.directory);
  // The portion paths are empty until dividingmesh has run.
  EXPECT_TRUE(a.portion1_path.empty());
}

TEST(SamplingSphere, AResultFileThatCannotBeCreatedIsAnError) {
  Solid mapped, target;
  mappedEllipsoid(mapped, 1, 1, 1);
  support::buildSphere(target, 1);
  const std::string dir = support::tempPath("failing");
  testing::internal::CaptureStdout();
  {
    Sampling_sphere s(&mapped, &target, dir.c_str());
    s.dividingmesh();
    // The parent directories do not exist, so opening the result fails while the portion files are
    // still on disk.
    EXPECT_THROW(s.findtriangle_cross((dir + "/no/such/dir/out.m").c_str()), std::runtime_error);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(exists(dir));
}

}  // namespace samplingSphereTest
