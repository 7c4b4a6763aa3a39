#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "RegistrationFixtures.h"
#include "registration/FundForm.h"
#include "registration/MetricMean.h"
#include "registration/MetricTensorMismatch.h"
#include "registration/PolySurf.h"
#include "spheremap/BrumeRoutines.h"

namespace metricTest {

using namespace Tessary;
using namespace registrationTest;
using Tessary::Face;
using Tessary::HalfEdge;

TEST(PolySurf, RecoversAnExactQuadraticPatchAndItsUndoubledSlopes) {
  // x = s, y = t, z = 1 + 0.5 s^2 - 0.25 t^2 + 0.75 s t around centre (0, 0, 1).
  std::vector<double> s, t;
  std::vector<Point> pts;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      const double a = 0.1 * i, b = 0.1 * j;
      s.push_back(a);
      t.push_back(b);
      pts.push_back(Point(a, b, 1 + 0.5 * a * a - 0.25 * b * b + 0.75 * a * b));
    }
  // The centre is the first point.
  std::swap(s[0], s[12]);
  std::swap(t[0], t[12]);
  std::swap(pts[0], pts[12]);
  PolySurf p;
  p.points = pts.data();
  p.n_terms = 6;
  p.initialize(s.data(), t.data(), static_cast<int>(pts.size()));
  p.ata->cg(1000, 1e-30, p.coef.data(), p.atb.data());
  EXPECT_NEAR(p.term(1).x, 1.0, 1e-9);
  EXPECT_NEAR(p.term(2).y, 1.0, 1e-9);
  EXPECT_NEAR(p.term(3).z, 0.5, 1e-9);
  EXPECT_NEAR(p.term(4).z, -0.25, 1e-9);
  EXPECT_NEAR(p.term(5).z, 0.75, 1e-9);
  const Point at = p.S_of_st(0.1, -0.2);
  EXPECT_NEAR(at.z, 1 + 0.005 - 0.01 - 0.015, 1e-9);
  EXPECT_NEAR((p.DS_Ds(1, 0) - p.DS_Ds(0, 0)).z, p.term(3).z, 1e-12);
  EXPECT_NEAR((p.DS_Dt(0, 1) - p.DS_Dt(0, 0)).z, p.term(4).z, 1e-12);
}

TEST(FundForm, TangentFrameOnAndOffTheAxis) {
  Point e1, e2;
  FundForm::tangentFrame(Point(0, 0, 1), e1, e2);
  EXPECT_EQ(e1.x, 1.0);
  EXPECT_EQ(e2.y, 1.0);
  FundForm::tangentFrame(Point(1, 0, 0), e1, e2);
  EXPECT_NEAR(e1.y, 1.0, 1e-12);  // growing longitude
  EXPECT_NEAR(e2.z, 1.0, 1e-12);  // q x e1
}

namespace {

// The form of `surface` over the unit icosphere, sampled on the closed regular sphere.
std::vector<Point> formOf(Solid& surface, Solid& sphere, int bw) {
  auto samples = closedRegular(bw);
  BrumeRoutines::find_spherical_uv(bw, samples.get(), &sphere, true);
  FundForm form(&surface, &sphere, samples.get());
  form.Compute_I();
  return form.metric;
}

}  // namespace

