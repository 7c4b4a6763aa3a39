/*
 * Checks the Moebius maps of the unit disc that carry a point z0 to z1, from the complex
 * arithmetic beneath them to a whole mesh being mapped and written. A unitdisc works on a mesh it
 * does not own: it keeps the mapped positions in a trait on each vertex and takes those traits off
 * again when destroyed. The mesh must therefore outlive it. std::complex supplies the independent
 * reference values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <string>

#include "spheremap/MapFixtures.h"
#include "spheremap/unitdisc.h"
#include "support/TempFiles.h"

namespace unitDiscTest {

using namespace spheremapTest;
using Tessary::unitdisc;
using Tessary::unitdiscVertexTrait;
using C = std::complex<double>;

namespace {

C asComplex(const Point& p) { return C(p.x, p.y); }

// Three triangles around vertex 1 at the origin. Vertex 2 has a nonzero z so that a map that
// failed to drop it would show.
std::unique_ptr<Solid> discPatch() {
  return meshOf({Point(0, 0, 0), Point(0.5, 0.1, 0.3), Point(-0.2, 0.6, 0), Point(0.3, -0.4, 0)},
                {{1, 2, 3}, {1, 3, 4}, {1, 4, 2}});
}

}  // namespace

TEST(UnitDisc, ComplexArithmeticHasItsClosedForms) {
  auto mesh = discPatch();
  unitdisc d(mesh.get());
  struct Case {
    C a, b;
  };
  const Case cases[] = {
      {{1, 0}, {0, 1}}, {{0, 1}, {0, 1}}, {{2.5, -1}, {0.3, 4}}, {{-3, 7}, {-2, -0.5}}};
  for (const Case& c : cases) {
    double a[2] = {c.a.real(), c.a.imag()}, b[2] = {c.b.real(), c.b.imag()};
    double re, im;
    d.complex_product(a, b, re, im);
    EXPECT_NEAR(re, (c.a * c.b).real(), 1e-12);
    EXPECT_NEAR(im, (c.a * c.b).imag(), 1e-12);
    d.complex_quotient(a, b, re, im);
    EXPECT_NEAR(re, (c.a / c.b).real(), 1e-12);
    EXPECT_NEAR(im, (c.a / c.b).imag(), 1e-12);
  }
  // The two quoted values exactly.
  double one[2] = {1, 0}, i[2] = {0, 1}, re, im;
  // 1 / i = -i and i * i = -1 involve only zeros and ones, so exact equality can be asked for.
  d.complex_quotient(one, i, re, im);
  EXPECT_EQ(re, 0.0);
  EXPECT_EQ(im, -1.0);
  d.complex_product(i, i, re, im);
  EXPECT_EQ(re, -1.0);
  EXPECT_EQ(im, 0.0);
}

TEST(UnitDisc, MoebiusMapsSendTheirPointsAndKeepTheDisc) {
  auto mesh = discPatch();
  unitdisc d(mesh.get());
  std::mt19937 rng(11);
  // With both coordinates within 0.7 the modulus stays below sqrt(0.98), about 0.99. The points
  // are inside the disc, so the denominators below cannot vanish.
  std::uniform_real_distribution<double> u(-0.7, 0.7);
  for (int n = 0; n < 20; ++n) {
    const Point z0(u(rng), u(rng), 0), z1(u(rng), u(rng), 0);
    // f(z0) = 0, g(0) = z1.
    EXPECT_NEAR(std::abs(asComplex(d.f_z0_to_0(z0, z0))), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(asComplex(d.g_0_to_z1(Point(), z1)) - asComplex(z1)), 0.0, 1e-12);
    // Against the complex formulas, and the unit circle onto itself.
    const Point z(u(rng), u(rng), 0);
    // f(z) = (z - z0) / (1 - conj(z0) z), and g below is the same form with the signs reversed.
    const C fz = (asComplex(z) - asComplex(z0)) / (1.0 - std::conj(asComplex(z0)) * asComplex(z));
    EXPECT_NEAR(std::abs(asComplex(d.f_z0_to_0(z, z0)) - fz), 0.0, 1e-12);
    const C gz = (asComplex(z) + asComplex(z1)) / (1.0 + std::conj(asComplex(z1)) * asComplex(z));
    EXPECT_NEAR(std::abs(asComplex(d.g_0_to_z1(z, z1)) - gz), 0.0, 1e-12);
    const Point onCircle(std::cos(n), std::sin(n), 0);
    // A point of modulus 1 must keep it through both maps; the next check does the same for
    // interior points, which must stay inside.
    EXPECT_NEAR(std::abs(asComplex(d.g_0_to_z1(d.f_z0_to_0(onCircle, z0), z1))), 1.0, 1e-12);
    EXPECT_LT(std::abs(asComplex(d.g_0_to_z1(d.f_z0_to_0(z, z0), z1))), 1.0);
  }
}

TEST(UnitDisc, MainloopMapsEveryVertexFromItsXAndYAndWritesTheMesh) {
  auto mesh = discPatch();
  unitdisc d(mesh.get());
  const std::string path = support::tempPath("disc.m");
  // Identity for z0 = z1 = 0; the z coordinate is dropped.
  d.mainloop(Point(), Point(), path.c_str());
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it) {
    const Point& q = Tessary::trait<unitdiscVertexTrait>(it.value()).point;
    EXPECT_DOUBLE_EQ(q.x, it.value()->point.x);
    EXPECT_DOUBLE_EQ(q.y, it.value()->point.y);
    EXPECT_EQ(q.z, 0.0);
  }
  // z0 = vertex 3 goes to z1; the origin (vertex 1) to (z1 - z0) / (1 - conj(z1) z0).
  const Point z0(-0.2, 0.6, 0), z1(0.25, 0.1, 0);
  // Runs again on the same object. Results must come from the mesh positions, not from the points
  // the first call stored.
  d.mainloop(z0, z1, path.c_str());
  const Point q3 = Tessary::trait<unitdiscVertexTrait>(mesh->idVertex(3)).point;
  EXPECT_NEAR(q3.x, z1.x, 1e-12);
  EXPECT_NEAR(q3.y, z1.y, 1e-12);
  // f sends the origin to -z0, and g applied to that gives this quotient. With these numbers it is
  // about 0.526 - 0.415i.
  const C origin =
      (asComplex(z1) - asComplex(z0)) / (1.0 - std::conj(asComplex(z1)) * asComplex(z0));
  const Point q1 = Tessary::trait<unitdiscVertexTrait>(mesh->idVertex(1)).point;
  EXPECT_NEAR(q1.x, origin.real(), 1e-12);
  EXPECT_NEAR(q1.y, origin.imag(), 1e-12);

  // The expected text uses default stream formatting, so the file must print coordinates the same
  // way. It holds one mesh only, which means the second call replaced the first call's output.
  std::ostringstream expect;
  for (int id = 1; id <= 4; ++id) {
    const Point q = Tessary::trait<unitdiscVertexTrait>(mesh->idVertex(id)).point;
    expect << "Vertex " << id << ' ' << q.x << ' ' << q.y << ' ' << 0 << '\n';
  }
  expect << "Face 1 1 2 3\nFace 2 1 3 4\nFace 3 1 4 2\n";
  EXPECT_EQ(support::readFile(path), expect.str());
}

TEST(UnitDisc, DestructionRemovesOnlyItsOwnTrait) {
  auto mesh = discPatch();
  Tessary::Vertex* v = mesh->idVertex(2);
  // Allocated by hand so that it can be destroyed while the mesh is still there to inspect.
  auto* d = new unitdisc(mesh.get());
  struct Other : Tessary::Trait {};
  auto* front = new Other;
  // Puts a foreign trait ahead of the disc's own one, so the destructor has to unlink from behind
  // the list head and leave the head in place.
  Tessary::attachTrait(v->trait(), front);
  delete d;
  ASSERT_EQ(v->trait(), front);
  EXPECT_EQ(front->next, nullptr);
  for (AVL::TreeIterator<Tessary::Vertex> it(mesh->vertices); !it.end(); ++it)
    for (Tessary::Trait* t = it.value()->trait(); t; t = t->next)
      EXPECT_EQ(dynamic_cast<unitdiscVertexTrait*>(t), nullptr);
}

}  // namespace unitDiscTest
