#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RegistrationFixtures.h"
#include "harmonics/FST.h"
#include "registration/spdemons.h"

namespace demonsTest {

using namespace Tessary;
using namespace registrationTest;

namespace {

// A smooth map on the regular sphere of bandwidth bw, turned by `angle` about z.
std::vector<float> smoothMap(int bw, double angle) {
  const int n = 4 * bw * bw + 2;
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const Point p = Solid::point_on_sphere(i, bw);
    const double c = std::cos(angle), s = std::sin(angle);
    const Point q(c * p.x + s * p.y, -s * p.x + c * p.y, p.z);
    out[i] = static_cast<float>(q.x + 0.5 * q.y * q.z);
  }
  return out;
}

size_t countLines(const std::string& s, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = s.find(prefix); at != std::string::npos; at = s.find(prefix, at + 1)) ++count;
  return count;
}

}  // namespace

TEST(Demons, ZeroIterationsPrintNothingAndReturnZeros) {
  const int bw = 4;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.2);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  testing::internal::GetCapturedStdout();
  for (int n : {0, -3}) {
    testing::internal::CaptureStdout();
    const std::vector<Point> field = d.iterate_demons(n, 1e-6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(field.size(), static_cast<size_t>(4 * bw * bw + 2));
    for (const Point& v : field) EXPECT_EQ(v.norm(), 0.0);
  }
  d.release_all();
}

// One iteration takes one step and measures where it led: a line for the
// start and one for the step, and the step is in the field returned when it
// lowered the energy.
TEST(Demons, OneIterationTakesOneStepAndTellsWhereItLed) {
  const int bw = 8;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.2);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const std::vector<Point> field = d.iterate_demons(1, 1e-6);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countLines(out, "iter \t"), 2u);
  const std::string first = "iter \t0\t fid \t ", then = "iter \t1\t fid \t ";
  EXPECT_EQ(out.rfind(first, 0), 0u);
  const std::size_t at = out.find(then);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(std::atof(out.c_str() + at + then.size()), std::atof(out.c_str() + first.size()))
      << out;
  EXPECT_EQ(d.steps.lowered, 1);
  double moved = 0.0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    moved = std::fmax(moved, field[i].norm());
    EXPECT_EQ(field[i].norm(), d.total_field[i].norm()) << i;
  }
  EXPECT_GT(moved, 0.0);
  d.release_all();
}

TEST(Demons, RegisteringARotatedCopyReducesTheFidelityTermThreefold) {
  const int bw = 16;
  std::vector<float> tar = smoothMap(bw, 0.0), tmp = smoothMap(bw, 0.15);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  d.sigma_v = 0.0;
  d.smooth_field = false;
  d.step = 0.4;
  const double start = d.compute_update();
  d.iterate_demons(10, -1e10);
  const double end = d.compute_update();
  testing::internal::GetCapturedStdout();
  ASSERT_GT(start, 0.0);
  EXPECT_LE(end, 0.3 * start) << "start " << start << " end " << end;
  EXPECT_FALSE(d.beyond_half_pi);
  d.release_all();
}

namespace {

// A demons object on the one-map form, its construction lines swallowed.
struct Demons {
  std::vector<float> tar, tmp;
  std::unique_ptr<spdemons> d;
  Demons(int bw, double tarAngle, double tmpAngle, double scaleBy = 1.0)
      : tar(smoothMap(bw, tarAngle)), tmp(smoothMap(bw, tmpAngle)) {
    for (float& v : tar) v = static_cast<float>(v * scaleBy);
    for (float& v : tmp) v = static_cast<float>(v * scaleBy);
    testing::internal::CaptureStdout();
    d = std::make_unique<spdemons>(tar.data(), tmp.data(), bw);
    testing::internal::GetCapturedStdout();
  }
  ~Demons() { d->release_all(); }
  double update() {
    testing::internal::CaptureStdout();
    const double e = d->compute_update();
    testing::internal::GetCapturedStdout();
    return e;
  }
};

double largest(const std::vector<Point>& field) {
  double m = 0.0;
  for (const Point& v : field) m = std::fmax(m, v.norm());
  return m;
}

}  // namespace