TEST(FundForm, UnitSphereHasTheIdentityFormAndScalingByKMultipliesItByKSquared) {
  auto sphere = spheremapTest::icosphere(4);
  auto surface = spheremapTest::icosphere(4);
  const std::vector<Point> unit = formOf(*surface, *sphere, 4);
  ASSERT_EQ(unit.size(), 66u);
  for (const Point& I : unit) {
    EXPECT_NEAR(I.x, 1.0, 0.02);
    EXPECT_NEAR(I.y, 0.0, 0.02);
    EXPECT_NEAR(I.z, 1.0, 0.02);
  }
  const double k = 3.0;
  scale(*surface, k);
  const std::vector<Point> scaled = formOf(*surface, *sphere, 4);
  for (size_t i = 0; i < unit.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(scaled[i][c], k * k * unit[i][c], 1e-8);
}

namespace {

// [[E F][F G]] = Q diag(l1, l2) Q^T, Q turning by `angle`.
Point tensorOf(double l1, double l2, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Point(l1 * c * c + l2 * s * s, (l1 - l2) * c * s, l1 * s * s + l2 * c * c);
}

// The closed form of the mean of two: A^1/2 (A^-1/2 B A^-1/2)^1/2 A^1/2.
Point geometricMean(const Point& A, const Point& B) {
  const Point rootA = A.SymRoot();
  const Point invRootA = A.SymInverse().SymRoot();
  return (B | invRootA).SymRoot() | rootA;
}

double relativeError(const Point& got, const Point& want) {
  return std::sqrt((got - want).SymNorm2() / want.SymNorm2());
}

}  // namespace

TEST(MetricMean, MeanOfTwoIsTheirClosedFormGeometricMean) {
  std::vector<std::pair<Point, Point>> pairs = {
      {Point(1, 0, 1), Point(4, 0, 4)},
      {Point(1, 0.9, 1), Point(4, 3.6, 4)},
      {Point(1, 0.9, 1), Point(16, 14.4, 16)},
      {Point(2, 0.5, 3), Point(2, 0.5, 3)},
      {tensorOf(10, 0.1, 0.3), tensorOf(10, 0.1, 1.8)},
      {tensorOf(50, 0.02, 0.0), tensorOf(0.5, 0.3, 0.7)},
  };
  unsigned seed = 7;
  auto uniform = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xffffu) / 65535.0;
  };
  for (int k = 0; k < 200; ++k)
    pairs.push_back(
        {tensorOf(std::exp(6 * uniform() - 3), std::exp(6 * uniform() - 3), 4 * uniform()),
         tensorOf(std::exp(6 * uniform() - 3), std::exp(6 * uniform() - 3), 4 * uniform())});
  std::vector<Point> m(2);
  MetricMean mean(m.data(), 2);
  for (const auto& [A, B] : pairs) {
    m[0] = A;  // refilled in place: the object keeps the pointer
    m[1] = B;
    const Point want = geometricMean(A, B);
    const Point X = mean.find_mean(100, 1e-6);
    EXPECT_LT(relativeError(X, want), 1e-5)
        << A.x << " " << A.y << " " << A.z << " / " << B.x << " " << B.y << " " << B.z;
    // The mean of two does not depend on their order.
    std::swap(m[0], m[1]);
    EXPECT_LT(relativeError(mean.find_mean(100, 1e-6), want), 1e-5);
  }
  // No iterations: the arithmetic mean the descent starts from.
  m[0] = Point(1, 0, 1);
  m[1] = Point(4, 0, 4);
  const Point arithmetic = mean.find_mean(0, 1e-6);
  EXPECT_DOUBLE_EQ(arithmetic.x, 2.5);
  EXPECT_DOUBLE_EQ(arithmetic.z, 2.5);
}

TEST(MetricMean, MeanOfSeveralKeepsTheMeanLogDeterminantAndFollowsACongruence) {
  // det X = (prod det Mi)^(1/n) at the mean (the trace of its stationarity
  // condition), and mean(P Mi P) = P mean(Mi) P for any symmetric invertible P.
  const std::vector<std::vector<Point>> sets = {
      {tensorOf(3, 1, 0.2), tensorOf(5, 0.2, 1.2), tensorOf(1, 1, 0), tensorOf(0.05, 2, 2.5)},
      {tensorOf(40, 0.03, 0.1), tensorOf(0.02, 30, 0.4), tensorOf(7, 7, 0)},
  };
  const Point P = tensorOf(3, 0.4, 0.9);
  for (const auto& set : sets) {
    std::vector<Point> m = set;
    const int n = static_cast<int>(m.size());
    MetricMean mean(m.data(), n);
    const Point X = mean.find_mean(100, 1e-9);
    double logDet = 0.0;
    for (const Point& M : set) logDet += std::log(M.SymDet()) / n;
    EXPECT_NEAR(std::log(X.SymDet()), logDet, 1e-7);
    for (std::size_t i = 0; i < set.size(); ++i) m[i] = set[i] | P;
    EXPECT_LT(relativeError(mean.find_mean(100, 1e-9), X | P), 1e-7);
  }
}

