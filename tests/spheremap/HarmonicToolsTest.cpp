/*
 * Checks spherical-map optimisation, curve tracking, curvature fitting and text writers on tiny
 * meshes whose answers can be worked out by hand. Data mostly starts as "key=(...)" text in the
 * vertex strings, is read into per-vertex traits, is changed by an energy, descent or geometry
 * step, and is then checked in the traits or in a written file. The traits must be attached before
 * a reader or solver touches them, so each test wraps its mesh first. Energies and gradients also
 * need compute_parameter to have run on that mesh. Tests that write files first create a working
 * directory, since the code under test takes bare file names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "meshproc/pointlocator_2d.h"
#include "spheremap/MapFixtures.h"
#include "spheremap/Optimizer.h"
#include "spheremap/OptimizerTraits.h"
#include "spheremap/WorkDir.h"
#include "support/SmallMeshes.h"
#include "support/TempFiles.h"

namespace harmonicToolsTest {

using namespace spheremapTest;
using Tessary::HarmonicOptimizer;
using Tessary::OPTIMIZERFaceTrait;
using Tessary::OPTIMIZERVertexTrait;
using Tessary::Process_CG0_CM;
using Tessary::Vertex;

namespace {

// Returns a reference into the mesh's own trait, so a test can set inputs through it as well as
// read results. Ids count from 1, and the traits must already be attached.
OPTIMIZERVertexTrait& vt(Solid& mesh, int id) {
  return Tessary::trait<OPTIMIZERVertexTrait>(mesh.idVertex(id));
}

// A mesh with the optimizer's traits, removed again at the end.
struct WithTraits {
  // The destructor body runs before this member is released, so RemTrait still has a live mesh to
  // work on.
  std::unique_ptr<Solid> mesh;
  explicit WithTraits(std::unique_ptr<Solid> m) : mesh(std::move(m)) {
    // The parameter m is empty after the move, so the traits are attached through the member.
    Process_CG0_CM(mesh.get()).AddTrait();
  }
  // An optimizer declared after the wrapper in a test is destroyed before it, so the traits
  // outlive the optimizer that uses them.
  ~WithTraits() { Process_CG0_CM(mesh.get()).RemTrait(); }
};

// A right triangle in the plane z = 0 with ids 1 to 3, small enough for a test to compare whole
// output files.
std::unique_ptr<Solid> triangle() {
  return meshOf({Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)}, {{1, 2, 3}});
}

// Vertices lie at whole coordinates from 0 to n and are numbered row by row: the id of (x, y) is y
// (n + 1) + x + 1. In grid(3), for example, (1, 1) is 6 and (2, 2) is 11.
std::unique_ptr<Solid> grid(int n) {
  auto mesh = std::make_unique<Solid>();
  support::buildGrid(*mesh, n);
  return mesh;
}

std::unique_ptr<Solid> octahedron() {
  auto mesh = std::make_unique<Solid>();
  support::buildRegularOctahedron(*mesh);
  return mesh;
}

// Replaces the whole string, so a key left out of s is gone from the vertex, not kept from an
// earlier call.
void setString(Solid& mesh, int id, const std::string& s) { mesh.idVertex(id)->string = s; }

// Rounds to float and widens again. The result for 0.1 is not the double 0.1, so an exact
// comparison shows that a value went through single precision.
double f(double v) { return static_cast<float>(v); }

// Exact comparison without a tolerance, for points that must stay untouched or have coordinates
// without rounding. A NaN coordinate makes it false.
bool same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// ---- Trait-string readers ----

TEST(HarmonicTools, ReadersCopyEachKeyThroughSinglePrecision) {
  WithTraits w(triangle());
  Solid& m = *w.mesh;
  setString(m, 1,
            "rgb=(0.1 0.2 0.3) pdmin_conf=(0.4 0.5) uv=(0.9 1.1) conformal=(1.2 1.3 1.4) "
            "landmarkpos=(1.5 1.6 1.7)");
  // The value -99999 is a whole number that a float holds exactly, so the trip through single
  // precision cannot shift it off the sentinel.
  setString(m, 2, "pdmin=(0.6 0.7 0.8) landmarkpos=(-99999 0 0)");
  HarmonicOptimizer h(&m);
  h.read_rgb();
  h.readuv();
  h.readconformal();
  h.readlandmarkpos();
  h.readpd();
  OPTIMIZERVertexTrait& a = vt(m, 1);
  EXPECT_EQ(a.rgb.x, f(0.1));
  EXPECT_EQ(a.rgb.z, f(0.3));
  EXPECT_EQ(a.uv_u, f(0.9));
  EXPECT_EQ(a.uv_v, f(1.1));
  EXPECT_EQ(a.conformal.y, f(1.3));
  EXPECT_EQ(a.landmarkpos.z, f(1.7));
  // Vertex 1 has only the two-number key pdmin_conf. readpd puts that pair into pdmin and leaves z
  // at 0.
  EXPECT_EQ(a.pdmin.x, f(0.4));
  EXPECT_EQ(a.pdmin.y, f(0.5));
  EXPECT_EQ(a.pdmin.z, 0.0);
  // reading_pd fills the same pdmin field from the three-number key, so what readpd left there is
  // checked before this call.
  h.reading_pd();
  EXPECT_EQ(vt(m, 2).pdmin.z, f(0.8));
  // Vertex 3 has no landmarkpos: no landmark; vertex 2 names the sentinel.
  EXPECT_EQ(vt(m, 3).landmarkpos.x, -99999.0);
  EXPECT_EQ(vt(m, 2).landmarkpos.x, -99999.0);
}

// ---- Landmark map ----

TEST(HarmonicTools, LandmarkEnergyIsTheHarmonicEnergyPlusThePullOfLandmarks) {
  WithTraits w(octahedron());
  Solid& m = *w.mesh;
  HarmonicOptimizer h(&m);
  h.compute_parameter();
  for (AVL::TreeIterator<Vertex> it(m.vertices); !it.end(); ++it) {
    OPTIMIZERVertexTrait& t = Tessary::trait<OPTIMIZERVertexTrait>(it.value());
    const Point p = it.value()->point;
    // Shearing the positions gives a map that differs from the mesh itself, while the sentinel in
    // landmarkpos keeps the pull out of the baseline energy.
    t.conformal = Point(p.x + 0.1 * p.y, p.y, p.z - 0.2 * p.x);
    t.landmarkpos = Point(-99999, 0, 0);
  }
  const double harmonic = h.Energy();
  EXPECT_NEAR(h.EnergyWithLandmarkEnergy(3.0), harmonic, 1e-6 * harmonic);
  struct Case {
    double x;
    bool landmark;
  };
  // Only x decides whether a vertex is a landmark, and only the exact sentinel switches it off:
  // -99998.9 already counts, although it lies just 0.1 away.
  const Case cases[] = {{-99999.0, false}, {-99998.9, true}, {0.25, true}};
  for (const Case& c : cases) {
    vt(m, 2).landmarkpos = Point(c.x, 0.5, -0.5);
    const Point d = vt(m, 2).conformal - vt(m, 2).landmarkpos;
    // The pull is half the weight times the squared distance, so a weight of 3 adds 1.5 times d *
    // d for this one vertex.
    const double expect = harmonic + (c.landmark ? 0.5 * 3.0 * (d * d) : 0.0);
    EXPECT_NEAR(h.EnergyWithLandmarkEnergy(3.0), expect, 1e-6 * expect) << c.x;
  }
  // NaN is not equal to the sentinel, so the vertex still counts and the total turns NaN. A
  // condition written as x > -99999 would be false here and drop the vertex silently.
  vt(m, 2).landmarkpos.x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(h.EnergyWithLandmarkEnergy(3.0)));
}

TEST(HarmonicTools, LandmarkGradientIsTheEnergyDerivativeAndItsTangentPartIsTangent) {
  WithTraits w(octahedron());
  Solid& m = *w.mesh;
  HarmonicOptimizer h(&m);
  h.compute_parameter();
  for (AVL::TreeIterator<Vertex> it(m.vertices); !it.end(); ++it) {
    OPTIMIZERVertexTrait& t = Tessary::trait<OPTIMIZERVertexTrait>(it.value());
    const Point p = it.value()->point;
    t.conformal = Point(p.x + 0.3 * p.z, p.y - 0.2 * p.x, p.z);
    // Odd ids are pulled and even ids are not, so the gradient is checked with and without the
    // landmark term.
    t.landmarkpos = it.value()->id % 2 ? Point(0.1, 0.7, -0.2) : Point(-99999, 0, 0);
  }
  const double lambda = 2.0;
  h.LaplacianWithLandmarkEnergy(lambda);
  // Central differences have no truncation error on a quadratic. For the pull with weight 2, ((d +
  // s)^2 - (d - s)^2) / (2 s) = 2 d, which is the weight times the distance along that axis.
  const double step = 1e-3;
  for (int id = 1; id <= m.numVertices(); ++id) {
    OPTIMIZERVertexTrait& t = vt(m, id);
    for (int axis = 0; axis < 3; ++axis) {
      Point e;
      (axis == 0 ? e.x : axis == 1 ? e.y : e.z) = step;
      // The saved point is put back after both probes instead of undoing the step by arithmetic,
      // so later probes see exactly the same map.
      const Point c = t.conformal;
      t.conformal = c + e;
      const double up = h.EnergyWithLandmarkEnergy(lambda);
      t.conformal = c - e;
      const double down = h.EnergyWithLandmarkEnergy(lambda);
      t.conformal = c;
      const double g = axis == 0 ? t.grad.x : axis == 1 ? t.grad.y : t.grad.z;
      EXPECT_NEAR((up - down) / (2 * step), g, 2e-3) << id << " " << axis;
    }
  }
  // The sheared conformal points need not have unit length. A projection that assumes they do
  // would leave a remainder along the vector, so the product below is zero only if the true length
  // is taken into account.
  h.AbsoluteDifferentiationWithLandmarkEnergy(lambda);
  for (int id = 1; id <= m.numVertices(); ++id)
    EXPECT_NEAR(vt(m, id).grad * vt(m, id).conformal, 0.0, 1e-12);
}

TEST(HarmonicTools, LandmarkDescentRunsItsStepsAndPullsLandmarksToTheirTargets) {
  // Bare names passed to the code under test, such as "log.txt", end up in this directory, and
  // dir.path gives the full path to read them back.
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(octahedron());
  Solid& m = *w.mesh;
  for (AVL::TreeIterator<Vertex> it(m.vertices); !it.end(); ++it) {
    const Point p = it.value()->point / it.value()->point.norm();
    std::ostringstream s;
    s << "conformal=(" << p.x << ' ' << p.y << ' ' << p.z << ")";
    it.value()->string = s.str();
  }
  // The target is a unit vector because the map stays on the unit sphere and could not reach a
  // point off it.
  const Point target = Point(1, 1, 0.2) / Point(1, 1, 0.2).norm();
  Vertex* moved = m.idVertex(1);
  const Point start = moved->point / moved->point.norm();
  std::ostringstream s;
  s << moved->string.str() << " landmarkpos=(" << target.x << ' ' << target.y << ' ' << target.z
    << ")";
  // The landmark is appended to the existing text, since a string without the conformal key would
  // lose this vertex's starting position.
  moved->string = s.str();

  // A threshold of 0 never stops early: 8000 steps, every tenth logged.
  testing::internal::CaptureStderr();
  Process_CG0_CM(&m).variationaloptimized(5.0f, 0.01f, 0.0f, "log.txt", "out.m");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Energey differency"), std::string::npos);
  const std::string log = support::readFile(dir.path("log.txt"));
  int steps = 0;
  for (size_t at = log.find("Step"); at != std::string::npos; at = log.find("Step", at + 1))
    ++steps;
  // Entries are labelled 0, 10, 20 and so on up to 7990, which makes 8000 / 10 = 800 of them.
  EXPECT_EQ(steps, 800);
  EXPECT_NE(log.find("Step7990\nEnergy(harmonic+landmark) is:"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n");
  const Point end = vt(m, 1).conformal;
  EXPECT_LT((end - target).norm(), (start - target).norm());
  // Moving along a tangent leaves the sphere slightly, so the unit length at the end shows that
  // the map is brought back to it.
  EXPECT_NEAR(end.norm(), 1.0, 1e-12);
  // The written mesh carries the optimised map.
  std::ifstream in(dir.path("out.m"));
  Solid back;
  ASSERT_TRUE(back.read(in));
  Point written;
  ASSERT_TRUE(back.idVertex(1)->get_vector_attribute(&written, "conformal"));
  // The file holds rounded decimals, so the comparison with the trait needs a tolerance.
  EXPECT_LT((written - end).norm(), 1e-5);

  // A threshold no step can meet stops at once, with the message.
  testing::internal::CaptureStderr();
  // The traits still hold the map of the run above. Calling LandmarkEnergy directly skips the
  // setup done by variationaloptimized, so compute_parameter is called here.
  HarmonicOptimizer h(&m);
  h.compute_parameter();
  h.LandmarkEnergy(5.0f, 0.01f, 1e12f, "log2.txt");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Energey differency is too small\n"),
            std::string::npos);
  // The stop comes before the first log entry, so even step 0 is not logged.
  EXPECT_EQ(support::readFile(dir.path("log2.txt")), "");
}

// ---- Curve tracking ----

TEST(HarmonicTools, TrackingEnergyAveragesTheTangentMisfitOverTheSegments) {
  WithTraits w(triangle());
  HarmonicOptimizer h(w.mesh.get());
  // Four points make three segments of lengths 1, 2 and 2. The unequal lengths show that the
  // tangents are normalised before they are compared.
  const Point P[4] = {Point(0, 0, 0), Point(1, 0, 0), Point(3, 0, 0), Point(3, 2, 0)};
  const Point along[3] = {Point(1, 0, 0), Point(1, 0, 0), Point(0, 1, 0)};
  const Point across[3] = {Point(0, 1, 0), Point(0, 1, 0), Point(0, 1, 0)};
  EXPECT_NEAR(h.Energy_tracking(3, P, along), 0.0, 1e-15);
  // On the first two segments the unit tangent (1, 0, 0) differs from (0, 1, 0) by a squared
  // distance of 2. The last one matches, so the mean is 4 / 3.
  EXPECT_NEAR(h.Energy_tracking(3, P, across), (2.0 + 2.0 + 0.0) / 3, 1e-15);
  // With no segments the result is 0, not the NaN that dividing by the count would give.
  EXPECT_EQ(h.Energy_tracking(0, P, along), 0.0);
}

TEST(HarmonicTools, TrackingMovesTheInnerPointsAndKeepsTheEnds) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(grid(3));
  Solid& m = *w.mesh;
  // The same direction at every vertex makes the interpolated field (1, 0, 0) wherever a curve
  // point lies, so the expected moves need no interpolation.
  for (AVL::TreeIterator<Vertex> it(m.vertices); !it.end(); ++it) it.value()->string = "pd=(1 0 0)";
  Tessary::pointlocator_2d field(&m);
  HarmonicOptimizer h(&m);
  // Two vertices, (1, 1) and (2, 2): the first stays, the second moves to
  // P1 + 0.1 (D0 - unit(P1 - P0)).
  support::writeFile(dir.path("two.txt"), "2\n6 11\n");
  h.tracking_fast("two.txt", "two_out.txt");
  const double r = 1 / std::sqrt(2.0);
  std::istringstream two(support::readFile(dir.path("two_out.txt")));
  int n;
  Point q0, q1;
  two >> n >> q0.x >> q0.y >> q0.z >> q1.x >> q1.y >> q1.z;
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(same(q0, Point(1, 1, 0)));
  // With r about 0.7071 the moved point is (2.0293, 1.9293). The tolerance covers the rounded
  // decimals in the file.
  EXPECT_NEAR(q1.x, 2 + 0.1 * (1 - r), 1e-5);
  EXPECT_NEAR(q1.y, 2 - 0.1 * r, 1e-5);
  // Three vertices (0, 1), (1, 2), (2, 2): both ends stay, the middle moves by
  // 0.1 (pd - unit tangent from the first point).
  support::writeFile(dir.path("three.txt"), "3\n5 10 11\n");
  h.tracking_fast("three.txt", "three_out.txt");
  std::istringstream three(support::readFile(dir.path("three_out.txt")));
  Point p[3];
  three >> n;
  for (Point& x : p) three >> x.x >> x.y >> x.z;
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(same(p[0], Point(0, 1, 0)));
  EXPECT_TRUE(same(p[2], Point(2, 2, 0)));
  // The tangent from (0, 1) to (1, 2) is (r, r), so the middle point goes to about (1.0293,
  // 1.9293).
  EXPECT_NEAR(p[1].x, 1 + 0.1 * (1 - r), 1e-5);
  EXPECT_NEAR(p[1].y, 2 - 0.1 * r, 1e-5);
}

// ---- Colouring, splitting, averaging, writers ----

TEST(HarmonicTools, WritersGiveTheirLineFormats) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(triangle());
  Solid& m = *w.mesh;
  setString(m, 1, "rgb=(1 0 0) uv=(0.5 0.25) conformal=(0 0 1)");
  setString(m, 2, "rgb=(0 1 0) uv=(1 0) conformal=(1 0 0)");
  setString(m, 3, "uv=(0 1) conformal=(0 1 0)");
  Process_CG0_CM p(&m);
  // The file gets the uv pair as position with z 0. Vertex 3 has no rgb key and comes out black.
  p.meshtouv("uv.m");
  EXPECT_EQ(support::readFile(dir.path("uv.m")),
            "Vertex 1 0.5 0.25 0 {rgb=(1 0 0)}\nVertex 2 1 0 0 {rgb=(0 1 0)}\n"
            "Vertex 3 0 1 0 {rgb=(0 0 0)}\nFace  1 1 2 3\n");
  // Here the conformal point becomes the position. Whole files are compared, so the spacing counts
  // too: this format has no blank before the brace and one after "Face".
  p.meshtosphere("sphere.m");
  EXPECT_EQ(support::readFile(dir.path("sphere.m")),
            "Vertex 1 0 0 1{rgb=(1 0 0)}\nVertex 2 1 0 0{rgb=(0 1 0)}\n"
            "Vertex 3 0 1 0{rgb=(0 0 0)}\nFace 1 1 2 3\n");
  int ids1[] = {3}, ids2[] = {1};
  // The ids of both lists are painted, here 3 and 1, and vertex 2 keeps its own colour. The first
  // argument names no existing file and has no effect on the result.
  p.addlandmarkblue("ignored", ids1, ids2, 1, "blue.m");
  EXPECT_EQ(support::readFile(dir.path("blue.m")),
            "Vertex 1 0 0 0 {rgb=(0 0 1)}\nVertex 2 1 0 0 {rgb=(0 1 0)}\n"
            "Vertex 3 0 1 0 {rgb=(0 0 1)}\nFace  1 1 2 3\n");
  p.addlandmarkblue("ignored", ids1, ids2, 0, "none.m");
  // Vertex 1 is red again although the call before painted it blue, so colours come from the
  // strings anew on each call. The 29 characters are exactly the first line with its newline.
  EXPECT_EQ(support::readFile(dir.path("none.m")).substr(0, 29), "Vertex 1 0 0 0 {rgb=(1 0 0)}\n");
  support::writeFile(dir.path("pairs.txt"), "1\n2 3\n");
  // The list file holds a count and then one pair of vertex ids per entry.
  p.addinitiallandmark1("pairs.txt", "pairs.m");
  EXPECT_NE(support::readFile(dir.path("pairs.m")).find("Vertex 2 1 0 0 {rgb=(0 0 1)}\n"),
            std::string::npos);
  // Vertex 3 has no "rgb": it keeps the blue of the last colouring.
  HarmonicOptimizer h(&m);
  // The writer takes conformal from the traits, so the strings are read into them first. Vertex 2
  // was painted blue by the pair list, yet is written green because its string names that colour.
  h.readconformal();
  h.writeoutmesh("out.m");
  EXPECT_EQ(support::readFile(dir.path("out.m")),
            "Vertex 1 0 0 0 {rgb=(1 0 0) conformal=(0 0 1)}\n"
            "Vertex 2 1 0 0 {rgb=(0 1 0) conformal=(1 0 0)}\n"
            "Vertex 3 0 1 0 {rgb=(0 0 1) conformal=(0 1 0)}\nFace 1 1 2 3\n");
  EXPECT_THROW(h.writeoutmesh(dir.path("no/such/dir/out.m").c_str()), std::runtime_error);
}

TEST(HarmonicTools, EdgeSplitUsesTheSecondBlockOfTheList) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(grid(2));
  Solid& m = *w.mesh;
  // Each block is a count followed by vertex pairs. The second block names the edge from (1, 0) to
  // (2, 0), whose midpoint is (1.5, 0). The first block's edge would give (0.5, 0) instead.
  support::writeFile(dir.path("split.txt"), "1\n1 2\n1\n2 3\n");
  testing::internal::CaptureStdout();
  Process_CG0_CM(&m).edgesplitvariational("split.txt");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Variational: Edge Splitting\n\nEdge Splitting for landmark...\n\n0 edge splitted!\n");
  std::ifstream in(dir.path("brain_landmarksplit.m"));
  Solid back;
  ASSERT_TRUE(back.read(in));
  // The grid has 3 x 3 = 9 vertices, so 10 means exactly one split.
  EXPECT_EQ(back.numVertices(), 10);
  bool midpoint = false;
  for (AVL::TreeIterator<Vertex> it(back.vertices); !it.end(); ++it)
    midpoint = midpoint || same(it.value()->point, Point(1.5, 0, 0));
  EXPECT_TRUE(midpoint);
}

// The shifts along x are 1 to 7, with sum 28 and mean 28 / 7 = 4; along y they are doubled and
// negative, giving -8. The wrapped mesh only receives the result: counting it as an eighth would
// give 3.5. Despite its name, coord_sum ends up holding the mean.
TEST(HarmonicTools, AveragingTakesTheMeanOfSevenMeshes) {
  WithTraits w(triangle());
  std::unique_ptr<Solid> others[7];
  for (int k = 0; k < 7; ++k) {
    others[k] = triangle();
    for (AVL::TreeIterator<Vertex> it(others[k]->vertices); !it.end(); ++it)
      it.value()->point += Point(k + 1, -2.0 * (k + 1), 0.5);
  }
  Process_CG0_CM(w.mesh.get())
      .averaging(others[0].get(), others[1].get(), others[2].get(), others[3].get(),
                 others[4].get(), others[5].get(), others[6].get());
  for (int id = 1; id <= 3; ++id) {
    const Point expect = w.mesh->idVertex(id)->point + Point(4, -8, 0.5);
    EXPECT_LT((vt(*w.mesh, id).coord_sum - expect).norm(), 1e-12);
  }
}

// ---- Curvature, principal directions, exports ----

TEST(HarmonicTools, FramesAndPrincipalDirectionsOfKnownForms) {
  WithTraits w(triangle());
  Solid& m = *w.mesh;
  HarmonicOptimizer h(&m);
  vt(m, 1).normal = Point(0, 0, 1);
  vt(m, 2).normal = Point(0, 1, 0);
  vt(m, 3).normal = Point(0.6, 0, 0.8);
  h.coordinate();
  // Both exact frames are right-handed: e1 ^ e2 gives back the normal. For the tilted third normal
  // only perpendicularity is checked.
  EXPECT_TRUE(same(vt(m, 1).e1, Point(-1, 0, 0)));
  EXPECT_TRUE(same(vt(m, 1).e2, Point(0, -1, 0)));
  EXPECT_TRUE(same(vt(m, 2).e1, Point(1, 0, 0)));
  EXPECT_TRUE(same(vt(m, 2).e2, Point(0, 0, -1)));
  for (int id = 1; id <= 3; ++id) {
    EXPECT_NEAR(vt(m, id).e1 * vt(m, id).normal, 0.0, 1e-15);
    EXPECT_NEAR(vt(m, id).e2 * vt(m, id).normal, 0.0, 1e-15);
  }

  // With the coordinate axes as frame, the x and y of a returned direction are its coefficients in
  // e1 and e2, so the matrix products below can use them directly.
  const Point e1(1, 0, 0), e2(0, 1, 0);
  struct Case {
    double e, f, g;
  };
  const Case cases[] = {{2, 0, 1}, {1, 0, 1}, {1, 0.5, 3}, {-2, 1, 0.5}, {0, 2, 0}};
  for (const Case& c : cases) {
    Point dmin, dmax;
    double kmin, kmax;
    h.principaldirection(c.e, c.f, c.g, e1, e2, dmin, dmax, kmin, kmax);
    // Eigenpairs of [[e f][f g]]: trace and determinant, and M d = k d.
    EXPECT_NEAR(kmin + kmax, c.e + c.g, 1e-12);
    EXPECT_NEAR(kmin * kmax, c.e * c.g - c.f * c.f, 1e-12);
    EXPECT_LE(kmin, kmax);
    for (auto [d, k] : {std::make_pair(dmin, kmin), std::make_pair(dmax, kmax)}) {
      EXPECT_NEAR(c.e * d.x + c.f * d.y, k * d.x, 1e-12);
      EXPECT_NEAR(c.f * d.x + c.g * d.y, k * d.y, 1e-12);
    }
  }
  Point dmin, dmax;
  double kmin, kmax;
  // The form diag(2, 1) has its smaller curvature 1 along e2, so dmin is e2 and dmax is e1.
  h.principaldirection(2, 0, 1, e1, e2, dmin, dmax, kmin, kmax);
  EXPECT_TRUE(same(dmin, e2));
  EXPECT_TRUE(same(dmax, e1));
  // When both curvatures are equal, every tangent direction is principal. The method then returns
  // e1 for both, so callers must not expect dmin and dmax to be perpendicular here.
  h.principaldirection(1, 0, 1, e1, e2, dmin, dmax, kmin, kmax);
  EXPECT_TRUE(same(dmin, e1));
  EXPECT_TRUE(same(dmax, e1));
}

TEST(HarmonicTools, LeastSquaresReturnsAnExactSolutionAndFitsSphereForms) {
  WithTraits w(triangle());
  HarmonicOptimizer h(w.mesh.get());
  double x, y, z;
  // The first six numbers are the plane vectors (1, 0), (0, 1) and (1, 1), the last six their
  // images (1, 2), (2, 3) and (3, 5). The symmetric form [[1 2][2 3]] maps each exactly, for
  // example (1, 1) to (1 + 2, 2 + 3), so x, y, z are 1, 2, 3.
  h.leastsquare(1, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 5, x, y, z);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 2, 1e-12);
  EXPECT_NEAR(z, 3, 1e-12);

  // On a sphere with the exact normals (N = P) the normal changes equal the
  // edges, so every face's fitted form is (1, 0, 1) in its own frame.
  auto sphere = std::make_unique<Solid>();
  support::buildSphere(*sphere, 2);
  WithTraits s(std::move(sphere));
  HarmonicOptimizer hs(s.mesh.get());
  hs.compute_parameter();
  for (AVL::TreeIterator<Vertex> it(s.mesh->vertices); !it.end(); ++it)
    Tessary::trait<OPTIMIZERVertexTrait>(it.value()).normal = it.value()->point;
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  // The output name is fixed inside the method, so the working directory has to exist before this
  // call.
  hs.principal_output();
  for (AVL::TreeIterator<Tessary::Face> it(s.mesh->faces); !it.end(); ++it) {
    const double* form = Tessary::trait<OPTIMIZERFaceTrait>(it.value()).second_form;
    EXPECT_NEAR(form[0], 1, 1e-9);
    EXPECT_NEAR(form[1], 0, 1e-9);
    EXPECT_NEAR(form[2], 1, 1e-9);
  }
  const std::string text = support::readFile(dir.path("mesh_principaldirection.m"));
  // Searching backwards from position 0 can only match at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(text.rfind("Vertex 1 ", 0), 0u);
  EXPECT_NE(text.find(" {II_e_f_g=("), std::string::npos);
  EXPECT_NE(text.find(") pdmin=("), std::string::npos);
  EXPECT_NE(text.find(") pdmax=("), std::string::npos);
  std::istringstream lines(text);
  Solid back;
  ASSERT_TRUE(back.read(lines));
  EXPECT_EQ(back.numFaces(), s.mesh->numFaces());
}

TEST(HarmonicTools, MinimalDirectionsMapIntoTheParameterPlane) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(grid(2));
  Solid& m = *w.mesh;
  for (AVL::TreeIterator<Vertex> it(m.vertices); !it.end(); ++it) {
    const Point p = it.value()->point;
    std::ostringstream s;
    // Taking uv equal to the position makes the parameter map the identity, so a direction on the
    // surface keeps its components in the plane.
    s << "uv=(" << p.x << ' ' << p.y << ") normal=(0 0 1) pdmin=(1 0.5 0)";
    it.value()->string = s.str();
  }
  // Vertex (0, 0) looks out of the mesh: no face holds its direction.
  setString(m, 1, "uv=(0 0) normal=(0 0 1) pdmin=(-1 -1 0)");
  Process_CG0_CM(&m).AddCurvatureRect("rect.m");
  // Values without a key in the strings, such as kmax and pdmax, are written as zeros, and
  // conformal repeats the uv pair with z 0.
  const std::string text = support::readFile(dir.path("rect.m"));
  // From (1, 1) along (1, 0.5) the ray meets the far edge x = 2 at (2, 1.5).
  EXPECT_NE(text.find("Vertex 5 1 1 0 {conformal=(1 1 0) kmax=(0) kmin=(0) pdmax=(0 0 0) "
                      "pdmin=(1 0.5 0) normal=(0 0 1) pdmin_conf=(2 1.5)}\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("pdmin=(-1 -1 0) normal=(0 0 1) pdmin_conf=(-1 -1)}"), std::string::npos);
  EXPECT_NE(text.find("Face  1 "), std::string::npos);
}

TEST(HarmonicTools, CurvatureRecordsAreImportedWhileComplete) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  WithTraits w(triangle());
  Solid& m = *w.mesh;
  setString(m, 1, "uv=(0.5 0.5) rgb=(1 1 0)");
  // After the two counts, a record is eleven numbers: kmax, kmin, then three each for pdmax, pdmin
  // and normal. The third stops after four, so vertex 3 keeps zeros throughout and takes none of
  // the 9s.
  support::writeFile(dir.path("rec.txt"),
                     "3 1\n2 1 1 0 0 0 1 0 0 0 1\n4 3 0 1 0 1 0 0 0 0 -1\n9 9 9 9");
  testing::internal::CaptureStdout();
  Process_CG0_CM(&m).AddCurvatureInfo("rec.txt", "info.m");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open!\nopen!\nopen!\n");
  EXPECT_EQ(support::readFile(dir.path("info.m")),
            "Vertex 1 0 0 0 {uv=(0.5 0.5) kmax=(2) kmin=(1) pdmax=(1 0 0) pdmin=(0 1 0) "
            "normal=(0 0 1) rgb=(1 1 0)}\n"
            "Vertex 2 1 0 0 {uv=(0 0) kmax=(4) kmin=(3) pdmax=(0 1 0) pdmin=(1 0 0) "
            "normal=(0 0 -1) rgb=(0 0 0)}\n"
            "Vertex 3 0 1 0 {uv=(0 0) kmax=(0) kmin=(0) pdmax=(0 0 0) pdmin=(0 0 0) "
            "normal=(0 0 0) rgb=(0 0 0)}\n"
            "Face  1 1 2 3\n");
}

TEST(HarmonicTools, ExportsAndParameterGradient) {
  WorkDir dir;
  ASSERT_TRUE(dir.ok());
  // Both exports divide coordinates by 100, so 250 becomes 2.5, and count vertices from 0, so face
  // 1 2 3 becomes 0 1 2.
  WithTraits w(meshOf({Point(0, 0, 0), Point(100, 0, 0), Point(0, 250, 50)}, {{1, 2, 3}}));
  Solid& m = *w.mesh;
  Process_CG0_CM p(&m);
  p.meshtoOFF("mesh.off");
  EXPECT_EQ(support::readFile(dir.path("mesh.off")),
            "OFF\n3 1 0\n0 0 0\n1 0 0\n0 2.5 0.5\n3  0 1 2\n");
  p.meshtoCurvatureInput("mesh.txt");
  EXPECT_EQ(support::readFile(dir.path("mesh.txt")),
            "3\n1\n4\n0\n0 0 0\n1 0 0\n0 2.5 0.5\n0 1 2\n");

  // G = u^2 + v^2 at (0, 0), (1, 0), (0, 1): the linear interpolant's
  // gradient is (1, 1) on the one face.
  setString(m, 1, "uv=(0 0)");
  setString(m, 2, "uv=(1 0)");
  setString(m, 3, "uv=(0 1)");
  // The gradient is taken over uv, so the large 3D coordinates do not enter. With a single face,
  // each vertex gets that face's (1, 1), even vertex 1, where the derivative of u^2 + v^2 itself
  // is (0, 0).
  p.testgradfunc();
  EXPECT_EQ(support::readFile(dir.path("outputtgradinfo.txt")),
            "Vertex 1 's grad info are: G = 0 ; (gradG1, gradG2) = (1 1)\n"
            "Vertex 2 's grad info are: G = 1 ; (gradG1, gradG2) = (1 1)\n"
            "Vertex 3 's grad info are: G = 1 ; (gradG1, gradG2) = (1 1)\n");
}

}  // namespace harmonicToolsTest