TEST(DemonsOptions, TransverseOnlyKeepsEveryPolarAngle) {
  const int bw = 8;
  Demons a(bw, 0.0, 0.2);
  a.d->transverse_only = true;
  a.d->step = 0.5;
  testing::internal::CaptureStdout();
  a.d->iterate_demons(3, -1e10);
  testing::internal::GetCapturedStdout();
  std::vector<Vertex*> grid = vertices(a.d->grid_sphere), warped = vertices(a.d->warped_sphere);
  ASSERT_EQ(grid.size(), warped.size());
  double moved = 0.0, worst = 0.0;
  for (size_t k = 0; k < grid.size(); ++k) {
    moved = std::fmax(moved, (warped[k]->point - grid[k]->point).norm());
    worst = std::fmax(worst, std::fabs(warped[k]->point.theta() - grid[k]->point.theta()));
  }
  EXPECT_GT(moved, 1e-3);  // the warp did turn points
  EXPECT_LT(worst, 1e-5);
}

TEST(DemonsOptions, SymmetricForceNearlyDoublesForASmallTurnAndKeepsTheFidelity) {
  // For a template close to the target the two gradients agree, so adding
  // the template's doubles the force; the fidelity term does not use them.
  const int bw = 8;
  Demons plain(bw, 0.0, 0.01), symmetric(bw, 0.0, 0.01);
  symmetric.d->symm = true;
  const double e1 = plain.update(), e2 = symmetric.update();
  EXPECT_DOUBLE_EQ(e1, e2);
  double sum1 = 0.0, sum2 = 0.0;
  for (size_t i = 0; i < plain.d->update_field.size(); ++i) {
    sum1 += plain.d->update_field[i].norm();
    sum2 += symmetric.d->update_field[i].norm();
  }
  ASSERT_GT(sum1, 0.0);
  EXPECT_NEAR(sum2 / sum1, 2.0, 0.02);
}

TEST(DemonsOptions, NormalisedStepIsBoundedAndIgnoresTheIntensityScale) {
  // |D g| / (|g|^2 + D^2 / sx^2) <= sx / 2 (arithmetic and geometric means),
  // and scaling both maps by k scales numerator and denominator alike.
  const int bw = 8;
  Demons a(bw, 0.0, 0.3), b(bw, 0.0, 0.3, 5.0);
  a.d->norm_step = b.d->norm_step = true;
  a.update();
  b.update();
  double worst = 0.0, bound = 0.0;
  for (size_t i = 0; i < a.d->update_field.size(); ++i) {
    bound = std::fmax(bound, a.d->update_field[i].norm() / (0.5 * a.d->sigma_x));
    worst = std::fmax(worst, (a.d->update_field[i] - b.d->update_field[i]).norm());
  }
  EXPECT_LE(bound, 1.0 + 1e-6);
  EXPECT_GT(largest(a.d->update_field), 0.01);
  EXPECT_LT(worst, 1e-5);
  // Without normalisation the force grows with the square of the scale.
  Demons c(bw, 0.0, 0.3), e(bw, 0.0, 0.3, 5.0);
  c.update();
  e.update();
  EXPECT_NEAR(largest(e.d->update_field) / largest(c.d->update_field), 25.0, 1e-3);
}

TEST(DemonsOptions, SmoothingTheGradientShrinksADegreeOneFieldByTheHeatKernel) {
  // The target z has the gradient e_z - z p, a degree-one field: the heat
  // kernel of parameter s multiplies it by exp(-2 s).
  const int bw = 16;
  const int n = 4 * bw * bw + 2;
  std::vector<float> tar(n), tmp(n, 0.0f);
  for (int i = 0; i < n; ++i) tar[i] = static_cast<float>(Solid::point_on_sphere(i, bw).z);
  testing::internal::CaptureStdout();
  spdemons d(tar.data(), tmp.data(), bw);
  const std::vector<float> gx = d.tar_grad_x[0], gz = d.tar_grad_z[0];
  const double s = 0.05;
  d.smooth_grad(s);
  testing::internal::GetCapturedStdout();
  double num = 0.0, den = 0.0;
  for (int i = 0; i < 4 * bw * bw; ++i) {
    num += gx[i] * d.tar_grad_x[0][i] + gz[i] * d.tar_grad_z[0][i];
    den += gx[i] * gx[i] + gz[i] * gz[i];
  }
  EXPECT_NEAR(num / den, std::exp(-2 * s), 0.003);
  d.release_all();
}