TEST(MetricTensorMismatch, IdenticalSurfacesUnderNoWarpCostNothing) {
  const int bw = 4;
  auto target = spheremapTest::icosphere(3);
  auto templ = spheremapTest::icosphere(3);
  auto targetSphere = spheremapTest::icosphere(3);
  auto templSphere = spheremapTest::icosphere(3);
  std::vector<Point> warp(4 * bw * bw + 2);
  MetricTensorMismatch m(target.get(), templ.get(), targetSphere.get(), templSphere.get(),
                         warp.data(), bw);
  const double pole = (M_PI / (8.0 * bw)) * (M_PI / (8.0 * bw));
  EXPECT_DOUBLE_EQ(m.area_wt[4 * bw * bw], pole);
  EXPECT_DOUBLE_EQ(m.area_wt[4 * bw * bw + 1], pole);
  testing::internal::CaptureStdout();
  m.Process();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "in process\nthru process\n");
  EXPECT_NEAR(m.cost, 0.0, 1e-8);
  double largest = 0.0;
  for (const Point& f : m.force) largest = std::fmax(largest, f.norm());
  EXPECT_LT(largest, 1e-4);
  for (size_t i = 0; i < m.norm_w.size(); ++i) {
    EXPECT_EQ(m.norm_w[i], 1.0);
    EXPECT_EQ(m.norm_w_s[i], 0.0);
  }
}

TEST(MetricTensorMismatch, ScaledTemplateCostsTheLogOfTheScaleAtEveryPoint) {
  // M = k^2 T everywhere: log(T^-1/2 M T^-1/2) = 2 ln k I, cost 8 (ln k)^2 per point.
  const int bw = 4;
  auto target = spheremapTest::icosphere(3);
  auto templ = spheremapTest::icosphere(3);
  auto targetSphere = spheremapTest::icosphere(3);
  auto templSphere = spheremapTest::icosphere(3);
  const double k = 1.5;
  scale(*templ, k);
  std::vector<Point> warp(4 * bw * bw + 2);
  MetricTensorMismatch m(target.get(), templ.get(), targetSphere.get(), templSphere.get(),
                         warp.data(), bw);
  testing::internal::CaptureStdout();
  m.Process();
  testing::internal::GetCapturedStdout();
  double area = 0.0;
  for (double a : m.area_wt) area += a;
  EXPECT_NEAR(m.cost / area, 8.0 * std::log(k) * std::log(k), 1e-3);
}

namespace {

Point inverseRoot(const Point& T) { return T.SymInverse().SymRoot(); }

}  // namespace

TEST(MetricTensorMismatch, IdenticalEllipsoidsFeelNoForceAndTheInverseRootSlopesAreExact) {
  // A 2:1:1 ellipsoid: far from the identity form, where a derivative of
  // T^-1/2 taken at the wrong tensor shows at once.
  const int bw = 8;
  auto target = spheremapTest::icosphere(3);
  auto templ = spheremapTest::icosphere(3);
  auto targetSphere = spheremapTest::icosphere(3);
  auto templSphere = spheremapTest::icosphere(3);
  for (Solid* s : {target.get(), templ.get()})
    for (Vertex* v : vertices(*s)) v->point.x *= 2.0;
  std::vector<Point> warp(4 * bw * bw + 2);
  testing::internal::CaptureStdout();
  MetricTensorMismatch m(target.get(), templ.get(), targetSphere.get(), templSphere.get(),
                         warp.data(), bw);
  m.Process();
  testing::internal::GetCapturedStdout();

  // Central differences of T^-1/2 along the stored slopes of T.
  const double h = 1e-6;
  double worst = 0.0, scale = 0.0;
  for (size_t i = 0; i < m.t_inv_root.size(); ++i) {
    const Point T = m.target_form->metric[i];
    const Point dirs[2] = {m.target_form->metric_ds[i], m.target_form->metric_dt[i]};
    const Point got[2] = {m.t_inv_root_ds[i], m.t_inv_root_dt[i]};
    for (int d = 0; d < 2; ++d) {
      const Point fd = (inverseRoot(T + dirs[d] * h) - inverseRoot(T - dirs[d] * h)) / (2 * h);
      for (int c = 0; c < 3; ++c) {
        worst = std::fmax(worst, std::fabs(fd[c] - got[d][c]));
        scale = std::fmax(scale, std::fabs(fd[c]));
      }
    }
  }
  EXPECT_GT(scale, 0.1);  // the ellipsoid's forms do vary
  EXPECT_LT(worst, 1e-6 * scale);

  EXPECT_NEAR(m.cost, 0.0, 1e-12);
  double largest = 0.0;
  for (const Point& f : m.force) largest = std::fmax(largest, f.norm());
  EXPECT_LT(largest, 1e-4);
}

namespace {

// The face of `sphere` the ray from the origin along u passes through, and
// the point where it does.
Face* faceAlong(Solid& sphere, const Point& u, Point& hit) {
  for (AVL::TreeIterator<Face> it(sphere.faces); !it.end(); ++it) {
    HalfEdge* h = it.value()->halfedge();
    const Point c0 = h->source()->point, c1 = h->target()->point, c2 = h->next()->target()->point;
    const Point n = (c1 - c0) ^ (c2 - c0);
    if (!(n * u > 0)) continue;
    if (((c0 ^ c1) * u) < 0 || ((c1 ^ c2) * u) < 0 || ((c2 ^ c0) * u) < 0) continue;
    hit = u * ((c0 * n) / (u * n));
    return it.value();
  }
  return nullptr;
}

// The unit sphere's point at latitude lat, longitude lon, and its unit
// eastward and northward tangents.
struct Place {
  Point p, east, north;
  Place(double lat, double lon)
      : p(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)),
        east(-std::sin(lon), std::cos(lon), 0),
        north(-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)) {}
};

}  // namespace

TEST(FundForm, LocalSlopesOfAScaledSphereAndOfACylinderFollowTheirClosedForms) {
  // Surfaces over the unit icosphere, vertex by vertex: the sphere scaled by
  // k (slope k d along any direction d) and its radial projection onto the
  // unit cylinder, (x, y, z) -> (x / rho, y / rho, z), whose slope at
  // latitude lat is east / cos(lat) eastwards and (0, 0, cos lat) northwards
  // along great circles.
  auto sphere = spheremapTest::icosphere(5);
  auto scaled = spheremapTest::icosphere(5);
  auto cylinder = spheremapTest::icosphere(5);
  const double k = 2.5;
  scale(*scaled, k);
  for (Vertex* v : vertices(*cylinder)) {
    const Point q = v->point;
    const double rho = std::sqrt(q.x * q.x + q.y * q.y);
    v->point = Point(q.x / rho, q.y / rho, q.z);
  }
  FundForm onScaled(scaled.get(), sphere.get(), sphere.get());
  FundForm onCylinder(cylinder.get(), sphere.get(), sphere.get());

  const double lat = 0.5;
  const Place at(lat, 0.3);
  const Place tilted(-0.2, 2.1);
  const Point slant = (tilted.east * 0.6 + tilted.north * 0.8);
  struct Case {
    const char* name;
    FundForm* form;
    Point p, d, want;
  };
  const Case cases[] = {
      {"scaled, east", &onScaled, at.p, at.east, at.east * k},
      {"scaled, slanted", &onScaled, tilted.p, slant, slant * k},
      {"cylinder, east", &onCylinder, at.p, at.east, at.east / std::cos(lat)},
      {"cylinder, north", &onCylinder, at.p, at.north, Point(0, 0, std::cos(lat))},
  };
  for (const Case& c : cases) {
    Point p;
    Face* face = faceAlong(*sphere, c.p, p);
    ASSERT_NE(face, nullptr) << c.name;
    const Point n = (c.p ^ c.d) / (c.p ^ c.d).norm();
    const Point slope = c.form->local_I(face, p, c.d, n);
    EXPECT_LT((slope - c.want).norm(), 0.01 * c.want.norm())
        << c.name << ": " << slope.x << " " << slope.y << " " << slope.z;
  }

  // Started on a vertex, the walk turns about it and the vertex joins the fit.
  Vertex* v = sphere->idVertex(5);
  Face* face = v->most_clw_out_halfedge()->face();
  const Place onVertex(std::asin(v->point.z), std::atan2(v->point.y, v->point.x));
  const Point n = v->point ^ onVertex.north;
  const Point slope = onScaled.local_I(face, v->point, onVertex.north, n / n.norm());
  EXPECT_LT((slope - onVertex.north * k).norm(), 0.01 * k);
}

}  // namespace metricTest