TEST(DemonsOptions, ComplementaryTemplateMasksSplitTheFidelityAndTheForce) {
  // With 0/1 masks D^2 m = (D m)^2: the two halves add up to the unmasked whole.
  const int bw = 8;
  const int n = 4 * bw * bw + 2;
  std::vector<float> north(n), south(n);
  for (int i = 0; i < n; ++i) {
    north[i] = Solid::point_on_sphere(i, bw).z > 0 ? 1.0f : 0.0f;
    south[i] = 1.0f - north[i];
  }
  Demons whole(bw, 0.0, 0.3), a(bw, 0.0, 0.3), b(bw, 0.0, 0.3);
  a.d->set_src_wt(north.data());
  b.d->set_src_wt(south.data());
  const double e = whole.update(), ea = a.update(), eb = b.update();
  EXPECT_GT(ea, 0.0);
  EXPECT_GT(eb, 0.0);
  EXPECT_NEAR(ea + eb, e, 1e-9 * e);
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    worst = std::fmax(
        worst, (a.d->update_field[i] + b.d->update_field[i] - whole.d->update_field[i]).norm());
    if (north[i] == 0.0f) {
      EXPECT_EQ(a.d->update_field[i].norm(), 0.0) << i;
    }
  }
  EXPECT_LT(worst, 1e-12);
}

TEST(DemonsOptions, APreviousWarpThatUndoesTheTurnLeavesAlmostNoMismatch) {
  // The template is the target turned by a about z: template(p) =
  // target(R(-a) p). Starting from the warp that takes every grid point p
  // to R(-a) p, the resampled template matches the target.
  const int bw = 16;
  const double a = 0.3;
  Demons plain(bw, 0.0, a), warped(bw, 0.0, a);
  Solid warp;
  warp.generate_regular_sphere(bw, 0, 0);
  warp.close_boundaries(false);
  for (Vertex* v : vertices(warp)) {
    const Point p = Solid::point_on_sphere(v->id - 1, bw);
    const Point q(std::cos(a) * p.x + std::sin(a) * p.y, -std::sin(a) * p.x + std::cos(a) * p.y,
                  p.z);
    v->point = q - p * (p * q);  // arcsin convention: the tangent part
  }
  warped.d->set_existing_warp(&warp);
  const double before = plain.update(), after = warped.update();
  EXPECT_LT(after, 0.01 * before) << before << " " << after;
  // One iteration of a zero step returns the starting field, that is the
  // warp given.
  warped.d->step = 0.0;
  testing::internal::CaptureStdout();
  const std::vector<Point> field = warped.d->iterate_demons(1, 1e-6);
  testing::internal::GetCapturedStdout();
  const std::vector<Vertex*> given = vertices(warp);
  for (size_t k = 0; k < given.size(); ++k)
    ASSERT_LT((field[k] - given[k]->point).norm(), 1e-12) << k;
}

// A step of zero composed with a warp leaves the warp where it is: the
// update map is read between grid points through its displacement, which
// is zero, not through its positions, which bilinear reading near the poles
// (a grid cell there spans 22.5 degrees of longitude at bandwidth 8) pulls
// inside the sphere and off their directions.
TEST(DemonsOptions, ComposingAZeroStepLeavesTheWarpWhereItIs) {
  const int bw = 8;
  Demons a(bw, 0.0, 0.3);
  a.d->smooth_field = false;
  a.d->step = 0.0;
  // A turn of 0.3 about an axis off z, moving the points near both poles.
  const Point axis = Point(1.0, 0.5, 0.3) / Point(1.0, 0.5, 0.3).norm();
  auto warp = closedRegular(bw);
  for (Vertex* v : vertices(*warp)) {
    const Point p = Solid::point_on_sphere(v->id - 1, bw);
    const Point q = p.rotate(0.3, axis);
    v->point = q - p * (p * q);
  }
  a.d->set_existing_warp(warp.get());
  const std::vector<Point> before = a.d->total_field;
  FST total(a.d->total_field.data(), bw, true), update(a.d->update_field.data(), bw, true);
  testing::internal::CaptureStdout();
  a.d->exp_update(total, update);
  testing::internal::GetCapturedStdout();
  double worst = 0.0, off = 0.0;
  for (size_t i = 0; i < before.size(); ++i)
    worst = std::fmax(worst, (a.d->total_field[i] - before[i]).norm());
  for (Vertex* v : vertices(a.d->warped_sphere))
    off = std::fmax(off, std::fabs(v->point.norm() - 1));
  EXPECT_LT(worst, 1e-6);
  EXPECT_LT(off, 1e-6);
}

}  // namespace demonsTest
